// The file manager's commands on files, and its outside viewer (view_with_viewer,
// declared in tools/manager/file_manager.h).
#include "tools/manager/fm_commands.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/core/config.h"
#include "app/core/copy_file.h"
#include "app/core/runstate.h"
#include "app/core/screen.h"
#include "app/core/shell.h"
#include "app/core/status.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_volume.h"
#include "platform/dos/runner.h"
#include "platform/kit/form.h"
#include "platform/kit/help.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/screen.h"
#include "platform/kit/window.h"
#include "tables/values.h"
#include "tools/dir_chooser.h"
#include "tools/manager/file_manager.h"
#include "tools/manager/viewer.h"
#include "tools/pick_list.h"

namespace {

constexpr int kPathSize = 128;
constexpr int kDestinationSize = 41;  // 40 characters
constexpr int kStatusColumn = 18;
constexpr char kCaptureName[] = "QuccQucc.ZID";

char copy_destination[kDestinationSize] = "";

bool same_path(const char* a, const char* b) {
  return ascii_iequal(a, b);
}

void trim_right(char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
}

char drive_of(const char* path) {
  return path[0] && path[1] == ':' ? ascii_upper(path[0]) : '\0';
}

// The entries a command works on: the tagged ones, or the one under the bar.
std::vector<int> targets(const FmList& list, int current, bool* tagged) {
  std::vector<int> out;
  for (int i = 0; i < list.count; ++i)
    if (fm_is_tagged(list.entries[i])) out.push_back(i);
  *tagged = !out.empty();
  if (out.empty() && current >= 0 && current < list.count) out.push_back(current);
  return out;
}

// A disk call that met a critical error: the error flag is cleared.
bool take_critical_error() {
  if (critical_error == 0) return false;
  critical_error = 0;
  return true;
}

unsigned long free_bytes(char drive) {
  DosFreeSpace fs{};
  if (dos_get_free_space(drive - 'A' + 1, &fs) != DOS_OK) return 0;
  return static_cast<unsigned long>(fs.free_clusters) * fs.sectors_per_cluster *
         fs.bytes_per_sector;
}

// The destination field's check: the text must name a directory; its full path
// goes to the form's user buffer.
int check_destination(Form* form, int field) {
  char path[CHECK_DIR_ROOM + 1];
  std::snprintf(path, sizeof path, "%s", form->fields[static_cast<size_t>(field)].buffer);
  trim_right(path);
  show_status("");
  if (path[0] != '\0' && check_directory(path, sizeof path) == CHECK_DIR_OK) {
    std::snprintf(static_cast<char*>(form->user), CHECK_DIR_ROOM + 1, "%s", path);
    return 0;
  }
  // check_directory names an unreadable drive itself ("Cancelled", "Invalid
  // destination"); a directory that is not there it leaves unsaid.
  error_beep();
  if (scr_get_cell(status_row, kStatusColumn).ch == ' ') show_status("Invalid destination");
  return 1;
}

// The destination of Copy and Move. Returns false on Esc.
bool ask_destination(char* full) {
  const SetupRecord& s = setup_record;
  const int win = open_shadowed_window(11, 15, 13, 72, s.dialog_border_type, s.dialog_border_colour,
                                       s.dialog_text_colour);
  if (win == 0) return false;
  win_put_string(0, 1, "Directory", s.dialog_text_colour);
  char field[kDestinationSize];
  std::snprintf(field, sizeof field, "%s", copy_destination);
  static const char kMask[] = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";
  Form form;
  form_begin(&form, s.entry_colour, s.entry_active_colour);
  form.user = full;
  form_field(&form, 0, 12, field, sizeof field, kMask, 'U', check_destination, 0);
  form_bind_key(&form, -1, KEY_F2, choose_directory);
  const int rc = form_run(&form);
  win_close_handle(win);
  if (rc != FORM_ACCEPTED) return false;
  trim_right(field);
  std::snprintf(copy_destination, sizeof copy_destination, "%s", field);
  return true;
}

bool delete_file(const char* path) {
  if (dos_delete(path) == DOS_OK) return true;
  show_status("File not deleted");
  critical_error = 0;
  return false;
}

bool ask_delete(const char* name) {
  char question[40];
  std::snprintf(question, sizeof question, "Delete %s?", name);
  return ask_yes_no(question) == 1;
}

// The outside viewer's output, written into the capture file.
void write_capture(void* ctx, const char* bytes, size_t count) {
  size_t done = 0;
  dos_write(*static_cast<int*>(ctx), bytes, count, &done);
}

}  // namespace

