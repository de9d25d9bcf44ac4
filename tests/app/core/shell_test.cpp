// Shell entries, the extractor and the catalogue file actions run in the test
// process: real child programs (shell scripts standing for the entries' programs,
// the PKUNZIP helper on a ZIP made by zip), the tables through the test's own
// table set.
#include "app/core/shell.h"

#include <gtest/gtest.h>

#include "platform/kit/kit.h"
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/config.h"
#include "app/core/runstate.h"
#include "app/core/screen.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/screen.h"
#include "tables/values.h"
#include "tests/app/app_harness.h"
#include "tests/e2e/program_run.h"

namespace {

class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    app_test::make_home();
    app_test::install_tables(&tables);
    setenv("QUARN_HELPERS", QUARN_BIN_DIR, 1);
    comspec = nullptr;
    mkdir((app_test::home() + "/BIN").c_str(), 0755);
    out = app_test::home() + "/args.out";
    // Prints its working directory, then one argument a line.
    for (const char* name : {"ARGS", "RUN.BAT", "run.bat"}) {
      std::string path = app_test::home() + "/BIN/" + name;
      write_file(path, "#!/bin/sh\npwd > '" + out + "'\nfor a in \"$@\"; do echo \"$a\" >> '" +
                           out + "'; done\n");
      chmod(path.c_str(), 0755);
    }
  }
  void TearDown() override {
    unsetenv("QUARN_HELPERS");
    app_test::drop_home();
  }

  ShellEntry& entry(int n, const char* program, const char* params, const char* dir = "") {
    ShellEntry& e = options_record->shell_entries[n - 1];
    std::snprintf(e.title, sizeof e.title, "Entry %d", n);
    std::snprintf(e.program, sizeof e.program, "%s", program);
    std::snprintf(e.parameters, sizeof e.parameters, "%s", params);
    std::snprintf(e.directory, sizeof e.directory, "%s", dir);
    return e;
  }
  // The child's lines: working directory first, then its arguments.
  std::vector<std::string> child_lines() {
    std::vector<std::string> lines;
    std::string text = read_file(out), line;
    for (char c : text) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    return lines;
  }
  void current_file(const char* name, const char* volume, int code) {
    tables.has_current = true;
    std::snprintf(tables.current.filename, sizeof tables.current.filename, "%s", name);
    std::snprintf(tables.current.volume, sizeof tables.current.volume, "%s", volume);
    tables.current.ext_code = code;
    tables.has_volume = true;
    tables.volume_key = "DISK1      ";
    tables.volume.drive = 'C';
  }

  app_test::FakeTables tables;
  std::string out;
};

TEST_F(Shell, EntryParametersReachTheProgram) {
  mkdir((app_test::home() + "/DOCS").c_str(), 0755);
  write_file(app_test::home() + "/DOCS/README.TXT", "hello");
  current_file("README", "DISK1      \\DOCS", EXT_TXT);
  const std::string cat = app_test::home() + "/DOCS/README.TXT";
  struct Case {
    const char* program;
    const char* params;
    const char* keys;
    std::vector<std::string> args;
  } cases[] = {
      // Ten words: the first eight arrive.
      {"C:\\BIN\\ARGS", "a b c d e f g h i j", "", {"a", "b", "c", "d", "e", "f", "g", "h"}},
      // "$CATALOG$" in any case is the current catalogue file (after "Disk ... ready?").
      {"C:\\BIN\\ARGS", "$catalog$", "\"Y\"", {cat}},
      // Another word beside it: both passed as they stand.
      {"C:\\BIN\\ARGS", "word $CATALOG$", "", {"word", "$CATALOG$"}},
      // A batch file gets none of its parameters, only the catalogue path.
      {"C:\\BIN\\RUN.BAT", "x y", "Space", {}},
      {"C:\\BIN\\RUN.BAT", "$CATALOG$", "\"Y\" Space", {cat}},
      // A lower-case bat is run directly, with its parameters.
      {"C:\\BIN\\run.bat", "x y", "", {"x", "y"}},
  };
  for (const Case& c : cases) {
    std::remove(out.c_str());
    entry(3, c.program, c.params, "C:\\WORK");
    app_test::start_keys(c.keys);
    tables.shut_downs = tables.reopens = 0;
    int rc = run_shell(3);
    EXPECT_EQ(rc, 0) << c.program << " " << c.params;
    std::vector<std::string> lines = child_lines();
    ASSERT_FALSE(lines.empty()) << c.program << " " << c.params;
    EXPECT_EQ(lines[0], app_test::home() + "/work") << c.params;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), c.args)
        << c.program << " " << c.params;
    EXPECT_EQ(tables.shut_downs, 1);
    EXPECT_EQ(tables.reopens, 1);
    EXPECT_FALSE(app_test::script_exhausted()) << c.program << " " << c.params;
  }
}

