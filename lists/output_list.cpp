#include "lists/output_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/config.h"
#include "app/core/dos_path.h"
#include "app/core/report_line.h"
#include "app/core/runstate.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "engine/db.h"
#include "lists/search.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_stream.h"
#include "platform/kit/form.h"
#include "platform/kit/window.h"
#include "tables/tables.h"
#include "tables/values.h"
#include "tags/tag_set.h"

namespace {

std::string trimmed(const char* text) {
  std::string s(text ? text : "");
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// The output list's file while a scan writes to it.
DosStream* list_file = nullptr;

// The scan hands over the record it found, so the entry is written from it: the
// same record the name's lookup in "bbsfiles" would read (the import keeps names
// unique there), without reading it a second time.
int write_to_list(const FoundEntry& entry) {
  write_found_entry(list_file, entry, info_output_list[0]);
  return 0;
}

struct NameCheck {
  DosStream* file = nullptr;
  int outcome = OUTPUT_REFUSED;
};

int validate_name(Form* form, int field) {
  auto* check = static_cast<NameCheck*>(form->user);
  check->outcome = open_output_file(form->fields[field].buffer, &check->file);
  return check->outcome == OUTPUT_REFUSED ? 1 : 0;
}

}  // namespace

DosStream* ask_output_file(int top, int left, int right, int help) {
  const SetupRecord& s = setup_record;
  const int win =
      open_shadowed_window(top, left, top + 2, right, s.dialog_border_type, s.dialog_border_colour, s.dialog_text_colour);
  if (!win) return nullptr;
  win_put_string(0, 1, "Output Filename", s.dialog_text_colour);
  NameCheck check;
  Form form;
  form_begin(&form, s.entry_colour, s.entry_active_colour);
  form.user = &check;
  form_field(&form, 0, 19, setup_record.output_list_name, sizeof setup_record.output_list_name, "FFFFFFFFFFFF", 0,
             validate_name, help);
  const int rc = form_run(&form);
  if (rc != FORM_ACCEPTED || check.outcome != OUTPUT_OPENED) {
    win_close_handle(win);
    if (check.file) dos_stream_close(check.file);
    return nullptr;
  }
  return check.file;
}

int open_output_file(const char* text, DosStream** file) {
  *file = nullptr;
  const std::string name = trimmed(text);
  DosPathParts parts{};
  split_dos_path(name.c_str(), &parts);
  if (trimmed(parts.name).empty() || parts.drive[0] || parts.dir[0]) {
    error_beep();
    show_status("Invalid Filename");
    return OUTPUT_REFUSED;
  }
  char path[96];
  std::snprintf(path, sizeof path, "%.30s\\%.12s", setup_record.work_dir, name.c_str());
  // The entries are read from the tables while the file is written: appending
  // to one of them would damage the very table being read.
  if (tables_own_file(path)) {
    error_beep();
    show_status("File is one of Quarn's tables");
    return OUTPUT_REFUSED;
  }
  unsigned attr = 0;
  if (dos_get_attr(path, &attr) == DOS_OK && ask_yes_no("File exists. Append?") != 1) return OUTPUT_REFUSED;
  int error = 0;
  *file = dos_stream_open(path, "a", &error);
  if (!*file) {
    error_beep();
    show_status("Could not open file");
    return OUTPUT_FAILED;
  }
  return OUTPUT_OPENED;
}

int write_found_entry(DosStream* file, const FoundEntry& entry, char catalogue_option) {
  FileStamp stamp{};
  stamp_unpack(entry.stamp ? entry.stamp : "", &stamp);
  uint16_t sources = 0;
  unpack_source_set(entry.sources ? entry.sources : "", &sources);
  CatalogueEntry cat{};
  if (catalogue_option == 'Y') {
    FileStamp on_disk{};
    if (catalogue_holds(entry.filename, stamp.ext_code, &cat, &on_disk)) {
      // The size and date of the copy on the disk; the conference is the entry's.
      stamp.size = on_disk.size;
      stamp.day = on_disk.day;
      stamp.month = on_disk.month;
      stamp.year = on_disk.year;
    }
  }
  write_report_line(file, entry.filename, stamp, entry.description, sources, cat.volume, catalogue_option);
  return 0;
}

int write_list_entry(DosStream* file, const char* name, char catalogue_option) {
  if (!file_db || !ix_bbsfiles || !name) return 1;
  const char* key[2] = {name, nullptr};
  if (db_find(file_db, ix_bbsfiles, key) != 2) return 1;
  int length = 0;
  if (db_record_length(file_db, ix_bbsfiles, &length) != 1) return 1;
  std::vector<char> buf(static_cast<size_t>(length) + 1);
  const char* f[5] = {};
  if (db_read(file_db, ix_bbsfiles, f, buf.data(), buf.size()) != 1) return 1;
  const FoundEntry entry{0, f[0] ? f[0] : "", f[1] ? f[1] : "", f[2] ? f[2] : "", f[3] ? f[3] : ""};
  return write_found_entry(file, entry, catalogue_option);
}

void output_list() {
  show_status("");
  DosStream* file = ask_output_file(8, 20, 55, 22);
  if (!file) return;
  const int win = win_active();
  // No detail window belongs to a run that shows nothing.
  const uint16_t detail = setup_record.result_detail_pane;
  setup_record.result_detail_pane = 0;
  list_file = file;
  search_form(write_to_list, true);
  list_file = nullptr;
  setup_record.result_detail_pane = detail;
  const bool written = dos_stream_close(file) == DOS_OK;
  win_close_handle(win);
  if (!written) {
    error_beep();
    show_status("Could not write file");
  }
}

void output_tags() {
  if (no_tags()) return;
  DosStream* file = ask_output_file(8, 22, 54, 44);
  if (!file) return;
  win_close();
  std::vector<std::string> names;
  for (int i = 0; i < tag_count; ++i)
    if (const char* n = tag_name(i)) names.emplace_back(n);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) write_list_entry(file, n.c_str(), info_tag_output[0]);
  if (dos_stream_close(file) != DOS_OK) {
    error_beep();
    show_status("Could not write file");
    return;
  }
  show_status("Output file created");
}
