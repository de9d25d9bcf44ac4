// Disk images that are damaged, write-protected, missing or changed while the
// program runs: a damaged disk is read as far as it is sound, the rest is a
// read fault through the critical-error handler, and nothing hangs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_volume.h"
#include "tests/platform/dos/fat_image_fixture.h"

namespace {

struct Crit {
  int code;
  unsigned ah;
};
std::vector<Crit> g_crit;
int g_retries = 0;  // answers Retry this many times, then Fail

int count_handler(int code, unsigned ah, int) {
  g_crit.push_back({code, ah});
  return g_retries-- > 0 ? DOS_CRIT_RETRY : DOS_CRIT_FAIL;
}

class FatDamage : public FatImage {
 protected:
  void SetUp() override {
    FatImage::SetUp();
    fsck_images = false;  // the damage is the point
    g_crit.clear();
    g_retries = 0;
    dos_set_critical_handler(count_handler);
  }
  void TearDown() override {
    dos_set_critical_handler(nullptr);
    FatImage::TearDown();
  }
  // Sets FAT12 entry n in both FATs of a 1.44M disk.
  static void set_fat12(const std::string& img, unsigned n, unsigned value) {
    for (size_t fat : {size_t{512}, size_t{512 + 9 * 512}}) {
      std::string w = bytes(img, fat + n * 3 / 2, 2);
      unsigned v = static_cast<uint8_t>(w[0]) | static_cast<uint8_t>(w[1]) << 8;
      v = n & 1 ? (v & 0x000F) | (value << 4) : (v & 0xF000) | value;
      patch(img, fat + n * 3 / 2, std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)});
    }
  }
  // The first cluster of the root entry named name11.
  static unsigned first_cluster(const std::string& img, const std::string& name11, size_t dir = kRoot1440) {
    std::string d = bytes(img, dir, 512 * 14);
    size_t at = d.find(name11);
    EXPECT_NE(at, std::string::npos) << name11;
    if (at == std::string::npos) return 0;
    return static_cast<uint8_t>(d[at + 26]) | static_cast<uint8_t>(d[at + 27]) << 8;
  }
  static std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 23);
    return s;
  }
  // Reads a file to its end or its first error; *rc gets that error.
  static std::string read_until_error(const std::string& path, int* rc) {
    int h = -1;
    *rc = dos_open(path.c_str(), DOS_READ, &h);
    std::string out;
    if (*rc != DOS_OK) return out;
    char buf[700];
    size_t done = 0;
    for (int guard = 0; guard < 100000; ++guard) {
      *rc = dos_read(h, buf, sizeof buf, &done);
      if (*rc != DOS_OK || done == 0) break;
      out.append(buf, done);
    }
    dos_close(h);
    return out;
  }
};

// A chain that loops back, and one that leaves the disk: the sound clusters
// read, then a read fault in the data area, asked of the handler.
TEST_F(FatDamage, BrokenChainsReadAsFarAsTheyAreSound) {
  std::string img = make("fa", "1.44M");
  ASSERT_TRUE(fat_put(img, "LOOP.DAT", pattern(5 * 512)));
  ASSERT_TRUE(fat_put(img, "AWAY.DAT", pattern(4 * 512)));
  unsigned loop = first_cluster(img, "LOOP    DAT"), away = first_cluster(img, "AWAY    DAT");
  set_fat12(img, loop + 2, loop + 1);  // the third cluster points back to the second
  set_fat12(img, away + 1, 0xF00);     // past the last cluster
  use("A: fa.img image\n");
  int rc = DOS_OK;
  EXPECT_EQ(read_until_error("A:\\LOOP.DAT", &rc), pattern(3 * 512));
  EXPECT_EQ(rc, DOSERR_READ_FAULT);
  ASSERT_EQ(g_crit.size(), 1u);
  EXPECT_EQ(g_crit[0].code, 11);
  EXPECT_EQ(g_crit[0].ah, 3u << 1);  // reading, data area
  EXPECT_EQ(read_until_error("A:\\AWAY.DAT", &rc), pattern(2 * 512));
  EXPECT_EQ(rc, DOSERR_READ_FAULT);
  // Writing within the sound part works; past it the chain cannot grow.
  int h = -1;
  ASSERT_EQ(dos_open("A:\\LOOP.DAT", DOS_READWRITE, &h), DOS_OK);
  size_t done = 0;
  EXPECT_EQ(dos_write(h, "XYZ", 3, &done), DOS_OK);
  ASSERT_EQ(dos_seek(h, 0, DOS_SEEK_END, nullptr), DOS_OK);
  EXPECT_EQ(dos_write(h, "more", 4, &done), DOSERR_WRITE_FAULT);
  dos_close(h);
  // Deleting frees the sound part and ends.
  DosFreeSpace before, after;
  ASSERT_EQ(dos_get_free_space(1, &before), DOS_OK);
  ASSERT_EQ(dos_delete("A:\\LOOP.DAT"), DOS_OK);
  ASSERT_EQ(dos_get_free_space(1, &after), DOS_OK);
  EXPECT_EQ(after.free_clusters, before.free_clusters + 3);
}

