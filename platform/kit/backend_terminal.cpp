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
// colours a bright foreground is drawn bold and the background loses its
// intensity bit.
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

// Key codes we give to sequences the terminal description may not know.
enum : int {
  kKeyBase = KEY_MAX + 1,
  kSgrMouse = kKeyBase,
  kGreyPlus, kGreyMinus, kGreyStar,
  kCtrlHome, kCtrlEnd, kCtrlLeft, kCtrlRight, kCtrlPgUp, kCtrlPgDn, kCtrlUp, kCtrlDown,
  kCtrlDel, kCtrlIns, kAltHome, kAltEnd, kAltLeft, kAltRight, kAltUp, kAltDown, kAltPgUp,
  kAltPgDn, kAltDel, kAltIns, kShiftTab2,
  kKeyLast,
};

struct ExtraKey {
  int code;       // our curses-side code
  int bios;       // what it becomes
  const char* seqs[3];
};

// xterm's and tmux's forms of the modified keys (Ctrl = ;5, Alt = ;3).
const ExtraKey kExtra[] = {
    {kGreyPlus, KEY_GREY_PLUS, {"\033Ok", nullptr, nullptr}},
    {kGreyMinus, KEY_GREY_MINUS, {"\033Om", nullptr, nullptr}},
    {kGreyStar, KEY_GREY_STAR, {"\033Oj", nullptr, nullptr}},
    {kCtrlHome, KEY_CTRL_HOME, {"\033[1;5H", "\033[1;5~", "\033[7^"}},
    {kCtrlEnd, KEY_CTRL_END, {"\033[1;5F", "\033[4;5~", "\033[8^"}},
    {kCtrlLeft, KEY_CTRL_LEFT, {"\033[1;5D", "\033Od", nullptr}},
    {kCtrlRight, KEY_CTRL_RIGHT, {"\033[1;5C", "\033Oc", nullptr}},
    {kCtrlPgUp, KEY_CTRL_PGUP, {"\033[5;5~", "\033[5^", nullptr}},
    {kCtrlPgDn, KEY_CTRL_PGDN, {"\033[6;5~", "\033[6^", nullptr}},
    {kCtrlUp, 0x8D00, {"\033[1;5A", "\033Oa", nullptr}},
    {kCtrlDown, 0x9100, {"\033[1;5B", "\033Ob", nullptr}},
    {kCtrlDel, 0x9300, {"\033[3;5~", nullptr, nullptr}},
    {kCtrlIns, 0x9200, {"\033[2;5~", nullptr, nullptr}},
    {kAltHome, 0x9700, {"\033[1;3H", nullptr, nullptr}},
    {kAltEnd, 0x9F00, {"\033[1;3F", nullptr, nullptr}},
    {kAltLeft, 0x9B00, {"\033[1;3D", nullptr, nullptr}},
    {kAltRight, 0x9D00, {"\033[1;3C", nullptr, nullptr}},
    {kAltUp, 0x9800, {"\033[1;3A", nullptr, nullptr}},
    {kAltDown, 0xA000, {"\033[1;3B", nullptr, nullptr}},
    {kAltPgUp, 0x9900, {"\033[5;3~", nullptr, nullptr}},
    {kAltPgDn, 0xA100, {"\033[6;3~", nullptr, nullptr}},
    {kAltDel, 0xA300, {"\033[3;3~", nullptr, nullptr}},
    {kAltIns, 0xA200, {"\033[2;3~", nullptr, nullptr}},
    {kShiftTab2, KEY_SHIFT_TAB, {"\033[Z", nullptr, nullptr}},
};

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
  int colours16 = 0;
  int colour_ok = 0;
  int pairs_ok = 0;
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
  if ((pc & 8) && g_t.colours16) c += 8;
  return c;
}

void init_colours() {
  if (!has_colors()) return;
  start_color();
  g_t.colour_ok = 1;
  g_t.colours16 = COLORS >= 16;
  int need = g_t.colours16 ? 256 : 64;
  g_t.pairs_ok = COLOR_PAIRS > need;
  if (!g_t.pairs_ok) return;
  for (int bg = 0; bg < (g_t.colours16 ? 16 : 8); ++bg)
    for (int fg = 0; fg < (g_t.colours16 ? 16 : 8); ++fg) {
      int pair = 1 + bg * 16 + fg;
      init_pair(static_cast<short>(pair), static_cast<short>(curses_colour(fg)),
                static_cast<short>(curses_colour(bg)));
    }
}

void cell_attrs(uint8_t attr, attr_t* a, short* pair) {
  attr = scr_map_attr(attr);
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x0F;  // the blink bit shows as a bright background
  *a = A_NORMAL;
  *pair = 0;
  if (!g_t.colour_ok || !g_t.pairs_ok) {
    if (bg & 7) *a |= A_REVERSE;
    if (fg & 8) *a |= A_BOLD;
    return;
  }
  if (!g_t.colours16) {
    if (fg & 8) *a |= A_BOLD;
    fg &= 7;
    bg &= 7;
  }
  *pair = static_cast<short>(1 + bg * 16 + fg);
}

