// Test harness for the kit's widgets: runs them on the headless backend with a
// key script, and reads the virtual screen back as text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kit/keyboard.h"
#include "platform/kit/kit.h"
#include "platform/kit/mouse.h"
#include "platform/kit/screen.h"
#include "platform/kit/window.h"

namespace kit2 {

inline bool& exhausted() {
  static bool value = false;
  return value;
}

inline void on_script_end(int) { exhausted() = true; }

// Starts a fresh headless run on the key script. The script running out gives
// Esc to the widget and calls on_end (by default: sets exhausted()).
inline void start(const std::string& script, bool mouse = false,
                  void (*on_end)(int) = on_script_end) {
  kit_stop();
  kb_clear();
  kb_set_wait_hook(nullptr, nullptr);
  win_close_all();
  scr_clear(0x07);
  exhausted() = false;
  kit_set_exit_callback(on_end);
  char err[200] = "";
  ASSERT_EQ(kit_start_headless(script.data(), script.size(), nullptr, err, sizeof err), 0) << err;
  if (mouse) {
    ms_set_available(2);
    ASSERT_GT(ms_detect(), 0);
    while (!ms_visible()) ms_show();
  }
}

// Screen row as text, trailing blanks removed.
inline std::string row(int r) {
  char buf[SCR_MAX_COLS + 1];
  scr_get_row_text(r, buf, sizeof buf);
  std::string s(buf);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Part of a screen row.
inline std::string text_at(int r, int c, int len) {
  std::string s;
  for (int i = 0; i < len; ++i) s.push_back(static_cast<char>(scr_get_cell(r, c + i).ch));
  return s;
}

// Records something at every key wait (the screen as the user sees it then).
struct WaitLog {
  std::vector<std::vector<std::string>> screens;   // rows 0..24 at each wait
  std::vector<int> values;                         // from the probe, if any
  int (*probe)() = nullptr;
  static void hook(void* self) {
    auto* log = static_cast<WaitLog*>(self);
    std::vector<std::string> rows;
    for (int r = 0; r < 25; ++r) rows.push_back(row(r));
    log->screens.push_back(rows);
    if (log->probe) log->values.push_back(log->probe());
  }
  void install() { kb_set_wait_hook(hook, this); }
};

}  // namespace kit2
