#include "catalog/dir_compare.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/core/config.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "catalog/drive_select.h"
#include "catalog/labels.h"
#include "engine/db.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_stream.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/screen.h"
#include "platform/kit/window.h"
#include "tables/tables.h"
#include "tables/values.h"

namespace {

constexpr unsigned kDirectoryOnly = DOS_ATTR_DIRECTORY;
constexpr unsigned kFileSearch = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;
// DOS paths hold at most 64 characters, so a real disk is never deeper; the cap
// keeps a host folder that links back into itself from being walked for ever.
constexpr int kMaxDepth = 32;

// Whether the file table knows a file of this directory-entry name.
bool known_name(const char* name) {
  char stored[16];
  ext_split_name(ascii_upper(name), stored, sizeof stored);
  const char* key[2] = {stored, nullptr};
  return file_db && ix_bbsfiles && db_find(file_db, ix_bbsfiles, key) == 2;
}

// ---- Floppy Directory ----

struct Box {
  int win = 0;
  int count = 0;
};

struct FloppyRun {
  Box known, unknown;
};

void box_line(Box* box, const char* text) {
  win_activate(box->win);
  win_printf("%s%s", box->count > 0 ? "\n" : "", text);
  ++box->count;
}

bool walk(FloppyRun* run, int depth) {
  if (critical_error || depth > kMaxDepth) return !critical_error;
  char cwd[80];
  if (dos_getcwd(0, cwd, sizeof cwd) != DOS_OK) return !critical_error;
  DosFind f{};
  for (int r = dos_find_first("*.*", kDirectoryOnly, &f); r == DOS_OK; r = dos_find_next(&f)) {
    if (f.attr != DOS_ATTR_DIRECTORY || f.name[0] == '.') continue;
    if (dos_chdir(f.name) == DOS_OK) {
      const bool ok = walk(run, depth + 1);
      dos_chdir(cwd);
      if (!ok) return false;
    }
    if (critical_error) return false;
  }
  if (critical_error) return false;
  const char* dir = std::strcmp(cwd, "\\") == 0 ? "" : cwd;
  for (int r = dos_find_first("*.*", kFileSearch, &f); r == DOS_OK; r = dos_find_next(&f)) {
    if (f.attr == DOS_ATTR_DIRECTORY) continue;
    char line[96];
    floppy_file_line(dir, f.name, line, sizeof line);
    box_line(known_name(f.name) ? &run->known : &run->unknown, line);
    if (critical_error) return false;
  }
  return !critical_error;
}

int open_box(int left, int right, const char* title) {
  const SetupRecord& s = setup_record;
  int win = open_shadowed_window(2, left, scr_rows() - 2, right, s.catalog_border_type, s.catalog_border_colour,
                                 s.catalog_text_colour);
  if (win != 0) win_title(title, WIN_TITLE_CENTRE, s.catalog_title_colour);
  return win;
}

// ---- Analyze Directory ----

// The length of a configuration string of a fixed-width field (NUL or the width).
size_t bounded_length(const char* text, size_t width) {
  size_t n = 0;
  while (n < width && text[n] != '\0') ++n;
  return n;
}

void put_directory(std::string* out, const char* dir) { out->append(dir, bounded_length(dir, 31)); }

}  // namespace

int floppy_file_line(const char* dir, const char* name, char* out, size_t size) {
  if (std::strlen(dir) < 16) return std::snprintf(out, size, "%.15s\\%s", dir, name);
  return std::snprintf(out, size, "%.12s...\\%s", dir, name);
}

void floppy_directory() {
  show_status("Display a directory listing");
  const int letter = select_drive();
  if (letter == -1) return;
  const int drive = ascii_upper(static_cast<char>(letter)) - 'A';
  const int old_drive = dos_get_drive();
  char old_cwd[80] = "";
  const bool have_cwd = dos_getcwd(drive + 1, old_cwd, sizeof old_cwd) == DOS_OK;

  FloppyRun run;
  const int cols = scr_cols();
  run.known.win = open_box(0, cols / 2 - 1, " File(s) in Database ");
  run.unknown.win = run.known.win ? open_box(cols / 2, cols - 1, " File(s) Not Found ") : 0;
  if (run.known.win && run.unknown.win && have_cwd && !critical_error) {
    char root[4] = {static_cast<char>('A' + drive), ':', '\\', '\0'};
    dos_set_drive(drive, nullptr);
    if (dos_get_drive() == drive && dos_chdir(root) == DOS_OK && walk(&run, 0)) {
      char label[16] = "";
      if (!read_volume_label(static_cast<char>('A' + drive), label)) std::snprintf(label, sizeof label, "No label");
      if (!critical_error) {
        char total[32];
        std::snprintf(total, sizeof total, "Total Files %d", run.known.count);
        box_line(&run.known, total);
        std::snprintf(total, sizeof total, "Total Files %d", run.unknown.count);
        box_line(&run.unknown, total);
        char text[64];
        std::snprintf(text, sizeof text, "Volume %s - Hit any key to continue", label);
        show_status(text);
        kb_wait();
        show_status("");
      }
    }
  }
  if (run.unknown.win) win_close_handle(run.unknown.win);
  if (run.known.win) win_close_handle(run.known.win);
  critical_error = 0;
  if (have_cwd) {
    char back[84];
    std::snprintf(back, sizeof back, "%c:%s", 'A' + drive, old_cwd);
    dos_chdir(back);
  }
  dos_set_drive(old_drive, nullptr);
  critical_error = 0;
}

