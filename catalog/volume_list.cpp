#include "catalog/volume_list.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app/core/config.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "app/core/tables_seam.h"
#include "catalog/record_list.h"
#include "catalog/volume_files.h"
#include "catalog/volume_report.h"
#include "engine/db.h"
#include "platform/dos/ascii_case.h"
#include "platform/kit/form.h"
#include "platform/kit/help.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/screen.h"
#include "platform/kit/window.h"
#include "tables/tables.h"
#include "tables/values.h"

int volume_order = ORDER_VOLUME;
long last_category = NO_CATEGORY;
char volume_search[VOLUME_SEARCH_SIZE] = "";

namespace {

constexpr int kActionLine = 1;
constexpr int kBlankActionLine = 3;
constexpr int kHelpTopic = 205;
constexpr const char kHeading[] = "   Volume       Avail.  Files  Cat.    Date           Description";

DbIndex* order_index() {
  switch (volume_order) {
    case ORDER_SPACE:
      return ix_freendx;
    case ORDER_DISK_NUMBER:
      return ix_disknondx;
    case ORDER_CATEGORY:
      return ix_catgndx;
    default:
      return ix_volndx;
  }
}

const char* order_message() {
  switch (volume_order) {
    case ORDER_SPACE:
      return "Sorting by space";
    case ORDER_DISK_NUMBER:
      return "Sorting by disk number";
    case ORDER_CATEGORY:
      return "Sorting by category";
    default:
      return "Sorting by volume";
  }
}

int next_order(int order) {
  switch (order) {
    case ORDER_VOLUME:
      return ORDER_SPACE;
    case ORDER_SPACE:
      return ORDER_DISK_NUMBER;
    case ORDER_DISK_NUMBER:
      return ORDER_CATEGORY;
    default:
      return ORDER_VOLUME;
  }
}

// The line of a volume; ctx is the widest comment that fits (width - 49).
void volume_line(const ListRecord& rec, char* out, size_t size, const void* ctx) {
  const int comment_width = *static_cast<const int*>(ctx);
  VolumeStats st{};
  volstats_unpack(rec.v[VOL_STATS], &st);
  std::snprintf(out, size, " %-11.11s %9lu %5ld  %5s  %.2d-%.2d-%.2d %-.*s", rec.v[VOL_KEY].c_str(),
                static_cast<unsigned long>(volume_free_bytes(rec.v[VOL_FREE_SPACE].c_str())),
                static_cast<long>(st.files), rec.v[VOL_CATEGORY].c_str(), st.month, st.day, volume_yy(st.year),
                comment_width > 0 ? comment_width : 0, rec.v[VOL_COMMENT].c_str());
}

std::string trimmed(const char* text) {
  std::string s = text;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  size_t lead = 0;
  while (lead < s.size() && s[lead] == ' ') ++lead;
  return s.substr(lead);
}

std::string category_text(long category) {
  char text[16];
  std::snprintf(text, sizeof text, "%5.5ld", category);
  return text;
}

// Writes rec as the new contents of the current record and stands on it again.
bool store(RecordList* list, const ListRecord& rec) {
  const auto values = record_values(rec);
  if (db_update(list->db, list->ix, values.data()) != 1) return false;
  db_find_record(list->db, list->ix, values.data());
  return true;
}

// After a change: in category order the list is drawn again from the volume
// (its place may have moved), otherwise only its line.
void show_changed(RecordList* list) {
  if (volume_order == ORDER_CATEGORY)
    list_draw(list, 0);
  else
    list_redraw_bar(list);
}

void edit_volume(RecordList* list) {
  const SetupRecord& s = setup_record;
  ListRecord rec = list->current;
  VolumeStats st{};
  volstats_unpack(rec.v[VOL_STATS], &st);
  uint32_t serial = 0;
  if (rec.v[VOL_SERIAL] != "?") unpack_u32(rec.v[VOL_SERIAL], &serial);

  int win = open_shadowed_window(6, 13, 14, 70, s.dialog_border_type, s.dialog_border_colour, s.dialog_text_colour);
  if (win == 0) return;
  const uint8_t t = s.dialog_text_colour;
  char value[32];
  win_put_string(0, 1, "Volume Label", t);
  win_put_string(0, 15, rec.v[VOL_KEY].c_str(), t);
  win_put_string(1, 1, "Catalog Disk", t);
  std::snprintf(value, sizeof value, "%c", st.drive ? st.drive : ' ');
  win_put_string(1, 15, value, t);
  win_put_string(2, 1, "Space Used", t);
  std::snprintf(value, sizeof value, "%lu", static_cast<unsigned long>(st.bytes_used));
  win_put_string(2, 15, value, t);
  win_put_string(3, 1, "Serial Number", t);
  std::snprintf(value, sizeof value, "%.8lX", static_cast<unsigned long>(serial));
  win_put_string(3, 15, value, t);
  win_put_string(4, 1, "Quarn Volume", t);
  win_put_string(5, 1, "Category", t);
  win_put_string(6, 1, "Description", t);

  char name[12], category[6], comment[41];
  std::snprintf(name, sizeof name, "%s", rec.v[VOL_QUARN_NAME].c_str());
  std::snprintf(category, sizeof category, "%s", rec.v[VOL_CATEGORY].c_str());
  std::snprintf(comment, sizeof comment, "%s", rec.v[VOL_COMMENT].c_str());
  Form form;
  form_begin(&form, s.entry_colour, s.entry_active_colour);
  form_field(&form, 4, 15, name, sizeof name, "FFFFFFFFFFF", 0, nullptr, 0);
  form_field(&form, 5, 15, category, sizeof category, "99999", '9', nullptr, 0);
  form_field(&form, 6, 15, comment, sizeof comment, "****************************************", 0, nullptr, 0);
  const int rc = form_run(&form);
  win_close_handle(win);
  if (rc != FORM_ACCEPTED) return;

  rec.v[VOL_QUARN_NAME] = trimmed(name);
  rec.v[VOL_CATEGORY] = category_text(std::atol(category));
  rec.v[VOL_COMMENT] = trimmed(comment);
  if (store(list, rec)) show_changed(list);
}

void set_category(RecordList* list, int key) {
  ListRecord rec = list->current;
  long category = 0;
  if (!function_key_category(key, std::atol(rec.v[VOL_CATEGORY].c_str()), &last_category, &category)) return;
  rec.v[VOL_CATEGORY] = category_text(category);
  if (store(list, rec)) show_changed(list);
}

bool contains(const std::string& text, std::string_view what) {
  if (what.empty()) return true;
  for (size_t i = 0; i + what.size() <= text.size(); ++i)
    if (ascii_iequal(std::string_view(text).substr(i, what.size()), what)) return true;
  return false;
}

bool search_hit(const ListRecord& rec) {
  return contains(rec.v[VOL_COMMENT], volume_search) || contains(rec.v[VOL_KEY], volume_search) ||
         contains(rec.v[VOL_QUARN_NAME], volume_search);
}

// From the current volume on, the first the search text is in becomes current
// and the list is drawn from it; none: the position stays and the signal sounds.
void search_forward(RecordList* list) {
  const ListRecord start = list->current;
  const bool saved = db_save_position(list->db, list->ix) == 1;
  for (;;) {
    if (search_hit(list->current)) {
      list_draw(list, 0);
      return;
    }
    if (!list_step(list, 1)) break;
  }
  list->current = start;
  if (saved) db_restore_position(list->db, list->ix);
  list_sync(list);
  error_beep();
}

void summary() {
  VolumeTotals totals;
  if (!volume_totals(&totals)) return;
  char files[24], used[24], free_text[24], total[24];
  thousands_text(totals.files, files, sizeof files);
  thousands_text(totals.bytes_used, used, sizeof used);
  thousands_text(totals.free_bytes, free_text, sizeof free_text);
  thousands_text(totals.bytes_used + totals.free_bytes, total, sizeof total);
  const SetupRecord& s = setup_record;
  push_action_line(kBlankActionLine);
  int win = open_shadowed_window(8, 14, 15, 62, s.catalog_border_type, s.catalog_border_colour, s.catalog_text_colour);
  if (win != 0) {
    win_title(" Quarn Disk Volume Summary ", WIN_TITLE_CENTRE, s.catalog_title_colour);
    win_printf("\n Total Volumes  %-5ld Disk Files  %12.12s\n", totals.volumes, files);
    win_printf("                      Bytes Used  %12.12s\n", used);
    win_printf("                      Free Space  %12.12s\n", free_text);
    win_printf("                      Total       %12.12s\n", total);
    kb_wait();
    win_close_handle(win);
  }
  pop_action_line();
}

// Back on the bar's record after another screen ran; when it is gone, the list
// starts again at the first volume.
void resync(RecordList* list, int win) {
  win_activate(win);
  if (list_sync(list)) return;
  db_first(list->db, list->ix);
  list_draw(list, 0);
}

void run_list(int list_win) {
  const SetupRecord& s = setup_record;
  const int comment_width = scr_cols() - 49;
  RecordList list;
  list.db = volume_db;
  list.ix = order_index();
  list.format = volume_line;
  list.ctx = &comment_width;
  list.text_attr = s.list_text_colour;
  list.bar_attr = s.list_bar_colour;
  db_first(list.db, list.ix);
  list_draw(&list, 0);
  if (s.use_mouse) list_draw_arrows(s.arrow_colour);
  for (;;) {
    show_status(order_message());
    int line = -1;
    const int k = list_mouse_wait(&line);
    if (k == KEY_ESC) break;
    win_activate(list_win);
    list_sync(&list);
    if (list_move_key(&list, k, line)) continue;
    if (k >= KEY_F2 && k <= KEY_F10 && kb_char(k) == 0) {
      set_category(&list, k);
      continue;
    }
    const int c = kb_char(k);
    if (c == 'E' || c == 'e' || c == 'd') {
      edit_volume(&list);
    } else if (c == 'R' || c == 'r') {
      if (ask_yes_no("Create report for this volume?") == 1) write_volume_catalog_report(list.current.v[VOL_KEY].c_str());
    } else if (c == 'O' || c == 'o') {
      volume_order = next_order(volume_order);
      list.ix = order_index();
      db_first(list.db, list.ix);
      list_draw(&list, 0);
    } else if (k == KEY_ENTER || c == 13 || c == 'b') {
      show_volume_files(list.current);
    } else if (c == 'S' || c == 's') {
      summary();
    } else if (c == 'F' || c == 'f') {
      if (!status_line_entry("Find ", "??????????????", volume_search, sizeof volume_search)) continue;
      if (volume_search[0] == '\0') {
        show_status("");
        continue;
      }
      search_forward(&list);
    } else if (c == 'N' || c == 'n') {
      if (volume_search[0] == '\0') continue;
      if (!list_step(&list, 1)) {
        error_beep();
        continue;
      }
      search_forward(&list);
    } else {
      continue;
    }
    resync(&list, list_win);
  }
}

}  // namespace

