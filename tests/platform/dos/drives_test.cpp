// The drive-table parser on good and bad entries.
#include "platform/dos/drives.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Drives, GoodTable) {
  const char* text =
      "# drives of my home\n"
      "C: .\n"
      "a: floppy-a capacity=1457664 cluster=512 cmos=4   # 1.44 MB\n"
      "B:=\"/media/my floppy\" readonly CMOS=1\n"
      "\n"
      "  Z:/opt/quarn  \r\n"
      "current=a:\n";
  DriveTable t;
  char err[200] = {};
  ASSERT_EQ(drives_parse(text, '\n', "/home/me", &t, err, sizeof err), 0) << err;
  EXPECT_EQ(t.drives[2].host, "/home/me");
  EXPECT_EQ(t.drives[0].host, "/home/me/floppy-a");
  EXPECT_EQ(t.drives[0].capacity, 1457664u);
  EXPECT_EQ(t.drives[0].cluster, 512u);
  EXPECT_EQ(t.drives[0].cmos, 4);
  EXPECT_EQ(t.drives[1].host, "/media/my floppy");
  EXPECT_TRUE(t.drives[1].readonly);
  EXPECT_EQ(t.drives[1].cmos, 1);
  EXPECT_EQ(t.drives[25].host, "/opt/quarn");
  EXPECT_EQ(t.drives[3].kind, DRIVE_ABSENT);
  EXPECT_EQ(t.current, 0);

  ASSERT_EQ(drives_parse("C:=/q;A:=/fa capacity=737280 cluster=1024 cmos=3", ';', "/", &t, err, sizeof err), 0);
  EXPECT_EQ(t.current, 2);
  EXPECT_EQ(t.drives[0].cluster, 1024u);
  ASSERT_EQ(drives_parse("C: ./q/ \nE: /abs//dir/./", '\n', "/home/me/", &t, err, sizeof err), 0);
  EXPECT_EQ(t.drives[2].host, "/home/me/q");
  EXPECT_EQ(t.drives[4].host, "/abs/dir");
  ASSERT_EQ(drives_parse("D: x capacity=368640", '\n', "/b", &t, err, sizeof err), 0);
  EXPECT_EQ(t.current, 3);  // no C: and no current=: the first drive
  EXPECT_EQ(t.drives[3].cluster, 512u);
}

// Which drives are floppies, and the root directory each holds.
TEST(Drives, FloppyFormatsGiveRootDirectorySizes) {
  struct Case {
    const char* keys;
    uint32_t capacity, cluster;
    int cmos;
    unsigned root;
  } cases[] = {
      {"floppy=360K", 362496, 1024, 1, 112},
      {"floppy=720k", 730112, 1024, 3, 112},
      {"floppy=1.2M", 1213952, 512, 2, 224},
      {"floppy=1.44M", 1457664, 512, 4, 224},
      {"floppy=2.88M", 2931712, 1024, 5, 240},
      {"floppy=720K cmos=4", 730112, 1024, 4, 112},          // a 720K disk in a 1.44M drive
      {"capacity=1213952", 1213952, 512, 0, 224},            // a format's data area and cluster
      {"capacity=730112 cluster=1024 cmos=4", 730112, 1024, 4, 112},
      {"capacity=737280 cluster=1024 cmos=3", 737280, 1024, 3, 112},  // by the CMOS type
      {"capacity=1474560 cluster=512 cmos=4", 1474560, 512, 4, 224},
      {"capacity=730112", 730112, 512, 0, 0},                // not a format: no root limit
      {"cmos=4", 0, 0, 4, 0},                                // no size: the host's disk
  };
  for (const Case& c : cases) {
    DriveTable t;
    char err[200] = {};
    std::string text = std::string("A: fa ") + c.keys;
    ASSERT_EQ(drives_parse(text, '\n', "/h", &t, err, sizeof err), 0) << c.keys << ": " << err;
    EXPECT_EQ(t.drives[0].capacity, c.capacity) << c.keys;
    EXPECT_EQ(t.drives[0].cluster, c.cluster) << c.keys;
    EXPECT_EQ(t.drives[0].cmos, c.cmos) << c.keys;
    EXPECT_EQ(t.drives[0].root_entries, c.root) << c.keys;
  }
}

