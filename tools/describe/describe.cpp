#include "tools/describe/describe.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/core/config.h"
#include "app/core/dos_path.h"
#include "app/core/report_line.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "catalog/drive_select.h"
#include "catalog/file_records.h"
#include "engine/db.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_stream.h"
#include "platform/kit/form.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/mouse.h"
#include "platform/kit/window.h"
#include "tables/tables.h"
#include "tables/values.h"
#include "tools/dir_chooser.h"

namespace {

constexpr int kFieldWidth = 40;
constexpr int kLineMax = 131;          // characters of a line of a list
constexpr int kNameLength = 12;        // characters of a name taken from a line
constexpr int kDefaultWidth = 40;      // descript_width 0
constexpr int kHelpNames = 74;
constexpr int kHelp4dos = 52;
constexpr int kHelpOptions = 55;

// The texts of the forms, kept for the run.
char input_source[kFieldWidth + 1] = "";
char input_dest[kFieldWidth + 1] = "";
char dir_4dos[kFieldWidth + 1] = "";
char floppy_name[kFieldWidth + 1] = "";

const std::string& path_mask() {
  static const std::string mask(kFieldWidth, 'W');
  return mask;
}

std::string trimmed(const char* text) {
  std::string s(text ? text : "");
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

bool exists(const std::string& path) {
  unsigned attr = 0;
  return dos_get_attr(path.c_str(), &attr) == DOS_OK;
}

bool same_file(const std::string& a, const std::string& b) {
  bool same = false;
  return dos_same_file(a.c_str(), b.c_str(), &same) == DOS_OK && same;
}

// The stored name of a file name (upper case, a coded extension cut off).
std::string stored_name(const std::string& name) {
  char stored[kNameLength + 1] = {};
  ext_split_name(ascii_upper(name), stored, sizeof stored);
  return stored;
}

// A record of the file table as stored and decoded.
struct DescribedFile {
  std::string description, name;
  FileStamp stamp{};
  uint16_t set = 0;
};

bool find_file_record(const std::string& stored, DescribedFile* r) {
  FileRecord rec;
  if (stored.empty() || file_record_find(stored.c_str(), &rec) != 1) return false;
  r->description = rec.description;
  r->name = rec.filename;
  stamp_unpack(rec.stamp, &r->stamp);
  unpack_source_set(rec.sources, &r->set);
  return true;
}

// The "volume" of the first catalogue record of the stored name, or "".
std::string catalogue_volume(const std::string& stored) {
  if (!catalog_db || !ix_bbscatfn) return "";
  const char* key[2] = {stored.c_str(), nullptr};
  if (db_find(catalog_db, ix_bbscatfn, key) != 2) return "";
  int length = 0;
  if (db_record_length(catalog_db, ix_bbscatfn, &length) != 1 || length < 0) return "";
  std::string buf(static_cast<size_t>(length) + 1, '\0');
  const char* f[7] = {};
  if (db_read(catalog_db, ix_bbscatfn, f, buf.data(), buf.size()) != 1) return "";
  return f[1] ? f[1] : "";
}

// The name a line of a list gives: its first 12 characters in upper case, up to
// the first blank or the line end.
std::string line_name(const char* line) {
  std::string name;
  for (size_t i = 0; i < kNameLength && line[i]; ++i) {
    const char c = line[i];
    if (c == ' ' || c == '\n' || c == '\r') break;
    name += ascii_upper(c);
  }
  return name;
}

// A one-line dialog of the Describe menu with its label, and a field of 40 path
// characters on the buffer. Returns the form's result.
int run_name_dialog(int top, int left, int right, const char* label, int field_col, char* buffer, size_t size,
                    int help, bool chooser) {
  const SetupRecord& s = setup_record;
  const int win =
      open_shadowed_window(top, left, top + 2, right, s.dialog_border_type, s.dialog_border_colour, s.dialog_text_colour);
  if (!win) return FORM_FAILED;
  win_put_string(0, 1, label, s.dialog_text_colour);
  Form form;
  form_begin(&form, s.entry_colour, s.entry_active_colour);
  form_field(&form, 0, field_col, buffer, size, path_mask().c_str(), 'U', nullptr, help);
  if (chooser) form_bind_key(&form, -1, KEY_F2, choose_directory);
  const int rc = form_run(&form);
  win_close_handle(win);
  return rc;
}

void write_not_found(DosStream* out, const DosFind& f) {
  const int month = (f.date >> 5) & 15, day = f.date & 31, yy = ((f.date >> 9) + 80) % 100;
  dos_stream_printf(out, "%-12.12s  %7ld  %.2d-%.2d-%.2d  Not in Quarn Catalog\n", f.name, static_cast<long>(f.size),
                    month, day, yy);
}

}  // namespace

int list_to_descriptions(DosStream* input, DosStream* output) {
  int written = 0;
  char line[kLineMax + 1];
  while (dos_stream_get_line(line, sizeof line, input)) {
    const std::string name = line_name(line);
    if (name.empty()) continue;
    DescribedFile r;
    if (!find_file_record(stored_name(name), &r)) continue;
    const std::string volume = catalogue_volume(r.name);
    if (write_report_line(output, r.name.c_str(), r.stamp, r.description.c_str(), r.set, volume.c_str(),
                          info_input_list[0]) == 1)
      ++written;
  }
  dos_stream_close(input);
  dos_stream_close(output);
  return written;
}

int write_descript_ion(const char* directory) {
  char path[CHECK_DIR_ROOM + 1];
  std::snprintf(path, sizeof path, "%s", trimmed(directory).c_str());
  if (check_directory(path, sizeof path) != CHECK_DIR_OK) {
    show_status("Invalid directory");
    return 1;
  }
  if (setup_record.descript_width == 0) setup_record.descript_width = kDefaultWidth;
  std::string dir = path;
  if (dir.size() > 3) dir += "\\";
  show_status("Creating 4DOS description");
  const std::string file = dir + "descript.ion";
  DosStream* out = dos_stream_open(file.c_str(), "w", nullptr);
  if (!out) {
    show_status("Invalid directory");
    return 1;
  }
  const size_t width = setup_record.descript_width;
  DosFind f{};
  for (int rc = dos_find_first((dir + "*.*").c_str(), 0, &f); rc == DOS_OK; rc = dos_find_next(&f)) {
    if (f.attr & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY | DOS_ATTR_VOLUME)) continue;
    DescribedFile r;
    if (!find_file_record(stored_name(f.name), &r)) continue;
    std::string desc = r.description;
    if (!desc.empty()) desc[0] = ascii_upper(desc[0]);
    if (desc.size() > width) desc.resize(width);
    dos_stream_printf(out, "%s %-s\n", f.name, desc.c_str());
  }
  dos_stream_close(out);
  dos_set_attr(file.c_str(), DOS_ATTR_HIDDEN);
  return 0;
}

