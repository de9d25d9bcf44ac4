// Terminal key sequences as BIOS key codes: the xterm forms with their modifier
// parameters, rxvt's and the Linux console's, and the keypad in application
// mode typing what a PC types with NumLock on. Pure functions, shared by the
// terminal backend and its tests (declared in platform/kit/backend_internal.h).
#include <cstddef>

#include "platform/kit/backend_internal.h"
#include "platform/kit/keyboard.h"

namespace {

// A PC key with the codes it gives plain and with Shift, Ctrl or Alt held.
struct ModKey {
  int plain, shift, ctrl, alt;
};

enum : int {
  kUp, kDown, kRight, kLeft, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kCentre,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kModKeyCount,
};

constexpr ModKey kModKeys[kModKeyCount] = {
    {KEY_UP, KEY_UP, 0x8D00, 0x9800},
    {KEY_DOWN, KEY_DOWN, 0x9100, 0xA000},
    {KEY_RIGHT, KEY_RIGHT, KEY_CTRL_RIGHT, 0x9D00},
    {KEY_LEFT, KEY_LEFT, KEY_CTRL_LEFT, 0x9B00},
    {KEY_HOME, KEY_HOME, KEY_CTRL_HOME, 0x9700},
    {KEY_END, KEY_END, KEY_CTRL_END, 0x9F00},
    {KEY_PGUP, KEY_PGUP, KEY_CTRL_PGUP, 0x9900},
    {KEY_PGDN, KEY_PGDN, KEY_CTRL_PGDN, 0xA100},
    {KEY_INS, KEY_INS, 0x9200, 0xA200},
    {KEY_DEL, KEY_DEL, 0x9300, 0xA300},
    {0x4C00, 0x4C00, 0x8F00, 0},  // keypad 5 with NumLock off
    {KEY_F1, KEY_SHIFT_F1, KEY_CTRL_F1, KEY_ALT_F1},
    {KEY_F2, KEY_SHIFT_F2, KEY_CTRL_F2, KEY_ALT_F2},
    {KEY_F3, KEY_SHIFT_F3, KEY_CTRL_F3, KEY_ALT_F3},
    {KEY_F4, KEY_SHIFT_F4, KEY_CTRL_F4, KEY_ALT_F4},
    {KEY_F5, KEY_SHIFT_F5, KEY_CTRL_F5, KEY_ALT_F5},
    {KEY_F6, KEY_SHIFT_F6, KEY_CTRL_F6, KEY_ALT_F6},
    {KEY_F7, KEY_SHIFT_F7, KEY_CTRL_F7, KEY_ALT_F7},
    {KEY_F8, KEY_SHIFT_F8, KEY_CTRL_F8, KEY_ALT_F8},
    {KEY_F9, KEY_SHIFT_F9, KEY_CTRL_F9, KEY_ALT_F9},
    {KEY_F10, KEY_SHIFT_F10, KEY_CTRL_F10, KEY_ALT_F10},
    {0x8500, 0x8700, 0x8900, 0x8B00},
    {0x8600, 0x8800, 0x8A00, 0x8C00},
};

// The key with an xterm modifier parameter (1 + Shift 1, Alt 2, Ctrl 4, Meta 8);
// Alt (or Meta) wins over Ctrl, Ctrl over Shift, as the PC has one code a key.
int modified(int which, int mod) {
  const ModKey& k = kModKeys[which];
  int bits = mod > 1 ? mod - 1 : 0;
  if (bits & 0xA) return k.alt;
  if (bits & 4) return k.ctrl;
  if (bits & 1) return k.shift;
  return k.plain;
}

}  // namespace

int kit_terminal_alt_of(int bios) {
  for (const ModKey& k : kModKeys)
    if (k.plain == bios && k.alt) return k.alt;
  return bios;
}