// A directory entry that points at its own directory, or at the root, or out of
// the disk: a walk of the tree meets each file once and the bad entries are
// read faults; it never runs round.
TEST_F(FatDamage, DirectoriesThatPointIntoThemselvesEndTheWalk) {
  std::string img = make("fa", "1.44M");
  ASSERT_TRUE(fat_mkdir(img, "SUB"));
  ASSERT_TRUE(fat_put(img, "SUB/IN.TXT", "inside"));
  ASSERT_TRUE(fat_put(img, "TOP.TXT", "top"));
  unsigned sub = first_cluster(img, "SUB        ");
  size_t sub_at = 16896 + (sub - 2) * 512;
  auto dir_entry = [](const char* name11, unsigned cluster) {
    std::string e(32, '\0');
    std::memcpy(&e[0], name11, 11);
    e[11] = DOS_ATTR_DIRECTORY;
    e[26] = static_cast<char>(cluster & 0xFF);
    e[27] = static_cast<char>(cluster >> 8);
    return e;
  };
  // After ".", ".." and IN.TXT: itself, the root, a cluster past the disk.
  patch(img, sub_at + 3 * 32, dir_entry("LOOP       ", sub) + dir_entry("ROOT       ", 0) +
                                  dir_entry("AWAY       ", 0xF00));
  patch(img, kRoot1440 + 2 * 32, dir_entry("BACK       ", sub));  // SUB again, under another name
  use("A: fa.img image\n");
  std::vector<Walked> files;
  walk("A:", &files, 0);
  std::vector<std::string> paths;
  for (const Walked& w : files) paths.push_back(w.path);
  // BACK is SUB by another name (a cross-link, not a loop): its file shows there too.
  EXPECT_EQ(paths, (std::vector<std::string>{"A:\\SUB\\IN.TXT", "A:\\TOP.TXT", "A:\\BACK\\IN.TXT"}));
  EXPECT_EQ(g_crit.size(), 6u);  // LOOP, ROOT and AWAY, under SUB and under BACK
  for (const Crit& c : g_crit) EXPECT_EQ(c.code, 11);
  int h = -1;
  EXPECT_EQ(dos_open("A:\\SUB\\LOOP\\IN.TXT", DOS_READ, &h), DOSERR_READ_FAULT);
  DosFind f;
  EXPECT_EQ(dos_find_first("A:\\SUB\\AWAY\\*.*", 0, &f), DOSERR_READ_FAULT);
  EXPECT_EQ(dos_rmdir("A:\\SUB\\LOOP"), DOSERR_READ_FAULT);
}

// A subdirectory whose chain breaks after two clusters: a search gives the
// entries of the sound clusters, then the read fault; Retry asks again. A name
// in the lost part is a read fault, not "not found".
TEST_F(FatDamage, SearchOfABrokenDirectoryGivesTheSoundEntriesFirst) {
  std::string img = make("fa", "1.44M");
  ASSERT_TRUE(fat_mkdir(img, "MANY"));
  use("A: fa.img image\n");
  for (int i = 0; i < 40; ++i) write_file("A:\\MANY\\F" + std::to_string(100 + i), "x");
  // 42 entries take three clusters; the second one's link is made a free
  // entry, so that the chain breaks after it.
  unsigned second = fat12(img, first_cluster(img, "MANY       "));
  set_fat12(img, second, 0);
  use("A: fa.img image\n");
  g_retries = 1;
  int found = 0, rc = DOS_OK;
  DosFind f;
  for (rc = dos_find_first("A:\\MANY\\*.*", 0, &f); rc == DOS_OK; rc = dos_find_next(&f)) ++found;
  EXPECT_EQ(found, 30);  // 32 slots less the dots
  EXPECT_EQ(rc, DOSERR_READ_FAULT);
  ASSERT_EQ(g_crit.size(), 2u);  // asked, retried, asked again
  EXPECT_EQ(g_crit[0].ah, 2u << 1);  // reading, directory area
  EXPECT_EQ(read_all("A:\\MANY\\F100"), "x");
  int h = -1;
  EXPECT_EQ(dos_open("A:\\MANY\\F135", DOS_READ, &h), DOSERR_READ_FAULT);
  EXPECT_EQ(dos_open("A:\\MANY\\NOWHERE", DOS_READ, &h), DOSERR_READ_FAULT);
}

