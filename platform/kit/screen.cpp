// The virtual PC text screen.
#include "platform/kit/screen.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/kit/kit.h"

namespace {

struct Screen {
  int rows = SCR_DEFAULT_ROWS;
  int cols = SCR_DEFAULT_COLS;
  std::array<ScrCell, SCR_MAX_ROWS * SCR_MAX_COLS> cells{};
  int cursor_row = 0;
  int cursor_col = 0;
  int cursor_visible = 1;
  int shape_start = 6;
  int shape_end = 7;
  int snow_free = 0;
  int mono = 0;
  unsigned generation = 1;
  int invalid = 1;
  Screen() { cells.fill(ScrCell{32, 7}); }
};

Screen g_scr;

// Box characters by style: tl, top, tr, left, right, bl, bottom, br.
constexpr std::array<BoxChars, BOX_STYLE_COUNT> kBoxes = {{
    {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9},  // single
    {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC},  // double
    {0xD5, 0xCD, 0xB8, 0xB3, 0xB3, 0xD4, 0xCD, 0xBE},  // double top, single sides
    {0xD6, 0xC4, 0xB7, 0xBA, 0xBA, 0xD3, 0xC4, 0xBD},  // single top, double sides
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},  // blank
    {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB},  // block
}};

bool on_screen(int row, int col) {
  return row >= 0 && row < g_scr.rows && col >= 0 && col < g_scr.cols;
}

ScrCell& cell(int row, int col) {
  return g_scr.cells[static_cast<size_t>(row * g_scr.cols + col)];
}

void touch() { ++g_scr.generation; }

}  // namespace

int scr_rows(void) { return g_scr.rows; }
int scr_cols(void) { return g_scr.cols; }
int scr_adapter(void) { return SCR_ADAPTER_VGA_COLOUR; }
int scr_video_mode(void) { return 3; }

void scr_max_geometry(int* rows, int* cols) {
  const KitBackendOps* be = kit_get_backend();
  int r = SCR_MAX_ROWS, c = SCR_MAX_COLS;
  if (be && be->max_geometry) be->max_geometry(&r, &c);
  *rows = r;
  *cols = c;
}

int scr_set_geometry(int rows, int cols) {
  if (rows < SCR_MIN_ROWS || rows > SCR_MAX_ROWS || (cols != 80 && cols != 90)) return -1;
  int max_rows = 0, max_cols = 0;
  scr_max_geometry(&max_rows, &max_cols);
  bool always = rows == SCR_DEFAULT_ROWS && cols == SCR_DEFAULT_COLS &&
                kit_backend() != KIT_BACKEND_TERMINAL;
  if (!always && (rows > max_rows || cols > max_cols)) return -1;
  g_scr.rows = rows;
  g_scr.cols = cols;
  g_scr.cells.fill(ScrCell{32, 7});
  g_scr.cursor_row = std::min(g_scr.cursor_row, rows - 1);
  g_scr.cursor_col = std::min(g_scr.cursor_col, cols - 1);
  touch();
  scr_invalidate();
  return 0;
}

void scr_clear(uint8_t attr) {
  std::fill(g_scr.cells.begin(), g_scr.cells.begin() + g_scr.rows * g_scr.cols,
            ScrCell{32, attr});
  touch();
}

void scr_put_char(int row, int col, uint8_t ch, uint8_t attr) {
  if (!on_screen(row, col)) return;
  cell(row, col) = ScrCell{ch, attr};
  touch();
}

void scr_put_text(int row, int col, const char* text, int len, uint8_t attr) {
  if (!text || row < 0 || row >= g_scr.rows) return;
  for (int i = 0; i < len; ++i) {
    int c = col + i;
    if (c >= g_scr.cols) break;
    if (c >= 0) cell(row, c) = ScrCell{static_cast<uint8_t>(text[i]), attr};
  }
  touch();
}

void scr_put_string(int row, int col, const char* text, uint8_t attr) {
  if (!text) return;
  scr_put_text(row, col, text, static_cast<int>(strnlen(text, 4096)), attr);
}

void scr_put_attr(int row, int col, uint8_t attr) {
  if (!on_screen(row, col)) return;
  cell(row, col).attr = attr;
  touch();
}

void scr_fill(int top, int left, int bottom, int right, uint8_t ch, uint8_t attr) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, g_scr.rows - 1);
  right = std::min(right, g_scr.cols - 1);
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) cell(r, c) = ScrCell{ch, attr};
  touch();
}

void scr_fill_attr(int top, int left, int bottom, int right, uint8_t attr) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, g_scr.rows - 1);
  right = std::min(right, g_scr.cols - 1);
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) cell(r, c).attr = attr;
  touch();
}

BoxChars scr_box_chars(int style) {
  if (style < 0 || style >= BOX_STYLE_COUNT) style = BOX_SINGLE;
  return kBoxes[static_cast<size_t>(style)];
}

