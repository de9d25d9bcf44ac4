#include "app/core/shell.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/core/activity_log.h"
#include "app/core/config.h"
#include "app/core/copy_file.h"
#include "app/core/ems.h"
#include "app/core/quit.h"
#include "app/core/runstate.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "app/core/tables_seam.h"
#include "app/core/video.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos.h"
#include "platform/dos/runner.h"
#include "platform/kit/form.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/kit.h"
#include "platform/kit/menu.h"
#include "platform/kit/mouse.h"
#include "platform/kit/screen.h"
#include "platform/kit/window.h"
#include "tables/values.h"

const char* view_file = nullptr;

namespace {

WaitingFileViewer file_viewer = nullptr;

constexpr int kPathSize = 128;
constexpr unsigned kResidentParagraphs = 2047;

// The directory the last Copy went to (40 characters at most, as the field holds).
char last_copy_dir[41] = "";

bool dos_file_exists(const char* path) {
  unsigned attr = 0;
  return path[0] != '\0' && dos_get_attr(path, &attr) == DOS_OK &&
         (attr & DOS_ATTR_DIRECTORY) == 0;
}

// The current drive and directory as a DOS path ("C:\DATA").
void current_path(char* out, size_t size) {
  char dir[80] = "\\";
  dos_getcwd(0, dir, sizeof dir);
  std::snprintf(out, size, "%c:%s", 'A' + dos_get_drive(), dir);
}

bool enter_path(const char* path) {
  if (path[0] && path[1] == ':') {
    int drive = ascii_upper(path[0]) - 'A';
    if (drive < 0 || drive >= 26) return false;
    dos_set_drive(drive, nullptr);
    if (dos_get_drive() != drive) return false;
  }
  return dos_chdir(path) == DOS_OK;
}

void trim_right(char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
}

// Everything a child run changes and puts back (the machine as it was before).
struct ChildState {
  char start[kPathSize];
  std::unique_ptr<ScrImage> screen{new ScrImage};
  int mouse_support = 0;
  bool mouse_visible = false;
  bool mode_put_back = false;
  int rows = 0, cols = 0;            // the program's own mode
  int child_rows = 0, child_cols = 0;
  bool list_viewed = false;
};

void before_child(ChildState* st, bool reset_mode) {
  st->list_viewed = catalog_list_viewed;
  if (st->list_viewed)
    tables_flush();
  else
    tables_shut_down(catalog_view_current);
  st->mouse_support = ms_support();
  st->mouse_visible = ms_visible();
  ms_place(12, 40);
  if (st->mouse_visible) ms_hide();
  scr_save(st->screen.get());
  scr_clear(start_attribute);
  st->rows = scr_rows();
  st->cols = scr_cols();
  st->mode_put_back = video_changed != 0 && reset_mode;
  if (st->mode_put_back) video_restore();
  st->child_rows = scr_rows();
  st->child_cols = scr_cols();
  scr_cursor_show();
}

void after_child(ChildState* st, int code_no_start) {
  scr_clear(start_attribute);
  if (ems_in_use) runner_set_swap(true, true);
  scr_set_snow_free(setup_record.cga_snow == 1);
  scr_set_mono_map(setup_record.mono_colours == 1);
  if (scr_rows() != st->child_rows || scr_cols() != st->child_cols) {
    scr_set_geometry(st->child_rows, st->child_cols);
    if (scr_rows() != st->child_rows || scr_cols() != st->child_cols) quit_program(44);
  }
  if (st->mode_put_back) scr_set_geometry(st->rows, st->cols);
  scr_restore(st->screen.get());
  if (!enter_path(st->start)) quit_program(code_no_start);
  if (setup_record.use_mouse) {
    if (ms_detect() == 0) {
      setup_record.use_mouse = 0;
    } else {
      ms_limit(0, 0, scr_rows() - 1, scr_cols() - 1);
      ms_place(12, 40);
      ms_set_support(st->mouse_support);
      if (st->mouse_visible && !ms_visible()) ms_show();
    }
  }
  if (!st->list_viewed) tables_reopen();
}

// The command interpreter as the runner looks it up: COMSPEC, else the host shell.
void interpreter(char* out, size_t size) {
  if (comspec && comspec[0]) {
    std::snprintf(out, size, "%s", comspec);
    return;
  }
  if (runner_command_interpreter(out, size) != 0) std::snprintf(out, size, "COMMAND.COM");
}

int run_dos_shell() {
  ChildState st;
  current_path(st.start, sizeof st.start);
  if (!enter_path(st.start)) quit_program(42);
  before_child(&st, true);
  if (ems_in_use) ems_push_context();
  scr_put_string(0, 0, "Type EXIT and hit <Enter> to return to Quarn", 15);
  scr_cursor_place(1, 1);
  char shell[kPathSize];
  interpreter(shell, sizeof shell);
  kit_suspend();
  int rc = run_list_env_searched(setup_record.work_dir, shell, shell, static_cast<char*>(nullptr),
                                 static_cast<char**>(nullptr));
  kit_resume();
  if (ems_in_use) ems_pop_context();
  after_child(&st, 42);
  return rc;
}

int run_program_child(int n) {
  ChildState st;
  current_path(st.start, sizeof st.start);

  char program[kPathSize] = "";
  char work_dir_path[kPathSize] = ".";
  char catalog_path[80] = "";
  bool catalog_param = false;
  bool reset_mode = true;
  char words[SHELL_MAX_ARGS][SHELL_WORD_SIZE];
  int word_count = 0;

  if (n == SHELL_VIEWER) {
    std::snprintf(program, sizeof program, "%s\\%s", options_record->viewer_dir,
                  options_record->viewer_name);
    if (!dos_file_exists(program)) {
      std::snprintf(program, sizeof program, "%s", options_record->viewer_name);
      show_status("Viewer not found.  Using path.");
    }
  } else {
    const ShellEntry& e = options_record->shell_entries[n - 1];
    std::snprintf(program, sizeof program, "%.30s", e.program);
    if (!dos_file_exists(program)) {
      show_status("Error in function definition");
      return -1;
    }
    char params[sizeof e.parameters];
    std::snprintf(params, sizeof params, "%.24s", e.parameters);
    if (strcasecmp(params, "$CATALOG$") == 0) {
      catalog_param = true;
      if (catalog_file_action(catalog_path, sizeof catalog_path, ACTION_LOAD) != 0)
        catalog_path[0] = '\0';
    } else {
      word_count = split_parameters(params, words);
    }
    if (e.directory[0]) std::snprintf(work_dir_path, sizeof work_dir_path, "%.30s", e.directory);
    if (e.swap_memory == 'N') runner_set_swap(false, false);
    reset_mode = e.video_reset != 'N';
  }

  before_child(&st, reset_mode);
  int rc = -1;
  const bool entered = enter_path(work_dir_path);
  if (entered) {
    if (ems_in_use) ems_push_context();
    const char* swap = setup_record.work_dir;
    const bool batch = std::strstr(program, ".BAT") || std::strstr(program, ".BTM");
    // A batch file gets only the file it works on: the catalogue file of a
    // "$CATALOG$" entry, or the file the viewer is to show (a viewer batch file
    // without it would have nothing to show).
    const char* batch_file = n == SHELL_VIEWER ? view_file : catalog_param ? catalog_path : nullptr;
    kit_suspend();
    if (batch) {
      char shell[kPathSize];
      interpreter(shell, sizeof shell);
      if (batch_file && batch_file[0])
        rc = run_list_env_searched(swap, shell, shell, "/c", program, batch_file,
                                   static_cast<char*>(nullptr), static_cast<char**>(nullptr));
      else
        rc = run_list_env_searched(swap, shell, shell, "/c", program, static_cast<char*>(nullptr),
                                   static_cast<char**>(nullptr));
    } else if (n == SHELL_VIEWER) {
      // Without a file the viewer gets no argument rather than an empty one.
      if (view_file)
        rc = run_list_env_searched(swap, program, program, view_file, static_cast<char*>(nullptr),
                                   static_cast<char**>(nullptr));
      else
        rc = run_list_env_searched(swap, program, program, static_cast<char*>(nullptr),
                                   static_cast<char**>(nullptr));
    } else {
      const char* argv[SHELL_MAX_ARGS + 2] = {program};
      int argc = 1;
      if (catalog_param) {
        if (catalog_path[0]) argv[argc++] = catalog_path;
      } else {
        for (int i = 0; i < word_count; ++i) argv[argc++] = words[i];
      }
      argv[argc] = nullptr;
      rc = run_vector_env_searched(swap, program, argv, nullptr);
    }
    kit_resume();
    if (batch && rc != -1) {
      // The batch file's output was on the terminal; let the user read it first.
      // Any key ends the wait: no hot key runs here, with the tables closed and
      // the program's screen put away.
      scr_put_string(0, 0, "Press any key to return to Quarn", 15);
      kb_wait_plain();
    }
    if (ems_in_use) ems_pop_context();
  }
  if (n == SHELL_VIEWER) view_file = nullptr;  // the caller's file is shown once
  after_child(&st, 43);
  // Said on the screen that came back, not on the cleared one it replaces.
  if (!entered) show_status("Could not change directory");
  return rc;
}

int shell_menu_pick(Menu*, int tag) {
  run_shell(tag - 80 + 1);
  return 1;
}

void shell_menu_opened() {
  win_shadow();
  win_title(" Quarn Shell Control ", WIN_TITLE_CENTRE, setup_record.menu_border_colour);
}

int ask_copy_directory(char* dir, size_t size) {
  char field[41];
  const char* start = last_copy_dir[0] ? last_copy_dir : setup_record.work_dir;
  if (std::strlen(start) > 40) start = setup_record.work_dir;
  std::snprintf(field, sizeof field, "%.40s", start);
  int win = open_shadowed_window(11, 15, 13, 72, setup_record.dialog_border_type,
                                 setup_record.dialog_border_colour, setup_record.dialog_text_colour);
  if (win == 0) return 1;
  win_put_string(0, 1, "Directory", setup_record.dialog_text_colour);
  Form form;
  form_begin(&form, setup_record.entry_colour, setup_record.entry_active_colour);
  static const char kMask[] = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";
  form_field(&form, 0, 12, field, sizeof field, kMask, 'U', nullptr, 0);
  int rc = form_run(&form);
  win_close_handle(win);
  if (rc != FORM_ACCEPTED) return 1;
  trim_right(field);
  if (field[0] == '\0') return 1;
  std::snprintf(last_copy_dir, sizeof last_copy_dir, "%s", field);
  std::snprintf(dir, size, "%s", field);
  return 0;
}

int stop_or_done() {
  if (critical_error == CRITICAL_CANCELLED) {
    critical_error = 0;
    return 1;
  }
  return 0;
}

struct CaptureTarget {
  ConsoleWindow* con;
};

void capture_to_console(void* ctx, const char* bytes, size_t count) {
  console_write(static_cast<CaptureTarget*>(ctx)->con, bytes, count);
  kit_refresh();
}

}  // namespace