void put_cell(int r, int c, ScrCell v) {
  wchar_t wc[2] = {static_cast<wchar_t>(cp437_to_unicode(v.ch)), 0};
  attr_t a;
  short pair;
  cell_attrs(v.attr, &a, &pair);
  cchar_t cc;
  setcchar(&cc, wc, a, pair, nullptr);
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

// The rest of an SGR mouse report after "ESC [ <": "b;x;y" then M or m.
void read_sgr_mouse() {
  int v[3] = {0, 0, 0};
  int n = 0, final_ch = 0;
  for (int guard = 0; guard < 32; ++guard) {
    int ch = next_char(50);
    if (ch < 0 || ch >= 0x10000) return;
    if (ch >= '0' && ch <= '9') {
      if (v[n] < 100000) v[n] = v[n] * 10 + (ch - '0');
    } else if (ch == ';') {
      if (++n > 2) return;
    } else if (ch == 'M' || ch == 'm') {
      final_ch = ch;
      break;
    } else {
      return;
    }
  }
  if (!final_ch || n != 2) return;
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

int bios_of_alt_char(int ch) {
  if (ch >= 'a' && ch <= 'z') ch -= 32;
  if (ch >= 'A' && ch <= 'Z') return kb_scan(kb_code_of_char(static_cast<uint8_t>(ch))) << 8;
  if (ch >= '1' && ch <= '9') return (0x78 + (ch - '1')) << 8;
  if (ch == '0') return 0x8100;
  if (ch == '-') return 0x8200;
  if (ch == '=') return 0x8300;
  return -1;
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
    case KEY_A1: return KEY_HOME;
    case KEY_A3: return KEY_PGUP;
    case KEY_C1: return KEY_END;
    case KEY_C3: return KEY_PGDN;
    case KEY_B2: return 0x4C00;
    default: break;
  }
  for (const ExtraKey& e : kExtra)
    if (e.code == code) return e.bios;
  // Modified keys the terminal description names itself (kLFT5 and friends).
  static const struct {
    const char* cap;
    int bios;
  } kCaps[] = {{"kLFT5", KEY_CTRL_LEFT}, {"kRIT5", KEY_CTRL_RIGHT}, {"kHOM5", KEY_CTRL_HOME},
               {"kEND5", KEY_CTRL_END},  {"kPRV5", KEY_CTRL_PGUP},  {"kNXT5", KEY_CTRL_PGDN},
               {"kUP5", 0x8D00},         {"kDN5", 0x9100},          {"kDC5", 0x9300},
               {"kIC5", 0x9200},         {"kLFT3", 0x9B00},         {"kRIT3", 0x9D00},
               {"kUP3", 0x9800},         {"kDN3", 0xA000},          {"kHOM3", 0x9700},
               {"kEND3", 0x9F00},        {"kPRV3", 0x9900},         {"kNXT3", 0xA100},
               {"kDC3", 0xA300},         {"kIC3", 0xA200},          {"kpADD", KEY_GREY_PLUS},
               {"kpSUB", KEY_GREY_MINUS}, {"kpMUL", KEY_GREY_STAR}};
  for (const auto& k : kCaps) {
    char* seq = tigetstr(const_cast<char*>(k.cap));
    if (seq && seq != reinterpret_cast<char*>(-1) && key_defined(seq) == code) return k.bios;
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
    if (code == kSgrMouse || code == KEY_MOUSE) {
      read_sgr_mouse();
      return KIT_POLL_MOUSE;
    }
    int b = bios_of_curses(code);
    if (!b) return KIT_POLL_NONE;
    *key = b;
    return KIT_POLL_KEY;
  }
  if (ch == 27) {
    // ESC then a character at once: the terminal's form of Alt-key.
    int next = next_char(25);
    if (next >= 0 && next < 0x10000) {
      int b = bios_of_alt_char(next);
      if (b > 0) {
        *key = b;
        return KIT_POLL_KEY;
      }
      unget_wch(static_cast<wchar_t>(next));
    } else if (next >= 0x10000) {
      int code = next - 0x10000;
      if (code == kSgrMouse || code == KEY_MOUSE || code == KEY_RESIZE) {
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
      // ESC before a key code: Alt with that key (Alt-F1 on some terminals).
      int b = bios_of_curses(code);
      if (b >= KEY_F1 && b <= KEY_F10) b = KEY_ALT_F1 + (b - KEY_F1);
      *key = b ? b : KEY_ESC;
      return KIT_POLL_KEY;
    }
    *key = KEY_ESC;
    return KIT_POLL_KEY;
  }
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
  raw();  // Ctrl-C, Ctrl-Q, Ctrl-S arrive as keys
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  set_escdelay(25);
  init_colours();
  for (const ExtraKey& e : kExtra)
    for (const char* s : e.seqs)
      if (s && key_defined(s) == 0) define_key(s, e.code);
  define_key("\033[<", kSgrMouse);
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
