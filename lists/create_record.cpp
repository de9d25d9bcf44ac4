#include "lists/create_record.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/core/config.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "engine/db.h"
#include "platform/dos/ascii_case.h"
#include "platform/kit/form.h"
#include "platform/kit/kit_text.h"
#include "platform/kit/window.h"
#include "tables/tables.h"
#include "tables/values.h"

namespace {

std::string trimmed(const char* text) {
  std::string s(text);
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

struct Fields {
  char name[13];
  char month[3], day[3], year[3];
  char size[8];
  char description[75];
};

int validate_name(Form* form, int field) {
  int bad = -1;
  const char* msg = check_record_name(form->fields[field].buffer, &bad);
  if (!msg) return 0;
  show_status(msg);
  if (bad >= 0) form_set_cursor(form, bad);
  return 1;
}

}  // namespace

const char* check_record_name(const char* typed, int* bad_pos) {
  if (bad_pos) *bad_pos = -1;
  std::string name = trimmed(typed);
  if (name.empty()) return "Filename blank";
  if (name[0] == '.') return "Filename cannot begin with .";
  size_t lead = std::string(typed).find_first_not_of(' ');
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == ':' || name[i] == '\\' || name[i] == ' ') {
      if (bad_pos) *bad_pos = static_cast<int>(lead + i);
      return "Invalid character";
    }
  }
  size_t dot = name.find('.');
  if (dot == std::string::npos) return name.size() > 8 ? "Filename too long" : nullptr;
  if (dot > 8) return "Filename too long";
  if (name.find('.', dot + 1) != std::string::npos) return "Filename contains more than one .";
  size_t ext = name.size() - dot - 1;
  if (ext > 3) return "File extension too long";
  if (ext == 0) return "No file extension given";
  return nullptr;
}

const char* check_record_date(int month, int day, int yy) {
  if (month < 1 || month > 12) return "Invalid month";
  if (day < 1 || day > 31) return "Invalid date";
  if (stamp_year_from_yy(yy) < 0) return "Invalid date";
  return nullptr;
}

int add_typed_record(const char* typed_name, int month, int day, int yy, uint32_t size, const char* description) {
  std::string full = trimmed(typed_name);
  for (char& c : full) c = ascii_upper(c);
  char stored[13];
  FileStamp stamp{};
  stamp.ext_code = static_cast<uint8_t>(ext_split_name(full, stored, sizeof stored));
  stamp.day = static_cast<uint8_t>(day);
  stamp.month = static_cast<uint8_t>(month);
  stamp.year = static_cast<uint8_t>(stamp_year_from_yy(yy));
  stamp.conference = 0;
  stamp.size = size;
  if (!file_db || !ix_bbsfiles) return -1;
  const char* key[2] = {stored, nullptr};
  int found = db_find(file_db, ix_bbsfiles, key);
  if (found == 2) return 0;
  if (found != 3) return -1;
  char packed_stamp[PACKED_STAMP_SIZE], packed_set[PACKED_SOURCE_SET_SIZE];
  stamp_pack(stamp, packed_stamp, sizeof packed_stamp);
  pack_source_set(SOURCE_SET_UNKNOWN, packed_set, sizeof packed_set);
  std::string desc = trimmed(description);
  const char* values[4] = {desc.c_str(), stored, packed_stamp, packed_set};
  return db_add(file_db, ix_bbsfiles, values) == 1 ? 1 : -1;
}

void create_record() {
  const SetupRecord& s = setup_record;
  int win = open_shadowed_window(7, 0, 14, 77, s.dialog_border_type, s.dialog_border_colour, s.dialog_text_colour);
  if (!win) return;
  const uint8_t label = s.dialog_text_colour;
  win_put_string(1, 1, "Filename", label);
  win_put_string(1, 32, "Date   -  -", label);
  win_put_string(1, 58, "File Size", label);
  win_put_string(2, 37, "mm dd yy", label);
  win_put_string(3, 1, "Description", label);

  Fields f{};
  char today[12] = "";
  kit_date_text(today, sizeof today);  // "yy-mm-dd"
  std::snprintf(f.year, sizeof f.year, "%.2s", today);
  std::snprintf(f.month, sizeof f.month, "%.2s", today + 3);
  std::snprintf(f.day, sizeof f.day, "%.2s", today + 6);
  std::snprintf(f.size, sizeof f.size, "1");
  static char desc_mask[75];
  std::memset(desc_mask, '?', 74);
  desc_mask[74] = '\0';

  for (;;) {
    Form form;
    form_begin(&form, s.entry_colour, s.entry_active_colour);
    int name_field = form_field(&form, 1, 10, f.name, sizeof f.name, "FFFFFFFFFFFF", 'U', validate_name, 14);
    form_field(&form, 1, 37, f.month, sizeof f.month, "##", 0, nullptr, 14);
    form_field(&form, 1, 40, f.day, sizeof f.day, "##", 0, nullptr, 14);
    form_field(&form, 1, 43, f.year, sizeof f.year, "##", 0, nullptr, 14);
    form_field(&form, 1, 68, f.size, sizeof f.size, "#######", 0, nullptr, 14);
    form_field(&form, 5, 1, f.description, sizeof f.description, desc_mask, 0, nullptr, 14);
    (void)name_field;
    if (form_run(&form) != FORM_ACCEPTED) break;
    const char* msg = check_record_name(f.name, nullptr);
    if (!msg) msg = check_record_date(std::atoi(f.month), std::atoi(f.day), std::atoi(f.year));
    if (msg) {
      show_status(msg);
      continue;
    }
    uint32_t size = static_cast<uint32_t>(std::strtoul(f.size, nullptr, 10));
    int rc = add_typed_record(f.name, std::atoi(f.month), std::atoi(f.day), std::atoi(f.year), size, f.description);
    if (rc == 0) {
      show_status("Filename already exists");
      continue;
    }
    if (rc < 0) {
      error_beep();
      show_status("Record not added");
      break;
    }
    show_status("Record added");
    break;
  }
  win_close_handle(win);
}
