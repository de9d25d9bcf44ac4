// The file database browser: the prompt, the browse loop over the file table or
// the disk catalogue, showing an entry, and its actions.
#include "lists/browse.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/activity_log.h"
#include "app/core/config.h"
#include "app/core/quit.h"
#include "app/core/runstate.h"
#include "app/core/screen.h"
#include "app/core/shell.h"
#include "app/core/sources_form.h"
#include "app/core/status.h"
#include "app/core/tables_seam.h"
#include "engine/db.h"
#include "lists/description.h"
#include "platform/dos/ascii_case.h"
#include "platform/kit/form.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/kit.h"
#include "platform/kit/window.h"
#include "tables/tables.h"
#include "tables/values.h"
#include "tags/tag_set.h"
#include "tools/editor.h"

namespace {

constexpr int kHelp = 21;
constexpr int kActionLine = 4;
constexpr int kNameLength = 12;
constexpr int kDescriptionTop = 3;
constexpr int kDescriptionBottom = 11;
constexpr int kResolutionRow = 12;
constexpr int kCatalogRow = 13;
constexpr int kAreaColumn = 51;
constexpr int kAreaLabelColumn = 57;
constexpr int kRecordFailed = 41;
constexpr const char kDeleted[] = "Description deleted";

// Whether the loop walks the disk catalogue (catalogued files only).
bool catalog_mode = false;

Database* browse_db() { return catalog_mode ? catalog_db : file_db; }
DbIndex* browse_index() { return catalog_mode ? ix_bbscatfn : ix_bbsfiles; }

const char* top_text() { return catalog_mode ? "Top of catalog file" : "Top of file"; }
const char* end_text() { return catalog_mode ? "End of catalog file" : "End of file"; }

// A file-table record: "description", "filename", "Version 1.0 ID", "bbs".
struct FileEntry {
  std::string description, name, stamp_text, set_text;
  FileStamp stamp{};
  uint16_t set = 0;
};

// A catalogue record: "filename", "volume", "category" (the stamp), "rating",
// "group", "user comment" (the picture size of GIF and JPEG files).
struct CatalogEntry {
  std::string name, volume, stamp_text, comment;
  FileStamp stamp{};
};

// The values of the current record of ix (count fields); false without one.
bool read_current(Database* db, DbIndex* ix, std::string* values, int count) {
  if (!db || !ix || db_state(db, ix) != 1) return false;
  int length = 0;
  if (db_record_length(db, ix, &length) != 1 || length <= 0) return false;
  std::vector<char> buf(static_cast<size_t>(length) + 1);
  const char* fields[TABLE_MAX_FIELDS + 1] = {};
  if (db_read(db, ix, fields, buf.data(), buf.size()) != 1) return false;
  for (int i = 0; i < count; ++i) values[i] = fields[i] ? fields[i] : "";
  return true;
}

bool read_file_entry(FileEntry* e) {
  std::string v[4];
  if (!read_current(file_db, ix_bbsfiles, v, 4)) return false;
  e->description = v[0];
  e->name = v[1];
  e->stamp_text = v[2];
  e->set_text = v[3];
  stamp_unpack(e->stamp_text, &e->stamp);
  unpack_source_set(e->set_text, &e->set);
  return true;
}

bool read_catalog_entry(CatalogEntry* c) {
  std::string v[6];
  if (!read_current(catalog_db, ix_bbscatfn, v, 6)) return false;
  c->name = v[0];
  c->volume = v[1];
  c->stamp_text = v[2];
  c->comment = v[5];
  stamp_unpack(c->stamp_text, &c->stamp);
  return true;
}

// Looks a stored name up in an index; true when found (the index stands on it).
bool find_name(Database* db, DbIndex* ix, const std::string& name) {
  if (!db || !ix) return false;
  const char* key[2] = {name.c_str(), nullptr};
  return db_find(db, ix, key) == 2;
}

// The catalogue record of the entry shown: over the catalogue, the current one;
// over the file table, the first the catalogue holds under the name.
bool catalogue_record(const std::string& name, CatalogEntry* c) {
  if (catalog_mode) return read_catalog_entry(c);
  return find_name(catalog_db, ix_bbscatfn, name) && read_catalog_entry(c);
}

bool sources_pass(uint16_t set) { return active_sources == 0 || (set & active_sources) != 0; }

// Whether the entry the browse index stands on is shown under the filters.
bool current_visible() {
  if (catalog_mode) {
    CatalogEntry c;
    if (!read_catalog_entry(&c)) return false;
    if (!find_name(file_db, ix_bbsfiles, c.name)) return true;  // shown from the catalogue
    FileEntry e;
    return read_file_entry(&e) && sources_pass(e.set);
  }
  FileEntry e;
  if (!read_file_entry(&e) || !sources_pass(e.set)) return false;
  if (show_mode == SHOW_UNCATALOGUED && find_name(catalog_db, ix_bbscatfn, e.name)) return false;
  return true;
}

// Moves to the next entry in direction dir (1 down, -1 up) that the filters
// show. At the end of the index the entry it started from stays and the result
// is false.
bool move_visible(int dir) {
  Database* db = browse_db();
  DbIndex* ix = browse_index();
  if (!db || !ix || db_save_position(db, ix) != 1) return false;
  bool searching = false;
  bool found = false;
  for (;;) {
    kit_check_terminate();
    if ((dir > 0 ? db_next(db, ix) : db_prev(db, ix)) != 1) {
      db_restore_position(db, ix);
      break;
    }
    if (current_visible()) {
      found = true;
      break;
    }
    if (!searching) {
      show_status("Searching ...");
      kit_refresh();
      searching = true;
    }
  }
  if (searching) show_status("");
  return found;
}

[[noreturn]] void record_failed(const char* name) {
  char line[40];
  std::snprintf(line, sizeof line, "Error adding %-12s ", name);
  log_activity(line);
  quit_program(kRecordFailed);
}

// ---- Drawing ----

struct Colours {
  uint8_t text, high;
};
Colours colours() { return Colours{setup_record.list_text_colour, setup_record.list_label_colour}; }

// Row 0: name and extension (highlighted), size and date; a tag mark after the
// name while it is tagged.
void draw_head(const char* full_name, const FileStamp& st, bool tagged) {
  const Colours c = colours();
  win_clear(c.text);
  win_goto(0, 0);
  win_printf("\033A%c%-12.12s       \033A%c ", c.high, full_name, c.text);
  win_printf("%7lu      %.2d-%.2d-%.2d\n", static_cast<unsigned long>(st.size), st.month, st.day, stamp_yy(st));
  if (tagged) win_put_char(0, kNameLength, 4, c.high);
}

// From row, col on: the words of text, wrapped at the window's width, up to
// last_row (what does not fit is not shown).
void draw_wrapped(const std::string& text, int row, int col, int last_row, uint8_t attr) {
  const int width = win_cols();
  size_t i = 0;
  while (i < text.size() && row <= last_row) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t end = i;
    while (end < text.size() && text[end] != ' ') ++end;
    int len = static_cast<int>(end - i);
    if (len == 0) break;
    if (col > 0 && col + len > width) {
      ++row;
      col = 0;
      continue;
    }
    while (len > 0 && row <= last_row) {
      int n = len < width - col ? len : width - col;
      std::string piece = text.substr(i, static_cast<size_t>(n));
      win_put_string(row, col, piece.c_str(), attr);
      i += static_cast<size_t>(n);
      len -= n;
      col += n;
      if (len > 0) {
        ++row;
        col = 0;
      }
    }
    col += 1;
  }
}

