// The description editor: the buffer machine (layout, keys, word wrap, pull-up,
// paragraph reflow) and its window.
#include "tools/editor.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "app/core/config.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "platform/kit/help.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/kit.h"
#include "platform/kit/mouse.h"
#include "platform/kit/screen.h"
#include "platform/kit/window.h"

namespace {

constexpr int kLastRow = EDIT_ROWS - 1;
constexpr int kLastCol = EDIT_COLS - 1;
constexpr int kBlankActionLine = 3;
constexpr const char* kFull = " End of Buffer ";

using Row = std::array<char, EDIT_COLS>;

char* row_at(EditBuffer* b, int r) { return b->cells + r * EDIT_COLS; }
const char* row_at(const EditBuffer* b, int r) { return b->cells + r * EDIT_COLS; }

// The column after a row's last non-blank cell (0 for a blank row).
int row_end(const EditBuffer* b, int r) {
  const char* p = row_at(b, r);
  int n = EDIT_COLS;
  while (n > 0 && p[n - 1] == ' ') --n;
  return n;
}
bool row_blank(const EditBuffer* b, int r) { return row_end(b, r) == 0; }

int text_end(const EditBuffer* b) {
  int n = EDIT_CELLS;
  while (n > 0 && b->cells[n - 1] == ' ') --n;
  return n;
}

void blank_row(EditBuffer* b, int r) { std::memset(row_at(b, r), ' ', EDIT_COLS); }

// The length of the first word of a row (after its leading blanks).
int first_word(const EditBuffer* b, int r) {
  const char* p = row_at(b, r);
  int c = 0;
  while (c < EDIT_COLS && p[c] == ' ') ++c;
  int n = 0;
  while (c + n < EDIT_COLS && p[c + n] != ' ') ++n;
  return n;
}

void clamp_cursor(EditBuffer* b) {
  if (b->row < 0) b->row = 0;
  if (b->row > kLastRow) b->row = kLastRow;
  if (b->col < 0) b->col = 0;
  if (b->col > kLastCol) b->col = kLastCol;
}

// The column after a row's text, as a cursor column.
int end_column(const EditBuffer* b, int r) {
  int e = row_end(b, r);
  return e > kLastCol ? kLastCol : e;
}

// Packs the words from (r, start) to the end of the paragraph again (rule 5).
void reflow(EditBuffer* b, int r, int start) {
  b->reflow_top = b->reflow_bottom = -1;
  if (r < 0 || r > kLastRow || row_blank(b, r)) return;
  if (start < 0) start = 0;
  if (start > EDIT_COLS) start = EDIT_COLS;
  int last = r;
  while (last < kLastRow && !row_blank(b, last + 1)) ++last;

  // The words, in reading order; a row's end ends a word.
  struct Word {
    int pos, len;  // in cells
  };
  std::array<Word, EDIT_CELLS / 2 + 1> words{};
  int count = 0;
  for (int k = r; k <= last; ++k) {
    const char* p = row_at(b, k);
    int c = k == r ? start : 0;
    while (c < EDIT_COLS) {
      while (c < EDIT_COLS && p[c] == ' ') ++c;
      if (c >= EDIT_COLS) break;
      int s = c;
      while (c < EDIT_COLS && p[c] != ' ') ++c;
      words[static_cast<size_t>(count++)] = Word{k * EDIT_COLS + s, c - s};
    }
  }
  // The first word goes on from the text before start when it begins right there.
  const char* first_row = row_at(b, r);
  const bool joined = start > 0 && start < EDIT_COLS && first_row[start - 1] != ' ' &&
                      first_row[start] != ' ';

  std::array<Row, EDIT_ROWS> out{};
  for (Row& row : out) row.fill(' ');
  std::memcpy(out[0].data(), first_row, static_cast<size_t>(start));
  int orow = 0, col = start;
  for (int i = 0; i < count && orow < EDIT_ROWS; ++i) {
    const char* w = b->cells + words[static_cast<size_t>(i)].pos;
    int len = words[static_cast<size_t>(i)].len;
    int sep = col > 0 && out[static_cast<size_t>(orow)][static_cast<size_t>(col - 1)] != ' ' &&
                      !(i == 0 && joined)
                  ? 1
                  : 0;
    if (col + sep + len > EDIT_ROW_TEXT && col > 0) {
      ++orow;
      col = 0;
      sep = 0;
    }
    col += sep;
    // A word longer than a row is broken at the row's end.
    while (len > 0 && orow < EDIT_ROWS) {
      int room = EDIT_ROW_TEXT - col;
      if (room <= 0) {
        ++orow;
        col = 0;
        continue;
      }
      int n = len < room ? len : room;
      std::memcpy(out[static_cast<size_t>(orow)].data() + col, w, static_cast<size_t>(n));
      col += n;
      w += n;
      len -= n;
    }
  }
  if (orow >= EDIT_ROWS) orow = EDIT_ROWS - 1;
  const int used = orow + 1;

  // Rows above stay; the new paragraph; then the rows after the old one.
  std::array<char, EDIT_CELLS> rest{};
  const int tail_rows = kLastRow - last;
  std::memcpy(rest.data(), row_at(b, last + 1 > kLastRow ? kLastRow : last + 1),
              static_cast<size_t>(tail_rows * EDIT_COLS));
  int k = r;
  for (int i = 0; i < used && k < EDIT_ROWS; ++i, ++k)
    std::memcpy(row_at(b, k), out[static_cast<size_t>(i)].data(), EDIT_COLS);
  for (int i = 0; i < tail_rows && k < EDIT_ROWS; ++i, ++k)
    std::memcpy(row_at(b, k), rest.data() + i * EDIT_COLS, EDIT_COLS);
  for (; k < EDIT_ROWS; ++k) blank_row(b, k);
  b->reflow_top = r;
  b->reflow_bottom = r + used - 1 > kLastRow ? kLastRow : r + used - 1;
}

// Rule 4. Before a blank row (a first word of length 0) the row's own paragraph
// is packed again from the column.
void pull_up(EditBuffer* b, int r, int start, bool scroll_lock) {
  if (scroll_lock || r >= kLastRow) return;
  int word = first_word(b, r + 1);
  int blanks = EDIT_COLS - row_end(b, r);
  if (word < blanks) reflow(b, r, start);
}

// Enter in insert mode at (r, c): the text from c moves to the start of a new row
// below, the rows below move down (the last is lost), then the pull-up from the
// new row. False on the last row.
bool split_row(EditBuffer* b, int r, int c, bool scroll_lock) {
  if (r >= kLastRow) return false;
  for (int k = kLastRow; k > r + 1; --k) std::memcpy(row_at(b, k), row_at(b, k - 1), EDIT_COLS);
  char* from = row_at(b, r);
  char* to = row_at(b, r + 1);
  std::memset(to, ' ', EDIT_COLS);
  std::memcpy(to, from + c, static_cast<size_t>(EDIT_COLS - c));
  std::memset(from + c, ' ', static_cast<size_t>(EDIT_COLS - c));
  pull_up(b, r + 1, 0, scroll_lock);
  return true;
}

void move_right(EditBuffer* b) {
  if (b->col < kLastCol) {
    ++b->col;
  } else if (b->row < kLastRow) {
    ++b->row;
    b->col = 0;
  }
}

void move_left(EditBuffer* b) {
  if (b->col > 0) {
    --b->col;
  } else if (b->row > 0) {
    --b->row;
    b->col = end_column(b, b->row);
  }
}

// Removes n cells of the cursor's row at the cursor; blanks enter at its end.
void delete_cells(EditBuffer* b, int n) {
  char* p = row_at(b, b->row);
  const int c = b->col;
  if (n > EDIT_COLS - c) n = EDIT_COLS - c;
  std::memmove(p + c, p + c + n, static_cast<size_t>(EDIT_COLS - c - n));
  std::memset(p + EDIT_COLS - n, ' ', static_cast<size_t>(n));
}

// Opens n blank cells at the cursor; what passes the row's end is lost.
void insert_cells(EditBuffer* b, int n) {
  char* p = row_at(b, b->row);
  const int c = b->col;
  if (n > EDIT_COLS - c) n = EDIT_COLS - c;
  std::memmove(p + c + n, p + c, static_cast<size_t>(EDIT_COLS - c - n));
  std::memset(p + c, ' ', static_cast<size_t>(n));
}

void enter_key(EditBuffer* b, bool scroll_lock) {
  if (b->row >= kLastRow) return;
  if (b->insert) {
    split_row(b, b->row, b->col, scroll_lock);
  }
  ++b->row;
  b->col = 0;
}

// Word wrap after a character filled the row's last column.
void wrap(EditBuffer* b, bool scroll_lock) {
  const int r = b->row;
  if (r >= kLastRow) return;
  const char* p = row_at(b, r);
  int s = kLastCol;
  while (s > 0 && p[s - 1] != ' ') --s;
  if (s == 0) s = kLastCol;  // one word fills the row: only its end moves
  // The next row's text moves one column right, up to its first pair of blanks.
  char* next = row_at(b, r + 1);
  if (!row_blank(b, r + 1)) {
    int j = 0;
    while (j < kLastCol && !(next[j] == ' ' && next[j + 1] == ' ')) ++j;
    std::memmove(next + 1, next, static_cast<size_t>(j));
    next[0] = ' ';
  }
  const bool with_word = b->col >= s;
  split_row(b, r, s, scroll_lock);
  if (with_word) {
    b->row = r + 1;
    b->col -= s;
  }
}

int type_char(EditBuffer* b, int ch, bool scroll_lock) {
  const bool last_cell = b->row == kLastRow && b->col == kLastCol;
  if (last_cell || (b->insert && b->row == kLastRow && row_at(b, kLastRow)[kLastCol - 1] != ' '))
    return EDIT_FULL;
  if (b->insert) insert_cells(b, 1);
  row_at(b, b->row)[b->col] = static_cast<char>(ch);
  if (row_at(b, b->row)[kLastCol] != ' ') wrap(b, scroll_lock);
  move_right(b);
  return EDIT_GOING;
}

void word_right(EditBuffer* b) {
  int p = b->row * EDIT_COLS + b->col;
  while (p < EDIT_CELLS && b->cells[p] != ' ') ++p;
  while (p < EDIT_CELLS && b->cells[p] == ' ') ++p;
  if (p >= EDIT_CELLS) return;
  b->row = p / EDIT_COLS;
  b->col = p % EDIT_COLS;
}

void word_left(EditBuffer* b) {
  int p = b->row * EDIT_COLS + b->col;
  while (p > 0 && b->cells[p - 1] == ' ') --p;
  while (p > 0 && b->cells[p - 1] != ' ') --p;
  b->row = p / EDIT_COLS;
  b->col = p % EDIT_COLS;
}

}  // namespace

