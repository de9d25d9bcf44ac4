// Drives: labels and serial numbers, FCB label calls, free space, critical
// errors, several drives, start-up and the program's own path.
#include <gtest/gtest.h>

#include <set>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_volume.h"
#include "platform/dos/program_layout.h"
#include "tests/platform/dos/dos_fixture.h"

namespace {

// Installs a table from quarn.drives text whose folder is root.
void install_table(const std::string& root, const std::string& text) {
  DriveTable t;
  char err[200];
  ASSERT_EQ(drives_parse(text, '\n', root, &t, err, sizeof err), 0) << err;
  dos_install_drives(t);
}

// The drive-level tests that hold for both kinds, and those of folders alone.
class DosDrives : public DosKinds {
 protected:
  void table(const std::string& text) { install_table(root, text); }
};
class DosFolderDrives : public DosTree {
 protected:
  void table(const std::string& text) { install_table(root, text); }
};

// The extended FCB and DTA exactly as the label routines fill them.
struct LabelFcb {
  uint8_t fcb[44] = {};
  uint8_t dta[44] = {};
  explicit LabelFcb(int drive, const char* name = "???????????") {
    fcb[0] = 0xFF;
    fcb[6] = DOS_ATTR_VOLUME;
    fcb[7] = static_cast<uint8_t>(drive);
    std::memcpy(fcb + 8, name, 11);
  }
  std::string found() const { return std::string(reinterpret_cast<const char*>(dta + 8), 11); }
};

TEST_P(DosDrives, LabelThroughFcbsLikeTheLabelRoutines) {
  const std::string a = "A: " + floppy("floppy", "1.44M") + " cmos=4\n" + drive_c();
  table(a);
  LabelFcb s(1);
  dos_set_dta(s.dta);
  EXPECT_EQ(dos_fcb_find_first(s.fcb), 0xFF);  // no label yet
  EXPECT_EQ(dos_fcb_error(), DOSERR_FILE_NOT_FOUND);
  DosMediaInfo info;
  if (image()) {
    ASSERT_EQ(dos_get_media_info(1, &info), DOS_OK);  // FORMAT gave the disk its serial
    EXPECT_EQ(info.serial, 0x1234ABCDu);
  } else {
    EXPECT_EQ(dos_get_media_info(1, &info), DOSERR_ACCESS_DENIED);  // never had a serial
  }

  LabelFcb c(1, "DISK 001   ");
  ASSERT_EQ(dos_fcb_create(c.fcb), 0);
  ASSERT_EQ(dos_fcb_close(c.fcb), 0);
  EXPECT_EQ(dos_fcb_create(c.fcb), 0xFF);  // one label per drive
  ASSERT_EQ(dos_fcb_find_first(s.fcb), 0);
  EXPECT_EQ(s.found(), "DISK 001   ");
  EXPECT_EQ(s.dta[0], 0xFF);
  EXPECT_EQ(s.dta[7], 1);
  ASSERT_EQ(dos_get_media_info(1, &info), DOS_OK);
  uint32_t serial = info.serial;
  EXPECT_STREQ(info.label, "DISK 001   ");
  EXPECT_STREQ(info.fs_type, "FAT12   ");

  // Rename: the new name goes into bytes 24-34 of the found entry in the DTA.
  std::memcpy(s.dta + 24, "DISK 002   ", 11);
  ASSERT_EQ(dos_fcb_rename(s.dta), 0);
  if (image()) {
    EXPECT_EQ(fat_label(images_["floppy"]), "DISK 002");  // as mlabel reads the disk
  }
  // The store file is no file DOS sees; the label survives a reload of the table.
  DosFind f;
  EXPECT_EQ(dos_find_first("A:\\*.*", 0x16, &f), DOSERR_FILE_NOT_FOUND);
  table(a);
  char label[12];
  ASSERT_EQ(dos_get_label(1, label), DOS_OK);
  EXPECT_STREQ(label, "DISK 002   ");
  ASSERT_EQ(dos_get_media_info(1, &info), DOS_OK);
  EXPECT_EQ(info.serial, serial);

  // Delete: the found entry is the FCB; the serial stays for a later label.
  ASSERT_EQ(dos_fcb_find_first(s.fcb), 0);
  ASSERT_EQ(dos_fcb_delete(s.dta), 0);
  EXPECT_EQ(dos_get_label(1, label), DOSERR_FILE_NOT_FOUND);
  if (image()) {
    EXPECT_EQ(fat_label(images_["floppy"]), "");
  }
  ASSERT_EQ(dos_get_media_info(1, &info), DOS_OK);
  EXPECT_EQ(info.serial, serial);
  EXPECT_STREQ(info.label, "NO NAME    ");
  EXPECT_EQ(dos_drive_cmos_type(1), 4);
  EXPECT_EQ(dos_drive_cmos_type(3), 0);
}

// Disks labelled one right after the other (faster than FORMAT could make them)
// still get serial numbers of their own: two disks never pass for one.
TEST_F(DosFolderDrives, DisksLabelledAtOnceGetSerialNumbersOfTheirOwn) {
  std::string t = "C: .\n";
  for (char d : {'A', 'B', 'D', 'E', 'F', 'G', 'H', 'I'}) {
    host_mkdir(std::string("f") + d);
    t += std::string(1, d) + ": f" + d + " floppy=1.44M\n";
  }
  table(t);
  std::set<uint32_t> serials;
  for (int drive : {1, 2, 4, 5, 6, 7, 8, 9}) {
    ASSERT_EQ(dos_set_label(drive, "SAME"), DOS_OK);
    DosMediaInfo info;
    ASSERT_EQ(dos_get_media_info(drive, &info), DOS_OK);
    serials.insert(info.serial);
  }
  EXPECT_EQ(serials.size(), 8u);
}


TEST_P(DosDrives, FloppyFreeSpaceAndDiskFull) {
  table("A: " + floppy("fa", "1.44M") + "\n" + drive_c());
  DosFreeSpace fs;
  ASSERT_EQ(dos_get_free_space(1, &fs), DOS_OK);
  EXPECT_EQ(fs.bytes_per_sector, 512);
  EXPECT_EQ(fs.sectors_per_cluster, 1);
  EXPECT_EQ(fs.total_clusters, 2847);
  EXPECT_EQ(fs.free_clusters, 2847);
  EXPECT_EQ(uint64_t{fs.free_clusters} * fs.sectors_per_cluster * fs.bytes_per_sector, 1457664u);

  host_write("fa/one.bin", std::string(1000, 'x'));  // 2 clusters
  host_mkdir("fa/dir");                                // 1 cluster
  host_write("fa/dir/two.bin", std::string(512, 'y'));  // 1 cluster
  ASSERT_EQ(dos_get_free_space(1, &fs), DOS_OK);
  EXPECT_EQ(fs.free_clusters, 2847 - 4);

  // Filling the disk: the write stops at the last free cluster.
  int h = -1;
  ASSERT_EQ(dos_create("A:\\BIG.BIN", 0, 0, &h), DOS_OK);
  std::vector<char> block(8192, 'z');
  size_t total = 0, done = 0;
  int rc = DOS_OK;
  while ((rc = dos_write(h, block.data(), block.size(), &done)) == DOS_OK) total += done;
  total += done;
  EXPECT_EQ(rc, DOSERR_DISK_FULL);
  EXPECT_EQ(total, (2847u - 4u) * 512u);
  // A write at an offset past the end stops at the same place.
  size_t at_done = 0;
  EXPECT_EQ(dos_write_at(h, static_cast<uint32_t>(total) - 100, block.data(), 300, &at_done), DOSERR_DISK_FULL);
  EXPECT_EQ(at_done, 100u);
  dos_close(h);
  ASSERT_EQ(dos_get_free_space(1, &fs), DOS_OK);
  EXPECT_EQ(fs.free_clusters, 0);
  EXPECT_EQ(dos_delete("A:\\BIG.BIN"), DOS_OK);

  // In text mode the count is of the caller's bytes: 512 free bytes hold 256 CR LF.
  host_write("fa/fill.bin", std::string((2847u - 5u) * 512u, 'f'));
  ASSERT_EQ(dos_create("A:\\LINES.TXT", 0, DOS_TEXT, &h), DOS_OK);
  std::string lf(300, '\n');
  EXPECT_EQ(dos_write(h, lf.data(), lf.size(), &done), DOSERR_DISK_FULL);
  EXPECT_EQ(done, 256u);
  dos_close(h);
}

// Creates empty files NAME0000, NAME0001, ... in dir until a create fails or
// limit files are made; returns the count, *rc the failing call's error.
int create_until_refused(const std::string& dir, int limit, int* rc) {
  int made = 0;
  *rc = DOS_OK;
  while (made < limit) {
    char name[80];
    std::snprintf(name, sizeof name, "%s\\F%04d", dir.c_str(), made);
    int h = -1;
    if ((*rc = dos_create(name, 0, 0, &h)) != DOS_OK) break;
    dos_close(h);
    ++made;
  }
  return made;
}

uint16_t free_clusters(int drive) {
  DosFreeSpace fs{};
  EXPECT_EQ(dos_get_free_space(drive, &fs), DOS_OK);
  return fs.free_clusters;
}

// A floppy's root directory holds a fixed number of entries, however much of the
// data area is free; the volume label takes one of them.
TEST_P(DosDrives, FloppyRootDirectoryHoldsItsEntries) {
  struct Case {
    const char* format;
    int entries;
  } cases[] = {{"360K", 112}, {"720K", 112}, {"1.2M", 224}, {"1.44M", 224}, {"2.88M", 240}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    table("A: " + floppy(std::string("f") + c.format, c.format) + "\n" + drive_c());
    int rc = DOS_OK;
    EXPECT_EQ(create_until_refused("A:", 1000, &rc), c.entries);
    EXPECT_EQ(rc, DOSERR_ACCESS_DENIED);
  }

  table("A: " + floppy("fa", "360K") + "\n" + drive_c());
  ASSERT_EQ(dos_mkdir("A:\\SUB"), DOS_OK);
  ASSERT_EQ(dos_set_label(1, "FLOPPY"), DOS_OK);
  int rc = DOS_OK;
  EXPECT_EQ(create_until_refused("A:", 1000, &rc), 110);  // 112 less SUB and the label
  EXPECT_EQ(rc, DOSERR_ACCESS_DENIED);
  EXPECT_EQ(dos_mkdir("A:\\DIR2"), DOSERR_ACCESS_DENIED);
  EXPECT_FALSE(host_exists("fa/F0110"));
  EXPECT_FALSE(host_exists("fa/DIR2"));
  EXPECT_EQ(free_clusters(1), 354 - 1);  // the data area is nearly empty
  // A subdirectory's files are no root entries; moving one into the root needs one.
  int h = -1;
  ASSERT_EQ(dos_create("A:\\SUB\\INSIDE", 0, 0, &h), DOS_OK);
  dos_close(h);
  EXPECT_EQ(dos_rename("A:\\SUB\\INSIDE", "A:\\INSIDE"), DOSERR_ACCESS_DENIED);
  EXPECT_EQ(dos_rename("A:\\F0000", "A:\\RENAMED"), DOS_OK);  // the same entry
  // Without the label one more file fits; then a new label does not.
  ASSERT_EQ(dos_set_label(1, nullptr), DOS_OK);
  ASSERT_EQ(dos_rename("A:\\SUB\\INSIDE", "A:\\INSIDE"), DOS_OK);
  EXPECT_EQ(dos_set_label(1, "AGAIN"), DOSERR_ACCESS_DENIED);
  ASSERT_EQ(dos_delete("A:\\INSIDE"), DOS_OK);
  EXPECT_EQ(dos_set_label(1, "AGAIN"), DOS_OK);
  EXPECT_EQ(dos_set_label(1, "RELABELLED"), DOS_OK);  // a changed label keeps its entry
}

// A subdirectory takes a cluster for every 32 entries ("." and ".." counted),
// growing as files are added, and cannot grow on a full disk.
TEST_P(DosDrives, SubdirectoryGrowsByClustersOnAFloppy) {
  table("A: " + floppy("fa", "360K") + "\n" + drive_c());  // 354 clusters of 1024 bytes
  EXPECT_EQ(free_clusters(1), 354);
  ASSERT_EQ(dos_mkdir("A:\\SUB"), DOS_OK);
  EXPECT_EQ(free_clusters(1), 353);
  int rc = DOS_OK;
  ASSERT_EQ(create_until_refused("A:\\SUB", 30, &rc), 30);  // 32 entries: one cluster
  EXPECT_EQ(free_clusters(1), 353);
  int h = -1;
  ASSERT_EQ(dos_create("A:\\SUB\\MORE", 0, 0, &h), DOS_OK);  // the 33rd entry
  dos_close(h);
  EXPECT_EQ(free_clusters(1), 352);

  // A full disk: the second cluster still takes 31 more entries, the one after
  // them needs a cluster there is not. A root entry needs no cluster.
  host_write("fa/big.bin", std::string(352u * 1024u, 'b'));
  EXPECT_EQ(free_clusters(1), 0);
  for (int i = 0; i < 31; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "A:\\SUB\\G%04d", i);
    ASSERT_EQ(dos_create(name, 0, 0, &h), DOS_OK) << name;
    dos_close(h);
  }
  EXPECT_EQ(dos_create("A:\\SUB\\REFUSED", 0, 0, &h), DOSERR_ACCESS_DENIED);
  EXPECT_EQ(dos_mkdir("A:\\SUB\\NEWDIR"), DOSERR_ACCESS_DENIED);
  EXPECT_EQ(dos_mkdir("A:\\NEWDIR"), DOSERR_ACCESS_DENIED);  // its own first cluster
  EXPECT_FALSE(host_exists("fa/SUB/REFUSED"));
  ASSERT_EQ(dos_create("A:\\ROOTFILE", 0, 0, &h), DOS_OK);
  dos_close(h);
  // With room again, the directory grows.
  ASSERT_EQ(dos_delete("A:\\BIG.BIN"), DOS_OK);
  ASSERT_EQ(dos_create("A:\\SUB\\REFUSED", 0, 0, &h), DOS_OK);
  dos_close(h);
  EXPECT_EQ(free_clusters(1), 354 - 3);
}

