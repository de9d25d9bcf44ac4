// Disk-image drives against the outside FAT tools: every floppy format and a
// FAT16 hard disk as mkfs.fat makes them, DOS 2.x-3.x disks without an extended
// boot record, DOS 1.x disks without a BPB, the real image of a FAT12 volume,
// names DOS cannot be given, long names kept whole, and what the writer leaves
// as fsck.fat, mdir and mlabel see it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_volume.h"
#include "platform/dos/fat_image.h"
#include "tests/platform/dos/fat_image_fixture.h"

namespace {

struct FormatCase {
  const char* format;
  uint16_t clusters;
  uint16_t per_cluster;
  int cmos;
};

const FormatCase kFormats[] = {
    {"160K", 313, 1, 1},  {"180K", 351, 1, 1},  {"320K", 315, 2, 1},   {"360K", 354, 2, 1},
    {"720K", 713, 2, 3},  {"1.2M", 2371, 1, 2}, {"1.44M", 2847, 1, 4}, {"2.88M", 2863, 2, 5},
};

// Every format as mkfs.fat makes it reads as DOS would see the disk: label,
// serial number, FAT type, clusters, the CMOS type of its drive, the files.
TEST_F(FatImage, EveryFloppyFormatAndAHardDisk) {
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.format);
    std::string img = make("fa", c.format, "DISK ONE", "2A3B4C5D");
    ASSERT_TRUE(fat_mkdir(img, "SUB"));
    ASSERT_TRUE(fat_put(img, "SUB/README.TXT", "hello from the floppy"));
    use("A: fa.img image\n");
    char label[12];
    ASSERT_EQ(dos_get_label(1, label), DOS_OK);
    EXPECT_STREQ(label, "DISK ONE   ");
    DosMediaInfo info;
    ASSERT_EQ(dos_get_media_info(1, &info), DOS_OK);
    EXPECT_EQ(info.serial, 0x2A3B4C5Du);
    EXPECT_STREQ(info.fs_type, "FAT12   ");
    DosFreeSpace fs;
    ASSERT_EQ(dos_get_free_space(1, &fs), DOS_OK);
    EXPECT_EQ(fs.total_clusters, c.clusters);
    EXPECT_EQ(fs.sectors_per_cluster, c.per_cluster);
    EXPECT_EQ(fs.bytes_per_sector, 512);
    EXPECT_EQ(fs.free_clusters, c.clusters - 2);  // SUB and README.TXT
    EXPECT_EQ(dos_drive_cmos_type(1), c.cmos);
    EXPECT_EQ(read_all("A:\\SUB\\README.TXT"), "hello from the floppy");
  }
  std::string hd = make("hd", "HD", "OLD DISK", "0BADF00D", 32768);
  ASSERT_TRUE(fat_put(hd, "AUTOEXEC.BAT", "@echo off\r\n"));
  use("D: hd.img image\n");
  DosMediaInfo info;
  ASSERT_EQ(dos_get_media_info(4, &info), DOS_OK);
  EXPECT_STREQ(info.fs_type, "FAT16   ");
  EXPECT_EQ(info.serial, 0x0BADF00Du);
  EXPECT_EQ(dos_drive_cmos_type(4), 0);
  EXPECT_EQ(read_all("D:\\AUTOEXEC.BAT"), "@echo off\r\n");
  // The drive table's cmos= wins over the size.
  use("D: hd.img image cmos=4\n");
  EXPECT_EQ(dos_drive_cmos_type(4), 4);
}

