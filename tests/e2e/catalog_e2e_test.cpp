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

// Fill Floppy through the menu: the three files of 700,000, 700,000 and 50,000
// bytes go onto one 1.44 MB disk in B:, whose label the user types (Create Volume
// Label No); the box shows the estimate and the space left on the last disk.
TEST_F(CatalogRun, FillFloppyOntoOneDisk) {
  write_file(home + "/quarn.drives", "C: .\nA: floppy-a floppy=1.44M\nB: floppy-b floppy=1.44M\n");
  mkdir((home + "/floppy-b").c_str(), 0755);
  mkdir((home + "/SRC").c_str(), 0755);
  const std::string one(700000, '1'), two(700000, '2'), small(50000, 's');
  write_file(home + "/SRC/ONE.ZIP", one);
  write_file(home + "/SRC/TWO.ZIP", two);
  write_file(home + "/SRC/SMALL.TXT", small);
  ASSERT_EQ(run_program(kBin + "/quarn-setup", {"set", "fill_no_label", "1"}, home, {}, "").status, 0);
  ProgramResult r = quarn({}, R"(c f Ctrl-U "C:\SRC\*.*" Enter "B" Ctrl-Enter o dump Ctrl-U "FILLED" Enter dump Esc "Y")");
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> screens = split_screens(r.screens);
  ASSERT_GE(screens.size(), 2u);
  for (const char* text : {"Enter Volume Label", "Fill Floppies", "Current Disk (unlabeled)", "Total Bytes  1450000", "Disks Remaining        01",
                           "Space Left      6656 (last disk)", "Bytes Remaining         0"})
    EXPECT_NE(screens[0].find(text), std::string::npos) << text << "\n" << screens[0];
  EXPECT_NE(screens[1].find("Catalog of FILLED complete"), std::string::npos) << screens[1];
  EXPECT_EQ(read_file(home + "/floppy-b/ONE.ZIP"), one);
  EXPECT_EQ(read_file(home + "/floppy-b/TWO.ZIP"), two);
  EXPECT_EQ(read_file(home + "/floppy-b/SMALL.TXT"), small);
  EXPECT_EQ(counts(), (std::vector<long>{3, 1, 0}));
}

// Change Drive from A: (1.44 MB) to B: (720 KB): the estimate grows from one disk
// to three; with "Update Quarn Catalog" No the disk filled is neither labelled nor
// catalogued, and the box asks for the next one.
TEST_F(CatalogRun, FillFloppyChangeDriveWithoutCatalogue) {
  write_file(home + "/quarn.drives", "C: .\nA: floppy-a floppy=1.44M\nB: floppy-b floppy=720K\n");
  mkdir((home + "/floppy-b").c_str(), 0755);
  mkdir((home + "/SRC").c_str(), 0755);
  write_file(home + "/SRC/ONE.ZIP", std::string(700000, '1'));
  write_file(home + "/SRC/TWO.ZIP", std::string(700000, '2'));
  write_file(home + "/SRC/SMALL.TXT", std::string(50000, 's'));
  ASSERT_EQ(run_program(kBin + "/quarn-setup", {"set", "fill_no_update", "1"}, home, {}, "").status, 0);
  ProgramResult r = quarn({}, R"(c f Ctrl-U "C:\SRC\*.*" Ctrl-Enter dump c dump o dump a Esc "Y")");
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> screens = split_screens(r.screens);
  ASSERT_GE(screens.size(), 3u);
  EXPECT_NE(screens[0].find("Destination Drive      A"), std::string::npos) << screens[0];
  EXPECT_NE(screens[0].find("Disks Remaining        01"), std::string::npos) << screens[0];
  EXPECT_NE(screens[1].find("Destination Drive      B"), std::string::npos) << screens[1];
  EXPECT_NE(screens[1].find("Disks Remaining        03"), std::string::npos) << screens[1];
  EXPECT_NE(screens[2].find("Insert disk and continue?"), std::string::npos) << screens[2];
  EXPECT_NE(screens[2].find("Disks Used        01"), std::string::npos) << screens[2];
  EXPECT_NE(screens[2].find("Disks Remaining        02"), std::string::npos) << screens[2];
  EXPECT_EQ(read_file(home + "/floppy-b/ONE.ZIP"), std::string(700000, '1'));
  EXPECT_FALSE(file_exists(home + "/floppy-b/TWO.ZIP"));
  EXPECT_FALSE(file_exists(home + "/floppy-b/.quarn.label"));
  EXPECT_EQ(counts(), (std::vector<long>{0, 0, 0}));
}

}  // namespace
