#include "catalog/record_list.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/core/config.h"
#include "app/core/status.h"
#include "engine/db.h"
#include "platform/kit/form.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/screen.h"
#include "platform/kit/window.h"

namespace {

bool in_list(const RecordList& list, const ListRecord& rec) {
  return !list.belongs || list.belongs(rec, list.ctx);
}

bool same_record(const ListRecord& a, const ListRecord& b) {
  if (a.count != b.count) return false;
  for (int i = 0; i < a.count; ++i)
    if (a.v[static_cast<size_t>(i)] != b.v[static_cast<size_t>(i)]) return false;
  return true;
}

// One step of the index in dir, staying in the list: a step that leaves it is
// taken back. Fills rec (may be null) with the record reached.
bool raw_step(RecordList* list, int dir, ListRecord* rec) {
  const int r = dir > 0 ? db_next(list->db, list->ix) : db_prev(list->db, list->ix);
  ListRecord got;
  if (r == 1 && read_list_record(list->db, list->ix, &got) && in_list(*list, got)) {
    if (rec) *rec = got;
    return true;
  }
  if (r != -1) {
    if (dir > 0)
      db_prev(list->db, list->ix);
    else
      db_next(list->db, list->ix);
  }
  return false;
}

void draw_line(const RecordList& list, int line, const ListRecord& rec, bool bar) {
  char text[256] = "";
  if (list.format) list.format(rec, text, sizeof text, list.ctx);
  const uint8_t attr = bar ? list.bar_attr : list.text_attr;
  win_fill_row(line, 0, win_cols(), ' ', attr);
  win_put_string(line, 0, text, attr);
}

// The bar moves from its line to `line` (both drawn).
void move_bar(RecordList* list, int line, const ListRecord& old_bar) {
  draw_line(*list, list->bar, old_bar, false);
  list->bar = line;
  draw_line(*list, line, list->current, true);
}

bool page(RecordList* list, int dir) {
  const int rows = win_rows();
  int moved = 0;
  while (moved < rows && raw_step(list, dir, nullptr)) ++moved;
  if (moved > 0) list_draw(list, list->bar, true);
  return moved > 0;
}

void to_end(RecordList* list, int dir) {
  bool placed = false;
  if (!list->belongs) {
    const int r = dir > 0 ? db_last(list->db, list->ix) : db_first(list->db, list->ix);
    placed = r == 1;
  }
  if (!placed) {
    if (!list_sync(list)) return;
    while (raw_step(list, dir, nullptr)) {
    }
  }
  list_draw(list, dir > 0 ? win_rows() - 1 : 0);
}

}  // namespace

bool read_list_record(Database* db, DbIndex* ix, ListRecord* out) {
  if (!db || !ix || db_state(db, ix) != 1) return false;
  int length = 0;
  if (db_record_length(db, ix, &length) != 1 || length <= 0) return false;
  std::vector<char> buf(static_cast<size_t>(length) + 1);
  const char* fields[TABLE_MAX_FIELDS + 1] = {};
  if (db_read(db, ix, fields, buf.data(), buf.size()) != 1) return false;
  // Every field of the table gets a value (a damaged record's missing ones are
  // empty), so the values can be handed back to the engine whole.
  int count = 0;
  if (const char* const* names = db_field_names(db))
    while (count < TABLE_MAX_FIELDS && names[count]) ++count;
  out->count = count;
  for (int i = 0; i < TABLE_MAX_FIELDS; ++i) out->v[static_cast<size_t>(i)] = i < count && fields[i] ? fields[i] : "";
  return count > 0;
}

std::array<const char*, TABLE_MAX_FIELDS + 1> record_values(const ListRecord& rec) {
  std::array<const char*, TABLE_MAX_FIELDS + 1> values{};
  for (int i = 0; i < rec.count && i < TABLE_MAX_FIELDS; ++i) values[static_cast<size_t>(i)] = rec.v[static_cast<size_t>(i)].c_str();
  return values;
}

bool list_draw(RecordList* list, int bar_line, bool fill) {
  const int rows = win_rows();
  ListRecord bar_rec;
  if (!read_list_record(list->db, list->ix, &bar_rec) || !in_list(*list, bar_rec)) {
    win_clear(list->text_attr);
    list->lines = 0;
    list->bar = 0;
    return false;
  }
  if (bar_line >= rows) bar_line = rows - 1;
  if (bar_line < 0) bar_line = 0;
  if (fill) {
    int after = 0;
    while (after < rows - 1 - bar_line && raw_step(list, 1, nullptr)) ++after;
    for (int i = 0; i < after; ++i) raw_step(list, -1, nullptr);
    if (rows - 1 - after > bar_line) bar_line = rows - 1 - after;
  }
  const bool saved = db_save_position(list->db, list->ix) == 1;
  int back = 0;
  while (back < bar_line && raw_step(list, -1, nullptr)) ++back;
  win_clear(list->text_attr);
  int drawn = 0;
  ListRecord rec;
  for (;;) {
    if (!read_list_record(list->db, list->ix, &rec)) break;
    draw_line(*list, drawn, rec, drawn == back);
    ++drawn;
    if (drawn >= rows || !raw_step(list, 1, nullptr)) break;
  }
  list->lines = drawn;
  list->bar = back;
  list->current = bar_rec;
  ListRecord now;
  if (!saved || db_restore_position(list->db, list->ix) != 1 || !read_list_record(list->db, list->ix, &now) ||
      !same_record(now, bar_rec)) {
    const auto values = record_values(bar_rec);
    db_find_record(list->db, list->ix, values.data());
  }
  return true;
}