void edit_fill(EditBuffer* b, const char* description) {
  std::memset(b->cells, ' ', sizeof b->cells);
  b->row = b->col = 0;
  b->insert = true;
  b->reflow_top = b->reflow_bottom = -1;
  if (!description) return;
  int r = 0, c = 0;
  const char* s = description;
  while (*s && r < EDIT_ROWS) {
    if (*s == ' ') {
      // A blank beyond the one that goes with its word: kept where it fits.
      if (c < EDIT_COLS) row_at(b, r)[c++] = ' ';
      ++s;
      continue;
    }
    int len = 0;
    while (s[len] && s[len] != ' ') ++len;
    const bool blank = s[len] == ' ';
    if (c + len + 1 > EDIT_COLS && c > 0) {
      ++r;
      c = 0;
    }
    // A word longer than a row is broken so that the last column stays blank.
    for (int i = 0; i < len && r < EDIT_ROWS; ++i) {
      if (c >= EDIT_ROW_TEXT) {
        ++r;
        c = 0;
        if (r >= EDIT_ROWS) break;
      }
      row_at(b, r)[c++] = s[i];
    }
    s += len;
    if (blank) {
      if (c < EDIT_COLS) ++c;  // the word's blank (the buffer is blank already)
      ++s;
    }
  }
}