std::string expand_analyze_template(const char* tmpl, const char* name) {
  const SetupRecord& s = setup_record;
  std::string out;
  const char* p = tmpl;
  const char* end = tmpl + bounded_length(tmpl, sizeof s.analyze_templates[0]);
  while (p < end) {
    const size_t left = static_cast<size_t>(end - p);
    if (left >= 3 && std::strncmp(p, "~dl", 3) == 0) {
      put_directory(&out, s.download_dir);
      p += 3;
    } else if (left >= 4 && std::strncmp(p, "~zip", 4) == 0) {
      put_directory(&out, s.archiver_dir);
      p += 4;
    } else if (left >= 4 && std::strncmp(p, "~arc", 4) == 0) {
      put_directory(&out, s.archive_dir);
      p += 4;
    } else if (left >= 4 && std::strncmp(p, "~out", 4) == 0) {
      put_directory(&out, s.work_dir);
      p += 4;
    } else if (left >= 3 && std::strncmp(p, "~fn", 3) == 0) {
      out += name;
      p += 3;
    } else if (left >= 2 && p[0] == '%' && p[1] == 's') {
      out += name;
      p += 2;
    } else if (left >= 2 && p[0] == '%' && p[1] == '%') {
      out += '%';
      p += 2;
    } else {
      out += *p++;
    }
  }
  out += '\n';
  return out;
}

void analyze_directory() {
  const SetupRecord& s = setup_record;
  show_status("");
  char question[64];
  std::snprintf(question, sizeof question, "Analyze %.31s", s.download_dir);
  if (ask_yes_no(question) != 1) return;

  char commands_path[64], missing_path[64];
  std::snprintf(commands_path, sizeof commands_path, "%.30s\\%.12s", s.work_dir, s.analyze_name_1);
  std::snprintf(missing_path, sizeof missing_path, "%.30s\\%.12s", s.work_dir, s.analyze_name_2);
  int error = 0;
  DosStream* commands = dos_stream_open(commands_path, "w", &error);
  DosStream* missing = commands ? dos_stream_open(missing_path, "w", &error) : nullptr;
  if (!commands || !missing) {
    if (commands) dos_stream_close(commands);
    error_beep();
    char text[64];
    std::snprintf(text, sizeof text, "Could not create %.12s", commands ? s.analyze_name_2 : s.analyze_name_1);
    show_status(text);
    return;
  }

  char pattern[48];
  std::snprintf(pattern, sizeof pattern, "%.31s\\*.*", s.download_dir);
  DosFind f{};
  for (int r = dos_find_first(pattern, 0, &f); r == DOS_OK; r = dos_find_next(&f)) {
    if (known_name(f.name)) {
      dos_stream_puts(expand_analyze_template(s.analyze_templates[0], f.name).c_str(), commands);
      if (std::strstr(f.name, ".ZIP")) {
        dos_stream_puts(expand_analyze_template(s.analyze_templates[1], f.name).c_str(), commands);
        dos_stream_puts(expand_analyze_template(s.analyze_templates[2], f.name).c_str(), commands);
      }
      dos_stream_puts(expand_analyze_template(s.analyze_templates[3], f.name).c_str(), commands);
      dos_stream_puts("rem\n", commands);
    } else {
      const int day = f.date & 31, month = (f.date >> 5) & 15, yy = ((f.date >> 9) + 80) % 100;
      dos_stream_printf(missing, "%-12.12s  %7ld  %.2d-%.2d-%.2d  *Not Found*\n", f.name, static_cast<long>(f.size),
                        month, day, yy);
    }
  }
  show_status("Analysis complete");
  dos_stream_close(commands);
  dos_stream_close(missing);
}