// The image of a whole hard disk, as FDISK left it: a partition table in
// sector 0 and the FAT16 volume in the partition that begins at sector 63.
TEST_F(FatImage, HardDiskImageWithAPartitionTable) {
  std::string img = host("hd.img");
  std::ofstream(img, std::ios::binary).close();
  ASSERT_EQ(::truncate(img.c_str(), 20 << 20), 0);
  ASSERT_EQ(fat_run({"mkfs.fat", "--offset=63", "-F", "16", "-i", "4D425231", "-n", "HARDDISK", img}), 0);
  const uint32_t first = 63, sectors = 40896;
  std::string mbr(512, '\0');
  char* e = &mbr[446 + 16];  // the second entry; the first is empty
  e[0] = static_cast<char>(0x80);
  e[4] = 0x06;
  for (int i = 0; i < 4; ++i) {
    e[8 + i] = static_cast<char>(first >> (8 * i));
    e[12 + i] = static_cast<char>(sectors >> (8 * i));
  }
  mbr[510] = 0x55;
  mbr[511] = static_cast<char>(0xAA);
  patch(img, 0, mbr);
  const std::string part = img + "@@" + std::to_string(first * 512);  // the volume, for mtools
  ASSERT_TRUE(fat_put(part, "CONFIG.SYS", "FILES=30\r\n"));
  use("C: hd.img image\n");
  char label[12];
  ASSERT_EQ(dos_get_label(3, label), DOS_OK);
  EXPECT_STREQ(label, "HARDDISK   ");
  DosMediaInfo info;
  ASSERT_EQ(dos_get_media_info(3, &info), DOS_OK);
  EXPECT_EQ(info.serial, 0x4D425231u);
  EXPECT_STREQ(info.fs_type, "FAT16   ");
  EXPECT_EQ(dos_drive_cmos_type(3), 0);
  EXPECT_EQ(read_all("C:\\CONFIG.SYS"), "FILES=30\r\n");
  ASSERT_EQ(dos_mkdir("C:\\DOS"), DOS_OK);
  write_file("C:\\DOS\\README.TXT", std::string(9000, 'r'));
  EXPECT_EQ(fat_get(part, "DOS/README.TXT"), std::string(9000, 'r'));
  EXPECT_EQ(bytes(img, 0, 512), mbr);  // the partition table is left alone
  // The volume alone, as fsck.fat takes it.
  std::ofstream(host("volume.img"), std::ios::binary) << bytes(img, first * 512, size_t{sectors} * 512);
  EXPECT_EQ(fat_fsck(host("volume.img")), "");
}

// A DOS 3.3 floppy: a BPB, but no extended boot record; bytes 30 on are boot
// code. It has no serial number, and writing its label keeps the code.
TEST_F(FatImage, DiskWithoutExtendedBootRecord) {
  std::string img = make("fa", "360K", "OLD ONE");
  ASSERT_TRUE(fat_put(img, "COMMAND.COM", std::string(3000, 'c')));
  std::string code(480, '\0');
  for (size_t i = 0; i < code.size(); ++i) code[i] = static_cast<char>(0x29 + i * 7);  // no 29h at byte 38
  code[38 - 30] = static_cast<char>(0xFA);
  patch(img, 30, code);
  use("A: fa.img image\n");
  DosMediaInfo info;
  EXPECT_EQ(dos_get_media_info(1, &info), DOSERR_ACCESS_DENIED);  // no serial number
  char label[12];
  ASSERT_EQ(dos_get_label(1, label), DOS_OK);
  EXPECT_STREQ(label, "OLD ONE    ");
  EXPECT_EQ(read_all("A:\\COMMAND.COM"), std::string(3000, 'c'));
  ASSERT_EQ(dos_set_label(1, "RENAMED"), DOS_OK);
  EXPECT_EQ(fat_label(img), "RENAMED");
  EXPECT_EQ(bytes(img, 30, 480), code);
  EXPECT_EQ(dos_get_media_info(1, &info), DOSERR_ACCESS_DENIED);  // still none
  write_file("A:\\NEW.TXT", "new");
  EXPECT_EQ(fat_get(img, "NEW.TXT"), "new");
  // fsck.fat wants the label in a boot record that a DOS 3.3 disk has no room
  // for; that is all it has to say.
  std::istringstream report(fat_fsck(img));
  for (std::string line; std::getline(report, line);) {
    bool known = line.empty() || line.rfind("fsck.fat ", 0) == 0 || line.find("files, ") != std::string::npos ||
                 line.find("olume label") != std::string::npos || line == "Leaving filesystem unchanged.";
    EXPECT_TRUE(known) << line;
  }
  fsck_images = false;
}

