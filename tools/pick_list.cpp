// The multi-column pick list: layout, drawing, keys and mouse.
#include "tools/pick_list.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "app/core/config.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/mouse.h"
#include "platform/kit/screen.h"
#include "tools/dir_chooser.h"

int list_mode = LIST_MODE_FILE;
int tagged_count = 0;
unsigned long tagged_bytes = 0;
int pick_current = 0;

namespace {

constexpr int kContinue = INT_MIN;     // a key that leaves the list running
constexpr int kMaxLongest = SCR_MAX_COLS;
constexpr const char* kIsDirectory = "File is a directory";
// The file manager's command panel: its commands from screen row 6, in the panel
// at columns columns - 21 to columns - 2, each given by its key letter.
constexpr const char kPanelKeys[] = "lgcmdpxsrtuofvy";
constexpr int kPanelFirstRow = 6;

struct Run {
  PickLayout lay;
  char* const* entries;
  int mode;
  int current;
  int first_row;   // the first visible row of the list
  uint8_t normal, bar;
};

int entry_length(const char* e) {
  int n = 0;
  while (n < kMaxLongest + 1 && e[n] != '\0') ++n;
  return n;
}

int rows_total(const Run& r) { return (r.lay.count + r.lay.columns - 1) / r.lay.columns; }
int last_first_row(const Run& r) {
  int most = rows_total(r) - r.lay.height;
  return most > 0 ? most : 0;
}

bool is_directory(const char* e) {
  return std::strchr(e, 24) != nullptr || std::strchr(e, 25) != nullptr;
}
bool is_placeholder(const char* e) { return std::strchr(e, '<') != nullptr; }

// An entry carries a mark only when byte 12 lies inside its text.
bool can_tag(const Run& r, const char* e) {
  if (entry_length(e) <= PICK_TAG_BYTE) return false;
  return r.mode == LIST_MODE_TAG || (!is_directory(e) && !is_placeholder(e));
}
bool is_tagged(const char* e) { return static_cast<uint8_t>(e[PICK_TAG_BYTE]) == PICK_TAGGED; }

// The size of a file-mode entry: the decimal number from byte 14. In the short
// display byte 13 ends the text and the size lies behind it in the entry's buffer.
unsigned long entry_size(const char* e) {
  int i = PICK_SIZE_OFFSET;
  while (i < PICK_FILE_ENTRY_SIZE && e[i] == ' ') ++i;
  unsigned long v = 0;
  for (; i < PICK_FILE_ENTRY_SIZE && e[i] >= '0' && e[i] <= '9'; ++i) {
    unsigned d = static_cast<unsigned>(e[i] - '0');
    if (v > (ULONG_MAX - d) / 10) return ULONG_MAX;
    v = v * 10 + d;
  }
  return v;
}

void draw_total(const Run& r) {
  char text[24];
  std::snprintf(text, sizeof text, "%8lu", tagged_bytes);
  scr_put_string(1, scr_cols() - 24, text, r.normal);
}

void set_tag(const Run& r, char* e, bool on) {
  if (is_tagged(e) == on) return;
  e[PICK_TAG_BYTE] = static_cast<char>(on ? PICK_TAGGED : PICK_UNTAGGED);
  if (on) {
    ++tagged_count;
  } else if (tagged_count > 0) {
    --tagged_count;
  }
  if (r.mode != LIST_MODE_FILE) return;
  unsigned long size = entry_size(e);
  if (on) {
    tagged_bytes = size > ULONG_MAX - tagged_bytes ? ULONG_MAX : tagged_bytes + size;
  } else {
    tagged_bytes = size > tagged_bytes ? 0 : tagged_bytes - size;
  }
  draw_total(r);
}

void keep_visible(Run& r) {
  int row = r.current / r.lay.columns;
  if (row < r.first_row) r.first_row = row;
  if (row >= r.first_row + r.lay.height) r.first_row = row - r.lay.height + 1;
}

void draw(const Run& r) {
  const bool mouse = ms_present() != 0;
  if (mouse) ms_hide();
  const PickLayout& L = r.lay;
  scr_fill(L.top, L.left, L.top + L.height - 1, L.left + L.width - 1, ' ', r.normal);
  const int first = r.first_row * L.columns;
  for (int k = first; k < L.count && k < first + L.columns * L.height; ++k) {
    const int row = L.top + (k - first) / L.columns;
    const int col = L.left + pick_column_x(L, (k - first) % L.columns);
    const uint8_t attr = k == r.current ? r.bar : r.normal;
    const char* e = r.entries[k];
    const int len = entry_length(e);
    scr_fill(row, col, row, col + L.longest - 1, ' ', attr);
    scr_put_text(row, col, e, len < L.longest ? len : L.longest, attr);
  }
  if (mouse) {
    const int rows = scr_rows(), cols = scr_cols();
    if (r.mode == LIST_MODE_TAG) {
      scr_put_char(4, cols - 1, 24, setup_record.list_border_colour);
      scr_put_char(rows - 5, cols - 1, 25, setup_record.list_border_colour);
    } else {
      scr_put_char(3, cols - 22, 24, setup_record.arrow_colour);
      scr_put_char(rows - 3, cols - 22, 25, setup_record.arrow_colour);
    }
    ms_show();
  }
}

void move_right(Run& r) {
  if (r.current + 1 < r.lay.count) ++r.current;
}

// Letter search: the next entry after the current one, wrapping, whose first
// character in upper case is c.
void letter_search(Run& r, int c) {
  for (int step = 1; step < r.lay.count; ++step) {
    int k = (r.current + step) % r.lay.count;
    int first = static_cast<uint8_t>(r.entries[k][0]);
    if (first >= 'a' && first <= 'z') first -= 32;
    if (first == c) {
      r.current = k;
      return;
    }
  }
}

bool movement(Run& r, int key) {
  const int n = r.lay.columns, page = n * r.lay.height, last = r.lay.count - 1;
  switch (key) {
    case KEY_RIGHT: move_right(r); return true;
    case KEY_LEFT: if (r.current > 0) --r.current; return true;
    case KEY_DOWN: if (r.current + n <= last) r.current += n; return true;
    case KEY_UP: if (r.current - n >= 0) r.current -= n; return true;
    case KEY_HOME: r.current = 0; return true;
    case KEY_END: r.current = last; return true;
    case KEY_PGDN:
      r.current = r.current + page <= last ? r.current + page : last;
      r.first_row = r.first_row + r.lay.height <= last_first_row(r) ? r.first_row + r.lay.height
                                                                      : last_first_row(r);
      return true;
    case KEY_PGUP:
      r.current = r.current - page >= 0 ? r.current - page : 0;
      r.first_row = r.first_row - r.lay.height >= 0 ? r.first_row - r.lay.height : 0;
      return true;
    default: return false;
  }
}

// Keys that search by first letter: a character byte that is not 0 and, as a
// signed byte, at most "Z" (so codes above 127 too).
bool searches(int key) {
  int c = kb_char(key);
  return c != 0 && static_cast<signed char>(c) <= 'Z';
}

int file_key(Run& r, int key, bool from_mouse) {
  char* e = r.entries[r.current];
  const int c = kb_char(key);
  if (key == KEY_ESC || c == 27) return PICK_LIST_ESC;
  if (c == ' ' && key != KEY_GREY_PLUS) {
    if (is_directory(e)) {
      show_status(kIsDirectory);
    } else if (can_tag(r, e)) {
      set_tag(r, e, !is_tagged(e));
    }
    return kContinue;
  }
  if (key == KEY_GREY_PLUS || c == 't') {
    if (is_directory(e)) {
      show_status(kIsDirectory);
      return kContinue;
    }
    if (can_tag(r, e)) set_tag(r, e, true);
    if (!from_mouse) move_right(r);
    return kContinue;
  }
  if (key == KEY_GREY_MINUS || c == 'u') {
    if (can_tag(r, e)) set_tag(r, e, false);
    return kContinue;
  }
  if (c == 13) return is_directory(e) || is_placeholder(e) ? PICK_DIRECTORY_KEY : key;
  if (c == 'p') {
    choose_directory(nullptr, 0, 0);
    return KEY_ALT_P;
  }
  if (std::strchr("rsxcvm", c) != nullptr && c != 0) {
    if (!is_directory(e)) return key;
    show_status(kIsDirectory);
    return kContinue;
  }
  if (c != 0 && std::strchr("dobyfgl/\t", c) != nullptr) return key;
  if (key == KEY_ALT_T || key == KEY_ALT_U || key == KEY_ALT_P) return key;
  if (searches(key)) letter_search(r, c);
  return kContinue;
}

int tag_key(Run& r, int key) {
  char* e = r.entries[r.current];
  const int c = kb_char(key);
  if (key == KEY_ESC || c == 27) return PICK_LIST_ESC;
  const bool taggable = can_tag(r, e);
  if ((c == ' ' && key != KEY_GREY_PLUS) || c == 13) {
    if (!taggable) return kContinue;
    set_tag(r, e, !is_tagged(e));
    return PICK_TAG_CHANGED;
  }
  if (key == KEY_GREY_PLUS || c == 't') {
    if (taggable && !is_tagged(e)) {
      set_tag(r, e, true);
      return PICK_TAG_CHANGED;
    }
    move_right(r);
    return kContinue;
  }
  if (key == KEY_GREY_MINUS || c == 'u') {
    if (!taggable) return kContinue;
    set_tag(r, e, false);
    return PICK_TAG_CHANGED;
  }
  if (c != 0 && std::strchr("rsdobROSD", c) != nullptr) return key;
  if (c == '\t' || c == '/') return kContinue;
  if (searches(key)) letter_search(r, c);
  return kContinue;
}

// A left press: the key it stands for (Enter on an entry, which it makes
// current), or kContinue when it only scrolled or hit nothing.
int left_click(Run& r, int row, int col) {
  const int rows = scr_rows(), cols = scr_cols();
  if (row == 0) {
    int key = action_line_key(col);
    return key != 0 ? key : kContinue;
  }
  const int arrow_col = r.mode == LIST_MODE_TAG ? cols - 1 : cols - 22;
  const int up_row = r.mode == LIST_MODE_TAG ? 4 : 3;
  const int down_row = r.mode == LIST_MODE_TAG ? rows - 5 : rows - 3;
  if (col == arrow_col && (row == up_row || row == down_row)) {
    const int n = r.lay.columns;
    if (row == up_row && r.first_row > 0) {
      --r.first_row;
      if (r.current / n >= r.first_row + r.lay.height) r.current -= n;
    } else if (row == down_row && r.first_row < last_first_row(r)) {
      ++r.first_row;
      if (r.current / n < r.first_row) {
        r.current = r.current + n < r.lay.count ? r.current + n : r.lay.count - 1;
      }
    }
    return kContinue;
  }
  const PickLayout& L = r.lay;
  if (row >= L.top && row < L.top + L.height && col >= L.left && col < L.left + L.width) {
    const int x = col - L.left;
    for (int ci = 0; ci < L.columns; ++ci) {
      const int start = pick_column_x(L, ci);
      if (x < start || x >= start + L.longest) continue;
      const int k = (r.first_row + row - L.top) * L.columns + ci;
      if (k >= L.count) return kContinue;
      r.current = k;
      return KEY_ENTER;
    }
    return kContinue;
  }
  if (r.mode == LIST_MODE_FILE && col >= cols - 21 && col <= cols - 2 && row >= kPanelFirstRow &&
      row < kPanelFirstRow + static_cast<int>(sizeof kPanelKeys) - 1) {
    return kb_code_of_char(static_cast<uint8_t>(kPanelKeys[row - kPanelFirstRow]));
  }
  return kContinue;
}

}  // namespace

