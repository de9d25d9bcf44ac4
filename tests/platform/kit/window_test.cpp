// Window stack: restore in any order (model-checked with a seed), printf
// escapes and control characters, shadows, frames and joined lines.
#include "platform/kit/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/kit/screen.h"

namespace {

// A backdrop no window draws: every cell differs from its neighbours.
void backdrop() {
  for (int r = 0; r < scr_rows(); ++r)
    for (int c = 0; c < scr_cols(); ++c)
      scr_put_char(r, c, static_cast<uint8_t>('a' + (r * 7 + c) % 26),
                   static_cast<uint8_t>(1 + (r + c) % 14));
}

struct Reset {
  Reset() {
    win_close_all();
    scr_set_geometry(25, 80);
    scr_clear(7);
  }
  ~Reset() { win_close_all(); }
};

std::string row_text(int row, int col, int len) {
  std::string s;
  for (int c = col; c < col + len; ++c) s.push_back(static_cast<char>(scr_get_cell(row, c).ch));
  return s;
}

// --- Model of the stack: what the screen must show --------------------------------
struct ModelWin {
  int handle, top, left, bottom, right, border, shadow;
  uint8_t fill_ch, fill_attr, border_attr;
};

std::vector<ScrCell> compose(const std::vector<ScrCell>& base, const std::vector<ModelWin>& wins) {
  int cols = scr_cols(), rows = scr_rows();
  std::vector<ScrCell> s = base;
  auto at = [&](int r, int c) -> ScrCell* {
    if (r < 0 || c < 0 || r >= rows || c >= cols) return nullptr;
    return &s[static_cast<size_t>(r * cols + c)];
  };
  for (const ModelWin& w : wins) {
    BoxChars b = scr_box_chars(w.border);
    for (int r = w.top; r <= w.bottom; ++r)
      for (int c = w.left; c <= w.right; ++c) {
        ScrCell v{w.fill_ch, w.fill_attr};
        bool edge = r == w.top || r == w.bottom || c == w.left || c == w.right;
        if (w.border != WIN_NO_BORDER && edge) {
          uint8_t ch = r == w.top ? (c == w.left ? b.tl : c == w.right ? b.tr : b.top)
                       : r == w.bottom ? (c == w.left ? b.bl : c == w.right ? b.br : b.bottom)
                       : c == w.left ? b.left : b.right;
          v = ScrCell{ch, w.border_attr};
        }
        *at(r, c) = v;
      }
    if (w.shadow) {
      for (int r = w.top + 1; r <= w.bottom + 1; ++r)
        for (int c = w.right + 1; c <= w.right + 2; ++c)
          if (ScrCell* p = at(r, c)) p->attr = 8;
      for (int c = w.left + 2; c <= w.right; ++c)
        if (ScrCell* p = at(w.bottom + 1, c)) p->attr = 8;
    }
  }
  return s;
}

std::vector<ScrCell> screen_cells() {
  std::vector<ScrCell> s;
  for (int r = 0; r < scr_rows(); ++r)
    for (int c = 0; c < scr_cols(); ++c) s.push_back(scr_get_cell(r, c));
  return s;
}

int first_difference(const std::vector<ScrCell>& a, const std::vector<ScrCell>& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].ch != b[i].ch || a[i].attr != b[i].attr) return static_cast<int>(i);
  return -1;
}

}  // namespace

