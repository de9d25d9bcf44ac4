// The activity log: line format, appending in text mode, nothing at all when the
// log is switched off, and a failure that only reaches the status line.
#include "app/core/activity_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/core/config.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/kit/kit_text.h"

namespace fs = std::filesystem;

namespace {

std::string status_seen;
void record_status(const char* text) {
  status_seen = text;
}

class ActivityLog : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) /
            ("activity_log_test_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "work");
    DriveTable table;
    table.drives[2] = {DRIVE_DIRECTORY, root_.string()};
    table.current = 2;
    ASSERT_EQ(dos_install_drives(table), DOS_OK);
    std::memset(&setup_record, 0, sizeof setup_record);
    std::snprintf(setup_record.work_dir, sizeof setup_record.work_dir, "C:\\WORK");
    setup_record.usage_log = 'Y';
    KitDateTime t{1993, 7, 14, 9, 5, 3};
    kit_set_clock(&t);
    status_seen.clear();
    log_set_status_writer(record_status);
  }
  void TearDown() override {
    log_set_status_writer(nullptr);
    kit_set_clock(nullptr);
    fs::remove_all(root_);
  }
  std::string log_text() {
    std::ifstream in(root_ / "work" / "QUARN.USE", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::path root_;
};

TEST_F(ActivityLog, AppendsDatedLinesInTextMode) {
  EXPECT_EQ(log_activity("Quarn started in batch mode"), LOG_WRITTEN);
  KitDateTime t{2004, 12, 1, 23, 59, 58};
  kit_set_clock(&t);
  EXPECT_EQ(log_activity("Cataloged DISK 001"), LOG_WRITTEN);
  EXPECT_EQ(log_text(),
            "93-07-14 09:05:03  Quarn started in batch mode\r\n"
            "04-12-01 23:59:58  Cataloged DISK 001\r\n");
  EXPECT_EQ(status_seen, "");
}

TEST_F(ActivityLog, SwitchedOffWritesNothing) {
  setup_record.usage_log = 'N';
  EXPECT_EQ(log_activity("Quarn started in batch mode"), LOG_OFF);
  EXPECT_FALSE(fs::exists(root_ / "work" / "QUARN.USE"));
  // Any other letter (lower case 'n' included) keeps the log on.
  setup_record.usage_log = 'n';
  EXPECT_EQ(log_activity("x"), LOG_WRITTEN);
}

TEST_F(ActivityLog, OpenFailureOnlyShowsOnTheStatusLine) {
  std::snprintf(setup_record.work_dir, sizeof setup_record.work_dir, "C:\\NOSUCH");
  EXPECT_EQ(log_activity("lost"), LOG_OPEN_FAILED);
  EXPECT_EQ(status_seen, "Error opening QUARN.USE");
  EXPECT_FALSE(fs::exists(root_ / "NOSUCH"));
}

TEST(LogLine, FormatAndCut) {
  char line[400];
  EXPECT_EQ(format_log_line("93-07-14", "09:05:03", "Files deleted    12", line, sizeof line),
            std::strlen("93-07-14 09:05:03  Files deleted    12\n"));
  EXPECT_STREQ(line, "93-07-14 09:05:03  Files deleted    12\n");
  // Messages are cut at 255 characters; a line cut by the buffer keeps its end.
  std::string long_message(400, 'm');
  size_t n = format_log_line("93-07-14", "09:05:03", long_message.c_str(), line, sizeof line);
  EXPECT_EQ(n, 19u + 255u + 1u);
  EXPECT_EQ(line[n - 1], '\n');
  char small[24];
  n = format_log_line("93-07-14", "09:05:03", "a long message", small, sizeof small);
  EXPECT_EQ(n, sizeof small - 1);
  EXPECT_STREQ(small, "93-07-14 09:05:03  a l\n");
}

}  // namespace
