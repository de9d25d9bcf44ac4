// Windows over the virtual screen, kept as a stack.
//
// Each window keeps `under`: the screen cells it covers, as they were when it
// covered them (its rectangle when opened, the shadow strip when the shadow was
// added). Closing or raising a window that is not on top unwinds the windows
// above it (taking their contents, putting back what they covered), does the
// change, and lays the windows above back on in order, each taking a fresh
// `under`. That keeps rule 2 of the header exact whatever the order.
#include "platform/kit/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/kit/kit.h"
#include "platform/kit/screen.h"

namespace {

struct Win {
  int handle = 0;
  int top = 0, left = 0, bottom = 0, right = 0;
  int border = 0;
  uint8_t border_attr = 7, text_attr = 7, attr = 7;
  int row = 0, col = 0;
  int shadow = 0;
  std::vector<ScrCell> under;  // cells of the extended rectangle (shadow included)

  int ext_bottom() const { return bottom + 1; }
  int ext_right() const { return right + 2; }
  int ext_width() const { return ext_right() - left + 1; }
  size_t index(int r, int c) const {
    return static_cast<size_t>((r - top) * ext_width() + (c - left));
  }
  int frame() const { return border == WIN_NO_BORDER ? 0 : 1; }
  int in_top() const { return top + frame(); }
  int in_left() const { return left + frame(); }
  int rows() const { return bottom - top + 1 - 2 * frame(); }
  int cols() const { return right - left + 1 - 2 * frame(); }
};

struct WindowStack {
  std::vector<Win> wins;  // index 0 at the bottom; the last one is active
  int next_handle = 1;
};

WindowStack g_ws;

bool in_shadow(const Win& w, int r, int c) {
  if (!w.shadow) return false;
  if (c >= w.right + 1 && c <= w.right + 2 && r >= w.top + 1 && r <= w.bottom + 1) return true;
  return r == w.bottom + 1 && c >= w.left + 2 && c <= w.right;
}

// Calls fn(row, col, in_window) for every on-screen cell the window covers.
template <typename Fn>
void for_cells(const Win& w, Fn fn) {
  int rows = scr_rows(), cols = scr_cols();
  for (int r = w.top; r <= w.ext_bottom() && r < rows; ++r) {
    for (int c = w.left; c <= w.ext_right() && c < cols; ++c) {
      bool inside = r <= w.bottom && c <= w.right;
      if (inside || in_shadow(w, r, c)) fn(r, c, inside);
    }
  }
}

void put_back_under(const Win& w) {
  for_cells(w, [&](int r, int c, bool) {
    ScrCell u = w.under[w.index(r, c)];
    scr_put_char(r, c, u.ch, u.attr);
  });
}

std::vector<ScrCell> take_contents(const Win& w) {
  std::vector<ScrCell> out(w.under.size(), ScrCell{32, 7});
  for_cells(w, [&](int r, int c, bool) { out[w.index(r, c)] = scr_get_cell(r, c); });
  return out;
}

void paint_shadow(const Win& w) {
  for_cells(w, [&](int r, int c, bool inside) {
    if (!inside) scr_put_attr(r, c, 8);
  });
}

// Lays a window back on the screen: fresh `under`, then its contents, then its
// shadow over what now lies below it.
void lay_on(Win& w, const std::vector<ScrCell>& contents) {
  for_cells(w, [&](int r, int c, bool) { w.under[w.index(r, c)] = scr_get_cell(r, c); });
  for_cells(w, [&](int r, int c, bool inside) {
    if (inside) {
      ScrCell v = contents[w.index(r, c)];
      scr_put_char(r, c, v.ch, v.attr);
    }
  });
  paint_shadow(w);
}

int find(int handle) {
  for (size_t i = 0; i < g_ws.wins.size(); ++i)
    if (g_ws.wins[i].handle == handle) return static_cast<int>(i);
  return -1;
}

// Takes windows k..top off the screen; returns their contents (index 0 = k).
std::vector<std::vector<ScrCell>> unwind(int k) {
  int n = static_cast<int>(g_ws.wins.size());
  std::vector<std::vector<ScrCell>> saved(static_cast<size_t>(n - k));
  for (int j = n - 1; j >= k; --j) {
    Win& w = g_ws.wins[static_cast<size_t>(j)];
    saved[static_cast<size_t>(j - k)] = take_contents(w);
    put_back_under(w);
  }
  return saved;
}

Win* active() { return g_ws.wins.empty() ? nullptr : &g_ws.wins.back(); }

void newline(Win& w) {
  w.col = 0;
  if (w.row + 1 >= w.rows()) {
    win_scroll(WIN_SCROLL_UP, 0, 0, w.rows() - 1, w.cols() - 1, 1, w.attr);
    w.row = w.rows() - 1;
  } else {
    ++w.row;
  }
}

// T-pieces joining a line of style `line` into a frame side of style `side`:
// [0] where the line meets the first side, [1] the second.
void tees(int side_double, int line_double, bool horizontal, uint8_t* a, uint8_t* b) {
  if (horizontal) {
    static const uint8_t l[2][2] = {{0xC3, 0xC6}, {0xC7, 0xCC}};
    static const uint8_t r[2][2] = {{0xB4, 0xB5}, {0xB6, 0xB9}};
    *a = l[side_double][line_double];
    *b = r[side_double][line_double];
  } else {
    static const uint8_t t[2][2] = {{0xC2, 0xD2}, {0xD1, 0xCB}};
    static const uint8_t u[2][2] = {{0xC1, 0xD0}, {0xCF, 0xCA}};
    *a = t[side_double][line_double];
    *b = u[side_double][line_double];
  }
}

bool line_style(int style) { return style == BOX_DOUBLE || style == BOX_DOUBLE_TOP; }

}  // namespace

