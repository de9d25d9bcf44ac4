// The terminal backend over ncursesw: shows the virtual screen (CP437 as
// Unicode, PC attributes as colour pairs), turns terminal input into BIOS key
// codes and mouse events (xterm SGR 1006 reports), follows resizes, and puts the
// terminal back on every way out.
//
// Lock keys: only the Linux console tells a program the state of Caps Lock,
// Num Lock and Scroll Lock (its keyboard flags); on any other terminal they read
// as off.
//
// Colours: with 16 colours or more each PC colour has its own terminal colour
// (bright backgrounds too; the blink bit shows as a bright background). With 8
// colours a bright foreground is drawn bold and a bright background is drawn in
// its normal colour. Either way one colour pair is used for each foreground and
// background the terminal can show, within the pairs it has; a terminal with too
// few pairs (or none) gets bold and reverse instead of colours.
//
// Characters: a CP437 character goes out as its Unicode character when the
// locale can encode it; otherwise as the nearest character of the terminal's
// line-drawing set (double lines drawn single), and without that as ASCII.
//
// Keys: sequences the terminal description names become keys through curses;
// any other escape sequence is read to its end here and decoded
// (platform/kit/terminal_keys.cpp) in the xterm, rxvt and Linux console forms, or
// dropped whole when it means no PC key.
#include <curses.h>

// curses names a few keys as the kit does (KEY_UP, KEY_HOME ...): keep curses'
// values under other names and drop its macros, so the kit's names mean BIOS codes.
namespace {
constexpr int kCurUp = KEY_UP, kCurDown = KEY_DOWN, kCurLeft = KEY_LEFT, kCurRight = KEY_RIGHT;
constexpr int kCurHome = KEY_HOME, kCurEnd = KEY_END, kCurEnter = KEY_ENTER;
}  // namespace
#undef KEY_UP
#undef KEY_DOWN
#undef KEY_LEFT
#undef KEY_RIGHT
#undef KEY_HOME
#undef KEY_END
#undef KEY_ENTER

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/kd.h>
#endif

#include <array>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <ctime>

#include "platform/kit/backend_internal.h"
#include "platform/kit/cp437.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/kit.h"
#include "platform/kit/mouse.h"
#include "platform/kit/screen.h"

namespace {

constexpr char kMouseOn[] = "\033[?1000h\033[?1002h\033[?1006h";
constexpr char kMouseOff[] = "\033[?1006l\033[?1002l\033[?1000l";

struct Terminal {
  int open = 0;
  SCREEN* screen = nullptr;
  FILE* out = nullptr;
  FILE* in = nullptr;
  int tty_fd = -1;
  struct termios saved {};
  int have_saved = 0;
  // Colours through colour pairs: 16 or 8, or 0 for bold and reverse only.
  int colours = 0;
  // Pair 0 is light grey on black (else pairs start at 1).
  int grey_pair0 = 0;
  // What each CP437 byte is drawn as: a character and the alternate-set flag
  // for a line-drawing one.
  std::array<wchar_t, 256> glyph{};
  std::array<attr_t, 256> glyph_attr{};
  // What the terminal shows now, to send changed cells only.
  std::array<ScrCell, SCR_MAX_ROWS * SCR_MAX_COLS> shown{};
  int shown_rows = 0, shown_cols = 0;
  unsigned shown_generation = 0;
  int no_lock_flags = 0;   // the terminal is not a Linux console
  // Emergency restore strings, prepared while it is safe to build them.
  char restore_seq[256] = {};
  size_t restore_len = 0;
};

Terminal g_t;

void write_all(int fd, const char* s, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, s, n);
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}