// DOS 1.x disks have no BPB: the media byte at the start of the FAT and the
// image's size say the format. Files are read and written on them.
TEST_F(FatImage, DisksWithoutBpbByTheirMediaByte) {
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.format);
    std::string img = make("fa", c.format);
    ASSERT_TRUE(fat_put(img, "OLD.TXT", std::string(700, 'o')));
    std::string bpb = bytes(img, 0, 62);
    patch(img, 0, std::string(62, static_cast<char>(0xF6)));  // boot code only
    use("A: fa.img image\n");
    EXPECT_EQ(read_all("A:\\OLD.TXT"), std::string(700, 'o'));
    DosFreeSpace fs;
    ASSERT_EQ(dos_get_free_space(1, &fs), DOS_OK);
    EXPECT_EQ(fs.total_clusters, c.clusters);
    DosMediaInfo info;
    EXPECT_EQ(dos_get_media_info(1, &info), DOSERR_ACCESS_DENIED);
    write_file("A:\\NEW.TXT", std::string(5000, 'n'));
    ASSERT_EQ(dos_mkdir("A:\\DIR"), DOS_OK);
    write_file("A:\\DIR\\IN.TXT", "in");
    // With its BPB back, the outside tools see what was written.
    patch(img, 0, bpb);
    EXPECT_EQ(fat_fsck(img), "");
    EXPECT_EQ(fat_get(img, "NEW.TXT"), std::string(5000, 'n'));
    EXPECT_EQ(fat_get(img, "DIR/IN.TXT"), "in");
  }
}

// The real image of a FAT12 volume made by mkfs.vfat and filled on Linux: long
// names, a directory of 100 entries, empty directories. A walk as the
// cataloguer makes it finds every file under its short name, with the sizes and
// contents mtools gives.
TEST_F(FatImage, RealVolumeWalkedAsTheCataloguerWalksIt) {
  std::string img = copy_fixture("tests/fixtures/disks/test.vfat", "real.img");
  use("A: real.img image\n");
  char label[12];
  ASSERT_EQ(dos_get_label(1, label), DOS_OK);
  EXPECT_STREQ(label, "LDE-FAT    ");
  std::vector<Walked> files;
  walk("A:", &files, 0);
  size_t hundred = 0;
  for (const Walked& w : files) {
    if (w.path.rfind("A:\\DIR3~1.100\\", 0) == 0) ++hundred;
  }
  EXPECT_EQ(hundred, 100u);
  // The same names, sizes and bytes as mtools reads them.
  std::string list;
  ASSERT_EQ(fat_run({"mdir", "-/", "-a", "-i", img, "::"}, &list), 0);
  for (const char* name : {"A:\\INSTALL", "A:\\DIR-FI~1\\TESTD", "A:\\DIR-FI~1\\ONECHAR", "A:\\DIR-FI~1\\ZEROCH~1"}) {
    SCOPED_TRACE(name);
    auto it = std::find_if(files.begin(), files.end(), [&](const Walked& w) { return w.path == name; });
    ASSERT_NE(it, files.end());
    std::string rel = std::string(name + 3);
    for (char& ch : rel) {
      if (ch == '\\') ch = '/';
    }
    std::string theirs = fat_get(img, rel);
    EXPECT_EQ(it->size, theirs.size());
    EXPECT_EQ(read_all(name), theirs);
  }
  // Writing to it leaves a volume the tools find sound, long names and all.
  write_file("A:\\DIR3~1.100\\ONE-MORE.TXT", "101");
  ASSERT_EQ(dos_rmdir("A:\\DIR2~1.EMP"), DOS_OK);
  ASSERT_EQ(dos_delete("A:\\DIR-FI~1\\ZEROCH~1"), DOS_OK);
  EXPECT_EQ(fat_fsck(img), "");
  EXPECT_FALSE(fat_exists(img, "dir2.empty"));
  EXPECT_FALSE(fat_exists(img, "dir-files/zerochars"));
  EXPECT_TRUE(fat_exists(img, "dir-files/twochars"));
  EXPECT_EQ(fat_get(img, "dir3.100entries/ONE-MORE.TXT"), "101");
}

