// The list import over a real file table in a home made by quarn-setup: merging,
// ranks, steal mode, the delete list, the report lists' lines, the counters,
// Create Record and the import options form.
#include "lists/import.h"

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>

#include "platform/kit/kit.h"

#include <cstring>
#include <string>
#include <vector>

#include "app/core/config.h"
#include "app/core/runstate.h"
#include "engine/btree.h"
#include "engine/db.h"
#include "lists/create_record.h"
#include "lists/import_options.h"
#include "platform/dos/machine.h"
#include "tables/tables.h"
#include "tables/values.h"
#include "tests/app/app_harness.h"
#include "tests/e2e/program_run.h"

namespace {

struct Stored {
  bool found = false;
  std::string description;
  FileStamp stamp{};
  uint16_t set = 0;
};

// One list line in the layout the reader takes: name, size, date, description.
std::string entry(const char* name, unsigned size, const char* date, const char* desc) {
  char line[200];
  std::snprintf(line, sizeof line, "%-12s  %7u  %-8s  %s\r\n", name, size, date, desc);
  return line;
}

class Import : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }
  void TearDown() override {
    tables_close();
    app_test::drop_home();
  }

  void start(const std::vector<std::pair<std::string, std::string>>& settings) {
    auto all = settings;
    all.push_back({"source_list_format[5]", "PCB"});
    all.push_back({"completion_sound", "0"});
    app_test::make_home(all);
    import_forget_words();
    build_source_table(setup_record.source_names);
    TableNames names;
    table_names_set(&names, setup_record.filedb_dir, setup_record.filedb_name, setup_record.catalog_dir,
                    setup_record.catalog_name, options_record->volume_table_name, options_record->archive_table_name);
    ASSERT_EQ(tables_start(names), 0);
    app_test::start_keys("");
    conference_number = 0;
    steal_mode = false;
    unconditional_import = 'N';
  }

  std::string home(const std::string& rel) { return app_test::home() + "/" + rel; }
  void list(const char* name, const std::string& text) { write_file(home("lists/") + name, text); }
  int import(int source, const char* pattern) { return import_file_list(source, "Filespec", "C:\\LISTS", pattern); }
  std::string work(const char* name) { return read_file(home("work/") + name); }

  Stored stored(const char* name) {
    Stored s;
    const char* key[2] = {name, nullptr};
    if (db_find(file_db, ix_bbsfiles, key) != 2) return s;
    char buf[4096];
    const char* f[5] = {};
    EXPECT_EQ(db_read(file_db, ix_bbsfiles, f, buf, sizeof buf), 1);
    s.found = true;
    s.description = f[0];
    EXPECT_EQ(stamp_unpack(f[2], &s.stamp), 1);
    EXPECT_EQ(unpack_source_set(f[3], &s.set), 1);
    return s;
  }

  void put(const char* name, const char* desc, uint16_t set) {
    char stamp[PACKED_STAMP_SIZE], packed[PACKED_SOURCE_SET_SIZE];
    FileStamp st{1, EXT_ZIP, 1, 13, 0, 10};
    stamp_pack(st, stamp, sizeof stamp);
    pack_source_set(set, packed, sizeof packed);
    const char* v[4] = {desc, name, stamp, packed};
    ASSERT_EQ(db_add(file_db, nullptr, v), 1);
  }
};