// Disk images and block devices: the kind, the path, readonly and cmos=; their
// size comes from the disk.
TEST(Drives, ImagesAndDevices) {
  DriveTable t;
  char err[200] = {};
  ASSERT_EQ(drives_parse("C: .\nA: floppies/disk1.img image\nB: \"box two/DISK 2.IMA\" IMAGE readonly cmos=3\n"
                         "D: /dev/sdb image\n", '\n', "/home/me", &t, err, sizeof err), 0) << err;
  EXPECT_EQ(t.drives[2].kind, DRIVE_DIRECTORY);
  EXPECT_EQ(t.drives[0].kind, DRIVE_IMAGE);
  EXPECT_EQ(t.drives[0].host, "/home/me/floppies/disk1.img");
  EXPECT_EQ(t.drives[0].capacity, 0u);
  EXPECT_EQ(t.drives[0].root_entries, 0u);
  EXPECT_EQ(t.drives[0].cmos, 0);  // from the image's size when it is read
  EXPECT_EQ(t.drives[1].kind, DRIVE_IMAGE);
  EXPECT_EQ(t.drives[1].host, "/home/me/box two/DISK 2.IMA");
  EXPECT_TRUE(t.drives[1].readonly);
  EXPECT_EQ(t.drives[1].cmos, 3);
  EXPECT_EQ(t.drives[3].host, "/dev/sdb");
  ASSERT_EQ(drives_parse("C:=/q;A:=/box/a.img image", ';', "/", &t, err, sizeof err), 0) << err;
  EXPECT_EQ(t.drives[0].kind, DRIVE_IMAGE);
}

TEST(Drives, PrinterPortFiles) {
  DriveTable t;
  char err[200] = {};
  ASSERT_EQ(drives_parse("C: .\nprn: out/printer.txt\nLPT3:=\"/var/spool/my printer\"  # third\n", '\n', "/h",
                         &t, err, sizeof err), 0) << err;
  EXPECT_EQ(t.printers[0], "/h/out/printer.txt");
  EXPECT_EQ(t.printers[1], "");
  EXPECT_EQ(t.printers[2], "/var/spool/my printer");
  ASSERT_EQ(drives_parse("C:=/q;LPT2:=lp2.txt", ';', "/start", &t, err, sizeof err), 0) << err;
  EXPECT_EQ(t.printers[0], "");
  EXPECT_EQ(t.printers[1], "/start/lp2.txt");
}

TEST(Drives, BadEntriesNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"C: .\nfoo\n", "line 2: expected a drive letter and colon"},
      {"C:\n", "line 1: missing host path"},
      {"C: . colour=red", "line 1: unknown key 'colour'"},
      {"C: . capacity=0", "line 1: capacity= needs bytes from 1 to 2147483647"},
      {"C: . capacity=99999999999", "line 1: capacity= needs bytes from 1 to 2147483647"},
      {"C: . capacity=1457664 cluster=1000", "line 1: cluster= needs a power of two from 512 to 65536"},
      {"C: . cluster=512", "line 1: cluster= needs capacity="},
      {"C: . capacity=100", "line 1: capacity= is smaller than one cluster"},
      {"C: . cmos=6", "line 1: cmos= needs a floppy type from 0 to 5"},
      {"C: \"open", "line 1: unterminated double quote"},
      {"C: .\nc: x", "line 2: drive C: given twice"},
      {"current=C", "line 1: current= needs a drive letter and colon"},
      {"C: .\ncurrent=D:", "current=D: names no drive of the table"},
      {"# nothing\n", "line 2: no drive given"},
      {"1: .", "line 1: expected a drive letter and colon"},
      {"C: . floppy=3.5in", "line 1: floppy= needs 360K, 720K, 1.2M, 1.44M or 2.88M"},
      {"C: . floppy=1.44M capacity=1457664", "line 1: floppy= goes without capacity= and cluster="},
      {"C: . cluster=1024 floppy=360K", "line 1: floppy= goes without capacity= and cluster="},
      {"C: .\nPRN: a.txt\nlpt1: b.txt", "line 3: printer LPT1 given twice"},
      {"C: .\nLPT2:", "line 2: missing host file for the printer"},
      {"C: .\nLPT1: a.txt readonly", "line 2: text after the printer's host file"},
      {"LPT1: a.txt", "line 1: no drive given"},
      {"C: .\nCOM1: modem", "line 2: expected a drive letter and colon"},
      {"A: a.img image floppy=1.44M", "line 1: an image takes its size from the disk: no capacity=, cluster= or floppy="},
      {"A: a.img capacity=1457664 image", "line 1: an image takes its size from the disk: no capacity=, cluster= or floppy="},
      {"A: a.img image=yes", "line 1: unknown key 'image'"},
  };
  for (const Case& c : cases) {
    DriveTable t;
    t.drives[5].host = "untouched";
    char err[200] = {};
    EXPECT_NE(drives_parse(c.text, '\n', "/h", &t, err, sizeof err), 0) << c.text;
    EXPECT_STREQ(err, c.message) << c.text;
    EXPECT_EQ(t.drives[5].host, "untouched");  // a refused table leaves the old one
  }
}

}  // namespace