// Stored names DOS could not be given show under aliases made as a folder's
// are, and are read through them; a second entry of one name is not shown.
TEST_F(FatImage, NamesDosCannotBeGivenShowUnderAliases) {
  std::string img = make("fa", "720K");
  for (const char* n : {"PLAIN.TXT", "SECOND.TXT", "THIRD.TXT", "FOURTH.TXT", "FIFTH.TXT"})
    ASSERT_TRUE(fat_put(img, n, n));
  // Rename them on the disk to what other systems left there.
  rename_entry(img, "PLAIN   TXT", std::string("R\x90SUM\x90  TXT", 11));  // CP437 letters
  rename_entry(img, "SECOND  TXT", "readme  txt");                        // lower case
  rename_entry(img, "THIRD   TXT", "CON     TXT");                        // a device
  rename_entry(img, "FOURTH  TXT", "MY FILE TXT");                        // a blank inside
  rename_entry(img, "FIFTH   TXT", "readme  txt");                        // a second readme
  use("A: fa.img image\n");
  EXPECT_EQ(names("A:\\*.*"), "R_SUM_~1.TXT README.TXT CON~1.TXT MYFILE~1.TXT");
  EXPECT_EQ(read_all("A:\\R_SUM_~1.TXT"), "PLAIN.TXT");
  EXPECT_EQ(read_all("A:\\readme.txt"), "SECOND.TXT");
  EXPECT_EQ(read_all("A:\\CON~1.TXT"), "THIRD.TXT");
  EXPECT_EQ(read_all("A:\\MYFILE~1.TXT"), "FOURTH.TXT");
  // Renamed to a name DOS can be given, it is that name from then on.
  ASSERT_EQ(dos_rename("A:\\R_SUM_~1.TXT", "A:\\RESUME.TXT"), DOS_OK);
  EXPECT_EQ(names("A:\\R*.*"), "RESUME.TXT README.TXT");
  fsck_images = false;  // the duplicate is damage fsck.fat would report
}

// Long names stay whole: their parts go with a delete, with a rename to another
// 8.3 name, and move with a move under the same 8.3 name; no new entry takes a
// long name that is not its own.
TEST_F(FatImage, LongNamesAreNeverBrokenOrOrphaned) {
  std::string img = make("fa", "1.44M");
  ASSERT_TRUE(fat_mkdir(img, "Other Folder"));
  ASSERT_TRUE(fat_put(img, "A Long File Name.txt", "one"));
  ASSERT_TRUE(fat_put(img, "Second Long Name.doc", "two"));
  ASSERT_TRUE(fat_put(img, "Third Long Name.doc", "three"));
  ASSERT_TRUE(fat_put(img, "Fourth Long Name.doc", "four"));
  use("A: fa.img image\n");
  EXPECT_EQ(names("A:\\*.*", DOS_ATTR_DIRECTORY), "OTHERF~1 ALONGF~1.TXT SECOND~1.DOC THIRDL~1.DOC FOURTH~1.DOC");
  // Written, its attributes changed and its time set, a file keeps its long name.
  int h = -1;
  ASSERT_EQ(dos_open("A:\\ALONGF~1.TXT", DOS_READWRITE, &h), DOS_OK);
  size_t done = 0;
  ASSERT_EQ(dos_seek(h, 0, DOS_SEEK_END, nullptr), DOS_OK);
  ASSERT_EQ(dos_write(h, " more", 5, &done), DOS_OK);
  ASSERT_EQ(dos_set_ftime(h, (9 << 11), ((1995 - 1980) << 9) | (3 << 5) | 1), DOS_OK);
  dos_close(h);
  ASSERT_EQ(dos_set_attr("A:\\ALONGF~1.TXT", DOS_ATTR_HIDDEN), DOS_OK);
  EXPECT_EQ(fat_get(img, "A Long File Name.txt"), "one more");
  // Deleted: no part of its long name is left.
  ASSERT_EQ(dos_delete("A:\\SECOND~1.DOC"), DOS_OK);
  EXPECT_FALSE(fat_exists(img, "Second Long Name.doc"));
  // Renamed to another 8.3 name: the long name of the old one goes.
  ASSERT_EQ(dos_rename("A:\\THIRDL~1.DOC", "A:\\THIRD.DOC"), DOS_OK);
  EXPECT_FALSE(fat_exists(img, "Third Long Name.doc"));
  EXPECT_EQ(fat_get(img, "THIRD.DOC"), "three");
  // Moved under its 8.3 name: the long name moves along.
  ASSERT_EQ(dos_rename("A:\\FOURTH~1.DOC", "A:\\OTHERF~1\\FOURTH~1.DOC"), DOS_OK);
  EXPECT_EQ(fat_get(img, "Other Folder/Fourth Long Name.doc"), "four");
  EXPECT_FALSE(fat_exists(img, "Fourth Long Name.doc"));
  EXPECT_EQ(long_names(img), (std::vector<std::string>{"A Long File Name.txt", "Other Folder/",
                                                       "Other Folder/Fourth Long Name.doc", "THIRD.DOC"}));
}

