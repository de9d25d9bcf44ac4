// Whole-program runs of the Tags and Describe menus and of the -4 and -o batch
// switches: key scripts in, exit codes, screens and the files written out.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/program_run.h"

namespace {

const std::string kBin = QUARN_BIN_DIR;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class TagsDescribeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    home = make_temp_dir("tags-e2e");
    ASSERT_EQ(run_program(kBin + "/quarn-setup", {"init", home}, home, {}, "").status, 0);
    std::string list;
    for (int i = 0; i < 6; ++i) {
      char line[120];
      std::snprintf(line, sizeof line, "%-12s  %7u  %-8s  A modem program number %d\r\n",
                    ("FILE" + std::to_string(10 + i) + ".ZIP").c_str(), 102400u, "01-02-93", i);
      list += line;
    }
    write_file(home + "/lists/MODEMS.LST", list);
    ASSERT_EQ(quarn({"/i", "MODEMS.LST", "HOMEBBS"}, "Esc").status, 0);
  }
  void TearDown() override { remove_tree(home); }

  // Batch jobs run headless as well: a job that waits for no key leaves "Esc".
  ProgramResult quarn(const std::vector<std::string>& args, const std::string& keys) {
    return run_program(kBin + "/quarn", args, home,
                       {"PROMPT=$p$g", "QUARN_SOUND=off", "QUARN_TERM_SIZE=80x25", "QUARN_CLOCK=1994-01-02 03:04:05"},
                       keys.empty() ? "Esc" : keys);
  }
  std::string file(const std::string& rel) { return read_file(home + "/" + rel); }

  std::string home;
};

TEST_F(TagsDescribeRun, TagViewAndRequestThroughTheMenus) {
  // Tag three results of a word search; View Tags; then the download request for
  // HOMEBBS (the first board), after which the set is empty.
  ProgramResult r = quarn({"modem"}, "F9 T T T Esc t v dump Esc t c Enter dump t v dump Ctrl-Q Y");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> s = split_screens(r.screens);
  ASSERT_GE(s.size(), 3u);
  EXPECT_TRUE(has(s[0], "Browse   Order   Save   Redraw")) << s[0];
  EXPECT_TRUE(has(s[0], "Filename        Size     Date    Quarn Source")) << s[0];
  EXPECT_TRUE(has(s[0], "FILE10.ZIP  \u2666  102400  01-02-93  HOMEBBS")) << s[0];
  EXPECT_TRUE(has(s[0], "FILE12.ZIP")) << s[0];
  EXPECT_FALSE(has(s[0], "FILE13.ZIP")) << s[0];
  // 307200 bytes at the default 1440 cps: 213 seconds.
  EXPECT_TRUE(has(s[0], "  3 Total bytes  307200  Download time (1440cps) 0:03:33")) << s[0];
  EXPECT_TRUE(has(s[1], "Added 3 file(s) to C:\\READER\\HOMEBBS.GET")) << s[1];
  EXPECT_TRUE(has(s[2], "No tags")) << s[2];
  EXPECT_EQ(file("reader/HOMEBBS.GET"), "Conference 0\r\nFILE10.ZIP\r\nFILE11.ZIP\r\nFILE12.ZIP\r\n");
}

TEST_F(TagsDescribeRun, DescribeMenuThroughTheProgram) {
  write_file(home + "/archive/FILE11.ZIP", "zip");
  write_file(home + "/archive/OTHER.ZIP", "zip");
  write_file(home + "/lists/NAMES.LST", "FILE12.ZIP\r\nNOTKNOWN.ZIP\r\n");
  // 4DOS Description with F2 (the archive directory is the chooser's third
  // entry); Input File List into the work directory; Ctrl-R's form.
  ProgramResult r = quarn({}, "d 4 Ctrl-U F2 Home Down Down Enter dump "
                              "d i \"C:\\LISTS\\NAMES.LST\" Enter \"NAMES.DSC\" Enter dump "
                              "Ctrl-R dump Esc Ctrl-Q Y");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> s = split_screens(r.screens);
  ASSERT_GE(s.size(), 3u);
  EXPECT_TRUE(has(s[0], "4DOS description created")) << s[0];
  EXPECT_EQ(file("archive/descript.ion"), "FILE11.ZIP A modem program number 1\r\n");
  EXPECT_TRUE(has(s[1], "Output file created")) << s[1];
  EXPECT_EQ(file("work/NAMES.DSC"), "FILE12.ZIP     102400  01-02-93  A modem program number 2\r\n");
  EXPECT_TRUE(has(s[2], "Option         Report      Quarn Info")) << s[2];
  EXPECT_TRUE(has(s[2], "Tag        Output to Disk")) << s[2];
}