TEST(WindowStack, RandomOpenActivateCloseMatchesModel) {
  unsigned seed = 12345;
  if (const char* s = getenv("QUARN_TEST_SEED")) seed = static_cast<unsigned>(strtoul(s, nullptr, 10));
  SCOPED_TRACE("seed " + std::to_string(seed) + " (set QUARN_TEST_SEED to replay)");
  Reset reset;
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 40; ++round) {
    backdrop();
    const std::vector<ScrCell> base = screen_cells();
    std::vector<ModelWin> model;
    int n = pick(1, 8);
    for (int i = 0; i < n; ++i) {
      int top = pick(0, 20), left = pick(0, 70);
      int bottom = pick(top + 2, 24), right = pick(left + 2, 79);
      int border = pick(-1, 5);
      ModelWin m{0, top, left, bottom, right, border, 0, static_cast<uint8_t>('A' + i),
                 static_cast<uint8_t>(0x10 * (i + 1) + 0x0F), static_cast<uint8_t>(0x70 + i)};
      m.handle = win_open(top, left, bottom, right, border, m.border_attr, 0x07);
      ASSERT_GT(m.handle, 0);
      win_clear(m.fill_attr);
      for (int r = 0; r < win_rows(); ++r) win_fill_row(r, 0, win_cols(), m.fill_ch, m.fill_attr);
      if (pick(0, 1)) {
        win_shadow();
        m.shadow = 1;
      }
      model.push_back(m);
      // Now and then raise a window from inside the stack.
      if (pick(0, 3) == 0) {
        size_t k = static_cast<size_t>(pick(0, static_cast<int>(model.size()) - 1));
        ASSERT_EQ(win_activate(model[k].handle), 0);
        ModelWin raised = model[k];
        model.erase(model.begin() + static_cast<long>(k));
        model.push_back(raised);
      }
      ASSERT_EQ(first_difference(screen_cells(), compose(base, model)), -1) << "after open " << i;
    }
    while (!model.empty()) {
      size_t k = static_cast<size_t>(pick(0, static_cast<int>(model.size()) - 1));
      ASSERT_EQ(win_close_handle(model[k].handle), 0);
      model.erase(model.begin() + static_cast<long>(k));
      ASSERT_EQ(first_difference(screen_cells(), compose(base, model)), -1)
          << "round " << round << " after closing, " << model.size() << " left";
      if (!model.empty()) {
        EXPECT_EQ(win_active(), model.back().handle);
      }
    }
    EXPECT_EQ(win_count(), 0);
  }
}

TEST(WindowStack, OpenRefusals) {
  Reset reset;
  struct Case {
    int top, left, bottom, right, border;
  } cases[] = {
      {-1, 0, 5, 5, 0},  {0, -1, 5, 5, 0},  {0, 0, 25, 5, 0},          {0, 0, 5, 80, 0},
      {3, 3, 4, 10, 0},  // no row inside a frame
      {3, 3, 10, 4, 1},  // no column inside a frame
      {5, 5, 4, 10, WIN_NO_BORDER},
  };
  for (const Case& c : cases)
    EXPECT_EQ(win_open(c.top, c.left, c.bottom, c.right, c.border, 7, 7), 0)
        << c.top << "," << c.left << "," << c.bottom << "," << c.right;
  EXPECT_GT(win_open(0, 0, 0, 0, WIN_NO_BORDER, 7, 7), 0);  // one cell is a window
  win_close_all();
  for (int i = 0; i < WIN_MAX; ++i) ASSERT_GT(win_open(0, 0, 2, 2, 0, 7, 7), 0);
  EXPECT_EQ(win_open(0, 0, 2, 2, 0, 7, 7), 0);
  EXPECT_EQ(win_close_handle(9999), -1);
  EXPECT_EQ(win_activate(9999), -1);
}

// win_printf in a borderless 4 x 10 window at screen (1, 1).
TEST(WindowPrintf, EscapesControlsWrapAndScroll) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* rows[4];
    int row, col;  // cursor afterwards
  } cases[] = {
      {"plain", "abc", {"abc", "", "", ""}, 0, 3},
      {"carriage return", "abc\rX", {"Xbc", "", "", ""}, 0, 1},
      {"backspace", "abc\b\bX", {"aXc", "", "", ""}, 0, 2},
      {"backspace at column 0 stays", "\bX", {"X", "", "", ""}, 0, 1},
      {"tab", "a\tb", {"a       b", "", "", ""}, 0, 9},
      {"new line", "ab\ncd", {"ab", "cd", "", ""}, 1, 2},
      {"wrap", "0123456789AB", {"0123456789", "AB", "", ""}, 1, 2},
      {"full row then new line gives no blank row", "0123456789\nX", {"0123456789", "X", "", ""}, 1, 1},
      {"scroll", "1\n2\n3\n4\n5", {"2", "3", "4", "5"}, 3, 1},
      {"scroll on wrap", "..........\n..........\n..........\n0123456789Z",
       {"..........", "..........", "0123456789", "Z"}, 3, 1},
      {"row and column", "\033R\002\033C\003X", {"", "", "   X", ""}, 2, 4},
      {"row 0 and column 0 through NUL bytes", std::string("zz\033R\0\033C\0Y", 9),
       {"Yz", "", "", ""}, 0, 1},
      {"row and column are clamped", "\033R\x63\033C\x63Q", {"", "", "", "         Q"}, 3, 10},
      {"ESC at the very end is ignored", "ab\033", {"ab", "", "", ""}, 0, 2},
      {"unknown escape letter is skipped", "a\033Zb", {"ab", "", "", ""}, 0, 2},
  };
  Reset reset;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scr_clear(0);
    ASSERT_GT(win_open(1, 1, 4, 10, WIN_NO_BORDER, 7, 7), 0);
    ASSERT_EQ(win_write(c.bytes.data(), static_cast<int>(c.bytes.size())),
              static_cast<int>(c.bytes.size()));
    for (int r = 0; r < 4; ++r) {
      std::string want = c.rows[r];
      want.resize(10, ' ');
      EXPECT_EQ(row_text(1 + r, 1, 10), want) << "row " << r;
    }
    int row = -1, col = -1;
    win_where(&row, &col);
    WinInfo info{};
    win_info(win_active(), &info);
    EXPECT_EQ(info.row, c.row);
    EXPECT_EQ(info.col, c.col);
    win_close();
  }
}

