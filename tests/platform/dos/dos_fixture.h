// Test fixture of the DOS layer's tests: a fresh temporary host directory as
// drive C:, with verbs to make and read host files behind DOS's back, and a way
// to run a check as an ordinary user when the tests run as root.
//
// The same tests run over both kinds of drive where the behaviour is the kind's:
// DosKinds is parameterised by the kind. With the image kind, drive C: is a FAT16
// hard-disk image (16 MB) in the temporary directory, a floppy named by
// floppy() is an image made by mkfs.fat in its DOS format, and the verbs work
// on the images through mtools: "fa/x.txt" is X.TXT in the image of the floppy
// named "fa", other paths lie on C:'s image. Every image a test wrote to must
// pass fsck.fat -n at its end.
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

#include <algorithm>
#include <filesystem>
#include <map>

#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "tests/platform/dos/fat_tools.h"

// The kinds of drive the DOS layer serves.
enum class TestKind { Folder, Image };

class DosTree : public ::testing::Test {
 protected:
  std::string root;
  TestKind drive_kind = TestKind::Folder;  // set before SetUp by DosKinds
  bool fsck_images = true;             // a test of damaged images clears it

  void SetUp() override {
    char tmpl[] = "/tmp/dostest.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root = tmpl;
    dos_set_critical_handler(nullptr);
    if (image()) {
      if (!fat_tools_present()) {
        GTEST_SKIP() << "dosfstools and mtools are not installed";
      }
      ASSERT_TRUE(fat_mkfs(host("c.img"), "HD", "", "0C0C0C0C", 16384));
      images_[""] = host("c.img");
    }
    ASSERT_NO_FATAL_FAILURE(install_c());
  }


 public:
  // Installs the table of drive C: alone, current C:, as at the start of the test.
  void install_c() {
    DriveTable t;
    if (image()) {
      char err[200];
      ASSERT_EQ(drives_parse(drive_c(), '\n', root, &t, err, sizeof err), 0) << err;
    } else {
      drives_default(root, &t);
    }
    ASSERT_EQ(dos_install_drives(t), DOS_OK);
  }

  void TearDown() override {
    if (fsck_images) {
      for (const auto& [name, img] : images_) {
        struct stat st;
        if (::stat(img.c_str(), &st) == 0) {
          EXPECT_EQ(fat_fsck(img), "") << img;
        }
      }
    }
    std::string cmd = "chmod -R u+w '" + root + "' && rm -rf '" + root + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cleanup failed";
  }

  bool image() const { return drive_kind == TestKind::Image; }

  // The drive table entry of C: ("C: ." for the folder kind).
  std::string drive_c() const { return image() ? "C: c.img image\n" : "C: .\n"; }

  // A floppy of a format ("360K", ... "2.88M") named name: a folder with
  // floppy=, or an image made in the format. Returns what follows "A: " in the
  // drive table.
  std::string floppy(const std::string& name, const std::string& format, const std::string& label = "") {
    if (!image()) {
      host_mkdir(name);
      return "\"" + name + "\" floppy=" + format;
    }
    std::string img = host(name + ".img");
    EXPECT_TRUE(fat_mkfs(img, format, label)) << format;
    images_[name] = img;
    return "\"" + name + ".img\" image";
  }

  // The image and the path in it a test path names (image kind).
  std::pair<std::string, std::string> in_image(const std::string& rel) const {
    size_t slash = rel.find('/');
    if (slash != std::string::npos) {
      auto it = images_.find(rel.substr(0, slash));
      if (it != images_.end()) return {it->second, rel.substr(slash + 1)};
    }
    return {images_.at(""), rel};
  }

  std::string host(const std::string& rel) const { return root + "/" + rel; }
  void host_write(const std::string& rel, const std::string& data) const {
    if (image()) {
      auto [img, path] = in_image(rel);
      EXPECT_TRUE(fat_put(img, path, data)) << rel;
      return;
    }
    std::ofstream(host(rel), std::ios::binary) << data;
  }
  std::string host_read(const std::string& rel) const {
    if (image()) {
      auto [img, path] = in_image(rel);
      return fat_get(img, path);
    }
    std::ifstream in(host(rel), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void host_mkdir(const std::string& rel) const {
    if (image() && images_.count(rel) == 0) {
      auto [img, path] = in_image(rel);
      fat_mkdir(img, path);
      return;
    }
    ::mkdir(host(rel).c_str(), 0777);
  }
  bool host_exists(const std::string& rel) const {
    if (image()) {
      auto [img, path] = in_image(rel);
      return fat_exists(img, path);
    }
    struct stat st;
    return ::stat(host(rel).c_str(), &st) == 0;
  }
  // Makes a file read-only behind DOS's back: no write permission on the host,
  // the read-only attribute in an image.
  void host_set_readonly(const std::string& rel) const {
    if (image()) {
      auto [img, path] = in_image(rel);
      EXPECT_EQ(fat_run({"mattrib", "-i", img, "+r", fat_mpath(path)}), 0) << rel;
      return;
    }
    ::chmod(host(rel).c_str(), 0444);
  }
  // Every entry below C:'s folder (or in C:'s image), as "dir/name" paths, sorted.
  std::vector<std::string> host_tree() const {
    std::vector<std::string> out;
    if (image()) {
      std::string list;
      fat_run({"mdir", "-/", "-b", "-i", images_.at(""), "::"}, &list);
      std::istringstream lines(list);
      for (std::string line; std::getline(lines, line);) {
        if (line.rfind("::/", 0) != 0) continue;
        line.erase(0, 3);
        if (!line.empty() && line.back() == '/') line.pop_back();
        out.push_back(line);
      }
    } else {
      for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        out.push_back(std::filesystem::relative(e.path(), root).string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // The image files the test made, by floppy name ("" for C:).
  std::map<std::string, std::string> images_;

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

// A DosTree over each kind of drive: TEST_P tests instantiated with
// INSTANTIATE_TEST_SUITE_P(Kinds, SUITE, kDriveKinds, drive_kind_name).
class DosKinds : public DosTree, public ::testing::WithParamInterface<TestKind> {
 protected:
  void SetUp() override {
    drive_kind = GetParam();
    DosTree::SetUp();
  }
};

inline const auto kDriveKinds = ::testing::Values(TestKind::Folder, TestKind::Image);
inline std::string drive_kind_name(const ::testing::TestParamInfo<TestKind>& p) {
  return p.param == TestKind::Image ? "Image" : "Folder";
}
