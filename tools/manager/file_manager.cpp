// The file manager's screen: its windows, row 1, the command panel, the path
// prompt, the sort order, and the loop that hands the list's keys to the
// commands.
#include "tools/manager/file_manager.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "app/core/config.h"
#include "app/core/runstate.h"
#include "app/core/screen.h"
#include "app/core/shell.h"
#include "app/core/status.h"
#include "app/core/tables_seam.h"
#include "catalog/catalog_disk.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_volume.h"
#include "platform/dos/machine.h"
#include "platform/kit/form.h"
#include "platform/kit/help.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/menu.h"
#include "platform/kit/mouse.h"
#include "platform/kit/picklist.h"
#include "platform/kit/screen.h"
#include "platform/kit/window.h"
#include "tools/dir_chooser.h"
#include "tools/manager/fm_commands.h"
#include "tools/manager/fm_entries.h"
#include "tools/manager/viewer.h"
#include "tools/pick_list.h"

char fm_directory[FM_DIRECTORY_SIZE + 1] = "";
int fm_sort = FM_SORT_FILENAME;
bool fm_long_display = false;
int fm_enter_command = 0;

namespace {

constexpr int kActionLine = 3;
constexpr int kPanelWidth = 20;
constexpr int kPanelCommandRow = 3;  // inside the panel: screen row 6
constexpr int kPathChars = 30;
constexpr int kTagBase = 100;

struct Command {
  const char* text;
  char key;
};
constexpr Command kCommands[FM_COMMAND_COUNT] = {
    {"List", 'l'},
    {"List/Tag", 'g'},
    {"Copy", 'c'},
    {"Move", 'm'},
    {"Delete", 'd'},
    {"Path/Directory", 'p'},
    {"eXtract", 'x'},
    {"Set archiving off", 's'},
    {"Reset ARCHIVING on", 'r'},
    {"Tag", 't'},
    {"Untag", 'u'},
    {"Sort Order", 'o'},
    {"Catalog Floppy", 'f'},
    {"View File", 'v'},
    {"Display Type", 'y'},
};

const char* const kSortNames[FM_SORT_COUNT] = {"Unsorted", "Filename", "Extension",
                                               "Date",     "Size",     "Archive"};

bool running = false;

struct Manager {
  FmList list;
  int row1 = 0, frame = 0, panel = 0, area = 0;  // the four windows
  int current = 0;
  bool valid = false;  // the directory was read
  // The current directory of each drive the file manager entered, as it was.
  char saved_dir[26][80] = {};
  bool saved[26] = {};
};

uint8_t text_attr() {
  return setup_record.pick_text_colour;
}

// The hot letters of the panel: the menus' hot colour on the panel's background.
uint8_t hot_attr() {
  return static_cast<uint8_t>((setup_record.pick_text_colour & 0xF0) |
                              (setup_record.menu_hot_colour & 0x0F));
}

void draw_total() {
  char text[16];
  std::snprintf(text, sizeof text, "%8lu", tagged_bytes);
  scr_put_string(1, scr_cols() - 24, text, text_attr());
}

void draw_row1(const char* directory, bool with_free, unsigned long free) {
  const int cols = scr_cols();
  scr_fill(1, 0, 1, cols - 1, ' ', text_attr());
  char text[96];
  std::snprintf(text, sizeof text, "Directory : %s", directory);
  scr_put_string(1, 0, text, text_attr());
  if (!with_free) return;
  scr_put_string(1, cols - 31, "Tagged:", text_attr());
  scr_put_string(1, cols - 17, "0 Free:", text_attr());
  std::snprintf(text, sizeof text, "%9lu", free);
  scr_put_string(1, cols - 10, text, text_attr());
}

void draw_panel() {
  const int top = 3, left = scr_cols() - 21;
  const uint8_t a = text_attr();
  scr_fill(top, left, scr_rows() - 3, left + kPanelWidth - 1, ' ', a);
  scr_put_string(top, left, "Filespec:", a);
  scr_put_string(top, left + 10, "*.*", a);
  scr_put_string(top + 2, left, "Action Command", a);
  for (int i = 0; i < FM_COMMAND_COUNT; ++i) {
    const int row = top + kPanelCommandRow + i;
    const bool bar = i == fm_enter_command;
    const uint8_t attr = bar ? setup_record.pick_bar_colour : a;
    scr_fill(row, left, row, left + kPanelWidth - 1, ' ', attr);
    scr_put_string(row, left + 1, kCommands[i].text, attr);
    if (bar) continue;
    // The hot letter: the key's first occurrence, in either case.
    const char* text = kCommands[i].text;
    const char* at = std::strchr(text, kCommands[i].key);
    if (!at) at = std::strchr(text, ascii_upper(kCommands[i].key));
    if (at)
      scr_put_char(row, left + 1 + static_cast<int>(at - text), static_cast<uint8_t>(*at),
                   hot_attr());
  }
}

unsigned long drive_free(int drive) {
  DosFreeSpace fs{};
  if (dos_get_free_space(drive + 1, &fs) != DOS_OK) {
    critical_error = 0;
    return 0;
  }
  return static_cast<unsigned long>(fs.free_clusters) * fs.sectors_per_cluster *
         fs.bytes_per_sector;
}

// Makes the directory (a full path) current, remembering first what its drive's
// current directory was.
void enter_directory(Manager* m, const char* path) {
  const int drive = ascii_upper(path[0]) - 'A';
  if (drive < 0 || drive >= 26) return;
  if (!m->saved[drive]) {
    char dir[80] = "\\";
    if (dos_getcwd(drive + 1, dir, sizeof dir) == DOS_OK) {
      std::snprintf(m->saved_dir[drive], sizeof m->saved_dir[drive], "%c:%s", 'A' + drive, dir);
      m->saved[drive] = true;
    }
  }
  dos_set_drive(drive, nullptr);
  dos_chdir(path);
}

// Reads fm_directory; select names a directory to put the bar on. Without one
// the bar starts on the first entry, or with keep_bar stays where it was (after
// a command that changed the directory shown).
void read_directory(Manager* m, const char* select, bool keep_bar = false) {
  tagged_count = 0;
  tagged_bytes = 0;
  fm_free_entries(&m->list);
  m->valid = false;
  const int was = m->current;
  m->current = 0;
  char path[CHECK_DIR_ROOM + 1];
  std::snprintf(path, sizeof path, "%s", fm_directory);
  if (check_directory(path, sizeof path) != CHECK_DIR_OK) {
    draw_row1(fm_directory, false, 0);
    return;
  }
  std::snprintf(fm_directory, sizeof fm_directory, "%s", path);
  enter_directory(m, path);
  draw_row1(path, true, drive_free(ascii_upper(path[0]) - 'A'));
  switch (fm_read_entries(&m->list, path)) {
    case FM_READ_FULL:
      show_status("Maximum directory size 500 entries");
      break;
    case FM_READ_NO_MEMORY:
      show_status("Directory too large");
      break;
    case FM_READ_FAILED:
      critical_error = 0;
      break;
    default:
      break;
  }
  fm_sort_entries(&m->list, fm_sort);
  if (select && select[0]) {
    const int at = fm_find_directory(m->list, select);
    if (at >= 0) m->current = at;
  } else if (keep_bar) {
    m->current = was < m->list.count ? was : m->list.count - 1;
    if (m->current < 0) m->current = 0;
  }
  m->valid = m->list.count > 0;
}

void change_directory(Manager* m) {
  const char* e = m->list.entries[m->current];
  char path[96], left[16] = "";
  std::snprintf(path, sizeof path, "%s", fm_directory);
  if (fm_is_parent(e)) {
    char* slash = std::strrchr(path, '\\');
    if (slash) {
      std::snprintf(left, sizeof left, "%s", slash + 1);
      if (slash == path + 2)
        slash[1] = '\0';
      else
        *slash = '\0';
    }
  } else if (fm_is_directory(e)) {
    char name[16];
    fm_entry_name(e, name, sizeof name);
    fm_join(fm_directory, name, path, sizeof path);
  }
  // A path deeper than DOS takes is not entered.
  if (std::strlen(path) >= sizeof fm_directory) {
    error_beep();
    return;
  }
  std::memcpy(fm_directory, path, std::strlen(path) + 1);
  read_directory(m, left);
}

// Alt-P. Returns false when the prompt was escaped.
bool path_prompt(Manager* m) {
  show_status("Choose Drive:[\\Directory]");
  win_activate(m->row1);
  char field[kPathChars + 1] = "";
  static const char kMask[] = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";
  Form form;
  form_begin(&form, setup_record.entry_colour, setup_record.entry_active_colour);
  form_field(&form, 0, 12, field, sizeof field, kMask, 'U', nullptr, FM_HELP);
  form_bind_key(&form, -1, KEY_F2, choose_directory);
  const int rc = form_run(&form);
  show_status("");
  size_t n = std::strlen(field);
  while (n > 0 && field[n - 1] == ' ') field[--n] = '\0';
  std::snprintf(fm_directory, sizeof fm_directory, "%s", rc == FORM_ACCEPTED ? field : ".");
  read_directory(m, nullptr);
  return rc == FORM_ACCEPTED;
}

void choose_enter_command() {
  const SetupRecord& s = setup_record;
  const int left = scr_cols() - 21, top = 3 + kPanelCommandRow;
  show_status("Choose 'Enter' command");
  Menu menu;
  menu_begin(&menu, top, left, top + FM_COMMAND_COUNT - 1, left + kPanelWidth - 1, WIN_NO_BORDER,
             s.pick_border_colour, s.pick_text_colour, nullptr);
  for (int i = 0; i < FM_COMMAND_COUNT; ++i)
    menu_item(&menu, i, 1, kCommands[i].text, kCommands[i].key, kTagBase + i, 0, nullptr, 0,
              FM_PANEL_HELP);
  menu_end(&menu, kTagBase + fm_enter_command, MENU_VERTICAL, kPanelWidth, s.pick_text_colour,
           hot_attr(), s.pick_bar_colour, s.pick_text_colour);
  help_push_category(FM_PANEL_HELP);
  const int tag = menu_run(&menu);
  help_pop_category();
  if (tag >= kTagBase && tag < kTagBase + FM_COMMAND_COUNT) fm_enter_command = tag - kTagBase;
  show_status("");
  draw_panel();
}

void choose_sort(Manager* m) {
  const SetupRecord& s = setup_record;
  PickBox box{};
  box.top = 7;
  box.left = 32;
  box.bottom = 14;
  box.right = 43;
  box.border = s.pick_border_type;
  box.border_attr = s.pick_border_colour;
  box.text_attr = s.pick_text_colour;
  box.bar_attr = s.pick_bar_colour;
  box.items = kSortNames;
  box.count = FM_SORT_COUNT;
  box.initial = fm_sort;
  const int chosen = pick_box(&box);
  if (chosen < 0) return;
  fm_sort = chosen;
  fm_sort_entries(&m->list, fm_sort);
  m->current = 0;
}

void entry_path(const Manager& m, char* out, size_t size) {
  char name[16];
  fm_entry_name(m.list.entries[m.current], name, sizeof name);
  fm_join(fm_directory, name, out, size);
}

enum Outcome { kStay, kLeave };

// A command letter on the entry under the bar.
Outcome command(Manager* m, int c) {
  char* e = m->list.entries[m->current];
  char path[128];
  switch (c) {
    case 'l':
    case 'g':
      if (!fm_is_file(e)) break;
      entry_path(*m, path, sizeof path);
      view_listed_file(path, c == 'g');
      break;
    case 'c':
    case 'm':
      if (fm_copy(&m->list, m->current, fm_directory, c == 'm')) read_directory(m, nullptr, true);
      break;
    case 'd':
      if (fm_delete(&m->list, m->current, fm_directory)) read_directory(m, nullptr, true);
      break;
    case 'p':
      choose_directory(nullptr, 0, 0);
      path_prompt(m);
      break;
    case 'x':
      if (fm_extract(e, fm_directory)) read_directory(m, nullptr, true);
      break;
    case 's':
    case 'r':
      if (fm_set_archive(&m->list, m->current, fm_directory, c == 'r'))
        read_directory(m, nullptr, true);
      break;
    case 't':
    case 'u':
      if (fm_is_directory(e)) {
        show_status("File is a directory");
        break;
      }
      fm_set_tag(e, c == 't');
      draw_total();
      if (c == 't' && m->current + 1 < m->list.count) ++m->current;
      break;
    case 'o':
      choose_sort(m);
      break;
    case 'f':
      if (catalog_list_viewed) {
        error_beep();
        show_status("Cannot use Catalog function - Viewing Catalog");
        break;
      }
      catalog_disk();
      read_directory(m, nullptr, true);
      break;
    case 'v':
      if (fm_is_file(e)) view_with_viewer(e);
      break;
    case 'y':
      fm_long_display = !fm_long_display;
      break;
    default:
      return kLeave;
  }
  return kStay;
}

// A key the list handed back.
Outcome act(Manager* m, int key, bool* escaped) {
  if (key == PICK_DIRECTORY_KEY) {
    change_directory(m);
    return kStay;
  }
  if (key == KEY_ALT_P) {
    *escaped = !path_prompt(m);
    return kStay;
  }
  if (key == KEY_ALT_T || key == KEY_ALT_U) {
    if (key == KEY_ALT_T)
      fm_tag_all(&m->list);
    else
      fm_untag_all(&m->list);
    draw_total();
    return kStay;
  }
  const int c = kb_char(key);
  if (c == '\t' || c == '/') {
    choose_enter_command();
    return kStay;
  }
  if (key == KEY_ENTER || c == 13) return command(m, fm_command_key(fm_enter_command));
  if (c == 0) return kLeave;
  return command(m, c);
}

void run(Manager* m) {
  const SetupRecord& s = setup_record;
  read_directory(m, nullptr);
  bool escaped = false;
  while (!quit_requested) {
    int key = 0;
    if (!m->valid) {
      // An unreadable directory: the list area empty, the path prompt once by
      // itself; after it was escaped only Alt-P and Esc.
      scr_fill(3, 1, scr_rows() - 3, scr_cols() - 24, ' ', s.pick_text_colour);
      if (!escaped) {
        key = KEY_ALT_P;
      } else {
        key = kb_wait();
        if (key == KEY_ESC) return;
        if (key != KEY_ALT_P) {
          show_status("Invalid option");
          continue;
        }
      }
    } else {
      fm_set_display(&m->list, fm_long_display);
      key = pick_list(3, 1, scr_rows() - 3, scr_cols() - 24, s.pick_text_colour, s.pick_bar_colour,
                      m->list.entries, m->current, nullptr);
      m->current = pick_current;
      if (key == PICK_LIST_ESC) return;
      // An empty root shows only "<EMPTY>": Enter reads it again, Alt-P asks.
      if (m->list.count == 1 && fm_is_placeholder(m->list.entries[0]) &&
          key != PICK_DIRECTORY_KEY && key != KEY_ALT_P) {
        show_status("Invalid option");
        continue;
      }
    }
    escaped = false;
    if (act(m, key, &escaped) == kLeave) return;
  }
}

bool open_screen(Manager* m) {
  const SetupRecord& s = setup_record;
  const int rows = scr_rows(), cols = scr_cols();
  push_action_line(kActionLine);
  m->row1 = win_open(1, 0, 1, cols - 1, WIN_NO_BORDER, s.pick_border_colour, s.pick_text_colour);
  m->frame =
      win_open(2, 0, rows - 2, cols - 1, BOX_SINGLE, s.pick_border_colour, s.pick_text_colour);
  if (m->frame) win_vline(cols - 24, BOX_SINGLE, s.pick_border_colour);
  m->panel = win_open(3, cols - 21, rows - 3, cols - 2, WIN_NO_BORDER, s.pick_border_colour,
                      s.pick_text_colour);
  m->area =
      win_open(3, 1, rows - 3, cols - 24, WIN_NO_BORDER, s.pick_border_colour, s.pick_text_colour);
  if (!m->row1 || !m->frame || !m->panel || !m->area) {
    show_status("Not enough memory");
    return false;
  }
  draw_panel();
  return true;
}

void close_screen(Manager* m) {
  for (int h : {m->area, m->panel, m->frame, m->row1})
    if (h) win_close_handle(h);
  pop_action_line();
  show_status("");
}

}  // namespace