int win_open(int top, int left, int bottom, int right, int border, uint8_t border_attr,
             uint8_t text_attr) {
  if (static_cast<int>(g_ws.wins.size()) >= WIN_MAX) return 0;
  if (top < 0 || left < 0 || bottom >= scr_rows() || right >= scr_cols()) return 0;
  int frame = border == WIN_NO_BORDER ? 0 : 1;
  if (border != WIN_NO_BORDER && (border < 0 || border > 255)) return 0;
  if (bottom - top + 1 - 2 * frame < 1 || right - left + 1 - 2 * frame < 1) return 0;
  Win w;
  w.handle = g_ws.next_handle++;
  if (g_ws.next_handle > 30000) g_ws.next_handle = 1;
  while (find(g_ws.next_handle) >= 0) ++g_ws.next_handle;
  w.top = top;
  w.left = left;
  w.bottom = bottom;
  w.right = right;
  w.border = border;
  w.border_attr = border_attr;
  w.text_attr = text_attr;
  w.attr = text_attr;
  w.under.assign(static_cast<size_t>((w.ext_bottom() - top + 1) * w.ext_width()), ScrCell{32, 7});
  for_cells(w, [&](int r, int c, bool) { w.under[w.index(r, c)] = scr_get_cell(r, c); });
  if (frame) scr_box(top, left, bottom, right, border, border_attr);
  scr_fill(w.in_top(), w.in_left(), w.in_top() + w.rows() - 1, w.in_left() + w.cols() - 1, ' ',
           text_attr);
  g_ws.wins.push_back(std::move(w));
  return g_ws.wins.back().handle;
}

int win_close_handle(int handle) {
  int k = find(handle);
  if (k < 0) return -1;
  auto saved = unwind(k);
  g_ws.wins.erase(g_ws.wins.begin() + k);
  for (size_t j = static_cast<size_t>(k); j < g_ws.wins.size(); ++j) lay_on(g_ws.wins[j], saved[j - static_cast<size_t>(k) + 1]);
  return 0;
}

int win_close(void) {
  if (g_ws.wins.empty()) return -1;
  return win_close_handle(g_ws.wins.back().handle);
}

void win_close_all(void) {
  while (!g_ws.wins.empty()) win_close();
}

int win_activate(int handle) {
  int k = find(handle);
  if (k < 0) return -1;
  if (k == static_cast<int>(g_ws.wins.size()) - 1) return 0;
  auto saved = unwind(k);
  Win w = std::move(g_ws.wins[static_cast<size_t>(k)]);
  g_ws.wins.erase(g_ws.wins.begin() + k);
  for (size_t j = static_cast<size_t>(k); j < g_ws.wins.size(); ++j) lay_on(g_ws.wins[j], saved[j - static_cast<size_t>(k) + 1]);
  g_ws.wins.push_back(std::move(w));
  lay_on(g_ws.wins.back(), saved[0]);
  return 0;
}

int win_active(void) { return g_ws.wins.empty() ? 0 : g_ws.wins.back().handle; }
int win_count(void) { return static_cast<int>(g_ws.wins.size()); }

int win_info(int handle, WinInfo* info) {
  int k = find(handle);
  if (k < 0 || !info) return -1;
  const Win& w = g_ws.wins[static_cast<size_t>(k)];
  *info = WinInfo{w.handle, w.top, w.left, w.bottom, w.right, w.border, w.border_attr,
                  w.text_attr, w.attr, w.rows(), w.cols(), w.row, w.col, w.shadow};
  return 0;
}

