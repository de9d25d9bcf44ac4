// Picture sizes of real GIF and JPEG files checked against `file`, GIFs built
// around the GIFLITE block, JPEGs rebuilt with a long segment before the frame
// header or made progressive by ImageMagick, damaged headers, and the DOS-side
// readers with their status line, activity log and fatal exit.
#include "catalog/picture_size.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/core/config.h"
#include "platform/kit/screen.h"
#include "tests/app/app_harness.h"
#include "tests/catalog/archive_fixtures.h"

namespace {

using namespace archive_test;

std::string gif_text(const std::string& bytes, const char* base = "PIC") {
  BufferBytes holder{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
  char out[PICTURE_TEXT_SIZE];
  gif_size_of(buffer_source(&holder), base, out, sizeof out);
  return out;
}

std::string jpeg_text(const std::string& bytes) {
  BufferBytes holder{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
  char out[PICTURE_TEXT_SIZE];
  jpeg_size_of(buffer_source(&holder), out, sizeof out);
  return out;
}

// "W X H X C" or "W x H" as "W x H", for comparing with `file`.
std::string size_part(const std::string& text) {
  unsigned w = 0, h = 0;
  char x1 = 0;
  if (std::sscanf(text.c_str(), "%u %c %u", &w, &x1, &h) != 3) return "";
  return std::to_string(w) + " x " + std::to_string(h);
}

// The segments of a JPEG up to its scan, by marker.
struct Segment {
  uint8_t marker;
  std::string bytes;  // marker, length and body
};
std::vector<Segment> segments(const std::string& jpeg, std::string* rest) {
  std::vector<Segment> out;
  size_t off = 2;
  while (off + 4 <= jpeg.size()) {
    uint8_t marker = static_cast<uint8_t>(jpeg[off + 1]);
    size_t len = static_cast<uint8_t>(jpeg[off + 2]) << 8 | static_cast<uint8_t>(jpeg[off + 3]);
    if (marker == 0xDA) break;
    out.push_back({marker, jpeg.substr(off, 2 + len)});
    off += 2 + len;
  }
  *rest = jpeg.substr(off);
  return out;
}

class PictureSize : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = make_temp_dir("pict"); }
  void TearDown() override { remove_tree(dir_); }
  std::string dir_;
};

TEST_F(PictureSize, RealGifsAgreeWithFile) {
  struct Case {
    const char* file;
    const char* text;
  };
  const Case cases[] = {
      {"images/C64RS232.GIF", "320 X 200 X 16"},
      {"images/CAPNOPUS.GIF", "320 X 200 X 8"},
      {"images/gif87a.gif", "1 X 1 X 2"},
      // No colour table at all: the flags still give 2 colours.
      {"images/no-global-color-table.gif", "1 X 1 X 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string text = gif_text(read_file(fixture(c.file)));
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(size_part(text), file_picture_size(fixture(c.file)));
  }
}

TEST_F(PictureSize, GifliteBlockAndTheColourTableSkip) {
  const std::string app = std::string("\x21\xFF\x0B", 3) + "GIFLITE1.0" + std::string(1, '\0') + "\x03\x01\x00\x00";
  const std::string base = read_file(fixture("images/C64RS232.GIF"));
  const size_t table_end = 13 + 3 * 16;
  struct Case {
    const char* what;
    std::string bytes;
    const char* text;
  };
  const std::string bare = read_file(fixture("images/no-global-color-table.gif"));
  const Case cases[] = {
      {"after the colour table", base.substr(0, table_end) + app + base.substr(table_end), "320 x 200 x 16"},
      {"another application block", base.substr(0, table_end) + std::string("\x21\xFF\x0BNETSCAPE2.0", 14) +
                                        base.substr(table_end),
       "320 X 200 X 16"},
      // Without a colour table the 6 bytes of the two colours are still skipped:
      // a block right after the screen descriptor is not seen, one 6 bytes later is.
      {"no colour table, block right after", bare.substr(0, 13) + app + bare.substr(13), "1 X 1 X 2"},
      {"no colour table, block 6 bytes on", bare.substr(0, 13) + std::string(6, '\0') + app, "1 x 1 x 2"},
      {"file ends in the block", base.substr(0, table_end) + app.substr(0, 6), "320 X 200 X 16"},
      {"file ends in the colour table", base.substr(0, 40), "320 X 200 X 16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(gif_text(c.bytes), c.text);
  }
  // The built file is still a GIF whose size `file` reads.
  write_file(dir_ + "/LITE.GIF", cases[0].bytes);
  EXPECT_EQ(file_picture_size(dir_ + "/LITE.GIF"), "320 x 200");
}

TEST_F(PictureSize, GifWithoutSignature) {
  for (const std::string& bytes : {std::string("\x89PNG\r\n\x1a\n0000000000", 18), std::string("GIF89a\x01"),
                                   std::string(), std::string("gif89a") + std::string(20, '\x01')}) {
    EXPECT_EQ(gif_text(bytes, "SUNSET"), "SUNSET Missing GIF signature") << bytes.size();
  }
}

TEST_F(PictureSize, JpegSegmentsBeforeTheFrameHeader) {
  const std::string orig = read_file(fixture("images/testorig.jpg"));
  EXPECT_EQ(jpeg_text(orig), "227 x 149");
  EXPECT_EQ(file_picture_size(fixture("images/testorig.jpg")), "227 x 149");

  // The four Huffman tables, which follow the frame header in the original, put
  // into one segment of 418 bytes before it: the length's high byte counts.
  std::string scan;
  std::vector<Segment> segs = segments(orig, &scan);
  std::string huffman = "\xFF\xC4..";
  std::string before, frame, after;
  for (const Segment& s : segs) {
    if (s.marker == 0xC4)
      huffman += s.bytes.substr(4);
    else if (s.marker == 0xC0)
      frame = s.bytes;
    else
      before += s.bytes;
  }
  huffman[2] = static_cast<char>((huffman.size() - 2) >> 8);
  huffman[3] = static_cast<char>((huffman.size() - 2) & 0xFF);
  ASSERT_GT(huffman.size() - 2, 255u);
  const std::string moved = orig.substr(0, 2) + before + huffman + frame + scan;
  write_file(dir_ + "/moved.jpg", moved);
  EXPECT_EQ(jpeg_text(moved), "227 x 149");
  EXPECT_EQ(file_picture_size(dir_ + "/moved.jpg"), "227 x 149");
  // ImageMagick reads the rebuilt file as the same picture.
  EXPECT_EQ(capture("identify -format '%w %h' " + shell_word(dir_ + "/moved.jpg")), "227 149");

  // A long comment segment made by ImageMagick.
  const std::string comment(700, 'c');
  std::string cmd = "convert " + shell_word(fixture("images/testorig.jpg")) + " -set comment " + comment + " " +
                    shell_word(dir_ + "/comment.jpg");
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(jpeg_text(read_file(dir_ + "/comment.jpg")), "227 x 149");
}

TEST_F(PictureSize, JpegsThatAreNotMeasured) {
  const std::string orig = read_file(fixture("images/testorig.jpg"));
  std::string cmd = "convert " + shell_word(fixture("images/testorig.jpg")) + " -interlace Plane " +
                    shell_word(dir_ + "/prog.jpg");
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const size_t frame = orig.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  auto with = [&](size_t at, const std::string& bytes) {
    std::string s = orig;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"progressive (C2h frame)", read_file(dir_ + "/prog.jpg")},
      {"no start marker", with(0, "\xFF\xD9")},
      {"a marker without FFh", with(2, std::string(1, '\0'))},
      {"a length of 0", with(4, std::string(2, '\0'))},
      {"a length of 1", with(4, std::string("\0\x01", 2))},
      {"zero width", with(frame + 7, std::string(2, '\0'))},
      {"zero height", with(frame + 5, std::string(2, '\0'))},
      {"empty file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(jpeg_text(c.bytes), "Invalid JPEG format");
  }
  // Cut anywhere before the frame header's width: not measured; after it: measured.
  for (size_t len = 0; len <= frame + 9 + 4; ++len)
    EXPECT_EQ(jpeg_text(orig.substr(0, len)), len >= frame + 9 ? "227 x 149" : "Invalid JPEG format") << len;
}

// The readers on files of drive C:, with the status line and the activity log.
class PictureFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    app_test::make_home();
    app_test::start_keys("");
  }
  void TearDown() override { app_test::drop_home(); }
};

TEST_F(PictureFiles, GifAndJpegThroughTheDosLayer) {
  write_file(app_test::home() + "/C64RS232.GIF", read_file(fixture("images/C64RS232.GIF")));
  write_file(app_test::home() + "/NOTGIF.GIF", "JFIF and so on....");
  write_file(app_test::home() + "/PHOTO.JPG", read_file(fixture("images/testorig.jpg")));
  char out[PICTURE_TEXT_SIZE];
  EXPECT_EQ(gif_size_text("C64RS232", out, sizeof out), 1);
  EXPECT_STREQ(out, "320 X 200 X 16");
  EXPECT_EQ(jpeg_size_text("C:\\PHOTO.JPG", out, sizeof out), 1);
  EXPECT_STREQ(out, "227 x 149");

  for (const char* base : {"NOTGIF", "ABSENT"}) {
    EXPECT_EQ(gif_size_text(base, out, sizeof out), 0);
    const std::string text = std::string(base) + " Missing GIF signature";
    EXPECT_EQ(out, text);
    EXPECT_NE(app_test::row(scr_rows() - 1).find(text), std::string::npos);
    EXPECT_NE(read_file(app_test::home() + "/work/QUARN.USE").find(text), std::string::npos);
  }
}

TEST_F(PictureFiles, JpegThatCannotBeOpenedEndsTheProgram) {
  char out[PICTURE_TEXT_SIZE];
  EXPECT_EXIT(jpeg_size_text("C:\\GONE.JPG", out, sizeof out), ::testing::ExitedWithCode(68), "");
}

}  // namespace