int curses_colour(int pc) {
  static const int map[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                             COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  int c = map[pc & 7];
  if ((pc & 8) && g_t.colours == 16) c += 8;
  return c;
}

// The pair of PC colours fg on bg (both below g_t.colours). Light grey on black,
// the usual PC attribute, takes pair 0 when it can, and black on black its place.
short pair_of(int fg, int bg) {
  int index = bg * g_t.colours + fg;
  if (!g_t.grey_pair0) return static_cast<short>(index + 1);
  if (index == 7) return 0;
  if (index == 0) return 7;
  return static_cast<short>(index);
}

void init_colours() {
  g_t.colours = 0;
  if (!has_colors() || start_color() == ERR) return;
  g_t.grey_pair0 = assume_default_colors(COLOR_WHITE, COLOR_BLACK) == OK;
  for (int n : {16, 8}) {
    int pairs_needed = n * n + (g_t.grey_pair0 ? 0 : 1);
    if (COLORS >= n && COLOR_PAIRS >= pairs_needed) {
      g_t.colours = n;
      break;
    }
  }
  for (int bg = 0; bg < g_t.colours; ++bg)
    for (int fg = 0; fg < g_t.colours; ++fg) {
      short pair = pair_of(fg, bg);
      if (pair != 0)
        init_pair(pair, static_cast<short>(curses_colour(fg)),
                  static_cast<short>(curses_colour(bg)));
    }
}

void cell_attrs(uint8_t attr, attr_t* a, short* pair) {
  attr = scr_map_attr(attr);
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x0F;  // the blink bit shows as a bright background
  *a = A_NORMAL;
  *pair = 0;
  if (g_t.colours == 0) {
    if (bg & 7) *a |= A_REVERSE;
    if (fg & 8) *a |= A_BOLD;
    return;
  }
  if (g_t.colours == 8) {
    if (fg & 8) *a |= A_BOLD;
    fg &= 7;
    bg &= 7;
  }
  *pair = pair_of(fg, bg);
}

// Whether the locale's character set has the character.
bool locale_has(wchar_t wc) {
  char buf[MB_LEN_MAX];
  mbstate_t st{};
  return wcrtomb(buf, wc, &st) != static_cast<size_t>(-1);
}

// Chooses how each CP437 byte is drawn (after the locale and the terminal are set).
void init_glyphs() {
  // The line-drawing characters the terminal has are those its acsc names.
  std::array<bool, 128> have_line{};
  const char* acsc = tigetstr(const_cast<char*>("acsc"));
  if (acsc && acsc != reinterpret_cast<char*>(-1))
    for (size_t i = 0; acsc[i] && acsc[i + 1]; i += 2)
      have_line[static_cast<unsigned char>(acsc[i]) & 0x7F] = true;
  for (int b = 0; b < 256; ++b) {
    uint8_t ch = static_cast<uint8_t>(b);
    auto wc = static_cast<wchar_t>(cp437_to_unicode(ch));
    attr_t extra = A_NORMAL;
    if (wc >= 0x80 && !locale_has(wc)) {
      char line = cp437_line_drawing(ch);
      if (line && have_line[static_cast<unsigned char>(line)]) {
        wc = static_cast<wchar_t>(line);
        extra = A_ALTCHARSET;
      } else {
        wc = static_cast<wchar_t>(cp437_to_ascii(ch));
      }
    }
    g_t.glyph[ch] = wc;
    g_t.glyph_attr[ch] = extra;
  }
}

void put_cell(int r, int c, ScrCell v) {
  wchar_t wc[2] = {g_t.glyph[v.ch], 0};
  attr_t a;
  short pair;
  cell_attrs(v.attr, &a, &pair);
  cchar_t cc;
  setcchar(&cc, wc, a | g_t.glyph_attr[v.ch], pair, nullptr);
  mvadd_wch(r, c, &cc);
}

void term_max(int* rows, int* cols) {
  int r = LINES, c = COLS;
  *rows = r > SCR_MAX_ROWS ? SCR_MAX_ROWS : r;
  *cols = c > SCR_MAX_COLS ? SCR_MAX_COLS : c;
}

void term_show(void) {
  if (!g_t.open) return;
  int rows = scr_rows(), cols = scr_cols();
  bool full = scr_take_invalidate() || rows != g_t.shown_rows || cols != g_t.shown_cols;
  if (!full && scr_generation() == g_t.shown_generation) return;
  if (full) {
    erase();
    g_t.shown_rows = rows;
    g_t.shown_cols = cols;
  }
  const ScrCell* cells = scr_cells();
  int vis_rows = rows < LINES ? rows : LINES;
  int vis_cols = cols < COLS ? cols : COLS;
  for (int r = 0; r < vis_rows; ++r)
    for (int c = 0; c < vis_cols; ++c) {
      size_t i = static_cast<size_t>(r * cols + c);
      ScrCell v = cells[i];
      ScrCell& s = g_t.shown[i];
      if (full || v.ch != s.ch || v.attr != s.attr) {
        put_cell(r, c, v);
        s = v;
      }
    }
  int cr = 0, cc = 0;
  scr_cursor_get(&cr, &cc);
  if (scr_cursor_visible() && cr < vis_rows && cc < vis_cols) {
    int start = 0, end = 0;
    scr_cursor_get_shape(&start, &end);
    curs_set(start <= 1 && end >= 6 ? 2 : 1);
    move(cr, cc);
  } else {
    curs_set(0);
  }
  g_t.shown_generation = scr_generation();
  refresh();
}

// Reads one more input character within ms milliseconds; -1 when none comes.
int next_char(int ms) {
  timeout(ms);
  wint_t ch = 0;
  int r = get_wch(&ch);
  if (r == ERR) return -1;
  if (r == KEY_CODE_YES) return static_cast<int>(ch) + 0x10000;  // flag: a key code
  return static_cast<int>(ch);
}

// How long the bytes of one escape sequence may be apart.
constexpr int kSeqMs = 50;

// An SGR mouse report after "ESC [ <": "b;x;y" then M (press) or m (release).
void sgr_mouse_event(const char* body, size_t len) {
  if (len == 0) return;
  char final_ch = body[len - 1];
  if (final_ch != 'M' && final_ch != 'm') return;
  int v[3] = {0, 0, 0};
  int n = 0;
  for (size_t i = 0; i + 1 < len; ++i) {
    char ch = body[i];
    if (ch >= '0' && ch <= '9') {
      if (v[n] < 100000) v[n] = v[n] * 10 + (ch - '0');
    } else if (ch == ';') {
      if (++n > 2) return;
    } else {
      return;
    }
  }
  if (n != 2) return;
  int b = v[0], row = v[2] - 1, col = v[1] - 1;
  if (b & 64) return;  // wheel
  if (b & 32) {        // motion with a button held
    ms_event_move(row, col);
    return;
  }
  int button = b & 3;
  static const int map[4] = {MS_LEFT, MS_MIDDLE, MS_RIGHT, -1};
  if (map[button] < 0) return;
  if (final_ch == 'M')
    ms_event_press(map[button], row, col);
  else
    ms_event_release(map[button], row, col);
}

// The rest of a mouse report after what curses named KEY_MOUSE ("ESC [ <").
void read_sgr_mouse() {
  char body[32];
  size_t n = 0;
  for (int guard = 0; guard < 32; ++guard) {
    int ch = next_char(kSeqMs);
    if (ch < 0 || ch >= 0x10000) return;
    if (n < sizeof body) body[n++] = static_cast<char>(ch);
    if (ch == 'M' || ch == 'm') {
      sgr_mouse_event(body, n);
      return;
    }
    if (!(ch >= '0' && ch <= '9') && ch != ';') return;
  }
}

int bios_of_alt_char(int ch) {
  if (ch >= 'a' && ch <= 'z') ch -= 32;
  if (ch >= 'A' && ch <= 'Z') return kb_scan(kb_code_of_char(static_cast<uint8_t>(ch))) << 8;
  if (ch >= '1' && ch <= '9') return (0x78 + (ch - '1')) << 8;
  if (ch == '0') return 0x8100;
  if (ch == '-') return 0x8200;
  if (ch == '=') return 0x8300;
  return -1;
}

// The key the terminal description's string cap stands for, decoded as a
// sequence; fallback when it has none or it means no PC key.
int bios_of_cap(const char* cap, int fallback) {
  const char* seq = tigetstr(const_cast<char*>(cap));
  if (!seq || seq == reinterpret_cast<char*>(-1) || seq[0] != '\033') return fallback;
  int b = kit_terminal_key_of_sequence(seq + 1, strlen(seq + 1));
  return b ? b : fallback;
}

// A curses key code (flagged by 0x10000) as a BIOS code; 0 for none.
int bios_of_curses(int code) {
  if (code >= KEY_F(1) && code <= KEY_F(10)) return KEY_F1 + ((code - KEY_F(1)) << 8);
  if (code >= KEY_F(13) && code <= KEY_F(22)) return KEY_SHIFT_F1 + ((code - KEY_F(13)) << 8);
  if (code >= KEY_F(25) && code <= KEY_F(34)) return KEY_CTRL_F1 + ((code - KEY_F(25)) << 8);
  if (code >= KEY_F(49) && code <= KEY_F(58)) return KEY_ALT_F1 + ((code - KEY_F(49)) << 8);
  if (code == KEY_F(11)) return 0x8500;
  if (code == KEY_F(12)) return 0x8600;
  switch (code) {
    case kCurUp: return KEY_UP;
    case kCurDown: return KEY_DOWN;
    case kCurLeft: return KEY_LEFT;
    case kCurRight: return KEY_RIGHT;
    case kCurHome: return KEY_HOME;
    case kCurEnd: return KEY_END;
    case KEY_PPAGE: return KEY_PGUP;
    case KEY_NPAGE: return KEY_PGDN;
    case KEY_IC: return KEY_INS;
    case KEY_DC: return KEY_DEL;
    case KEY_BTAB: return KEY_SHIFT_TAB;
    case KEY_BACKSPACE: return KEY_BS;
    case kCurEnter: return KEY_ENTER;
    case KEY_SLEFT: return KEY_LEFT;
    case KEY_SRIGHT: return KEY_RIGHT;
    case KEY_SHOME: return KEY_HOME;
    case KEY_SEND: return KEY_END;
    case KEY_SR: return KEY_UP;
    case KEY_SF: return KEY_DOWN;
    case KEY_SPREVIOUS: return KEY_PGUP;
    case KEY_SNEXT: return KEY_PGDN;
    case KEY_SIC: return KEY_INS;
    case KEY_SDC: return KEY_DEL;
    // The keypad corners and centre: what their sequence says (digits when the
    // keypad is in application mode, as with NumLock on), else moves.
    case KEY_A1: return bios_of_cap("ka1", KEY_HOME);
    case KEY_A3: return bios_of_cap("ka3", KEY_PGUP);
    case KEY_C1: return bios_of_cap("kc1", KEY_END);
    case KEY_C3: return bios_of_cap("kc3", KEY_PGDN);
    case KEY_B2: return bios_of_cap("kb2", 0x4C00);
    default: break;
  }
  // Keys that curses numbers above its own (kDC5, kUP3, kpADD ... from the
  // terminal description): decoded from the sequence the description gives.
  if (code >= KEY_MAX) {
    const char* name = keyname(code);
    if (name && name[0] == 'k') return bios_of_cap(name, 0);
  }
  return 0;
}

// A plain character (Unicode) as a BIOS code.
int bios_of_char(int ch) {
  switch (ch) {
    case 3: return KEY_CTRL_BREAK;   // Ctrl-C plays Ctrl-Break
    case 8:
    case 127: return KEY_BS;
    case 9: return KEY_TAB;
    case 10: return KEY_CTRL_ENTER;
    case 13: return KEY_ENTER;
    case 27: return KEY_ESC;
    case 0: return 0x0300;           // Ctrl-@ / Ctrl-2
    default: break;
  }
  if (ch >= 1 && ch <= 26) return kb_code_of_char(static_cast<uint8_t>(ch));
  if (ch < 0x80) return kb_code_of_char(static_cast<uint8_t>(ch));
  int b = cp437_from_unicode(static_cast<char32_t>(ch));
  return b < 0 ? 0 : b;  // Alt-keypad style: scan code 0
}

// Puts back a character or key code (flagged by 0x10000) read too far.
void put_back(int ch) {
  if (ch >= 0x10000)
    ungetch(ch - 0x10000);
  else
    unget_wch(static_cast<wchar_t>(ch));
}

// The rest of a control sequence after ESC and intro ('[' or 'O'), read to its
// final byte. Known keys come out as keys, mouse reports go to the mouse, and
// every other sequence is dropped whole.
int read_sequence(char intro, int* key) {
  char seq[32];
  size_t n = 0;
  seq[n++] = intro;
  bool done = false, overflow = false;
  int stray = -1;  // what ended a sequence cut short, given back as input
  for (int guard = 0; guard < 64 && !done; ++guard) {
    int ch = next_char(kSeqMs);
    if (ch < 0) break;
    if (ch >= 0x10000 || ch < 0x20 || ch > 0x7E) {
      stray = ch;
      break;
    }
    if (n < sizeof seq)
      seq[n++] = static_cast<char>(ch);
    else
      overflow = true;
    bool linux_fkey = intro == '[' && n == 2 && ch == '[';  // ESC [ [ A is F1 there
    if (ch >= 0x40 && ch <= 0x7E && !linux_fkey) done = true;
  }
  if (stray >= 0) put_back(stray);
  if (n == 1) {
    // Nothing followed: a typed Alt-O (ESC O), or Esc and then '['.
    if (intro == 'O') {
      *key = KEY_ALT_O;
      return KIT_POLL_KEY;
    }
    put_back('[');
    *key = KEY_ESC;
    return KIT_POLL_KEY;
  }
  // rxvt ends shifted keys with '$' ("ESC [ 2 $"), which no final byte follows.
  if (!done && seq[n - 1] == '$') done = true;
  if (!done || overflow) return KIT_POLL_NONE;
  if (intro == '[' && seq[1] == '<') {
    sgr_mouse_event(seq + 2, n - 2);
    return KIT_POLL_MOUSE;
  }
  if (intro == '[' && n == 2 && seq[1] == 'M') {
    // An old-style mouse report: three bytes follow, not wanted.
    for (int i = 0; i < 3; ++i)
      if (next_char(kSeqMs) < 0) break;
    return KIT_POLL_NONE;
  }
  int b = kit_terminal_key_of_sequence(seq, n);
  if (!b) return KIT_POLL_NONE;
  *key = b;
  return KIT_POLL_KEY;
}

// What follows a typed ESC: a control sequence, a key with Alt (the terminal's
// form of Alt-x is ESC x), or nothing, and then it is the Esc key.
int after_escape(int* key) {
  int next = next_char(25);
  if (next < 0) {
    *key = KEY_ESC;
    return KIT_POLL_KEY;
  }
  if (next >= 0x10000) {
    int code = next - 0x10000;
    if (code == KEY_MOUSE || code == KEY_RESIZE) {
      // A typed Esc with a mouse report (or a resize) right behind it: both count.
      if (code == KEY_RESIZE) {
        scr_invalidate();
        term_show();
      } else {
        read_sgr_mouse();
      }
      *key = KEY_ESC;
      return KIT_POLL_KEY;
    }
    // ESC before a key the terminal named: Alt with that key.
    int b = bios_of_curses(code);
    *key = b ? kit_terminal_alt_of(b) : KEY_ESC;
    return KIT_POLL_KEY;
  }
  if (next == '[' || next == 'O') return read_sequence(static_cast<char>(next), key);
  int b = bios_of_alt_char(next);
  if (b > 0) {
    *key = b;
    return KIT_POLL_KEY;
  }
  unget_wch(static_cast<wchar_t>(next));
  *key = KEY_ESC;
  return KIT_POLL_KEY;
}

uint64_t now_ms() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

int term_poll(int wait_ms, int* key) {
  if (!g_t.open) return KIT_POLL_END;
  // A key test inside a long operation also keeps its counters on view, at
  // most 25 times a second.
  if (wait_ms == 0) {
    static uint64_t last = 0;
    uint64_t t = now_ms();
    if (t - last >= 40) {
      last = t;
      term_show();
    }
  }
  int ch = next_char(wait_ms < 0 ? -1 : wait_ms);
  if (ch < 0) return KIT_POLL_NONE;
  if (ch >= 0x10000) {
    int code = ch - 0x10000;
    if (code == KEY_RESIZE) {
      scr_invalidate();
      term_show();
      return KIT_POLL_NONE;
    }
    if (code == KEY_MOUSE) {
      read_sgr_mouse();
      return KIT_POLL_MOUSE;
    }
    int b = bios_of_curses(code);
    if (!b) return KIT_POLL_NONE;
    *key = b;
    return KIT_POLL_KEY;
  }
  if (ch == 27) return after_escape(key);
  int b = bios_of_char(ch);
  if (!b) return KIT_POLL_NONE;
  *key = b;
  return KIT_POLL_KEY;
}

void term_bell(void) {
  if (g_t.open) beep();
}

unsigned term_locks(void) {
  if (!g_t.open || g_t.no_lock_flags) return 0;
#if defined(__linux__)
  char flags = 0;
  if (ioctl(STDIN_FILENO, KDGKBLED, &flags) == 0) {
    unsigned bits = 0;
    if (flags & K_SCROLLLOCK) bits |= KB_SHIFT_SCROLL_LOCK;
    if (flags & K_NUMLOCK) bits |= KB_SHIFT_NUM_LOCK;
    if (flags & K_CAPSLOCK) bits |= KB_SHIFT_CAPS_LOCK;
    return bits;
  }
#endif
  g_t.no_lock_flags = 1;
  return 0;
}

void restore_terminal() {
  if (!g_t.open) return;
  g_t.open = 0;
  fputs(kMouseOff, g_t.out);
  fflush(g_t.out);
  curs_set(1);
  endwin();
  if (g_t.have_saved) tcsetattr(g_t.tty_fd, TCSADRAIN, &g_t.saved);
  if (g_t.screen) {
    delscreen(g_t.screen);
    g_t.screen = nullptr;
  }
}

void term_stop(void) { restore_terminal(); }

void term_suspend(void) {
  if (!g_t.open) return;
  fputs(kMouseOff, stdout);
  fflush(stdout);
  endwin();
  if (g_t.have_saved) tcsetattr(STDIN_FILENO, TCSADRAIN, &g_t.saved);
}

void term_resume(void) {
  if (!g_t.open) return;
  reset_prog_mode();
  refresh();
  fputs(kMouseOn, stdout);
  fflush(stdout);
  scr_invalidate();
  term_show();
}

void at_exit_restore() { restore_terminal(); }

extern "C" void on_fatal_signal(int sig) {
  kit_terminal_emergency_restore();
  // SA_RESETHAND put the default action back: raise again to end as the signal.
  raise(sig);
}

void install_signals() {
  static const int kSignals[] = {SIGSEGV, SIGABRT, SIGTERM, SIGHUP, SIGINT,
                                 SIGQUIT, SIGBUS,  SIGFPE};
  for (int sig : kSignals) {
    struct sigaction sa {};
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(sig, &sa, nullptr);
  }
}

void prepare_emergency_restore() {
  // Mouse off, attributes off, cursor on, leave the alternate screen.
  size_t n = 0;
  auto add = [&](const char* s) {
    if (!s || s == reinterpret_cast<char*>(-1)) return;
    size_t len = strlen(s);
    if (n + len < sizeof g_t.restore_seq) {
      memcpy(g_t.restore_seq + n, s, len);
      n += len;
    }
  };
  add(kMouseOff);
  add(tigetstr(const_cast<char*>("sgr0")));
  add(tigetstr(const_cast<char*>("cnorm")));
  add(tigetstr(const_cast<char*>("rmkx")));
  add(tigetstr(const_cast<char*>("rmcup")));
  g_t.restore_len = n;
}

const KitBackendOps kTerminalOps = {KIT_BACKEND_TERMINAL, term_max,  term_show,
                                    term_poll,            term_bell, term_stop,
                                    term_suspend,         term_resume, term_locks};

}  // namespace

