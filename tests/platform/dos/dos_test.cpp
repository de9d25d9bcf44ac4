// File handles, text mode, paths and names of the DOS layer over a real
// temporary host tree, and the same over a disk image where the behaviour is
// the drive kind's.
#include "platform/dos/dos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/dos/dos_device.h"
#include "platform/dos/dos_hostdir.h"
#include "platform/dos/drives.h"
#include "tests/platform/dos/dos_fixture.h"

namespace {

class DosFiles : public DosKinds {};
class DosFolderFiles : public DosTree {};

TEST_P(DosFiles, CreateWriteReadSeekTruncate) {
  int h = -1;
  ASSERT_EQ(dos_create("C:\\DATA.BIN", 0, 0, &h), DOS_OK);
  EXPECT_GE(h, 5);
  size_t done = 0;
  ASSERT_EQ(dos_write(h, "hello world", 11, &done), DOS_OK);
  EXPECT_EQ(done, 11u);
  uint32_t pos = 0;
  ASSERT_EQ(dos_seek(h, -5, DOS_SEEK_END, &pos), DOS_OK);
  EXPECT_EQ(pos, 6u);
  char buf[32] = {};
  ASSERT_EQ(dos_read(h, buf, sizeof buf, &done), DOS_OK);
  EXPECT_EQ(std::string(buf, done), "world");
  ASSERT_EQ(dos_read(h, buf, sizeof buf, &done), DOS_OK);
  EXPECT_EQ(done, 0u);
  // A zero-length write cuts the file at the position.
  ASSERT_EQ(dos_seek(h, 5, DOS_SEEK_SET, nullptr), DOS_OK);
  ASSERT_EQ(dos_write(h, "", 0, &done), DOS_OK);
  ASSERT_EQ(dos_commit(h), DOS_OK);
  ASSERT_EQ(dos_close(h), DOS_OK);
  EXPECT_EQ(host_read("DATA.BIN"), "hello");
  EXPECT_EQ(dos_close(h), DOSERR_BAD_HANDLE);
  EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_SET, nullptr), DOSERR_BAD_HANDLE);
}

// Reads and writes at an offset: the bytes as a seek and a plain call would
// place them, a write of 0 bytes cutting the file there, text handles and
// access rights as for the plain calls.
TEST_P(DosFiles, ReadsAndWritesAtAnOffset) {
  int h = -1;
  ASSERT_EQ(dos_create("C:\\AT.BIN", 0, 0, &h), DOS_OK);
  size_t done = 0;
  ASSERT_EQ(dos_write_at(h, 4, "tail", 4, &done), DOS_OK);
  EXPECT_EQ(done, 4u);
  ASSERT_EQ(dos_write_at(h, 0, "head", 4, &done), DOS_OK);
  char buf[16] = {};
  ASSERT_EQ(dos_read_at(h, 2, buf, sizeof buf, &done), DOS_OK);
  EXPECT_EQ(std::string(buf, done), "adtail");
  ASSERT_EQ(dos_read_at(h, 8, buf, sizeof buf, &done), DOS_OK);
  EXPECT_EQ(done, 0u);
  ASSERT_EQ(dos_write_at(h, 6, "", 0, &done), DOS_OK);
  ASSERT_EQ(dos_close(h), DOS_OK);
  EXPECT_EQ(host_read("AT.BIN"), "headta");

  ASSERT_EQ(dos_open("C:\\AT.BIN", DOS_READ, &h), DOS_OK);
  EXPECT_EQ(dos_write_at(h, 0, "x", 1, &done), DOSERR_ACCESS_DENIED);
  dos_close(h);
  host_write("lines.txt", "a\r\nb\r\n");
  ASSERT_EQ(dos_open("C:\\LINES.TXT", DOS_READ | DOS_TEXT, &h), DOS_OK);
  ASSERT_EQ(dos_read_at(h, 3, buf, sizeof buf, &done), DOS_OK);
  EXPECT_EQ(std::string(buf, done), "b\n");
  dos_close(h);
  EXPECT_EQ(dos_read_at(h, 0, buf, 1, &done), DOSERR_BAD_HANDLE);
}

