// Virtual screen: geometry grants, clipping, save/restore, cursor, CP437, and the
// kit's date/time texts and tones.
#include "platform/kit/screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/dos/machine.h"
#include "platform/kit/cp437.h"
#include "platform/kit/kit_text.h"

TEST(Screen, GeometryGrantsAndRefusals) {
  struct Case {
    int rows, cols, result;
  } cases[] = {
      {25, 80, 0},  {21, 80, 0},  {60, 90, 0}, {43, 90, 0}, {50, 80, 0},
      {20, 80, -1}, {61, 80, -1}, {25, 81, -1}, {25, 100, -1}, {25, 40, -1},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(scr_set_geometry(25, 80), 0);
    scr_put_char(0, 0, 'X', 0x1F);
    EXPECT_EQ(scr_set_geometry(c.rows, c.cols), c.result) << c.rows << "x" << c.cols;
    if (c.result == 0) {
      EXPECT_EQ(scr_rows(), c.rows);
      EXPECT_EQ(scr_cols(), c.cols);
      EXPECT_EQ(scr_get_cell(0, 0).ch, ' ');  // a new geometry starts clear
    } else {
      EXPECT_EQ(scr_rows(), 25);  // a refusal changes nothing
      EXPECT_EQ(scr_get_cell(0, 0).ch, 'X');
    }
  }
  scr_set_geometry(25, 80);
}

TEST(Screen, ClippingSaveRestoreAndCursor) {
  scr_set_geometry(25, 80);
  scr_clear(0x17);
  scr_put_string(24, 77, "abcdef", 0x1E);  // clipped at the right edge
  EXPECT_EQ(scr_get_cell(24, 79).ch, 'c');
  scr_put_string(-1, 0, "zz", 7);          // off the screen: nothing
  scr_put_text(3, -2, "abcd", 4, 0x20);    // starts left of the screen
  EXPECT_EQ(scr_get_cell(3, 0).ch, 'c');
  EXPECT_EQ(scr_get_cell(30, 0).ch, 0);    // reading outside gives {0, 0}

  auto image = std::make_unique<ScrImage>();
  scr_cursor_place(5, 6);
  scr_save(image.get());
  scr_fill(0, 0, 24, 79, '#', 0x4F);
  scr_cursor_place(0, 0);
  scr_restore(image.get());
  EXPECT_EQ(scr_get_cell(24, 79).ch, 'c');
  EXPECT_EQ(scr_get_cell(10, 10).attr, 0x17);
  int r = 0, c = 0;
  scr_cursor_get(&r, &c);
  EXPECT_EQ(r, 5);
  EXPECT_EQ(c, 6);
  scr_put_attr(5, 6, 0x3A);
  EXPECT_EQ(scr_attr_under_cursor(), 0x3A);

  // A rectangle half off the screen: the off-screen part is not written back.
  ScrCell buf[4 * 4];
  scr_save_rect(22, 78, 25, 81, buf);
  scr_fill(0, 0, 24, 79, '.', 7);
  scr_restore_rect(22, 78, 25, 81, buf);
  EXPECT_EQ(scr_get_cell(24, 79).ch, 'c');
  EXPECT_EQ(scr_get_cell(24, 77).ch, '.');
  char row[81];
  scr_get_row_text(24, row, sizeof row);
  EXPECT_EQ(std::string(row).substr(76), "..bc");
}

TEST(Screen, MonochromeMapping) {
  scr_set_mono_map(1);
  EXPECT_EQ(scr_map_attr(0x1E), 0x70);  // lit background: reverse video
  EXPECT_EQ(scr_map_attr(0x0E), 0x0F);  // bright stays bright
  EXPECT_EQ(scr_map_attr(0x02), 0x07);
  EXPECT_EQ(scr_map_attr(0x08), 0x08);  // the shadow stays dark grey
  scr_set_mono_map(0);
  EXPECT_EQ(scr_map_attr(0x1E), 0x1E);
}

