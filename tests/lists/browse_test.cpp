// The file database browser through the real program: a home made by
// quarn-setup, a file table and a disk catalogue written through the engine, the
// program run headless on key scripts from the Search menu's "Filename", and
// the screens and the tables read back.
#include "lists/browse.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/core/config.h"
#include "app/core/runstate.h"
#include "engine/db.h"
#include "tables/tables.h"
#include "tables/values.h"
#include "tests/app/app_harness.h"
#include "tests/e2e/program_run.h"

namespace {

const std::string kQuarn = std::string(QUARN_BIN_DIR) + "/quarn";

struct FileRecord {
  const char* name;  // stored name
  int ext;
  int source;
  const char* description;
  int conference;
};

// Sources: 1 HOMEBBS, 3 CDROM, 5 WCBOARD.
const FileRecord kFiles[] = {
    {"ALPHA", EXT_ZIP, 1, "first of all", 0},
    {"BETA", EXT_EXE, 5, "a tool from board five", 0},
    {"CHARLIE", EXT_ZIP, 3, "A game on the cd", 2},
    {"DELTA", EXT_ARJ, 5, "Another one from five", 0},
    {"ECHO", EXT_ZIP, 3, "Catalogued on a disk", 0},
};

struct Stored {
  bool found = false;
  std::string description;
  FileStamp stamp{};
  uint16_t set = 0;
};

class Browse : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }
  void TearDown() override {
    tables_close();
    app_test::drop_home();
  }

  void start(const std::vector<std::pair<std::string, std::string>>& settings) {
    app_test::make_home(settings);
    open_tables();
    for (const FileRecord& f : kFiles) put_file(f);
    // On disk DISK1: ECHO.ZIP (also in the file table) and FOXTROT.GIF (not).
    put_catalog("ECHO", EXT_ZIP, "DISK1      \\GAMES", " ");
    put_catalog("FOXTROT", EXT_GIF, "DISK1      \\", "640x480x256");
    put_volume("DISK1      ", 'A');
    tables_close();
  }

  void open_tables() {
    TableNames names;
    table_names_set(&names, setup_record.filedb_dir, setup_record.filedb_name, setup_record.catalog_dir,
                    setup_record.catalog_name, options_record->volume_table_name,
                    options_record->archive_table_name);
    ASSERT_EQ(tables_start(names), 0);
  }

  void put_file(const FileRecord& f) {
    char stamp[PACKED_STAMP_SIZE], set[PACKED_SOURCE_SET_SIZE];
    stamp_pack(FileStamp{15, static_cast<uint8_t>(f.ext), 3, 14, static_cast<uint8_t>(f.conference), 1000},
               stamp, sizeof stamp);
    pack_source_set(source_bit(f.source), set, sizeof set);
    const char* v[4] = {f.description, f.name, stamp, set};
    ASSERT_EQ(db_add(file_db, nullptr, v), 1);
  }

  void put_catalog(const char* name, int ext, const char* volume, const char* comment) {
    char stamp[PACKED_STAMP_SIZE];
    stamp_pack(FileStamp{2, static_cast<uint8_t>(ext), 1, 13, 0, 4321}, stamp, sizeof stamp);
    const char* v[6] = {name, volume, stamp, "", "", comment};
    ASSERT_EQ(db_add(catalog_db, nullptr, v), 1);
  }

  void put_volume(const char* key, char drive) {
    char stats[PACKED_VOLSTATS_SIZE], serial[PACKED_U32_SIZE];
    volstats_pack(VolumeStats{drive, 100000, 2, 1993, 2, 1}, stats, sizeof stats);
    pack_u32(0x12345678, serial, sizeof serial);
    const char* v[8] = {key, "", "00001", "000100000", stats, "", "00001", serial};
    ASSERT_EQ(db_add(volume_db, nullptr, v), 1);
  }

  // Runs the program; the script should leave it (Ctrl-Q "Y", and "Y" again
  // when tags are left).
  ProgramResult quarn(const std::string& keys) {
    return run_program(kQuarn, {}, app_test::home(),
                       {"PROMPT=$p$g", "QUARN_CLOCK=1994-03-07 14:05:09", "QUARN_TERM_SIZE=80x25",
                        "QUARN_SOUND=off", "QUARN_MOUSE=off"},
                       keys);
  }
  std::vector<std::string> screens(const std::string& keys) {
    ProgramResult r = quarn(keys);
    EXPECT_EQ(r.status, 0) << r.err;
    return split_screens(r.screens);
  }

  Stored stored(const char* name) {
    Stored s;
    open_tables();
    const char* key[2] = {name, nullptr};
    char buf[2048];
    const char* f[5] = {};
    if (db_find(file_db, ix_bbsfiles, key) == 2 && db_read(file_db, ix_bbsfiles, f, buf, sizeof buf) == 1) {
      s.found = true;
      s.description = f[0];
      stamp_unpack(f[2], &s.stamp);
      unpack_source_set(f[3], &s.set);
    }
    tables_close();
    return s;
  }

  std::string db_file() { return app_test::home() + "/data/QUFILES.DB"; }
};