int split_parameters(const char* text, char (*words)[SHELL_WORD_SIZE]) {
  int count = 0;
  const char* p = text;
  while (*p && count < SHELL_MAX_ARGS) {
    while (*p == ' ') ++p;
    if (!*p) break;
    const char* start = p;
    while (*p && *p != ' ') ++p;
    int len = static_cast<int>(p - start);
    std::snprintf(words[count++], SHELL_WORD_SIZE, "%.*s", len, start);
  }
  return count;
}

void shell_set_file_viewer(WaitingFileViewer fn) { file_viewer = fn; }

int run_shell(int n) {
  if (n == SHELL_DOS) return run_dos_shell();
  if ((n >= 1 && n <= SHELL_ENTRY_MAX) || n == SHELL_VIEWER) return run_program_child(n);
  return -1;
}

void shell_menu() {
  int first = -1;
  for (int k = 0; k < SHELL_ENTRY_MAX; ++k)
    if (options_record->shell_entries[k].title[0] && first < 0) first = k;
  if (first < 0) {
    show_status("No shell programs defined");
    return;
  }
  const int rows = scr_rows(), cols = scr_cols();
  const SetupRecord& s = setup_record;
  Menu m;
  menu_begin(&m, rows / 2 - 7, cols / 2 - 14, rows / 2 + 3, cols / 2 + 11, s.menu_border_type,
             s.menu_border_colour, s.menu_text_colour, shell_menu_opened);
  for (int k = 0; k < SHELL_ENTRY_MAX; ++k) {
    const ShellEntry& e = options_record->shell_entries[k];
    if (!e.title[0]) continue;
    char title[sizeof e.title];
    std::snprintf(title, sizeof title, "%.15s", e.title);
    menu_item(&m, k, 5, title, static_cast<unsigned char>(title[0]), 80 + k, 0, shell_menu_pick,
              KEY_CTRL_F1 + (k + 1) * 0x100, 0);
  }
  menu_end(&m, 80 + first, MENU_VERTICAL, 17, s.menu_text_colour, s.menu_hot_colour,
           s.menu_bar_colour, s.menu_text_colour);
  if (menu_run(&m) == MENU_FAILED) show_status("Not enough memory");
  ms_place(12, 40);
}