TEST(WindowPrintf, AttributeEscapeAndFormatting) {
  Reset reset;
  ASSERT_GT(win_open(5, 10, 9, 40, BOX_SINGLE, 0x1F, 0x17), 0);
  // The program's own form: row, column, then a number.
  win_printf("\033R%c\033C%c%8.2d", 1, 3, 7);
  EXPECT_EQ(row_text(7, 14, 8), "      07");
  EXPECT_EQ(scr_get_cell(7, 21).attr, 0x17);
  win_printf("\033A%cHI", 0x4E);
  EXPECT_EQ(scr_get_cell(7, 22).ch, 'H');
  EXPECT_EQ(scr_get_cell(7, 22).attr, 0x4E);
  EXPECT_EQ(win_attr(), 0x4E);  // the attribute stays for later output
  // Output longer than the printf buffer is cut, not overrun.
  std::string big(WIN_PRINTF_MAX * 2, 'x');
  EXPECT_EQ(win_printf("%s", big.c_str()), WIN_PRINTF_MAX);
}

TEST(WindowShadow, StripBelowAndRightTakesAttribute8) {
  Reset reset;
  backdrop();
  const std::vector<ScrCell> before = screen_cells();
  ASSERT_GT(win_open(2, 2, 5, 10, BOX_DOUBLE, 0x1F, 0x1F), 0);
  ASSERT_EQ(win_shadow(), 0);
  auto is_shadow = [](int r, int c) {
    return (c >= 11 && c <= 12 && r >= 3 && r <= 6) || (r == 6 && c >= 4 && c <= 10);
  };
  for (int r = 0; r < 9; ++r)
    for (int c = 0; c < 16; ++c) {
      ScrCell v = scr_get_cell(r, c);
      ScrCell old = before[static_cast<size_t>(r * 80 + c)];
      bool inside = r >= 2 && r <= 5 && c >= 2 && c <= 10;
      if (is_shadow(r, c)) {
        EXPECT_EQ(v.ch, old.ch) << r << "," << c;
        EXPECT_EQ(v.attr, 8) << r << "," << c;
      } else if (!inside) {
        EXPECT_EQ(v.attr, old.attr) << r << "," << c;
      }
    }
  win_shadow();  // twice is once
  win_close();
  EXPECT_EQ(first_difference(screen_cells(), before), -1);
}

