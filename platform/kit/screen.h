// The virtual PC text screen: a grid of cells, each a CP437 character byte and a
// PC text attribute (low nibble foreground, high nibble background, bit 7 blink,
// shown as a bright background). Everything the program draws goes here; the
// backend (platform/kit/kit.h) shows it on the terminal at each key wait or at an
// explicit kit_refresh().
//
// Positions are absolute screen rows and columns from 0. Writes outside the screen
// are clipped, never an error. The screen is 80 or 90 columns by 21 to 60 rows;
// 25 x 80 is what the screen starts with.
//
// Rules:
//  1. scr_rows() is in [SCR_MIN_ROWS, SCR_MAX_ROWS], scr_cols() is 80 or 90.
//  2. A geometry is granted only when the backend's terminal can show it whole;
//     a refused geometry leaves the screen as it was.
//  3. A changed geometry clears the screen in attribute 7.
#pragma once

#include <cstdint>

enum : int {
  SCR_MIN_ROWS = 21,
  SCR_MAX_ROWS = 60,
  SCR_MAX_COLS = 90,
  SCR_DEFAULT_ROWS = 25,
  SCR_DEFAULT_COLS = 80,
};

// Adapter kinds as scr_adapter() reports them.
enum : int {
  SCR_ADAPTER_MDA = 1,
  SCR_ADAPTER_CGA = 2,
  SCR_ADAPTER_EGA = 3,
  SCR_ADAPTER_VGA_MONO = 4,
  SCR_ADAPTER_VGA_COLOUR = 5,
};

// Box (border) styles. The number is the one stored in the configuration's
// border types; values above BOX_BLOCK draw as BOX_SINGLE.
enum : int {
  BOX_SINGLE = 0,        // single line all round
  BOX_DOUBLE = 1,        // double line all round
  BOX_DOUBLE_TOP = 2,    // double top and bottom, single sides
  BOX_SINGLE_TOP = 3,    // single top and bottom, double sides
  BOX_BLANK = 4,         // blanks in the border attribute
  BOX_BLOCK = 5,         // full block character 219
  BOX_STYLE_COUNT = 6,
};

struct ScrCell {
  uint8_t ch;    // CP437 character
  uint8_t attr;  // PC text attribute
};

// A whole-screen save: cells, geometry and cursor. Plain data; the caller owns it.
struct ScrImage {
  int rows;
  int cols;
  int cursor_row;
  int cursor_col;
  int cursor_visible;
  ScrCell cells[SCR_MAX_ROWS * SCR_MAX_COLS];
};

// The eight box characters of a style: top-left, top, top-right, side-left,
// side-right, bottom-left, bottom, bottom-right.
struct BoxChars {
  uint8_t tl, top, tr, left, right, bl, bottom, br;
};

// Geometry and adapter.
int scr_rows(void);
int scr_cols(void);
int scr_adapter(void);                 // always SCR_ADAPTER_VGA_COLOUR here
int scr_video_mode(void);              // BIOS video mode: 3 (colour text)
// Asks for rows x cols. Returns 0 when granted, -1 when refused (bad values or
// a terminal too small to show it).
int scr_set_geometry(int rows, int cols);
// Largest geometry the backend could grant now (for rows and columns).
void scr_max_geometry(int* rows, int* cols);

// Drawing.
void scr_clear(uint8_t attr);
void scr_put_char(int row, int col, uint8_t ch, uint8_t attr);
void scr_put_string(int row, int col, const char* text, uint8_t attr);   // stops at NUL
void scr_put_text(int row, int col, const char* text, int len, uint8_t attr);
void scr_put_attr(int row, int col, uint8_t attr);                       // attribute only
void scr_fill(int top, int left, int bottom, int right, uint8_t ch, uint8_t attr);
void scr_fill_attr(int top, int left, int bottom, int right, uint8_t attr);
// Draws the frame of the rectangle (its inside is left alone).
// Requires: top < bottom and left < right for a visible frame.
void scr_box(int top, int left, int bottom, int right, int style, uint8_t attr);
BoxChars scr_box_chars(int style);

// Reading back.
ScrCell scr_get_cell(int row, int col);   // {0, 0} outside the screen
// Copies row `row` as CP437 text (cols bytes, NUL-terminated) into buf.
// Requires: size >= scr_cols() + 1 for the whole row.
void scr_get_row_text(int row, char* buf, int size);

// Whole-screen save and restore (restore keeps the current geometry; cells of an
// image of another geometry are copied where both have them).
void scr_save(ScrImage* image);
void scr_restore(const ScrImage* image);

// Rectangle save and restore: cells row by row into buf, which must hold
// (bottom - top + 1) * (right - left + 1) cells. Off-screen cells read as {32, 7}
// and are not written back.
void scr_save_rect(int top, int left, int bottom, int right, ScrCell* buf);
void scr_restore_rect(int top, int left, int bottom, int right, const ScrCell* buf);

// Cursor.
void scr_cursor_place(int row, int col);
void scr_cursor_get(int* row, int* col);
void scr_cursor_hide(void);
void scr_cursor_show(void);
int scr_cursor_visible(void);
// Cursor shape as start and end scan lines (as interrupt 10h function 1 takes
// them); a start line of 0 with end 7 or more is a block.
void scr_cursor_shape(int start, int end);
void scr_cursor_get_shape(int* start, int* end);
uint8_t scr_attr_under_cursor(void);

// Display options. Snow-free output has no effect off a CGA; monochrome mapping
// turns colour attributes into the ones a monochrome display can show.
void scr_set_snow_free(int on);
void scr_set_mono_map(int on);
uint8_t scr_map_attr(uint8_t attr);    // the attribute as drawn with the options

// Incremented by every change to a cell, the geometry or the cursor; the backend
// redraws when it moves.
unsigned scr_generation(void);
// Set when the terminal must be fully repainted (after a resize or a child
// program); the backend clears it.
void scr_invalidate(void);

// Backend side: the cells of the current geometry, row by row, and whether a
// full repaint was asked for since the last call (the call clears the request).
const ScrCell* scr_cells(void);
int scr_take_invalidate(void);