TEST_F(Import, NewEntriesAreStoredWithStampSourceAndAddedLines) {
  list("T1.LST", "Header line of the board\r\n" + entry("GAME.ZIP", 1234, "01-02-93", "A fine game") +
                     entry("README.1ST", 77, "12-31-99", "Read me first") +
                     entry("FOO.ZIPX", 5, "06-15-94", "Odd extension"));
  conference_number = 3;
  ASSERT_EQ(import(1, "T1.LST"), IMPORT_FINISHED);
  EXPECT_EQ(conference_number, 0);
  EXPECT_EQ(last_import_counts().added, 3u);

  Stored game = stored("GAME");
  ASSERT_TRUE(game.found);
  EXPECT_EQ(game.description, "A fine game");
  EXPECT_EQ(game.stamp, (FileStamp{2, EXT_ZIP, 1, 13, 3, 1234}));
  EXPECT_EQ(game.set, source_bit(1));
  EXPECT_TRUE(stored("README.1ST").found);
  Stored odd = stored("FOO.ZIPX");
  ASSERT_TRUE(odd.found);
  EXPECT_EQ(odd.stamp.ext_code, EXT_NONE);

  std::string added = work("ADDED.LST");
  EXPECT_EQ(added.rfind("C:\\LISTS\\T1.LST HOMEBBS ", 0), 0u) << added;
  EXPECT_NE(added.find("\r\nGAME.ZIP     A fine game\r\nREADME.1ST   Read me first\r\n"), std::string::npos) << added;
  // The tables were closed and opened again: the records are on disk.
  EXPECT_NE(file_db, nullptr);
  EXPECT_EQ(tables_record_count(file_db), 3);
  EXPECT_NE(work("QUARN.USE").find("\x10\x10 Added     3 Modified     0 Unchanged     0 Skipped     0"),
            std::string::npos);
}

// A request to end (SIGTERM) that arrives during an import is taken between two
// entries: the handler runs once, with the entry before it complete. (The
// program's handler ends the run; this one returns, so the import goes on.)
namespace ending {
int calls = 0;
long stored_when_called = -1;
void handler(int) {
  ++calls;
  stored_when_called = tables_record_count(file_db);
}
}  // namespace ending

TEST_F(Import, EndRequestIsTakenBetweenEntries) {
  list("T2.LST", entry("ONE.ZIP", 1, "01-02-93", "First") + entry("TWO.ZIP", 2, "01-02-93", "Second"));
  ending::calls = 0;
  kit_set_terminate_handler(ending::handler);
  raise(SIGTERM);
  ASSERT_EQ(import(1, "T2.LST"), IMPORT_FINISHED);
  kit_set_terminate_handler(nullptr);
  EXPECT_EQ(ending::calls, 1);
  EXPECT_EQ(ending::stored_when_called, 0);
  EXPECT_EQ(last_import_counts().added, 2u);
}

TEST_F(Import, SecondImportCountsDuplicatesAndCatalogEntriesAsModified) {
  const std::string text = entry("GAME.ZIP", 1234, "01-02-93", "A fine game") +
                           entry("TOOLKIT.EXE", 99, "03-04-93", "Handy tools");
  list("T1.LST", text);
  ASSERT_EQ(import(1, "T1.LST"), IMPORT_FINISHED);
  // The disk catalogue made this record before the list named it.
  put("DISKONLY", "catalog only", SOURCE_SET_UNKNOWN);
  list("T1.LST", text + entry("DISKONLY.ZIP", 10, "01-01-93", "Found on disk"));
  ASSERT_EQ(import(1, "T1.LST"), IMPORT_FINISHED);

  const ImportCounts& c = last_import_counts();
  EXPECT_EQ(c.added, 0u);
  EXPECT_EQ(c.duplicate_skips, 2u);
  EXPECT_EQ(c.modified, 1u);
  Stored disk = stored("DISKONLY");
  EXPECT_EQ(disk.description, "Found on disk");
  EXPECT_EQ(disk.set, source_bit(1));  // bit 15 cleared, the source's bit set
  EXPECT_EQ(work("DUPES.LST"),
            "GAME.ZIP    \x10 A fine game\r\n"
            "TOOLKIT.EXE \x10 Handy tools\r\n"
            "DISKONLY.ZIP  catalog only\r\n"
            "DISKONLY.ZIP\x10 Found on disk\r\n");
  // Nothing of the catalogue record was added to the added list's entries.
  std::string added = work("ADDED.LST");
  EXPECT_EQ(added.find("DISKONLY"), std::string::npos) << added;
}

