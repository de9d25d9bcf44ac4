// Whole-program runs of the catalogue reports on the small catalogue of
// tests/catalog/report_catalog.h (made in the home by the test, then the tables
// closed): reports chosen from the menus and the report options form write the
// same files as the in-process runs; the cross reference's form and pick list;
// the fatal exits when a report file or the sort file cannot be created.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "app/core/config.h"
#include "tables/tables.h"
#include "tests/app/app_harness.h"
#include "tests/catalog/report_catalog.h"
#include "tests/e2e/program_run.h"

namespace {

using namespace report_test;

const std::string kBin = QUARN_BIN_DIR;

bool has(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

void put_file(const std::string& path, size_t size, int year, int month, int day) {
  write_file(path, std::string(size, 'x'));
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  utimbuf times{std::mktime(&tm), std::mktime(&tm)};
  ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
}

class ReportRun : public ::testing::Test {
 protected:
  void SetUp() override {
    app_test::make_home(home_settings());
    ::mkdir((app_test::home() + "/UPLOAD").c_str(), 0755);
    TableNames names;
    table_names_set(&names, setup_record.filedb_dir, setup_record.filedb_name, setup_record.catalog_dir,
                    setup_record.catalog_name, options_record->volume_table_name,
                    options_record->archive_table_name);
    ASSERT_EQ(tables_start(names), 0);
    app_test::start_keys("");
    build_report_catalog();
    tables_close();
  }
  void TearDown() override { app_test::drop_home(); }

  static ProgramResult quarn(const std::string& keys) {
    return run_program(kBin + "/quarn", {}, app_test::home(),
                       {"PROMPT=$p$g", "QUARN_SOUND=off", "QUARN_TERM_SIZE=80x25", "QUARN_CLOCK=1994-01-02 03:04:05"},
                       keys);
  }
  // A report in the work directory with its line ends made LF.
  static std::string report(const std::string& name) {
    std::string text;
    for (char c : read_file(app_test::home() + "/work/" + name))
      if (c != '\r') text += c;
    return text;
  }
  static std::string expected(const std::string& name) { return read_file(fixture("reports/" + name)); }
};

TEST_F(ReportRun, ReportsFromTheMenuAndTheOptionsForm) {
  // Filename Report; then "Duplicate by Volume" set in Report Options (the sixth
  // field) for the Duplicate Report; then the Extension Report.
  ProgramResult r = quarn(
      "c m f dump "
      "c m o Down Down Down Down Down \"Y\" dump Ctrl-Enter "
      "c m d c m e dump Ctrl-Q Y");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> s = split_screens(r.screens);
  ASSERT_GE(s.size(), 3u);
  EXPECT_TRUE(has(s[0], "Catalog made")) << s[0];
  EXPECT_TRUE(has(s[1], "Duplicate by Volume")) << s[1];
  EXPECT_TRUE(has(s[1], "Date Report Ascending/Descending")) << s[1];
  EXPECT_TRUE(has(s[2], "Extension report created")) << s[2];
  EXPECT_EQ(report("FILENAME.RPT"), expected("filename.expected"));
  EXPECT_EQ(report("MYQUARN.DUP"), expected("duplicate-by-volume.expected"));
  EXPECT_EQ(report("MYQUARN.EXT"), expected("extension.expected"));
  EXPECT_FALSE(file_exists(app_test::home() + "/work/@QUARN@.TMP"));
}

TEST_F(ReportRun, CrossReferenceFormAndPickList) {
  const std::string h = app_test::home();
  put_file(h + "/download/PKZ250.ZIP", 300000, 1996, 3, 1);
  put_file(h + "/download/FOO.ZIP", 1000, 1991, 2, 3);
  put_file(h + "/download/UNKNOWN.TXT", 900, 1994, 6, 1);
  put_file(h + "/download/OLD.ZIP", 5000, 1985, 12, 31);
  put_file(h + "/download/TINY.ZIP", 10, 1994, 6, 1);
  put_file(h + "/UPLOAD/GAME14.ZIP", 270000, 1994, 1, 1);
  // Minimum size 500 over the "0"; the date stays 01-01-86; HOMEBBS is the
  // first name of the pick list.
  ProgramResult r = quarn("d c dump \"500\" Enter Enter Enter Enter dump Enter dump Ctrl-Q Y");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> s = split_screens(r.screens);
  ASSERT_GE(s.size(), 3u);
  EXPECT_TRUE(has(s[0], "Minimum File Size") && has(s[0], "Exclude Files Before") && has(s[0], "mm dd yr") &&
              has(s[0], "Cross reference against"))
      << s[0];
  EXPECT_TRUE(has(s[0], "0       ") && has(s[0], "01-01-86")) << s[0];
  EXPECT_TRUE(has(s[1], "HOMEBBS") && has(s[1], "SHAREBBS") && has(s[1], "WCBOARD")) << s[1];
  EXPECT_TRUE(has(s[2], "Cross reference complete")) << s[2];
  EXPECT_EQ(report("HOMEBBS.XRF"), expected("xref-homebbs.expected"));

  // Esc in the pick list writes nothing.
  std::remove((h + "/work/HOMEBBS.XRF").c_str());
  r = quarn("d c Enter Enter Enter Enter Esc Ctrl-Q Y");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(file_exists(h + "/work/HOMEBBS.XRF"));
}

TEST_F(ReportRun, FilesThatCannotBeCreatedEndTheProgram) {
  const std::string work = app_test::home() + "/work";
  // A directory in the sort file's place: the report file is made, the sort
  // file is not.
  ASSERT_EQ(::mkdir((work + "/@QUARN@.TMP").c_str(), 0755), 0);
  ProgramResult r = quarn("c m t");
  EXPECT_EQ(r.status, 77) << r.err;
  EXPECT_TRUE(has(r.out, "Exiting Quarn due to error.  Code 77")) << r.out;
  ::rmdir((work + "/@QUARN@.TMP").c_str());

  remove_tree(work);
  r = quarn("c m f");
  EXPECT_EQ(r.status, 25) << r.err;
  EXPECT_TRUE(has(r.out, "Exiting Quarn due to error.  Code 25")) << r.out;
  r = quarn("d c Enter Enter Enter Enter Enter");
  EXPECT_EQ(r.status, 26) << r.err;
  EXPECT_TRUE(has(r.out, "Exiting Quarn due to error.  Code 26")) << r.out;
}

}  // namespace