// Many small files in one folder fill a 360 KB floppy as the disk does: each
// takes a cluster and every 32 of them one more for the directory, so 343 fit
// (343 + 11 = 354 clusters) where counting the folder as one cluster lets 353 in.
TEST_P(DosDrives, SmallFilesFillA360KFloppyAsTheDiskWould) {
  table("A: " + floppy("fa", "360K") + "\n" + drive_c());
  ASSERT_EQ(dos_mkdir("A:\\FILES"), DOS_OK);
  const std::string text(100, 't');
  int written = 0, rc = DOS_OK;
  size_t done = 0;
  for (;;) {
    char name[32];
    std::snprintf(name, sizeof name, "A:\\FILES\\S%04d.TXT", written);
    int h = -1;
    ASSERT_EQ(dos_create(name, 0, 0, &h), DOS_OK) << name;
    rc = dos_write(h, text.data(), text.size(), &done);
    dos_close(h);
    if (rc != DOS_OK) break;
    ++written;
    ASSERT_LT(written, 400);
  }
  EXPECT_EQ(written, 343);
  EXPECT_EQ(rc, DOSERR_DISK_FULL);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(free_clusters(1), 0);
}

TEST_F(DosFolderDrives, DeclaredFreeSpaceCountsOnlyWhatLiesInTheDrive) {
  table("A: fa capacity=1457664 cluster=512\nC: .\n");
  host_mkdir("fa");
  host_mkdir("big");
  host_write("big/blob.bin", std::string(100000, 'b'));
  host_write("fa/own.bin", std::string(1000, 'o'));  // 2 clusters
  for (const auto& [link, target] : {std::pair<const char*, std::string>{"fa/biglink", host("big")},
                                     {"fa/bloblink.bin", host("big/blob.bin")},
                                     {"fa/loop", "."},
                                     {"fa/again.bin", "own.bin"}}) {
    ASSERT_EQ(::symlink(target.c_str(), host(link).c_str()), 0) << link;
  }
  DosFreeSpace fs;
  ASSERT_EQ(dos_get_free_space(1, &fs), DOS_OK);
  EXPECT_EQ(fs.free_clusters, 2847 - 2);
}