int catalog_file_action(char* result, size_t result_size, int action) {
  CatalogFileInfo info{};
  if (!tables_current_catalog_file(&info)) {
    show_status("No current catalog file");
    return 1;
  }
  if (action == ACTION_EXTRACT && !extractor_name(info.ext_code)) {
    error_beep();
    show_status("Invalid archive type");
    return 0;
  }
  // "LABEL      \SUB\DIR": the volume key, then the directory on that disk.
  char volume[80], subdir[80];
  const char* slash = std::strchr(info.volume, '\\');
  const size_t key_len = slash ? static_cast<size_t>(slash - info.volume) : std::strlen(info.volume);
  std::snprintf(volume, sizeof volume, "%.*s", static_cast<int>(key_len), info.volume);
  std::snprintf(subdir, sizeof subdir, "%s", slash ? slash + 1 : "");
  trim_right(subdir);
  size_t sl = std::strlen(subdir);
  while (sl > 0 && subdir[sl - 1] == '\\') subdir[--sl] = '\0';

  char name[16];
  ext_join_name(info.filename, info.ext_code, name, sizeof name);
  static const char* const kWords[] = {"Extract", "Copy", "View", "Load"};
  char text[96];
  std::snprintf(text, sizeof text, "%s file %s", kWords[action & 3], name);
  show_status(text);

  VolumeInfo vol{};
  if (!tables_find_volume(volume, &vol)) quit_program(70);
  char shown[80];
  std::snprintf(shown, sizeof shown, "%s", volume);
  trim_right(shown);
  std::snprintf(text, sizeof text, "Disk %s ready?", shown);
  if (ask_yes_no(text) != 1) return 1;

  char path[kPathSize];
  std::snprintf(path, sizeof path, "%c:\\%s%s%s", vol.drive, subdir, subdir[0] ? "\\" : "", name);
  DosFind find{};
  if (dos_find_first(path, 0, &find) != DOS_OK) {
    if (critical_error == CRITICAL_CANCELLED) {
      critical_error = 0;
      return 1;
    }
    error_beep();
    show_status("File not found");
    return 1;
  }

  switch (action) {
    case ACTION_LOAD:
      if (result && result_size) std::snprintf(result, result_size, "%s", path);
      return 0;
    case ACTION_COPY: {
      char dir[kPathSize];
      if (ask_copy_directory(dir, sizeof dir) != 0) return 1;
      char dir_drive = dir[1] == ':' ? ascii_upper(dir[0])
                                     : static_cast<char>('A' + dos_get_drive());
      if (dir_drive == ascii_upper(vol.drive)) {
        show_status("Cannot copy on same drive, YET");
        return stop_or_done();
      }
      char target[kPathSize + 16];
      size_t dl = std::strlen(dir);
      bool sep = dl > 0 && (dir[dl - 1] == '\\' || dir[dl - 1] == ':');
      std::snprintf(target, sizeof target, "%s%s%s", dir, sep ? "" : "\\", name);
      show_status(copy_file(path, target) == 0 ? "Copied" : "Copy failed");
      return stop_or_done();
    }
    case ACTION_VIEW:
      if (!file_viewer) {
        show_status("The file viewer is not available yet");
        return stop_or_done();
      }
      view_file = path;
      file_viewer();
      view_file = nullptr;
      return stop_or_done();
    default: {
      char dir[kPathSize];
      char stem[16];
      std::snprintf(stem, sizeof stem, "%s", name);
      if (char* dot = std::strchr(stem, '.')) *dot = '\0';
      std::snprintf(dir, sizeof dir, "%s\\%s", setup_record.work_dir, stem);
      unsigned attr = 0;
      bool exists = dos_get_attr(dir, &attr) == DOS_OK && (attr & DOS_ATTR_DIRECTORY);
      if (!exists && dos_mkdir(dir) != DOS_OK) {
        error_beep();
        show_status("Could not create directory");
        return 1;
      }
      run_extractor(path, dir, "*.*", info.ext_code);
      return stop_or_done();
    }
  }
}

