#include "tags/menu/tags_menu.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/core/activity_log.h"
#include "app/core/config.h"
#include "app/core/quit.h"
#include "app/core/runstate.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "engine/btree.h"
#include "engine/db.h"
#include "lists/description.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_stream.h"
#include "platform/kit/form.h"
#include "platform/kit/screen.h"
#include "platform/kit/window.h"
#include "tables/tables.h"
#include "tags/menu/request_files.h"
#include "tags/menu/tag_records.h"
#include "tags/tag_set.h"
#include "tools/editor.h"

namespace {

constexpr int kRecordFailed = 41;
constexpr int kLoadHelp = 47;
constexpr int kLineMax = 131;  // characters of a line of a tags file
constexpr int kNameField = 40;

// The text of Load Tags' field, kept for the run.
char load_name[kNameField + 1] = "";

// Deletes the record the index stands on: its description is first written over
// with bytes 7 (the same length), then the index is stepped back onto it (an
// update leaves it on the entry after) and the record is deleted.
bool delete_record(const TaggedRecord& r) {
  const std::string bells(r.description.size(), '\x07');
  const char* values[4] = {bells.c_str(), r.name.c_str(), r.stamp_text.c_str(), r.set_text.c_str()};
  if (db_update(file_db, ix_bbsfiles, values) != 1) return false;
  bool on_it = false;
  if (db_prev(file_db, ix_bbsfiles) == 1) {
    int length = 0;
    if (db_record_length(file_db, ix_bbsfiles, &length) == 1 && length >= 0) {
      std::string buf(static_cast<size_t>(length) + 1, '\0');
      const char* f[5] = {};
      if (db_read(file_db, ix_bbsfiles, f, buf.data(), buf.size()) == 1 && f[0] && f[1])
        on_it = bells == f[0] && ascii_iequal(f[1], r.name);
    }
  }
  if (!on_it && db_find_record(file_db, ix_bbsfiles, values) != 2) return false;
  return db_delete(file_db, ix_bbsfiles) == 1;
}

[[noreturn]] void record_failed(const std::string& name) {
  char line[40];
  std::snprintf(line, sizeof line, "Error adding %-12s ", name.c_str());
  log_activity(line);
  quit_program(kRecordFailed);
}

// The stored name a line of a tags file gives: its first 12 characters in upper
// case up to the first blank or line end, with a coded extension cut off.
std::string line_name(const char* line) {
  char name[TAG_SLOT_SIZE] = {};
  for (size_t i = 0; i < TAG_SLOT_SIZE - 1 && line[i]; ++i) {
    const char c = line[i];
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') break;
    name[i] = ascii_upper(c);
  }
  normalize_tag_name(name, sizeof name);
  return name;
}

std::string trimmed(const char* text) {
  std::string s(text);
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The "Source Filename" window; false on Esc.
bool ask_tags_file(std::string* name) {
  const SetupRecord& s = setup_record;
  const int win = open_shadowed_window(12, 15, 14, 73, s.dialog_border_type, s.dialog_border_colour,
                                       s.dialog_text_colour);
  if (!win) return false;
  win_put_string(0, 1, "Source Filename", s.dialog_text_colour);
  Form form;
  form_begin(&form, s.entry_colour, s.entry_active_colour);
  static const std::string mask(kNameField, 'W');
  form_field(&form, 0, 17, load_name, sizeof load_name, mask.c_str(), 'U', nullptr, kLoadHelp);
  const int rc = form_run(&form);
  win_close_handle(win);
  if (rc != FORM_ACCEPTED) return false;
  *name = trimmed(load_name);
  return true;
}

}  // namespace

void tag_command(int letter) {
  switch (letter) {
    case 'd': delete_tagged_files(); break;
    case 'l': create_download_file(); break;
    case 'r': remove_all_tags(); break;
    case 'o': create_upload_file(); break;
    default: break;
  }
}

void delete_tagged_files() {
  if (no_tags()) return;
  const SetupRecord& s = setup_record;
  const int win = open_shadowed_window(2, 3, scr_rows() - 3, 58, s.list_border_type, s.list_border_colour,
                                       s.list_text_colour);
  if (!win) return;
  win_title("Tagged File(s)", WIN_TITLE_CENTRE, s.list_title_colour);
  const std::vector<std::string> names = tagged_names();
  for (const std::string& name : names) {
    TaggedRecord r;
    if (read_tagged_record(name, &r)) win_printf("%-12s %.40s\n", r.full_name().c_str(), r.description.c_str());
  }
  const int count = tag_count;
  win_printf("Number of tagged files %d", count);
  if (ask_yes_no("Delete all tagged files?") != 1) {
    win_close_handle(win);
    return;
  }
  const bool into_delete_list = ask_yes_no("Add to DELETE File?") == 1;
  win_title("Deleting File(s)", WIN_TITLE_CENTRE, s.list_title_colour);
  for (const std::string& name : names) {
    TaggedRecord r;
    if (!read_tagged_record(name, &r) || !delete_record(r)) continue;
    if (into_delete_list && delete_list)
      bt_insert(delete_list, r.name.c_str(), static_cast<int>(r.name.size()), 0, false);
  }
  char line[40];
  std::snprintf(line, sizeof line, "Files deleted %5d", count);
  log_activity(line);
  clear_tags();
  tables_flush_all();
  win_close_handle(win);
}

void remove_all_tags() {
  if (no_tags()) return;
  if (ask_yes_no("Remove all tags?") != 1) return;
  clear_tags();
  show_status("All Tags Removed");
}

void edit_tags() {
  if (no_tags()) return;
  for (const std::string& name : tagged_names()) {
    TaggedRecord r;
    if (!read_tagged_record(name, &r)) continue;
    char text[EDIT_BUFFER_SIZE + 4];
    std::snprintf(text, sizeof text, "%s", r.description.c_str());
    char before[EDIT_BUFFER_SIZE + 4];
    edit_unchanged_text(text, before, sizeof before);
    if (edit_description(text, sizeof text, r.full_name().c_str()) != 1) break;
    if (std::strcmp(text, before) == 0) continue;
    normalize_description(text, sizeof text, nullptr, true);
    if (r.description == text) continue;
    // The editor reads no table, but the record is found again before it is
    // written: the rewrite works on the record the index stands on.
    if (!read_tagged_record(name, &r)) continue;
    const char* values[4] = {text, r.name.c_str(), r.stamp_text.c_str(), r.set_text.c_str()};
    if (file_record_rewrite(values, r.description.c_str(), true) != 1) record_failed(r.name);
  }
}

void load_tags() {
  std::string name;
  if (!ask_tags_file(&name)) return;
  DosStream* in = name.empty() ? nullptr : dos_stream_open(name.c_str(), "r", nullptr);
  if (!in) {
    show_status("Invalid filename");
    return;
  }
  char line[kLineMax + 1];
  bool full = false;
  while (!full && dos_stream_get_line(line, sizeof line, in)) {
    std::string stored = line_name(line);
    if (stored.empty()) continue;
    TaggedRecord r;
    if (!read_tagged_record(stored, &r)) continue;
    char tag[TAG_SLOT_SIZE];
    std::snprintf(tag, sizeof tag, "%s", stored.c_str());
    add_tag(tag, sizeof tag);
    full = tags_full() != 0;
  }
  dos_stream_close(in);
  if (full) {
    error_beep();
    show_status("Maximum Tag Limit Reached");
    return;
  }
  show_status("Tags file loaded");
}