TEST_F(DosFolderDrives, HostFreeSpaceIsClampedLikeDos) {
  DosFreeSpace fs;
  ASSERT_EQ(dos_get_free_space(0, &fs), DOS_OK);
  EXPECT_GT(fs.total_clusters, 0);
  EXPECT_LE(fs.free_clusters, fs.total_clusters);
  EXPECT_LE(uint64_t{fs.total_clusters} * fs.sectors_per_cluster * fs.bytes_per_sector, 2147483648u);
}

struct CritCall {
  int code;
  unsigned ah;
  int drive;
};
std::vector<CritCall> g_calls;
int g_answer = DOS_CRIT_FAIL;
std::function<void()> g_bring;  // brings the medium before the handler answers Retry

int record_handler(int code, unsigned ah, int drive) {
  g_calls.push_back({code, ah, drive});
  if (g_bring) {
    g_bring();
    g_bring = nullptr;
    return DOS_CRIT_RETRY;
  }
  return g_answer;
}

TEST_P(DosDrives, MissingMediumIsDriveNotReady) {
  table(image() ? "A: absent.img image\n" + drive_c() : "A: absent\nC: .\n");
  g_calls.clear();
  g_answer = DOS_CRIT_FAIL;
  dos_set_critical_handler(record_handler);
  int h = -1;
  EXPECT_EQ(dos_open("A:\\FILE.TXT", DOS_READ, &h), DOSERR_NOT_READY);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].code, 2);
  EXPECT_EQ(g_calls[0].drive, 0);
  EXPECT_EQ(g_calls[0].ah & 1, 0u);  // reading
  char label[12];
  EXPECT_EQ(dos_get_label(1, label), DOSERR_NOT_READY);
  EXPECT_EQ(g_calls.size(), 2u);

  // Retry after the medium came: the same call succeeds.
  g_calls.clear();
  g_bring = [this] {
    if (image()) {
      EXPECT_TRUE(fat_mkfs(host("absent.img"), "720K"));
      images_["absent"] = host("absent.img");
    } else {
      ::mkdir(host("absent").c_str(), 0777);
    }
  };
  ASSERT_EQ(dos_create("A:\\FILE.TXT", 0, 0, &h), DOS_OK);
  EXPECT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].ah & 1, 1u);  // writing
  EXPECT_EQ((g_calls[0].ah >> 1) & 3, 2u);  // directory area
  dos_close(h);

  // Without a handler the call fails at once.
  dos_set_critical_handler(nullptr);
  table(image() ? "A: gone.img image\n" + drive_c() : "A: gone\nC: .\n");
  DosFind f;
  EXPECT_EQ(dos_find_first("A:*.*", 0, &f), DOSERR_NOT_READY);
}

