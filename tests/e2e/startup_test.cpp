// Start-up, the command line and the exit routine, through the real program binary
// on a home made by quarn-setup.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/e2e/program_run.h"

namespace {

const std::string kQuarn = std::string(QUARN_BIN_DIR) + "/quarn";
const std::string kSetup = std::string(QUARN_BIN_DIR) + "/quarn-setup";

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    home = make_temp_dir("startup");
    ASSERT_FALSE(home.empty());
    ProgramResult r = run_program(kSetup, {"init", home}, home, {}, "");
    ASSERT_EQ(r.status, 0) << r.err;
  }
  void TearDown() override { remove_tree(home); }

  ProgramResult quarn(const std::vector<std::string>& args, const std::string& keys = "Esc \"Y\"",
                      std::vector<std::string> env = {}) {
    env.push_back("PROMPT=$p$g");
    env.push_back("QUARN_CLOCK=1994-03-07 14:05:09");
    return run_program(kQuarn, args, home, env, keys);
  }
  void set(const std::string& field, const std::string& value) {
    ProgramResult r = run_program(kSetup, {"set", field, value}, home, {}, "");
    ASSERT_EQ(r.status, 0) << r.err;
  }
  std::string log() { return read_file(home + "/work/QUARN.USE"); }

  std::string home;
};

TEST_F(Startup, InteractiveRunShowsTheFrameAndEndsOnEsc) {
  ProgramResult r = quarn({});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Thanks for using Quarn.\n");
  std::vector<std::string> screens = split_screens(r.screens);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_NE(screens[0].find("Quarn  V2.4    \u2502"), std::string::npos);
  EXPECT_NE(screens[0].find("14:05"), std::string::npos);
  EXPECT_NE(screens[0].find("\u2593\u2593\u2593"), std::string::npos);  // backdrop 178
}

// "/?" and any one-character argument show the help screen and end with 0 without
// the exit routine's message; two characters start a word search instead.
TEST_F(Startup, HelpScreenForSlashQuestionAndOneCharacter) {
  for (const char* arg : {"/?", "x"}) {
    ProgramResult r = quarn({arg}, "Esc \"Y\"");
    EXPECT_EQ(r.status, 0) << arg;
    EXPECT_EQ(r.out, "") << arg;
    std::vector<std::string> screens = split_screens(r.screens);
    ASSERT_EQ(screens.size(), 1u) << arg;
    EXPECT_NE(screens[0].find("Quarn Command Line Options"), std::string::npos);
    EXPECT_NE(screens[0].find("/o source destination         Create a description file"),
              std::string::npos);
  }
  ProgramResult r = quarn({"xy"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Thanks for using Quarn.\n");
  EXPECT_NE(r.screens.find("No records in database"), std::string::npos);
}

TEST_F(Startup, PromptOfOwnShellIsRefusedOnFiveCharacters) {
  ProgramResult r = quarn({}, "Esc \"Y\"", {"PROMPT=[Quar$p$g"});
  EXPECT_EQ(r.status, 30);
  EXPECT_EQ(r.out, "Cannot reload Quarn in Shell\n\n");
  r = quarn({}, "Esc \"Y\"", {"PROMPT=[Qua$p$g"});
  EXPECT_EQ(r.status, 0);
}

TEST_F(Startup, MemoryBelowSeventyThousandBytes) {
  ProgramResult r = quarn({}, "Esc \"Y\"", {"QUARN_CONV_MEMORY=69999"});
  EXPECT_EQ(r.status, 17);
  EXPECT_EQ(r.out, "Not enough memory for Quarn\n\n");
  r = quarn({}, "Esc \"Y\"", {"QUARN_CONV_MEMORY=70000"});
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(Startup, ConfigurationMissingOrShort) {
  std::string cfg = read_file(home + "/quarn.cfg");
  ASSERT_EQ(cfg.size(), 3158u);
  remove_tree(home + "/quarn.cfg");
  ProgramResult r = quarn({});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, "QUARN.CFG file not found.  Run QuSetup first.\n\n");
  write_file(home + "/quarn.cfg", cfg.substr(0, 3157));
  r = quarn({});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "Exiting Quarn due to error.  Code 3\n\n");
}

// Batch switches: argument checks and their codes, "/" read as "-", the switch
// compared without case, and the activity-log lines.
TEST_F(Startup, BatchSwitchArgumentChecks) {
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"-u", "a", "b"}, 22},        {{"/U"}, 22},
      {{"-i", "x.lst"}, 39},         {{"-i", "x.lst", "HOME", "0"}, 72},
      {{"-i", "x.lst", "HOME", "16"}, 72}, {{"-i", "c:\\lists\\", "HOME"}, 32},
      {{"-i", "x.lst", "NOSUCH"}, 38}, {{"-o", "a"}, 76},
      {{"-o", "missing.txt", "out.txt"}, 74}, {{"-z"}, 22},
      {{"w1", "w2", "w3", "w4", "w5"}, 22}, {{"/u", "nosuch"}, 23},
      {{"-4"}, 22},  // the description-file switch needs its directory
  };
  for (const Case& c : cases) {
    ProgramResult r = quarn(c.args);
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(r.status, c.code) << shown << r.err;
    EXPECT_EQ(r.out, "Exiting Quarn due to error.  Code " + std::to_string(c.code) + "\n\n")
        << shown;
  }
  std::string lines = log();
  EXPECT_NE(lines.find("94-03-07 14:05:09  Quarn started in batch mode\r\n"), std::string::npos);
  EXPECT_NE(lines.find("94-03-07 14:05:09  Exiting Quarn due to error.  Code 72\r\n"),
            std::string::npos);
  EXPECT_NE(lines.find("C:\\QWK\\nosuch.qwk not found"), std::string::npos) << lines;
}

