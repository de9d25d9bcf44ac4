// The terminal backend in a real terminal: the probe program runs in a tmux pane
// of fixed size on a private tmux server; we read the pane back, type keys into
// it and check the terminal modes after the program ends or is killed.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/e2e/tmux_session.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

class TmuxKit : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  }

  // Runs the probe in an 80 x 25 pane.
  void start_probe() {
    std::string probe = std::string(QUARN_BIN_DIR) + "/tests/kit_probe";
    ASSERT_TRUE(term_.start("QUARN_PROBE_DIR=" + dir() + " " + probe));
    ASSERT_TRUE(wait_for("READY pid")) << pane();
  }

  const std::string& dir() const { return term_.dir(); }
  std::string pane() const { return term_.pane(); }
  bool wait_for(const std::string& text) const { return term_.wait_for(text); }
  void send(const std::string& keys) const { term_.send(keys); }
  std::string slurp(const std::string& path) const {
    return TmuxSession::run("cat '" + path + "'");
  }

  TmuxSession term_;
};

}  // namespace

TEST_F(TmuxKit, DrawsCp437AndDeliversBiosKeyCodes) {
  start_probe();
  std::string shown = pane();
  EXPECT_NE(shown.find(" ┌──────┐  ╔══════╗  ╒══════╕  ╓──────╖"), std::string::npos) << shown;
  EXPECT_NE(shown.find(" └──────┘  ╚══════╝  ╘══════╛  ╙──────╜"), std::string::npos) << shown;
  EXPECT_NE(shown.find(" ░▒▓█·►"), std::string::npos) << shown;
  EXPECT_NE(shown.find("╔═══════════ Probe ═══════════╗"), std::string::npos) << shown;
  // Colours: 1Fh bright white on blue, 4Eh yellow on red, CFh a bright red
  // background, the shadow (8) dark grey.
  std::string coloured = term_.pane(true);
  EXPECT_NE(coloured.find("\033[97m\033[44m┌"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("\033[93m\033[41m░"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("101mBRIGHT"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("\033[90m\033[40m  "), std::string::npos) << coloured;

  struct Key {
    const char* tmux_name;
    const char* code;
  } keys[] = {
      {"F1", "3B00"},      {"F10", "4400"},     {"S-F1", "5400"},   {"C-F1", "5E00"},
      {"M-F2", "6900"},    {"C-Left", "7300"},  {"C-Right", "7400"}, {"C-Home", "7700"},
      {"C-End", "7500"},   {"C-PPage", "8400"}, {"M-x", "2D00"},    {"M-t", "1400"},
      {"BTab", "0F00"},    {"Tab", "0F09"},     {"DC", "5300"},     {"IC", "5200"},
      {"Home", "4700"},    {"End", "4F00"},     {"PPage", "4900"},  {"NPage", "5100"},
      {"Up", "4800"},      {"Left", "4B00"},    {"KP+", "4E2B"},    {"KP-", "4A2D"},
      {"Enter", "1C0D"},   {"BSpace", "0E08"},  {"Escape", "011B"}, {"C-c", "0003"},
      {"C-q", "1011"},     {"C-u", "1615"},     {"a", "1E61"},      {"Space", "3920"},
  };
  int n = 0;
  for (const Key& k : keys) {
    send(k.tmux_name);
    ++n;
    std::string want = std::string("KEY ") + k.code + " n=" + std::to_string(n) + "\n";
    EXPECT_TRUE(wait_for(want)) << k.tmux_name << " wanted " << want << "\n" << pane();
  }
  // An SGR mouse report (left button at column 6, row 4 in 1-based terms).
  term_.send_literal("$(printf '\\033[<0;6;4M')");
  ++n;
  EXPECT_TRUE(wait_for("MOUSE 0 3 5 n=" + std::to_string(n) + "\n")) << pane();
  // An Esc typed with a mouse report right behind it: the key and the click both
  // arrive, and none of the report's bytes turn into typed characters.
  term_.send_literal("$(printf '\\033\\033[<0;8;2M')");
  EXPECT_TRUE(wait_for("MOUSE 0 1 7 n=" + std::to_string(n + 2) + "\n")) << pane();
  EXPECT_NE(pane().find("LAST KEY 011B n=" + std::to_string(n + 1) + "\n"), std::string::npos) << pane();
  n += 2;

  // Suspended around a child program, the terminal has the user's modes; resumed,
  // the whole screen is back.
  send("s");
  ++n;
  EXPECT_TRUE(wait_for("KEY 1F73 n=" + std::to_string(n) + "\n")) << pane();
  EXPECT_NE(pane().find(" ╔══════╗"), std::string::npos);
  EXPECT_EQ(slurp(dir() + "/before"), slurp(dir() + "/during"));

  send("q");
  ASSERT_TRUE(wait_for("EXIT=0")) << pane();
  EXPECT_EQ(pane().find("READY"), std::string::npos) << "the program's screen is still shown";
  EXPECT_EQ(slurp(dir() + "/before"), slurp(dir() + "/after"));
  EXPECT_FALSE(slurp(dir() + "/after").empty());
}

TEST_F(TmuxKit, TerminalIsRestoredAfterSigterm) {
  start_probe();
  std::string shown = pane();
  size_t at = shown.find("READY pid ");
  ASSERT_NE(at, std::string::npos);
  pid_t pid = static_cast<pid_t>(atoi(shown.c_str() + at + 10));
  ASSERT_GT(pid, 1);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(wait_for("EXIT=143")) << pane();
  EXPECT_EQ(pane().find("READY"), std::string::npos);
  EXPECT_EQ(slurp(dir() + "/before"), slurp(dir() + "/after"));
}

TEST_F(TmuxKit, TerminalIsRestoredAfterACrash) {
  start_probe();
  send("c");  // the probe aborts
  ASSERT_TRUE(wait_for("EXIT=134")) << pane();
  EXPECT_EQ(pane().find("READY"), std::string::npos);
  EXPECT_EQ(slurp(dir() + "/before"), slurp(dir() + "/after"));
}
