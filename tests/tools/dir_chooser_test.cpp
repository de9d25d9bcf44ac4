// The directory chooser and the path check on a home made by quarn-setup (drive
// C: is the home, drive A: its floppy-a folder), with the headless kit.
#include "tools/dir_chooser.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/core/config.h"
#include "app/core/runstate.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "platform/dos/dos.h"
#include "platform/kit/form.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/window.h"
#include "tests/app/app_harness.h"
#include "tests/e2e/program_run.h"

namespace {

class DirChooser : public ::testing::Test {
 protected:
  void SetUp() override {
    app_test::make_home();
    dos_set_critical_handler(critical_error_prompt);
  }
  void TearDown() override {
    dos_set_critical_handler(nullptr);
    app_test::drop_home();
  }
  std::string cwd(int drive) {
    char out[80] = "";
    dos_getcwd(drive, out, sizeof out);
    return out;
  }
  int check(const std::string& typed, std::string* result) {
    char buf[CHECK_DIR_ROOM + 1];
    std::snprintf(buf, sizeof buf, "%s", typed.c_str());
    int rc = check_directory(buf, sizeof buf);
    *result = buf;
    return rc;
  }
  // Runs a one-field form with F2 bound to the chooser; returns the field.
  std::string edit(const std::string& start, const std::string& keys, app_test::WaitLog* log = nullptr) {
    app_test::start_keys(keys);
    if (log) log->install();
    int win = win_open(3, 10, 5, 60, 0, 0x1F, 0x1F);
    EXPECT_NE(win, 0);
    Form form;
    form_begin(&form, 0x1F, 0x70);
    char buf[41];
    std::snprintf(buf, sizeof buf, "%s", start.c_str());
    form_field(&form, 0, 1, buf, sizeof buf, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 'U', nullptr, 0);
    form_bind_key(&form, -1, KEY_F2, choose_directory);
    form_run(&form);
    win_close();
    std::string out = buf;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }
};

TEST_F(DirChooser, CheckGivesTheFullPathAndLeavesDirectoriesAsTheyWere) {
  ASSERT_EQ(mkdir((app_test::home() + "/x").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((app_test::home() + "/work/sub").c_str(), 0755), 0);
  ASSERT_EQ(dos_chdir("C:\\WORK"), DOS_OK);
  std::string full;
  EXPECT_EQ(check("\\x", &full), CHECK_DIR_OK);
  EXPECT_EQ(full, "C:\\X");
  EXPECT_EQ(check("sub", &full), CHECK_DIR_OK);  // relative to C:'s current directory
  EXPECT_EQ(full, "C:\\WORK\\SUB");
  EXPECT_EQ(check("c:..", &full), CHECK_DIR_OK);
  EXPECT_EQ(full, "C:\\");
  EXPECT_EQ(check("A:", &full), CHECK_DIR_OK);
  EXPECT_EQ(full, "A:\\");
  EXPECT_EQ(cwd(3), "\\WORK");
  EXPECT_EQ(dos_get_drive(), 2);

  EXPECT_EQ(check("C:\\NOSUCH", &full), CHECK_DIR_UNUSABLE);
  EXPECT_EQ(full, "C:\\NOSUCH");
  EXPECT_EQ(cwd(3), "\\WORK");
  show_status("");
  EXPECT_EQ(check("1:\\X", &full), CHECK_DIR_BAD_DRIVE);
  EXPECT_EQ(app_test::row(status_row).find("Invalid"), std::string::npos);
}

// A drive without its disk: Cancel in the critical-error prompt gives "Cancelled",
// and the current drive and directories are as before.
TEST_F(DirChooser, DriveWithoutDiskAnsweredCancel) {
  remove_tree(app_test::home() + "/floppy-a");
  app_test::start_keys("\"C\"");
  std::string full;
  EXPECT_EQ(check("A:\\", &full), CHECK_DIR_UNUSABLE);
  EXPECT_NE(app_test::row(status_row).find("Cancelled"), std::string::npos);
  EXPECT_EQ(critical_error, 0);
  EXPECT_EQ(dos_get_drive(), 2);
  EXPECT_EQ(cwd(3), "\\");
}

// A drive letter the drive table does not have: no prompt, "Invalid destination".
TEST_F(DirChooser, TypedPathOnAMissingDrive) {
  std::string full;
  show_status("");
  EXPECT_EQ(check("Q:\\FILES", &full), CHECK_DIR_UNUSABLE);
  EXPECT_EQ(full, "Q:\\FILES");
  EXPECT_NE(app_test::row(status_row).find("Invalid destination"), std::string::npos);
  EXPECT_EQ(dos_get_drive(), 2);
  EXPECT_EQ(cwd(3), "\\");
}

// F2 shows the seven directories of the configuration in their order.
TEST_F(DirChooser, ListHoldsTheConfiguredDirectories) {
  app_test::WaitLog log;
  edit("", "F2 Esc Enter", &log);
  ASSERT_FALSE(log.screens.empty());
  bool shown = false;
  for (const std::string& screen : log.screens) {
    // The screen of the open list (the status line keeps its text after it).
    if (screen.find("Choose a directory") == std::string::npos || screen.find("C:\\DOWNLOAD") == std::string::npos)
      continue;
    shown = true;
    size_t at = 0;
    for (const char* dir : {"C:\\WORK", "C:\\DOWNLOAD", "C:\\ARCHIVE", "C:\\LISTS", "C:\\QWK", "C:\\FILES",
                            "C:\\ARCHIVE"}) {
      at = screen.find(dir, at);
      ASSERT_NE(at, std::string::npos) << dir << "\n" << screen;
      at += std::strlen(dir);
    }
  }
  EXPECT_TRUE(shown);
}

TEST_F(DirChooser, ChooserTypesTheChoiceAndEscLeavesTheField) {
  EXPECT_EQ(edit("C:\\OLD", "F2 Esc Enter"), "C:\\OLD");
  EXPECT_EQ(edit("C:\\OLD", "F2 Down Enter"), setup_record.download_dir);
  // The last choice is preselected next time.
  EXPECT_EQ(edit("", "F2 Enter"), setup_record.download_dir);
  EXPECT_EQ(edit("", "F2 Down Down Down Down Down Enter"), options_record->xref_dir);
}

}  // namespace