TEST_F(Import, HigherRankReplacesTheStampLowerRankOnlyAddsItsBit) {
  list("FIVE.LST", entry("FOOBAR.ZIP", 100, "01-01-93", "Short one"));
  list("TWO.LST", entry("FOOBAR.ZIP", 200, "02-02-94", "A longer description of it"));
  ASSERT_EQ(import(5, "FIVE.LST"), IMPORT_FINISHED);
  ASSERT_EQ(import(2, "TWO.LST"), IMPORT_FINISHED);
  Stored s = stored("FOOBAR");
  EXPECT_EQ(s.set, source_bit(5) | source_bit(2));
  EXPECT_EQ(s.set, 0x0102);
  EXPECT_EQ(s.stamp.size, 200u);
  EXPECT_EQ(s.description, "A longer description of it");
  EXPECT_NE(work("ADDED.LST").find("FOOBAR.ZIP   \x10" "A longer description of it\r\n"), std::string::npos);

  list("BAR2.LST", entry("BARBAZ.ZIP", 300, "03-03-93", "From two"));
  list("BAR5.LST", entry("BARBAZ.ZIP", 400, "04-04-94", "From fiv"));
  ASSERT_EQ(import(2, "BAR2.LST"), IMPORT_FINISHED);
  ASSERT_EQ(import(5, "BAR5.LST"), IMPORT_FINISHED);
  s = stored("BARBAZ");
  EXPECT_EQ(s.set, 0x0102);
  EXPECT_EQ(s.stamp.size, 300u);
  EXPECT_EQ(s.description, "From two");
  EXPECT_EQ(last_import_counts().modified, 1u);
}

TEST_F(Import, EveryRewrittenRecordKeepsItsNewDescription) {
  // Each taken description is written in two steps around a step back of the
  // index; over a whole list, including its last name, no record may be left
  // with the bell placeholder or lose its place.
  std::string five, two;
  for (int i = 0; i < 300; ++i) {
    char name[16], shortd[32], longd[64];
    std::snprintf(name, sizeof name, "FILE%03d.ZIP", i);
    std::snprintf(shortd, sizeof shortd, "Short %d", i);
    std::snprintf(longd, sizeof longd, "A much longer description number %d", i);
    five += entry(name, 10, "01-01-93", shortd);
    two += entry(name, 20 + i, "02-02-94", longd);
  }
  list("FIVE.LST", five);
  list("TWO.LST", two);
  ASSERT_EQ(import(5, "FIVE.LST"), IMPORT_FINISHED);
  ASSERT_EQ(import(2, "TWO.LST"), IMPORT_FINISHED);
  EXPECT_EQ(last_import_counts().modified, 300u);
  EXPECT_EQ(tables_record_count(file_db), 300);
  for (int i = 0; i < 300; ++i) {
    char name[16], longd[64];
    std::snprintf(name, sizeof name, "FILE%03d", i);
    std::snprintf(longd, sizeof longd, "A much longer description number %d", i);
    Stored s = stored(name);
    ASSERT_TRUE(s.found) << name;
    EXPECT_EQ(s.description, longd) << name;
    EXPECT_EQ(s.stamp.size, 20u + i) << name;
  }
}

TEST_F(Import, DeleteListAndDescriptionWordsDiscardEntries) {
  tables_close();
  app_test::drop_home();
  start({{"keyword_list[0]", "adult"}, {"stop_words[0]", "utility"}});
  ASSERT_EQ(bt_insert(delete_list, "GONE", 4, 0, false), 1);
  list("D.LST", entry("GONE.ZIP", 1, "01-01-93", "Was deleted once") +
                    entry("NAUGHTY.ZIP", 2, "01-01-93", "Adult pictures here") +
                    entry("TOOLS.ZIP", 3, "01-01-93", "Adult utility pack") + entry("OLD.ZIP", 4, "01-01-79", "Too old") +
                    entry("PLAIN.ZIP", 5, "01-01-93", "Plain entry"));
  ASSERT_EQ(import(1, "D.LST"), IMPORT_FINISHED);
  const ImportCounts& c = last_import_counts();
  EXPECT_EQ(c.delete_skips, 1u);
  EXPECT_EQ(c.description_skips, 1u);
  EXPECT_EQ(c.date_skips, 1u);  // two-digit years below 80 are older than any exclude date
  EXPECT_EQ(c.added, 2u);
  EXPECT_FALSE(stored("GONE").found);
  EXPECT_FALSE(stored("NAUGHTY").found);
  EXPECT_TRUE(stored("TOOLS").found);  // the override word wins
  EXPECT_EQ(work("DISCARD.LST"), "-1 GONE.ZIP Was deleted once\r\n=1 NAUGHTY.ZIP Adult pictures here\r\n");
  EXPECT_NE(work("QUARN.USE").find("Added     2 Modified     0 Unchanged     0 Skipped     3"), std::string::npos);
}