void draw_description(const std::string& description) {
  const Colours c = colours();
  win_goto(kDescriptionTop, 0);
  win_printf("\033A%cDescription:\033A%c ", c.high, c.text);
  std::string text = description;
  if (!text.empty()) text[0] = ascii_upper(text[0]);
  draw_wrapped(text, kDescriptionTop, 13, kDescriptionBottom, c.text);
}

bool is_picture(const std::string& stored_name, int ext) {
  if (ext == EXT_GIF) return true;
  for (size_t i = 0; i + 4 <= stored_name.size(); ++i)
    if (ascii_iequal(std::string_view(stored_name).substr(i, 4), ".JPG")) return true;
  return false;
}

// Rows 12 and 13: the picture size and the volume of a catalogued file.
void draw_catalogue(const CatalogEntry& cat, const std::string& stored_name, int ext) {
  const Colours c = colours();
  if (is_picture(stored_name, ext)) {
    win_put_string(kResolutionRow, 0, "Resolution", c.high);
    win_put_string(kResolutionRow, 11, cat.comment.c_str(), c.text);
  }
  win_put_string(kCatalogRow, 0, "Cataloged on Disk ", c.high);
  win_put_string(kCatalogRow, 18, cat.volume.c_str(), c.text);
}

void draw_file_entry(const FileEntry& e, const char* full_name, bool tagged, const CatalogEntry* cat) {
  const Colours c = colours();
  draw_head(full_name, e.stamp, tagged);
  win_goto(1, 0);
  win_printf("\033A%cBBS:\033A%c ", c.high, c.text);
  for (int n = 1; n < SOURCE_COUNT && n < SOURCE_TABLE_SIZE; ++n) {
    if (!source_table[n]) break;
    if (e.set & source_bit(n)) win_printf("%s ", source_table[n]);
  }
  if (e.stamp.conference != 0 && options_record) {
    win_put_string(1, kAreaColumn, "Area:", c.high);
    char label[8];
    std::snprintf(label, sizeof label, "%.4s", options_record->area_labels[e.stamp.conference & 15]);
    win_put_string(1, kAreaLabelColumn, label, c.text);
  }
  draw_description(e.description);
  if (cat) draw_catalogue(*cat, e.name, e.stamp.ext_code);
}