int pick_layout(PickLayout* layout, int mode, int top, int left, int bottom, int right,
                char* const* entries) {
  *layout = PickLayout{};
  if (entries == nullptr) return -1;
  int count = 0, longest = 0;
  while (entries[count] != nullptr && count < INT_MAX - 1) {
    int len = entry_length(entries[count]);
    if (len > longest) longest = len;
    ++count;
  }
  if (count == 0) return -1;
  const int inset = mode == LIST_MODE_FILE ? 1 : 0;
  top = (top < 0 ? 0 : top) + inset;
  left = (left < 0 ? 0 : left) + inset;
  bottom = (bottom >= scr_rows() ? scr_rows() - 1 : bottom) - inset;
  if (right == -1) {
    right = left + longest + 2 - 1;
  } else {
    right -= inset;
  }
  if (right >= scr_cols()) right = scr_cols() - 1;
  const int w = right - left + 1, h = bottom - top + 1;
  if (h < 1 || w < longest || longest == 0) return -1;
  int n = (w - 2) / (longest + 2);
  if (n < 1) n = 1;
  const int spare = w - n * longest;
  layout->top = top;
  layout->left = left;
  layout->width = w;
  layout->height = h;
  layout->count = count;
  layout->longest = longest;
  layout->columns = n;
  layout->gap = spare / (n + 1);
  layout->margin = (spare % (n + 1)) / 2;
  return 0;
}