// A lone long-name part left by a system that knew no long names, with the
// checksum of NEW.TXT, before a free slot: NEW.TXT does not take that slot,
// where the part would be read as its long name.
TEST_F(FatImage, NewEntryTakesNoLongNameOfAnother) {
  std::string img = make("fa", "1.44M");
  ASSERT_TRUE(fat_put(img, "KEEP.TXT", "k"));
  std::string part(32, '\0');
  part[0] = 0x41;  // the only part of "Wrong"
  const char wrong[] = "Wrong";
  for (int i = 0; i < 5; ++i) part[1 + 2 * i] = wrong[i];
  part[11] = 0x0F;
  uint8_t sum = 0;
  for (char b : std::string("NEW     TXT")) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + static_cast<uint8_t>(b));
  part[13] = static_cast<char>(sum);
  for (int i = 14; i < 26; ++i) part[i] = static_cast<char>(0xFF);
  for (int i = 28; i < 32; ++i) part[i] = static_cast<char>(0xFF);
  std::string gone(32, '\0');
  std::memcpy(&gone[0], "\xE5LD     TXT", 11);
  patch(img, kRoot1440 + 32, part + gone);
  use("A: fa.img image\n");
  write_file("A:\\NEW.TXT", "new");
  EXPECT_TRUE(fat_exists(img, "NEW.TXT"));
  EXPECT_FALSE(fat_exists(img, "Wrong"));
  EXPECT_EQ(bytes(img, kRoot1440 + 64, 11), std::string("\xE5LD     TXT"));  // the slot after the part stays free
  fsck_images = false;  // the lone part is the other system's damage
}

// What the writer leaves, as the outside tools see it: names, sizes, times,
// attributes, label (root entry and boot record), both FAT copies the same.
TEST_F(FatImage, WrittenDiskAsTheToolsSeeIt) {
  std::string img = make("fa", "720K", "BLANK", "01020304");
  use("A: fa.img image\n");
  ASSERT_EQ(dos_mkdir("A:\\GAMES"), DOS_OK);
  ASSERT_EQ(dos_mkdir("A:\\GAMES\\SAVED"), DOS_OK);
  std::string big(70000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + i / 7);
  write_file("A:\\GAMES\\BIG.DAT", big);
  write_file("A:\\readme.txt", "Read me\r\n");
  int h = -1;
  ASSERT_EQ(dos_open("A:\\README.TXT", DOS_READWRITE, &h), DOS_OK);
  ASSERT_EQ(dos_set_ftime(h, (13 << 11) | (45 << 5) | 15, ((1994 - 1980) << 9) | (7 << 5) | 14), DOS_OK);
  dos_close(h);
  ASSERT_EQ(dos_set_attr("A:\\README.TXT", DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE), DOS_OK);
  ASSERT_EQ(dos_rename("A:\\GAMES\\BIG.DAT", "A:\\GAMES\\SAVED\\BIG.SAV"), DOS_OK);
  ASSERT_EQ(dos_rename("A:\\GAMES\\SAVED", "A:\\SAVED"), DOS_OK);  // a directory moves with its ".."
  write_file("A:\\GAMES\\GONE.TMP", std::string(3000, 'g'));
  ASSERT_EQ(dos_delete("A:\\GAMES\\GONE.TMP"), DOS_OK);
  ASSERT_EQ(dos_set_label(1, "GAMES 1994"), DOS_OK);
  for (const char* bad : {"V1.0", "A*", "WHAT?", "1+1", "A/B"})
    EXPECT_EQ(dos_set_label(1, bad), DOSERR_ACCESS_DENIED) << bad;  // what LABEL refuses, fsck.fat too

  EXPECT_EQ(fat_fsck(img), "");
  EXPECT_EQ(fat_label(img), "GAMES 1994");
  EXPECT_EQ(bytes(img, 43, 11), "GAMES 1994 ");  // the boot record's copy
  EXPECT_EQ(bytes(img, 512, 3 * 512), bytes(img, 512 + 3 * 512, 3 * 512));  // FAT copies
  EXPECT_EQ(fat_get(img, "SAVED/BIG.SAV"), big);
  EXPECT_EQ(fat_attr_letters(img, "README.TXT"), "AR");
  std::string list;
  ASSERT_EQ(fat_run({"mdir", "-i", img, "::"}, &list), 0);
  EXPECT_NE(list.find("README   TXT         9 1994-07-14  13:45"), std::string::npos) << list;
  EXPECT_NE(list.find("Volume Serial Number is 0102-0304"), std::string::npos) << list;
  EXPECT_EQ(long_names(img), (std::vector<std::string>{"GAMES/", "README.TXT", "SAVED/", "SAVED/BIG.SAV"}));
  // Without a label the boot record says NO NAME.
  ASSERT_EQ(dos_set_label(1, nullptr), DOS_OK);
  EXPECT_EQ(fat_label(img), "");
  EXPECT_EQ(bytes(img, 43, 11), "NO NAME    ");
}