int g_retries_left = 0;
int retry_then_fail(int code, unsigned ah, int drive) {
  g_calls.push_back({code, ah, drive});
  return g_retries_left-- > 0 ? DOS_CRIT_RETRY : DOS_CRIT_FAIL;
}

TEST_F(DosFolderDrives, HostReadErrorIsReadFault) {
  // Reading the process's own memory file at address 0 fails with EIO: a real
  // host I/O error, without a faulty disk.
  int probe = ::open("/proc/self/mem", O_RDONLY);
  if (probe < 0) GTEST_SKIP() << "no /proc/self/mem here";
  ::close(probe);
  table("C: .\nM: /proc/self\n");
  g_calls.clear();
  g_retries_left = 1;
  dos_set_critical_handler(retry_then_fail);
  int h = -1;
  ASSERT_EQ(dos_open("M:\\MEM", DOS_READ, &h), DOS_OK);
  char buf[16];
  size_t done = 0;
  EXPECT_EQ(dos_read(h, buf, sizeof buf, &done), DOSERR_READ_FAULT);
  EXPECT_EQ(done, 0u);
  ASSERT_EQ(g_calls.size(), 2u);  // asked, retried, asked again, failed
  EXPECT_EQ(g_calls[0].code, 11);
  EXPECT_EQ(g_calls[0].ah, 3u << 1);  // reading, data area
  EXPECT_EQ(g_calls[0].drive, 12);
  dos_close(h);
  dos_set_critical_handler(nullptr);
}