void fm_join(const char* dir, const char* name, char* out, size_t size) {
  const size_t n = std::strlen(dir);
  const bool root = n > 0 && dir[n - 1] == '\\';
  std::snprintf(out, size, "%s%s%s", dir, root ? "" : "\\", name);
}

bool fm_copy_one(const char* directory, const char* name, const char* destination) {
  char source[kPathSize], target[kPathSize];
  fm_join(directory, name, source, sizeof source);
  fm_join(destination, name, target, sizeof target);
  bool same = false;
  if (same_path(directory, destination) ||
      (dos_same_file(source, target, &same) == DOS_OK && same)) {
    show_status("File cannot be copied to itself");
    return false;
  }
  DosFind f{};
  if (dos_find_first(source, DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM, &f) != DOS_OK) {
    take_critical_error();
    show_status("Unable to copy");
    return false;
  }
  const char drive = drive_of(target);
  if (f.size > free_bytes(drive)) {
    take_critical_error();
    show_status("Not enough free space on destination drive");
    return false;
  }
  if (copy_file(source, target) != 0) {
    take_critical_error();
    show_status("Unable to copy");
    return false;
  }
  const bool floppy = drive == 'A' || drive == 'B';
  if (floppy && options_record->fill_verify) {
    show_status("Verifying");
    const uint32_t a = file_crc(source), b = file_crc(target);
    if (take_critical_error()) return false;
    if (a != b) {
      show_status("CRC Error");
      return false;
    }
    show_status("OK");
  }
  if (take_critical_error()) return false;
  if (floppy && options_record->fill_mark == 1) {
    unsigned attr = 0;
    if (dos_get_attr(source, &attr) == DOS_OK)
      dos_set_attr(source, attr & ~DOS_ATTR_ARCHIVE & 0x27u);
    take_critical_error();
  }
  return true;
}

bool fm_copy(FmList* list, int current, const char* directory, bool move) {
  bool tagged = false;
  const std::vector<int> which = targets(*list, current, &tagged);
  if (which.empty() || (!tagged && !fm_is_file(list->entries[which[0]]))) return false;
  if (tagged && move && ask_yes_no("Move tagged files?") != 1) return false;
  char destination[CHECK_DIR_ROOM + 1] = "";
  if (!ask_destination(destination)) return false;
  if (same_path(destination, directory)) {
    show_status("File cannot be copied to itself");
    return false;
  }
  const bool one_drive = drive_of(destination) == drive_of(directory);
  for (int i : which) {
    char* e = list->entries[i];
    fm_set_tag(e, false);
    char name[16];
    fm_entry_name(e, name, sizeof name);
    if (move && one_drive) {
      char from[kPathSize], to[kPathSize];
      fm_join(directory, name, from, sizeof from);
      fm_join(destination, name, to, sizeof to);
      if (dos_rename(from, to) != DOS_OK) {
        take_critical_error();
        show_status("Could not move file");
      }
      continue;
    }
    if (!fm_copy_one(directory, name, destination) || !move) continue;
    if (!tagged && !ask_delete(name)) continue;
    char from[kPathSize];
    fm_join(directory, name, from, sizeof from);
    delete_file(from);
  }
  return true;
}

bool fm_delete(FmList* list, int current, const char* directory) {
  bool tagged = false;
  const std::vector<int> which = targets(*list, current, &tagged);
  if (which.empty()) return false;
  if (tagged && ask_yes_no("Delete tagged files?") != 1) return false;
  for (int i : which) {
    char* e = list->entries[i];
    if (fm_is_placeholder(e)) return false;
    char name[16], path[kPathSize];
    fm_entry_name(e, name, sizeof name);
    fm_join(directory, name, path, sizeof path);
    if (fm_is_directory(e)) {
      if (fm_is_parent(e) || dos_rmdir(path) != DOS_OK) {
        take_critical_error();
        show_status("Could not remove directory");
      }
      continue;
    }
    fm_set_tag(e, false);
    if (!tagged && !ask_delete(name)) return false;
    delete_file(path);
  }
  return true;
}