TEST_F(Import, StealModeImprovesStoredDescriptionsOnly) {
  put("LONGNAME", "old", source_bit(1));
  list("S.LST", entry("LONGNAME.ZIP", 1, "01-01-93", "A much longer description") +
                    entry("MISSING.ZIP", 2, "01-01-93", "Not stored anywhere"));
  steal_mode = true;
  ASSERT_EQ(import(0, "S.LST"), IMPORT_FINISHED);
  steal_mode = false;
  const ImportCounts& c = last_import_counts();
  EXPECT_EQ(c.modified, 1u);
  EXPECT_EQ(c.added, 0u);
  EXPECT_EQ(c.description_skips, 1u);  // the file not found
  EXPECT_EQ(stored("LONGNAME").description, "A much longer description");
  EXPECT_EQ(stored("LONGNAME").set, source_bit(1));
  EXPECT_FALSE(stored("MISSING").found);
  EXPECT_EQ(work("DUPES.LST"), "  LONGNAME  old\r\n\x10 LONGNAME  A much longer description\r\n");
  EXPECT_FALSE(file_exists(home("work/ADDED.LST")));
}

TEST_F(Import, NothingMatchingOrNoBitDoesNotStart) {
  EXPECT_EQ(import(1, "NONE*.LST"), IMPORT_NOT_STARTED);
  EXPECT_NE(work("QUARN.USE").find("C:\\LISTS\\NONE*.LST not found"), std::string::npos);
  list("T.LST", entry("A.ZIP", 1, "01-01-93", "Some file"));
  EXPECT_EQ(import(16, "T.LST"), IMPORT_NOT_STARTED);
  EXPECT_EQ(import(-1, "T.LST"), IMPORT_NOT_STARTED);
  EXPECT_FALSE(file_exists(home("work/DISCARD.LST")));
}

TEST_F(Import, ListTypesChooseConversionQuestionOrNothing) {
  // Source 4 has list type AUT: each list is converted, read and its temporary
  // file deleted; a list without any layout is reported and the next one read.
  list("A1.LST", "Nothing here looks like a file list\r\n");
  list("A2.LST", "FILE100.ZIP    100  01-02-93  Converted entry\r\n");
  ASSERT_EQ(import(4, "A?.LST"), IMPORT_FINISHED);
  Stored s = stored("FILE100");
  ASSERT_TRUE(s.found);
  EXPECT_EQ(s.stamp.size, 100u);
  EXPECT_EQ(s.description, "Converted entry");
  EXPECT_EQ(s.set, source_bit(4));
  EXPECT_FALSE(file_exists(home("QUCBOARD.TM!")));
  EXPECT_NE(work("QUARN.USE").find("\x10\x10 No ZIP, GIF, LZH, or EXE found"), std::string::npos);
  // The added list's header names the list itself, not the converted file read.
  std::string added = work("ADDED.LST");
  EXPECT_EQ(added.rfind("C:\\LISTS\\A2.LST AUTOLIST ", 0), 0u) << added;
  EXPECT_EQ(added.find("QUCBOARD"), std::string::npos) << added;

  // Source 6 asks whether the list was converted: No ends the run, nothing read.
  std::snprintf(setup_record.source_list_format[6], sizeof setup_record.source_list_format[6], "ASK");
  list("Q1.LST", entry("ASKED.ZIP", 1, "01-01-93", "Only when converted"));
  app_test::start_keys("N");
  ASSERT_EQ(import(6, "Q1.LST"), IMPORT_FINISHED);
  EXPECT_FALSE(stored("ASKED").found);
  app_test::start_keys("Y");
  ASSERT_EQ(import(6, "Q1.LST"), IMPORT_FINISHED);
  EXPECT_TRUE(stored("ASKED").found);

  // Any other list type passes the file over; the type is taken as stored, so
  // "pcb" and "PCB " (four bytes) are other types too.
  list("Q2.LST", entry("PASSED.ZIP", 1, "01-01-93", "Never read"));
  for (const char* type : {"XYZ", "pcb", "PCB "}) {
    SCOPED_TRACE(type);
    std::memcpy(setup_record.source_list_format[6], type, 4);  // the whole slot
    ASSERT_EQ(import(6, "Q2.LST"), IMPORT_FINISHED);
    EXPECT_FALSE(stored("PASSED").found);
  }
}