TEST_P(DosDrives, ReadOnlyDriveIsWriteProtect) {
  const std::string a = "A: " + floppy("ro", "1.44M") + " readonly\n" + drive_c();
  host_write("ro/F.TXT", "data");
  table(a);
  g_calls.clear();
  g_answer = DOS_CRIT_FAIL;
  dos_set_critical_handler(record_handler);
  int h = -1;
  EXPECT_EQ(dos_create("A:\\NEW.TXT", 0, 0, &h), DOSERR_WRITE_PROTECT);
  EXPECT_EQ(dos_delete("A:\\F.TXT"), DOSERR_WRITE_PROTECT);
  EXPECT_EQ(dos_set_label(1, "X"), DOSERR_WRITE_PROTECT);
  ASSERT_EQ(dos_open("A:\\F.TXT", DOS_READWRITE, &h), DOS_OK);
  size_t done = 0;
  EXPECT_EQ(dos_write(h, "x", 1, &done), DOSERR_WRITE_PROTECT);
  char buf[8];
  ASSERT_EQ(dos_read(h, buf, sizeof buf, &done), DOS_OK);
  EXPECT_EQ(std::string(buf, done), "data");
  dos_close(h);
  ASSERT_EQ(g_calls.size(), 4u);
  for (const CritCall& c : g_calls) {
    EXPECT_EQ(c.code, 0);
    EXPECT_EQ(c.ah & 1, 1u);
  }
  EXPECT_FALSE(host_exists("ro/NEW.TXT"));
  EXPECT_TRUE(host_exists("ro/F.TXT"));
  dos_set_critical_handler(nullptr);
}

