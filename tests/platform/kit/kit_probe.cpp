// A small program over the kit for the terminal and headless tests: draws every
// box style and some CP437 text, then shows each key code (and mouse press) it
// reads on row 20 until "q". "c" makes it abort (a crash on purpose); "s"
// suspends the terminal as around a child program and writes `stty -g` into
// $QUARN_PROBE_DIR/during.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/kit/keyboard.h"
#include "platform/kit/kit.h"
#include "platform/kit/mouse.h"
#include "platform/kit/screen.h"
#include "platform/kit/window.h"

int main() {
  if (kit_start() != 0) return 1;
  scr_clear(0x07);
  for (int s = 0; s < 4; ++s) scr_box(1, 1 + s * 10, 4, 8 + s * 10, s, 0x1F);
  const char shades[] = {static_cast<char>(0xB0), static_cast<char>(0xB1), static_cast<char>(0xB2),
                         static_cast<char>(0xDB), static_cast<char>(0xFA), static_cast<char>(0x10),
                         0};
  scr_put_string(6, 1, shades, 0x4E);
  scr_put_string(6, 10, "BRIGHT", 0xCF);  // the blink bit: a bright background
  if (win_open(8, 40, 12, 70, BOX_DOUBLE, 0x1E, 0x17)) {
    win_shadow();
    win_title(" Probe ", WIN_TITLE_CENTRE, 0x1E);
    win_printf("\033R%c\033C%cwindow", 1, 2);
  }
  char line[80];
  char last[90] = "";
  snprintf(line, sizeof line, "READY pid %d", static_cast<int>(getpid()));
  scr_put_string(18, 0, line, 0x07);
  if (ms_detect()) ms_show();
  int count = 0;
  for (;;) {
    KbEvent ev{};
    kb_wait_event(&ev);
    ++count;
    if (ev.type == KB_EVENT_MOUSE) {
      snprintf(line, sizeof line, "MOUSE %d %d %d n=%d      ", ev.button, ev.row, ev.col, count);
    } else {
      snprintf(line, sizeof line, "KEY %04X n=%d      ", static_cast<unsigned>(ev.key), count);
    }
    // The event before stays on view one row lower, for events that come in pairs.
    scr_put_string(21, 0, last, 0x07);
    scr_put_string(20, 0, line, 0x07);
    snprintf(last, sizeof last, "LAST %s", line);
    if (ev.type == KB_EVENT_KEY && ev.key == 0x1071) break;
    if (ev.type == KB_EVENT_KEY && ev.key == 0x2E63) abort();
    if (ev.type == KB_EVENT_KEY && ev.key == 0x1F73) {
      // As around a child program: the terminal modes it sees go to a file.
      kit_suspend();
      const char* dir = getenv("QUARN_PROBE_DIR");
      if (dir) {
        std::string cmd = std::string("stty -g > '") + dir + "/during'";
        if (system(cmd.c_str()) != 0) fputs("stty failed\n", stderr);
      }
      kit_resume();
    }
  }
  kit_final_snapshot();
  win_close_all();
  scr_clear(0x07);
  kit_stop();
  return 0;
}
