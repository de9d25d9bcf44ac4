// The keyboard: BIOS key codes (scan code x 256 + character code), the type-ahead
// buffer, global hot keys, the idle function and the wait hook.
//
// A key is read with kb_wait (blocking) or looked at with kb_test (non-blocking).
// Keys come first from the type-ahead buffer (kb_push), then from the backend.
// Wherever a key is read, a key bound as a hot key runs its function and is not
// returned; the reading call then goes on waiting. kb_wait_plain is the one read
// that runs none.
//
// Rules:
//  1. Pushed keys are read in the order they were pushed, before typed keys.
//  2. The type-ahead buffer holds KB_BUFFER_MAX keys; kb_push beyond that fails.
//  3. A hot key function may read keys and open windows; while it runs, its own
//     key is not a hot key (no re-entry by the same key).
//  4. While kb_wait waits, it calls the idle function between polls; the wait
//     hook is called once each time kb_wait begins to wait.
#pragma once

#include <cstdint>

// Key codes. Names follow the keys; values are what the BIOS returns.
enum : int {
  KEY_NONE = 0,
  KEY_ESC = 0x011B,
  KEY_ENTER = 0x1C0D,
  KEY_CTRL_ENTER = 0x1C0A,
  KEY_TAB = 0x0F09,
  KEY_SHIFT_TAB = 0x0F00,
  KEY_BS = 0x0E08,
  KEY_CTRL_BS = 0x0E7F,
  KEY_SPACE = 0x3920,
  KEY_DEL = 0x5300,
  KEY_INS = 0x5200,
  KEY_HOME = 0x4700,
  KEY_END = 0x4F00,
  KEY_PGUP = 0x4900,
  KEY_PGDN = 0x5100,
  KEY_UP = 0x4800,
  KEY_DOWN = 0x5000,
  KEY_LEFT = 0x4B00,
  KEY_RIGHT = 0x4D00,
  KEY_CTRL_HOME = 0x7700,
  KEY_CTRL_END = 0x7500,
  KEY_CTRL_LEFT = 0x7300,
  KEY_CTRL_RIGHT = 0x7400,
  KEY_CTRL_PGUP = 0x8400,
  KEY_CTRL_PGDN = 0x7600,
  KEY_GREY_PLUS = 0x4E2B,
  KEY_GREY_MINUS = 0x4A2D,
  KEY_GREY_STAR = 0x372A,
  KEY_CTRL_BREAK = 0x0003,  // scan 0, character 3 (the BIOS's 0000h would read as no key)

  KEY_F1 = 0x3B00, KEY_F2 = 0x3C00, KEY_F3 = 0x3D00, KEY_F4 = 0x3E00, KEY_F5 = 0x3F00,
  KEY_F6 = 0x4000, KEY_F7 = 0x4100, KEY_F8 = 0x4200, KEY_F9 = 0x4300, KEY_F10 = 0x4400,
  KEY_SHIFT_F1 = 0x5400, KEY_SHIFT_F2 = 0x5500, KEY_SHIFT_F3 = 0x5600, KEY_SHIFT_F4 = 0x5700,
  KEY_SHIFT_F5 = 0x5800, KEY_SHIFT_F6 = 0x5900, KEY_SHIFT_F7 = 0x5A00, KEY_SHIFT_F8 = 0x5B00,
  KEY_SHIFT_F9 = 0x5C00, KEY_SHIFT_F10 = 0x5D00,
  KEY_CTRL_F1 = 0x5E00, KEY_CTRL_F2 = 0x5F00, KEY_CTRL_F3 = 0x6000, KEY_CTRL_F4 = 0x6100,
  KEY_CTRL_F5 = 0x6200, KEY_CTRL_F6 = 0x6300, KEY_CTRL_F7 = 0x6400, KEY_CTRL_F8 = 0x6500,
  KEY_CTRL_F9 = 0x6600, KEY_CTRL_F10 = 0x6700,
  KEY_ALT_F1 = 0x6800, KEY_ALT_F2 = 0x6900, KEY_ALT_F3 = 0x6A00, KEY_ALT_F4 = 0x6B00,
  KEY_ALT_F5 = 0x6C00, KEY_ALT_F6 = 0x6D00, KEY_ALT_F7 = 0x6E00, KEY_ALT_F8 = 0x6F00,
  KEY_ALT_F9 = 0x7000, KEY_ALT_F10 = 0x7100,

  // Ctrl-letters: scan code of the letter key, character code 1..26.
  KEY_CTRL_A = 0x1E01, KEY_CTRL_B = 0x3002, KEY_CTRL_C = 0x2E03, KEY_CTRL_D = 0x2004,
  KEY_CTRL_E = 0x1205, KEY_CTRL_F = 0x2106, KEY_CTRL_G = 0x2207, KEY_CTRL_H = 0x2308,
  KEY_CTRL_I = 0x1709, KEY_CTRL_J = 0x240A, KEY_CTRL_K = 0x250B, KEY_CTRL_L = 0x260C,
  KEY_CTRL_M = 0x320D, KEY_CTRL_N = 0x310E, KEY_CTRL_O = 0x180F, KEY_CTRL_P = 0x1910,
  KEY_CTRL_Q = 0x1011, KEY_CTRL_R = 0x1312, KEY_CTRL_S = 0x1F13, KEY_CTRL_T = 0x1414,
  KEY_CTRL_U = 0x1615, KEY_CTRL_V = 0x2F16, KEY_CTRL_W = 0x1117, KEY_CTRL_X = 0x2D18,
  KEY_CTRL_Y = 0x1519, KEY_CTRL_Z = 0x2C1A,