int edit_key(EditBuffer* b, int key, bool scroll_lock) {
  clamp_cursor(b);
  b->reflow_top = b->reflow_bottom = -1;
  switch (key) {
    case KEY_RIGHT: move_right(b); return EDIT_GOING;
    case KEY_LEFT: move_left(b); return EDIT_GOING;
    case KEY_BS:
      if (b->row == 0 && b->col == 0) return EDIT_GOING;
      move_left(b);
      delete_cells(b, 1);
      pull_up(b, b->row, b->col + 1, scroll_lock);
      return EDIT_GOING;
    case KEY_DEL:
      delete_cells(b, 1);
      pull_up(b, b->row, b->col + 1, scroll_lock);
      return EDIT_GOING;
    case KEY_CTRL_BS: {
      const char* p = row_at(b, b->row);
      int k = b->col;
      while (k < EDIT_COLS && p[k] != ' ') ++k;
      while (k < EDIT_COLS && p[k] == ' ') ++k;
      delete_cells(b, k - b->col);
      pull_up(b, b->row, b->col, scroll_lock);
      return EDIT_GOING;
    }
    case KEY_TAB: {
      const int stop = (b->col / 4 + 1) * 4;
      if (stop > kLastCol) {
        enter_key(b, scroll_lock);
        return EDIT_GOING;
      }
      if (b->insert) insert_cells(b, stop - b->col);
      b->col = stop;
      return EDIT_GOING;
    }
    case KEY_SHIFT_TAB:
      if (b->col > 0) {
        b->col = (b->col - 1) / 4 * 4;
      } else if (b->row > 0) {
        --b->row;
        b->col = kLastCol / 4 * 4;
      }
      return EDIT_GOING;
    case KEY_ENTER: enter_key(b, scroll_lock); return EDIT_GOING;
    case KEY_CTRL_Y:
      for (int k = b->row; k < kLastRow; ++k) std::memcpy(row_at(b, k), row_at(b, k + 1), EDIT_COLS);
      blank_row(b, kLastRow);
      return EDIT_GOING;
    case KEY_HOME: b->col = 0; return EDIT_GOING;
    case KEY_END: b->col = end_column(b, b->row); return EDIT_GOING;
    case KEY_UP: if (b->row > 0) --b->row; return EDIT_GOING;
    case KEY_DOWN: if (b->row < kLastRow) ++b->row; return EDIT_GOING;
    case KEY_PGUP: b->row = 0; return EDIT_GOING;
    case KEY_PGDN: b->row = kLastRow; return EDIT_GOING;
    case KEY_CTRL_HOME: b->row = b->col = 0; return EDIT_GOING;
    case KEY_CTRL_END: {
      int p = text_end(b);
      if (p >= EDIT_CELLS) p = EDIT_CELLS - 1;
      b->row = p / EDIT_COLS;
      b->col = p % EDIT_COLS;
      return EDIT_GOING;
    }
    case KEY_CTRL_LEFT: word_left(b); return EDIT_GOING;
    case KEY_CTRL_RIGHT: word_right(b); return EDIT_GOING;
    case KEY_INS: b->insert = !b->insert; return EDIT_GOING;
    case KEY_F3:
      std::memset(b->cells, ' ', sizeof b->cells);
      b->row = b->col = 0;
      return EDIT_GOING;
    case KEY_F4: reflow(b, b->row, 0); return EDIT_GOING;
    case KEY_CTRL_ENTER:
    case KEY_F7: return EDIT_SAVE;
    case KEY_ESC: return EDIT_CANCEL;
    default: break;
  }
  const int ch = kb_char(key);
  if (ch == 27) return EDIT_CANCEL;
  if (ch >= 32 && ch <= 175) return type_char(b, ch, scroll_lock);
  return EDIT_GOING;
}