bool fm_set_archive(FmList* list, int current, const char* directory, bool on) {
  bool tagged = false;
  const std::vector<int> which = targets(*list, current, &tagged);
  bool changed = false;
  for (int i : which) {
    char* e = list->entries[i];
    if (!fm_is_file(e)) continue;
    fm_set_tag(e, false);
    char name[16], path[kPathSize];
    fm_entry_name(e, name, sizeof name);
    fm_join(directory, name, path, sizeof path);
    unsigned attr = 0;
    if (dos_get_attr(path, &attr) == DOS_OK) {
      attr &= DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE;
      dos_set_attr(path, on ? attr | DOS_ATTR_ARCHIVE : attr & ~DOS_ATTR_ARCHIVE);
      changed = true;
    }
    take_critical_error();
  }
  return changed;
}

bool fm_extract(const char* entry, const char* directory) {
  char name[16];
  fm_entry_name(entry, name, sizeof name);
  for (char* p = name; *p; ++p) *p = ascii_upper(*p);
  char stem[16];
  const int type = ext_split_name(name, stem, sizeof stem);
  // The type is checked first, so that a file that is no archive leaves no
  // empty directory behind in the work directory.
  if (!fm_is_file(entry) || !extractor_name(type)) {
    error_beep();
    show_status("Invalid archive type");
    return false;
  }
  char target[kPathSize], archive[kPathSize];
  fm_join(setup_record.work_dir, stem, target, sizeof target);
  unsigned attr = 0;
  const bool exists = dos_get_attr(target, &attr) == DOS_OK && (attr & DOS_ATTR_DIRECTORY);
  if (!exists && dos_mkdir(target) != DOS_OK) {
    take_critical_error();
    error_beep();
    show_status("Could not create directory");
    return false;
  }
  // The archive by its full name: the helpers would find a bare name by their
  // default extensions, which for ARC and PAK is not the one file meant.
  fm_join(directory, name, archive, sizeof archive);
  run_extractor(archive, target, "*.*", type);
  take_critical_error();
  char work[kPathSize] = "";
  if (dos_truename(setup_record.work_dir, work, sizeof work) != DOS_OK) return false;
  return same_path(work, directory);
}

int view_with_viewer(const char* text) {
  char path[kPathSize];
  if (text[0] && text[1] == ':') {
    std::snprintf(path, sizeof path, "%s", text);
  } else {
    char name[16];
    fm_entry_name(text, name, sizeof name);
    fm_join(fm_directory, name, path, sizeof path);
  }
  if (setup_record.viewer_mode != 'N') {
    view_file = path;
    const int rc = run_shell(SHELL_VIEWER);
    view_file = nullptr;
    return rc == -1 ? 1 : 0;
  }
  char program[kPathSize];
  std::snprintf(program, sizeof program, "%s\\%s", options_record->viewer_dir,
                options_record->viewer_name);
  unsigned attr = 0;
  if (dos_get_attr(program, &attr) != DOS_OK || (attr & DOS_ATTR_DIRECTORY)) {
    take_critical_error();
    std::snprintf(program, sizeof program, "%s", options_record->viewer_name);
    show_status("Viewer not found, using path");
  }
  char capture[kPathSize];
  fm_join(setup_record.work_dir, kCaptureName, capture, sizeof capture);
  int handle = -1;
  if (dos_create(capture, 0, 0, &handle) != DOS_OK) {
    take_critical_error();
    show_status("Viewer not found, or invalid archive");
    return 1;
  }
  // The viewer's standard output goes into the capture file; its standard
  // input is empty.
  runner_set_capture(write_capture, &handle);
  const int rc =
      run_list_searched(setup_record.work_dir, program, program, path, static_cast<char*>(nullptr));
  runner_set_capture(nullptr, nullptr);
  dos_close(handle);
  int shown = 1;
  if (rc == -1) {
    show_status("Viewer not found, or invalid archive");
  } else {
    const SetupRecord& s = setup_record;
    help_push_category(VIEW_HELP_CATEGORY);
    view_text_file(capture, path, VIEW_LIST_TOP, VIEW_LIST_LEFT, VIEW_LIST_BOTTOM, VIEW_LIST_RIGHT,
                   s.list_border_type, s.list_border_colour, s.list_text_colour);
    help_pop_category();
    shown = 0;
  }
  dos_delete(capture);
  return shown;
}