bool list_step(RecordList* list, int dir) {
  ListRecord rec;
  if (!raw_step(list, dir, &rec)) return false;
  list->current = rec;
  return true;
}

bool list_move_to_line(RecordList* list, int line) {
  if (line < 0 || line >= list->lines || line == list->bar) return line == list->bar;
  const ListRecord old_bar = list->current;
  const int dir = line > list->bar ? 1 : -1;
  int at = list->bar;
  ListRecord rec = list->current;
  while (at != line) {
    if (!raw_step(list, dir, &rec)) break;
    at += dir;
  }
  list->current = rec;
  move_bar(list, at, old_bar);
  return true;
}

bool list_move_key(RecordList* list, int key, int clicked) {
  const int rows = win_rows();
  const ListRecord old_bar = list->current;
  ListRecord rec;
  switch (key) {
    case KEY_UP:
      if (!raw_step(list, -1, &rec)) return true;
      list->current = rec;
      if (list->bar > 0) {
        move_bar(list, list->bar - 1, old_bar);
      } else {
        win_scroll(WIN_SCROLL_DOWN, 0, 0, rows - 1, win_cols() - 1, 1, list->text_attr);
        if (list->lines < rows) ++list->lines;
        draw_line(*list, 1, old_bar, false);
        draw_line(*list, 0, rec, true);
      }
      return true;
    case KEY_DOWN:
      if (!raw_step(list, 1, &rec)) return true;
      list->current = rec;
      if (list->bar < rows - 1) {
        if (list->bar + 1 >= list->lines) list->lines = list->bar + 2;
        move_bar(list, list->bar + 1, old_bar);
      } else {
        win_scroll(WIN_SCROLL_UP, 0, 0, rows - 1, win_cols() - 1, 1, list->text_attr);
        draw_line(*list, rows - 2, old_bar, false);
        draw_line(*list, rows - 1, rec, true);
      }
      return true;
    case KEY_PGDN:
      page(list, 1);
      return true;
    case KEY_PGUP:
      page(list, -1);
      return true;
    case KEY_CTRL_HOME:
      to_end(list, -1);
      return true;
    case KEY_CTRL_END:
      to_end(list, 1);
      return true;
    default:
      break;
  }
  if (clicked >= 0) {
    list_move_to_line(list, clicked);
    return false;  // the caller handles the key the click gave
  }
  return false;
}

bool list_sync(RecordList* list) {
  if (list->current.count == 0) return false;
  ListRecord now;
  if (read_list_record(list->db, list->ix, &now) && same_record(now, list->current)) return true;
  const auto values = record_values(list->current);
  return db_find_record(list->db, list->ix, values.data()) == 2;
}

void list_redraw_bar(RecordList* list) {
  ListRecord rec;
  if (!read_list_record(list->db, list->ix, &rec)) return;
  list->current = rec;
  draw_line(*list, list->bar, rec, true);
}

void list_draw_arrows(uint8_t attr) {
  WinInfo info{};
  if (win_info(win_active(), &info) != 0 || info.border == WIN_NO_BORDER || info.rows < 1) return;
  scr_put_char(info.top + 1, info.right, 24, attr);
  scr_put_char(info.bottom - 1, info.right, 25, attr);
}

bool status_line_entry(const char* prompt, const char* mask, char* text, size_t size) {
  char shown[64];
  std::snprintf(shown, sizeof shown, "%s\x10", prompt);
  show_status(shown);
  const int width = mask_width(mask);
  const int col = 18 + static_cast<int>(std::strlen(shown)) + 1;
  const int row = scr_rows() - 1;
  const SetupRecord& s = setup_record;
  int win = win_open(row, col, row, col + width - 1, WIN_NO_BORDER, s.entry_colour, s.entry_colour);
  if (win == 0) {
    show_status("Not enough memory");
    return false;
  }
  Form form;
  form_begin(&form, s.entry_colour, s.entry_active_colour);
  form_field(&form, 0, 0, text, size, mask, 0, nullptr, 0);
  const int rc = form_run(&form);
  win_close_handle(win);
  show_status("");
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
  return rc == FORM_ACCEPTED;
}