int edit_text(const EditBuffer* b, char* out, size_t size) {
  const int n = text_end(b);
  if (out && size > 0) {
    size_t k = static_cast<size_t>(n) < size - 1 ? static_cast<size_t>(n) : size - 1;
    std::memcpy(out, b->cells, k);
    out[k] = '\0';
  }
  return n;
}

void edit_tidy_rows(EditBuffer* b) {
  for (int r = 0; r < EDIT_ROWS; ++r) {
    if (r == b->row) continue;
    char* p = row_at(b, r);
    if (p[0] != ' ' || row_blank(b, r)) continue;
    std::memmove(p, p + 1, EDIT_COLS - 1);
    p[kLastCol] = ' ';
  }
}

int edit_unchanged_text(const char* description, char* out, size_t size) {
  EditBuffer b;
  edit_fill(&b, description);
  std::array<char, EDIT_BUFFER_SIZE> text{};
  int n = edit_text(&b, text.data(), text.size());
  if (n > EDIT_KEEP) {
    std::snprintf(text.data() + EDIT_KEEP, text.size() - EDIT_KEEP, "++");
    n = EDIT_KEEP + 2;
  }
  if (out && size > 0) std::snprintf(out, size, "%s", text.data());
  return n;
}

namespace {

void draw_rows(const EditBuffer* b, int top, int bottom, uint8_t attr) {
  for (int r = top; r <= bottom; ++r)
    for (int c = 0; c < EDIT_COLS; ++c)
      win_put_char(r, c, static_cast<uint8_t>(row_at(b, r)[c]), attr);
}

void draw(EditBuffer* b) {
  const SetupRecord& s = setup_record;
  const bool mouse = ms_present() && ms_visible();
  if (mouse) ms_hide();
  if (b->reflow_top >= 0) {
    // The paragraph being reflowed shows in the entry colour until it is done.
    draw_rows(b, b->reflow_top, b->reflow_bottom, s.entry_active_colour);
    kit_refresh();
  }
  edit_tidy_rows(b);
  draw_rows(b, 0, kLastRow, s.dialog_text_colour);
  win_cursor_place(b->row, b->col);
  if (b->insert) {
    scr_cursor_shape(0, 7);
  } else {
    scr_cursor_shape(6, 7);
  }
  scr_cursor_show();
  if (mouse) ms_show();
}

}  // namespace

