#include "app/core/screen.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "app/core/activity_log.h"
#include "app/core/config.h"
#include "app/core/quit.h"
#include "app/core/runstate.h"
#include "app/core/status.h"
#include "platform/dos/dos.h"
#include "platform/kit/help.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/kit_text.h"
#include "platform/kit/menu.h"
#include "platform/kit/mouse.h"
#include "platform/kit/screen.h"
#include "platform/kit/window.h"

uint16_t critical_error = 0;
uint8_t quit_requested = 0;
ImportCounters import_counters{};

namespace {

constexpr int kHelpQuit = 6;
constexpr int kEnterOnLine = 7181;   // Enter: 0x1C0D
constexpr int kDetailsOnLine = 8292; // "d": 0x2064

const char* const kActionLines[ACTION_LINE_COUNT] = {
    "Browse   Find   Scan   Next   eXtract   Copy   View   Details ",
    "Browse   Find   Next   Summary   Report   Order   Edit ",
    "Browse   eXtract   Copy   View   Details ",
    " ",
    "Tag   Untag   Edit   eXtract   Copy   View ",
    "Tag   Untag   Lock   eXtract   Copy   View   Details ",
    "Browse   Find   Scan   Next   Details ",
    "Browse   Order   Save   Redraw ",
    "Zoom out   Find   Next ",
    "Zoom in   Find   Next   Tagmode ",
    "Tag   Untag ",
};

struct ActionEntry {
  int line;
  int window;
};
std::array<ActionEntry, ACTION_STACK_MAX> action_stack{};
int action_depth = 0;

bool quit_prompt_open = false;
bool terminate_prompt_open = false;

const char* const kErrorTexts[16] = {
    "Write protect",   "Unknown unit",    "Drive not ready", "Unknown command",
    "Data error",      "Bad request",     "Seek error",      "Unknown media",
    "Sector not found", "Out of paper",   "Write fault",     "Read fault",
    "General failure", "Unknown error",   "Unknown error",   "Invalid change",
};
const char* const kAreas[4] = {"MS-DOS", "FAT", "Directory", "Data area"};

}  // namespace

int ask_yes_no(const char* question) {
  const bool hide = ms_support() != MS_SUPPORT_1;
  const bool was_visible = ms_visible();
  if (hide && was_visible) ms_hide();
  int result = -1;
  int win = open_shadowed_window(9, 20, 13, 52, setup_record.prompt_border_type,
                                 setup_record.prompt_border_colour, setup_record.prompt_text_colour);
  if (win != 0) {
    ms_place(14, 34);
    win_centre(0, question, setup_record.prompt_text_colour);
    win_hline(1, BOX_SINGLE, setup_record.prompt_border_colour);
    Menu m;
    const uint8_t text = setup_record.prompt_text_colour;
    menu_begin(&m, 12, 31, 12, 38, WIN_NO_BORDER, text, text, nullptr);
    menu_item(&m, 0, 0, "Yes", 'Y', 1, 0, nullptr, 0, 0);
    menu_item(&m, 0, 5, "No ", 'N', 0, 0, nullptr, 0, 0);
    menu_end(&m, 1, MENU_HORIZONTAL, 0, text, setup_record.prompt_hot_colour,
             setup_record.prompt_bar_colour, text);
    int tag = menu_run(&m);
    result = tag == 1 ? 1 : tag == 0 ? 0 : -1;
    win_close_handle(win);
  }
  if (hide && was_visible) ms_show();
  return result;
}

void error_beep() {
  kit_tone(1208, 2);
  kit_tone(1611, 2);
}

void completion_tune() {
  if (setup_record.completion_sound != 1) return;
  kit_tone(2281, 2);
  kit_tone(1810, 2);
  kit_tone(1521, 2);
  kit_tone(1139, 4);
}

int open_shadowed_window(int top, int left, int bottom, int right, int border,
                         uint8_t border_attr, uint8_t text_attr) {
  int win = win_open(top, left, bottom, right, border, border_attr, text_attr);
  if (win == 0) {
    show_status("Not enough memory");
    return 0;
  }
  win_shadow();
  return win;
}

// ---- Action lines ----

const char* action_line_text(int line) {
  return line >= 0 && line < ACTION_LINE_COUNT ? kActionLines[line] : nullptr;
}

int push_action_line(int line) {
  const char* text = action_line_text(line);
  if (!text || action_depth >= ACTION_STACK_MAX) return -1;
  const uint8_t plain = setup_record.menu_text_colour, hot = setup_record.menu_hot_colour;
  int win = win_open(0, 0, 0, scr_cols() - 16, WIN_NO_BORDER, plain, plain);
  if (win == 0) {
    show_status("Not enough memory");
    return -1;
  }
  const int width = win_cols();
  for (int c = 0; text[c] && c < width; ++c) {
    unsigned char ch = static_cast<unsigned char>(text[c]);
    win_put_char(0, c, ch, std::isupper(ch) ? hot : plain);
  }
  action_stack[static_cast<size_t>(action_depth++)] = {line, win};
  return 0;
}