// Row r of a snapshot (rows end in '\n').
std::string row_of(const std::string& screen, int r) {
  size_t at = 0;
  for (int i = 0; i < r && at != std::string::npos; ++i) {
    at = screen.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return "";
  return screen.substr(at, screen.find('\n', at) - at);
}

// The name shown in the browser's first row (screen row 3), and the status line.
std::string shown_name(const std::string& screen) {
  std::string r = row_of(screen, 3);
  size_t bar = r.find("\xE2\x94\x82");  // the frame's left edge, as UTF-8
  if (bar == std::string::npos) return "";
  std::string rest = r.substr(bar + 3);
  return rest.substr(0, rest.find(' '));
}
std::string status_of(const std::string& screen) { return row_of(screen, 24); }

const char kOpen[] = "s f ";            // Search, Filename
const char kLeave[] = " Esc Ctrl-Q \"Y\"";  // out of the browser and the program

TEST_F(Browse, StartsAtTheNextNameAndStaysAtBothEnds) {
  auto s = screens(std::string(kOpen) + "\"BZ\" Enter dump Up dump Up dump Up dump" +
                   " Down Down Down dump Down dump Down dump" + kLeave);
  ASSERT_GE(s.size(), 7u);
  EXPECT_EQ(shown_name(s[0]), "CHARLIE.ZIP") << s[0];
  EXPECT_EQ(shown_name(s[1]), "BETA.EXE");
  EXPECT_EQ(shown_name(s[2]), "ALPHA.ZIP");
  EXPECT_EQ(shown_name(s[3]), "ALPHA.ZIP");
  EXPECT_NE(status_of(s[3]).find("Top of file"), std::string::npos) << s[3];
  EXPECT_EQ(status_of(s[2]).find("Top of file"), std::string::npos);
  EXPECT_EQ(shown_name(s[4]), "DELTA.ARJ");
  EXPECT_EQ(shown_name(s[5]), "ECHO.ZIP");
  EXPECT_EQ(shown_name(s[6]), "ECHO.ZIP");
  EXPECT_NE(status_of(s[6]).find("End of file"), std::string::npos) << s[6];

  // The window and its rows: size and date, the sources, the conference's label,
  // the description with its first letter in upper case.
  const std::string& charlie = s[0];
  EXPECT_NE(row_of(charlie, 2).find(" Browse File Database "), std::string::npos) << charlie;
  EXPECT_NE(row_of(charlie, 3).find("CHARLIE.ZIP            1000      03-15-94"), std::string::npos) << charlie;
  EXPECT_NE(row_of(charlie, 4).find("BBS: CDROM"), std::string::npos);
  EXPECT_NE(row_of(charlie, 4).find("Area: 2"), std::string::npos);
  EXPECT_NE(row_of(charlie, 6).find("Description: A game on the cd"), std::string::npos);
  EXPECT_NE(row_of(charlie, 0).find("Tag   Untag   Edit   eXtract   Copy   View"), std::string::npos);
  EXPECT_NE(row_of(s[2], 6).find("Description: First of all"), std::string::npos);
  // A file the catalogue holds shows its disk.
  EXPECT_NE(row_of(s[5], 16).find("Cataloged on Disk DISK1      \\GAMES"), std::string::npos) << s[5];
}

TEST_F(Browse, AStartPastTheLastNameShowsTheLastEntry) {
  // A name typed with its extension starts at that file.
  auto s = screens(std::string(kOpen) + "\"ZZZ\" Enter dump Esc " + kOpen + "\"delta.arj\" Enter dump" + kLeave);
  ASSERT_GE(s.size(), 2u);
  EXPECT_EQ(shown_name(s[0]), "ECHO.ZIP");
  EXPECT_NE(status_of(s[0]).find("End of file"), std::string::npos) << s[0];
  EXPECT_EQ(shown_name(s[1]), "DELTA.ARJ");
}

TEST_F(Browse, InactiveSourcesAreSkippedBothWays) {
  // Only CDROM (source 3) active: BETA and DELTA (source 5) and ALPHA (1) are
  // passed over, the ends stay where they are.
  tables_close();
  app_test::drop_home();
  std::vector<std::pair<std::string, std::string>> flags;
  for (int i = 0; i < 16; ++i) flags.push_back({"active_flags[" + std::to_string(i) + "]", i == 2 ? "Y" : "N"});
  start(flags);
  auto s = screens("s b Ctrl-Enter f \"A\" Enter dump Down dump Down dump Up dump Up dump" + std::string(kLeave));
  ASSERT_GE(s.size(), 5u);
  EXPECT_EQ(shown_name(s[0]), "CHARLIE.ZIP") << s[0];
  EXPECT_EQ(shown_name(s[1]), "ECHO.ZIP");
  EXPECT_EQ(shown_name(s[2]), "ECHO.ZIP");
  EXPECT_NE(status_of(s[2]).find("End of file"), std::string::npos);
  EXPECT_EQ(shown_name(s[3]), "CHARLIE.ZIP");
  EXPECT_EQ(shown_name(s[4]), "CHARLIE.ZIP");
  EXPECT_NE(status_of(s[4]).find("Top of file"), std::string::npos) << s[4];
}

TEST_F(Browse, UncataloguedOnlySkipsCataloguedNames) {
  // Show All -> Show Catalog -> Show Uncat'd: ECHO (on DISK1) is passed over.
  auto s = screens("s s s f \"DELTA\" Enter dump Down dump" + std::string(kLeave));
  ASSERT_GE(s.size(), 2u);
  EXPECT_EQ(shown_name(s[0]), "DELTA.ARJ");
  EXPECT_EQ(shown_name(s[1]), "DELTA.ARJ");
  EXPECT_NE(status_of(s[1]).find("End of file"), std::string::npos) << s[1];
}

TEST_F(Browse, TaggingTogglingAndFilesNotCatalogued) {
  ProgramResult r = quarn(std::string(kOpen) + "\"ALPHA\" Enter t dump Down Space dump Space dump Up u dump" +
                          " x dump Esc Ctrl-Q dump \"Y\" dump \"Y\"");
  EXPECT_EQ(r.status, 0) << r.err;
  auto s = split_screens(r.screens);
  ASSERT_GE(s.size(), 7u);
  EXPECT_NE(row_of(s[0], 3).find("ALPHA.ZIP   \xE2\x99\xA6"), std::string::npos) << s[0];  // the tag mark
  EXPECT_NE(row_of(s[1], 3).find("BETA.EXE    \xE2\x99\xA6"), std::string::npos) << s[1];
  EXPECT_EQ(row_of(s[2], 3).find("\xE2\x99\xA6"), std::string::npos) << s[2];
  EXPECT_EQ(row_of(s[3], 3).find("\xE2\x99\xA6"), std::string::npos) << s[3];
  EXPECT_NE(status_of(s[4]).find("File not cataloged"), std::string::npos) << s[4];
  // ALPHA was tagged and untagged, BETA tagged and untagged: no tags are left,
  // so the program does not ask about them.
  EXPECT_EQ(s[6].find("Tags exists"), std::string::npos) << s[6];

  r = quarn(std::string(kOpen) + "\"ALPHA\" Enter Enter" + kLeave + " dump \"Y\"");
  EXPECT_EQ(r.status, 0) << r.err;
  s = split_screens(r.screens);
  ASSERT_GE(s.size(), 1u);
  EXPECT_NE(s[0].find("Tags exists.  Exit anyway?"), std::string::npos) << s[0];
}

TEST_F(Browse, CopyAndViewGoThroughTheCatalogue) {
  // ECHO.ZIP lies in \GAMES of DISK1, catalogued from A:. Copy asks for the disk
  // and a directory (work_dir is offered) and copies the file there.
  mkdir((app_test::home() + "/floppy-a/GAMES").c_str(), 0755);
  write_file(app_test::home() + "/floppy-a/GAMES/ECHO.ZIP", "the archive");
  ProgramResult r = quarn(std::string(kOpen) + "\"ECHO\" Enter c dump \"Y\" dump Enter dump" +
                          " Esc s s f \"F\" Enter v dump \"N\" dump" + kLeave);
  ASSERT_EQ(r.status, 0) << r.err;
  auto s = split_screens(r.screens);
  ASSERT_GE(s.size(), 5u);
  EXPECT_NE(status_of(s[0]).find("Copy file ECHO.ZIP"), std::string::npos) << s[0];
  EXPECT_NE(s[0].find("Disk DISK1 ready?"), std::string::npos) << s[0];
  EXPECT_NE(s[1].find("Directory"), std::string::npos) << s[1];
  EXPECT_NE(status_of(s[2]).find("Copied"), std::string::npos) << s[2];
  EXPECT_EQ(read_file(app_test::home() + "/work/ECHO.ZIP"), "the archive");
  EXPECT_EQ(shown_name(s[2]), "ECHO.ZIP");  // the browser goes on with the same entry
  // Over the catalogue, a file without a file-table entry is viewed the same way.
  EXPECT_NE(status_of(s[3]).find("View file FOXTROT.GIF"), std::string::npos) << s[3];
  EXPECT_EQ(shown_name(s[4]), "FOXTROT.GIF");
}

TEST_F(Browse, ExtractRunsTheUtilityAndTheBrowserGoesOn) {
  // Extracting runs PKUNZIP with the tables closed; afterwards the browser stands
  // on the same entry of the opened tables and moves on from it.
  const std::string games = app_test::home() + "/floppy-a/GAMES";
  mkdir(games.c_str(), 0755);
  write_file(games + "/readme.txt", "hello\n");
  ASSERT_EQ(std::system(("cd '" + games + "' && zip -q ECHO.ZIP readme.txt && rm readme.txt").c_str()), 0);
  ProgramResult r = quarn(std::string(kOpen) + "\"ECHO\" Enter x \"Y\" dump Up dump Down Down dump" + kLeave);
  ASSERT_EQ(r.status, 0) << r.err;
  auto s = split_screens(r.screens);
  ASSERT_GE(s.size(), 3u);
  EXPECT_EQ(read_file(app_test::home() + "/work/ECHO/README.TXT"), "hello\n");
  EXPECT_EQ(shown_name(s[0]), "ECHO.ZIP") << s[0];
  EXPECT_EQ(shown_name(s[1]), "DELTA.ARJ") << s[1];
  EXPECT_EQ(shown_name(s[2]), "ECHO.ZIP");
  EXPECT_NE(status_of(s[2]).find("End of file"), std::string::npos) << s[2];
}

TEST_F(Browse, EditingStoresAChangedDescriptionOnly) {
  // Leaving the editor with Esc, or saving it unchanged, writes nothing.
  struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, db_file().c_str(), old_times, 0), 0);
  ProgramResult r = quarn(std::string(kOpen) + "\"BETA\" Enter e \"x\" Esc e F7 e Ctrl-Enter" + kLeave);
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(stat(db_file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(stored("BETA").description, "a tool from board five");

  // A change is normalised (runs of blanks, a trailing full stop) and stored; the
  // entry shows it at once and keeps its stamp and sources.
  r = quarn(std::string(kOpen) + "\"BETA\" Enter e End \"   for  all.\" F7 dump" + kLeave);
  ASSERT_EQ(r.status, 0) << r.err;
  auto s = split_screens(r.screens);
  ASSERT_GE(s.size(), 1u);
  EXPECT_NE(row_of(s[0], 6).find("Description: A tool from board five for all"), std::string::npos) << s[0];
  ASSERT_EQ(stat(db_file().c_str(), &st), 0);
  EXPECT_NE(st.st_mtim.tv_sec, 1000000000);  // the record file was written this time
  Stored beta = stored("BETA");
  EXPECT_EQ(beta.description, "a tool from board five for all");
  EXPECT_EQ(beta.set, source_bit(5));
  EXPECT_EQ(beta.stamp.ext_code, EXT_EXE);
  EXPECT_EQ(beta.stamp.size, 1000u);

  // F3 then F7 empties it.
  ASSERT_EQ(quarn(std::string(kOpen) + "\"BETA\" Enter e F3 F7" + kLeave).status, 0);
  EXPECT_EQ(stored("BETA").description, "");
}

TEST_F(Browse, CataloguedOnlyWalksTheCatalogue) {
  // Show Catalog: the catalogue's files in name order. ECHO has its file-table
  // entry; FOXTROT.GIF has none.
  auto s = screens("s s f \"\" Enter dump Down dump t dump e F3 \"A picture\" F7 dump Down dump Up Up dump" +
                   std::string(kLeave));
  ASSERT_GE(s.size(), 6u);
  EXPECT_EQ(shown_name(s[0]), "ECHO.ZIP") << s[0];
  EXPECT_NE(row_of(s[0], 6).find("Description: Catalogued on a disk"), std::string::npos);
  EXPECT_NE(row_of(s[0], 16).find("Cataloged on Disk DISK1      \\GAMES"), std::string::npos);

  EXPECT_EQ(shown_name(s[1]), "FOXTROT.GIF") << s[1];
  EXPECT_NE(row_of(s[1], 3).find("FOXTROT.GIF            4321      01-02-93"), std::string::npos) << s[1];
  EXPECT_NE(row_of(s[1], 4).find("BBS:"), std::string::npos);
  EXPECT_NE(row_of(s[1], 6).find("Description: Description deleted"), std::string::npos);
  EXPECT_NE(row_of(s[1], 15).find("Resolution 640x480x256"), std::string::npos) << s[1];
  EXPECT_NE(row_of(s[1], 16).find("Cataloged on Disk DISK1      \\"), std::string::npos);
  EXPECT_NE(status_of(s[2]).find("Cannot tag - Record not in database"), std::string::npos) << s[2];

  // The edit adds it to the file table and the pair is shown.
  EXPECT_NE(status_of(s[3]).find("Record Added"), std::string::npos) << s[3];
  EXPECT_NE(row_of(s[3], 6).find("Description: A picture"), std::string::npos) << s[3];
  EXPECT_NE(row_of(s[3], 4).find("BBS:"), std::string::npos);
  EXPECT_EQ(shown_name(s[4]), "FOXTROT.GIF");
  EXPECT_NE(status_of(s[4]).find("End of catalog file"), std::string::npos) << s[4];
  EXPECT_EQ(shown_name(s[5]), "ECHO.ZIP");
  EXPECT_NE(status_of(s[5]).find("Top of catalog file"), std::string::npos) << s[5];

  Stored fox = stored("FOXTROT");
  ASSERT_TRUE(fox.found);
  EXPECT_EQ(fox.description, "A picture");
  EXPECT_EQ(fox.set, SOURCE_SET_UNKNOWN);
  EXPECT_EQ(fox.stamp, (FileStamp{2, EXT_GIF, 1, 13, 0, 4321}));
}

TEST_F(Browse, CatalogueEntryLeftUnchangedStaysDeleted) {
  auto s = screens("s s f \"F\" Enter e F7 dump" + std::string(kLeave));
  ASSERT_GE(s.size(), 1u);
  EXPECT_NE(row_of(s[0], 6).find("Description: Description deleted"), std::string::npos) << s[0];
  EXPECT_EQ(status_of(s[0]).find("Record Added"), std::string::npos);
  EXPECT_FALSE(stored("FOXTROT").found);
}

// Called with an empty file table (as the volume list may call it), the browser
// says so and opens nothing.
TEST(BrowseEmpty, NoRecordsInDatabase) {
  app_test::make_home();
  TableNames names;
  table_names_set(&names, setup_record.filedb_dir, setup_record.filedb_name, setup_record.catalog_dir,
                  setup_record.catalog_name, options_record->volume_table_name, options_record->archive_table_name);
  ASSERT_EQ(tables_start(names), 0);
  app_test::start_keys("Esc");
  browse_file_table("GAME.ZIP");
  EXPECT_NE(app_test::row(status_row).find("No records in database"), std::string::npos);
  EXPECT_EQ(app_test::screen_text().find("Browse File Database"), std::string::npos);
  EXPECT_FALSE(app_test::script_exhausted());
  tables_close();
  app_test::drop_home();
}

}  // namespace