void scr_box(int top, int left, int bottom, int right, int style, uint8_t attr) {
  if (top > bottom || left > right) return;
  BoxChars b = scr_box_chars(style);
  for (int c = left + 1; c < right; ++c) {
    scr_put_char(top, c, b.top, attr);
    scr_put_char(bottom, c, b.bottom, attr);
  }
  for (int r = top + 1; r < bottom; ++r) {
    scr_put_char(r, left, b.left, attr);
    scr_put_char(r, right, b.right, attr);
  }
  scr_put_char(top, left, b.tl, attr);
  scr_put_char(top, right, b.tr, attr);
  scr_put_char(bottom, left, b.bl, attr);
  scr_put_char(bottom, right, b.br, attr);
}

ScrCell scr_get_cell(int row, int col) {
  if (!on_screen(row, col)) return ScrCell{0, 0};
  return cell(row, col);
}

void scr_get_row_text(int row, char* buf, int size) {
  if (!buf || size <= 0) return;
  int n = 0;
  if (row >= 0 && row < g_scr.rows) {
    for (; n < g_scr.cols && n < size - 1; ++n) buf[n] = static_cast<char>(cell(row, n).ch);
  }
  buf[n] = '\0';
}

void scr_save(ScrImage* image) {
  image->rows = g_scr.rows;
  image->cols = g_scr.cols;
  image->cursor_row = g_scr.cursor_row;
  image->cursor_col = g_scr.cursor_col;
  image->cursor_visible = g_scr.cursor_visible;
  std::copy(g_scr.cells.begin(), g_scr.cells.end(), image->cells);
}

void scr_restore(const ScrImage* image) {
  int rows = std::min(image->rows, g_scr.rows);
  int cols = std::min(image->cols, g_scr.cols);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      cell(r, c) = image->cells[static_cast<size_t>(r * image->cols + c)];
  g_scr.cursor_row = std::clamp(image->cursor_row, 0, g_scr.rows - 1);
  g_scr.cursor_col = std::clamp(image->cursor_col, 0, g_scr.cols - 1);
  g_scr.cursor_visible = image->cursor_visible;
  touch();
}

void scr_save_rect(int top, int left, int bottom, int right, ScrCell* buf) {
  size_t i = 0;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c)
      buf[i++] = on_screen(r, c) ? cell(r, c) : ScrCell{32, 7};
}

void scr_restore_rect(int top, int left, int bottom, int right, const ScrCell* buf) {
  size_t i = 0;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c, ++i)
      if (on_screen(r, c)) cell(r, c) = buf[i];
  touch();
}

void scr_cursor_place(int row, int col) {
  g_scr.cursor_row = std::clamp(row, 0, g_scr.rows - 1);
  g_scr.cursor_col = std::clamp(col, 0, g_scr.cols - 1);
  touch();
}

void scr_cursor_get(int* row, int* col) {
  if (row) *row = g_scr.cursor_row;
  if (col) *col = g_scr.cursor_col;
}

void scr_cursor_hide(void) {
  g_scr.cursor_visible = 0;
  touch();
}

void scr_cursor_show(void) {
  g_scr.cursor_visible = 1;
  touch();
}

int scr_cursor_visible(void) { return g_scr.cursor_visible; }

void scr_cursor_shape(int start, int end) {
  g_scr.shape_start = start & 0x1F;
  g_scr.shape_end = end & 0x1F;
  touch();
}

void scr_cursor_get_shape(int* start, int* end) {
  if (start) *start = g_scr.shape_start;
  if (end) *end = g_scr.shape_end;
}

uint8_t scr_attr_under_cursor(void) { return cell(g_scr.cursor_row, g_scr.cursor_col).attr; }

void scr_set_snow_free(int on) { g_scr.snow_free = on ? 1 : 0; }

void scr_set_mono_map(int on) {
  g_scr.mono = on ? 1 : 0;
  touch();
  scr_invalidate();
}

uint8_t scr_map_attr(uint8_t attr) {
  if (!g_scr.mono) return attr;
  // A monochrome display knows normal, bright, reverse and underline: keep the
  // blink and intensity bits, and make a lit background reverse video.
  uint8_t blink = attr & 0x80, bright = attr & 0x08;
  uint8_t bg = (attr >> 4) & 0x07, fg = attr & 0x07;
  if (bg != 0) return static_cast<uint8_t>(blink | 0x70);
  return static_cast<uint8_t>(blink | bright | (fg ? 0x07 : 0x00));
}

unsigned scr_generation(void) { return g_scr.generation; }

void scr_invalidate(void) {
  g_scr.invalid = 1;
  touch();
}

int scr_take_invalidate(void) {
  int r = g_scr.invalid;
  g_scr.invalid = 0;
  return r;
}

const ScrCell* scr_cells(void) { return g_scr.cells.data(); }