const char* extractor_name(int type) {
  switch (type) {
    case EXT_ZIP: return "PKUNZIP.EXE";
    case EXT_PAK:
    case EXT_ARC: return "PKUNPAK.EXE";
    case EXT_LZH: return "LHA.EXE";
    case EXT_ARJ: return "ARJ.EXE";
    default: return nullptr;
  }
}

void console_write(ConsoleWindow* con, const char* bytes, size_t count) {
  auto new_line = [con]() {
    ++con->lines;
    if (con->row < con->bottom) {
      ++con->row;
      return;
    }
    for (int r = con->top; r < con->bottom; ++r)
      for (int c = con->left; c <= con->right; ++c) {
        ScrCell cell = scr_get_cell(r + 1, c);
        scr_put_char(r, c, cell.ch, cell.attr);
      }
    scr_fill(con->bottom, con->left, con->bottom, con->right, ' ', con->attr);
  };
  for (size_t i = 0; i < count; ++i) {
    unsigned char ch = static_cast<unsigned char>(bytes[i]);
    switch (ch) {
      case 7:
        break;
      case 8:
        if (con->col > con->left) --con->col;
        scr_put_char(con->row, con->col, ' ', con->attr);
        break;
      case 9: {
        int next = con->left + ((con->col - con->left) / 8 + 1) * 8;
        if (next > con->right + 1) next = con->right + 1;
        for (; con->col < next; ++con->col) scr_put_char(con->row, con->col, ' ', con->attr);
        if (con->col > con->right) {
          con->col = con->left;
          new_line();
        }
        break;
      }
      case 10:
        new_line();
        break;
      case 13:
        con->col = con->left;
        break;
      default:
        scr_put_char(con->row, con->col, ch, con->attr);
        if (++con->col > con->right) {
          con->col = con->left;
          new_line();
        }
        break;
    }
  }
}