// "-u": the packet in qwk_dir with ".qwk" unless the argument gives a directory or
// an extension; the source found by the packet's name whatever its case, also when
// the configured name is padded with blanks. A packet that is no archive ends with
// 71, so reaching 71 shows that the source matched.
TEST_F(Startup, PacketSwitchFindsThePacketAndItsSource) {
  set("source_names[1]", "MyBBS   ");
  ASSERT_EQ(mkdir((home + "/else").c_str(), 0755), 0);
  for (const char* f : {"/qwk/MYBBS.QWK", "/qwk/OTHER.QWK", "/else/MYBBS.PKT"}) write_file(home + f, "x");
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* logged;
  } cases[] = {
      {{"/U", "mybbs"}, 71, "Error in QWK package\r\n"},
      {{"-u", "C:\\ELSE\\MYBBS.PKT"}, 71, "Error in QWK package\r\n"},
      {{"-u", "C:\\ELSE\\MYBBS"}, 23, "C:\\ELSE\\MYBBS.qwk not found\r\n"},
      {{"-u", "other"}, 35, "other not a BBS name\r\n"},
      {{"-u", "C:\\QWK\\"}, 33, "Exiting Quarn due to error.  Code 33\r\n"},
  };
  for (const Case& c : cases) {
    remove_tree(home + "/work/QUARN.USE");
    ProgramResult r = quarn(c.args);
    EXPECT_EQ(r.status, c.code) << c.args[1] << r.err;
    EXPECT_NE(log().find(std::string("14:05:09  ") + c.logged), std::string::npos) << c.args[1] << log();
  }
}

TEST_F(Startup, UsageLogOffWritesNothing) {
  set("usage_log", "N");
  ProgramResult r = quarn({"-z"});
  EXPECT_EQ(r.status, 22);
  EXPECT_FALSE(file_exists(home + "/work/QUARN.USE"));
}

// A key script that runs out ends the run with 125 after the final snapshot.
TEST_F(Startup, ExhaustedKeyScriptEndsWith125) {
  ProgramResult r = quarn({}, "dump");
  EXPECT_EQ(r.status, 125);
  EXPECT_NE(r.err.find("key script exhausted"), std::string::npos);
  EXPECT_EQ(split_screens(r.screens).size(), 2u);
}

}  // namespace
