#include "lists/search_results.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/core/config.h"
#include "app/core/quit.h"
#include "app/core/runstate.h"
#include "app/core/screen.h"
#include "app/core/shell.h"
#include "app/core/status.h"
#include "engine/db.h"
#include "lists/search.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos.h"
#include "platform/kit/help.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/screen.h"
#include "platform/kit/window.h"
#include "tables/tables.h"
#include "tables/values.h"
#include "tags/tag_set.h"

namespace {

constexpr uint8_t kTagMark = 4;
constexpr int kLinesMarkCol = 12;  // the mark's column over another screen's lines
constexpr int kDetailsOnLine = 8292;  // 'd', as list_mouse_wait gives a click on the left border

struct State {
  int win_results = 0, win_bottom = 0, win_detail = 0;
  int rows = 0, cols = 0;           // inside of the results window
  int top = 0, left = 0;            // screen position of the inside
  int file = -1;                    // QuScreen.tmp
  char path[96] = "";
  size_t record_size = 0;
  int pages = 0;                    // pages saved in QuScreen.tmp
  int view = 0;                     // the page shown (0: the live page, not saved yet)
  std::vector<ResultSlot> slots;    // the entries of the page shown
  int count = 0;                    // entries on it
  int used = 0;                     // lines used on it
  int cur = 0;                      // current entry
  bool tag_all = false;
  bool limit_beeped = false;
  bool stopped = false;
  // Over another screen's lines (results_window_on_lines): the cells the marks
  // cover, one per entry.
  bool on_lines = false;
  std::vector<ScrCell> under;
};
State st;

const SetupRecord& S() { return setup_record; }

// The windows of the results span the screen's width and leave the status line
// free, so they have no shadow.
int open_window(int top, int left, int bottom, int right, int border, uint8_t border_attr, uint8_t text_attr) {
  int win = win_open(top, left, bottom, right, border, border_attr, text_attr);
  if (!win) show_status("Not enough memory");
  return win;
}

// ---- Tags ----

bool is_tagged(const ResultSlot& s) {
  char name[TAG_SLOT_SIZE + 1];
  std::snprintf(name, sizeof name, "%s", s.name);
  return find_tag(name, sizeof name) > 0;
}

void draw_mark(ResultSlot& s) {
  s.mark = is_tagged(s) ? kTagMark : ' ';
  win_activate(st.win_results);
  if (st.on_lines) {
    const ScrCell under = st.under[static_cast<size_t>(&s - st.slots.data())];
    win_put_char(s.row, kLinesMarkCol, s.mark == kTagMark ? kTagMark : under.ch, under.attr);
    return;
  }
  win_put_char(s.row, 0, s.mark, S().list_text_colour);
}

// Adds the entry's name to the tag set; false when the set is full (the error
// signal has sounded).
bool tag(ResultSlot& s) {
  if (!is_tagged(s)) {
    char name[TAG_SLOT_SIZE + 1];
    std::snprintf(name, sizeof name, "%s", s.name);
    if (add_tag(name, sizeof name) == 0) {
      st.limit_beeped = true;
      draw_mark(s);
      return false;
    }
  }
  draw_mark(s);
  return true;
}

void untag(ResultSlot& s) {
  char name[TAG_SLOT_SIZE + 1];
  std::snprintf(name, sizeof name, "%s", s.name);
  remove_tag(name, sizeof name);
  draw_mark(s);
}

void toggle(ResultSlot& s) {
  if (is_tagged(s))
    untag(s);
  else
    tag(s);
}

// Tags every entry of the page; at the limit the error signal sounds once and the
// rest stays as it is.
void tag_page() {
  for (int i = 0; i < st.count; ++i) {
    ResultSlot& s = st.slots[i];
    if (is_tagged(s)) continue;
    if (tag_count >= TAG_LIMIT) {
      if (!st.limit_beeped) error_beep();
      st.limit_beeped = true;
      st.tag_all = false;
      break;
    }
    if (!tag(s)) break;
  }
}

void on_tag_limit(bool refused) {
  // The set has just become full: the mode that tags every result ends, with the
  // error signal when it was on (a refused add has sounded it already).
  if (!refused && st.tag_all) {
    error_beep();
    st.limit_beeped = true;
  }
  st.tag_all = false;
}

// ---- Drawing ----

// Writes a result text at the page row, clipped at the window's right edge.
void draw_text(int row, const ResultText& t) {
  uint8_t attr = S().list_text_colour;
  int col = 1;
  for (int i = 0; i < t.length && row < st.rows; ++i) {
    const uint8_t c = static_cast<uint8_t>(t.bytes[i]);
    if (c == 0x1B && i + 2 < t.length && t.bytes[i + 1] == 'A') {
      attr = static_cast<uint8_t>(t.bytes[i + 2]);
      i += 2;
      continue;
    }
    if (c == '\n') {
      ++row;
      col = 1;
      continue;
    }
    if (col < st.cols) win_put_char(row, col, c, attr);
    ++col;
  }
}

void highlight(bool on) {
  if (st.cur < 0 || st.cur >= st.count) return;
  win_activate(st.win_results);
  const uint8_t attr = on ? S().list_bar_colour : S().list_title_colour;
  win_put_attr(st.slots[st.cur].row, st.on_lines ? 0 : 1, 12, attr);
}

// The page number on the results window's lower frame, from the second page on
// (the detail window may cover the rows below).
void show_page_number(int page) {
  win_activate(st.win_results);
  const BoxChars box = scr_box_chars(S().list_border_type);
  char filler[16];
  std::memset(filler, box.bottom, 12);
  filler[12] = '\0';
  win_title(filler, WIN_TITLE_BOTTOM_RIGHT, S().list_border_colour);
  if (page >= 2) {
    char text[24];
    std::snprintf(text, sizeof text, " Page %d ", page);
    win_title(text, WIN_TITLE_BOTTOM_RIGHT, S().list_title_colour);
  }
}

void clear_page() {
  win_activate(st.win_results);
  win_clear(S().list_text_colour);
  std::fill(st.slots.begin(), st.slots.end(), ResultSlot{});
  st.count = 0;
  st.used = 0;
  st.cur = 0;
}

// ---- QuScreen.tmp ----

void save_page(int page) {
  std::vector<uint8_t> rec(st.record_size, 0);
  rec[0] = static_cast<uint8_t>(st.count & 0xFF);
  rec[1] = static_cast<uint8_t>(st.count >> 8);
  std::memcpy(rec.data() + 2, st.slots.data(), st.slots.size() * sizeof(ResultSlot));
  std::vector<ScrCell> cells(static_cast<size_t>(st.rows) * st.cols);
  scr_save_rect(st.top, st.left, st.top + st.rows - 1, st.left + st.cols - 1, cells.data());
  std::memcpy(rec.data() + 2 + st.slots.size() * sizeof(ResultSlot), cells.data(), cells.size() * sizeof(ScrCell));
  size_t done = 0;
  if (dos_seek(st.file, static_cast<int32_t>((page - 1) * st.record_size), DOS_SEEK_SET, nullptr) == DOS_OK)
    dos_write(st.file, rec.data(), rec.size(), &done);
}

bool load_page(int page) {
  if (page < 1 || page > st.pages) return false;
  std::vector<uint8_t> rec(st.record_size, 0);
  size_t done = 0;
  if (dos_seek(st.file, static_cast<int32_t>((page - 1) * st.record_size), DOS_SEEK_SET, nullptr) != DOS_OK ||
      dos_read(st.file, rec.data(), rec.size(), &done) != DOS_OK || done != rec.size())
    return false;
  int count = rec[0] | (rec[1] << 8);
  if (count > st.rows) count = st.rows;
  std::memcpy(st.slots.data(), rec.data() + 2, st.slots.size() * sizeof(ResultSlot));
  std::vector<ScrCell> cells(static_cast<size_t>(st.rows) * st.cols);
  std::memcpy(cells.data(), rec.data() + 2 + st.slots.size() * sizeof(ResultSlot), cells.size() * sizeof(ScrCell));
  scr_restore_rect(st.top, st.left, st.top + st.rows - 1, st.left + st.cols - 1, cells.data());
  st.count = count;
  st.view = page;
  for (int i = 0; i < st.count; ++i) {
    ResultSlot& s = st.slots[i];
    s.name[sizeof s.name - 1] = '\0';
    if (s.row >= st.rows) s.row = static_cast<uint8_t>(st.rows - 1);
    draw_mark(s);  // the tags may have changed since the page was saved
  }
  show_page_number(page);
  return true;
}

// ---- The detail window ----

void close_detail() {
  if (!st.win_detail) return;
  win_close_handle(st.win_detail);
  st.win_detail = 0;
  win_activate(st.win_results);
}

void show_detail(const ResultSlot& s) {
  const SetupRecord& set = S();
  if (!st.win_detail) {
    st.win_detail = open_window(list_bottom_row + 1, 0, status_row - 1, scr_cols() - 1, set.list_border_type,
                                set.list_border_colour, set.list_text_colour);
    if (!st.win_detail) return;
  }
  win_activate(st.win_detail);
  win_clear(set.list_text_colour);
  char stored[TAG_SLOT_SIZE];
  const int ext = ext_split_name(s.name, stored, sizeof stored);
  const char* key[2] = {stored, nullptr};
  char buf[2048];
  const char* f[6] = {};
  bool found = false;
  if (file_db && ix_bbsfiles && db_find(file_db, ix_bbsfiles, key) == 2) {
    // The record of this name with this extension, else the first of the name.
    bool first = true;
    do {
      const char* g[6] = {};
      char b[2048];
      if (db_read(file_db, ix_bbsfiles, g, b, sizeof b) != 1 || !g[1] || !ascii_iequal(g[1], stored)) break;
      FileStamp t{};
      stamp_unpack(g[2] ? g[2] : "", &t);
      if (first || t.ext_code == ext) {
        std::memcpy(buf, b, sizeof buf);
        for (int i = 0; i < 6; ++i) f[i] = g[i] ? buf + (g[i] - b) : nullptr;
        found = true;
        if (t.ext_code == ext) break;
      }
      first = false;
    } while (db_next(file_db, ix_bbsfiles) == 1);
  }
  if (!found) {
    win_printf("%-12.12s Not in the file database", s.name);
    win_activate(st.win_results);
    return;
  }
  FileStamp stamp{};
  stamp_unpack(f[2] ? f[2] : "", &stamp);
  uint16_t sources = 0;
  unpack_source_set(f[3] ? f[3] : "", &sources);
  char full[16];
  ext_join_name(f[1], stamp.ext_code, full, sizeof full);
  win_goto(0, 0);
  win_printf("%-12.12s ", full);
  win_printf("%7lu  %.2d-%.2d-%.2d\n", static_cast<unsigned long>(stamp.size), stamp.month, stamp.day,
             stamp_yy(stamp));
  for (int n = 1; n < SOURCE_TABLE_SIZE && source_table[n]; ++n)
    if (sources & source_bit(n)) win_printf("%s ", source_table[n]);
  CatalogueEntry cat{};
  if (catalogue_holds(stored, stamp.ext_code, &cat, nullptr)) {
    win_goto(0, 34);
    win_printf("Cataloged on %s", cat.volume);
    if (stamp.ext_code == EXT_GIF || std::strstr(full, ".JPG")) {
      win_goto(1, 34);
      win_printf("Resolution %s", cat.comment);
    }
  }
  if (stamp.conference != 0) {
    const char* label = reinterpret_cast<const char*>(area_label_copy) + 5 * (stamp.conference & 15);
    win_goto(1, win_cols() - 7);
    win_printf("%.4s", label);
  }
  win_activate(st.win_results);
}

// ---- Moving ----

int entry_at_line(int line) {
  for (int i = 0; i < st.count; ++i)
    if (line >= st.slots[i].row && line < st.slots[i].row + st.slots[i].lines) return i;
  return -1;
}

enum Move { MOVED, STAYED, NEXT_PAGE };

// The upper-case letter of a typed key (or of a click on the action line, which
// gives the plain character code), 0 for keys that are no letter.
int letter(int key) {
  const char c = ascii_upper(static_cast<char>(kb_char(key)));
  return c >= 'A' && c <= 'Z' ? c : 0;
}

Move page_down(bool more) {
  if (st.view < st.pages) {
    load_page(st.view + 1);
    st.cur = 0;
    return MOVED;
  }
  return more ? NEXT_PAGE : STAYED;
}

Move page_up() {
  if (st.view <= 1) return STAYED;
  load_page(st.view - 1);
  st.cur = 0;
  return MOVED;
}

Move move_down(bool more) {
  if (st.cur + 1 < st.count) {
    ++st.cur;
    return MOVED;
  }
  return page_down(more);
}

void move_up() {
  if (st.cur > 0) {
    --st.cur;
    return;
  }
  if (st.view > 1) {
    load_page(st.view - 1);
    st.cur = st.count - 1;
  }
}

void catalogue_action(const ResultSlot& s, int action) {
  char stored[TAG_SLOT_SIZE];
  const int ext = ext_split_name(s.name, stored, sizeof stored);
  if (!catalogue_holds(stored, ext, nullptr, nullptr)) {
    error_beep();
    return;
  }
  catalog_file_action(nullptr, 0, action);
  win_activate(st.win_results);
}

}  // namespace