// ---- Actions ----

void file_action(bool catalogued, int action) {
  if (!catalogued) {
    error_beep();
    show_status("File not cataloged");
    return;
  }
  const int which = action == BROWSE_EXTRACT ? ACTION_EXTRACT : action == BROWSE_COPY ? ACTION_COPY : ACTION_VIEW;
  catalog_file_action(nullptr, 0, which);
}

// Edits text in the editor titled with full_name. True when the user saved a
// changed text, which comes back normalised (as in steal mode) in text.
bool edit_text_of(char* text, size_t size, const char* full_name) {
  char before[EDIT_BUFFER_SIZE];
  edit_unchanged_text(text, before, sizeof before);
  if (edit_description(text, size, full_name) != 1) return false;
  if (std::strcmp(text, before) == 0) return false;
  normalize_description(text, size, nullptr, true);
  return true;
}

// Edits the description of the current file-table record and stores a changed
// one. True when it was stored (the index stands on the record again).
bool edit_file_entry(const FileEntry& e, const char* full_name) {
  char text[EDIT_BUFFER_SIZE + 4];
  std::snprintf(text, sizeof text, "%s", e.description.c_str());
  if (!edit_text_of(text, sizeof text, full_name)) return false;
  if (e.description == text) return false;
  const char* values[4] = {text, e.name.c_str(), e.stamp_text.c_str(), e.set_text.c_str()};
  if (file_record_rewrite(values, e.description.c_str(), true) != 1) record_failed(e.name.c_str());
  if (db_find_record(file_db, ix_bbsfiles, values) != 2) find_name(file_db, ix_bbsfiles, e.name);
  return true;
}

int next_key() { return list_mouse_wait(nullptr); }

int show_current(int action) {
  if (catalog_mode) {
    CatalogEntry c;
    if (!read_catalog_entry(&c)) return 0;
    if (find_name(file_db, ix_bbsfiles, c.name)) return show_entry(action);
    return show_catalogue_only(action);
  }
  return show_entry(action);
}

}  // namespace

int show_entry(int action) {
  if (!catalog_mode && file_db && ix_bbsfiles && db_state(file_db, ix_bbsfiles) == -3) {
    db_last(file_db, ix_bbsfiles);
    show_status(end_text());
  }
  FileEntry e;
  if (!read_file_entry(&e) || !sources_pass(e.set)) return 0;
  CatalogEntry cat;
  const bool catalogued = catalogue_record(e.name, &cat);
  if (!catalog_mode && show_mode == SHOW_UNCATALOGUED && catalogued) return 0;

  char full_name[kNameLength + 8];
  ext_join_name(e.name, e.stamp.ext_code, full_name, sizeof full_name);
  char tag[TAG_SLOT_SIZE];
  std::snprintf(tag, sizeof tag, "%s", e.name.c_str());
  if (action == BROWSE_TOGGLE) action = find_tag(tag, sizeof tag) > 0 ? BROWSE_UNTAG : BROWSE_TAG;
  if (action == BROWSE_TAG) add_tag(tag, sizeof tag);
  if (action == BROWSE_UNTAG) remove_tag(tag, sizeof tag);
  const bool tagged = find_tag(tag, sizeof tag) > 0;

  draw_file_entry(e, full_name, tagged, catalogued ? &cat : nullptr);
  if (action == BROWSE_EDIT && edit_file_entry(e, full_name)) {
    FileEntry stored;
    if (read_file_entry(&stored)) draw_file_entry(stored, full_name, tagged, catalogued ? &cat : nullptr);
  }
  if (action == BROWSE_EXTRACT || action == BROWSE_COPY || action == BROWSE_VIEW)
    file_action(catalogued, action);
  return next_key();
}

