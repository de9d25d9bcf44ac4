// F1 in the real program: the built QUARN.HLP is found beside the program and the
// help window shows the topic of the menu item or prompt the user is on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/program_run.h"

namespace {

const std::string kQuarn = std::string(QUARN_BIN_DIR) + "/quarn";
const std::string kSetup = std::string(QUARN_BIN_DIR) + "/quarn-setup";

TEST(HelpWindowE2E, F1ShowsTheTopicOfTheCurrentItem) {
  std::string home = make_temp_dir("helptext");
  ASSERT_FALSE(home.empty());
  ProgramResult setup = run_program(kSetup, {"init", home}, home, {}, "");
  ASSERT_EQ(setup.status, 0) << setup.err;

  struct Case {
    const char* keys;     // reach the item, F1, dump, then leave the program
    const char* heading;  // first line of the topic
  };
  const Case cases[] = {
      {"F1 dump Esc Esc \"Y\"", "FILE MENU"},                            // bar item File
      {"Down F1 dump Esc Esc Esc \"Y\"", "IMPORT DIRECTORY FILE"},       // File pull-down
      {"Right Right Down F1 dump Esc Esc Esc \"Y\"", "CATALOG DISK"},  // tag 30, help 31
      {"Esc F1 dump Esc \"Y\"", "QUIT"},                                 // "Exit Quarn now?"
  };
  for (const Case& c : cases) {
    ProgramResult r = run_program(kQuarn, {}, home,
                                  {"PROMPT=$p$g", "QUARN_TERM_SIZE=80x25", "QUARN_MOUSE=off"},
                                  c.keys);
    EXPECT_EQ(r.status, 0) << c.keys << "\n" << r.err;
    std::vector<std::string> screens = split_screens(r.screens);
    ASSERT_FALSE(screens.empty()) << c.keys;
    const std::string& shown = screens.front();
    EXPECT_NE(shown.find("[ Help ]"), std::string::npos) << c.keys << "\n" << shown;
    EXPECT_NE(shown.find(std::string("\u2502") + c.heading), std::string::npos)
        << c.keys << "\n" << shown;
    EXPECT_EQ(shown.find("Help file not found"), std::string::npos) << c.keys << "\n" << shown;
    EXPECT_EQ(shown.find("Help category not found"), std::string::npos) << c.keys;
  }
  remove_tree(home);
}

}  // namespace
