// Whole-program runs of the disk catalogue on a home made by quarn-setup whose
// drive A: is a folder declared as a 1.44 MB floppy in quarn.drives: the /a and
// /b batch switches with their exit codes and log lines, and the Catalog menu's
// items on key scripts, checked through the screens and the tables on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "engine/db.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_volume.h"
#include "platform/dos/drives.h"
#include "tables/tables.h"
#include "tables/values.h"
#include "tests/e2e/program_run.h"

namespace {

const std::string kBin = QUARN_BIN_DIR;
const std::string kFixtures = std::string(QUARN_SOURCE_DIR) + "/tests/fixtures/catalog/";

class CatalogRun : public ::testing::Test {
 protected:
  void SetUp() override {
    home = make_temp_dir("catalog-e2e");
    ASSERT_EQ(run_program(kBin + "/quarn-setup", {"init", home}, home, {}, "").status, 0);
    write_file(home + "/quarn.drives", "C: .\nA: floppy-a floppy=1.44M\n");
    write_file(home + "/floppy-a/ZLL117.ZIP", read_file(kFixtures + "archives/ZLL117.ZIP"));
    mkdir((home + "/floppy-a/PICS").c_str(), 0755);
    write_file(home + "/floppy-a/PICS/C64RS232.GIF", read_file(kFixtures + "images/C64RS232.GIF"));
  }
  void TearDown() override { remove_tree(home); }

  ProgramResult quarn(const std::vector<std::string>& args, const std::string& keys = "Esc",
                      std::vector<std::string> env = {}) {
    env.insert(env.end(), {"PROMPT=$p$g", "QUARN_SOUND=off", "QUARN_TERM_SIZE=80x25",
                           "QUARN_CLOCK=1994-03-07 14:05:09", "QUARN_HELPERS=" + kBin});
    return run_program(kBin + "/quarn", args, home, env, keys);
  }
  std::string log() { return read_file(home + "/work/QUARN.USE"); }
  // The label of the folder drive, through the DOS layer.
  std::string label() {
    DriveTable t;
    char err[200];
    EXPECT_EQ(drives_load(home, &t, err, sizeof err), 0) << err;
    EXPECT_EQ(dos_install_drives(t), 0);
    char text[12] = "";
    return dos_get_label(1, text) == DOS_OK ? std::string(text) : std::string("(none)");
  }
  void set_label(const char* text) {
    label();
    ASSERT_EQ(dos_set_label(1, text), DOS_OK);
  }
  // Record counts of the catalogue tables (catalogue, volume, archive).
  std::vector<long> counts() {
    DriveTable t;
    drives_default(home, &t);
    EXPECT_EQ(dos_install_drives(t), 0);
    EXPECT_EQ(db_init(8, 2048), 1);
    std::vector<long> n;
    for (const char* base : {"C:\\CATALOG\\QUCAT", "C:\\CATALOG\\QUVOL", "C:\\CATALOG\\QUARC"}) {
      Database* db = db_open(base);
      n.push_back(db ? tables_record_count(db) : -1);
    }
    db_shutdown();
    return n;
  }

