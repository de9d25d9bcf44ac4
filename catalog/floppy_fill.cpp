#include "catalog/floppy_fill.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "app/core/config.h"
#include "app/core/copy_file.h"
#include "app/core/ems.h"
#include "app/core/quit.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "catalog/catalog_disk.h"
#include "catalog/file_records.h"
#include "catalog/fill_search.h"
#include "catalog/labels.h"
#include "catalog/volume_record.h"
#include "engine/db.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_volume.h"
#include "platform/dos/machine.h"
#include "platform/kit/form.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/mouse.h"
#include "platform/kit/window.h"
#include "tables/tables.h"

namespace {

// The floppy formats by CMOS type (1-5).
constexpr FillGeometry kFloppyTypes[] = {{362496, 1024, 112},
                                         {1213952, 512, 224},
                                         {730112, 1024, 112},
                                         {1457664, 512, 224},
                                         {2931712, 1024, 240}};

// The free entries of the root directory of the disk in drive (A-Z) whose data
// area is total bytes: those of its format less the entries there and the
// label's; 0 for a disk of no floppy format, whose root is not counted, and -1
// when none is free.
int free_root_entries(char drive, uint64_t total) {
  int entries = 0;
  for (const FillGeometry& g : kFloppyTypes)
    if (g.capacity == total) entries = g.root_entries;
  if (entries == 0) return 0;
  const char pattern[7] = {drive, ':', '\\', '*', '.', '*', '\0'};
  DosFind f{};
  for (int r = dos_find_first(pattern, DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY, &f); r == DOS_OK;
       r = dos_find_next(&f))
    --entries;
  // The label takes one, whether it is there or is written when the disk is
  // catalogued.
  --entries;
  return entries > 0 ? entries : -1;
}

enum : int {
  BOX_TOP = 8,
  BOX_LEFT = 9,
  BOX_BOTTOM = 16,
  BOX_GROWN_BOTTOM = 19,
  BOX_RIGHT = 70,
  FIELD_COL = 24,
  PATTERN_WIDTH = 35,
  HELP_FILL = 35,
  EXIT_NO_LIST_MEMORY = 47,
};

// Rows and columns of the progress values inside the fill box.
enum : int {
  ROW_DRIVE = 1,
  ROW_BY_CATEGORY = 2,
  ROW_BY_TEMPLATE = 3,
  ROW_CURRENT = 5,
  ROW_BYTES = 6,
  ROW_SKIPPED = 7,
  ROW_DISKS = 8,
  ROW_SPACE = 9,
  COL_SUGGESTED_LABEL = 37,
  COL_SUGGESTED_FREE = 48,
  COL_DISK = 14,
  COL_FILE = 47,
  COL_LEFT_VALUE = 13,
  COL_RIGHT_VALUE = 51,
  COL_SKIP_COUNT = 18,
};

constexpr uint32_t kFreeSpaceTop = 999999999;

// The list's memory: two blocks of the expanded-memory store, mapped only while
// the list is worked on (the options record and the tag table share the page frame
// with them, so the program's mapping is put back around everything else), or two
// far-heap blocks.
struct ListMemory {
  bool ems = false;
  uint16_t entries_handle = 0, flags_handle = 0;
  bool list_mapped = false;
  uint8_t* far_entries = nullptr;
  uint8_t* far_flags = nullptr;

  // Returns false when the far heap has no room (the store failing ends the
  // program).
  bool take(FillList* list) {
    ems = ems_in_use;
    if (ems) {
      if (ems_push_context() != 0) quit_program(EXIT_NO_LIST_MEMORY);
      if (ems_alloc(FILL_ENTRIES_BYTES, &entries_handle) != 0 ||
          ems_alloc(FILL_FLAGS_BYTES, &flags_handle) != 0)
        quit_program(EXIT_NO_LIST_MEMORY);
      list_view(list);
      return true;
    }
    far_entries = static_cast<uint8_t*>(machine_far_alloc(FILL_ENTRIES_BYTES));
    far_flags = static_cast<uint8_t*>(machine_far_alloc(FILL_FLAGS_BYTES));
    if (!far_entries || !far_flags) {
      release();
      return false;
    }
    list->entries = far_entries;
    list->flags = far_flags;
    return true;
  }