TEST_P(DosDrives, PerDriveCurrentDirectoriesAndCrossDriveRename) {
  const std::string t = "C: " + floppy("c", "1.44M") + "\nD: " + floppy("d", "720K") + "\ncurrent=D:\n";
  host_mkdir("c/DATA");
  host_mkdir("d/WORK");
  table(t);
  EXPECT_EQ(dos_get_drive(), 3);
  ASSERT_EQ(dos_chdir("C:\\DATA"), DOS_OK);
  ASSERT_EQ(dos_chdir("WORK"), DOS_OK);  // on the current drive D:
  char out[80];
  ASSERT_EQ(dos_truename("c:files", out, sizeof out), DOS_OK);
  EXPECT_STREQ(out, "C:\\DATA\\FILES");
  ASSERT_EQ(dos_truename("files", out, sizeof out), DOS_OK);
  EXPECT_STREQ(out, "D:\\WORK\\FILES");
  ASSERT_EQ(dos_getcwd(3, out, sizeof out), DOS_OK);
  EXPECT_STREQ(out, "\\DATA");
  ASSERT_EQ(dos_set_drive(2, nullptr), DOS_OK);
  ASSERT_EQ(dos_getcwd(0, out, sizeof out), DOS_OK);
  EXPECT_STREQ(out, "\\DATA");
  EXPECT_EQ(dos_set_drive(7, nullptr), DOSERR_BAD_DRIVE);
  host_write("c/DATA/F.TXT", "");
  EXPECT_EQ(dos_rename("F.TXT", "D:\\WORK\\F.TXT"), DOSERR_NOT_SAME_DEVICE);
}

TEST_F(DosFolderDrives, StartupReadsTheTableAndFindsTheProgramOnZ) {
  host_mkdir("bin");
  host_write("bin/quarn-program", "");
  host_write("quarn.drives", "C: .   # the home\nA: floppy cmos=4\n");
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(root.c_str()), 0);
  ::unsetenv("QUARN_DRIVES");
  char msg[300];
  std::string argv0 = host("bin/quarn-program");
  EXPECT_EQ(dos_startup(argv0.c_str(), msg, sizeof msg), DOS_OK) << msg;
  char path[100];
  ASSERT_EQ(dos_program_path(path, sizeof path), DOS_OK);
  EXPECT_STREQ(path, "Z:\\QUARN-~1");
  EXPECT_EQ(dos_drive_cmos_type(1), 4);
  EXPECT_EQ(dos_get_drive(), 2);

  // The variable overrides the file; a bad entry is refused with its number.
  ::setenv("QUARN_DRIVES", "C:=.;Q:=/x colour=red", 1);
  EXPECT_EQ(dos_startup(argv0.c_str(), msg, sizeof msg), DOSERR_BAD_DATA);
  EXPECT_STREQ(msg, "QUARN_DRIVES entry 2: unknown key 'colour'");
  ::setenv("QUARN_DRIVES", "C:=.;Z:=bin;current=Z:", 1);
  EXPECT_EQ(dos_startup(argv0.c_str(), msg, sizeof msg), DOS_OK) << msg;
  EXPECT_EQ(dos_get_drive(), 25);
  ::unsetenv("QUARN_DRIVES");
  host_write("quarn.drives", "C: .\nC: other\n");
  EXPECT_EQ(dos_startup(argv0.c_str(), msg, sizeof msg), DOSERR_BAD_DATA);
  EXPECT_NE(std::string(msg).find("quarn.drives line 2: drive C: given twice"), std::string::npos) << msg;
  ASSERT_EQ(::chdir(cwd), 0);
}