int thousands_text(uint64_t n, char* out, size_t size) {
  const unsigned long long units = n % 1000, thousands = (n / 1000) % 1000, millions = n / 1000000;
  int len = std::snprintf(out, size, "%3.3llu,%3.3llu,%3.3llu", millions, thousands, units);
  for (size_t i = 0; i < size && out[i] != '\0' && (out[i] == '0' || out[i] == ','); ++i) out[i] = ' ';
  return len;
}

bool volume_totals(VolumeTotals* totals) {
  *totals = VolumeTotals{};
  if (!volume_db || !ix_volndx) return false;
  int r = db_first(volume_db, ix_volndx);
  ListRecord rec;
  while (r == 1 && read_list_record(volume_db, ix_volndx, &rec)) {
    VolumeStats st{};
    volstats_unpack(rec.v[VOL_STATS], &st);
    ++totals->volumes;
    totals->files += st.files;
    totals->bytes_used += st.bytes_used;
    totals->free_bytes += volume_free_bytes(rec.v[VOL_FREE_SPACE].c_str());
    r = db_next(volume_db, ix_volndx);
  }
  return r != -1;
}

bool function_key_category(int key, long old, long* last, long* category) {
  if (kb_char(key) != 0) return false;
  const int number = kb_scan(key) - kb_scan(KEY_F1) + 1;
  if (number >= 2 && number <= 9) {
    *category = number * 10000L;
  } else if (number == 10 && *last != NO_CATEGORY) {
    *category = *last;
  } else {
    return false;
  }
  *last = old;
  return true;
}

void view_catalog() {
  if (!volume_db || !order_index() || tables_has_records(volume_db) != 1) {
    show_status("No volumes cataloged");
    return;
  }
  const SetupRecord& s = setup_record;
  const bool was_viewed = catalog_list_viewed;
  catalog_list_viewed = true;
  help_push_category(kHelpTopic);
  push_action_line(kActionLine);
  const int cols = scr_cols(), rows = scr_rows();
  int head = open_shadowed_window(1, 0, 3, cols - 1, s.list_border_type, s.list_border_colour, s.list_title_colour);
  if (head != 0) {
    win_put_string(0, 0, kHeading, s.list_title_colour);
    // The list reaches the last row: its lines are a page (rows - 5), and the
    // status line's messages are written over its lower frame.
    int list_win = open_shadowed_window(3, 0, rows - 1, cols - 1, s.list_border_type, s.list_border_colour,
                                        s.list_text_colour);
    if (list_win != 0) {
      run_list(list_win);
      win_close_handle(list_win);
    }
    win_close_handle(head);
  }
  show_status("");
  pop_action_line();
  help_pop_category();
  catalog_list_viewed = was_viewed;
}