  // The list reachable through list's pointers.
  void list_view(FillList* list) {
    if (!ems || list_mapped) return;
    void* entries = nullptr;
    void* flags = nullptr;
    if (ems_map2(entries_handle, flags_handle, &entries, &flags) != 0)
      quit_program(EXIT_NO_LIST_MEMORY);
    list->entries = static_cast<uint8_t*>(entries);
    list->flags = static_cast<uint8_t*>(flags);
    list_mapped = true;
  }

  // The options record and the tag table reachable again.
  void program_view() {
    if (!ems || !list_mapped) return;
    if (ems_pop_context() != 0 || ems_push_context() != 0) quit_program(EXIT_NO_LIST_MEMORY);
    list_mapped = false;
  }

  void release() {
    if (ems) {
      program_view();
      ems_free(flags_handle);
      ems_free(entries_handle);
      ems_pop_context();
    } else {
      machine_far_free(far_entries);
      machine_far_free(far_flags);
      far_entries = far_flags = nullptr;
    }
  }
};

// One run of the filler.
struct FillRun {
  ListMemory memory;
  FillList list;
  FillSearch search;
  FillGeometry built{};      // the geometry the list was built with
  uint32_t cluster = 0;      // the cluster size the allocations are for
  char pattern[80] = "";        // the source file pattern, full path
  char source_dir[80] = "";  // its directory ("C:\SRC", or "C:" for the root)
  bool mark = false;         // "Mark Filled Files"
  int window = 0;
  int estimate = 0;
  int disks_used = 0;
  unsigned skipped = 0;
  bool copy_message = false;  // a failed copy or check has said so on the status line
};

void list_view(FillRun& run) {
  run.memory.list_view(&run.list);
}
void program_view(FillRun& run) {
  run.memory.program_view();
}

// ---- The fill box ----

// Writes text at (row, col) of the fill box through the row and column escapes.
void put_at(const FillRun& run, int row, int col, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void put_at(const FillRun& run, int row, int col, const char* format, ...) {
  if (!run.window || win_activate(run.window) != 0) return;
  char text[96];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  win_set_attr(setup_record.dialog_text_colour);
  win_printf("\033R%c\033C%c%s", row, col, text);
}

void show_total(const FillRun& run, uint32_t bytes) {
  put_at(run, ROW_BYTES, COL_LEFT_VALUE, "%8lu", static_cast<unsigned long>(bytes));
}
void show_disks_used(const FillRun& run) {
  put_at(run, ROW_DISKS, COL_LEFT_VALUE, "%8.2d", run.disks_used);
}
void show_estimate(const FillRun& run) {
  put_at(run, ROW_DISKS, COL_RIGHT_VALUE, "%8.2d", run.estimate);
}
void show_current_disk(const FillRun& run, const char* text) {
  put_at(run, ROW_CURRENT, COL_DISK, "%-19.19s", text);
}

void hook_space_left(void* ctx, uint32_t bytes, bool last_disk) {
  put_at(*static_cast<FillRun*>(ctx), ROW_SPACE, COL_LEFT_VALUE, "%8.2lu%-12s",
         static_cast<unsigned long>(bytes), last_disk ? " (last disk)" : "");
}
void hook_bytes_remaining(void* ctx, uint32_t bytes) {
  put_at(*static_cast<FillRun*>(ctx), ROW_SPACE, COL_RIGHT_VALUE, "%8lu",
         static_cast<unsigned long>(bytes));
}

// Copies one file of the disk being filled: the program's mapping is put back for
// the copy (it reads the options) and the list mapped again after it.
int hook_copy(void* ctx, FillList* list, int index) {
  FillRun& run = *static_cast<FillRun*>(ctx);
  char name[FILL_NAME_SIZE];
  std::snprintf(name, sizeof name, "%s", fill_name(*list, index));
  const uint32_t size = fill_size(*list, index);
  put_at(run, ROW_CURRENT, COL_FILE, "%12.12s", name);
  put_at(run, ROW_BYTES, COL_RIGHT_VALUE, "%8lu", static_cast<unsigned long>(size));
  char path[96];
  std::snprintf(path, sizeof path, "%s\\%s", run.source_dir, name);
  program_view(run);
  const int rc = copy_and_verify(path);
  list_view(run);
  if (rc != 0 && !critical_error) run.copy_message = true;
  return rc != 0 || critical_error ? 1 : 0;
}

FillHooks hooks_for(FillRun& run) {
  FillHooks h;
  h.ctx = &run;
  h.space_left = hook_space_left;
  h.bytes_remaining = hook_bytes_remaining;
  h.copy = hook_copy;
  return h;
}

// The labels of the grown box and the values before the run.
void draw_progress(const FillRun& run) {
  const uint8_t attr = setup_record.dialog_text_colour;
  for (int row = ROW_BY_CATEGORY; row < win_rows(); ++row)
    win_fill_row(row, 0, win_cols(), ' ', attr);
  static const struct {
    int row, col;
    const char* text;
  } kLabels[] = {
      {ROW_BY_CATEGORY, 1, "Next Disk by Category"},
      {ROW_BY_TEMPLATE, 1, "Next Disk by Template"},
      {ROW_CURRENT, 1, "Current Disk"},
      {ROW_CURRENT, 34, "Current File"},
      {ROW_BYTES, 1, "Total Bytes"},
      {ROW_BYTES, 34, "Current Bytes"},
      {ROW_DISKS, 1, "Disks Used"},
      {ROW_DISKS, 34, "Disks Remaining"},
      {ROW_SPACE, 1, "Space Left"},
      {ROW_SPACE, 34, "Bytes Remaining"},
  };
  for (const auto& l : kLabels) win_put_string(l.row, l.col, l.text, attr);
  put_at(run, ROW_CURRENT, COL_DISK, "(unknown)");
  put_at(run, ROW_CURRENT, 48, "(unknown)");
  for (const auto& at :
       {std::pair{ROW_BYTES, 57}, std::pair{ROW_DISKS, 19}, std::pair{ROW_DISKS, 57},
        std::pair{ROW_SPACE, 19}, std::pair{ROW_SPACE, 57}})
    put_at(run, at.first, at.second, "00");
}

// ---- Building the list ----

void show_skipped(const FillRun& run) {
  put_at(run, ROW_SKIPPED, 1, "Files Skipped");
  put_at(run, ROW_SKIPPED, COL_SKIP_COUNT, "%3u", run.skipped);
}

// Searches the source for the files to copy and estimates the disks they need.
// Returns the number of files (0 when none).
int build_fill_list(FillRun& run) {
  program_view(run);
  run.built = fill_geometry(options_record->fill_drive);
  run.cluster = run.built.cluster;
  if (run.window && win_activate(run.window) == 0)
    win_fill_row(ROW_SKIPPED, 0, win_cols(), ' ', setup_record.dialog_text_colour);
  list_view(run);
  run.list.count = 0;
  run.list.pending = 0;
  run.skipped = 0;
  uint32_t total = 0;
  DosFind f{};
  for (int r = dos_find_first(run.pattern, 0, &f); r == DOS_OK; r = dos_find_next(&f)) {
    if (f.attr & (DOS_ATTR_DIRECTORY | DOS_ATTR_VOLUME)) continue;
    if (run.mark && !(f.attr & DOS_ATTR_ARCHIVE)) continue;
    if (f.size == 0) continue;
    if (f.size > run.built.capacity) {
      char text[48];
      std::snprintf(text, sizeof text, "%7.7lu %s too big", static_cast<unsigned long>(f.size),
                    f.name);
      show_status(text);
      ++run.skipped;
      show_skipped(run);
      continue;
    }
    fill_append(&run.list, f.size, run.cluster, f.name);
    total += f.size;
    if (run.list.count == FILL_MAX_FILES) {
      if (run.window && win_activate(run.window) == 0)
        win_centre(ROW_SKIPPED, "** 500 file limit reached **", setup_record.dialog_text_colour);
      break;
    }
  }
  // A disk error while the source was read is not the floppy's: the list holds
  // what was found.
  critical_error = 0;
  if (run.list.count == 0) {
    program_view(run);
    return 0;
  }
  show_total(run, total);
  hook_bytes_remaining(&run, total);
  show_status("Calculating estimate");
  const FillHooks hooks = hooks_for(run);
  // The disk gets its label before its files.
  run.search.max_files = run.built.root_entries - 1;
  run.estimate = pack_disk(&run.list, &run.search, FILL_ESTIMATE, run.built.capacity, &hooks);
  fill_reallocate(&run.list, run.cluster);
  show_status("");
  show_estimate(run);
  program_view(run);
  return run.list.count;
}

// The smallest room a pending file takes with the current cluster size.
uint32_t smallest_allocation(const FillRun& run) {
  uint32_t smallest = UINT32_MAX;
  for (int i = 0; i < run.list.pending; ++i) {
    const uint32_t a = fill_allocation_for(fill_size(run.list, i), run.cluster);
    if (a < smallest) smallest = a;
  }
  return smallest;
}

// Gives the archive attribute back to every pending file that lost it.
void restore_archive_bits(const FillRun& run) {
  for (int i = 0; i < run.list.pending; ++i) {
    char path[96];
    std::snprintf(path, sizeof path, "%s\\%s", run.source_dir, fill_name(run.list, i));
    unsigned attr = 0;
    if (dos_get_attr(path, &attr) == DOS_OK && !(attr & DOS_ATTR_ARCHIVE))
      dos_set_attr(path, attr | DOS_ATTR_ARCHIVE);
  }
}

// ---- Next-disk suggestions ----

// Whether label is a template (two blank-separated words, the second beginning
// with a digit); first gets the first word.
bool template_first_word(std::string_view label, std::string* first) {
  auto next_word = [&label](size_t* at) {
    while (*at < label.size() && label[*at] == ' ') ++*at;
    const size_t start = *at;
    while (*at < label.size() && label[*at] != ' ') ++*at;
    return label.substr(start, *at - start);
  };
  size_t at = 0;
  const std::string_view a = next_word(&at), b = next_word(&at), c = next_word(&at);
  if (a.empty() || b.empty() || !c.empty() || b[0] < '0' || b[0] > '9') return false;
  *first = std::string(a);
  return true;
}

// The catalogued disks with room for the next file: the first of the fill
// category, and the first of the label template's series, most free space first.
void show_suggestions(FillRun& run) {
  list_view(run);
  const uint32_t smallest = smallest_allocation(run);
  program_view(run);
  put_at(run, ROW_BY_CATEGORY, COL_SUGGESTED_LABEL, "No Disks          ");
  put_at(run, ROW_BY_TEMPLATE, COL_SUGGESTED_LABEL, "No Disks          ");
  if (tables_has_records(volume_db) != 1) return;
  std::string series;
  const bool is_template = template_first_word(setup_record.label_template, &series);
  bool by_category = false, by_template = !is_template;
  for (int r = db_first(volume_db, ix_freendx); r == 1 && !(by_category && by_template);
       r = db_next(volume_db, ix_freendx)) {
    std::string v[8];
    if (!read_record_values(volume_db, ix_freendx, v, 8)) break;
    char* end = nullptr;
    const unsigned long stored = std::strtoul(v[3].c_str(), &end, 10);
    if (end == v[3].c_str() || stored > kFreeSpaceTop) break;
    const uint32_t free_bytes = static_cast<uint32_t>(kFreeSpaceTop - stored);
    if (free_bytes == 0 || free_bytes < smallest) break;
    if (!by_category && v[2] == options_record->fill_category) {
      put_at(run, ROW_BY_CATEGORY, COL_SUGGESTED_LABEL, "%-11.11s%7lu", v[0].c_str(),
             static_cast<unsigned long>(free_bytes));
      by_category = true;
    }
    std::string first;
    if (!by_template && template_first_word(v[0], &first) && first == series) {
      put_at(run, ROW_BY_TEMPLATE, COL_SUGGESTED_LABEL, "%-11.11s%7lu", v[0].c_str(),
             static_cast<unsigned long>(free_bytes));
      by_template = true;
    }
  }
}

// ---- The form ----

// The directory part of a file pattern, up to its last backslash or colon.
std::string pattern_directory(std::string_view pattern) {
  const size_t cut = pattern.find_last_of("\\:");
  return cut == std::string_view::npos ? std::string() : std::string(pattern.substr(0, cut + 1));
}

std::string trimmed(const char* text) {
  std::string_view s(text);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// On leaving the source field: its directory can be searched and it names a file.
int check_pattern(Form* form, int field) {
  const std::string pattern = trimmed(form->fields[size_t(field)].buffer);
  const std::string dirs = pattern_directory(pattern) + "*.*";
  DosFind f{};
  const int r =
      dos_find_first(dirs.c_str(), DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM, &f);
  const bool disk_error = critical_error != 0;
  critical_error = 0;
  if (disk_error || (r != DOS_OK && r != DOSERR_FILE_NOT_FOUND && r != DOSERR_NO_MORE_FILES)) {
    error_beep();
    show_status("Invalid filespec");
    return 1;
  }
  if (dos_find_first(pattern.c_str(), 0, &f) != DOS_OK) {
    critical_error = 0;
    error_beep();
    show_status("No matching files found");
    return 1;
  }
  show_status("");
  return 0;
}

const char* yes_no(bool yes) {
  return yes ? "Yes" : "No ";
}

// The labels and values of rows 0 and 1.
void draw_source_rows(const char* pattern) {
  const uint8_t attr = setup_record.dialog_text_colour;
  win_put_string(0, 1, "Source Directory", attr);
  win_put_string(ROW_DRIVE, 1, "Destination Drive", attr);
  if (pattern) {
    win_put_string(0, FIELD_COL, pattern, attr);
    const char drive[2] = {options_record->fill_drive, 0};
    win_put_string(ROW_DRIVE, FIELD_COL, drive, attr);
  }
}

int open_box(int bottom) {
  const SetupRecord& s = setup_record;
  const int win = open_shadowed_window(BOX_TOP, BOX_LEFT, bottom, BOX_RIGHT, s.dialog_border_type,
                                       s.dialog_border_colour, s.dialog_text_colour);
  if (win) win_title("  Fill Floppies  ", WIN_TITLE_CENTRE, s.dialog_border_colour);
  return win;
}

// The form. Returns true when it was accepted, with run.pattern and the options set
// and the grown box open in run.window.
bool fill_form(FillRun& run) {
  const SetupRecord& s = setup_record;
  OptionsRecord& o = *options_record;
  if (o.fill_drive == 0 || o.fill_drive == ' ') o.fill_drive = s.floppy_drive;
  int win = open_box(BOX_BOTTOM);
  if (!win) return false;
  const uint8_t attr = s.dialog_text_colour;
  draw_source_rows(nullptr);
  win_put_string(2, 1, "Category", attr);
  win_put_string(3, 1, "Label Template", attr);
  win_put_string(5, 1, "Update Quarn Catalog", attr);
  win_put_string(5, FIELD_COL, yes_no(o.fill_no_update == 0), attr);
  win_put_string(5, 30, "Create Volume Label", attr);
  win_put_string(5, 52, yes_no(o.fill_no_label == 0), attr);
  win_put_string(6, 0, "Perform Validity Check", attr);
  win_put_string(6, FIELD_COL, yes_no(o.fill_verify != 0), attr);
  win_put_string(6, 30, "Mark Filled Files", attr);
  win_put_string(6, 52, yes_no(o.fill_mark != 0), attr);

  char pattern[PATTERN_WIDTH + 1];
  const size_t dir_len = std::strlen(s.archive_dir);
  std::snprintf(pattern, sizeof pattern, "%s%s*.*", s.archive_dir,
                dir_len > 0 && s.archive_dir[dir_len - 1] == '\\' ? "" : "\\");
  char drive[2] = {o.fill_drive, 0};
  char category[6];
  std::snprintf(category, sizeof category, "%s", o.fill_category);
  char label[LABEL_LENGTH + 1];
  std::snprintf(label, sizeof label, "%.*s", int(LABEL_LENGTH), s.label_template);
  const std::string pattern_mask(PATTERN_WIDTH, 'W');

  Form form;
  form_begin(&form, s.entry_colour, s.entry_active_colour);
  form_field(&form, 0, FIELD_COL, pattern, sizeof pattern, pattern_mask.c_str(), 0, check_pattern, HELP_FILL);
  form_field(&form, ROW_DRIVE, FIELD_COL, drive, sizeof drive, "<AaBb>", 'U', nullptr, HELP_FILL);
  form_field(&form, 2, FIELD_COL, category, sizeof category, "99999", '9', nullptr, HELP_FILL);
  const int label_field =
      form_field(&form, 3, FIELD_COL, label, sizeof label, "FFFFFFFFFFF", 0, nullptr, HELP_FILL);
  form_bind_key(&form, label_field, KEY_F2, label_template_key);
  const int rc = form_run(&form);
  if (rc != FORM_ACCEPTED) {
    win_close_handle(win);
    show_status("");
    return false;
  }

  const std::string typed = trimmed(pattern);
  if (dos_truename(typed.c_str(), run.pattern, sizeof run.pattern) != DOS_OK)
    std::snprintf(run.pattern, sizeof run.pattern, "%s", typed.c_str());
  std::string dir = pattern_directory(run.pattern);
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
  std::snprintf(run.source_dir, sizeof run.source_dir, "%s", dir.c_str());
  o.fill_drive = drive[0] == 'B' || drive[0] == 'b' ? 'B' : 'A';
  std::snprintf(o.fill_category, sizeof o.fill_category, "%5.5ld", std::atol(category));
  std::snprintf(setup_record.label_template, sizeof setup_record.label_template, "%s", label);
  run.mark = o.fill_mark != 0;

  // The box grows and the progress takes the place of the lower part.
  win_close_handle(win);
  run.window = open_box(BOX_GROWN_BOTTOM);
  if (!run.window) return false;
  draw_source_rows(typed.c_str());
  draw_progress(run);
  return true;
}

// ---- The run ----

// The drive and directories the run changes, to be put back at its end.
struct SavedPlace {
  int drive = 0;
  char cwd[80] = "";
  int source_drive = -1;
  char source_cwd[80] = "";
};

// Makes the source's drive and directory current.
SavedPlace enter_source(const FillRun& run) {
  SavedPlace saved;
  saved.drive = dos_get_drive();
  dos_getcwd(0, saved.cwd, sizeof saved.cwd);
  const char letter = run.source_dir[0];
  if (letter >= 'A' && letter <= 'Z' && run.source_dir[1] == ':') {
    saved.source_drive = letter - 'A';
    dos_getcwd(saved.source_drive + 1, saved.source_cwd, sizeof saved.source_cwd);
    dos_set_drive(saved.source_drive, nullptr);
    char dir[84];
    std::snprintf(dir, sizeof dir, "%s%s", run.source_dir, run.source_dir[2] ? "" : "\\");
    dos_chdir(dir);
  }
  critical_error = 0;
  return saved;
}

void leave_source(const SavedPlace& saved) {
  if (saved.source_drive >= 0) {
    char dir[84];
    std::snprintf(dir, sizeof dir, "%c:%s", 'A' + saved.source_drive, saved.source_cwd);
    dos_chdir(dir);
  }
  dos_set_drive(saved.drive, nullptr);
  char dir[84];
  std::snprintf(dir, sizeof dir, "%c:%s", 'A' + saved.drive, saved.cwd);
  dos_chdir(dir);
  critical_error = 0;
}

// What one pass of the disk loop ends with.
enum class Next { disk, stop };

// Shows the label of the disk in the drive (or the one it will get). Returns false
// when the fill must stop ("Disk label error 1"); *retry when a disk error sends
// the loop back for another disk.
bool show_disk_label(FillRun& run, bool* retry) {
  program_view(run);
  *retry = false;
  const char drive = options_record->fill_drive;
  char label[LABEL_LENGTH + 1];
  if (read_volume_label(drive, label)) {
    char text[LABEL_LENGTH + 3];
    std::snprintf(text, sizeof text, "%s  ", label);
    show_current_disk(run, text);
    return true;
  }
  if (critical_error) {
    *retry = true;
    return true;
  }
  if (options_record->fill_no_label == 0) {
    const int r = next_template_label();
    if (r == TEMPLATE_NONE || trimmed(setup_record.label_template).empty()) {
      show_status("Disk label error 1 - Disk not cataloged");
      return false;
    }
    char text[sizeof setup_record.label_template + 2];
    std::snprintf(text, sizeof text, "%s \xAE", setup_record.label_template);
    show_current_disk(run, text);
  } else {
    show_current_disk(run, "(unlabeled)");
  }
  return true;
}

// One disk: from the sort and the insert box to the catalogue.
Next fill_one_disk(FillRun& run) {
  // a. The files of a disk a disk error spoiled are candidates again.
  list_view(run);
  fill_sort(&run.list);
  if (critical_error) {
    error_beep();
    show_status("This floppy was not filled");
    fill_reallocate(&run.list, run.cluster);
    if (run.mark) restore_archive_bits(run);
    critical_error = 0;
  }
  // b, c.
  show_suggestions(run);
  program_view(run);
  switch (insert_disk_box()) {
    case INSERT_OK:
      break;
    case INSERT_CHANGE_DRIVE: {
      options_record->fill_drive = options_record->fill_drive == 'A' ? 'B' : 'A';
      put_at(run, ROW_DRIVE, FIELD_COL, "%c", options_record->fill_drive);
      if (build_fill_list(run) == 0) {
        show_status("No files to copy");
        return Next::stop;
      }
      return Next::disk;
    }
    default:
      return Next::stop;
  }
  // d.
  bool retry = false;
  if (!show_disk_label(run, &retry)) return Next::stop;
  if (retry) return Next::disk;
  // e.
  program_view(run);
  const char drive = options_record->fill_drive;
  DosFreeSpace fs{};
  const int space = dos_get_free_space(drive - 'A' + 1, &fs);
  if (critical_error) return Next::disk;
  uint32_t free_bytes = 0;
  uint32_t cluster = run.cluster;
  int root_free = 0;
  if (space == DOS_OK) {
    cluster = uint32_t{fs.sectors_per_cluster} * fs.bytes_per_sector;
    const uint64_t bytes = uint64_t{fs.free_clusters} * cluster;
    free_bytes = bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes);
    root_free = free_root_entries(drive, uint64_t{fs.total_clusters} * cluster);
    if (critical_error) return Next::disk;
  }
  list_view(run);
  if (smallest_allocation(run) > free_bytes || root_free < 0) {
    show_status("No space for smallest file");
    return Next::disk;
  }
  // f.
  show_status("Re-calculating estimate");
  run.cluster = cluster;
  const FillHooks hooks = hooks_for(run);
  fill_reallocate(&run.list, cluster);
  run.search.max_files = root_free;
  run.estimate = pack_disk(&run.list, &run.search, FILL_ESTIMATE, free_bytes, &hooks);
  fill_reallocate(&run.list, cluster);
  show_estimate(run);
  // g.
  run.copy_message = false;
  if (pack_disk(&run.list, &run.search, FILL_COPY, free_bytes, &hooks) == 0) {
    if (critical_error) return Next::disk;
    error_beep();
    if (!run.copy_message) show_status("No space for smallest file");
    return Next::disk;
  }
  // h.
  program_view(run);
  if (options_record->fill_no_update) {
    show_status("");
  } else {
    const int r = catalog_filled_disk(drive, nullptr, run.source_dir);
    if (r != UNATTENDED_DONE) {
      error_beep();
      show_status(r == UNATTENDED_NO_LABEL     ? "Disk label error 2 - Disk not cataloged"
                  : r == UNATTENDED_UNREADABLE ? "Disk labelling cancelled - Disk not cataloged"
                                               : "Disk error - Disk not cataloged");
      return Next::stop;
    }
  }
  // i. The files of this disk are done.
  list_view(run);
  fill_sort(&run.list);
  run.list.pending = fill_live_count(run.list);
  for (int i = 0; i < run.list.pending; ++i) fill_set_in_use(&run.list, i, false);
  if (run.list.pending == 0) return Next::stop;
  ++run.disks_used;
  show_disks_used(run);
  program_view(run);
  completion_tune();
  if (run.estimate == 1) {
    // The estimate was too hopeful.
    if (run.mark) return build_fill_list(run) == 0 ? Next::stop : Next::disk;
    list_view(run);
    run.cluster = run.built.cluster;
    fill_reallocate(&run.list, run.cluster);
    run.search.max_files = run.built.root_entries - 1;
    run.estimate = pack_disk(&run.list, &run.search, FILL_ESTIMATE, run.built.capacity, &hooks);
    fill_reallocate(&run.list, run.cluster);
    show_estimate(run);
  } else if (run.estimate > 1) {
    --run.estimate;
    show_estimate(run);
  }
  return Next::disk;
}

void run_fill(FillRun& run) {
  if (!run.memory.take(&run.list)) {
    show_status("Not enough memory");
    return;
  }
  if (build_fill_list(run) == 0) {
    run.memory.release();
    show_status("No files to copy");
    return;
  }
  const SavedPlace saved = enter_source(run);
  list_view(run);
  fill_reallocate(&run.list, run.cluster);
  while (run.list.pending > 0 && fill_one_disk(run) == Next::disk) {
  }
  program_view(run);
  leave_source(saved);
  run.memory.release();
}

}  // namespace

FillGeometry fill_geometry(char drive) {
  int type = 1;
  if (machine_model_byte() == 0xFC) {
    const int t = machine_cmos_floppy_type(drive == 'B' || drive == 'b' ? 1 : 0);
    if (t >= 1 && t <= 5) type = t;
  }
  return kFloppyTypes[type - 1];
}

int copy_and_verify(const char* source) {
  const char* base = std::strrchr(source, '\\');
  base = base ? base + 1 : (source[0] && source[1] == ':' ? source + 2 : source);
  char destination[24];
  std::snprintf(destination, sizeof destination, "%c:\\%s", options_record->fill_drive, base);
  show_status("Copying");
  bool same = false;
  if (dos_same_file(source, destination, &same) == DOS_OK && same) {
    show_status("Copy failed");
    return 1;
  }
  if (copy_file(source, destination) != 0) {
    if (!critical_error) show_status("Copy failed");
    return 1;
  }
  if (critical_error) return 1;
  if (options_record->fill_verify) {
    show_status("Verifying");
    void* buffer = machine_far_alloc(COPY_BLOCK);
    if (!buffer) {
      error_beep();
      show_status("Not enough memory");
      return -1;
    }
    machine_far_free(buffer);
    const uint32_t original = file_crc(source);
    const uint32_t copy = file_crc(destination);
    if (critical_error) return 1;
    if (original != copy) {
      show_status("CRC Error");
      return -1;
    }
    show_status("OK");
  }
  if (options_record->fill_mark) {
    unsigned attr = 0;
    if (dos_get_attr(source, &attr) == DOS_OK)
      dos_set_attr(source, attr & ~unsigned{DOS_ATTR_ARCHIVE});
  }
  return critical_error ? 1 : 0;
}

int insert_disk_box() {
  enum { kTop = 2, kLeft = 25, kBottom = 7, kRight = 57, kLineCol = 9, kBarWidth = 14 };
  static const char* const kLines[3][2] = {{"O", "K"}, {"C", "hange Drive"}, {"A", "bort"}};
  const SetupRecord& s = setup_record;
  const uint8_t text = s.prompt_text_colour, bar_attr = s.prompt_bar_colour,
                hot = s.prompt_hot_colour;
  const int win = open_shadowed_window(kTop, kLeft, kBottom, kRight, s.prompt_border_type,
                                       s.prompt_border_colour, text);
  if (!win) return -1;
  win_centre(0, "Insert disk and continue?", text);
  int bar = 0, choice = 0;
  while (choice == 0) {
    for (int i = 0; i < 3; ++i) {
      const uint8_t attr = i == bar ? bar_attr : text;
      win_fill_row(i + 1, kLineCol - 1, kBarWidth, ' ', attr);
      win_put_string(i + 1, kLineCol, kLines[i][0], hot);
      win_put_string(i + 1, kLineCol + 1, kLines[i][1], attr);
    }
    KbEvent ev{};
    kb_wait_event(&ev);
    if (ev.type == KB_EVENT_MOUSE) {
      const int line = ev.row - (kTop + 2);
      if (ev.button == MS_RIGHT) {
        choice = -1;
      } else if (ev.button == MS_LEFT && line >= 0 && line < 3 && ev.col > kLeft &&
                 ev.col < kRight) {
        choice = line + 1;
      }
      continue;
    }
    switch (ev.key) {
      case KEY_UP:
        bar = bar > 0 ? bar - 1 : 0;
        break;
      case KEY_DOWN:
        bar = bar < 2 ? bar + 1 : 2;
        break;
      case KEY_ENTER:
        choice = bar + 1;
        break;
      case KEY_ESC:
        choice = -1;
        break;
      default:
        switch (kb_char(ev.key)) {
          case 'o':
            choice = INSERT_OK;
            break;
          case 'c':
          case 'C':
            choice = INSERT_CHANGE_DRIVE;
            break;
          case 'a':
            choice = INSERT_ABORT;
            break;
          default:
            break;
        }
    }
  }
  win_close_handle(win);
  show_status("");
  return choice;
}

void fill_floppies() {
  const bool was_filling = floppy_filling;
  floppy_filling = true;
  FillRun run;
  if (fill_form(run)) run_fill(run);
  if (run.window) win_close_handle(run.window);
  floppy_filling = was_filling;
}
