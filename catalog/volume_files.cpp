#include "catalog/volume_files.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "app/core/config.h"
#include "app/core/screen.h"
#include "app/core/shell.h"
#include "catalog/file_windows.h"
#include "catalog/record_list.h"
#include "catalog/volume_report.h"
#include "engine/db.h"
#include "platform/dos/ascii_case.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/screen.h"
#include "platform/kit/window.h"
#include "tables/tables.h"
#include "tables/values.h"

namespace {

constexpr int kActionLine = 2;
constexpr size_t kKeyLength = 11;

// Catalogue fields: "filename", "volume", "category" (the stamp), "rating",
// "group", "user comment".
enum : int { C_NAME = 0, C_VOLUME = 1, C_STAMP = 2, C_COMMENT = 5 };

bool of_volume(const ListRecord& rec, const void* ctx) {
  const std::string& key = *static_cast<const std::string*>(ctx);
  return rec.v[C_VOLUME].size() >= key.size() && ascii_iequal(std::string_view(rec.v[C_VOLUME]).substr(0, key.size()), key);
}

void file_line(const ListRecord& rec, char* out, size_t size, const void*) {
  FileStamp st{};
  stamp_unpack(rec.v[C_STAMP], &st);
  char name[32];
  ext_join_name(rec.v[C_NAME], st.ext_code, name, sizeof name);
  std::snprintf(out, size, " %-12.12s %8lu  %.2d-%.2d-%.2d", name, static_cast<unsigned long>(st.size), st.month, st.day,
                stamp_yy(st));
}

void empty_floppy() {
  const SetupRecord& s = setup_record;
  int win = open_shadowed_window(8, 33, 12, 48, s.catalog_border_type, s.catalog_border_colour, s.catalog_text_colour);
  if (win == 0) return;
  win_printf("\n Empty floppy");
  kb_wait();
  win_close_handle(win);
}

// The files window, which moves between the right and the left side.
struct FilesWindow {
  int win = 0;
  bool left = false;
  std::string title;
};

int right_column() { return scr_cols() - 38; }
int left_column() { return scr_cols() > 80 ? scr_cols() - 76 : 14; }

bool open_at(FilesWindow* w, RecordList* list, bool left) {
  const SetupRecord& s = setup_record;
  if (w->win) win_close_handle(w->win);
  const int col = left ? left_column() : right_column();
  w->win = open_shadowed_window(2, col, scr_rows() - 4, col + 34, s.list_border_type, s.list_border_colour,
                                s.list_text_colour);
  w->left = left;
  if (w->win == 0) return false;
  win_title(w->title.c_str(), WIN_TITLE_CENTRE, s.list_title_colour);
  const int bar = list->bar;
  list_sync(list);
  list_draw(list, bar);
  if (s.use_mouse) list_draw_arrows(s.arrow_colour);
  return true;
}

// Puts the catalogue's filename index on the record shown, for the catalogue file
// actions, which work on that index's current record.
void file_action(const ListRecord& rec, int action) {
  const auto values = record_values(rec);
  if (!catalog_db || !ix_bbscatfn || db_find_record(catalog_db, ix_bbscatfn, values.data()) != 2) return;
  catalog_file_action(nullptr, 0, action);
}

}  // namespace

void show_volume_files(const ListRecord& vol) {
  VolumeStats stats{};
  volstats_unpack(vol.v[VOL_STATS], &stats);
  const std::string key = vol.v[VOL_KEY].substr(0, kKeyLength);
  const char* find[3] = {key.c_str(), "", nullptr};
  if (stats.files == 0 || !catalog_db || !ix_bbscatvf || db_find(catalog_db, ix_bbscatvf, find) == -1) {
    empty_floppy();
    return;
  }
  const SetupRecord& s = setup_record;
  RecordList list;
  list.db = catalog_db;
  list.ix = ix_bbscatvf;
  list.belongs = of_volume;
  list.format = file_line;
  list.ctx = &key;
  list.text_attr = s.list_text_colour;
  list.bar_attr = s.list_bar_colour;
  ListRecord first;
  if (!read_list_record(list.db, list.ix, &first) || !of_volume(first, &key)) {
    empty_floppy();
    return;
  }
  list.current = first;

  FilesWindow w;
  w.title = key;
  while (!w.title.empty() && w.title.back() == ' ') w.title.pop_back();
  while (!w.title.empty() && w.title.front() == ' ') w.title.erase(w.title.begin());
  push_action_line(kActionLine);
  if (open_at(&w, &list, false)) {
    uint32_t disk = 0;
    disk_number_from_text(vol.v[VOL_DISK_NUMBER], &disk);
    for (;;) {
      int line = -1;
      const int k = list_mouse_wait(&line);
      if (k == KEY_ESC) break;
      win_activate(w.win);
      list_sync(&list);
      if (list_move_key(&list, k, line)) continue;
      if ((k == KEY_LEFT && !w.left) || (k == KEY_RIGHT && w.left)) {
        if (!open_at(&w, &list, !w.left)) break;
        continue;
      }
      const int c = kb_char(k);
      const ListRecord rec = list.current;
      FileStamp st{};
      stamp_unpack(rec.v[C_STAMP], &st);
      if (k == KEY_ENTER || c == 13 || c == 'b') {
        show_file_description(rec.v[C_NAME].c_str(), st.ext_code, rec.v[C_COMMENT].c_str());
      } else if (c == 'X' || c == 'x') {
        file_action(rec, ACTION_EXTRACT);
      } else if (c == 'C' || c == 'c') {
        file_action(rec, ACTION_COPY);
      } else if (c == 'V' || c == 'v') {
        file_action(rec, ACTION_VIEW);
      } else if (c == 'D' || c == 'd') {
        if (!w.left && !open_at(&w, &list, true)) break;
        show_file_details(disk, rec.v[C_NAME].c_str(), st.ext_code, rec.v[C_COMMENT].c_str());
      } else {
        continue;
      }
      if (w.win == 0) break;
      win_activate(w.win);
      list_sync(&list);
    }
    if (w.win) win_close_handle(w.win);
  }
  pop_action_line();
}