int win_shadow(void) {
  Win* w = active();
  if (!w) return -1;
  if (w->shadow) return 0;
  w->shadow = 1;
  for_cells(*w, [&](int r, int c, bool inside) {
    if (!inside) w->under[w->index(r, c)] = scr_get_cell(r, c);
  });
  paint_shadow(*w);
  return 0;
}

int win_title(const char* title, int position, uint8_t attr) {
  Win* w = active();
  if (!w || !title || w->border == WIN_NO_BORDER) return -1;
  int width = w->right - w->left - 1;
  int len = std::min(static_cast<int>(strnlen(title, 256)), width);
  if (len <= 0) return 0;
  int row = position >= WIN_TITLE_BOTTOM_LEFT ? w->bottom : w->top;
  int col = w->left + 1;
  switch (position % 3) {
    case WIN_TITLE_CENTRE: col = w->left + 1 + (width - len) / 2; break;
    case WIN_TITLE_RIGHT: col = w->right - len; break;
    default: break;
  }
  scr_put_text(row, col, title, len, attr);
  return 0;
}

int win_put_char(int row, int col, uint8_t ch, uint8_t attr) {
  Win* w = active();
  if (!w || row < 0 || col < 0 || row >= w->rows() || col >= w->cols()) return -1;
  scr_put_char(w->in_top() + row, w->in_left() + col, ch, attr);
  return 0;
}

int win_put_string(int row, int col, const char* text, uint8_t attr) {
  Win* w = active();
  if (!w || !text || row < 0 || col < 0 || row >= w->rows() || col >= w->cols()) return -1;
  int len = std::min(static_cast<int>(strnlen(text, 4096)), w->cols() - col);
  scr_put_text(w->in_top() + row, w->in_left() + col, text, len, attr);
  return 0;
}

int win_put_attr(int row, int col, int count, uint8_t attr) {
  Win* w = active();
  if (!w || row < 0 || col < 0 || row >= w->rows() || col >= w->cols()) return -1;
  int n = std::min(count, w->cols() - col);
  for (int i = 0; i < n; ++i) scr_put_attr(w->in_top() + row, w->in_left() + col + i, attr);
  return 0;
}

int win_fill_row(int row, int col, int count, uint8_t ch, uint8_t attr) {
  Win* w = active();
  if (!w || row < 0 || col < 0 || row >= w->rows() || col >= w->cols()) return -1;
  int n = std::min(count, w->cols() - col);
  for (int i = 0; i < n; ++i) scr_put_char(w->in_top() + row, w->in_left() + col + i, ch, attr);
  return 0;
}

int win_centre(int row, const char* text, uint8_t attr) {
  Win* w = active();
  if (!w || !text) return -1;
  int len = static_cast<int>(strnlen(text, 4096));
  int col = std::max(0, (w->cols() - len) / 2);
  return win_put_string(row, col, text, attr);
}

int win_write(const char* bytes, int len) {
  Win* w = active();
  if (!w) return -1;
  if (!bytes || len < 0) return 0;
  int i = 0;
  while (i < len) {
    uint8_t ch = static_cast<uint8_t>(bytes[i++]);
    switch (ch) {
      case 27: {
        if (i >= len) break;
        char op = bytes[i++];
        if (op != 'R' && op != 'C' && op != 'A') break;
        if (i >= len) break;
        uint8_t v = static_cast<uint8_t>(bytes[i++]);
        if (op == 'R') w->row = std::min<int>(v, w->rows() - 1);
        if (op == 'C') w->col = std::min<int>(v, w->cols() - 1);
        if (op == 'A') w->attr = v;
        break;
      }
      case 7: kit_bell(); break;
      case 8:
        if (w->col > 0) w->col = std::min(w->col, w->cols()) - 1;
        break;
      case 9:
        w->col = (w->col / 8 + 1) * 8;
        if (w->col >= w->cols()) newline(*w);
        break;
      case 10: newline(*w); break;
      case 13: w->col = 0; break;
      default:
        if (w->col >= w->cols()) newline(*w);
        scr_put_char(w->in_top() + w->row, w->in_left() + w->col, ch, w->attr);
        ++w->col;
        break;
    }
  }
  return len;
}

int win_vprintf(const char* format, va_list args) {
  if (!active()) return -1;
  char buf[WIN_PRINTF_MAX + 1];
  int n = vsnprintf(buf, sizeof buf, format, args);
  if (n < 0) return 0;
  return win_write(buf, std::min(n, static_cast<int>(WIN_PRINTF_MAX)));
}

int win_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = win_vprintf(format, args);
  va_end(args);
  return n;
}

int win_goto(int row, int col) {
  Win* w = active();
  if (!w || row < 0 || col < 0 || row >= w->rows() || col >= w->cols()) return -1;
  w->row = row;
  w->col = col;
  return 0;
}

