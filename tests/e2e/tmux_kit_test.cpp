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

  // Runs the probe in an 80 x 25 pane; env is put before it ("TERM=xterm").
  void start_probe(const std::string& env = "") {
    std::string probe = std::string(QUARN_BIN_DIR) + "/tests/kit_probe";
    ASSERT_TRUE(term_.start("QUARN_PROBE_DIR=" + dir() + " " + env + " " + probe));
    ASSERT_TRUE(wait_for("READY pid")) << pane();
  }

  // Types each key and checks that it arrives as that one BIOS code: the n-th
  // event, so that no sequence leaves stray keys behind. n counts on from *n.
  struct Key {
    const char* tmux_name;
    const char* code;
  };
  void expect_keys(const Key* keys, size_t count, int* n, const std::string& what) {
    for (size_t i = 0; i < count; ++i) {
      send(keys[i].tmux_name);
      ++*n;
      std::string want = std::string("KEY ") + keys[i].code + " n=" + std::to_string(*n) + "\n";
      EXPECT_TRUE(wait_for(want)) << what << " " << keys[i].tmux_name << " wanted " << want
                                  << "\n" << pane();
    }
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

  // With tmux-256color the modified keys are named in the terminal description
  // (kDC5 ...), and curses numbers them above its own keys; the keypad is in
  // application mode and types digits, as a PC's does with NumLock on.
  const Key keys[] = {
      {"F1", "3B00"},      {"F10", "4400"},     {"S-F1", "5400"},   {"C-F1", "5E00"},
      {"M-F2", "6900"},    {"C-Left", "7300"},  {"C-Right", "7400"}, {"C-Home", "7700"},
      {"C-End", "7500"},   {"C-PPage", "8400"}, {"M-x", "2D00"},    {"M-t", "1400"},
      {"BTab", "0F00"},    {"Tab", "0F09"},     {"DC", "5300"},     {"IC", "5200"},
      {"Home", "4700"},    {"End", "4F00"},     {"PPage", "4900"},  {"NPage", "5100"},
      {"Up", "4800"},      {"Left", "4B00"},    {"KP+", "4E2B"},    {"KP-", "4A2D"},
      {"Enter", "1C0D"},   {"BSpace", "0E08"},  {"Escape", "011B"}, {"C-c", "0003"},
      {"C-q", "1011"},     {"C-u", "1615"},     {"a", "1E61"},      {"Space", "3920"},
      {"C-DC", "9300"},    {"M-DC", "A300"},    {"M-End", "9F00"},  {"C-Down", "9100"},
      {"C-Up", "8D00"},    {"C-IC", "9200"},    {"M-IC", "A200"},   {"M-Home", "9700"},
      {"M-Up", "9800"},    {"M-Left", "9B00"},  {"M-PPage", "9900"}, {"M-NPage", "A100"},
      {"KP/", "352F"},     {"KP*", "372A"},     {"KP7", "4737"},    {"KP0", "5230"},
      {"KP.", "532E"},     {"KPEnter", "1C0D"}, {"M-O", "1800"},    {"F12", "8600"},
  };
  int n = 0;
  expect_keys(keys, sizeof keys / sizeof keys[0], &n, "tmux-256color");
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

// A terminal type with 8 colours, and one whose key sequences are not those tmux
// sends: colours come out as 8 colours with bold for bright text (no reverse
// video), and each key that tmux sends is one key, with nothing left over.
TEST_F(TmuxKit, EightColourTerminalTypes) {
  for (const char* type : {"xterm", "linux"}) {
    SCOPED_TRACE(type);
    TmuxSession term;
    std::string probe = std::string(QUARN_BIN_DIR) + "/tests/kit_probe";
    ASSERT_TRUE(term.start(std::string("TERM=") + type + " " + probe));
    ASSERT_TRUE(term.wait_for("READY pid")) << term.pane();
    std::string coloured = term.pane(true);
    // 1Fh bright white on blue, 4Eh yellow on red, CFh (bright red background)
    // on red; attributes of the cell before carry over in tmux's capture.
    EXPECT_NE(coloured.find("\033[1m\033[44m┌"), std::string::npos) << coloured;
    EXPECT_NE(coloured.find("\033[1m\033[33m\033[41m░"), std::string::npos) << coloured;
    EXPECT_NE(coloured.find("\033[1m\033[41mBRIGHT"), std::string::npos) << coloured;
    for (const char* reverse : {"\033[7m", ";7m"})
      EXPECT_EQ(coloured.find(reverse), std::string::npos) << "reverse video\n" << coloured;
    // tmux sends Home as ESC [ 1 ~ and F1 as ESC O P whatever TERM says.
    const Key keys[] = {
        {"Home", "4700"},  {"End", "4F00"},  {"F1", "3B00"},    {"F4", "3E00"},
        {"F5", "3F00"},    {"F12", "8600"},  {"IC", "5200"},    {"DC", "5300"},
        {"C-Left", "7300"}, {"M-End", "9F00"}, {"C-DC", "9300"}, {"S-F2", "5500"},
        {"KP/", "352F"},   {"Escape", "011B"}, {"Up", "4800"},  {"BTab", "0F00"},
    };
    int n = 0;
    for (const Key& k : keys) {
      term.send(k.tmux_name);
      ++n;
      std::string want = std::string("KEY ") + k.code + " n=" + std::to_string(n) + "\n";
      EXPECT_TRUE(term.wait_for(want)) << k.tmux_name << " wanted " << want << "\n" << term.pane();
    }
    term.send("q");
    EXPECT_TRUE(term.wait_for("EXIT=0")) << term.pane();
  }
}

// In a locale that is not UTF-8 the frames, shades and arrows come from the
// terminal's line-drawing set (tmux's capture marks that set with SO ... SI and
// shows its letters), and from ASCII on a terminal without the set.
TEST_F(TmuxKit, LineDrawingSetThenAsciiOutsideUtf8) {
  std::string probe = std::string(QUARN_BIN_DIR) + "/tests/kit_probe";
  {
    TmuxSession term;
    ASSERT_TRUE(term.start("LC_ALL=C TERM=tmux-256color " + probe));
    ASSERT_TRUE(term.wait_for("READY pid")) << term.pane();
    std::string coloured = term.pane(true);
    EXPECT_NE(coloured.find("\016lqqqqqqk\033[37m\033[40m\017  \033[97m\033[44m\016lqqqqqqk"),
              std::string::npos)
        << coloured;
    EXPECT_NE(coloured.find("\016mqqqqqqj"), std::string::npos) << coloured;
    EXPECT_NE(coloured.find("\016aaa0~+"), std::string::npos) << coloured;
    EXPECT_NE(coloured.find("\016lqqqqqqqqqqq\017 Probe \016qqqqqqqqqqqk"), std::string::npos)
        << coloured;
    term.send("q");
    EXPECT_TRUE(term.wait_for("EXIT=0")) << term.pane();
  }
  {
    TmuxSession term;
    ASSERT_TRUE(term.start("LC_ALL=C TERM=xterm-r5 " + probe));
    ASSERT_TRUE(term.wait_for("READY pid")) << term.pane();
    std::string shown = term.pane();
    EXPECT_NE(shown.find(" +------+  +------+  +------+  +------+"), std::string::npos) << shown;
    EXPECT_NE(shown.find(" |      |  |      |  |      |  |      |"), std::string::npos) << shown;
    EXPECT_NE(shown.find(" ####.>   BRIGHT"), std::string::npos) << shown;
    EXPECT_NE(shown.find("+----------- Probe -----------+"), std::string::npos) << shown;
    term.send("q");
    EXPECT_TRUE(term.wait_for("EXIT=0")) << term.pane();
  }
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