  std::string home;
};

// /a: the disk is catalogued, its label logged, the program ends with 0; a disk
// without a label gets the label template first. /b without a drive B: and /a with
// an empty drive (the folder is gone) end with 73.
TEST_F(CatalogRun, BatchSwitchesAndTheirExitCodes) {
  ProgramResult r = quarn({"/A"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Thanks for using Quarn.\n");
  EXPECT_EQ(label(), "DISK 001   ");
  EXPECT_NE(log().find("Quarn started in batch mode\r\n"), std::string::npos);
  EXPECT_NE(log().find("  Cataloged DISK 001   \r\n"), std::string::npos) << log();
  EXPECT_EQ(counts(), (std::vector<long>{2, 1, 4}));
  std::vector<std::string> screens = split_screens(r.screens);
  ASSERT_FALSE(screens.empty());
  EXPECT_NE(screens.back().find("Quarn Automated Catalog"), std::string::npos);
  EXPECT_NE(screens.back().find("Catalog of DISK 001 complete"), std::string::npos)
      << screens.back();

  // Again: the same disk is brought up to date.
  write_file(home + "/floppy-a/NEW.TXT", "new");
  r = quarn({"-a"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(counts(), (std::vector<long>{3, 1, 4}));

  r = quarn({"/b"});
  EXPECT_EQ(r.status, 73) << r.err;
  EXPECT_EQ(r.out, "Exiting Quarn due to error.  Code 73\n\n");
  EXPECT_NE(log().find("  Catalog unsuccessful\r\n"), std::string::npos) << log();

  remove_tree(home + "/floppy-a");
  r = quarn({"/a"});
  EXPECT_EQ(r.status, 73) << r.err;
  EXPECT_EQ(counts(), (std::vector<long>{3, 1, 4}));
}

// Catalog Disk, Pseudonym Catalog and Uncatalog Disk from the menu.
TEST_F(CatalogRun, MenuItems) {
  set_label("MENUDISK");
  ProgramResult r = quarn({}, "c c Enter dump Esc \"Y\"");
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> screens = split_screens(r.screens);
  ASSERT_GE(screens.size(), 1u);
  EXPECT_NE(screens[0].find("Catalog update complete"), std::string::npos) << screens[0];
  EXPECT_EQ(counts(), (std::vector<long>{2, 1, 4}));

  r = quarn({}, "c p \"DISK 001\" Enter Enter dump Esc \"Y\"");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(counts(), (std::vector<long>{4, 2, 8}));

  r = quarn({}, "c u dump L dump \"MENUDISK\" Enter dump Esc \"Y\"");
  EXPECT_EQ(r.status, 0) << r.err;
  screens = split_screens(r.screens);
  ASSERT_GE(screens.size(), 3u);
  EXPECT_NE(screens[0].find("Select Floppy Drive or Label"), std::string::npos) << screens[0];
  EXPECT_NE(screens[1].find("Enter Volume Label"), std::string::npos) << screens[1];
  EXPECT_NE(screens[2].find("Files removed from catalog"), std::string::npos) << screens[2];
  EXPECT_EQ(counts(), (std::vector<long>{2, 1, 4}));
}

// On DOS 3.30 a disk catalogued before is recognised by its label only, so the
// program asks before it updates the catalogue.
TEST_F(CatalogRun, DosWithoutSerialNumbersAsks) {
  set_label("OLDDOS");
  ASSERT_EQ(quarn({"/a"}, "Esc", {"QUARN_DOS_VERSION=3.30"}).status, 0);
  write_file(home + "/floppy-a/MORE.TXT", "more");
  ProgramResult r = quarn({}, "c c Enter dump \"Y\" dump Esc \"Y\"", {"QUARN_DOS_VERSION=3.30"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> screens = split_screens(r.screens);
  ASSERT_GE(screens.size(), 2u);
  EXPECT_NE(screens[0].find("Update catalog for this disk?"), std::string::npos) << screens[0];
  EXPECT_NE(screens[0].find("Disk in drive A already indexed"), std::string::npos) << screens[0];
  EXPECT_NE(screens[1].find("Catalog update complete"), std::string::npos) << screens[1];
  EXPECT_EQ(counts(), (std::vector<long>{3, 1, 4}));
}

TEST_F(CatalogRun, CatalogOptionsForm) {
  ProgramResult r = quarn({}, "c o dump Esc Esc \"Y\"");
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> screens = split_screens(r.screens);
  ASSERT_GE(screens.size(), 1u);
  for (const char* text : {"Catalog Options", "Catalog Within Archives", "Extract Descriptions",
                           "Fill Options", "Update Quarn Catalog", "Create Volume Label",
                           "Perform Validity Check", "Mark Filled Files"})
    EXPECT_NE(screens[0].find(text), std::string::npos) << text;
}

}  // namespace