int edit_description(char* description, size_t size, const char* title) {
  const SetupRecord& s = setup_record;
  push_action_line(kBlankActionLine);
  help_push_category(EDIT_HELP_CATEGORY);
  const int old_support = ms_support();
  int shape_start = 0, shape_end = 0;
  scr_cursor_get_shape(&shape_start, &shape_end);

  EditBuffer b;
  edit_fill(&b, description);

  int result = 0;
  int win = open_shadowed_window(5, 9, 18, 68, s.dialog_border_type, s.dialog_border_colour,
                                 s.dialog_text_colour);
  if (win != 0) {
    show_status("");
    char caption[40];
    std::snprintf(caption, sizeof caption, " Edit %.12s ", title ? title : "");
    win_title(caption, WIN_TITLE_CENTRE, s.dialog_border_colour);
    ms_set_support(MS_SUPPORT_1);
    bool message = false;
    for (;;) {
      draw(&b);
      const int key = kb_wait();
      if (message) {
        show_status("");
        message = false;
      }
      const int got = edit_key(&b, key, (kb_shift_state() & KB_SHIFT_SCROLL_LOCK) != 0);
      if (got == EDIT_FULL) {
        show_status(kFull);
        message = true;
      } else if (got == EDIT_SAVE || got == EDIT_CANCEL) {
        result = got == EDIT_SAVE ? 1 : 0;
        break;
      }
    }
    win_close_handle(win);
    scr_cursor_hide();
    scr_cursor_shape(shape_start, shape_end);
  }

  // A text longer than EDIT_KEEP characters ends with "++" there, saved or not.
  const bool room = description && size > EDIT_KEEP + 2;
  if (room) std::snprintf(description + EDIT_KEEP, size - EDIT_KEEP, "++");
  if (result == 1 && description && size > 0) {
    std::array<char, EDIT_BUFFER_SIZE> text{};
    edit_text(&b, text.data(), text.size());
    std::snprintf(description, size, "%s", text.data());
  }
  if (room) std::snprintf(description + EDIT_KEEP, size - EDIT_KEEP, "++");

  ms_set_support(old_support);
  help_pop_category();
  pop_action_line();
  return result;
}