void win_where(int* row, int* col) {
  Win* w = active();
  if (row) *row = w ? w->row : 0;
  if (col) *col = w ? std::min(w->col, w->cols() - 1) : 0;
}

void win_set_attr(uint8_t attr) {
  if (Win* w = active()) w->attr = attr;
}

uint8_t win_attr(void) {
  Win* w = active();
  return w ? w->attr : 7;
}

int win_cursor_place(int row, int col) {
  Win* w = active();
  if (!w || row < 0 || col < 0 || row >= w->rows() || col >= w->cols()) return -1;
  scr_cursor_place(w->in_top() + row, w->in_left() + col);
  return 0;
}

int win_hline(int row, int style, uint8_t attr) {
  Win* w = active();
  if (!w || row < 0 || row >= w->rows()) return -1;
  int r = w->in_top() + row;
  BoxChars line = scr_box_chars(style);
  for (int c = w->in_left(); c < w->in_left() + w->cols(); ++c) scr_put_char(r, c, line.top, attr);
  if (w->border != WIN_NO_BORDER) {
    uint8_t a = line.top, b = line.top;
    if (w->border <= BOX_SINGLE_TOP && style <= BOX_SINGLE_TOP) {
      BoxChars frame = scr_box_chars(w->border);
      tees(frame.left == 0xBA, line_style(style), true, &a, &b);
    }
    scr_put_char(r, w->left, a, w->border_attr);
    scr_put_char(r, w->right, b, w->border_attr);
  }
  return 0;
}

int win_vline(int col, int style, uint8_t attr) {
  Win* w = active();
  if (!w || col < 0 || col >= w->cols()) return -1;
  int c = w->in_left() + col;
  BoxChars line = scr_box_chars(style);
  for (int r = w->in_top(); r < w->in_top() + w->rows(); ++r) scr_put_char(r, c, line.left, attr);
  if (w->border != WIN_NO_BORDER) {
    uint8_t a = line.left, b = line.left;
    if (w->border <= BOX_SINGLE_TOP && style <= BOX_SINGLE_TOP) {
      BoxChars frame = scr_box_chars(w->border);
      tees(frame.top == 0xCD, line.left == 0xBA, false, &a, &b);
    }
    scr_put_char(w->top, c, a, w->border_attr);
    scr_put_char(w->bottom, c, b, w->border_attr);
  }
  return 0;
}

int win_clear(uint8_t attr) {
  Win* w = active();
  if (!w) return -1;
  scr_fill(w->in_top(), w->in_left(), w->in_top() + w->rows() - 1, w->in_left() + w->cols() - 1,
           ' ', attr);
  w->row = 0;
  w->col = 0;
  return 0;
}

int win_clear_eol(void) {
  Win* w = active();
  if (!w) return -1;
  int col = std::min(w->col, w->cols());
  scr_fill(w->in_top() + w->row, w->in_left() + col, w->in_top() + w->row,
           w->in_left() + w->cols() - 1, ' ', w->attr);
  return 0;
}

int win_scroll(int direction, int top, int left, int bottom, int right, int count, uint8_t attr) {
  Win* w = active();
  if (!w) return -1;
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, w->rows() - 1);
  right = std::min(right, w->cols() - 1);
  if (top > bottom || left > right || count <= 0) return 0;
  int height = bottom - top + 1;
  count = std::min(count, height);
  int r0 = w->in_top(), c0 = w->in_left();
  if (direction == WIN_SCROLL_UP) {
    for (int r = top; r + count <= bottom; ++r)
      for (int c = left; c <= right; ++c) {
        ScrCell v = scr_get_cell(r0 + r + count, c0 + c);
        scr_put_char(r0 + r, c0 + c, v.ch, v.attr);
      }
    scr_fill(r0 + bottom - count + 1, c0 + left, r0 + bottom, c0 + right, ' ', attr);
  } else {
    for (int r = bottom; r - count >= top; --r)
      for (int c = left; c <= right; ++c) {
        ScrCell v = scr_get_cell(r0 + r - count, c0 + c);
        scr_put_char(r0 + r, c0 + c, v.ch, v.attr);
      }
    scr_fill(r0 + top, c0 + left, r0 + top + count - 1, c0 + right, ' ', attr);
  }
  return 0;
}

int win_rows(void) {
  Win* w = active();
  return w ? w->rows() : scr_rows();
}

int win_cols(void) {
  Win* w = active();
  return w ? w->cols() : scr_cols();
}

int win_top(void) {
  Win* w = active();
  return w ? w->in_top() : 0;
}

int win_left(void) {
  Win* w = active();
  return w ? w->in_left() : 0;
}