  // Alt-letters: scan code of the letter key, character code 0.
  KEY_ALT_A = 0x1E00, KEY_ALT_B = 0x3000, KEY_ALT_C = 0x2E00, KEY_ALT_D = 0x2000,
  KEY_ALT_E = 0x1200, KEY_ALT_F = 0x2100, KEY_ALT_G = 0x2200, KEY_ALT_H = 0x2300,
  KEY_ALT_I = 0x1700, KEY_ALT_J = 0x2400, KEY_ALT_K = 0x2500, KEY_ALT_L = 0x2600,
  KEY_ALT_M = 0x3200, KEY_ALT_N = 0x3100, KEY_ALT_O = 0x1800, KEY_ALT_P = 0x1900,
  KEY_ALT_Q = 0x1000, KEY_ALT_R = 0x1300, KEY_ALT_S = 0x1F00, KEY_ALT_T = 0x1400,
  KEY_ALT_U = 0x1600, KEY_ALT_V = 0x2F00, KEY_ALT_W = 0x1100, KEY_ALT_X = 0x2D00,
  KEY_ALT_Y = 0x1500, KEY_ALT_Z = 0x2C00,
};

// On the terminal, Ctrl-C arrives as KEY_CTRL_BREAK (it is not a signal there).

enum : int { KB_BUFFER_MAX = 64, KB_HOTKEY_MAX = 32 };

// Shift-state bits as the BIOS keeps them (0040:0017).
enum : unsigned {
  KB_SHIFT_RIGHT = 0x01,
  KB_SHIFT_LEFT = 0x02,
  KB_SHIFT_CTRL = 0x04,
  KB_SHIFT_ALT = 0x08,
  KB_SHIFT_SCROLL_LOCK = 0x10,
  KB_SHIFT_NUM_LOCK = 0x20,
  KB_SHIFT_CAPS_LOCK = 0x40,
  KB_SHIFT_INSERT = 0x80,
};

// The character code (low byte) and scan code (high byte) of a key.
inline int kb_char(int key) { return key & 0xFF; }
inline int kb_scan(int key) { return (key >> 8) & 0xFF; }
// The BIOS code of a typed character (scan code of its key on a US keyboard;
// scan 0 for characters without a key, as Alt-keypad entry gives them).
int kb_code_of_char(uint8_t ch);

// Waits for a key and returns it, running hot keys and the idle function on the
// way. The screen is shown on the terminal before waiting.
int kb_wait(void);
// Waits for a key and returns it like kb_wait, except that hot keys do not run:
// a bound key comes back as an ordinary key. For prompts that run where the
// program cannot take a hot key's work (inside a failing DOS call, with the
// tables closed around a child program).
int kb_wait_plain(void);
// Returns the next key without taking it, or 0 when none is waiting. A waiting
// hot key runs (and is taken) first.
int kb_test(void);
// Takes and returns the next key when one is waiting, else 0 (no wait).
int kb_get_if_any(void);

// Puts a key into the type-ahead buffer. Returns 0, or -1 when it is full.
int kb_push(int key);
// Pushes each character of text as its key code. Returns 0 or -1 (buffer full:
// the characters that fit were pushed).
int kb_push_text(const char* text);
// Empties the type-ahead buffer (and keys the backend holds).
void kb_clear(void);
int kb_pending(void);   // number of keys in the type-ahead buffer

// Hot keys: fn(key) runs whenever `key` is read. Binding a key again replaces its
// function. Returns 0, or -1 when KB_HOTKEY_MAX keys are bound.
typedef void (*KbHotKeyFn)(int key);
int kb_hotkey_set(int key, KbHotKeyFn fn);
void kb_hotkey_clear(int key);
KbHotKeyFn kb_hotkey_get(int key);

// Idle function: called repeatedly while waiting for a key (the clock redraw).
// Returns the previous one; nullptr removes it.
typedef void (*KbIdleFn)(void);
KbIdleFn kb_set_idle(KbIdleFn fn);
void kb_run_idle(void);   // calls it once (for waits that poll themselves)

// Wait hook: called each time a read begins to wait for a key (tests, headless).
typedef void (*KbWaitHook)(void* context);
void kb_set_wait_hook(KbWaitHook hook, void* context);

// Shift state bits (KB_SHIFT_*). The insert toggle is kept here; the lock bits
// (Scroll Lock, Num Lock, Caps Lock) come from the backend, which knows them only
// where the terminal reports them (the Linux console; a key script toggles them
// itself) and reports them off elsewhere.
unsigned kb_shift_state(void);
void kb_set_insert(int on);

// Events: a key or a mouse button press. kb_wait_event waits for either; loops
// that handle the mouse (lists, menus) use it instead of polling.
enum : int { KB_EVENT_KEY = 1, KB_EVENT_MOUSE = 2 };
struct KbEvent {
  int type;      // KB_EVENT_KEY or KB_EVENT_MOUSE
  int key;       // for a key
  int button;    // for the mouse: 0 left, 1 right, 2 middle
  int row, col;  // for the mouse: screen position of the press
};
// Waits for a key or, when the mouse is shown, a button press.
void kb_wait_event(KbEvent* event);
