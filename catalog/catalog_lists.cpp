#include "catalog/catalog_lists.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app/core/config.h"
#include "app/core/screen.h"
#include "app/core/shell.h"
#include "app/core/status.h"
#include "app/core/tables_seam.h"
#include "catalog/file_windows.h"
#include "catalog/record_list.h"
#include "catalog/volume_report.h"
#include "catalog/wildcard.h"
#include "engine/db.h"
#include "platform/dos/ascii_case.h"
#include "platform/kit/help.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/kit.h"
#include "platform/kit/screen.h"
#include "platform/kit/window.h"
#include "tables/tables.h"
#include "tables/values.h"

namespace {

// Catalogue fields: "filename", "volume", "category" (the stamp), "rating",
// "group", "user comment". Archive table: "filename", "crc", "statistics",
// "disk number", "archive", "extension".
enum : int { C_NAME = 0, C_VOLUME = 1, C_STAMP = 2, C_COMMENT = 5 };
enum : int { A_NAME = 0, A_STATS = 2, A_DISK = 3, A_ARCHIVE = 4, A_EXT = 5 };
constexpr size_t kKeyLength = 11;

struct ListKind {
  bool archive;
  int right_column;
  const char* title;
  int action_line;
  int help_topic;
  const char* empty_text;
};

constexpr ListKind kCatalog = {false, 60, "Quarn Catalog List", 0, 206, "No files cataloged"};
constexpr ListKind kArchive = {true, 62, "Quarn Archive List", 6, 207, "No archive contents cataloged"};

FileStamp stamp_of(const ListRecord& rec, bool archive) {
  FileStamp st{};
  stamp_unpack(rec.v[archive ? static_cast<int>(A_STATS) : static_cast<int>(C_STAMP)], &st);
  return st;
}

// The name a pattern is matched against: the name with its extension (for a
// member, without the directory it was stored with).
std::string full_name(const ListRecord& rec, bool archive) {
  char name[96];
  const FileStamp st = stamp_of(rec, archive);
  if (archive)
    member_shown_name(rec.v[A_NAME].c_str(), st.ext_code, name, sizeof name);
  else
    ext_join_name(rec.v[C_NAME], st.ext_code, name, sizeof name);
  return ascii_upper(name);
}

void catalog_line(const ListRecord& rec, char* out, size_t size, const void*) {
  const FileStamp st = stamp_of(rec, false);
  char name[32];
  ext_join_name(rec.v[C_NAME], st.ext_code, name, sizeof name);
  std::snprintf(out, size, " %-12.12s %8lu  %.2d-%.2d-%.2d %-11.11s", name, static_cast<unsigned long>(st.size),
                st.month, st.day, stamp_yy(st), rec.v[C_VOLUME].c_str());
}

void archive_line(const ListRecord& rec, char* out, size_t size, const void*) {
  char member[64], archive[32];
  member_line(rec, member, sizeof member);
  ext_join_name(rec.v[A_ARCHIVE], std::atoi(rec.v[A_EXT].c_str()), archive, sizeof archive);
  std::snprintf(out, size, "%s  %-12.12s", member, archive);
}

// The state of one open list.
struct Session {
  const ListKind* kind;
  RecordList list;
  int win = 0;
  char find_text[13] = "";
  char pattern[WILDCARD_MAX + 1] = "";
};

// Positions the index at the first name at or after `name` (as stored: a coded
// extension cut); past the last name, on the last one. False on an engine error
// (the position is then restored by the caller).
bool go_to_name(Session* s, const char* typed, bool exact_or_next) {
  char stored[80];
  ext_split_name(typed, stored, sizeof stored);
  const char* key[2] = {stored, nullptr};
  const int r = db_find(s->list.db, s->list.ix, key);
  if (r == -1) return false;
  if (db_state(s->list.db, s->list.ix) != 1) {
    if (exact_or_next) return false;
    if (db_last(s->list.db, s->list.ix) != 1) return false;
  }
  return true;
}

void find(Session* s) {
  if (!status_line_entry("Find ", "FFFFFFFFFFFF", s->find_text, sizeof s->find_text)) return;
  if (s->find_text[0] == '\0') {
    show_status("");
    return;
  }
  const bool saved = db_save_position(s->list.db, s->list.ix) == 1;
  if (go_to_name(s, s->find_text, true)) {
    list_draw(&s->list, 0);
    return;
  }
  error_beep();
  show_status("Not found");
  if (saved) db_restore_position(s->list.db, s->list.ix);
  list_sync(&s->list);
  list_draw(&s->list, s->list.bar);
}

void scan_next(Session* s) {
  if (s->pattern[0] == '\0') {
    show_status("");
    return;
  }
  for (char* p = s->pattern; *p; ++p) *p = ascii_upper(*p);
  show_status("Scanning");
  kit_refresh();
  const ListRecord start = s->list.current;
  const bool saved = db_save_position(s->list.db, s->list.ix) == 1;
  while (list_step(&s->list, 1)) {
    if (wildcard_match(s->pattern, full_name(s->list.current, s->kind->archive))) {
      list_draw(&s->list, 0);
      show_status("");
      return;
    }
  }
  s->list.current = start;
  if (saved) db_restore_position(s->list.db, s->list.ix);
  list_sync(&s->list);
  show_status("");
  error_beep();
}

void jump(Session* s, int c) {
  const char typed[2] = {static_cast<char>(c), '\0'};
  const bool saved = db_save_position(s->list.db, s->list.ix) == 1;
  if (go_to_name(s, typed, false)) {
    list_draw(&s->list, 0);
    return;
  }
  if (saved) db_restore_position(s->list.db, s->list.ix);
  list_sync(&s->list);
}

uint32_t volume_disk_number(const std::string& volume) {
  std::string key = volume.substr(0, volume.find('\\'));
  if (key.size() > kKeyLength) key.resize(kKeyLength);
  const char* find_key[2] = {key.c_str(), nullptr};
  ListRecord vol;
  uint32_t disk = 0;
  if (volume_db && ix_volndx && db_find(volume_db, ix_volndx, find_key) == 2 &&
      read_list_record(volume_db, ix_volndx, &vol))
    disk_number_from_text(vol.v[VOL_DISK_NUMBER], &disk);
  return disk;
}

void details(Session* s) {
  const ListRecord rec = s->list.current;
  if (s->kind->archive) {
    uint32_t disk = 0;
    unpack_u32(rec.v[A_DISK], &disk);
    show_archive_members(disk, std::atoi(rec.v[A_EXT].c_str()), rec.v[A_ARCHIVE].c_str());
    return;
  }
  const FileStamp st = stamp_of(rec, false);
  show_file_details(volume_disk_number(rec.v[C_VOLUME]), rec.v[C_NAME].c_str(), st.ext_code,
                    rec.v[C_COMMENT].c_str());
}

void description(Session* s) {
  const ListRecord rec = s->list.current;
  if (s->kind->archive) {
    show_file_description(rec.v[A_ARCHIVE].c_str(), std::atoi(rec.v[A_EXT].c_str()), "");
    return;
  }
  show_file_description(rec.v[C_NAME].c_str(), stamp_of(rec, false).ext_code, rec.v[C_COMMENT].c_str());
}

bool is_lower(int c) { return c >= 'a' && c <= 'z'; }
bool is_upper(int c) { return c >= 'A' && c <= 'Z'; }

// The command character of a key: a typed letter's case turned round while Caps
// Lock is on (the action line's clicks, plain character codes, and clicks on
// lines are taken as they come).
int command_char(int key, int clicked) {
  int c = kb_char(key);
  if (clicked < 0 && kb_scan(key) != 0 && (kb_shift_state() & KB_SHIFT_CAPS_LOCK)) {
    if (is_lower(c))
      c -= 'a' - 'A';
    else if (is_upper(c))
      c += 'a' - 'A';
  }
  return c;
}

// Handles one key; false when the list is to close.
bool handle_key(Session* s, int key, int clicked) {
  if (key == KEY_ESC) return false;
  if (list_move_key(&s->list, key, clicked)) return true;
  const int c = command_char(key, clicked);
  const bool extract_keys = !s->kind->archive;
  if (key == KEY_ENTER || c == 13 || c == 'b') {
    description(s);
  } else if (c == 'd') {
    details(s);
  } else if (c == 'f') {
    find(s);
  } else if (c == 's') {
    if (!status_line_entry("Scan ", "!U!********************", s->pattern, sizeof s->pattern)) return true;
    scan_next(s);
  } else if (c == 'n') {
    scan_next(s);
  } else if (extract_keys && (c == 'x' || c == 'X')) {
    catalog_file_action(nullptr, 0, ACTION_EXTRACT);
  } else if (extract_keys && (c == 'c' || c == 'C')) {
    catalog_file_action(nullptr, 0, ACTION_COPY);
  } else if (extract_keys && (c == 'v' || c == 'V')) {
    catalog_file_action(nullptr, 0, ACTION_VIEW);
  } else if (is_lower(c) || c < 32 || c > 126) {
    return true;
  } else {
    jump(s, c);
    return true;
  }
  // Back on the bar's record after the screen that ran.
  win_activate(s->win);
  if (!list_sync(&s->list)) {
    db_first(s->list.db, s->list.ix);
    list_draw(&s->list, 0);
  }
  return true;
}

void run(const ListKind& kind, Database* db, DbIndex* ix) {
  if (!db || !ix || tables_has_records(db) != 1) {
    show_status(kind.empty_text);
    return;
  }
  const SetupRecord& st = setup_record;
  Session s;
  s.kind = &kind;
  s.list.db = db;
  s.list.ix = ix;
  s.list.format = kind.archive ? archive_line : catalog_line;
  s.list.text_attr = st.list_text_colour;
  s.list.bar_attr = st.list_bar_colour;

  const bool was_viewed = catalog_list_viewed, was_current = catalog_view_current;
  catalog_list_viewed = true;
  catalog_view_current = !kind.archive;
  help_push_category(kind.help_topic);
  push_action_line(kind.action_line);
  s.win = open_shadowed_window(2, 14, scr_rows() - 4, kind.right_column, st.list_border_type, st.list_border_colour,
                               st.list_text_colour);
  if (s.win != 0) {
    win_title(kind.title, WIN_TITLE_CENTRE, st.list_title_colour);
    if (db_state(db, ix) != 1) db_first(db, ix);
    if (!list_draw(&s.list, 0) && db_first(db, ix) == 1) list_draw(&s.list, 0);
    if (st.use_mouse) list_draw_arrows(st.arrow_colour);
    for (;;) {
      int line = -1;
      const int key = list_mouse_wait(&line);
      win_activate(s.win);
      list_sync(&s.list);
      if (!handle_key(&s, key, line)) break;
    }
    win_close_handle(s.win);
  }
  pop_action_line();
  show_status("");
  help_pop_category();
  catalog_list_viewed = was_viewed;
  catalog_view_current = was_current;
}

}  // namespace

void show_catalog_files() { run(kCatalog, catalog_db, ix_bbscatfn); }
void show_archive_files() { run(kArchive, archive_db, ix_file_index); }