// What is no FAT12/16 volume is "General failure"; a folder or nothing where the
// image should be is "Drive not ready"; a short image reads zeros past its end.
TEST_F(FatDamage, WhatIsNoDiskAndShortImages) {
  std::string junk(1474560, '\0');
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 2654435761u) >> 13);
  std::ofstream(host("junk.img"), std::ios::binary) << junk;
  std::ofstream(host("zero.img"), std::ios::binary) << std::string(1474560, '\0');
  std::ofstream(host("empty.img"), std::ios::binary);
  ASSERT_EQ(fat_run({"mkfs.fat", "-C", "-F", "32", host("fat32.img"), "40000"}), 0);
  ::mkdir(host("folder.img").c_str(), 0777);
  struct Case {
    const char* image;
    int rc;
    int code;
  } cases[] = {{"junk.img", DOSERR_GENERAL_FAILURE, 12}, {"zero.img", DOSERR_GENERAL_FAILURE, 12},
               {"empty.img", DOSERR_GENERAL_FAILURE, 12}, {"fat32.img", DOSERR_GENERAL_FAILURE, 12},
               {"folder.img", DOSERR_NOT_READY, 2},       {"missing.img", DOSERR_NOT_READY, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    use(std::string("A: ") + c.image + " image\n");
    g_crit.clear();
    DosFind f;
    EXPECT_EQ(dos_find_first("A:\\*.*", 0, &f), c.rc);
    ASSERT_EQ(g_crit.size(), 1u);
    EXPECT_EQ(g_crit[0].code, c.code);
    EXPECT_EQ(dos_drive_cmos_type(1), 0);
  }
  // A short image: past its end the disk reads as zeros (a tool saved it
  // without its unused end).
  std::string img = make("fa", "1.44M");
  ASSERT_TRUE(fat_put(img, "BIG.DAT", pattern(600 * 1024)));
  ASSERT_EQ(::truncate(img.c_str(), 400 * 1024), 0);
  use("A: fa.img image\n");
  std::string got = read_all("A:\\BIG.DAT");
  ASSERT_EQ(got.size(), 600u * 1024u);
  size_t cut = 400 * 1024 - 16896;  // the data area begins at sector 33
  EXPECT_EQ(got.substr(0, cut), pattern(cut));
  EXPECT_EQ(got.substr(cut), std::string(got.size() - cut, '\0'));
}

// An image nobody may write is a write-protected disk (also for root): every
// write is the critical error "Write protect", reads work, the image is as it was.
TEST_F(FatDamage, ImageWithoutWritePermissionIsWriteProtected) {
  std::string img = make("fa", "720K", "KEEP");
  ASSERT_TRUE(fat_put(img, "DATA.TXT", "data"));
  ASSERT_EQ(::chmod(img.c_str(), 0444), 0);
  std::string before = bytes(img, 0, 737280);
  use("A: fa.img image\n");
  int h = -1;
  EXPECT_EQ(dos_create("A:\\NEW.TXT", 0, 0, &h), DOSERR_WRITE_PROTECT);
  EXPECT_EQ(dos_delete("A:\\DATA.TXT"), DOSERR_WRITE_PROTECT);
  EXPECT_EQ(dos_mkdir("A:\\DIR"), DOSERR_WRITE_PROTECT);
  EXPECT_EQ(dos_set_label(1, "OTHER"), DOSERR_WRITE_PROTECT);
  ASSERT_EQ(dos_open("A:\\DATA.TXT", DOS_READWRITE, &h), DOS_OK);
  size_t done = 0;
  EXPECT_EQ(dos_write(h, "x", 1, &done), DOSERR_WRITE_PROTECT);
  dos_close(h);
  EXPECT_EQ(read_all("A:\\DATA.TXT"), "data");
  ASSERT_EQ(g_crit.size(), 5u);
  for (const Crit& c : g_crit) {
    EXPECT_EQ(c.code, 0);
    EXPECT_EQ(c.ah & 1, 1u);
  }
  EXPECT_EQ(bytes(img, 0, 737280), before);
  ::chmod(img.c_str(), 0644);
}