TEST_F(Shell, MissingProgramAndUnknownNumbers) {
  entry(2, "C:\\BIN\\NOSUCH.EXE", "");
  app_test::start_keys("");
  EXPECT_EQ(run_shell(2), -1);
  EXPECT_NE(app_test::row(status_row).find("Error in function definition"), std::string::npos);
  EXPECT_EQ(tables.shut_downs, 0);
  // A working directory that cannot be entered: nothing runs, and the message is
  // on the screen that comes back.
  entry(2, "C:\\BIN\\ARGS", "", "C:\\NOSUCH");
  std::remove(out.c_str());
  EXPECT_EQ(run_shell(2), -1);
  EXPECT_FALSE(file_exists(out));
  EXPECT_NE(app_test::row(status_row).find("Could not change directory"), std::string::npos);
  EXPECT_EQ(tables.reopens, tables.shut_downs);
  // Numbers past the nine entries are not entries.
  tables.shut_downs = 0;
  EXPECT_EQ(run_shell(12), -1);
  EXPECT_EQ(tables.shut_downs, 0);
}

TEST_F(Shell, ListViewOnlyFlushesAndTheScreenComesBack) {
  entry(1, "C:\\BIN\\ARGS", "");
  app_test::start_keys("");
  scr_put_string(5, 5, "KEEP ME", 0x1E);
  catalog_list_viewed = true;
  EXPECT_EQ(run_shell(1), 0);
  catalog_list_viewed = false;
  EXPECT_EQ(tables.flushes, 1);
  EXPECT_EQ(tables.shut_downs, 0);
  EXPECT_EQ(tables.reopens, 0);
  EXPECT_EQ(app_test::text_at(5, 5, 7), "KEEP ME");
}

// The viewer (shell 20) gets the program and view_file, which is cleared after
// use; a second run without a file gives the viewer no argument at all.
TEST_F(Shell, ViewerShowsViewFileOnce) {
  write_file(app_test::home() + "/NOTE.TXT", "note");
  std::snprintf(options_record->viewer_dir, sizeof options_record->viewer_dir, "C:\\BIN");
  std::snprintf(options_record->viewer_name, sizeof options_record->viewer_name, "ARGS");
  app_test::start_keys("");
  view_file = "C:\\NOTE.TXT";
  EXPECT_EQ(run_shell(SHELL_VIEWER), 0);
  EXPECT_EQ(view_file, nullptr);
  std::vector<std::string> lines = child_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], app_test::home() + "/NOTE.TXT");
  std::remove(out.c_str());
  EXPECT_EQ(run_shell(SHELL_VIEWER), 0);
  EXPECT_EQ(child_lines().size(), 1u);  // the working directory only
}

// A viewer that is a batch file runs through the command interpreter like a
// batch entry, with the file to show after it, and the user is asked for a key
// before the screen comes back. That key is any key: a hot key does not run there
// (the tables are closed and the screen is the child's).
TEST_F(Shell, BatchViewerRunsThroughTheInterpreter) {
  write_file(app_test::home() + "/NOTE.TXT", "note");
  std::snprintf(options_record->viewer_dir, sizeof options_record->viewer_dir, "C:\\BIN");
  std::snprintf(options_record->viewer_name, sizeof options_record->viewer_name, "RUN.BAT");
  static int hot_runs;
  hot_runs = 0;
  kb_hotkey_set(KEY_F1, [](int) { ++hot_runs; });
  app_test::start_keys("F1");
  app_test::WaitLog log;
  log.install();
  view_file = "C:\\NOTE.TXT";
  EXPECT_EQ(run_shell(SHELL_VIEWER), 0);
  kb_hotkey_clear(KEY_F1);
  EXPECT_EQ(view_file, nullptr);
  std::vector<std::string> lines = child_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], app_test::home() + "/NOTE.TXT");
  EXPECT_TRUE(log.saw("Press any key to return to Quarn"));
  EXPECT_EQ(hot_runs, 0);
  EXPECT_FALSE(app_test::script_exhausted());
  EXPECT_EQ(tables.reopens, 1);
}

