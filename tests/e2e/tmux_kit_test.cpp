// The terminal backend in a real terminal: the probe program runs in a tmux pane
// of fixed size on a private tmux server; we read the pane back, type keys into
// it and check the terminal modes after the program ends or is killed.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::string slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class TmuxKit : public ::testing::Test {
 protected:
  void SetUp() override {
    if (system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    char tmpl[] = "/tmp/quarn_tmux_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    socket_ = "quarn_kit_" + std::to_string(getpid());
    std::ofstream(dir_ + "/tmux.conf") << "set -g default-terminal tmux-256color\n"
                                        << "set -g escape-time 0\n";
  }
  void TearDown() override {
    if (!socket_.empty()) run(tmux("kill-server") + " 2>/dev/null");
    if (!dir_.empty()) run("rm -rf '" + dir_ + "'");
  }

  std::string tmux(const std::string& args) const {
    return "tmux -L " + socket_ + " -f '" + dir_ + "/tmux.conf' " + args;
  }

  // Runs the probe in an 80 x 25 pane, between two `stty -g` snapshots.
  void start_probe() {
    std::string probe = std::string(QUARN_BIN_DIR) + "/tests/kit_probe";
    std::string script = "stty -g > " + dir_ + "/before; QUARN_PROBE_DIR=" + dir_ + " " + probe +
                         "; code=$?; stty -g > " + dir_ + "/after; echo EXIT=$code; exec sleep 600";
    std::ofstream(dir_ + "/run.sh") << script << "\n";
    std::string cmd = tmux("new-session -d -x 80 -y 25 -s kit 'sh " + dir_ + "/run.sh'");
    ASSERT_EQ(system(cmd.c_str()), 0);
    ASSERT_TRUE(wait_for("READY pid")) << pane();
  }

  std::string pane() const { return run(tmux("capture-pane -p -t kit")); }

  // Polls the pane until it shows text (bounded: about ten seconds).
  bool wait_for(const std::string& text) const {
    for (int i = 0; i < 400; ++i) {
      if (pane().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }

  void send(const std::string& keys) const { run(tmux("send-keys -t kit " + keys)); }

  std::string dir_, socket_;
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
  std::string coloured = run(tmux("capture-pane -e -p -t kit"));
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
  run(tmux("send-keys -t kit -l \"$(printf '\\033[<0;6;4M')\""));
  ++n;
  EXPECT_TRUE(wait_for("MOUSE 0 3 5 n=" + std::to_string(n) + "\n")) << pane();

  // Suspended around a child program, the terminal has the user's modes; resumed,
  // the whole screen is back.
  send("s");
  ++n;
  EXPECT_TRUE(wait_for("KEY 1F73 n=" + std::to_string(n) + "\n")) << pane();
  EXPECT_NE(pane().find(" ╔══════╗"), std::string::npos);
  EXPECT_EQ(slurp(dir_ + "/before"), slurp(dir_ + "/during"));

  send("q");
  ASSERT_TRUE(wait_for("EXIT=0")) << pane();
  EXPECT_EQ(pane().find("READY"), std::string::npos) << "the program's screen is still shown";
  EXPECT_EQ(slurp(dir_ + "/before"), slurp(dir_ + "/after"));
  EXPECT_FALSE(slurp(dir_ + "/after").empty());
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
  EXPECT_EQ(slurp(dir_ + "/before"), slurp(dir_ + "/after"));
}

TEST_F(TmuxKit, TerminalIsRestoredAfterACrash) {
  start_probe();
  send("c");  // the probe aborts
  ASSERT_TRUE(wait_for("EXIT=134")) << pane();
  EXPECT_EQ(pane().find("READY"), std::string::npos);
  EXPECT_EQ(slurp(dir_ + "/before"), slurp(dir_ + "/after"));
}