TEST_P(DosFiles, OpenErrorsAndAccess) {
  host_write("ro.txt", "x");
  host_set_readonly("ro.txt");
  int h = -1;
  EXPECT_EQ(dos_open("NOFILE.TXT", DOS_READ, &h), DOSERR_FILE_NOT_FOUND);
  EXPECT_EQ(dos_open("NODIR\\FILE.TXT", DOS_READ, &h), DOSERR_PATH_NOT_FOUND);
  EXPECT_EQ(dos_open("Q:\\FILE.TXT", DOS_READ, &h), DOSERR_BAD_DRIVE);
  EXPECT_EQ(dos_open("RO.TXT", 3, &h), DOSERR_BAD_ACCESS_CODE);
  EXPECT_EQ(dos_open("RO.TXT", DOS_READWRITE, &h), DOSERR_ACCESS_DENIED);
  EXPECT_EQ(dos_create("RO.TXT", 0, 0, &h), DOSERR_ACCESS_DENIED);
  host_mkdir("sub");
  EXPECT_EQ(dos_open("SUB", DOS_READ, &h), DOSERR_ACCESS_DENIED);
  ASSERT_EQ(dos_open("ro.txt", DOS_READ, &h), DOS_OK);
  size_t done = 0;
  EXPECT_EQ(dos_write(h, "y", 1, &done), DOSERR_ACCESS_DENIED);
  dos_close(h);
  ASSERT_EQ(dos_create_new("NEW.TXT", 0, 0, &h), DOS_OK);
  dos_close(h);
  EXPECT_EQ(dos_create_new("new.txt", 0, 0, &h), DOSERR_FILE_EXISTS);
}

TEST_P(DosFiles, HandleTableLimit) {
  host_write("f.txt", "");
  std::vector<int> open;
  int h = -1, rc = DOS_OK;
  while ((rc = dos_open("F.TXT", DOS_READ, &h)) == DOS_OK) open.push_back(h);
  EXPECT_EQ(rc, DOSERR_TOO_MANY_FILES);
  EXPECT_EQ(open.size(), 250u);  // 255 less the five standard handles
  // A full table creates nothing.
  EXPECT_EQ(dos_create("NEVER.TXT", 0, 0, &h), DOSERR_TOO_MANY_FILES);
  EXPECT_FALSE(host_exists("NEVER.TXT"));
  for (int x : open) dos_close(x);
}

TEST_P(DosFiles, TextModeWritesCrLfAndReadsAllLineEnds) {
  int h = -1;
  size_t done = 0;
  ASSERT_EQ(dos_create("LIST.TXT", 0, DOS_TEXT, &h), DOS_OK);
  ASSERT_EQ(dos_write(h, "one\ntwo\n", 8, &done), DOS_OK);
  EXPECT_EQ(done, 8u);
  dos_close(h);
  EXPECT_EQ(host_read("LIST.TXT"), "one\r\ntwo\r\n");

  // CR LF, lone LF, a lone CR kept, Ctrl-Z ending the text; a CR LF pair split
  // across the read-ahead (the CR at offset 511) still arrives as one LF.
  std::string raw = std::string(511, 'a') + "\r\nb\nc\rd\x1A" + "after";
  host_write("IN.TXT", raw);
  ASSERT_EQ(dos_open("IN.TXT", DOS_READ | DOS_TEXT, &h), DOS_OK);
  std::string got;
  char buf[100];
  while (dos_read(h, buf, sizeof buf, &done) == DOS_OK && done > 0) got.append(buf, done);
  EXPECT_EQ(got, std::string(511, 'a') + "\nb\nc\rd");
  // The position counts raw bytes; a seek clears the Ctrl-Z state.
  uint32_t pos = 0;
  ASSERT_EQ(dos_seek(h, 0, DOS_SEEK_CUR, &pos), DOS_OK);
  EXPECT_EQ(pos, 511u + 7u);  // at the Ctrl-Z
  ASSERT_EQ(dos_seek(h, 1, DOS_SEEK_CUR, &pos), DOS_OK);
  ASSERT_EQ(dos_read(h, buf, sizeof buf, &done), DOS_OK);
  EXPECT_EQ(std::string(buf, done), "after");
  dos_close(h);
}

