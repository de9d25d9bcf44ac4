// Fixture of the disk-image tests: images made by mkfs.fat in the test's
// temporary folder, bytes of them read and patched behind the program's back,
// and the DOS calls the tests make over and over.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "tests/platform/dos/dos_fixture.h"

// Where the root directory of a 1.44M disk lies.
constexpr size_t kRoot1440 = 19 * 512;

struct Walked {
  std::string path;
  uint32_t size;
};

class FatImage : public DosTree {
 protected:
  void SetUp() override {
    drive_kind = TestKind::Image;
    DosTree::SetUp();
  }

  // An image of a format made by mkfs.fat ("HD" with kb for a hard disk).
  std::string make(const std::string& name, const std::string& format, const std::string& label = "",
                   const std::string& serial = "1234ABCD", unsigned kb = 0) {
    std::string img = host(name + ".img");
    EXPECT_TRUE(fat_mkfs(img, format, label, serial, kb)) << format;
    images_[name] = img;
    return img;
  }

  // Installs a drive table (host paths relative to the test's folder).
  void use(const std::string& text) {
    DriveTable t;
    char err[200];
    ASSERT_EQ(drives_parse(text, '\n', root, &t, err, sizeof err), 0) << err;
    ASSERT_EQ(dos_install_drives(t), DOS_OK);
  }

  std::string copy_fixture(const std::string& rel, const std::string& name) {
    std::ifstream in(std::string(QUARN_SOURCE_DIR) + "/" + rel, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(data.empty()) << rel;
    std::ofstream(host(name), std::ios::binary) << data;
    images_[name] = host(name);
    return host(name);
  }

  static std::string bytes(const std::string& img, size_t offset, size_t n) {
    std::ifstream in(img, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::string out(n, '\0');
    in.read(out.data(), static_cast<std::streamsize>(n));
    out.resize(static_cast<size_t>(in.gcount()));
    return out;
  }
  static void patch(const std::string& img, size_t offset, const std::string& data) {
    std::fstream f(img, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    ASSERT_TRUE(f.good()) << img;
  }
  // Offsets of a mkfs.fat image's parts, from its BPB.
  static size_t fat_offset(const std::string& img) {
    std::string b = bytes(img, 0, 64);
    return static_cast<size_t>(static_cast<uint8_t>(b[14]) | static_cast<uint8_t>(b[15]) << 8) * 512;
  }
  static size_t root_offset(const std::string& img) {
    std::string b = bytes(img, 0, 64);
    size_t fat_sectors = static_cast<uint8_t>(b[22]) | static_cast<uint8_t>(b[23]) << 8;
    return fat_offset(img) + static_cast<uint8_t>(b[16]) * fat_sectors * 512;
  }
  // The FAT12 entry of cluster n in the first FAT.
  static unsigned fat12(const std::string& img, unsigned n) {
    std::string w = bytes(img, fat_offset(img) + n * 3 / 2, 2);
    unsigned v = static_cast<uint8_t>(w[0]) | static_cast<uint8_t>(w[1]) << 8;
    return n & 1 ? v >> 4 : v & 0xFFF;
  }
  // Gives the root entry named old11 (11 bytes, FCB form) the name new11.
  static void rename_entry(const std::string& img, const std::string& old11, const std::string& new11) {
    size_t root = root_offset(img);
    std::string dir = bytes(img, root, 16384);
    for (size_t at = 0; at + 32 <= dir.size(); at += 32) {
      if (dir.compare(at, 11, old11) == 0) {
        patch(img, root + at, new11);
        return;
      }
    }
    ADD_FAILURE() << "no entry " << old11;
  }
  // Every entry of the image as mdir shows it with its long names, sorted.
  static std::vector<std::string> long_names(const std::string& img) {
    std::string list;
    fat_run({"mdir", "-/", "-b", "-a", "-i", img, "::"}, &list);
    std::vector<std::string> out;
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("::/", 0) == 0) out.push_back(line.substr(3));
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  static std::string read_all(const std::string& path) {
    int h = -1;
    EXPECT_EQ(dos_open(path.c_str(), DOS_READ, &h), DOS_OK) << path;
    std::string out;
    char buf[4096];
    size_t done = 0;
    while (h >= 0 && dos_read(h, buf, sizeof buf, &done) == DOS_OK && done > 0) out.append(buf, done);
    if (h >= 0) dos_close(h);
    return out;
  }
  static void write_file(const std::string& path, const std::string& data) {
    int h = -1;
    ASSERT_EQ(dos_create(path.c_str(), 0, 0, &h), DOS_OK) << path;
    size_t done = 0;
    EXPECT_EQ(dos_write(h, data.data(), data.size(), &done), DOS_OK) << path;
    EXPECT_EQ(done, data.size());
    EXPECT_EQ(dos_close(h), DOS_OK);
  }
  // The names a search shows, blank-separated.
  static std::string names(const std::string& filespec, unsigned attr = 0) {
    std::string out;
    DosFind f;
    for (int rc = dos_find_first(filespec.c_str(), attr, &f); rc == DOS_OK; rc = dos_find_next(&f))
      out += (out.empty() ? "" : " ") + std::string(f.name);
    return out;
  }
  // Every file below dir, as the cataloguer walks a disk.
  static void walk(const std::string& dir, std::vector<Walked>* files, int depth) {
    ASSERT_LT(depth, 16) << dir;
    DosFind f;
    for (int rc = dos_find_first((dir + "\\*.*").c_str(), 0x16, &f); rc == DOS_OK; rc = dos_find_next(&f)) {
      std::string name = f.name;
      if (name == "." || name == "..") continue;
      if (f.attr & DOS_ATTR_DIRECTORY) {
        walk(dir + "\\" + name, files, depth + 1);
      } else {
        files->push_back({dir + "\\" + name, f.size});
      }
    }
  }
};
