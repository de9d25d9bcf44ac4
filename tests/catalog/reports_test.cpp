// The catalogue reports over a small catalogue (tests/catalog/report_catalog.h)
// in a home made by quarn-setup: every report and option set compared byte for
// byte with its expected file in tests/fixtures/catalog/reports, the empty
// tables' messages, the reports leaving the tables untouched, the report options
// form, and the stem, sort-order and cross-reference rules on their own.
#include "catalog/reports.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/core/config.h"
#include "app/core/report_line.h"
#include "app/core/status.h"
#include "catalog/reports_sorted.h"
#include "catalog/reports_versions.h"
#include "catalog/reports_xref.h"
#include "engine/btree.h"
#include "engine/db.h"
#include "platform/kit/screen.h"
#include "tables/tables.h"
#include "tests/app/app_harness.h"
#include "tests/catalog/report_catalog.h"
#include "tests/e2e/program_run.h"

namespace {

using namespace report_test;

// The status line's message (from column 18).
std::string status_line() {
  const std::string row = app_test::row(scr_rows() - 1);
  return row.size() > 18 ? row.substr(18) : "";
}

// A host file with a local modification time.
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

// The files of the home's tables, to show that reports change none of them.
std::string table_bytes() {
  std::string all;
  for (const char* f : {"data/QUFILES.DB", "data/QUFILES.IDX", "catalog/QUCAT.DB", "catalog/QUCAT.IDX",
                        "catalog/QUVOL.DB", "catalog/QUVOL.IDX", "catalog/QUARC.DB", "catalog/QUARC.IDX"})
    all += std::string(f) + ":" + read_file(app_test::home() + "/" + f);
  return all;
}

class Reports : public ::testing::Test {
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
    report_options_reset();
  }
  void TearDown() override {
    report_options_reset();
    tables_close();
    app_test::drop_home();
  }

  // The report file in the work directory, its CR LF line ends checked and made
  // LF; "(none)" when it was not written.
  static std::string report(const std::string& name) {
    const std::string path = app_test::home() + "/work/" + name;
    if (!file_exists(path)) return "(none)";
    const std::string bytes = read_file(path);
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\n') {
        EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << name << ": a line end without CR at " << i;
        if (!text.empty() && text.back() == '\r') text.pop_back();
      }
      text += bytes[i];
    }
    return text;
  }

  // Compares a report with its expected file; a differing report is kept in
  // build/bin/report-actual for inspection.
  static void expect_report(const std::string& name, const std::string& expected) {
    const std::string got = report(name);
    const std::string want = read_file(fixture("reports/" + expected));
    EXPECT_EQ(got, want) << expected;
    if (got != want) {
      const std::string dir = std::string(QUARN_BIN_DIR) + "/report-actual";
      ::mkdir(dir.c_str(), 0755);
      write_file(dir + "/" + expected, got);
    }
  }
};

struct Case {
  const char* expected;
  const char* file;
  void (*run)();
};

void position_and_report_one_volume() {
  const char* key[3] = {"DISK 002   ", "", nullptr};
  ASSERT_EQ(db_find(catalog_db, ix_bbscatvf, key), 3);
  write_catalog_report(CATALOG_REPORT_ONE_VOLUME, "DISK 002   ");
}

void xref_homebbs() {
  const std::string h = app_test::home();
  put_file(h + "/download/PKZ250.ZIP", 300000, 1996, 3, 1);   // SHAREBBS only: listed
  put_file(h + "/download/FOO.ZIP", 1000, 1991, 2, 3);        // HOMEBBS offers it
  put_file(h + "/download/UNKNOWN.TXT", 900, 1994, 6, 1);     // not in the file table
  put_file(h + "/download/OLD.ZIP", 5000, 1985, 12, 31);      // before the date
  put_file(h + "/download/TINY.ZIP", 10, 1994, 6, 1);         // under the size
  put_file(h + "/UPLOAD/GAME14.ZIP", 270000, 1994, 1, 1);     // area 3, not on HOMEBBS
  EXPECT_EQ(write_cross_reference(1, XrefFilter{500, 860101}), 13);
}

