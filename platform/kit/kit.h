// platform/kit: the text-window kit. The program draws into a virtual PC text
// screen and reads BIOS key codes; one backend shows that screen and delivers the
// keys and the mouse:
//   kit.h          starting and stopping the kit, choosing the backend (below)
//   screen.h       the virtual screen of CP437 cells and PC attributes
//   window.h       the window stack, frames, shadows, window printf with its escapes
//   keyboard.h     key codes, type-ahead, hot keys, the idle function, the wait hook
//   mouse.h        the mouse as a mouse driver offers it
//   cp437.h        the PC character set to and from Unicode
//   kit_text.h     date and time texts, tones
//   kit_console.cpp  the CON device on the virtual screen (installed by kit_start)
//   menu.h, form.h, mask.h, picklist.h   menus, entry forms with field masks, pick boxes
//   help.h, help_file.h                  the help window and the QUARN.HLP layout
// Only the backends (backend_*.cpp) talk to the terminal; drawing and input stay
// apart. The kit stands on the DOS machine (platform/dos: the clock, the speaker,
// reading the help file) and knows nothing of the program above it, which installs
// functions (help, idle, hot keys) where the kit must call it. docs/headless.md
// describes the headless mode.
//
// The backends that show the virtual screen and deliver keys and mouse events:
// the terminal (ncursesw) and headless (a key script in, screen snapshots out).
// Only the backend talks to the terminal; everything else draws into the virtual
// screen (platform/kit/screen.h) and reads keys through platform/kit/keyboard.h.
//
// The program starts the kit once with kit_start(), which picks the backend from
// the environment:
//   QUARN_KEYS=FILE    headless, keys from the key script FILE (docs/headless.md)
//   QUARN_SCREEN=FILE  (headless) snapshots are appended to FILE as UTF-8 text,
//                      each followed by a line of "=" characters
//   QUARN_TERM_SIZE=COLSxROWS  (headless) size of the pretended terminal,
//                      default 90x60
// and otherwise the terminal. The terminal is restored on every way out: a
// normal return through kit_stop(), exit(), and the fatal signals SIGSEGV,
// SIGABRT, SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGBUS, SIGFPE (restored, then the
// signal is raised again).
//
// Rules:
//  1. Before kit_start() the kit runs with no backend: drawing works, key reads
//     find only pushed keys and otherwise act as an exhausted script.
//  2. When a headless program waits for a key after the script is used up, the
//     kit writes the final snapshot, prints "key script exhausted" on standard
//     error and calls the exit callback with 125 (default: exit(125)).
//  3. A malformed key script stops kit_start() with a message naming the token on
//     standard error and exit status 2.
#pragma once

#include <cstddef>
#include <cstdint>

enum : int {
  KIT_BACKEND_NONE = 0,
  KIT_BACKEND_TERMINAL = 1,
  KIT_BACKEND_HEADLESS = 2,
};

enum : int {
  KIT_EXIT_SCRIPT_DONE = 125,   // the key script is used up
  KIT_EXIT_BAD_SCRIPT = 2,      // the key script is malformed
};

// Starts the backend the environment asks for. Returns 0, or -1 when the
// terminal cannot be used (message on standard error). A bad key script ends
// the process (rule 3). Once started, the kit's screen and keyboard are DOS's
// console (CON and handles 0-2, platform/dos/dos_device.h) until kit_stop().
int kit_start(void);
// Starts the headless backend on a key script given as text (tests). snapshot_path
// may be nullptr (no snapshot file). Returns 0, or -1 with a message in err
// naming the bad token.
int kit_start_headless(const char* script, size_t len, const char* snapshot_path,
                       char* err, size_t err_size);
// Restores the terminal (or ends the headless run); the kit keeps working with
// no backend. Safe to call twice.
void kit_stop(void);
int kit_backend(void);

// Around a child program or a shell: kit_suspend gives the terminal back as the
// user had it (normal screen, cooked modes, no mouse reports); kit_resume takes it
// again and repaints the whole virtual screen. Nothing happens headless.
void kit_suspend(void);
void kit_resume(void);

// Shows the virtual screen now (key waits do it themselves).
void kit_refresh(void);
// The bell (BEL character of window printf, tones in the terminal).
void kit_bell(void);

// Headless: appends the screen as it stands to the snapshot file. The exit
// routine calls kit_final_snapshot() just before it clears the screen; it writes
// once per run (later calls do nothing) and does nothing on the terminal.
void kit_snapshot(void);
void kit_final_snapshot(void);

// Called instead of exit() when the key script is used up, so the program can
// close its files first; it should end the process with the code it is given.
typedef void (*KitExitFn)(int code);
void kit_set_exit_callback(KitExitFn fn);

// Ending on request (SIGTERM, SIGHUP). With a handler set, these signals no longer
// end the process at once: the kit notes the request and calls the handler with
// the signal number from the next key read or key test, outside the signal, so
// that the program can close its tables and end through its exit routine. Long
// jobs that read no keys call kit_check_terminate() between steps. Setting the
// handler to nullptr gives the signals their default action back.
typedef void (*KitTerminateFn)(int sig);
void kit_set_terminate_handler(KitTerminateFn fn);
void kit_check_terminate(void);

// The screen as UTF-8 text, one line per row ending in "\n", trailing blanks
// kept. Returns the length written (always NUL-terminated), or the length
// needed when it does not fit.
size_t kit_screen_text(char* buf, size_t size);

// Backend interface: how the kit asks a backend for input and output. The kit
// core keeps one active instance.
enum : int { KIT_POLL_NONE = 0, KIT_POLL_KEY = 1, KIT_POLL_MOUSE = 2, KIT_POLL_END = 3 };
struct KitBackendOps {
  int kind;                                   // KIT_BACKEND_*
  // Largest screen the backend can show.
  void (*max_geometry)(int* rows, int* cols);
  // Shows the virtual screen (full or changed cells).
  void (*show)(void);
  // Waits up to wait_ms (0 = just look, -1 = until something comes) for input.
  // A key is returned through *key (KIT_POLL_KEY); mouse events go straight to
  // the mouse module (KIT_POLL_MOUSE); KIT_POLL_END when input is used up.
  int (*poll)(int wait_ms, int* key);
  void (*bell)(void);
  void (*stop)(void);
  void (*suspend)(void);   // may be nullptr
  void (*resume)(void);    // may be nullptr
  // The lock keys that are on now, as KB_SHIFT_*_LOCK bits (platform/kit/keyboard.h);
  // 0 where the backend cannot tell. May be nullptr.
  unsigned (*lock_state)(void);
};
// Installs ops as the active backend (nullptr: none). For the backends and tests.
void kit_set_backend(const KitBackendOps* ops);
const KitBackendOps* kit_get_backend(void);
// Handles input used up (rule 2): snapshot, message, exit callback. Does not
// return unless the exit callback returns.
void kit_script_exhausted(void);
