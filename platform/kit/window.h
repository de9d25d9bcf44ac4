// Windows over the virtual screen, kept as a stack. Each window remembers the
// cells it covers (its frame, inside and shadow) so that closing it puts back
// what was under it. Window positions (rows and columns) count from 0 inside the
// border; a window without border (WIN_NO_BORDER) uses its whole rectangle.
//
// Handles are small positive integers; 0 means "no window" (a failed open).
//
// Rules:
//  1. The last window opened or activated is the active one; window calls without
//     a handle act on it.
//  2. Closing any window, in any order, restores exactly the cells the screen
//     would hold had that window never been opened: windows above it keep their
//     contents, and the screen under it comes back, including what was drawn
//     directly on the screen beside the windows.
//  3. Activating a window brings it to the top of the stack, in full view.
//  4. A shadow is the strip one row below and two columns right of the window,
//     its characters kept and their attribute set to 8.
//  5. At most WIN_MAX windows are open at once.
#pragma once

#include <cstdarg>
#include <cstdint>

enum : int {
  WIN_MAX = 32,
  WIN_NO_BORDER = -1,   // border style for a window without a frame
};

// Title positions for win_title.
enum : int {
  WIN_TITLE_LEFT = 0,
  WIN_TITLE_CENTRE = 1,
  WIN_TITLE_RIGHT = 2,
  WIN_TITLE_BOTTOM_LEFT = 3,
  WIN_TITLE_BOTTOM_CENTRE = 4,
  WIN_TITLE_BOTTOM_RIGHT = 5,
};

// Scroll directions for win_scroll.
enum : int { WIN_SCROLL_UP = 0, WIN_SCROLL_DOWN = 1 };

struct WinInfo {
  int handle;
  int top, left, bottom, right;   // screen corners, frame included
  int border;                     // box style or WIN_NO_BORDER
  uint8_t border_attr;
  uint8_t text_attr;              // the attribute the window was opened with
  uint8_t attr;                   // current attribute of win_printf
  int rows, cols;                 // size inside the border
  int row, col;                   // win_printf position inside the border
  int shadow;                     // 1 when the window has a shadow
};

// Opens a window at the screen corners, draws its frame and clears its inside
// in text_attr; it becomes the active window. The cursor position is (0, 0).
// Returns the handle, or 0 when the window cannot be had (off the screen, no
// room inside the frame, or WIN_MAX windows open).
int win_open(int top, int left, int bottom, int right, int border, uint8_t border_attr,
             uint8_t text_attr);
// Closes the active window; the window below becomes active. Returns 0, or -1
// when no window is open.
int win_close(void);
// Closes the window `handle` wherever it stands in the stack. Returns 0 or -1.
int win_close_handle(int handle);
// Closes every window (exit routine).
void win_close_all(void);
// Makes `handle` the active window, brought to the top. Returns 0 or -1.
int win_activate(int handle);
int win_active(void);                  // handle of the active window, 0 when none
int win_count(void);
int win_info(int handle, WinInfo* info);   // 0 or -1

// Shadow for the active window (once; a second call does nothing). Returns 0 or -1.
int win_shadow(void);
// Writes a title into the top (or bottom) frame line of the active window.
// Returns 0, or -1 when there is no window or it has no border.
int win_title(const char* title, int position, uint8_t attr);

// Writing inside the active window; text is clipped at the window's right edge.
// They return 0, or -1 when there is no window or the position is outside it.
int win_put_char(int row, int col, uint8_t ch, uint8_t attr);
int win_put_string(int row, int col, const char* text, uint8_t attr);
int win_put_attr(int row, int col, int count, uint8_t attr);   // recolour cells
int win_centre(int row, const char* text, uint8_t attr);
// Fills a row of the window with a character, from col for count cells.
int win_fill_row(int row, int col, int count, uint8_t ch, uint8_t attr);

// Formatted output at the window's cursor in its current attribute. The output
// of vsnprintf (up to WIN_PRINTF_MAX bytes, NUL bytes from "%c" included) is
// interpreted: ESC 'R' n moves to row n, ESC 'C' n to column n, ESC 'A' n sets
// the attribute; 7 rings the bell, 8 moves back one column, 9 moves to the next
// tab stop (every 8 columns), 10 goes to column 0 of the next row, 13 to column 0.
// Text reaching the right edge wraps; past the bottom row the window scrolls up.
// Returns the number of bytes interpreted, or -1 when no window is open.
enum : int { WIN_PRINTF_MAX = 1024 };
int win_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int win_vprintf(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
// The same interpretation for bytes already formatted.
int win_write(const char* bytes, int len);

// Cursor of win_printf.
int win_goto(int row, int col);
void win_where(int* row, int* col);
// Current attribute of win_printf.
void win_set_attr(uint8_t attr);
uint8_t win_attr(void);

// Places the screen's text cursor at the window position (win_goto does not).
int win_cursor_place(int row, int col);

// A horizontal line across the window at `row` in line style `style` (a box
// style), joined by T-pieces into the frame. Returns 0 or -1.
int win_hline(int row, int style, uint8_t attr);
// A vertical line down the window at `col`, joined into the frame.
int win_vline(int col, int style, uint8_t attr);

// Clears the inside of the window in attr and homes the cursor.
int win_clear(uint8_t attr);
// Clears from the cursor to the end of its row in the current attribute.
int win_clear_eol(void);
// Scrolls the region (window positions, inclusive) by count rows; the rows that
// come free are blank in attr.
int win_scroll(int direction, int top, int left, int bottom, int right, int count,
               uint8_t attr);

// Size and place of the active window.
int win_rows(void);
int win_cols(void);
int win_top(void);    // screen row of the first inside row
int win_left(void);   // screen column of the first inside column
