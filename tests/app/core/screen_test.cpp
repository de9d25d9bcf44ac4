// The shared screen helpers on the headless kit: the Yes/No prompt, the
// critical-error prompt and its keys, the action lines and the mouse in list
// windows, the import summary line.
#include "app/core/screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/core/config.h"
#include "app/core/runstate.h"
#include "platform/dos/dos.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/window.h"
#include "tests/app/app_harness.h"

namespace {

class Screen : public ::testing::Test {
 protected:
  void SetUp() override { app_test::make_home(); }
  void TearDown() override { app_test::drop_home(); }
};

TEST_F(Screen, YesNoPromptAnswers) {
  struct Case {
    const char* keys;
    int answer;
  } cases[] = {{"\"y\"", 1}, {"\"N\"", 0}, {"Enter", 1}, {"Right Enter", 0}, {"Esc", -1}};
  for (const Case& c : cases) {
    app_test::start_keys(std::string("dump ") + c.keys);
    app_test::WaitLog log;
    log.install();
    EXPECT_EQ(ask_yes_no("Disk LABEL ready?"), c.answer) << c.keys;
    ASSERT_FALSE(log.screens.empty());
    EXPECT_NE(log.screens[0].find("Disk LABEL ready?"), std::string::npos);
    EXPECT_EQ(app_test::text_at(12, 31, 3), "   ");   // the window is gone
    EXPECT_EQ(win_count(), 0);
  }
  app_test::start_keys("dump Esc");
  app_test::WaitLog log;
  log.install();
  ask_yes_no("Q?");
  // Yes at column 31 and No at column 36 of row 12.
  const std::string& s = log.screens[0];
  size_t row12 = 0;
  for (int r = 0; r < 12; ++r) row12 = s.find('\n', row12) + 1;
  EXPECT_EQ(s.substr(row12 + 31, 3), "Yes");
  EXPECT_EQ(s.substr(row12 + 36, 2), "No");
}

TEST_F(Screen, CriticalErrorPromptTakesOnlyRetryOrCancel) {
  char text[64];
  critical_error_text(2, 0, 0, text, sizeof text);
  EXPECT_STREQ(text, "Drive not ready reading A: in MS-DOS.");
  critical_error_text(0, 1 | (3 << 1), 1, text, sizeof text);
  EXPECT_STREQ(text, "Write protect writing B: in Data area.");
  critical_error_text(12, 1 << 2, 2, text, sizeof text);
  EXPECT_STREQ(text, "General failure reading C: in Directory.");

  app_test::start_keys("\"x\" \"Y\" Enter Esc dump \"r\"");
  app_test::WaitLog log;
  log.install();
  critical_error = 2;
  EXPECT_EQ(critical_error_prompt(2, 0, 0), DOS_CRIT_RETRY);
  EXPECT_EQ(critical_error, 0);
  EXPECT_EQ(log.screens.size(), 5u);  // one wait per key: the others were ignored
  std::string last = log.screens.back();
  EXPECT_NE(last.find("Drive not ready reading A: in MS-DOS."), std::string::npos);
  EXPECT_NE(last.find("Retry or Cancel?"), std::string::npos);
  EXPECT_EQ(app_test::row(status_row).find("Drive not ready"), std::string::npos);  // cleared

  app_test::start_keys("\"C\"");
  EXPECT_EQ(critical_error_prompt(0, 1, 0), DOS_CRIT_FAIL);
  EXPECT_EQ(critical_error, CRITICAL_CANCELLED);
  critical_error = 0;
}

// The prompt runs inside a failing DOS call: help, the shell keys, Ctrl-Q and
// Ctrl-Break are ordinary keys there, and ignored. Afterwards they work again.
TEST_F(Screen, CriticalErrorPromptRunsNoHotKeys) {
  static int hot_runs;
  hot_runs = 0;
  kb_hotkey_set(KEY_F1, [](int) { ++hot_runs; });
  kb_hotkey_set(KEY_CTRL_F2, [](int) { ++hot_runs; });
  kb_hotkey_set(KEY_CTRL_Q, quit_prompt);
  install_screen_handlers();
  app_test::start_keys("F1 Ctrl-F2 Ctrl-Q \"Y\" Ctrl-Break \"N\" \"c\" Ctrl-Q \"N\" \"x\"");
  app_test::WaitLog log;
  log.install();
  EXPECT_EQ(critical_error_prompt(2, 0, 0), DOS_CRIT_FAIL);
  EXPECT_EQ(critical_error, CRITICAL_CANCELLED);
  EXPECT_EQ(hot_runs, 0);
  EXPECT_EQ(quit_requested, 0);
  EXPECT_EQ(kb_pending(), 0);  // no Esc keys left behind for later screens
  EXPECT_FALSE(log.saw("Quit Quarn?"));
  EXPECT_FALSE(log.saw("Terminate Quarn?"));
  EXPECT_EQ(win_count(), 0);
  // Back in the program, Ctrl-Q asks again.
  EXPECT_EQ(kb_char(kb_wait()), 'x');
  EXPECT_TRUE(log.saw("Quit Quarn?"));
  EXPECT_EQ(quit_requested, 0);
  for (int k : {KEY_F1, KEY_CTRL_F2, KEY_CTRL_Q, KEY_CTRL_BREAK}) kb_hotkey_clear(k);
  dos_set_critical_handler(nullptr);
  critical_error = 0;
}

TEST_F(Screen, ActionLineClicksGiveTheWordsKeys) {
  app_test::start_keys("");
  EXPECT_EQ(action_line_key(0), 0);  // no line shown
  ASSERT_EQ(push_action_line(0), 0);
  EXPECT_EQ(app_test::row(0), "Browse   Find   Scan   Next   eXtract   Copy   View   Details");
  EXPECT_EQ(action_line_key(0), 'b');
  EXPECT_EQ(action_line_key(33), 'x');   // inside "eXtract"
  EXPECT_EQ(action_line_key(60), 'd');
  EXPECT_EQ(action_line_key(7), 0);      // between words
  ASSERT_EQ(push_action_line(8), 0);
  EXPECT_EQ(action_line_key(6), 'z');    // "Zoom out" is one word
  EXPECT_EQ(action_line_key(12), 'f');
  pop_action_line();
  EXPECT_EQ(action_line_key(33), 'x');
  pop_action_line();
  pop_action_line();  // harmless on an empty stack
  EXPECT_EQ(win_count(), 0);
  EXPECT_EQ(push_action_line(11), -1);
}

TEST_F(Screen, ListMouseWaitDecodesClicks) {
  // A list window at rows 5-10, columns 10-40: lines 0 to 3 inside the frame.
  app_test::start_keys(
      "Click(0,24) Click(7,20) Click(7,10) Click(6,40) Click(9,40) Click(8,40) "
      "RightClick(7,20) \"k\"",
      true);
  push_action_line(0);
  int win = win_open(5, 10, 10, 40, 0, 0x1F, 0x1F);
  ASSERT_NE(win, 0);
  int line = -1;
  EXPECT_EQ(list_mouse_wait(&line), 'n');
  EXPECT_EQ(line, -1);
  EXPECT_EQ(list_mouse_wait(&line), KEY_ENTER);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(list_mouse_wait(&line), 8292);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(list_mouse_wait(&line), KEY_PGUP);
  EXPECT_EQ(list_mouse_wait(&line), KEY_PGDN);  // (8,40) beside a middle line is skipped
  EXPECT_EQ(list_mouse_wait(&line), KEY_ESC);
  EXPECT_EQ(kb_char(list_mouse_wait(&line)), 'k');
  win_close_handle(win);
  pop_action_line();
}

TEST(ImportSummary, LineLayout) {
  char text[96];
  ImportCounters c{true, 12, 3, 45678, 9};
  import_summary_text(c, text, sizeof text);
  EXPECT_STREQ(text, "\x10\x10 Added    12 Modified     3 Unchanged 45678 Skipped     9");
}

}  // namespace
