// The main menu through the real program on a home made by quarn-setup: leaving
// through Ctrl-Q inside a pull-down, Esc on the bar, the Ctrl-Break prompt, a
// shell entry run from Ctrl-F2, the global keys held back while the
// critical-error prompt waits, and the tag-free end with its message.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/e2e/program_run.h"

namespace {

const std::string kQuarn = std::string(QUARN_BIN_DIR) + "/quarn";
const std::string kSetup = std::string(QUARN_BIN_DIR) + "/quarn-setup";

class MenuRun : public ::testing::Test {
 protected:
  void SetUp() override {
    home = make_temp_dir("menu");
    ASSERT_FALSE(home.empty());
    ProgramResult r = run_program(kSetup, {"init", home}, home, {}, "");
    ASSERT_EQ(r.status, 0) << r.err;
  }
  void TearDown() override { remove_tree(home); }
  void set(const std::string& field, const std::string& value) {
    ProgramResult r = run_program(kSetup, {"set", field, value}, home, {}, "");
    ASSERT_EQ(r.status, 0) << r.err;
  }
  ProgramResult quarn(const std::string& keys) {
    return run_program(kQuarn, {}, home,
                       {"PROMPT=$p$g", "QUARN_CLOCK=1994-03-07 14:05:09", "QUARN_TERM_SIZE=80x25"},
                       keys);
  }
  std::string home;
};

TEST_F(MenuRun, CtrlQInsideAPulldownEndsNormally) {
  ProgramResult r = quarn("c m dump Ctrl-Q dump \"Y\"");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Thanks for using Quarn.\n");
  std::vector<std::string> screens = split_screens(r.screens);
  ASSERT_GE(screens.size(), 2u);
  EXPECT_NE(screens[0].find("Filename Report"), std::string::npos);
  EXPECT_NE(screens[1].find("Quit Quarn?"), std::string::npos);
}

TEST_F(MenuRun, EscOnTheBarAsksBeforeLeaving) {
  ProgramResult r = quarn("Esc dump \"N\" dump Esc \"Y\"");
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> screens = split_screens(r.screens);
  ASSERT_GE(screens.size(), 2u);
  EXPECT_NE(screens[0].find("Exit Quarn now?"), std::string::npos);
  EXPECT_EQ(screens[1].find("Exit Quarn now?"), std::string::npos);
  EXPECT_NE(screens[1].find("File    Search"), std::string::npos);
}

TEST_F(MenuRun, CtrlBreakAsksToTerminate) {
  ProgramResult r = quarn("f Ctrl-Break dump \"N\" Ctrl-Break \"Y\"");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Thanks for using Quarn.\n");
  std::vector<std::string> screens = split_screens(r.screens);
  ASSERT_GE(screens.size(), 1u);
  EXPECT_NE(screens[0].find("Terminate Quarn?"), std::string::npos);
}

// Words on the command line with records in the file table: the menu takes the
// user to the search once and then waits for keys as usual.
TEST_F(MenuRun, CommandLineWordSearchThenTheMenu) {
  write_file(home + "/lists/DIR5",
             read_file(std::string(QUARN_SOURCE_DIR) + "/tests/fixtures/lists/pcboard/DIR5"));
  ASSERT_EQ(run_program(kQuarn, {"/i", "DIR5", "HOMEBBS"}, home, {"PROMPT=$p$g", "QUARN_SOUND=off"},
                        "Esc")
                .status,
            0);
  ProgramResult r = run_program(kQuarn, {"modem", "zip"}, home,
                                {"PROMPT=$p$g", "QUARN_TERM_SIZE=80x25"}, "F9 dump Esc \"Y\"");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Thanks for using Quarn.\n");
  std::vector<std::string> screens = split_screens(r.screens);
  ASSERT_GE(screens.size(), 1u);
  // The search ran once (the scan drops the F9 waiting before its first block)
  // and the menu waits.
  EXPECT_NE(screens[0].find("File    Search"), std::string::npos);
  EXPECT_NE(screens[0].find("Text string was not found"), std::string::npos) << screens[0];
}

TEST_F(MenuRun, ShellEntryFromItsHotKey) {
  mkdir((home + "/BIN").c_str(), 0755);
  write_file(home + "/BIN/HELLO", "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/../said.txt\"\n");
  chmod((home + "/BIN/HELLO").c_str(), 0755);
  set("shell_entries[0].title", "Hello");
  set("shell_entries[0].program", "C:\\BIN\\HELLO");
  set("shell_entries[0].parameters", "one two");
  ProgramResult r = quarn("Ctrl-F2 dump Esc \"Y\"");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(home + "/said.txt"), "one two\n");
  // The frame is back after the child.
  std::vector<std::string> screens = split_screens(r.screens);
  ASSERT_GE(screens.size(), 1u);
  EXPECT_NE(screens[0].find("Quarn  V2.4"), std::string::npos);
  EXPECT_NE(screens[0].find("File    Search"), std::string::npos);

  // The shell menu lists it with its hot letter.
  r = quarn("f b dump Esc Esc Esc \"Y\"");
  screens = split_screens(r.screens);
  ASSERT_GE(screens.size(), 1u);
  EXPECT_NE(screens[0].find(" Quarn Shell Control "), std::string::npos);
  EXPECT_NE(screens[0].find("Hello"), std::string::npos);
}

// Label Disk on A: whose folder is missing: the critical-error prompt waits for
// R or C only. F1, a shell key and Ctrl-Q "Y" typed there do nothing, and after
// Cancel a plain Esc on the bar still asks before the program ends.
TEST_F(MenuRun, CriticalErrorPromptHoldsBackTheGlobalKeys) {
  remove_tree(home + "/floppy-a");
  mkdir((home + "/BIN").c_str(), 0755);
  write_file(home + "/BIN/HELLO", "#!/bin/sh\necho ran > \"$(dirname \"$0\")/../said.txt\"\n");
  chmod((home + "/BIN/HELLO").c_str(), 0755);
  set("shell_entries[0].title", "Hello");
  set("shell_entries[0].program", "C:\\BIN\\HELLO");
  ProgramResult r = quarn("c l Enter dump F1 dump Ctrl-F2 Ctrl-Q dump \"Y\" \"c\" dump Esc dump \"Y\"");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Thanks for using Quarn.\n");
  EXPECT_FALSE(file_exists(home + "/said.txt"));
  std::vector<std::string> screens = split_screens(r.screens);
  ASSERT_GE(screens.size(), 5u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(screens[i].find("Drive not ready reading A:"), std::string::npos) << screens[i];
    EXPECT_NE(screens[i].find("Retry or Cancel?"), std::string::npos);
    EXPECT_EQ(screens[i].find("[ Help ]"), std::string::npos) << screens[i];
    EXPECT_EQ(screens[i].find("Quit Quarn?"), std::string::npos) << screens[i];
  }
  EXPECT_EQ(screens[3].find("Retry or Cancel?"), std::string::npos) << screens[3];
  EXPECT_NE(screens[4].find("Exit Quarn now?"), std::string::npos) << screens[4];
}

}  // namespace