TEST_P(DosFiles, TextModeReadThenWriteKeepsPosition) {
  host_write("MIX.TXT", "line1\r\nline2\r\n");
  int h = -1;
  size_t done = 0;
  ASSERT_EQ(dos_open("MIX.TXT", DOS_READWRITE | DOS_TEXT, &h), DOS_OK);
  char buf[6];
  ASSERT_EQ(dos_read(h, buf, 6, &done), DOS_OK);
  EXPECT_EQ(std::string(buf, done), "line1\n");
  ASSERT_EQ(dos_write(h, "X\n", 2, &done), DOS_OK);
  dos_close(h);
  EXPECT_EQ(host_read("MIX.TXT"), "line1\r\nX\r\ne2\r\n");  // written over "lin"
}

TEST_P(DosFiles, PathsAreCaseInsensitiveAndNamesAreCutTo83) {
  host_mkdir("Data");
  host_write("Data/ReadMe.txt", "hi");
  int h = -1;
  ASSERT_EQ(dos_open("c:/data/README.TXT", DOS_READ, &h), DOS_OK);
  dos_close(h);
  ASSERT_EQ(dos_create("DATA\\NewFile.Txt", 0, 0, &h), DOS_OK);
  dos_close(h);
  // A folder keeps the case the program gave; a FAT directory stores 8.3
  // names in upper case, as DOS does.
  EXPECT_EQ(host_tree(), image() ? (std::vector<std::string>{"Data", "Data/NEWFILE.TXT", "Data/ReadMe.txt"})
                                 : (std::vector<std::string>{"Data", "Data/NewFile.Txt", "Data/ReadMe.txt"}));
  // Names longer than 8.3 are cut as DOS cuts them.
  ASSERT_EQ(dos_create("DATA\\LONGFILENAME.TEXT", 0, 0, &h), DOS_OK);
  dos_close(h);
  EXPECT_TRUE(host_exists("Data/LONGFILE.TEX"));
  DosFind f;
  ASSERT_EQ(dos_find_first("data\\longfile.*", 0, &f), DOS_OK);
  EXPECT_STREQ(f.name, "LONGFILE.TEX");
}

TEST_F(DosFolderFiles, HostPathsOfFolderDrives) {
  host_mkdir("Data");
  host_write("Data/ReadMe.txt", "hi");
  char host[512];
  ASSERT_EQ(dos_host_path("C:\\DATA\\readme.txt", host, sizeof host), DOS_OK);
  EXPECT_EQ(std::string(host), root + "/Data/ReadMe.txt");
  ASSERT_EQ(dos_host_path("C:\\DATA\\NOTYET.TXT", host, sizeof host), DOS_OK);
  EXPECT_EQ(std::string(host), root + "/Data/NOTYET.TXT");
  EXPECT_EQ(dos_host_path("C:\\NODIR\\X", host, sizeof host), DOSERR_PATH_NOT_FOUND);
  char tiny[4];
  EXPECT_NE(dos_host_path("C:\\DATA", tiny, sizeof tiny), DOS_OK);
}