void pop_action_line() {
  if (action_depth == 0) return;
  win_close_handle(action_stack[static_cast<size_t>(--action_depth)].window);
}

int action_line_key(int col) {
  if (action_depth == 0 || col < 0) return 0;
  const char* text = kActionLines[action_stack[static_cast<size_t>(action_depth - 1)].line];
  const int len = static_cast<int>(std::strlen(text));
  if (col >= len || text[col] == ' ') return 0;
  // A word runs between gaps of two or more blanks ("Zoom out" is one word).
  int start = col;
  while (start > 0 && !(text[start - 1] == ' ' && (start < 2 || text[start - 2] == ' '))) --start;
  for (int c = start; c < len; ++c) {
    if (text[c] == ' ' && (c + 1 >= len || text[c + 1] == ' ')) break;
    unsigned char ch = static_cast<unsigned char>(text[c]);
    if (std::isupper(ch)) return std::tolower(ch);
  }
  return 0;
}

int list_mouse_wait(int* line) {
  if (line) *line = -1;
  for (;;) {
    KbEvent ev{};
    kb_wait_event(&ev);
    if (ev.type == KB_EVENT_KEY) return ev.key;
    if (ev.button == MS_RIGHT) return KEY_ESC;
    if (ev.button != MS_LEFT) continue;
    if (ev.row == 0) {
      int key = action_line_key(ev.col);
      if (key) return key;
      continue;
    }
    WinInfo info{};
    if (win_info(win_active(), &info) != 0) continue;
    const bool framed = info.border != WIN_NO_BORDER;
    const int first = framed ? info.top + 1 : info.top;
    const int last = framed ? info.bottom - 1 : info.bottom;
    if (ev.row < first || ev.row > last || ev.col < info.left || ev.col > info.right) continue;
    const int clicked = ev.row - first;
    if (framed && ev.col == info.left) {
      if (line) *line = clicked;
      return kDetailsOnLine;
    }
    if (framed && ev.col == info.right) {
      if (ev.row == first) return KEY_PGUP;
      if (ev.row == last) return KEY_PGDN;
      continue;
    }
    if (line) *line = clicked;
    return kEnterOnLine;
  }
}

// ---- Critical errors ----

void critical_error_text(int code, unsigned ah, int drive, char* out, int size) {
  const char* error = code >= 0 && code < 16 ? kErrorTexts[code] : "Unknown error";
  const char* op = (ah & 1) ? "writing" : "reading";
  const char* area = kAreas[(ah >> 1) & 3];
  char letter = drive >= 0 && drive < 26 ? static_cast<char>('A' + drive) : '?';
  std::snprintf(out, static_cast<size_t>(size), "%s %s %c: in %s.", error, op, letter, area);
}

int critical_error_prompt(int code, unsigned ah, int drive) {
  error_beep();
  char text[64];
  critical_error_text(code, ah, drive, text, sizeof text);
  show_status(text);
  const int row = status_row;
  const uint8_t plain = setup_record.menu_text_colour, hot = setup_record.menu_hot_colour;
  scr_put_char(row, 60, 'R', hot);
  scr_put_string(row, 61, "etry or ", plain);
  scr_put_char(row, 69, 'C', hot);
  scr_put_string(row, 70, "ancel?", plain);
  // This runs inside the failing DOS call: no hot key may run here (help, the
  // shells, the quit and terminate prompts would open windows, close tables or
  // push keys in the middle of it), so every key but R and C is just ignored.
  for (;;) {
    int ch = kb_char(kb_wait_plain());
    if (ch == 'R' || ch == 'r') {
      show_status("");
      critical_error = 0;
      return DOS_CRIT_RETRY;
    }
    if (ch == 'C' || ch == 'c') {
      show_status("");
      critical_error = CRITICAL_CANCELLED;
      return DOS_CRIT_FAIL;
    }
  }
}

// ---- Quit and terminate ----

void quit_prompt(int) {
  if (quit_prompt_open) return;
  quit_prompt_open = true;
  help_push_category(kHelpQuit);
  if (ask_yes_no("Quit Quarn?") == 1) {
    quit_requested = 1;
    for (int i = 0; i < 9; ++i) kb_push(KEY_ESC);
  } else {
    ms_place(12, 40);
  }
  help_pop_category();
  quit_prompt_open = false;
}

void import_summary_text(const ImportCounters& counts, char* out, int size) {
  std::snprintf(out, static_cast<size_t>(size),
                "\x10\x10 Added %5u Modified %5u Unchanged %5u Skipped %5u", counts.added,
                counts.modified, counts.unchanged, counts.skipped);
}

void terminate_prompt(int) {
  if (terminate_prompt_open) return;
  terminate_prompt_open = true;
  if (ask_yes_no("Terminate Quarn?") == 1) {
    if (import_counters.counting) {
      char line[96];
      import_summary_text(import_counters, line, sizeof line);
      log_activity(line);
    }
    quit_program(0);
  }
  terminate_prompt_open = false;
}

void install_screen_handlers() {
  dos_set_critical_handler(critical_error_prompt);
  kb_hotkey_set(KEY_CTRL_BREAK, terminate_prompt);
}
