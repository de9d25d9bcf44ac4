#include "catalog/file_windows.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/core/config.h"
#include "app/core/screen.h"
#include "catalog/record_list.h"
#include "engine/db.h"
#include "lists/browse.h"
#include "platform/dos/ascii_case.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/screen.h"
#include "platform/kit/window.h"
#include "tables/tables.h"
#include "tables/values.h"

namespace {

constexpr int kBlankActionLine = 3;

// Archive table fields: "filename", "crc", "statistics", "disk number",
// "archive", "extension".
enum : int { A_NAME = 0, A_STATS = 2, A_DISK = 3, A_ARCHIVE = 4, A_EXT = 5 };

// Opens the details window (row 3 to four rows above the bottom, columns
// width - 39 to width - 5) titled with title, in the catalogue colours, or in the
// list colours for a list of members; 0 when it cannot be opened.
int open_details_window(const char* title, bool list) {
  const SetupRecord& s = setup_record;
  const int rows = scr_rows(), cols = scr_cols();
  int win = list ? open_shadowed_window(3, cols - 39, rows - 5, cols - 5, s.list_border_type, s.list_border_colour,
                                        s.list_text_colour)
                 : open_shadowed_window(3, cols - 39, rows - 5, cols - 5, s.catalog_border_type,
                                        s.catalog_border_colour, s.catalog_text_colour);
  if (win != 0) win_title(title, WIN_TITLE_CENTRE, list ? s.list_title_colour : s.catalog_title_colour);
  return win;
}

// A message in a window until a key is pressed.
void message_until_key(int win, const char* text) {
  win_printf("%s", text);
  kb_wait();
  win_close_handle(win);
}

// The members of one archive: the records of "disk index" with its key.
struct MemberKey {
  std::string disk, ext, archive;
};

bool member_belongs(const ListRecord& rec, const void* ctx) {
  const MemberKey& k = *static_cast<const MemberKey*>(ctx);
  return rec.v[A_DISK] == k.disk && rec.v[A_EXT] == k.ext && ascii_iequal(rec.v[A_ARCHIVE], k.archive);
}

void member_format(const ListRecord& rec, char* out, size_t size, const void*) { member_line(rec, out, size); }

void run_member_list(const MemberKey& key) {
  const SetupRecord& s = setup_record;
  RecordList list;
  list.db = archive_db;
  list.ix = ix_disk_index;
  list.belongs = member_belongs;
  list.format = member_format;
  list.ctx = &key;
  list.text_attr = s.list_text_colour;
  list.bar_attr = s.list_bar_colour;
  if (!list_draw(&list, 0)) return;
  if (s.use_mouse) list_draw_arrows(s.arrow_colour);
  for (;;) {
    int line = -1;
    const int k = list_mouse_wait(&line);
    if (k == KEY_ESC) break;
    list_sync(&list);
    list_move_key(&list, k, line);
  }
}

}  // namespace

bool archive_ext_code(int code) {
  return code == EXT_ZIP || code == EXT_PAK || code == EXT_LZH || code == EXT_ARC || code == EXT_ARJ;
}

bool picture_name(const char* stored_name, int ext_code) {
  if (ext_code == EXT_GIF) return true;
  const std::string_view n = stored_name ? stored_name : "";
  for (size_t i = 0; i + 4 <= n.size(); ++i)
    if (ascii_iequal(n.substr(i, 4), ".JPG")) return true;
  return false;
}

int member_shown_name(const char* stored_name, int ext_code, char* out, size_t size) {
  std::string_view n = stored_name ? stored_name : "";
  const size_t cut = n.find_last_of("\\/");
  if (cut != std::string_view::npos) n = n.substr(cut + 1);
  return ext_join_name(n, ext_code, out, size);
}

void member_line(const ListRecord& rec, char* out, size_t size) {
  FileStamp st{};
  stamp_unpack(rec.v[A_STATS], &st);
  char name[96];
  member_shown_name(rec.v[A_NAME].c_str(), st.ext_code, name, sizeof name);
  std::snprintf(out, size, " %-12.12s %8lu  %.2d-%.2d-%.2d", name, static_cast<unsigned long>(st.size), st.month,
                st.day, stamp_yy(st));
}

void show_file_description(const char* stored_name, int ext_code, const char* comment) {
  char full[32];
  ext_join_name(stored_name ? stored_name : "", ext_code, full, sizeof full);
  const char* key[2] = {stored_name ? stored_name : "", nullptr};
  if (file_db && ix_bbsfiles && db_find(file_db, ix_bbsfiles, key) == 2) {
    browse_file_table(full);
    return;
  }
  const SetupRecord& s = setup_record;
  int win = open_shadowed_window(8, 15, 11, 55, s.catalog_border_type, s.catalog_border_colour, s.catalog_text_colour);
  if (win == 0) return;
  win_title(full, WIN_TITLE_CENTRE, s.catalog_title_colour);
  win_printf(" Description not in database");
  if (picture_name(stored_name, ext_code)) win_printf("\n Resolution : %s", comment ? comment : "");
  kb_wait();
  win_close_handle(win);
}

void show_file_details(uint32_t disk_number, const char* stored_name, int ext_code, const char* comment) {
  if (archive_ext_code(ext_code)) {
    show_archive_members(disk_number, ext_code, stored_name);
    return;
  }
  char full[32];
  ext_join_name(stored_name ? stored_name : "", ext_code, full, sizeof full);
  int win = open_details_window(full, false);
  if (win == 0) return;
  if (picture_name(stored_name, ext_code)) {
    char text[96];
    std::snprintf(text, sizeof text, " Resolution : %s", comment ? comment : "");
    message_until_key(win, text);
  } else {
    message_until_key(win, " No further archive information");
  }
}

void show_archive_members(uint32_t disk_number, int ext_code, const char* archive) {
  MemberKey key;
  char disk[PACKED_U32_SIZE];
  pack_u32(disk_number, disk, sizeof disk);
  key.disk = disk;
  key.ext = std::to_string(ext_code);
  key.archive = archive ? archive : "";
  char title[32];
  ext_join_name(key.archive, ext_code, title, sizeof title);
  push_action_line(kBlankActionLine);
  const char* find[4] = {key.disk.c_str(), key.ext.c_str(), key.archive.c_str(), nullptr};
  const bool found = archive_db && ix_disk_index && db_find(archive_db, ix_disk_index, find) == 2;
  int win = open_details_window(title, found);
  if (win != 0) {
    if (found) {
      run_member_list(key);
      win_close_handle(win);
    } else {
      message_until_key(win, " No indexed files");
    }
  }
  pop_action_line();
}