// Lists the columns cannot read go to the further readers: a real FILES.BBS
// (names and descriptions only) imports every entry with size 0 and month 00,
// and the log says which reader read it; a list no reader can read says why.
TEST_F(Import, ListsOfOtherLayoutsAreImported) {
  list("FILES.BBS", read_file(std::string(QUARN_SOURCE_DIR) + "/tests/fixtures/lists/convert/FILES.BBS"));
  list("NOTES.TXT", "Nothing but words\r\nin this list\r\n");
  ASSERT_EQ(import(4, "*.*"), IMPORT_FINISHED);
  EXPECT_EQ(last_import_counts().added, 17u);
  Stored zip = stored("OS2CPM");
  ASSERT_TRUE(zip.found);
  EXPECT_EQ(zip.description, "Zipped verion of these files");
  EXPECT_EQ(zip.stamp, (FileStamp{0, EXT_ZIP, 0, 19, 0, 0}));
  EXPECT_EQ(zip.set, source_bit(4));
  EXPECT_EQ(stored("DESC.SDI").description, "unknown ");  // a description of one word gets its space
  EXPECT_TRUE(stored("UTLCALLS.DLL").found);
  EXPECT_FALSE(file_exists(home("QUCBOARD.TM!")));
  std::string log = work("QUARN.USE");
  EXPECT_NE(log.find("\x10\x10 17 entries read: name and description 17"), std::string::npos) << log;
  EXPECT_NE(log.find("\x10\x10 No entries read: No file names found in the 2 lines of the list"), std::string::npos)
      << log;
}

TEST_F(Import, NulReportListsWriteNothing) {
  std::snprintf(setup_record.duplicate_list, sizeof setup_record.duplicate_list, "NUL");
  std::snprintf(setup_record.added_list, sizeof setup_record.added_list, "nul");
  list("T.LST", entry("A.ZIP", 1, "01-01-93", "Some file"));
  ASSERT_EQ(import(1, "T.LST"), IMPORT_FINISHED);
  ASSERT_EQ(import(1, "T.LST"), IMPORT_FINISHED);
  EXPECT_EQ(last_import_counts().duplicate_skips, 1u);
  EXPECT_FALSE(file_exists(home("work/NUL")));
  EXPECT_FALSE(file_exists(home("work/nul")));
}

TEST_F(Import, PromptTakesNameAndSource) {
  list("P.LST", entry("PROMPTED.ZIP", 1, "01-01-93", "Through the prompt"));
  app_test::start_keys("\"P.LST\" Enter Down Enter");  // the second source, SHAREBBS
  prompt_import();
  Stored s = stored("PROMPTED");
  ASSERT_TRUE(s.found);
  EXPECT_EQ(s.set, source_bit(2));
  app_test::start_keys("\"NOPE.LST\" Enter");
  prompt_import();
  EXPECT_EQ(app_test::row(24).find("File not found", 18), 18u) << app_test::row(24);
}

