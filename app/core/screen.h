// The screen conventions every screen of the program shares: the Yes/No prompt,
// the error signal and the completion tune, windows with a shadow that report
// "Not enough memory" when they cannot be opened, the action line of the list
// screens with its mouse clicks, the mouse wait of list windows, and the three
// prompts that can appear in the middle of anything: the critical-error prompt
// (installed as the DOS layer's critical-error handler), the Ctrl-Q quit prompt
// and the Ctrl-Break terminate prompt. The status line itself is app/core/status.h.
//
// Process-wide state kept here:
//   critical_error   2 after the user answered Cancel in the critical-error
//                    prompt, 0 after Retry; disk loops test and clear it
//   quit_requested   set when the Ctrl-Q prompt was answered Yes
//   import_counters  the counts of an import while it runs, for the summary line
//                    the terminate prompt writes to the activity log
//
// Rules:
//  1. The quit prompt and the terminate prompt each have a guard: a second
//     request while one is open is ignored.
//  2. The critical-error prompt takes only R, r, C or c; every other key is
//     ignored, hot keys included (they do not run while it waits).
//  3. Every window opened here is closed before the function returns.
#pragma once

#include <cstdint>

extern uint16_t critical_error;
extern uint8_t quit_requested;

struct ImportCounters {
  bool counting;      // an import is counting now
  unsigned added;
  unsigned modified;
  unsigned unchanged;
  unsigned skipped;   // the sum of every skip counter
};
extern ImportCounters import_counters;

enum : int { CRITICAL_CANCELLED = 2 };

// The Yes/No prompt with the question centred in its window. Returns 1 for Yes,
// 0 for No, -1 for Esc (or when the window cannot be opened).
int ask_yes_no(const char* question);

// Two tones (divisors 1208 and 1611, 2 ticks each), given before most error
// messages on the status line.
void error_beep();
// Four rising tones, only when `completion_sound` is 1.
void completion_tune();

// Opens a window and gives it a shadow; when it cannot be opened the status line
// says "Not enough memory" and the result is 0. Otherwise the window's handle.
int open_shadowed_window(int top, int left, int bottom, int right, int border,
                         uint8_t border_attr, uint8_t text_attr);

// Action lines: single-letter commands of a screen on row 0, columns 0 to
// columns - 16. Lines 0 to 10 (ACTION_LINE_COUNT); each word's upper-case letter
// is its key, drawn in `menu_hot_colour`.
enum : int { ACTION_LINE_COUNT = 11, ACTION_STACK_MAX = 8 };
const char* action_line_text(int line);
// Shows the line in a window of its own, pushed onto the action-line stack.
// Returns 0, or -1 for an unknown line, a full stack or no memory.
int push_action_line(int line);
// Closes the window of the latest line. Safe when the stack is empty.
void pop_action_line();
// The key a left click at column col of row 0 gives on the line shown on top of
// the stack: the lower-case letter of the word under it as a plain character
// code ('d' = 100), or 0 when no word is there or no line is shown.
int action_line_key(int col);

// Waits for a key or a mouse press in a list window and returns a key: a typed
// key as it is; the right button: Esc; a left click on row 0: the action line's
// key; a left click on a line of the active window: on its left border "d" (key
// 8292), on its right border PgUp beside the first line and PgDn beside the last,
// elsewhere Enter (7181). *line gets the window line clicked (0 = first line
// inside the border), or -1 for keys and clicks not on a line.
int list_mouse_wait(int* line);

// The critical-error prompt: the handler the DOS layer calls for a failed disk
// call (error code 0-15, AH byte with the read/write bit and the area, drive
// 0 = A:). Returns DOS_CRIT_RETRY or DOS_CRIT_FAIL and sets critical_error.
int critical_error_prompt(int code, unsigned ah, int drive);
// The status-line text of the prompt without the Retry/Cancel question:
// "%s %s %c: in %s." (error, reading/writing, drive letter, area).
void critical_error_text(int code, unsigned ah, int drive, char* out, int size);

// The Ctrl-Q prompt "Quit Quarn?" (a hot-key function): Yes sets quit_requested
// and pushes nine Esc keys so that every open menu and dialog closes.
void quit_prompt(int key);
// The Ctrl-Break prompt "Terminate Quarn?" (a hot-key function): Yes writes the
// import summary to the activity log when an import was counting and ends the
// program with code 0.
void terminate_prompt(int key);
// The summary line of an import: two characters 16 and
// " Added %5u Modified %5u Unchanged %5u Skipped %5u".
void import_summary_text(const ImportCounters& counts, char* out, int size);

// Start-up: installs the critical-error handler and the Ctrl-Break handler.
void install_screen_handlers();
