// Buffered streams over DOS handles: lines, text mode, append, positions, on
// both kinds of drive.
#include "platform/dos/dos_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "tests/platform/dos/dos_fixture.h"

namespace {

class DosStreams : public DosKinds {};

TEST_P(DosStreams, GetsSplitsLinesAtTheLimitAndTranslates) {
  // The first line fills the stream's buffer but one byte; the CR LF after it
  // is split across two reads.
  const size_t fill = DOS_STREAM_BUFFER - 1;
  std::string longline(fill, 'x');
  host_write("IN.TXT", longline + "\r\nshort\nlast-no-newline\x1Aignored");
  int err = 0;
  DosStream* s = dos_stream_open("IN.TXT", "r", &err);
  ASSERT_NE(s, nullptr) << err;
  std::string got;
  char buf[81];
  int lines = 0;
  while (dos_stream_gets(buf, sizeof buf, s)) {
    got += buf;
    ++lines;
  }
  EXPECT_EQ(got, longline + "\nshort\nlast-no-newline");
  EXPECT_EQ(lines, static_cast<int>((fill + 1 + 79) / 80) + 1 + 1);  // the long line in pieces of 80, then two lines
  EXPECT_TRUE(dos_stream_eof(s));
  EXPECT_EQ(dos_stream_error(s), DOS_OK);
  EXPECT_EQ(dos_stream_tell(s), fill + 2 + 6 + 15);  // at the Ctrl-Z
  EXPECT_EQ(dos_stream_close(s), DOS_OK);

  // Whole lines only: the rest of a line longer than the buffer is passed over.
  s = dos_stream_open("IN.TXT", "r", &err);
  ASSERT_NE(s, nullptr) << err;
  std::vector<std::string> whole;
  while (dos_stream_get_line(buf, sizeof buf, s)) whole.emplace_back(buf);
  EXPECT_EQ(whole, (std::vector<std::string>{std::string(80, 'x'), "short\n", "last-no-newline"}));
  dos_stream_close(s);

  // Binary mode passes every byte.
  s = dos_stream_open("IN.TXT", "rb", &err);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(dos_stream_seek(s, static_cast<int32_t>(fill), DOS_SEEK_SET), DOS_OK);
  char two[2];
  EXPECT_EQ(dos_stream_read(two, 2, s), 2u);
  EXPECT_EQ(std::string(two, 2), "\r\n");
  dos_stream_close(s);
}

TEST_P(DosStreams, WriteAppendAndPrintf) {
  int err = 0;
  DosStream* s = dos_stream_open("OUT.TXT", "w", &err);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(dos_stream_printf(s, "%s %05d\n", "count", 42), 12);
  std::string big(3000, 'b');
  EXPECT_EQ(dos_stream_printf(s, "%s\n", big.c_str()), 3001);
  ASSERT_EQ(dos_stream_puts("end\n", s), DOS_OK);
  EXPECT_EQ(dos_stream_tell(s), 13u + 3002u + 5u);
  ASSERT_EQ(dos_stream_close(s), DOS_OK);
  EXPECT_EQ(host_read("OUT.TXT"), "count 00042\r\n" + big + "\r\nend\r\n");

  // Appending to a file that ends in Ctrl-Z keeps the new line readable.
  host_write("LOG.TXT", "old\r\n\x1A");
  s = dos_stream_open("LOG.TXT", "a", &err);
  ASSERT_NE(s, nullptr);
  dos_stream_puts("new\n", s);
  dos_stream_close(s);
  s = dos_stream_open("LOG.TXT", "at", &err);
  dos_stream_puts("newer\n", s);
  dos_stream_close(s);
  EXPECT_EQ(host_read("LOG.TXT"), "old\r\nnew\r\nnewer\r\n");
  // "a" creates a missing file; "r" does not.
  EXPECT_EQ(dos_stream_open("NONE.TXT", "r", &err), nullptr);
  EXPECT_EQ(err, DOSERR_FILE_NOT_FOUND);
  s = dos_stream_open("NONE.TXT", "a", &err);
  ASSERT_NE(s, nullptr);
  dos_stream_close(s);
  EXPECT_EQ(dos_stream_open("X.TXT", "q", &err), nullptr);
  EXPECT_EQ(err, DOSERR_BAD_ACCESS_CODE);
}

TEST_P(DosStreams, ReadThenWriteInPlaceAndWriteOnReadOnlyFails) {
  host_write("REC.DAT", "AAAABBBBCCCC");
  int err = 0;
  DosStream* s = dos_stream_open("REC.DAT", "r+b", &err);
  ASSERT_NE(s, nullptr);
  char four[4];
  ASSERT_EQ(dos_stream_read(four, 4, s), 4u);
  EXPECT_EQ(dos_stream_write("xxxx", 4, s), 4u);
  ASSERT_EQ(dos_stream_read(four, 4, s), 4u);
  EXPECT_EQ(std::string(four, 4), "CCCC");
  dos_stream_close(s);
  EXPECT_EQ(host_read("REC.DAT"), "AAAAxxxxCCCC");
  s = dos_stream_open("REC.DAT", "r", &err);
  EXPECT_EQ(dos_stream_write("y", 1, s), 0u);
  EXPECT_EQ(dos_stream_error(s), DOSERR_ACCESS_DENIED);
  dos_stream_close(s);
}

TEST_P(DosStreams, DiskFullIsReportedNotLost) {
  // A folder of 2048 bytes, or a 160K disk with 2048 bytes free.
  std::string a = "A: fa capacity=2048 cluster=512\n";
  if (image()) {
    a = "A: " + floppy("fa", "160K") + "\n";
    host_write("fa/fill.bin", std::string((313 - 4) * 512, 'f'));
  } else {
    host_mkdir("fa");
  }
  DriveTable t;
  char e[100];
  ASSERT_EQ(drives_parse(drive_c() + a, '\n', root, &t, e, sizeof e), 0) << e;
  dos_install_drives(t);
  int err = 0;
  DosStream* s = dos_stream_open("A:\\FULL.TXT", "wb", &err);
  ASSERT_NE(s, nullptr);
  std::string chunk(1000, 'q');
  for (int i = 0; i < 3; ++i) dos_stream_write(chunk.data(), chunk.size(), s);
  EXPECT_EQ(dos_stream_close(s), DOSERR_DISK_FULL);
  DosFind f;
  ASSERT_EQ(dos_find_first("A:\\FULL.TXT", 0, &f), DOS_OK);
  EXPECT_EQ(f.size, 2048u);  // what fitted stays
}

INSTANTIATE_TEST_SUITE_P(Kinds, DosStreams, kDriveKinds, drive_kind_name);

}  // namespace