// A block device as a drive: an image attached to a loop device stands for a
// floppy in a USB drive. Another disk in it is seen by its boot sector.
TEST_F(FatImage, BlockDeviceAsADrive) {
  std::string one = make("one", "1.44M", "USB ONE", "0000AAAA");
  std::string two = make("two", "1.44M", "USB TWO", "0000BBBB");
  ASSERT_TRUE(fat_put(one, "ON.DSK", "one"));
  struct Loop {
    std::string dev;
    ~Loop() {
      if (!dev.empty()) fat_run({"losetup", "-d", dev});
    }
  } loop;
  std::string out;
  if (::geteuid() != 0 || fat_run({"losetup", "-f", "--show", one}, &out) != 0 || out.rfind("/dev/", 0) != 0)
    GTEST_SKIP() << "no loop device to be had here";
  loop.dev = out.substr(0, out.find('\n'));
  use("A: " + loop.dev + " image\n");
  EXPECT_EQ(read_all("A:\\ON.DSK"), "one");
  EXPECT_EQ(dos_drive_cmos_type(1), 4);
  write_file("A:\\WRITTEN.TXT", "through the device");
  DosMediaInfo info;
  ASSERT_EQ(dos_get_media_info(1, &info), DOS_OK);
  EXPECT_EQ(info.serial, 0x0000AAAAu);
  {
    std::ofstream dev(loop.dev, std::ios::binary | std::ios::in | std::ios::out);
    std::string other = bytes(two, 0, 1474560);
    dev.write(other.data(), static_cast<std::streamsize>(other.size()));
  }
  ASSERT_EQ(dos_get_media_info(1, &info), DOS_OK);
  EXPECT_EQ(info.serial, 0x0000BBBBu);
  char label[12];
  ASSERT_EQ(dos_get_label(1, label), DOS_OK);
  EXPECT_STREQ(label, "USB TWO    ");
  ASSERT_EQ(fat_run({"losetup", "-d", loop.dev}), 0);  // one.img now holds the second disk
  loop.dev.clear();
}