TEST_P(DosFiles, CanonicalPaths) {
  host_mkdir("DATA");
  host_mkdir("DATA/SUB");
  ASSERT_EQ(dos_chdir("C:\\data"), DOS_OK);
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"c:files", "C:\\DATA\\FILES"},
      {"files.db", "C:\\DATA\\FILES.DB"},
      {"..\\x", "C:\\X"},
      {"sub/./a.b", "C:\\DATA\\SUB\\A.B"},
      {"\\", "C:\\"},
      {"c:", "C:\\DATA"},
      {"C:\\A\\..\\B\\", "C:\\B"},
      {"*.*", "C:\\DATA\\*.*"},
      {"longfilename.text", "C:\\DATA\\LONGFILE.TEX"},
      {"file    .txt ", "C:\\DATA\\FILE.TXT"},  // blank padding as in FCB-style fields
  };
  for (const Case& c : cases) {
    char out[100];
    ASSERT_EQ(dos_truename(c.in, out, sizeof out), DOS_OK) << c.in;
    EXPECT_STREQ(out, c.out) << c.in;
  }
  char out[100];
  EXPECT_EQ(dos_truename("\\..", out, sizeof out), DOSERR_PATH_NOT_FOUND);
  EXPECT_EQ(dos_truename("a.b.c", out, sizeof out), DOSERR_FILE_NOT_FOUND);
  EXPECT_EQ(dos_truename("a|b\\c", out, sizeof out), DOSERR_PATH_NOT_FOUND);
  EXPECT_EQ(dos_truename("1:x", out, sizeof out), DOSERR_BAD_DRIVE);
  char cwd[80];
  ASSERT_EQ(dos_getcwd(0, cwd, sizeof cwd), DOS_OK);
  EXPECT_STREQ(cwd, "\\DATA");
  EXPECT_EQ(dos_chdir("NOPE"), DOSERR_PATH_NOT_FOUND);
}

// One file under two drives, two spellings and a relative path is one file; a
// copy with the same bytes, a missing file and a bad drive are not.
// Region locks: a region one handle holds is refused to another handle (as to
// another program), free again after an unlock or the holder's close; regions
// that do not overlap are independent.
TEST_F(DosFolderFiles, RegionLocksBetweenHandles) {
  host_write("LOCK.DAT", "0123456789");
  int a = -1, b = -1;
  ASSERT_EQ(dos_open("C:\\LOCK.DAT", DOS_READWRITE, &a), DOS_OK);
  ASSERT_EQ(dos_open("C:\\LOCK.DAT", DOS_READWRITE, &b), DOS_OK);
  EXPECT_EQ(dos_lock(a, 0, 4, true), DOS_OK);
  EXPECT_EQ(dos_lock(b, 2, 1, true), DOSERR_LOCK_VIOLATION);
  EXPECT_EQ(dos_lock(b, 4, 6, true), DOS_OK);
  EXPECT_EQ(dos_lock(a, 0, 4, false), DOS_OK);
  EXPECT_EQ(dos_lock(b, 2, 1, true), DOS_OK);
  EXPECT_EQ(dos_lock(a, 2, 1, true), DOSERR_LOCK_VIOLATION);
  ASSERT_EQ(dos_close(b), DOS_OK);
  EXPECT_EQ(dos_lock(a, 2, 8, true), DOS_OK);
  ASSERT_EQ(dos_close(a), DOS_OK);
  EXPECT_EQ(dos_lock(a, 0, 1, true), DOSERR_BAD_HANDLE);
}

TEST_F(DosFolderFiles, SameFileThroughDifferentPaths) {
  host_mkdir("Lists");
  host_write("Lists/Names.txt", "GAME.ZIP\n");
  host_write("Lists/Copy.txt", "GAME.ZIP\n");
  DriveTable t;
  drives_default(root, &t);
  t.drives[3] = t.drives[2];  // D: is the same folder as C:
  t.drives[4] = t.drives[2];  // E: its folder Lists
  t.drives[4].host = root + "/Lists";
  ASSERT_EQ(dos_install_drives(t), DOS_OK);
  ASSERT_EQ(dos_chdir("C:\\LISTS"), DOS_OK);
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"C:\\LISTS\\NAMES.TXT", "D:\\lists\\names.txt", true},
      {"C:\\LISTS\\NAMES.TXT", "E:\\NAMES.TXT", true},
      {"names.txt", "C:\\X\\..\\LISTS\\NAMES.TXT", true},
      {"C:\\LISTS\\NAMES.TXT", "C:\\LISTS\\COPY.TXT", false},
      {"C:\\LISTS\\NAMES.TXT", "C:\\LISTS\\NEW.TXT", false},
      {"C:\\LISTS\\NEW.TXT", "D:\\LISTS\\NEW.TXT", false},
  };
  for (const Case& c : cases) {
    bool same = !c.same;
    EXPECT_EQ(dos_same_file(c.a, c.b, &same), DOS_OK) << c.a << " " << c.b;
    EXPECT_EQ(same, c.same) << c.a << " " << c.b;
  }
  bool same = true;
  EXPECT_EQ(dos_same_file("Q:\\NAMES.TXT", "C:\\LISTS\\NAMES.TXT", &same), DOSERR_BAD_DRIVE);
  EXPECT_FALSE(same);
}