int results_first_row() { return 1; }
int results_last_row() { return list_bottom_row; }

bool results_begin() {
  st = State{};
  const SetupRecord& s = S();
  const int cols = scr_cols();
  st.win_bottom = open_window(list_bottom_row + 1, 0, status_row - 1, cols - 1, WIN_NO_BORDER, s.list_text_colour,
                              s.list_text_colour);
  st.win_results =
      open_window(1, 0, list_bottom_row, cols - 1, s.list_border_type, s.list_border_colour, s.list_text_colour);
  if (!st.win_results || !st.win_bottom) {
    if (st.win_results) win_close_handle(st.win_results);
    if (st.win_bottom) win_close_handle(st.win_bottom);
    st = State{};
    return false;
  }
  char title[40];
  std::snprintf(title, sizeof title, " %s ", search_terms.primary);
  win_title(title, WIN_TITLE_CENTRE, s.list_title_colour);
  WinInfo info{};
  win_info(st.win_results, &info);
  st.rows = info.rows;
  st.cols = info.cols;
  st.top = info.top + 1;
  st.left = info.left + 1;
  st.slots.assign(static_cast<size_t>(st.rows), ResultSlot{});
  st.record_size = 2 + st.slots.size() * sizeof(ResultSlot) + static_cast<size_t>(st.rows) * st.cols * sizeof(ScrCell);
  std::snprintf(st.path, sizeof st.path, "%.30s\\QuScreen.tmp", s.filedb_dir);
  if (dos_create(st.path, 0, 0, &st.file) != DOS_OK) quit_program(46);
  push_action_line(5);
  help_push_category(204);
  set_tag_limit_handler(on_tag_limit);
  win_activate(st.win_results);
  return true;
}

