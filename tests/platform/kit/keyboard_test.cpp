// Keyboard: pushed keys before scripted ones, hot keys wherever keys are read,
// the idle function and wait hook, events with the mouse, a used-up script, and
// the terminal's key sequences as BIOS codes.
#include "platform/kit/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kit/backend_internal.h"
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

TEST(Keyboard, PlainWaitRunsNoHotKeys) {
  Cleanup c;
  start("F1 Ctrl-Q \"r\" F1");
  kit_set_exit_callback(record_exit);
  kb_hotkey_set(KEY_F1, [](int key) { g_log.push_back(key); });
  kb_hotkey_set(KEY_CTRL_Q, [](int key) { g_log.push_back(key); });
  kb_push(KEY_CTRL_Q);
  // Pushed and typed hot keys alike come back as keys; nothing runs.
  EXPECT_EQ(kb_wait_plain(), KEY_CTRL_Q);
  EXPECT_EQ(kb_wait_plain(), KEY_F1);
  EXPECT_EQ(kb_wait_plain(), KEY_CTRL_Q);
  EXPECT_EQ(kb_wait_plain(), 0x1372);
  EXPECT_TRUE(g_log.empty());
  // The bindings are untouched: an ordinary wait runs the script's last F1 (and
  // then meets the end of the script).
  EXPECT_EQ(kb_wait(), KEY_ESC);
  EXPECT_EQ(g_log, (std::vector<int>{KEY_F1, -KIT_EXIT_SCRIPT_DONE}));
}

// Key sequences as terminals send them (ESC left off): xterm's modifier
// parameters, rxvt's and the Linux console's forms, the keypad in application
// mode typing what it types with NumLock on; reports and keys the PC does not
// have give 0, so that the whole sequence is dropped.
TEST(TerminalKeys, SequencesBecomeBiosCodes) {
  struct Case {
    const char* seq;
    int key;
  } cases[] = {
      {"[3;5~", 0x9300},          {"[3;3~", 0xA300},         {"[1;3F", 0x9F00},
      {"[1;5B", 0x9100},          {"[1;5A", 0x8D00},         {"[6;3~", 0xA100},
      {"[2;5~", 0x9200},          {"[1;6D", KEY_CTRL_LEFT},  {"[1;2H", KEY_HOME},
      {"[1~", KEY_HOME},          {"[4~", KEY_END},          {"[7~", KEY_HOME},
      {"[H", KEY_HOME},           {"OF", KEY_END},           {"OA", KEY_UP},
      {"[2~", KEY_INS},           {"[3~", KEY_DEL},          {"[5~", KEY_PGUP},
      {"[6;5~", KEY_CTRL_PGDN},   {"[Z", KEY_SHIFT_TAB},     {"OP", KEY_F1},
      {"OS", KEY_F4},             {"[1;5P", KEY_CTRL_F1},    {"O2Q", KEY_SHIFT_F2},
      {"[15~", KEY_F5},           {"[21;2~", KEY_SHIFT_F10}, {"[24;3~", 0x8C00},
      {"[23~", 0x8500},           {"[[A", KEY_F1},           {"[[E", KEY_F5},
      {"[8^", KEY_CTRL_END},      {"[2$", KEY_INS},          {"Oa", 0x8D00},
      {"Od", KEY_CTRL_LEFT},      {"[b", KEY_DOWN},          {"Ow", 0x4737},
      {"Op", 0x5230},             {"Oy", 0x4939},            {"Ou", 0x4C35},
      {"On", 0x532E},             {"Oo", 0x352F},            {"Oj", KEY_GREY_STAR},
      {"Ok", KEY_GREY_PLUS},      {"Om", KEY_GREY_MINUS},    {"OM", KEY_ENTER},
      {"[G", 0x4C00},             {"[200~", 0},              {"[?1;2c", 0},
      {"[27;5;9~", 0},            {"[99~", 0},               {"[I", 0},
      {"Oz", 0},                  {"[<0;1;1M", 0},           {"[1;5", 0},
      {"[[Z", 0},                 {"O", 0},                  {"X1~", 0},
  };
  for (const Case& c : cases) {
    std::string seq = c.seq;
    EXPECT_EQ(kit_terminal_key_of_sequence(seq.data(), seq.size()), c.key) << c.seq;
  }
}
