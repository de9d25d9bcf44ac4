// The program on a real terminal (tmux): the frame in CP437, the end through Esc,
// SIGTERM ending the run through the exit routine, the help screen left on the
// terminal, a terminal that cannot show the screen refused; the terminal modes
// are the same after the program as before it.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/program_run.h"
#include "tests/e2e/tmux_session.h"

namespace {

class TmuxProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    home_ = term_.dir() + "/home";
    ProgramResult r =
        run_program(std::string(QUARN_BIN_DIR) + "/quarn-setup", {"init", home_}, "/", {}, "");
    ASSERT_EQ(r.status, 0) << r.err;
  }

  void start(const std::string& args, const std::string& env = "") {
    std::string cmd = "cd '" + home_ + "' && ASAN_OPTIONS=detect_leaks=0 QUARN_SOUND=off " + env +
                      " sh -c 'echo $$ > ../pid; exec " + std::string(QUARN_BIN_DIR) + "/quarn " +
                      args + "'";
    ASSERT_TRUE(term_.start(cmd));
  }
  void expect_modes_restored() {
    EXPECT_FALSE(term_.slurp("after").empty());
    EXPECT_EQ(term_.slurp("before"), term_.slurp("after"));
  }

  TmuxSession term_;
  std::string home_;
};

TEST_F(TmuxProgram, FrameThenEscEndsNormally) {
  start("");
  ASSERT_TRUE(term_.wait_for("Quarn  V2.4    \u2502")) << term_.pane();
  EXPECT_NE(term_.pane().find("\u2593\u2593\u2593\u2593"), std::string::npos);
  term_.send("Escape");
  ASSERT_TRUE(term_.wait_for("Exit Quarn now?")) << term_.pane();
  term_.send("Y");
  ASSERT_TRUE(term_.wait_for("EXIT=0")) << term_.pane();
  EXPECT_NE(term_.pane().find("Thanks for using Quarn."), std::string::npos);
  expect_modes_restored();
}

// The menu on the real terminal: a hot letter opens the File pull-down with its
// frame and items, and Ctrl-Q ends the run normally through its prompt.
TEST_F(TmuxProgram, MenuHotLetterAndCtrlQ) {
  start("");
  ASSERT_TRUE(term_.wait_for("F1=Help")) << term_.pane();
  term_.send("f");
  ASSERT_TRUE(term_.wait_for("Import Directory File")) << term_.pane();
  std::string shown = term_.pane();
  for (const char* item : {"Unarc/Import Newfiles", "Steal Descriptions", "Modify Import Options",
                           "Create Record", "File Manager", "Floppy Directory", "Quarn Shell",
                           "DOS Shell"})
    EXPECT_NE(shown.find(item), std::string::npos) << item << "\n" << shown;
  EXPECT_NE(shown.find("\u2502"), std::string::npos);
  term_.send("Escape");
  term_.send("Escape");
  term_.send("C-q");
  ASSERT_TRUE(term_.wait_for("Quit Quarn?")) << term_.pane();
  term_.send("Y");
  ASSERT_TRUE(term_.wait_for("EXIT=0")) << term_.pane();
  EXPECT_NE(term_.pane().find("Thanks for using Quarn."), std::string::npos);
  expect_modes_restored();
}

TEST_F(TmuxProgram, SigtermEndsThroughTheExitRoutine) {
  start("");
  ASSERT_TRUE(term_.wait_for("Quarn  V2.4")) << term_.pane();
  pid_t pid = static_cast<pid_t>(std::atoi(term_.slurp("pid").c_str()));
  ASSERT_GT(pid, 1);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(term_.wait_for("EXIT=0")) << term_.pane();
  EXPECT_NE(term_.pane().find("Thanks for using Quarn."), std::string::npos);
  expect_modes_restored();
}

// A terminal that cannot place the cursor cannot show the screen: the program
// says so and ends before it draws anything, leaving the terminal as it was.
TEST_F(TmuxProgram, TerminalWithoutCursorAddressingIsRefused) {
  start("", "TERM=dumb");
  ASSERT_TRUE(term_.wait_for("EXIT=1")) << term_.pane();
  std::string shown = term_.pane();
  EXPECT_NE(shown.find("Quarn cannot run on the terminal \"dumb\": it cannot place the cursor."),
            std::string::npos)
      << shown;
  EXPECT_EQ(shown.find("Thanks for using Quarn."), std::string::npos) << shown;
  expect_modes_restored();
}

TEST_F(TmuxProgram, HelpScreenStaysOnTheTerminal) {
  start("/?");
  ASSERT_TRUE(term_.wait_for("EXIT=0")) << term_.pane();
  std::string shown = term_.pane();
  EXPECT_NE(shown.find("Quarn Command Line Options"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\u250C\u2500\u2500"), std::string::npos) << shown;
  expect_modes_restored();
}

}  // namespace
