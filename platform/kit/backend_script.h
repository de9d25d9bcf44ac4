// Key scripts of the headless backend: the text of QUARN_KEYS, turned into a list
// of steps (keys, mouse clicks, snapshot requests).
//
// Accepted input: tokens separated by white space (blank, tab, CR, LF).
//   "text"          types each character of text (no escapes; the closing quote
//                   ends it; the text may hold blanks; CP437 bytes pass as they are)
//   KEYNAME         Enter Esc Tab BS Del Ins Home End PgUp PgDn Up Down Left Right
//                   Space F1..F10 Grey+ Grey- Grey*, a single letter or digit
//   Shift-, Ctrl-, Alt- prefixes: Shift-Tab, Shift-F1..F10, Ctrl-F1..F10,
//                   Ctrl-Home Ctrl-End Ctrl-Left Ctrl-Right Ctrl-PgUp Ctrl-PgDn
//                   Ctrl-Enter Ctrl-A..Z, Ctrl-Break, Alt-A..Z, Alt-F1..F10
//   Key(0xNNNN)     a raw BIOS key code (hexadecimal or decimal)
//   Click(row,col)  left button pressed and released at screen row, col
//   RightClick(row,col)
//   CapsLock ScrollLock NumLock
//                   toggle that lock (the shift state the program reads)
//   dump            write a snapshot of the screen
//   # ...           a comment to the end of the line
// Key names are matched without regard to case. Caps: a script of at most
// KS_MAX_STEPS steps; a token of at most KS_MAX_TOKEN characters.
#pragma once

#include <cstddef>
#include <cstdint>

enum : int { KS_MAX_STEPS = 100000, KS_MAX_TOKEN = 4096 };

enum : int { KS_KEY = 1, KS_CLICK = 2, KS_RIGHT_CLICK = 3, KS_DUMP = 4, KS_LOCK = 5 };

struct KsStep {
  int kind;      // KS_*
  int key;       // KS_KEY: BIOS key code; KS_LOCK: the KB_SHIFT_*_LOCK bit toggled
  int row, col;  // clicks
};

struct KsScript {
  KsStep* steps;     // owned; free with ks_free
  int count;
};

// Parses a key script. Returns 0 and fills *out, or -1 with a message naming the
// bad token (and its line) in err. The caller frees *out with ks_free.
int ks_parse(const char* text, size_t len, KsScript* out, char* err, size_t err_size);
void ks_free(KsScript* script);
// The BIOS code of a key name ("F1", "Ctrl-Home"), or -1 when it is not one.
int ks_key_of_name(const char* name, size_t len);
