// Whole-program runs of the description search: the word search given on the
// command line, its results window paged forward and back through QuScreen.tmp,
// tagging, the search from the menu with no match, and Esc during the scan.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/program_run.h"

namespace {

const std::string kBin = QUARN_BIN_DIR;

class SearchRun : public ::testing::Test {
 protected:
  void SetUp() override {
    home = make_temp_dir("search-e2e");
    ASSERT_EQ(run_program(kBin + "/quarn-setup", {"init", home}, home, {}, "").status, 0);
    std::string list;
    for (int i = 0; i < 50; ++i) {
      char line[120];
      std::snprintf(line, sizeof line, "%-12s  %7u  %-8s  %s number %d\r\n",
                    ("FILE" + std::to_string(10 + i) + ".ZIP").c_str(), 1000u + i, "01-02-93",
                    i < 40 ? "A modem program" : "Something else", i);
      list += line;
    }
    write_file(home + "/lists/MODEMS.LST", list);
    ASSERT_EQ(quarn({"/i", "MODEMS.LST", "HOMEBBS"}, "Esc").status, 0);
  }
  void TearDown() override { remove_tree(home); }

  ProgramResult quarn(const std::vector<std::string>& args, const std::string& keys) {
    return run_program(kBin + "/quarn", args, home,
                       {"PROMPT=$p$g", "QUARN_SOUND=off", "QUARN_TERM_SIZE=80x25", "QUARN_CLOCK=1994-01-02 03:04:05"},
                       keys);
  }

  std::string home;
};

bool has(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

TEST_F(SearchRun, CommandLineSearchPagesForwardAndBack) {
  // 40 matches, 16 to a page: pages 1 and 2 are full, page 3 holds 8. F9 is read
  // (and dropped) by the scan before it reads the file.
  ProgramResult r = quarn({"modem"}, "F9 dump PgDn dump PgDn dump PgUp dump Ctrl-Home T dump Esc dump Ctrl-Q Y Y");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> s = split_screens(r.screens);
  ASSERT_GE(s.size(), 6u);
  EXPECT_TRUE(has(s[0], "FILE10.ZIP   A modem program number 0")) << s[0];
  EXPECT_TRUE(has(s[0], "FILE25.ZIP")) << s[0];
  EXPECT_FALSE(has(s[0], "FILE26.ZIP")) << s[0];
  EXPECT_FALSE(has(s[0], "Page")) << s[0];
  EXPECT_TRUE(has(s[0], "Tag   Untag   Lock   eXtract   Copy   View   Details")) << s[0];
  EXPECT_TRUE(has(s[1], "FILE26.ZIP") && has(s[1], "FILE41.ZIP") && has(s[1], "Page 2")) << s[1];
  // The last page: eight entries, "No more filenames".
  EXPECT_TRUE(has(s[2], "FILE49.ZIP") && has(s[2], "Page 3") && has(s[2], "No more filenames")) << s[2];
  EXPECT_FALSE(has(s[2], "FILE50.ZIP")) << s[2];
  // Back to page 2 from QuScreen.tmp, then to the first page, where T tags the
  // first entry (the diamond before its name).
  EXPECT_TRUE(has(s[3], "FILE26.ZIP") && has(s[3], "Page 2") && !has(s[3], "FILE49.ZIP")) << s[3];
  EXPECT_TRUE(has(s[4], "\u2666FILE10.ZIP") && has(s[4], " FILE11.ZIP")) << s[4];
  EXPECT_TRUE(has(s[5], "Matching Files  40 - Tagged Files   1")) << s[5];
  EXPECT_FALSE(file_exists(home + "/data/QuScreen.tmp"));
  EXPECT_FALSE(file_exists(home + "/data/QUSCREEN.TMP"));
}

TEST_F(SearchRun, NoMatchFromTheMenuAndEscDuringTheScan) {
  ProgramResult r = quarn({}, "S W \"zzzz\" Ctrl-Enter F9 dump Ctrl-Q Y");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> s = split_screens(r.screens);
  ASSERT_FALSE(s.empty());
  EXPECT_TRUE(has(s[0], "Text string was not found")) << s[0];

  // Esc before the first block asks; Yes stops with nothing found yet.
  r = quarn({"modem", "fax"}, "Esc dump Y dump Ctrl-Q Y");
  ASSERT_EQ(r.status, 0) << r.err;
  s = split_screens(r.screens);
  ASSERT_GE(s.size(), 2u);
  EXPECT_TRUE(has(s[0], "Key Hit. Abort?")) << s[0];
  EXPECT_TRUE(has(s[1], "Text string was not found")) << s[1];

  // Qualifier One from the command line: modem entries whose text also holds
  // "number 3" (numbers 3 and 30 to 39).
  r = quarn({"modem", "\"number 3\""}, "F9 dump Esc Ctrl-Q Y");
  ASSERT_EQ(r.status, 0) << r.err;
  s = split_screens(r.screens);
  ASSERT_FALSE(s.empty());
  EXPECT_TRUE(has(s[0], "FILE13.ZIP") && has(s[0], "FILE49.ZIP") && !has(s[0], "FILE14.ZIP")) << s[0];
}

}  // namespace