int pick_column_x(const PickLayout& layout, int ci) {
  return ci * layout.longest + (ci + 1) * layout.gap + layout.margin;
}

int pick_caps_key(int key, unsigned shift_state) {
  if (!(shift_state & KB_SHIFT_CAPS_LOCK)) return key;
  const int c = kb_char(key);
  if (c >= 'a' && c <= 'z') return (key & 0xFF00) | (c - 32);
  if (c >= 'A' && c <= 'Z') return (key & 0xFF00) | (c + 32);
  return key;
}

int pick_list(int top, int left, int bottom, int right, uint8_t normal_attr, uint8_t bar_attr,
              char* const* entries, int initial, PickBeforeDraw before_draw) {
  Run r{};
  r.mode = list_mode == LIST_MODE_TAG ? LIST_MODE_TAG : LIST_MODE_FILE;
  if (pick_layout(&r.lay, r.mode, top, left, bottom, right, entries) != 0) {
    pick_current = 0;
    return PICK_LIST_ESC;
  }
  r.entries = entries;
  r.normal = normal_attr;
  // A monochrome display shows the bar as the normal attribute reversed.
  r.bar = setup_record.mono_colours == 1
              ? static_cast<uint8_t>(((normal_attr & 0x0F) << 4) | ((normal_attr >> 4) & 0x0F))
              : bar_attr;
  r.current = initial < 0 ? 0 : initial >= r.lay.count ? r.lay.count - 1 : initial;
  r.first_row = 0;
  if (before_draw != nullptr) before_draw();
  int result = kContinue;
  while (result == kContinue) {
    keep_visible(r);
    draw(r);
    pick_current = r.current;
    KbEvent ev{};
    kb_wait_event(&ev);
    int key = 0;
    bool from_mouse = false;
    if (ev.type == KB_EVENT_MOUSE) {
      if (ev.button == MS_RIGHT) {
        key = KEY_ESC;
      } else if (ev.button == MS_LEFT) {
        key = left_click(r, ev.row, ev.col);
        if (key == kContinue) continue;
        from_mouse = true;
      } else {
        continue;
      }
    } else {
      key = pick_caps_key(ev.key, kb_shift_state());
    }
    // The file manager's messages last until the next key; View Tags keeps its
    // totals on the status line, so the tag mode leaves it alone.
    if (r.mode == LIST_MODE_FILE) show_status("");
    if (movement(r, key)) continue;
    result = r.mode == LIST_MODE_FILE ? file_key(r, key, from_mouse) : tag_key(r, key);
  }
  pick_current = r.current;
  return result;
}