TEST(WindowFrame, BoxStylesAndJoinedLines) {
  Reset reset;
  struct Style {
    int style;
    uint8_t tl, top, tr, side, bl, br;
  } styles[] = {
      {BOX_SINGLE, 0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9},
      {BOX_DOUBLE, 0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC},
      {BOX_DOUBLE_TOP, 0xD5, 0xCD, 0xB8, 0xB3, 0xD4, 0xBE},
      {BOX_SINGLE_TOP, 0xD6, 0xC4, 0xB7, 0xBA, 0xD3, 0xBD},
      {BOX_BLANK, ' ', ' ', ' ', ' ', ' ', ' '},
      {BOX_BLOCK, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB},
      {99, 0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9},  // unknown styles draw single
  };
  for (const Style& s : styles) {
    SCOPED_TRACE(s.style);
    scr_clear(0);
    scr_box(1, 1, 4, 6, s.style, 0x1E);
    EXPECT_EQ(scr_get_cell(1, 1).ch, s.tl);
    EXPECT_EQ(scr_get_cell(1, 3).ch, s.top);
    EXPECT_EQ(scr_get_cell(1, 6).ch, s.tr);
    EXPECT_EQ(scr_get_cell(2, 1).ch, s.side);
    EXPECT_EQ(scr_get_cell(3, 6).ch, s.side);
    EXPECT_EQ(scr_get_cell(4, 1).ch, s.bl);
    EXPECT_EQ(scr_get_cell(4, 6).ch, s.br);
    EXPECT_EQ(scr_get_cell(4, 6).attr, 0x1E);
    EXPECT_EQ(scr_get_cell(2, 2).ch, ' ');  // the inside is left alone
  }
  // A line across the window joins the frame with T-pieces matching both.
  struct Line {
    int frame, line;
    uint8_t left, mid, right;
  } lines[] = {
      {BOX_SINGLE, BOX_SINGLE, 0xC3, 0xC4, 0xB4},   {BOX_SINGLE, BOX_DOUBLE, 0xC6, 0xCD, 0xB5},
      {BOX_DOUBLE, BOX_SINGLE, 0xC7, 0xC4, 0xB6},   {BOX_DOUBLE, BOX_DOUBLE, 0xCC, 0xCD, 0xB9},
      {BOX_SINGLE_TOP, BOX_SINGLE, 0xC7, 0xC4, 0xB6}, {BOX_DOUBLE_TOP, BOX_SINGLE, 0xC3, 0xC4, 0xB4},
  };
  for (const Line& l : lines) {
    SCOPED_TRACE(std::to_string(l.frame) + "/" + std::to_string(l.line));
    ASSERT_GT(win_open(9, 20, 13, 52, l.frame, 0x1F, 0x17), 0);
    ASSERT_EQ(win_hline(1, l.line, 0x1F), 0);
    EXPECT_EQ(scr_get_cell(11, 20).ch, l.left);
    EXPECT_EQ(scr_get_cell(11, 30).ch, l.mid);
    EXPECT_EQ(scr_get_cell(11, 52).ch, l.right);
    win_close();
  }
  ASSERT_GT(win_open(2, 2, 8, 20, BOX_DOUBLE, 0x1F, 0x17), 0);
  ASSERT_EQ(win_vline(4, BOX_SINGLE, 0x1F), 0);
  EXPECT_EQ(scr_get_cell(2, 7).ch, 0xD1);  // double top meets a single line
  EXPECT_EQ(scr_get_cell(5, 7).ch, 0xB3);
  EXPECT_EQ(scr_get_cell(8, 7).ch, 0xCF);
  EXPECT_EQ(win_hline(7, BOX_SINGLE, 7), -1);  // outside the window
}

TEST(WindowText, TitlesCentreAndClipping) {
  Reset reset;
  // The active-source dialog: rows 7-16, columns 26-55, title centred.
  ASSERT_GT(win_open(7, 26, 16, 55, BOX_SINGLE, 0x1F, 0x17), 0);
  ASSERT_EQ(win_title(" Active BBS(es) ", WIN_TITLE_CENTRE, 0x1E), 0);
  EXPECT_EQ(row_text(7, 33, 16), " Active BBS(es) ");
  EXPECT_EQ(scr_get_cell(7, 33).attr, 0x1E);
  win_title("[ Help ]", WIN_TITLE_LEFT, 0x1E);
  EXPECT_EQ(row_text(7, 27, 8), "[ Help ]");
  win_title("PgDn", WIN_TITLE_BOTTOM_RIGHT, 0x1E);
  EXPECT_EQ(row_text(16, 51, 4), "PgDn");
  EXPECT_EQ(win_rows(), 8);
  EXPECT_EQ(win_cols(), 28);
  win_centre(0, "Exit Quarn now?", 0x17);
  EXPECT_EQ(row_text(8, 27 + 6, 15), "Exit Quarn now?");
  // Text is clipped at the window's right edge, the frame untouched.
  win_put_string(1, 20, "0123456789", 0x17);
  EXPECT_EQ(row_text(9, 47, 8), "01234567");
  EXPECT_EQ(scr_get_cell(9, 55).ch, 0xB3);
  EXPECT_EQ(win_put_string(8, 0, "x", 7), -1);
  // Scrolling a region down leaves a blank row at its top.
  win_clear(0x17);
  win_put_string(0, 0, "top", 0x17);
  win_put_string(1, 0, "next", 0x17);
  win_scroll(WIN_SCROLL_DOWN, 0, 0, 7, 27, 1, 0x70);
  EXPECT_EQ(row_text(8, 27, 4), "    ");
  EXPECT_EQ(scr_get_cell(8, 27).attr, 0x70);
  EXPECT_EQ(row_text(9, 27, 4), "top ");
  EXPECT_EQ(row_text(10, 27, 4), "next");
}