const char* fm_command_text(int index) {
  return index >= 0 && index < FM_COMMAND_COUNT ? kCommands[index].text : "";
}
char fm_command_key(int index) {
  return index >= 0 && index < FM_COMMAND_COUNT ? kCommands[index].key : 'l';
}

void file_manager() {
  if (machine_free_conventional() < FM_MIN_FREE) {
    error_beep();
    show_status("Not enough memory");
    return;
  }
  if (running) return;
  if (view_file && view_file[0]) {
    view_waiting_file();
    return;
  }
  running = true;
  const int mouse = ms_support();
  const int mode = list_mode;
  const char fill_drive = options_record->fill_drive;
  const int drive = dos_get_drive();
  help_push_category(FM_HELP);
  if (!fm_directory[0])
    std::snprintf(fm_directory, sizeof fm_directory, "%s", setup_record.work_dir);
  if (fm_sort < 0 || fm_sort >= FM_SORT_COUNT) fm_sort = FM_SORT_FILENAME;
  if (fm_enter_command < 0 || fm_enter_command >= FM_COMMAND_COUNT) fm_enter_command = 0;
  list_mode = LIST_MODE_FILE;
  std::unique_ptr<Manager> m(new Manager);
  if (open_screen(m.get())) run(m.get());
  close_screen(m.get());
  fm_free_entries(&m->list);
  tagged_count = 0;
  tagged_bytes = 0;
  for (int d = 0; d < 26; ++d)
    if (m->saved[d]) dos_chdir(m->saved_dir[d]);
  dos_set_drive(drive, nullptr);
  help_pop_category();
  list_mode = mode;
  options_record->fill_drive = fill_drive;
  ms_set_support(mouse);
  ms_place(12, 40);
  running = false;
}