const Case kCases[] = {
    {"filename.expected", "FILENAME.RPT", filename_report},
    {"filename-info.expected", "FILENAME.RPT", [] { report_options.include_info[0] = 'Y'; filename_report(); }},
    {"filename-quick.expected", "FILENAME.RPT", [] { report_options.quick[0] = 'Y'; filename_report(); }},
    {"filename-no-catalog-only.expected", "FILENAME.RPT",
     [] {
       report_options.include_catalog_only[0] = 'N';
       report_options.include_info[0] = 'Y';
       filename_report();
     }},
    {"volume.expected", "VOLUME.RPT", volume_report},
    {"volume-info.expected", "VOLUME.RPT", [] { report_options.include_info[0] = 'Y'; volume_report(); }},
    {"volume-one.expected", "VOLUME.RPT", position_and_report_one_volume},
    {"duplicate.expected", "MYQUARN.DUP", duplicate_report},
    {"duplicate-by-volume.expected", "MYQUARN.DUP",
     [] { report_options.duplicates_by_volume[0] = 'Y'; duplicate_report(); }},
    {"new-version.expected", "MYQUARN.NEW", new_version_report},
    {"bbs-version.expected", "MYQUARN.BBS", bbs_version_report},
    {"archive.expected", "MYQUARN.ARC", archive_report},
    {"multi-column.expected", "MYQUARN.COL", multi_column_report},
    {"multi-column-2-by-volume.expected", "MYQUARN.COL",
     [] {
       report_options.columns[0] = '2';
       report_options.columns_by_volume[0] = 'Y';
       multi_column_report();
     }},
    {"multi-column-5.expected", "MYQUARN.COL", [] { report_options.columns[0] = '5'; multi_column_report(); }},
    {"extension.expected", "MYQUARN.EXT", extension_report},
    {"date-descending.expected", "MYQUARN.DTE", date_report},
    {"date-ascending.expected", "MYQUARN.DTE", [] { report_options.date_order[0] = 'A'; date_report(); }},
    {"xref-homebbs.expected", "HOMEBBS.XRF", xref_homebbs},
    {"xref-none.expected", "SHAREBBS.XRF", [] { EXPECT_EQ(write_cross_reference(2, XrefFilter{99999999, 0}), 0); }},
};

TEST_F(Reports, EveryReportMatchesItsExpectedFile) {
  build_report_catalog();
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(tables_flush_all(), 1);
  const std::string before = table_bytes();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    report_options_reset();
    std::remove((app_test::home() + "/work/" + c.file).c_str());
    c.run();
    expect_report(c.file, c.expected);
  }
  // The sort file is gone, and no report changed a table.
  EXPECT_FALSE(file_exists(app_test::home() + "/work/@QUARN@.TMP"));
  ASSERT_EQ(tables_flush_all(), 1);
  EXPECT_TRUE(table_bytes() == before);
}

TEST_F(Reports, EmptyTablesWriteNothing) {
  struct Empty {
    void (*run)();
    const char* file;
    const char* status;
  } cases[] = {
      {filename_report, "FILENAME.RPT", "No filenames cataloged"},
      {volume_report, "VOLUME.RPT", "No filenames cataloged"},
      {duplicate_report, "MYQUARN.DUP", "No filenames cataloged"},
      {new_version_report, "MYQUARN.NEW", "No filenames cataloged"},
      {bbs_version_report, "MYQUARN.BBS", "No filenames cataloged"},
      {archive_report, "MYQUARN.ARC", "No internal archives cataloged"},
      {multi_column_report, "MYQUARN.COL", "No filenames cataloged"},
      {extension_report, "MYQUARN.EXT", ""},
      {date_report, "MYQUARN.DTE", ""},
      {cross_reference, "HOMEBBS.XRF", "No filenames cataloged"},
  };
  for (const Empty& c : cases) {
    SCOPED_TRACE(c.file);
    show_status("");
    c.run();
    EXPECT_FALSE(file_exists(app_test::home() + "/work/" + c.file));
    EXPECT_EQ(status_line(), c.status);
  }
  // One volume's report on an empty catalogue is its header alone.
  write_catalog_report(CATALOG_REPORT_ONE_VOLUME, "DISK 001   ");
  EXPECT_EQ(report("VOLUME.RPT"), "Quarn Catalog Report\n");
}