int describe_tree(DosStream* output) {
  char here[80] = "\\";
  dos_getcwd(0, here, sizeof here);
  const unsigned mask = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;
  int written = 0;
  DosFind f{};
  for (int rc = dos_find_first("*.*", mask, &f); rc == DOS_OK; rc = dos_find_next(&f)) {
    if (f.attr != DOS_ATTR_DIRECTORY || f.name[0] == '.') continue;
    if (dos_chdir(f.name) != DOS_OK) continue;
    written += describe_tree(output);
    dos_chdir(here);
  }
  for (int rc = dos_find_first("*.*", mask, &f); rc == DOS_OK; rc = dos_find_next(&f)) {
    if (f.attr == DOS_ATTR_DIRECTORY || (f.attr & DOS_ATTR_VOLUME)) continue;
    DescribedFile r;
    if (find_file_record(stored_name(f.name), &r)) {
      if (write_report_line(output, r.name.c_str(), r.stamp, r.description.c_str(), r.set, "", info_floppy[0]) == 1)
        ++written;
    } else {
      write_not_found(output, f);
      ++written;
    }
  }
  return written;
}

void describe_input_list() {
  const SetupRecord& s = setup_record;
  const int support = ms_support();
  ms_set_support(MS_SUPPORT_1);
  const int win = open_shadowed_window(11, 14, 14, 73, s.dialog_border_type, s.dialog_border_colour,
                                       s.dialog_text_colour);
  int rc = FORM_FAILED;
  if (win) {
    win_put_string(0, 1, "Source Filename", s.dialog_text_colour);
    win_put_string(1, 1, "Dest.  Filename", s.dialog_text_colour);
    Form form;
    form_begin(&form, s.entry_colour, s.entry_active_colour);
    form_field(&form, 0, 17, input_source, sizeof input_source, path_mask().c_str(), 'U', nullptr, kHelpNames);
    form_field(&form, 1, 17, input_dest, sizeof input_dest, path_mask().c_str(), 'U', nullptr, kHelpNames);
    rc = form_run(&form);
    win_close_handle(win);
  }
  ms_set_support(support);
  if (rc != FORM_ACCEPTED) return;

  const std::string source = trimmed(input_source);
  DosStream* in = source.empty() ? nullptr : dos_stream_open(source.c_str(), "r", nullptr);
  if (!in) {
    show_status("Invalid filename");
    return;
  }
  const std::string dest = trimmed(input_dest);
  DosPathParts parts{};
  split_dos_path(dest.c_str(), &parts);
  if (parts.name[0] == '\0') {
    dos_stream_close(in);
    show_status("Invalid input filename");
    return;
  }
  std::string path;
  if (parts.drive[0] || parts.dir[0]) {
    std::string dir = parts.dir;
    if (!dir.empty() && dir.back() == '\\') dir.pop_back();
    path = std::string(parts.drive) + dir + (parts.dir[0] ? "\\" : "") + parts.name + parts.ext;
  } else {
    path = std::string(s.work_dir) + "\\" + dest;
  }
  // The entries are appended to the file while the list is read: into the list
  // itself that would never end.
  if (same_file(source, path)) {
    dos_stream_close(in);
    error_beep();
    show_status("Destination is the source file");
    return;
  }
  DosStream* out = dos_stream_open(path.c_str(), "a", nullptr);
  if (!out) {
    dos_stream_close(in);
    show_status("Invalid output filename");
    return;
  }
  show_status("Creating output file");
  list_to_descriptions(in, out);
  show_status("Output file created");
  completion_tune();
}