// A drive table installed while files are open may make a letter another kind:
// the old kind's handles are refused, and close by their own kind (a folder's
// close never takes an image's handle for a host file, nor the other way).
TEST_F(FatImage, HandlesOutliveAChangeOfKind) {
  std::ofstream(host("plain.txt")) << "folder file";
  std::string img = make("fa", "720K");
  ASSERT_TRUE(fat_put(img, "DISK.TXT", "disk file"));
  bool stdin_open = ::fcntl(0, F_GETFD) != -1;
  use("C: .\n");
  int folder = -1, disk = -1;
  ASSERT_EQ(dos_open("C:\\PLAIN.TXT", DOS_READ, &folder), DOS_OK);
  use("C: fa.img image\n");
  ASSERT_EQ(dos_open("C:\\DISK.TXT", DOS_READ, &disk), DOS_OK);
  char buf[16];
  size_t done = 0;
  EXPECT_EQ(dos_read(folder, buf, sizeof buf, &done), DOSERR_BAD_HANDLE);
  EXPECT_EQ(dos_close(folder), DOS_OK);
  ASSERT_EQ(dos_read(disk, buf, sizeof buf, &done), DOS_OK);
  EXPECT_EQ(std::string(buf, done), "disk file");
  use("C: .\n");
  EXPECT_EQ(dos_seek(disk, 0, DOS_SEEK_SET, nullptr), DOSERR_BAD_HANDLE);
  EXPECT_EQ(dos_close(disk), DOS_OK);
  EXPECT_EQ(::fcntl(0, F_GETFD) != -1, stdin_open);
}

// The free-cluster search, the end mark of a directory, a file of two handles,
// and an open file that cannot be deleted.
TEST_F(FatImage, WriterKeepsItsRules) {
  std::string img = make("fa", "1.44M");
  use("A: fa.img image\n");
  // Old bytes after the end mark of the root are no entries, before or after
  // a new entry takes the end.
  std::string ghost(32, '\0');
  std::memcpy(&ghost[0], "GHOST   TXT", 11);
  ghost[11] = 0x20;
  patch(img, kRoot1440 + 32, ghost);
  write_file("A:\\FIRST.TXT", "1");
  EXPECT_EQ(names("A:\\*.*"), "FIRST.TXT");
  EXPECT_FALSE(fat_exists(img, "GHOST.TXT"));
  // Two handles on one file share its size; a file open cannot be deleted.
  int a = -1, b = -1;
  ASSERT_EQ(dos_create("A:\\SHARED.DAT", 0, 0, &a), DOS_OK);
  ASSERT_EQ(dos_open("A:\\SHARED.DAT", DOS_READ, &b), DOS_OK);
  size_t done = 0;
  ASSERT_EQ(dos_write(a, "abcdef", 6, &done), DOS_OK);
  uint32_t end = 0;
  ASSERT_EQ(dos_seek(b, 0, DOS_SEEK_END, &end), DOS_OK);
  EXPECT_EQ(end, 6u);
  EXPECT_EQ(dos_delete("A:\\SHARED.DAT"), DOSERR_ACCESS_DENIED);
  dos_close(a);
  dos_close(b);
  EXPECT_EQ(dos_delete("A:\\SHARED.DAT"), DOS_OK);
  // Writing past the end leaves zeros in the gap; cutting frees clusters.
  ASSERT_EQ(dos_create("A:\\SPARSE.DAT", 0, 0, &a), DOS_OK);
  ASSERT_EQ(dos_seek(a, 5000, DOS_SEEK_SET, nullptr), DOS_OK);
  ASSERT_EQ(dos_write(a, "end", 3, &done), DOS_OK);
  dos_close(a);
  EXPECT_EQ(fat_get(img, "SPARSE.DAT"), std::string(5000, '\0') + "end");
  DosFreeSpace fs;
  ASSERT_EQ(dos_get_free_space(1, &fs), DOS_OK);
  EXPECT_EQ(fs.free_clusters, 2847 - 1 - 10);
  ASSERT_EQ(dos_open("A:\\SPARSE.DAT", DOS_WRITE, &a), DOS_OK);
  ASSERT_EQ(dos_seek(a, 600, DOS_SEEK_SET, nullptr), DOS_OK);
  ASSERT_EQ(dos_write(a, "", 0, &done), DOS_OK);
  dos_close(a);
  ASSERT_EQ(dos_get_free_space(1, &fs), DOS_OK);
  EXPECT_EQ(fs.free_clusters, 2847 - 1 - 2);
  // A new cluster is searched from the one after the last taken: the clusters
  // SPARSE.DAT gave back (6-13) wait until the search comes round.
  write_file("A:\\NEXT.DAT", "n");
  EXPECT_EQ(fat12(img, 14), 0xFFFu);
  for (unsigned c = 6; c <= 13; ++c) EXPECT_EQ(fat12(img, c), 0u) << c;
}

}  // namespace