TEST_F(Reports, ReportOptionsFormEditsInPlaceAndEscPutsBack) {
  // Fields in order: information, quick, catalog only, columns, by volume,
  // duplicates by volume, date order.
  app_test::start_keys("y Down Down n Down 7 Down Down y Down \"A\" Ctrl-Enter");
  report_options_form();
  EXPECT_STREQ(report_options.include_info, "Y");
  EXPECT_STREQ(report_options.quick, "N");
  EXPECT_STREQ(report_options.include_catalog_only, "N");
  EXPECT_STREQ(report_options.columns, "7");
  EXPECT_STREQ(report_options.columns_by_volume, "N");
  EXPECT_STREQ(report_options.duplicates_by_volume, "Y");
  EXPECT_STREQ(report_options.date_order, "A");
  // Characters the masks refuse leave the fields alone (the date order takes
  // only A and D as typed); Esc restores every field.
  app_test::start_keys("n Down Down Down 0 x Down Down Down d Esc");
  report_options_form();
  EXPECT_STREQ(report_options.include_info, "Y");
  EXPECT_STREQ(report_options.columns, "7");
  EXPECT_STREQ(report_options.date_order, "A");
}

TEST(ReportRules, StemLengths) {
  struct Stem {
    const char* name;
    int new_version, bbs;
  } cases[] = {
      {"PKZ110", 3, 3}, {"PKZ204", 3, 3},   {"GAME12A", 4, 4}, {"README", 6, 6}, {"LHA213", 3, 3},
      {"ZIP2EXE", 7, 7}, {"12345", 2, 3},   {"AB1", 2, 3},     {"GAME", 4, 4},   {"A", 4, 4},
      {"V2", 4, 4},      {"X1Y2", 3, 3},    {"TOOL9Z", 4, 4},  {"NOTES.LST", 9, 9},
  };
  for (const Stem& c : cases) {
    EXPECT_EQ(version_stem_length(c.name, VERSION_STEM_NEW), c.new_version) << c.name;
    EXPECT_EQ(version_stem_length(c.name, VERSION_STEM_BBS), c.bbs) << c.name;
  }
}

int compare(BtCompare f, const char* a, const char* b) {
  return f(a, static_cast<int>(std::strlen(a)) + 1, b, static_cast<int>(std::strlen(b)) + 1);
}

TEST(ReportRules, SortKeyOrders) {
  struct Order {
    BtCompare f;
    const char* a;
    const char* b;
    int result;
  } cases[] = {
      {extension_key_compare, "ZZZ", "AAA.ARC", -1},      // no period first
      {extension_key_compare, "AAA.ZIP", "ZZZ.ARC", 1},   // by extension
      {extension_key_compare, "AAA.ZIP", "ZZZ.ZIP", -1},  // then by name
      {extension_key_compare, "B", "A", 1},
      {extension_key_compare, "FOO.ZIP", "foo.zip", 0},
      {extension_key_compare, "A.B", "A.BC", -1},
      {date_key_compare_descending, "130315 GAME12A", "060101 X", -1},
      {date_key_compare_descending, "060101 X", "130315 GAME12A", 1},
      {date_key_compare_descending, "130315 GAME12A", "130315 NOTES.LST", -1},
      {date_key_compare_ascending, "060101 X", "130315 GAME12A", -1},
      {date_key_compare_ascending, "130315 NOTES.LST", "130315 GAME12A", 1},
      {date_key_compare_ascending, "130315 FOO", "130315 FOO", 0},
  };
  for (const Order& c : cases) EXPECT_EQ(compare(c.f, c.a, c.b), c.result) << c.a << " / " << c.b;
}

TEST(ReportRules, CrossReferenceFilter) {
  const XrefFilter f{500, 860101};
  EXPECT_FALSE(xref_passes(f, stamp_of(1, 1986, 1, 1, 1000)));  // that day is left out
  EXPECT_TRUE(xref_passes(f, stamp_of(1, 1986, 1, 2, 1000)));
  EXPECT_TRUE(xref_passes(f, stamp_of(1, 1986, 1, 2, 500)));    // the minimum itself passes
  EXPECT_FALSE(xref_passes(f, stamp_of(1, 1994, 1, 2, 499)));
  // Years from 2000 count as 100 and up, so they pass any two-digit year.
  EXPECT_TRUE(xref_passes(XrefFilter{0, 991231}, stamp_of(1, 2001, 1, 1, 1)));
}

}  // namespace