// The device names open devices in any directory, with or without an extension;
// nothing of their names is ever made on the host.
TEST_P(DosFiles, DeviceNamesAreDevicesNotFiles) {
  host_mkdir("data");
  host_write("data/x.txt", "x");
  ASSERT_EQ(dos_chdir("C:\\DATA"), DOS_OK);
  // NUL: writes vanish, reads end at once.
  for (const char* name : {"NUL", "nul.txt", "C:\\DATA\\NUL", "c:\\data\\Nul.Dat", "C:..\\NUL", "\\NUL.",
                           "c:/data/nul"}) {
    SCOPED_TRACE(name);
    int h = -1;
    size_t done = 0;
    ASSERT_EQ(dos_create(name, 0, DOS_TEXT, &h), DOS_OK);
    EXPECT_EQ(dos_write(h, "gone\n", 5, &done), DOS_OK);
    EXPECT_EQ(done, 5u);
    dos_close(h);
    ASSERT_EQ(dos_open(name, DOS_READ, &h), DOS_OK);
    char buf[8];
    EXPECT_EQ(dos_read(h, buf, sizeof buf, &done), DOS_OK);
    EXPECT_EQ(done, 0u);
    dos_close(h);
  }
  // AUX and COM1-COM4: no serial port, so the device is not ready.
  for (const char* name : {"AUX", "aux.log", "COM1", "C:\\DATA\\COM2.DAT", "com3", "Com4"}) {
    SCOPED_TRACE(name);
    int h = -1;
    EXPECT_EQ(dos_open(name, DOS_WRITE, &h), DOSERR_NOT_READY);
    EXPECT_EQ(dos_create(name, 0, 0, &h), DOSERR_NOT_READY);
  }
  // A directory named before the device must exist: "IF EXIST C:\DIR\NUL" tells
  // whether C:\DIR is there. A search finds the device once.
  int h = -1;
  EXPECT_EQ(dos_open("C:\\NODIR\\NUL", DOS_READ, &h), DOSERR_PATH_NOT_FOUND);
  EXPECT_EQ(dos_open("C:\\DATA\\X.TXT\\NUL", DOS_READ, &h), DOSERR_PATH_NOT_FOUND);
  DosFind f;
  ASSERT_EQ(dos_find_first("C:\\DATA\\NUL", 0, &f), DOS_OK);
  EXPECT_STREQ(f.name, "NUL");
  EXPECT_EQ(f.attr, DOS_ATTR_DEVICE);
  EXPECT_EQ(f.size, 0u);
  EXPECT_GT(f.date, (1 << 5) | 1);  // today, not the 1980 of a missing date
  EXPECT_EQ(dos_find_next(&f), DOSERR_NO_MORE_FILES);
  ASSERT_EQ(dos_find_first("prn.txt", 0x16, &f), DOS_OK);
  EXPECT_STREQ(f.name, "PRN");
  EXPECT_EQ(dos_find_first("C:\\NODIR\\NUL", 0, &f), DOSERR_PATH_NOT_FOUND);
  ASSERT_EQ(dos_find_first("N?L", 0, &f), DOSERR_FILE_NOT_FOUND);  // wildcards find files only
  // Directories and renames never take a device's name.
  EXPECT_EQ(dos_mkdir("CON"), DOSERR_ACCESS_DENIED);
  EXPECT_EQ(dos_mkdir("C:\\DATA\\LPT2.DIR"), DOSERR_ACCESS_DENIED);
  EXPECT_EQ(dos_rename("X.TXT", "PRN.TXT"), DOSERR_ACCESS_DENIED);
  EXPECT_EQ(dos_rename("X.TXT", "C:\\COM1"), DOSERR_ACCESS_DENIED);
  EXPECT_EQ(host_tree(), (std::vector<std::string>{"data", "data/x.txt"}));
}