// Another image behind the drive is another disk: its serial number, label and
// files are seen at once, however it came (renamed over, written over in
// place, a symbolic link turned); handles of the old disk fail; an image taken
// away is "Drive not ready" until it is back.
TEST_F(FatDamage, ChangedImageIsANewDisk) {
  std::string one = make("one", "1.44M", "DISK 001", "11111111");
  std::string two = make("two", "1.44M", "DISK 002", "22222222");
  std::string three = make("three", "1.44M", "DISK 003", "33333333");
  ASSERT_TRUE(fat_put(one, "ONE.TXT", "first disk"));
  ASSERT_TRUE(fat_put(two, "TWO.TXT", "second disk"));
  ASSERT_TRUE(fat_put(three, "THREE.TXT", "third disk"));
  namespace fs = std::filesystem;
  std::string drive = host("drive.img");
  fs::copy_file(one, drive);
  use("A: drive.img image\n");
  auto serial = [] {
    DosMediaInfo info{};
    EXPECT_EQ(dos_get_media_info(1, &info), DOS_OK);
    return info.serial;
  };
  EXPECT_EQ(serial(), 0x11111111u);
  int h = -1;
  ASSERT_EQ(dos_open("A:\\ONE.TXT", DOS_READ, &h), DOS_OK);

  // Renamed over the drive's image: a new file.
  fs::copy_file(two, drive + ".new");
  ASSERT_EQ(::rename((drive + ".new").c_str(), drive.c_str()), 0);
  EXPECT_EQ(serial(), 0x22222222u);
  EXPECT_EQ(names("A:\\*.*"), "TWO.TXT");
  char buf[16];
  size_t done = 0;
  g_crit.clear();
  EXPECT_EQ(dos_read(h, buf, sizeof buf, &done), DOSERR_GENERAL_FAILURE);  // a handle of disk one
  ASSERT_EQ(g_crit.size(), 1u);
  EXPECT_EQ(g_crit[0].code, 12);
  EXPECT_EQ(dos_close(h), DOS_OK);

  // Written over in place, at once: the same file, other bytes.
  std::string bytes3 = bytes(three, 0, 1474560);
  {
    std::fstream f(drive, std::ios::binary | std::ios::in | std::ios::out);
    f.write(bytes3.data(), static_cast<std::streamsize>(bytes3.size()));
  }
  EXPECT_EQ(serial(), 0x33333333u);
  EXPECT_EQ(read_all("A:\\THREE.TXT"), "third disk");

  // Taken away, then back.
  ASSERT_EQ(::rename(drive.c_str(), (drive + ".out").c_str()), 0);
  g_crit.clear();
  char label[12];
  EXPECT_EQ(dos_get_label(1, label), DOSERR_NOT_READY);
  ASSERT_EQ(g_crit.size(), 1u);
  EXPECT_EQ(g_crit[0].code, 2);
  ASSERT_EQ(::rename((drive + ".out").c_str(), drive.c_str()), 0);
  ASSERT_EQ(dos_get_label(1, label), DOS_OK);
  EXPECT_STREQ(label, "DISK 003   ");

  // A symbolic link the user turns from one image to the next, as a shell
  // loop over a box of images does.
  ASSERT_EQ(::symlink(one.c_str(), host("current.img").c_str()), 0);
  use("A: current.img image\n");
  EXPECT_EQ(serial(), 0x11111111u);
  ASSERT_EQ(::unlink(host("current.img").c_str()), 0);
  ASSERT_EQ(::symlink(two.c_str(), host("current.img").c_str()), 0);
  EXPECT_EQ(serial(), 0x22222222u);
  EXPECT_EQ(read_all("A:\\TWO.TXT"), "second disk");
}

}  // namespace
