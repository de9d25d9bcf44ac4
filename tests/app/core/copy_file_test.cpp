// Copying with copy_file and checking copies with file_crc: a copy whole with the
// source's time, the idle routine after every block, and every failure leaving no
// partial file behind (a missing source, a destination that cannot be made, a
// disk that fills up on the way); the CRC-32 against known values.
#include "app/core/copy_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/kit/keyboard.h"
#include "tests/platform/dos/dos_fixture.h"

namespace {

int g_idle_calls = 0;

class CopyFile : public DosTree {
 protected:
  void SetUp() override {
    DosTree::SetUp();
    g_idle_calls = 0;
    kb_set_idle([] { ++g_idle_calls; });
  }
  void TearDown() override {
    kb_set_idle(nullptr);
    DosTree::TearDown();
  }
  // Drive A: a 360 KB floppy (1,024-byte clusters) in the folder fa.
  void floppy() {
    host_mkdir("fa");
    DriveTable t;
    char err[200] = "";
    ASSERT_EQ(drives_parse(("C: .\nA: fa floppy=360K\n"), '\n', root, &t, err, sizeof err), 0) << err;
    ASSERT_EQ(dos_install_drives(t), DOS_OK);
  }
};

TEST_F(CopyFile, CopiesWholeWithTheSourcesTimeAndRunsTheIdleRoutinePerBlock) {
  std::string data(3 * COPY_BLOCK + 100, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + 3);
  host_write("SRC.BIN", data);
  int h = -1;
  ASSERT_EQ(dos_open("SRC.BIN", DOS_READWRITE, &h), DOS_OK);
  ASSERT_EQ(dos_set_ftime(h, (12 << 11) | (34 << 5) | 28, ((1994 - 1980) << 9) | (5 << 5) | 6), DOS_OK);
  dos_close(h);
  host_mkdir("OUT");
  ASSERT_EQ(copy_file("C:\\SRC.BIN", "C:\\OUT\\DST.BIN"), 0);
  EXPECT_EQ(host_read("OUT/DST.BIN"), data);
  EXPECT_EQ(g_idle_calls, 4);  // four blocks read and written
  uint16_t t1 = 0, d1 = 0, t2 = 0, d2 = 0;
  ASSERT_EQ(dos_open("SRC.BIN", DOS_READ, &h), DOS_OK);
  dos_get_ftime(h, &t1, &d1);
  dos_close(h);
  ASSERT_EQ(dos_open("OUT\\DST.BIN", DOS_READ, &h), DOS_OK);
  dos_get_ftime(h, &t2, &d2);
  dos_close(h);
  EXPECT_EQ(t2, t1);
  EXPECT_EQ(d2, d1);
  EXPECT_EQ(file_crc("C:\\SRC.BIN"), file_crc("C:\\OUT\\DST.BIN"));

  // An empty file is copied too.
  host_write("EMPTY", "");
  ASSERT_EQ(copy_file("EMPTY", "OUT\\EMPTY"), 0);
  EXPECT_TRUE(host_exists("OUT/EMPTY"));
}

TEST_F(CopyFile, FailuresLeaveNoPartialFile) {
  EXPECT_EQ(copy_file("NOSUCH.TXT", "COPY.TXT"), 1);
  EXPECT_FALSE(host_exists("COPY.TXT"));
  host_write("SRC.TXT", "text");
  EXPECT_EQ(copy_file("SRC.TXT", "NODIR\\COPY.TXT"), 1);

  // A file larger than the floppy's free space: disk full on the way, and the
  // part written is deleted again.
  floppy();
  host_write("BIG.BIN", std::string(400 * 1024, 'b'));
  EXPECT_EQ(copy_file("C:\\BIG.BIN", "A:\\BIG.BIN"), 1);
  EXPECT_FALSE(host_exists("fa/BIG.BIN"));
  // One that fits is copied.
  host_write("SMALL.BIN", std::string(20000, 's'));
  EXPECT_EQ(copy_file("C:\\SMALL.BIN", "A:\\SMALL.BIN"), 0);
  EXPECT_EQ(host_read("fa/SMALL.BIN"), std::string(20000, 's'));
}

TEST_F(CopyFile, Crc32OfKnownTexts) {
  struct Case {
    std::string text;
    uint32_t crc;  // the register without the final inversion
  } cases[] = {
      {"", 0xFFFFFFFFu},
      {"123456789", ~0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", ~0x414FA339u},
  };
  for (const Case& c : cases) {
    host_write("T.TXT", c.text);
    EXPECT_EQ(file_crc("T.TXT"), c.crc) << c.text;
  }
  // Across block boundaries the same as all at once.
  std::string big(2 * COPY_BLOCK + 5, 'x');
  host_write("B.TXT", big);
  EXPECT_EQ(file_crc("B.TXT"), crc32_update(0xFFFFFFFFu, big.data(), big.size()));
  EXPECT_EQ(file_crc("NOSUCH"), 0u);
}

}  // namespace