// The program's layout: its own folder when QUARN.HLP is beside it (a build tree,
// and a lone copy with no help file anywhere), the installed folders when the help
// file is in share/quarn beside bin/; installed, Z: is that folder, read-only, and
// the program stands in its root.
TEST_F(DosFolderDrives, ProgramLayoutOwnFolderOrInstalledTree) {
  host_mkdir("usr");
  host_mkdir("usr/bin");
  host_write("usr/bin/quarn", "");
  const std::string exe = host("usr/bin/quarn");
  ProgramLayout lone = program_layout(exe);
  EXPECT_FALSE(lone.installed);
  EXPECT_EQ(lone.data_dir, host("usr/bin"));
  EXPECT_EQ(lone.helper_dir, host("usr/bin"));

  host_mkdir("usr/share");
  host_mkdir("usr/share/quarn");
  host_write("usr/share/quarn/QUARN.HLP", "*I\r\n");
  ProgramLayout installed = program_layout(exe);
  EXPECT_TRUE(installed.installed);
  EXPECT_EQ(installed.program_dir, host("usr/bin"));
  EXPECT_EQ(installed.data_dir, host("usr/share/quarn"));
  EXPECT_EQ(installed.helper_dir, host("usr/libexec/quarn"));
  EXPECT_STREQ(layout_relative_data_dir(), "../share/quarn");

  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(root.c_str()), 0);
  ::unsetenv("QUARN_DRIVES");
  char msg[300];
  ASSERT_EQ(dos_startup(exe.c_str(), msg, sizeof msg), DOS_OK) << msg;
  char path[100];
  ASSERT_EQ(dos_program_path(path, sizeof path), DOS_OK);
  EXPECT_STREQ(path, "Z:\\QUARN");
  char host_path[4096];
  ASSERT_EQ(dos_host_path("Z:\\QUARN.HLP", host_path, sizeof host_path), DOS_OK);
  EXPECT_EQ(std::string(host_path), host("usr/share/quarn/QUARN.HLP"));
  int handle = -1;
  EXPECT_NE(dos_create("Z:\\NEW.TXT", 0, 0, &handle), DOS_OK);

  // A help file beside the program wins: the folder is used as a build tree is.
  host_write("usr/bin/QUARN.HLP", "*I\r\n");
  EXPECT_FALSE(program_layout(exe).installed);
  ASSERT_EQ(dos_startup(exe.c_str(), msg, sizeof msg), DOS_OK) << msg;
  ASSERT_EQ(dos_program_path(path, sizeof path), DOS_OK);
  EXPECT_STREQ(path, "Z:\\QUARN");
  ASSERT_EQ(dos_host_path("Z:\\QUARN.HLP", host_path, sizeof host_path), DOS_OK);
  EXPECT_EQ(std::string(host_path), host("usr/bin/QUARN.HLP"));
  ASSERT_EQ(::chdir(cwd), 0);
}
INSTANTIATE_TEST_SUITE_P(Kinds, DosDrives, kDriveKinds, drive_kind_name);

}  // namespace

// A label store written by hand (a short label, CR LF line ends, a blank label)
// still gives the 11-character blank-padded label every label reader expects.
TEST_F(DosFolderDrives, HandWrittenLabelStoreGivesPaddedLabels) {
  struct Case {
    const char* store;
    int rc;
    const char* label;
  };
  const Case cases[] = {
      {"label=MYDISK\r\nserial=1234ABCD\r\n", DOS_OK, "MYDISK     "},
      {"label=MY DISK 001 EXTRA\n", DOS_OK, "MY DISK 001"},
      {"label=           \nserial=1234ABCD\n", DOSERR_FILE_NOT_FOUND, ""},
      {"label=\r\n", DOSERR_FILE_NOT_FOUND, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.store);
    host_write(".quarn.label", c.store);
    char label[12] = "x";
    EXPECT_EQ(dos_get_label(3, label), c.rc);
    EXPECT_STREQ(label, c.label);
    if (c.rc != DOS_OK) continue;
    LabelFcb exact(3, c.label);
    dos_set_dta(exact.dta);
    ASSERT_EQ(dos_fcb_find_first(exact.fcb), 0);
    EXPECT_EQ(exact.found(), c.label);
  }
  host_write(".quarn.label", "label=MYDISK\r\nserial=1234ABCD\r\n");
  DosMediaInfo info;
  ASSERT_EQ(dos_get_media_info(3, &info), DOS_OK);
  EXPECT_EQ(info.serial, 0x1234ABCDu);
  EXPECT_STREQ(info.label, "MYDISK     ");
}