TEST(Cp437, RoundTripAndUtf8) {
  for (int b = 1; b < 256; ++b) {
    char32_t cp = cp437_to_unicode(static_cast<uint8_t>(b));
    EXPECT_EQ(cp437_from_unicode(cp), b) << b;
    char u[4];
    int n = cp437_to_utf8(static_cast<uint8_t>(b), u);
    char32_t back = 0;
    EXPECT_EQ(utf8_decode(u, static_cast<size_t>(n), &back), n);
    EXPECT_EQ(back, cp);
  }
  EXPECT_EQ(cp437_to_unicode(0xC9), U'\u2554');  // double top-left corner
  EXPECT_EQ(cp437_to_unicode(0xB3), U'\u2502');
  EXPECT_EQ(cp437_to_unicode(0), U' ');
  EXPECT_EQ(cp437_from_unicode(U'\u20AC'), -1);
  char32_t cp = 0;
  EXPECT_EQ(utf8_decode("\xE2\x95", 2, &cp), 1);  // cut short
  EXPECT_EQ(cp, 0xFFFDu);
  EXPECT_EQ(utf8_decode("\x80", 1, &cp), 1);
  EXPECT_EQ(cp, 0xFFFDu);
}

// Stand-ins for terminals that cannot show the Unicode character: every byte has
// a printable ASCII one, every frame piece a line-drawing one of its shape (double
// lines drawn single), and the two agree on lines and corners.
TEST(Cp437, LineDrawingAndAsciiStandIns) {
  for (int b = 0; b < 256; ++b) {
    auto ch = static_cast<uint8_t>(b);
    char a = cp437_to_ascii(ch);
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << b;
    if (b >= 0x20 && b < 0x7F) {
      EXPECT_EQ(a, b);
    }
    char32_t u = cp437_to_unicode(ch);
    if (u >= 0x2500 && u <= 0x257F) {
      char line = cp437_line_drawing(ch);
      ASSERT_NE(line, 0) << b;
      EXPECT_NE(std::string("lkmjtuvwnqx").find(line), std::string::npos) << b;
      EXPECT_EQ(a, line == 'q' ? '-' : line == 'x' ? '|' : '+') << b;
    }
  }
  struct Case {
    uint8_t ch;
    char line, ascii;
  } cases[] = {
      {0xDA, 'l', '+'}, {0xC9, 'l', '+'}, {0xBB, 'k', '+'}, {0xBC, 'j', '+'}, {0xC8, 'm', '+'},
      {0xB9, 'u', '+'}, {0xCC, 't', '+'}, {0xCB, 'w', '+'}, {0xCF, 'v', '+'}, {0xCE, 'n', '+'},
      {0xCD, 'q', '-'}, {0xBA, 'x', '|'}, {0xB0, 'a', '#'}, {0xB2, 'a', '#'}, {0xDB, '0', '#'},
      {0xDF, '0', '#'}, {0xFA, '~', '.'}, {0x10, '+', '>'}, {0x19, '.', 'v'}, {0xF8, 'f', 'o'},
      {0x82, 0, 'e'},   {0x9A, 0, 'U'},   {0xE1, 0, 'B'},   {0x00, 0, ' '},   {0xFF, 0, ' '},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437_line_drawing(c.ch), c.line) << int{c.ch};
    EXPECT_EQ(cp437_to_ascii(c.ch), c.ascii) << int{c.ch};
  }
}

TEST(KitText, FixedFormatsAndTones) {
  KitDateTime t{1994, 3, 7, 9, 5, 2};
  kit_set_clock(&t);
  char hm[6], hms[9], date[9];
  kit_time_hm(hm, sizeof hm);
  kit_time_hms(hms, sizeof hms);
  kit_date_text(date, sizeof date);
  EXPECT_STREQ(hm, "09:05");
  EXPECT_STREQ(hms, "09:05:02");
  EXPECT_STREQ(date, "94-03-07");
  KitDateTime y2k{2001, 12, 31, 23, 59, 59};
  kit_set_clock(&y2k);
  kit_date_time_text(date, sizeof date, hms, sizeof hms);
  EXPECT_STREQ(date, "01-12-31");
  EXPECT_STREQ(hms, "23:59:59");
  kit_set_clock(nullptr);

  machine_reset();
  MachineProfile p = machine_profile();
  p.sound = MACHINE_SOUND_OFF;
  machine_set_profile(p);
  kit_tone(1208, 2);
  kit_tone(1611, 2);
  MachineTone log[4];
  ASSERT_EQ(machine_tone_log(log, 4), 2u);
  EXPECT_EQ(log[0].divisor, 1208);
  EXPECT_EQ(log[1].divisor, 1611);
  EXPECT_EQ(log[1].ticks, 2);
  machine_reset();
}
