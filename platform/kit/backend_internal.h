// Shared by the backend files only (backend.cpp, backend_headless.cpp,
// backend_terminal.cpp, kit_console.cpp): how the core starts each backend.
#pragma once

#include <cstddef>

// Starts the headless backend over a parsed script text; 0 or -1 (err filled).
int kit_headless_open(const char* script, size_t len, const char* snapshot_path, char* err,
                      size_t err_size);
// Starts the terminal backend; 0 or -1 (err filled).
int kit_terminal_open(char* err, size_t err_size);
// Decodes a key sequence as a terminal sends it, without its leading ESC
// ("[3;5~", "OP", "Ow"): xterm's forms with modifier parameters, rxvt's and the
// Linux console's, SS3 keypad keys as typed with NumLock on. Returns the BIOS key
// code, or 0 when the sequence stands for no PC key.
int kit_terminal_key_of_sequence(const char* seq, size_t len);
// The Alt form of a plain key (ESC before a key, as some terminals send Alt); the
// key itself when it has none.
int kit_terminal_alt_of(int bios);
// Restores the terminal from a signal handler: async-signal-safe writes only.
void kit_terminal_emergency_restore(void);
// The snapshot file of the headless run, or nullptr.
const char* kit_headless_snapshot_path(void);
// Installs the kit's screen and keyboard as the DOS console behind CON (on), or
// gives CON back to the host's standard input and output (off).
void kit_console_attach(bool on);
