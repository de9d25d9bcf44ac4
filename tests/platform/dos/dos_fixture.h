// Test fixture of the DOS layer's tests: a fresh temporary host directory as
// drive C:, with verbs to make and read host files behind DOS's back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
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
};