TEST_F(TagsDescribeRun, FourSwitchWritesTheDescriptionFile) {
  write_file(home + "/download/FILE13.ZIP", "zip");
  EXPECT_EQ(quarn({"-4"}, "").status, 22);
  ProgramResult r = quarn({"/4", "C:\\DOWNLOAD"}, "");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(file("download/descript.ion"), "FILE13.ZIP A modem program number 3\r\n");
  // A directory that is not there: nothing is written, and the job still ends 0.
  r = quarn({"-4", "C:\\NOSUCH"}, "");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(file_exists(home + "/NOSUCH"));
  EXPECT_TRUE(has(file("work/QUARN.USE"), "Quarn started in batch mode"));
}

TEST_F(TagsDescribeRun, OutputSwitchChecksItsArgumentsAndItsFiles) {
  write_file(home + "/lists/NAMES.LST", "file14.zip\r\nnothing.zip\r\n");
  // Drive D: is the home once more: D:\LISTS\NAMES.LST is C:\LISTS\NAMES.LST.
  write_file(home + "/quarn.drives", file("quarn.drives") + "D: .\n");
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"-o", "C:\\LISTS\\NAMES.LST"}, 76},
      {{"-o", "C:\\LISTS\\NAMES.LST", "OUT.TXT", "MORE"}, 76},
      {{"-o", "C:\\LISTS\\NONE.LST", "C:\\WORK\\OUT.TXT"}, 74},
      {{"-o", "C:\\LISTS\\NAMES.LST", "C:\\NODIR\\OUT.TXT"}, 75},
      {{"/O", "C:\\LISTS\\NAMES.LST", "D:\\lists\\names.lst"}, 75},
  };
  for (const Case& c : cases) {
    ProgramResult r = quarn(c.args, "");
    EXPECT_EQ(r.status, c.status) << c.args.back() << "\n" << r.out;
  }
  EXPECT_EQ(file("lists/NAMES.LST"), "file14.zip\r\nnothing.zip\r\n");
  EXPECT_TRUE(has(file("work/QUARN.USE"), "Destination is the source file"));

  ProgramResult r = quarn({"-o", "C:\\LISTS\\NAMES.LST", "C:\\WORK\\OUT.TXT"}, "");
  EXPECT_EQ(r.status, 0) << r.out;
  r = quarn({"-o", "C:\\LISTS\\NAMES.LST", "C:\\WORK\\OUT.TXT"}, "");
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string entry = "FILE14.ZIP     102400  01-02-93  A modem program number 4\r\n";
  EXPECT_EQ(file("work/OUT.TXT"), entry + entry);
}

TEST_F(TagsDescribeRun, SameFileRefusalSaysWhy) {
  write_file(home + "/lists/NAMES.LST", "FILE14.ZIP\r\n");
  write_file(home + "/quarn.drives", file("quarn.drives") + "D: lists\n");
  ProgramResult r = quarn({"-o", "C:\\LISTS\\NAMES.LST", "D:\\NAMES.LST"}, "");
  EXPECT_EQ(r.status, 75);
  EXPECT_TRUE(has(r.out, "the destination is the source file")) << r.out;
  EXPECT_EQ(file("lists/NAMES.LST"), "FILE14.ZIP\r\n");
}

}  // namespace