int show_result(const FoundEntry& entry) {
  if (st.stopped || !st.win_results) return 1;
  FileStamp stamp{};
  stamp_unpack(entry.stamp ? entry.stamp : "", &stamp);
  ResultSlot slot{};
  ext_join_name(entry.filename ? entry.filename : "", stamp.ext_code, slot.name, sizeof slot.name);
  ResultText text;
  format_result(slot.name, entry.description, scr_cols(), S().list_text_colour, S().list_title_colour, &text);
  int lines = text.lines < st.rows ? text.lines : st.rows;
  if (st.used + lines > st.rows && st.count > 0) {
    // The page is full: number it, keep it and let the user look at it.
    ++st.pages;
    st.view = st.pages;
    show_page_number(st.pages);
    save_page(st.pages);
    if (results_window(true) == RESULTS_STOP) {
      st.stopped = true;
      return 1;
    }
    clear_page();
    st.view = 0;
    show_page_number(st.pages + 1);
  }
  win_activate(st.win_results);
  slot.lines = static_cast<uint8_t>(lines);
  slot.row = static_cast<uint8_t>(st.used);
  draw_text(st.used, text);
  ResultSlot& s = st.slots[st.count++];
  s = slot;
  st.used += lines;
  if (st.tag_all) {
    if (tag_count >= TAG_LIMIT) {
      error_beep();
      st.tag_all = false;
    } else {
      tag(s);
    }
  }
  draw_mark(s);
  return 0;
}