// A host file named like a device is shown under an alias, through which it is
// read; its own name stays the device's.
TEST_F(DosFolderFiles, HostFilesNamedLikeDevicesShowUnderAliases) {
  host_write("NUL.TXT", "n");
  host_write("aux.c", "int aux;");
  host_write("con", "console file");
  host_write("lpt1", "p");
  host_write("readme", "r");
  std::vector<std::string> names;
  DosFind f;
  for (int rc = dos_find_first("*.*", 0, &f); rc == DOS_OK; rc = dos_find_next(&f)) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"NUL~1.TXT", "AUX~1.C", "CON~1", "LPT1~1", "README"}));
  int h = -1;
  size_t done = 0;
  char buf[32];
  ASSERT_EQ(dos_open("CON~1", DOS_READ, &h), DOS_OK);
  ASSERT_EQ(dos_read(h, buf, sizeof buf, &done), DOS_OK);
  EXPECT_EQ(std::string(buf, done), "console file");
  dos_close(h);
  EXPECT_EQ(dos_open("AUX.C", DOS_READ, &h), DOSERR_NOT_READY);  // the device, not the file
  ASSERT_EQ(dos_create("NUL.TXT", 0, 0, &h), DOS_OK);            // NUL: the file is not cut
  dos_close(h);
  EXPECT_EQ(host_read("NUL.TXT"), "n");

  // A name store that gives the devices' names to such files (written by hand or
  // damaged) is not followed in a later run.
  host_write(".quarn.names", "AUX.C aux.c\nCON con\nLPT1 lpt1\n");
  hostdir_forget_names();
  names.clear();
  for (int rc = dos_find_first("*.*", 0, &f); rc == DOS_OK; rc = dos_find_next(&f)) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"NUL~1.TXT", "AUX~1.C", "CON~1", "LPT1~1", "README"}));
}

// Without lp, a printer port appends each job to the file the drive table names
// for it; PRN and LPT1 are one port; a port without either is not ready at once.
TEST_F(DosFolderFiles, PrinterPortsWriteToTheTablesFiles) {
  DriveTable t;
  char err[200];
  ASSERT_EQ(drives_parse("C: .\nLPT1: printed.txt\nLPT3: nodir/lpt3.txt\n", '\n', root, &t, err, sizeof err), 0)
      << err;
  ASSERT_EQ(dos_install_drives(t), DOS_OK);
  dos_set_printer(nullptr);
  int h = -1;
  size_t done = 0;
  ASSERT_EQ(dos_create("PRN", 0, DOS_TEXT, &h), DOS_OK);
  ASSERT_EQ(dos_write(h, "first line\n", 11, &done), DOS_OK);
  char buf[8];
  EXPECT_EQ(dos_read(h, buf, sizeof buf, &done), DOS_OK);  // a printer gives nothing back
  EXPECT_EQ(done, 0u);
  ASSERT_EQ(dos_close(h), DOS_OK);
  ASSERT_EQ(dos_open("C:\\lpt1.prn", DOS_WRITE, &h), DOS_OK);
  ASSERT_EQ(dos_write(h, "second\r\n\f", 9, &done), DOS_OK);
  ASSERT_EQ(dos_close(h), DOS_OK);
  EXPECT_EQ(host_read("printed.txt"), "first line\r\nsecond\r\n\f");
  EXPECT_EQ(dos_create("LPT2", 0, 0, &h), DOSERR_NOT_READY);
  EXPECT_EQ(dos_create("LPT3", 0, 0, &h), DOSERR_NOT_READY);  // its file cannot be made
  EXPECT_FALSE(host_exists("nodir"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, DosFiles, kDriveKinds, drive_kind_name);

}  // namespace
