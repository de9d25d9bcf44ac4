// File handles, text mode, paths and names of the DOS layer over a real
// temporary host tree.
#include "platform/dos/dos.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/dos/drives.h"
#include "tests/platform/dos/dos_fixture.h"

namespace {

class DosFiles : public DosTree {};

TEST_F(DosFiles, CreateWriteReadSeekTruncate) {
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

TEST_F(DosFiles, OpenErrorsAndAccess) {
  host_write("ro.txt", "x");
  ::chmod((root + "/ro.txt").c_str(), 0444);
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

TEST_F(DosFiles, HandleTableLimit) {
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

TEST_F(DosFiles, TextModeWritesCrLfAndReadsAllLineEnds) {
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

TEST_F(DosFiles, TextModeReadThenWriteKeepsPosition) {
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

TEST_F(DosFiles, PathsAreCaseInsensitiveAndKeepGivenNames) {
  host_mkdir("Data");
  host_write("Data/ReadMe.txt", "hi");
  int h = -1;
  ASSERT_EQ(dos_open("c:/data/README.TXT", DOS_READ, &h), DOS_OK);
  dos_close(h);
  ASSERT_EQ(dos_create("DATA\\NewFile.Txt", 0, 0, &h), DOS_OK);
  dos_close(h);
  EXPECT_TRUE(host_exists("Data/NewFile.Txt"));
  // Names longer than 8.3 are cut as DOS cuts them.
  ASSERT_EQ(dos_create("DATA\\LONGFILENAME.TEXT", 0, 0, &h), DOS_OK);
  dos_close(h);
  EXPECT_TRUE(host_exists("Data/LONGFILE.TEX"));
  char host[512];
  ASSERT_EQ(dos_host_path("C:\\DATA\\readme.txt", host, sizeof host), DOS_OK);
  EXPECT_EQ(std::string(host), root + "/Data/ReadMe.txt");
  ASSERT_EQ(dos_host_path("C:\\DATA\\NOTYET.TXT", host, sizeof host), DOS_OK);
  EXPECT_EQ(std::string(host), root + "/Data/NOTYET.TXT");
  EXPECT_EQ(dos_host_path("C:\\NODIR\\X", host, sizeof host), DOSERR_PATH_NOT_FOUND);
  char tiny[4];
  EXPECT_NE(dos_host_path("C:\\DATA", tiny, sizeof tiny), DOS_OK);
}

TEST_F(DosFiles, CanonicalPaths) {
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

}  // namespace