TEST(ShellWords, SplitKeepsEightWords) {
  char words[SHELL_MAX_ARGS][SHELL_WORD_SIZE];
  EXPECT_EQ(split_parameters("  one   two ", words), 2);
  EXPECT_STREQ(words[1], "two");
  EXPECT_EQ(split_parameters("1 2 3 4 5 6 7 8 9 10", words), 8);
  EXPECT_STREQ(words[7], "8");
  EXPECT_EQ(split_parameters("", words), 0);
}

TEST_F(Shell, ExtractorUnpacksARealZip) {
  const std::string src = app_test::home() + "/src";
  mkdir(src.c_str(), 0755);
  write_file(src + "/a.txt", "alpha\n");
  write_file(src + "/b.doc", "beta\n");
  ASSERT_EQ(std::system(("cd '" + src + "' && zip -q ../IN.ZIP a.txt b.doc").c_str()), 0);
  mkdir((app_test::home() + "/OUT").c_str(), 0755);
  app_test::start_keys("");
  int rc = run_extractor("C:\\IN.ZIP", "C:\\OUT", "*.*", EXT_ZIP);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(read_file(app_test::home() + "/OUT/A.TXT"), "alpha\n");
  EXPECT_EQ(read_file(app_test::home() + "/OUT/B.DOC"), "beta\n");
  // Not in archiver_dir: found through the helper directory, and said so.
  EXPECT_NE(app_test::row(status_row).find("Archive utility not found.  Using path."),
            std::string::npos);
}

// The helper's output is in the Extract Status window while it runs: every
// screen the backend is asked to show is kept and read afterwards.
namespace live {
const KitBackendOps* headless = nullptr;
std::string shown;
void show() {
  headless->show();
  shown += app_test::screen_text();
}
}  // namespace live

TEST_F(Shell, ExtractorShowsTheHelpersOutputLive) {
  const std::string src = app_test::home() + "/live";
  mkdir(src.c_str(), 0755);
  write_file(src + "/readme.txt", "hello\n");
  ASSERT_EQ(std::system(("cd '" + src + "' && zip -q ../LIVE.ZIP readme.txt").c_str()), 0);
  app_test::start_keys("");
  live::headless = kit_get_backend();
  ASSERT_NE(live::headless, nullptr);
  KitBackendOps watched = *live::headless;
  watched.show = live::show;
  live::shown.clear();
  kit_set_backend(&watched);
  EXPECT_EQ(run_extractor("C:\\LIVE.ZIP", "C:\\WORK", "*.*", EXT_ZIP), 0);
  kit_set_backend(live::headless);
  EXPECT_NE(live::shown.find("Extract Status"), std::string::npos) << live::shown;
  EXPECT_NE(live::shown.find("PKUNZIP: extracting from"), std::string::npos) << live::shown;
  EXPECT_NE(live::shown.find("Extracted: README.TXT"), std::string::npos) << live::shown;
  // The window is gone afterwards.
  EXPECT_EQ(app_test::screen_text().find("Extract Status"), std::string::npos);
}

TEST_F(Shell, ExtractorScanRulesAndTypes) {
  write_file(app_test::home() + "/x.zip", "not a zip");
  options_record->scan_archives = 1;
  std::snprintf(options_record->scan_dir, sizeof options_record->scan_dir, "C:\\NOSCAN");
  app_test::start_keys("");
  EXPECT_EQ(run_extractor("C:\\X.ZIP", "C:\\WORK", "*.*", EXT_ZIP), -1);
  EXPECT_NE(app_test::row(status_row).find("SCAN not found."), std::string::npos);
  // NEWFILES.DAT from a packet is never scanned: the helper's own code comes back.
  EXPECT_EQ(run_extractor("C:\\X.ZIP", "C:\\WORK", "NEWFILES.DAT", EXT_ZIP), 5);
  EXPECT_EQ(run_extractor("C:\\X.ZIP", "C:\\WORK", "*.*", EXT_GIF), 0);
  EXPECT_EQ(extractor_name(EXT_ARC), std::string("PKUNPAK.EXE"));
  EXPECT_EQ(extractor_name(EXT_LZH), std::string("LHA.EXE"));
  EXPECT_EQ(extractor_name(EXT_ZOO), nullptr);
}

