// Test fixture of the DOS layer's tests: a fresh temporary host directory as
// drive C:, with verbs to make and read host files behind DOS's back, and a way
// to run a check as an ordinary user when the tests run as root.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <grp.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos/dos.h"
#include "platform/dos/drives.h"

class DosTree : public ::testing::Test {
 protected:
  std::string root;

  void SetUp() override {
    char tmpl[] = "/tmp/dostest.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    DriveTable t;
    drives_default(root, &t);
    ASSERT_EQ(dos_install_drives(t), DOS_OK);
    dos_set_critical_handler(nullptr);
  }

  void TearDown() override {
    std::string cmd = "chmod -R u+w '" + root + "' && rm -rf '" + root + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cleanup failed";
  }

  std::string host(const std::string& rel) const { return root + "/" + rel; }
  void host_write(const std::string& rel, const std::string& data) const {
    std::ofstream(host(rel), std::ios::binary) << data;
  }
  std::string host_read(const std::string& rel) const {
    std::ifstream in(host(rel), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void host_mkdir(const std::string& rel) const { ::mkdir(host(rel).c_str(), 0777); }
  bool host_exists(const std::string& rel) const {
    struct stat st;
    return ::stat(host(rel).c_str(), &st) == 0;
  }

  // Runs body as the user nobody (65534) in a forked child when the test runs as
  // root, so that the host's permission checks apply as they do for an ordinary
  // user (root passes them all); runs it in place otherwise. The child prints
  // its own failures and reports them through its exit status. Returns false
  // when privileges could not be dropped (the caller skips).
  bool as_ordinary_user(const std::function<void()>& body) const {
    if (::geteuid() != 0) {
      body();
      return true;
    }
    constexpr uid_t kNobody = 65534;
    if (::chown(root.c_str(), kNobody, kNobody) != 0) return false;
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
          ::setresuid(kNobody, kNobody, kNobody) != 0 || ::geteuid() == 0)
        ::_exit(77);
      body();
      std::fflush(nullptr);
      ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return false;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the run as an ordinary user failed (its messages are above), status " << status;
    return true;
  }
};