namespace {

// The keypad in application mode (ESC O and a letter): what the key types on a
// PC with NumLock on, its keypad scan code with the character.
int keypad_key(char final_ch) {
  static const struct {
    char final_ch;
    int bios;
  } kPad[] = {
      {'p', 0x5230}, {'q', 0x4F31}, {'r', 0x5032}, {'s', 0x5133}, {'t', 0x4B34},
      {'u', 0x4C35}, {'v', 0x4D36}, {'w', 0x4737}, {'x', 0x4838}, {'y', 0x4939},
      {'n', 0x532E}, {'o', 0x352F}, {'j', KEY_GREY_STAR}, {'k', KEY_GREY_PLUS},
      {'m', KEY_GREY_MINUS}, {'M', KEY_ENTER}, {'l', 0x332C}, {'X', 0x0D3D},
  };
  for (const auto& p : kPad)
    if (p.final_ch == final_ch) return p.bios;
  return 0;
}

// The key of a final byte shared by CSI and SS3 forms (arrows, Home, End, the
// first four function keys); -1 when the byte is not one of them.
int cursor_key_of(char final_ch) {
  switch (final_ch) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'E':
    case 'G': return kCentre;
    case 'P': return kF1;
    case 'Q': return kF2;
    case 'R': return kF3;
    case 'S': return kF4;
    default: return -1;
  }
}

// The key of a "CSI n ~" number; -1 for none.
int tilde_key_of(int n) {
  switch (n) {
    case 1:
    case 7: return kHome;
    case 2: return kIns;
    case 3: return kDel;
    case 4:
    case 8: return kEnd;
    case 5: return kPgUp;
    case 6: return kPgDn;
    case 11: return kF1;
    case 12: return kF2;
    case 13: return kF3;
    case 14: return kF4;
    case 15: return kF5;
    case 17: return kF6;
    case 18: return kF7;
    case 19: return kF8;
    case 20: return kF9;
    case 21: return kF10;
    case 23: return kF11;
    case 24: return kF12;
    default: return -1;
  }
}

}  // namespace

int kit_terminal_key_of_sequence(const char* seq, size_t len) {
  static const int kArrows[4] = {kUp, kDown, kRight, kLeft};  // final a b c d
  if (!seq || len < 2) return 0;
  char intro = seq[0];
  char final_ch = seq[len - 1];
  if (intro == 'O') {
    // SS3: an optional modifier number, then the key.
    int mod = 1, digits = 0;
    for (size_t i = 1; i + 1 < len; ++i) {
      if (seq[i] < '0' || seq[i] > '9') return 0;
      if (digits++ == 0) mod = 0;
      if (mod < 1000) mod = mod * 10 + (seq[i] - '0');
    }
    if (final_ch >= 'a' && final_ch <= 'd') return modified(kArrows[final_ch - 'a'], 5);  // rxvt Ctrl
    int k = cursor_key_of(final_ch);
    if (k >= 0) return modified(k, mod);
    return keypad_key(final_ch);
  }
  if (intro != '[') return 0;
  if (len == 3 && seq[1] == '[') {
    // The Linux console's F1 to F5: ESC [ [ A to E.
    if (final_ch >= 'A' && final_ch <= 'E') return kModKeys[kF1 + (final_ch - 'A')].plain;
    return 0;
  }
  // CSI: numbers separated by ';', then the final byte. Private markers
  // ('<', '?') and other parameter forms stand for no key.
  int p[2] = {0, 0};
  int np = 0;
  for (size_t i = 1; i + 1 < len; ++i) {
    char c = seq[i];
    if (c >= '0' && c <= '9') {
      if (np < 2 && p[np] < 10000) p[np] = p[np] * 10 + (c - '0');
    } else if (c == ';') {
      ++np;
    } else {
      return 0;
    }
  }
  if (np > 1) return 0;  // three or more numbers: other reports (modifyOtherKeys ...)
  int mod = np == 1 ? p[1] : 1;
  switch (final_ch) {
    case '~':
    case '^':
    case '$':
    case '@': {
      int k = tilde_key_of(p[0]);
      if (k < 0) return 0;
      if (final_ch == '^') mod = 5;        // rxvt Ctrl
      else if (final_ch == '$') mod = 2;   // rxvt Shift
      else if (final_ch == '@') mod = 6;   // rxvt Ctrl-Shift
      return modified(k, mod);
    }
    case 'Z': return KEY_SHIFT_TAB;
    case 'a':
    case 'b':
    case 'c':
    case 'd': return modified(kArrows[final_ch - 'a'], 2);  // rxvt Shift
    default: break;
  }
  int k = cursor_key_of(final_ch);
  return k < 0 ? 0 : modified(k, mod);
}