TEST_F(Shell, CatalogFileActions) {
  app_test::start_keys("");
  char path[80] = "";
  EXPECT_EQ(catalog_file_action(path, sizeof path, ACTION_LOAD), 1);
  EXPECT_NE(app_test::row(status_row).find("No current catalog file"), std::string::npos);

  current_file("LOGO", "DISK1      \\", EXT_GIF);
  EXPECT_EQ(catalog_file_action(path, sizeof path, ACTION_EXTRACT), 0);
  EXPECT_NE(app_test::row(status_row).find("Invalid archive type"), std::string::npos);

  // Load: "Disk DISK1 ready?", then the path on the volume's drive.
  write_file(app_test::home() + "/LOGO.GIF", "GIF89a");
  app_test::start_keys("\"Y\"");
  EXPECT_EQ(catalog_file_action(path, sizeof path, ACTION_LOAD), 0);
  EXPECT_STREQ(path, "C:\\LOGO.GIF");
  app_test::start_keys("\"N\"");
  EXPECT_EQ(catalog_file_action(path, sizeof path, ACTION_LOAD), 1);

  current_file("GONE", "DISK1      \\SUB", EXT_ZIP);
  app_test::start_keys("\"Y\"");
  EXPECT_EQ(catalog_file_action(path, sizeof path, ACTION_LOAD), 1);
  EXPECT_NE(app_test::row(status_row).find("File not found"), std::string::npos);

  // Copy onto the same drive is refused.
  current_file("LOGO", "DISK1      \\", EXT_GIF);
  app_test::start_keys("\"Y\" Ctrl-U \"C:\\WORK\" Enter");
  EXPECT_EQ(catalog_file_action(path, sizeof path, ACTION_COPY), 0);
  EXPECT_NE(app_test::row(status_row).find("Cannot copy on same drive, YET"), std::string::npos);
}

// Extract makes work_dir\NAME and unpacks the archive there.
TEST_F(Shell, ExtractActionUnpacksIntoTheWorkDirectory) {
  const std::string src = app_test::home() + "/src";
  mkdir(src.c_str(), 0755);
  write_file(src + "/readme.txt", "read me\n");
  ASSERT_EQ(std::system(("cd '" + src + "' && zip -q ../PACK.ZIP readme.txt").c_str()), 0);
  current_file("PACK", "DISK1      \\", EXT_ZIP);
  app_test::start_keys("\"Y\"");
  EXPECT_EQ(catalog_file_action(nullptr, 0, ACTION_EXTRACT), 0);
  EXPECT_EQ(read_file(app_test::home() + "/work/PACK/README.TXT"), "read me\n");
}

TEST(ConsoleRules, ControlCharactersScrollAndWrap) {
  scr_clear(0x07);
  ConsoleWindow con{2, 10, 4, 19, 0x1F, 2, 10, 0};
  auto at = [](int r) { return app_test::text_at(r, 10, 10); };
  auto put = [&con](const char* text) { console_write(&con, text, std::strlen(text)); };
  // The bell is ignored; two back-spaces blank c and b; X goes over b.
  put("ab\x07" "c\b\bX\r\n");
  EXPECT_EQ(at(2), "aX        ");
  // The tab fills to column 8; "here" wraps after the right edge.
  put("TAB\there\r\n");
  EXPECT_EQ(at(2), "TAB     he");
  EXPECT_EQ(at(3), "re        ");
  // Twelve characters wrap after ten and scroll; a line feed alone keeps the column.
  put("123456789012\r\nab\nc");
  EXPECT_EQ(at(2), "12        ");
  EXPECT_EQ(at(3), "ab        ");
  EXPECT_EQ(at(4), "  c       ");
  EXPECT_EQ(con.lines, 6);
  EXPECT_EQ(scr_get_cell(4, 12).attr, 0x1F);
  EXPECT_EQ(app_test::text_at(2, 9, 1), " ");   // nothing left of the rectangle
  EXPECT_EQ(app_test::text_at(2, 20, 1), " ");  // nor right of it
  // A back-space at the left edge stays there.
  con.col = con.left;
  put("\b");
  EXPECT_EQ(con.col, 10);
}

}  // namespace