int results_window(bool more_to_come) {
  if (!st.win_results || st.count == 0) return RESULTS_NEXT;
  if (st.cur >= st.count) st.cur = st.count - 1;
  bool lock = setup_record.result_detail_pane == 1;
  int result = RESULTS_STOP;
  for (;;) {
    highlight(true);
    if (lock) show_detail(st.slots[st.cur]);
    win_activate(st.win_results);
    int line = -1;
    int key = list_mouse_wait(&line);
    highlight(false);
    st.limit_beeped = false;
    bool in_detail = lock;
    if (key == kDetailsOnLine || letter(key) == 'D') {
      if (line >= 0) {
        int at = entry_at_line(line);
        if (at >= 0) st.cur = at;
      }
      if (lock) continue;
      highlight(true);
      show_detail(st.slots[st.cur]);
      key = list_mouse_wait(&line);
      close_detail();
      highlight(false);
      in_detail = true;
    }
    if (key == KEY_ENTER && line >= 0) {  // a click on an entry
      int at = entry_at_line(line);
      if (at < 0) continue;
      st.cur = at;
      toggle(st.slots[st.cur]);
      continue;
    }
    ResultSlot& s = st.slots[st.cur];
    Move moved = STAYED;
    int leave = -1;  // over another screen's lines: a move its caller makes
    switch (key) {
      case KEY_ESC:
        close_detail();
        return RESULTS_STOP;
      case KEY_UP:
        if (st.on_lines && st.cur == 0) {
          leave = RESULTS_PREVIOUS;
          st.cur = -1;
          break;
        }
        move_up();
        break;
      case KEY_DOWN:
        moved = move_down(more_to_come);
        break;
      case KEY_PGUP:
        if (st.on_lines) {
          leave = RESULTS_PREVIOUS;
          st.cur = 0;
          break;
        }
        page_up();
        break;
      case KEY_PGDN:
        moved = page_down(more_to_come);
        break;
      case KEY_CTRL_HOME:
        if (st.on_lines) leave = RESULTS_FIRST;
        if (st.view > 1) load_page(1);
        st.cur = 0;
        break;
      case KEY_CTRL_END:
        if (st.on_lines) leave = RESULTS_LAST;
        if (st.view < st.pages) load_page(st.pages);
        st.cur = 0;
        break;
      case KEY_ENTER:
        toggle(s);
        if (in_detail) moved = move_down(more_to_come);
        break;
      case KEY_SPACE:
        toggle(s);
        break;
      case KEY_GREY_PLUS:
        if (tag(s)) moved = move_down(more_to_come);
        break;
      case KEY_GREY_MINUS:
        untag(s);
        break;
      case KEY_ALT_T:
        tag_page();
        break;
      case KEY_CTRL_T:
        st.tag_all = true;
        tag_page();
        break;
      case KEY_ALT_U:
        for (int i = 0; i < st.count; ++i) untag(st.slots[i]);
        break;
      default:
        switch (letter(key)) {
          case 'T':
            if (tag(s)) moved = move_down(more_to_come);
            break;
          case 'U':
            untag(s);
            break;
          case 'L':
            lock = !lock;
            setup_record.result_detail_pane = lock ? 1 : 0;
            if (!lock) close_detail();
            break;
          case 'X':
            catalogue_action(s, ACTION_EXTRACT);
            break;
          case 'C':
            catalogue_action(s, ACTION_COPY);
            break;
          case 'V':
            catalogue_action(s, ACTION_VIEW);
            break;
          default:
            break;
        }
        break;
    }
    if (moved == NEXT_PAGE) {
      result = RESULTS_NEXT;
      break;
    }
    if (leave >= 0) {
      result = leave;
      break;
    }
  }
  close_detail();
  return result;
}