void kit_terminal_emergency_restore(void) {
  if (!g_t.open) return;
  g_t.open = 0;
  write_all(g_t.tty_fd, g_t.restore_seq, g_t.restore_len);
  if (g_t.have_saved) tcsetattr(g_t.tty_fd, TCSANOW, &g_t.saved);
}

int kit_terminal_open(char* err, size_t err_size) {
  if (g_t.open) return 0;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    snprintf(err, err_size, "Quarn needs a terminal (or QUARN_KEYS for a headless run)");
    return -1;
  }
  setlocale(LC_CTYPE, "");
  g_t.tty_fd = STDOUT_FILENO;
  g_t.have_saved = tcgetattr(STDIN_FILENO, &g_t.saved) == 0;
  g_t.out = stdout;
  g_t.in = stdin;
  g_t.screen = newterm(nullptr, stdout, stdin);
  if (!g_t.screen) {
    snprintf(err, err_size, "cannot use the terminal \"%s\"", getenv("TERM") ? getenv("TERM") : "");
    return -1;
  }
  set_term(g_t.screen);
  // A terminal that cannot place the cursor (TERM=dumb, a printing terminal)
  // cannot show a text screen at all: refuse it, as an unsuitable display.
  const char* cup = tigetstr(const_cast<char*>("cup"));
  if (!cup || cup == reinterpret_cast<char*>(-1) || tigetflag(const_cast<char*>("hc")) > 0) {
    char term[64];
    snprintf(term, sizeof term, "%s", termname() ? termname() : "");
    endwin();
    if (g_t.have_saved) tcsetattr(STDIN_FILENO, TCSADRAIN, &g_t.saved);
    delscreen(g_t.screen);
    g_t.screen = nullptr;
    snprintf(err, err_size,
             "Quarn cannot run on the terminal \"%s\": it cannot place the cursor. "
             "Quarn needs a full-screen text terminal (check TERM)",
             term[0] ? term : "unknown");
    return -1;
  }
  raw();  // Ctrl-C, Ctrl-Q, Ctrl-S arrive as keys
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  set_escdelay(25);
  init_colours();
  init_glyphs();
  prepare_emergency_restore();
  fputs(kMouseOn, stdout);
  fflush(stdout);
  ms_set_available(getenv("QUARN_MOUSE") && strcmp(getenv("QUARN_MOUSE"), "off") == 0 ? 0 : 3);
  g_t.open = 1;
  g_t.no_lock_flags = 0;
  g_t.shown_rows = 0;
  static int registered = 0;
  if (!registered) {
    registered = 1;
    atexit(at_exit_restore);
    install_signals();
  }
  scr_invalidate();
  kit_set_backend(&kTerminalOps);
  return 0;
}