void describe_4dos() {
  const int support = ms_support();
  ms_set_support(MS_SUPPORT_2);
  std::snprintf(dir_4dos, sizeof dir_4dos, "%s", setup_record.archive_dir);
  const int rc = run_name_dialog(11, 11, 67, "Directory", 12, dir_4dos, sizeof dir_4dos, kHelp4dos, true);
  ms_set_support(support);
  if (rc != FORM_ACCEPTED) return;
  const std::string dir = trimmed(dir_4dos);
  if (dir.empty()) return;
  if (write_descript_ion(dir.c_str()) != 0) return;
  show_status("4DOS description created");
  completion_tune();
}

void describe_floppy() {
  show_status("");
  const int support = ms_support();
  ms_set_support(MS_SUPPORT_1);
  const int rc = run_name_dialog(11, 15, 72, "Filename", 15, floppy_name, sizeof floppy_name, kHelpNames, false);
  ms_set_support(support);
  if (rc != FORM_ACCEPTED) return;
  const std::string text = trimmed(floppy_name);
  DosPathParts parts{};
  split_dos_path(text.c_str(), &parts);
  if (parts.name[0] == '\0') {
    show_status("No file specification specified");
    return;
  }
  std::string path;
  if (parts.drive[0] || parts.dir[0])
    path = std::string(parts.drive) + (parts.dir[0] ? parts.dir : "\\") + parts.name + parts.ext;
  else
    path = std::string(setup_record.work_dir) + "\\" + text;
  if (exists(path) && ask_yes_no("File exists. Append?") != 1) return;
  const int letter = select_drive();
  if (critical_error != 0) {
    critical_error = 0;
    return;
  }
  if (letter < 0) return;
  DosStream* out = dos_stream_open(path.c_str(), "a", nullptr);
  if (!out) {
    show_status("Could not open output file");
    return;
  }
  show_status("Creating floppy disk description file");
  const int previous = dos_get_drive();
  const int drive = letter - 'A';
  char saved[80];
  const char root[4] = {static_cast<char>(letter), ':', '\\', '\0'};
  if (dos_getcwd(drive + 1, saved, sizeof saved) != DOS_OK || dos_set_drive(drive, nullptr) != DOS_OK ||
      dos_chdir(root) != DOS_OK) {
    critical_error = 0;
    dos_set_drive(previous, nullptr);
    dos_stream_close(out);
    show_status("Could not access drive");
    return;
  }
  describe_tree(out);
  char back[84];
  std::snprintf(back, sizeof back, "%c:%s", letter, saved);
  dos_chdir(back);
  dos_set_drive(previous, nullptr);
  dos_stream_close(out);
  show_status("Floppy disk description file created");
  completion_tune();
}

void report_info_options() {
  static bool open_now = false;
  if (open_now) return;
  open_now = true;
  const SetupRecord& s = setup_record;
  const int support = ms_support();
  ms_set_support(MS_SUPPORT_2);
  const bool visible = ms_visible() != 0;
  if (visible) ms_hide();
  const int win = open_shadowed_window(7, 12, 14, 52, s.dialog_border_type, s.dialog_border_colour,
                                       s.dialog_text_colour);
  if (win) {
    const uint8_t a = s.dialog_text_colour;
    win_put_string(0, 1, "Option         Report      Quarn Info", a);
    const std::string rule = std::string(7, '\xC4') + std::string(4, ' ') + std::string(14, '\xC4') +
                             std::string(2, ' ') + std::string(10, '\xC4');
    win_put_string(1, 1, rule.c_str(), a);
    struct Option {
      const char* label;
      char* value;
    } const options[] = {
        {"Search     Output List", info_output_list},
        {"Tag        Output to Disk", info_tag_output},
        {"Describe   Floppy Disk", info_floppy},
        {"Describe   Input List", info_input_list},
    };
    Form form;
    form_begin(&form, s.entry_colour, s.entry_active_colour);
    for (int i = 0; i < 4; ++i) {
      win_put_string(2 + i, 1, options[i].label, a);
      form_field(&form, 2 + i, 32, options[i].value, 2, "Y", 'U', nullptr, kHelpOptions);
    }
    if (visible) ms_show();
    form_run(&form);
    win_close_handle(win);
  } else if (visible) {
    ms_show();
  }
  ms_place(12, 40);
  ms_set_support(support);
  open_now = false;
}
