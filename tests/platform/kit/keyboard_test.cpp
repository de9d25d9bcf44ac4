// Keyboard: pushed keys before scripted ones, hot keys wherever keys are read,
// the idle function and wait hook, events with the mouse, a used-up script.
#include "platform/kit/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kit/kit.h"
#include "platform/kit/mouse.h"

namespace {

std::vector<int> g_log;  // what hot keys, hooks and exits saw

void start(const std::string& script) {
  char err[200];
  kb_clear();
  ASSERT_EQ(kit_start_headless(script.data(), script.size(), nullptr, err, sizeof err), 0) << err;
  g_log.clear();
}

struct Cleanup {
  ~Cleanup() {
    kit_stop();
    kb_clear();
    kb_set_idle(nullptr);
    kb_set_wait_hook(nullptr, nullptr);
    kit_set_exit_callback(nullptr);
    for (int k : {KEY_CTRL_Q, KEY_F1, KEY_CTRL_BREAK}) kb_hotkey_clear(k);
  }
};

void record_exit(int code) { g_log.push_back(-code); }

// Ctrl-Q's prompt reads a key itself; Ctrl-Q inside it is an ordinary key.
void quit_prompt(int key) {
  g_log.push_back(key);
  g_log.push_back(kb_wait());
}

}  // namespace

TEST(Keyboard, PushedKeysComeFirstInOrder) {
  Cleanup c;
  start("\"ab\" Enter");
  ASSERT_EQ(kb_push(KEY_ESC), 0);
  ASSERT_EQ(kb_push_text("S"), 0);
  ASSERT_EQ(kb_push_text("W"), 0);
  std::vector<int> got;
  for (int i = 0; i < 6; ++i) got.push_back(kb_wait());
  EXPECT_EQ(got, (std::vector<int>{KEY_ESC, 0x1F53, 0x1157, 0x1E61, 0x3062, KEY_ENTER}));
  // The buffer holds KB_BUFFER_MAX keys.
  for (int i = 0; i < KB_BUFFER_MAX; ++i) ASSERT_EQ(kb_push(KEY_ESC), 0);
  EXPECT_EQ(kb_push(KEY_ESC), -1);
  EXPECT_EQ(kb_pending(), KB_BUFFER_MAX);
}

// The lock keys of a script change the shift state in script order: a key read
// after CapsLock sees the lock on (and a letter comes in the other case, as the
// BIOS gives it), the insert toggle stays apart.
TEST(Keyboard, ScriptLocksShowInTheShiftState) {
  Cleanup c;
  start("\"a\" CapsLock \"b\" ScrollLock \"c\" capslock \"d\"");
  kb_set_insert(1);
  std::vector<unsigned> seen;
  std::vector<int> keys;
  for (int i = 0; i < 4; ++i) {
    keys.push_back(kb_wait());
    seen.push_back(kb_shift_state());
  }
  kb_set_insert(0);
  EXPECT_EQ(keys, (std::vector<int>{0x1E61, 0x3042, 0x2E43, 0x2064}));
  EXPECT_EQ(seen, (std::vector<unsigned>{
                      KB_SHIFT_INSERT, KB_SHIFT_INSERT | KB_SHIFT_CAPS_LOCK,
                      KB_SHIFT_INSERT | KB_SHIFT_CAPS_LOCK | KB_SHIFT_SCROLL_LOCK,
                      KB_SHIFT_INSERT | KB_SHIFT_SCROLL_LOCK}));
  // A new run starts with every lock off; with no backend nothing is on.
  start("\"x\"");
  EXPECT_EQ(kb_shift_state(), 0u);
  kit_stop();
  EXPECT_EQ(kb_shift_state(), 0u);
}

TEST(Keyboard, HotKeysRunWhereverKeysAreRead) {
  Cleanup c;
  start("Ctrl-Q \"x\" Ctrl-Q Ctrl-Q \"y\" Key(0x1011) \"z\" \"w\"");
  kit_set_exit_callback(record_exit);
  ASSERT_EQ(kb_hotkey_set(KEY_CTRL_Q, quit_prompt), 0);
  // kb_wait: the hot key runs, reads "x" itself, and kb_wait goes on to the next key.
  // Inside the prompt Ctrl-Q is an ordinary key (no re-entry).
  EXPECT_EQ(kb_wait(), 0x1579);  // "y"
  EXPECT_EQ(g_log, (std::vector<int>{KEY_CTRL_Q, 0x2D78, KEY_CTRL_Q, KEY_CTRL_Q}));
  g_log.clear();
  // kb_test runs a waiting hot key too, and then reports the key after it.
  EXPECT_EQ(kb_test(), 0x1177);
  EXPECT_EQ(g_log, (std::vector<int>{KEY_CTRL_Q, 0x2C7A}));
  EXPECT_EQ(kb_test(), 0x1177);  // looking does not take it
  EXPECT_EQ(kb_wait(), 0x1177);
  g_log.clear();
  EXPECT_EQ(kb_wait(), KEY_ESC);  // the exit callback came back: an Esc to unwind on
  EXPECT_EQ(g_log, (std::vector<int>{-KIT_EXIT_SCRIPT_DONE}));
  // A pushed hot key runs as well.
  g_log.clear();
  kb_hotkey_clear(KEY_CTRL_Q);
  kb_hotkey_set(KEY_F1, [](int key) { g_log.push_back(key); });
  kb_push(KEY_F1);
  kb_push(KEY_ESC);
  EXPECT_EQ(kb_wait(), KEY_ESC);
  EXPECT_EQ(g_log, (std::vector<int>{KEY_F1}));
  EXPECT_EQ(kb_hotkey_get(KEY_F1) != nullptr, true);
  for (int i = 0; i < KB_HOTKEY_MAX + 1; ++i) kb_hotkey_set(0x7000 + i, quit_prompt);
  EXPECT_EQ(kb_hotkey_set(0x6000, quit_prompt), -1);
  for (int i = 0; i < KB_HOTKEY_MAX + 1; ++i) kb_hotkey_clear(0x7000 + i);
}

TEST(Keyboard, IdleAndWaitHookWhileWaiting) {
  Cleanup c;
  start("dump dump Enter");
  static int idles, hooks;
  idles = hooks = 0;
  kb_set_idle([] { ++idles; });
  kb_set_wait_hook([](void* ctx) { ++*static_cast<int*>(ctx); }, &hooks);
  EXPECT_EQ(kb_wait(), KEY_ENTER);
  EXPECT_EQ(idles, 2);  // once per empty poll
  EXPECT_EQ(hooks, 1);  // once per wait
}

TEST(Keyboard, EventsDeliverClicksWhenTheMouseIsShown) {
  Cleanup c;
  start("Click(3,4) Enter RightClick(5,6) Tab");
  ASSERT_EQ(ms_detect(), 2);
  // Hidden: the click is dropped and the key arrives.
  KbEvent ev{};
  kb_wait_event(&ev);
  EXPECT_EQ(ev.type, KB_EVENT_KEY);
  EXPECT_EQ(ev.key, KEY_ENTER);
  ms_show();
  kb_wait_event(&ev);
  EXPECT_EQ(ev.type, KB_EVENT_MOUSE);
  EXPECT_EQ(ev.button, MS_RIGHT);
  EXPECT_EQ(ev.row, 5);
  EXPECT_EQ(ev.col, 6);
  kb_wait_event(&ev);
  EXPECT_EQ(ev.key, KEY_TAB);
  ms_hide();
}