int run_extractor(const char* archive, const char* directory, const char* filespec, int type) {
  const char* util = extractor_name(type);
  if (!util) return 0;
  char program[kPathSize];
  std::snprintf(program, sizeof program, "%s\\%s", setup_record.archiver_dir, util);
  if (!dos_file_exists(program)) {
    std::snprintf(program, sizeof program, "%s", util);
    show_status("Archive utility not found.  Using path.");
  }

  const int right = scr_cols() == 90 ? 83 : 77;
  int win = open_shadowed_window(8, 1, 20, right, setup_record.catalog_border_type,
                                 setup_record.catalog_border_colour, setup_record.catalog_text_colour);
  if (win) win_title(" Extract Status ", WIN_TITLE_CENTRE, setup_record.catalog_title_colour);
  ConsoleWindow con{9, 2, 19, right - 1, setup_record.catalog_text_colour, 9, 2, 0};
  CaptureTarget target{&con};
  // The child's standard output and error come to the window; nothing of it
  // reaches the terminal behind the program's screen.
  runner_set_capture(capture_to_console, &target);
  runner_set_resident(kResidentParagraphs);
  if (ems_in_use) ems_push_context();

  const char* swap = setup_record.work_dir;
  char dir_slash[kPathSize + 2];
  std::snprintf(dir_slash, sizeof dir_slash, "%s\\", directory);
  int rc = 0;
  switch (type) {
    case EXT_ZIP:
      rc = run_list_searched(swap, program, "PKUNZIP", "-o", archive, directory, filespec,
                             static_cast<char*>(nullptr));
      break;
    case EXT_PAK:
    case EXT_ARC:
      rc = run_list_searched(swap, program, "PKUNPAK", archive, dir_slash, filespec,
                             static_cast<char*>(nullptr));
      break;
    case EXT_LZH:
      rc = run_list_searched(swap, program, "LHA", "x", archive, dir_slash, filespec,
                             static_cast<char*>(nullptr));
      break;
    case EXT_ARJ:
      rc = run_list_searched(swap, program, "ARJ", "x", archive, directory, filespec,
                             static_cast<char*>(nullptr));
      break;
    default:
      break;
  }
  if (ems_in_use) ems_pop_context();

  if (options_record->scan_archives && strcasecmp(filespec, "NEWFILES.DAT") != 0) {
    char scan[kPathSize];
    std::snprintf(scan, sizeof scan, "%s\\SCAN.EXE", options_record->scan_dir);
    if (!dos_file_exists(scan)) {
      show_status("SCAN not found.");
      rc = -1;
    } else {
      char report[kPathSize];
      std::snprintf(report, sizeof report, "%s\\SCANNED", setup_record.work_dir);
      if (ems_in_use) ems_push_context();
      rc = run_list(swap, scan, "SCAN", directory, "/REPORT", report, "/NOMEM",
                    static_cast<char*>(nullptr));
      if (ems_in_use) ems_pop_context();
      char line[kPathSize + 40];
      std::snprintf(line, sizeof line, "%s scanned, returned code %d", directory, rc);
      log_activity(line);
      show_status(line);
    }
  }

  runner_set_capture(nullptr, nullptr);
  runner_set_resident(0);
  if (win) win_close_handle(win);
  return rc;
}