int show_catalogue_only(int action) {
  CatalogEntry c;
  if (!read_catalog_entry(&c)) return 0;
  if (action == BROWSE_TAG || action == BROWSE_UNTAG || action == BROWSE_TOGGLE)
    show_status("Cannot tag - Record not in database");

  const Colours col = colours();
  char full_name[kNameLength + 8];
  ext_join_name(c.name, c.stamp.ext_code, full_name, sizeof full_name);
  draw_head(full_name, c.stamp, false);
  win_goto(1, 0);
  win_printf("\033A%cBBS:\n\n", col.high);
  draw_description(kDeleted);
  draw_catalogue(c, c.name, c.stamp.ext_code);

  if (action == BROWSE_EDIT) {
    char text[EDIT_BUFFER_SIZE + 4];
    std::snprintf(text, sizeof text, "%s", kDeleted);
    if (edit_text_of(text, sizeof text, full_name)) {
      char set[PACKED_SOURCE_SET_SIZE];
      pack_source_set(SOURCE_SET_UNKNOWN, set, sizeof set);
      const char* values[4] = {text, c.name.c_str(), c.stamp_text.c_str(), set};
      if (db_add(file_db, ix_bbsfiles, values) != 1) record_failed(c.name.c_str());
      show_status("Record Added");
      // The catalogue entry now has its file-table entry: show the pair.
      return show_entry(BROWSE_NONE);
    }
  }
  if (action == BROWSE_EXTRACT || action == BROWSE_COPY || action == BROWSE_VIEW) file_action(true, action);
  return next_key();
}

void browse_file_table(const char* name) {
  catalog_mode = show_mode == SHOW_CATALOGUED;
  Database* db = browse_db();
  DbIndex* ix = browse_index();
  if (!db || !ix || tables_has_records(db) != 1) {
    show_status(catalog_mode ? "No records in catalog database" : "No records in database");
    return;
  }
  // The start: the name as the tables store it (without a coded extension).
  char start[kNameLength + 1] = "";
  std::string typed = name ? name : "";
  while (!typed.empty() && typed.back() == ' ') typed.pop_back();
  while (!typed.empty() && typed.front() == ' ') typed.erase(typed.begin());
  ext_split_name(typed, start, sizeof start);

  const bool saved_view = catalog_view_current;
  catalog_view_current = catalog_mode;
  push_action_line(kActionLine);
  const SetupRecord& s = setup_record;
  int win = open_shadowed_window(2, 7, 17, 70, s.list_border_type, s.list_border_colour, s.list_text_colour);
  if (win != 0) {
    win_title(" Browse File Database ", WIN_TITLE_CENTRE, s.list_title_colour);
    const char* key[2] = {start, nullptr};
    db_find(db, ix, key);
    const bool past_end = db_state(db, ix) != 1;
    if (past_end) db_last(db, ix);
    bool any = current_visible() || move_visible(1) || move_visible(-1);
    if (!any) show_status(catalog_mode ? "No records in catalog database" : "No records in database");
    if (any && past_end) show_status(end_text());
    int dir = 1;
    int action = BROWSE_NONE;
    while (any) {
      int key_code = show_current(action);
      action = BROWSE_NONE;
      if (key_code == 0) {
        // Filtered out after an action (a record added for a source not active).
        if (!move_visible(dir) && !move_visible(-dir)) break;
        continue;
      }
      show_status("");
      const int c = kb_char(key_code);
      if (key_code == KEY_ESC || c == 27) break;
      if (key_code == KEY_GREY_PLUS || c == 'T' || c == 't') {
        action = BROWSE_TAG;
      } else if (key_code == KEY_GREY_MINUS || c == 'U' || c == 'u') {
        action = BROWSE_UNTAG;
      } else if (key_code == KEY_ENTER || c == ' ' || c == 13) {
        action = BROWSE_TOGGLE;
      } else if (c == 'E' || c == 'e') {
        action = BROWSE_EDIT;
      } else if (c == 'X' || c == 'x') {
        action = BROWSE_EXTRACT;
      } else if (c == 'C' || c == 'c') {
        action = BROWSE_COPY;
      } else if (c == 'V' || c == 'v') {
        action = BROWSE_VIEW;
      } else if (key_code == KEY_UP || key_code == KEY_PGUP) {
        dir = -1;
        if (!move_visible(-1)) show_status(top_text());
      } else if (key_code == KEY_DOWN || key_code == KEY_PGDN) {
        dir = 1;
        if (!move_visible(1)) show_status(end_text());
      }
    }
    win_close_handle(win);
  }
  pop_action_line();
  catalog_view_current = saved_view;
}

void browse_prompt() {
  const SetupRecord& s = setup_record;
  char text[kNameLength + 1] = "";
  int win = open_shadowed_window(8, 21, 10, 50, s.dialog_border_type, s.dialog_border_colour, s.dialog_text_colour);
  if (win == 0) return;
  win_put_string(0, 1, "Filename", s.dialog_text_colour);
  Form form;
  form_begin(&form, s.entry_colour, s.entry_active_colour);
  form_field(&form, 0, 11, text, sizeof text, "FFFFFFFFFFFF", 'U', nullptr, kHelp);
  const int rc = form_run(&form);
  win_close_handle(win);
  if (rc != FORM_ACCEPTED) return;
  browse_file_table(text);
}