int results_window_on_lines(int win, const ScreenEntry* entries, int count, int* current, bool* tag_all) {
  WinInfo info{};
  if (count <= 0 || win_info(win, &info) != 0) return RESULTS_STOP;
  // A search may be showing its pages below (the viewer opened from its V key):
  // its state waits here and comes back unchanged.
  State search = std::move(st);
  st = State{};
  st.on_lines = true;
  st.win_results = win;
  st.rows = info.rows;
  st.cols = info.cols;
  const int border = info.border == WIN_NO_BORDER ? 0 : 1;
  st.top = info.top + border;
  st.left = info.left + border;
  st.slots.assign(static_cast<size_t>(st.rows), ResultSlot{});
  st.under.assign(static_cast<size_t>(st.rows), ScrCell{' ', S().list_text_colour});
  for (int i = 0; i < count && i < st.rows; ++i) {
    ResultSlot& s = st.slots[static_cast<size_t>(i)];
    std::snprintf(s.name, sizeof s.name, "%.12s", entries[i].name);
    s.lines = 1;
    s.row = static_cast<uint8_t>(entries[i].line < 0 ? 0 : entries[i].line >= st.rows ? st.rows - 1 : entries[i].line);
    st.under[static_cast<size_t>(i)] = scr_get_cell(st.top + s.row, st.left + kLinesMarkCol);
    ++st.count;
  }
  st.cur = *current < 0 || *current >= st.count ? st.count - 1 : *current;
  st.tag_all = *tag_all;
  set_tag_limit_handler(on_tag_limit);
  for (int i = 0; i < st.count; ++i) draw_mark(st.slots[static_cast<size_t>(i)]);
  if (st.tag_all) tag_page();
  const int result = results_window(true);
  *current = st.cur < 0 ? -1 : 0;
  *tag_all = st.tag_all;
  st = std::move(search);
  set_tag_limit_handler(st.win_results ? on_tag_limit : nullptr);
  win_activate(win);
  return result;
}

void results_end(bool stopped) {
  if (!st.win_results) return;
  if (!stopped && !st.stopped && st.count > 0 && st.view == 0) {
    show_status("No more filenames");
    ++st.pages;
    st.view = st.pages;
    show_page_number(st.pages);
    save_page(st.pages);
    results_window(false);
  }
  close_detail();
  set_tag_limit_handler(nullptr);
  help_pop_category();
  pop_action_line();
  win_close_handle(st.win_results);
  win_close_handle(st.win_bottom);
  if (st.file >= 0) {
    dos_close(st.file);
    dos_delete(st.path);
  }
  st = State{};
}