TEST_F(Import, CreateRecordChecksAndAdds) {
  struct Case {
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"", "Filename blank"},
      {".ZIP", "Filename cannot begin with ."},
      {"A:B.ZIP", "Invalid character"},
      {"A\\B", "Invalid character"},
      {"NINECHARS.ZIP", "Filename too long"},
      {"A.B.C", "Filename contains more than one ."},
      {"A.ZIPS", "File extension too long"},
      {"A.", "No file extension given"},
      {"NINECHARS", "Filename too long"},
      {"  GAME.ZIP ", nullptr},
      {"README", nullptr},
  };
  for (const Case& c : cases) {
    const char* got = check_record_name(c.name, nullptr);
    EXPECT_STREQ(got ? got : "(ok)", c.message ? c.message : "(ok)") << c.name;
  }
  int pos = -1;
  check_record_name(" AB CD", &pos);
  EXPECT_EQ(pos, 3);
  EXPECT_STREQ(check_record_date(13, 1, 93), "Invalid month");
  EXPECT_STREQ(check_record_date(1, 32, 93), "Invalid date");
  EXPECT_EQ(check_record_date(1, 2, 93), nullptr);

  ASSERT_EQ(add_typed_record("GAME.ZIP", 1, 2, 93, 1, " A game "), 1);
  Stored s = stored("GAME");
  ASSERT_TRUE(s.found);
  EXPECT_EQ(s.stamp, (FileStamp{2, EXT_ZIP, 1, 13, 0, 1}));
  EXPECT_EQ(s.set, SOURCE_SET_UNKNOWN);
  EXPECT_EQ(s.description, "A game");
  EXPECT_EQ(add_typed_record("game.zip", 1, 2, 93, 1, "again"), 0);
}

// A duplicate check length of 0 typed on the form is used as 0: every stored
// name is then longer than it, so a longer description is taken.
TEST_F(Import, DuplicateCheckLengthZeroFromTheForm) {
  app_test::start_keys("Tab Tab Tab Tab Tab Tab Tab \"0\" Ctrl-Enter");
  edit_import_options();
  EXPECT_EQ(options_record->dup_check_length, 0);
  list("T1.LST", entry("GAME.ZIP", 1, "01-02-93", "Short"));
  list("T2.LST", entry("GAME.ZIP", 1, "01-02-93", "A longer description"));
  ASSERT_EQ(import(1, "T1.LST"), IMPORT_FINISHED);
  ASSERT_EQ(import(1, "T2.LST"), IMPORT_FINISHED);
  EXPECT_EQ(stored("GAME").description, "A longer description");
  EXPECT_EQ(last_import_counts().modified, 1u);
}

// F2 on the conference field lists the sixteen names; a typed letter finds a
// name by its first letter, and the choice becomes the conference.
TEST_F(Import, ConferencePickListShowsTheNames) {
  std::snprintf(options_record->conference_names[3], sizeof options_record->conference_names[3], "Utilities");
  app_test::start_keys("F2 \"u\" Enter Ctrl-Enter");
  app_test::WaitLog log;
  log.install();
  edit_import_options();
  EXPECT_EQ(conference_number, 3);
  std::string shown;
  for (const std::string& screen : log.screens)
    if (screen.find("Choose a conference") != std::string::npos) shown = screen;
  ASSERT_FALSE(shown.empty());
  for (const char* name : {"Main Board", "Not Defined", "Utilities"}) {
    size_t at = shown.find(name);
    ASSERT_NE(at, std::string::npos) << name << "\n" << shown;
    EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(shown[at - 2]))) << name << "\n" << shown;
  }
}

TEST_F(Import, OptionsFormRefusesConference16) {
  machine_clear_tone_log();
  app_test::start_keys("\"16\" Enter Ctrl-U \"7\" Enter Tab Tab \"95\" Enter Ctrl-Enter");
  edit_import_options();
  EXPECT_EQ(conference_number, 7);
  EXPECT_EQ(setup_record.exclude_year, 15);
  MachineTone tones[8];
  size_t n = machine_tone_log(tones, 8);
  ASSERT_GE(n, 2u);
  EXPECT_EQ(tones[0].divisor, 1208);
  EXPECT_EQ(tones[1].divisor, 1611);
}

}  // namespace
