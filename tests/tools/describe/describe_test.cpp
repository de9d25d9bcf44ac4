// The description files over a real file table and catalogue in a home made by
// quarn-setup (drive C: is the home, A: its floppy-a folder): descript.ion for a
// directory, the listing of a list's names (Input File List), Describe Floppy,
// the report options form and the refusal to append to the file being read.
#include "tools/describe/describe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "app/core/config.h"
#include "app/core/report_line.h"
#include "app/core/runstate.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "engine/db.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_stream.h"
#include "platform/dos/drives.h"
#include "tables/tables.h"
#include "tables/values.h"
#include "tests/app/app_harness.h"
#include "tests/e2e/program_run.h"

namespace {

class Describe : public ::testing::Test {
 protected:
  void SetUp() override {
    app_test::make_home({{"completion_sound", "0"}});
    build_source_table(setup_record.source_names);
    TableNames names;
    table_names_set(&names, setup_record.filedb_dir, setup_record.filedb_name, setup_record.catalog_dir,
                    setup_record.catalog_name, options_record->volume_table_name, options_record->archive_table_name);
    ASSERT_EQ(tables_start(names), 0);
    app_test::start_keys("");
    report_options_reset();
  }
  void TearDown() override {
    tables_close();
    app_test::drop_home();
  }

  std::string home(const std::string& rel) { return app_test::home() + "/" + rel; }
  std::string status() { return app_test::row(status_row); }

  void put(const char* full_name, const char* desc, uint16_t set = source_bit(1)) {
    char stored[13];
    const int code = ext_split_name(full_name, stored, sizeof stored);
    char stamp[PACKED_STAMP_SIZE], packed[PACKED_SOURCE_SET_SIZE];
    stamp_pack(FileStamp{2, static_cast<uint8_t>(code), 3, 13, 0, 1000}, stamp, sizeof stamp);
    pack_source_set(set, packed, sizeof packed);
    const char* v[4] = {desc, stored, stamp, packed};
    ASSERT_EQ(db_add(file_db, nullptr, v), 1) << full_name;
  }
  void put_catalog(const char* full_name, const char* volume) {
    char stored[13];
    const int code = ext_split_name(full_name, stored, sizeof stored);
    char stamp[PACKED_STAMP_SIZE];
    stamp_pack(FileStamp{9, static_cast<uint8_t>(code), 9, 14, 0, 5555}, stamp, sizeof stamp);
    const char* v[6] = {stored, volume, stamp, "", "", ""};
    ASSERT_EQ(db_add(catalog_db, nullptr, v), 1);
  }
  // A host file with a fixed modification time (1994-05-06 12:00).
  void host_file(const std::string& rel, const std::string& bytes = "x") {
    write_file(home(rel), bytes);
    fix_time(rel);
  }
  void fix_time(const std::string& rel) {
    std::tm tm{};
    tm.tm_year = 94;
    tm.tm_mon = 4;
    tm.tm_mday = 6;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    utimbuf times{t, t};
    ASSERT_EQ(utime(home(rel).c_str(), &times), 0) << rel;
  }
  std::string cwd(int drive) {
    char out[80] = "";
    dos_getcwd(drive, out, sizeof out);
    return out;
  }
};

TEST_F(Describe, DescriptIonListsTheKnownOrdinaryFiles) {
  put("README.TXT", "read me first");
  put("GAME.ZIP", "a game with a description longer than forty characters, much longer");
  put("SECRET.ZIP", "hidden away");
  host_file("archive/README.TXT");
  host_file("archive/GAME.ZIP");
  host_file("archive/UNKNOWN.ZIP");
  host_file("archive/SECRET.ZIP");
  ASSERT_EQ(dos_set_attr("C:\\ARCHIVE\\SECRET.ZIP", DOS_ATTR_HIDDEN), DOS_OK);
  ASSERT_EQ(mkdir(home("archive/GAME.ZIP.D").c_str(), 0755), 0);

  setup_record.descript_width = 10;
  EXPECT_EQ(write_descript_ion("c:\\archive"), 0);
  EXPECT_EQ(read_file(home("archive/descript.ion")), "GAME.ZIP A game wit\r\nREADME.TXT Read me fi\r\n");
  unsigned attr = 0;
  ASSERT_EQ(dos_get_attr("C:\\ARCHIVE\\DESCRIPT.ION", &attr), DOS_OK);
  EXPECT_TRUE(attr & DOS_ATTR_HIDDEN);

  // Width 0 means 40, from then on; the hidden file of the last run is replaced.
  setup_record.descript_width = 0;
  EXPECT_EQ(write_descript_ion("C:\\ARCHIVE "), 0);
  EXPECT_EQ(setup_record.descript_width, 40);
  EXPECT_EQ(read_file(home("archive/descript.ion")),
            "GAME.ZIP A game with a description longer than fo\r\nREADME.TXT Read me first\r\n");
  EXPECT_NE(status().find("Creating 4DOS description"), std::string::npos);
  EXPECT_EQ(dos_get_drive(), 2);
  EXPECT_EQ(cwd(3), "\\");
}

TEST_F(Describe, DescriptIonRefusesADirectoryItCannotUse) {
  EXPECT_EQ(write_descript_ion("C:\\NOSUCH"), 1);
  EXPECT_NE(status().find("Invalid directory"), std::string::npos);
  // A read-only drive D: (write-protected): the directory is there, the file
  // cannot be made.
  ASSERT_EQ(mkdir(home("ro").c_str(), 0755), 0);
  write_file(home("ro/GAME.ZIP"), "x");
  put("GAME.ZIP", "A game");
  DriveTable t;
  char err[200] = "";
  ASSERT_EQ(drives_load(app_test::home(), &t, err, sizeof err), 0) << err;
  t.drives[3].kind = DRIVE_DIRECTORY;
  t.drives[3].host = home("ro");
  t.drives[3].readonly = true;
  ASSERT_EQ(dos_install_drives(t), DOS_OK);
  show_status("");
  EXPECT_EQ(write_descript_ion("D:\\"), 1);
  EXPECT_NE(status().find("Invalid directory"), std::string::npos);
  EXPECT_FALSE(file_exists(home("ro/descript.ion")));
}

TEST_F(Describe, ListingOfTheNamesOfAList) {
  put("GAME.ZIP", "a fine game");
  put("README.1ST", "read me");
  put_catalog("GAME.ZIP", "DISK 001   \\GAMES");
  write_file(home("lists/NAMES.LST"),
             "game.zip     1234  01-02-93  A game\r\n"
             " GAME.ZIP    a leading blank gives no name\r\n"
             "UNKNOWN.ZIP  not in the table\r\n"
             "README.1ST\r\n");
  for (char info : {'N', 'Y'}) {
    info_input_list[0] = info;
    DosStream* in = dos_stream_open("C:\\LISTS\\NAMES.LST", "r", nullptr);
    DosStream* out = dos_stream_open("C:\\WORK\\OUT.TXT", "w", nullptr);
    ASSERT_TRUE(in && out);
    EXPECT_EQ(list_to_descriptions(in, out), 2);
    const std::string pad(33, ' ');
    if (info == 'N') {
      EXPECT_EQ(read_file(home("work/OUT.TXT")),
                "GAME.ZIP         1000  03-02-93  A fine game\r\n"
                "README.1ST       1000  03-02-93  Read me\r\n");
    } else {
      // The file table's size and date, the catalogue's volume.
      EXPECT_EQ(read_file(home("work/OUT.TXT")),
                "GAME.ZIP         1000  03-02-93  Quarn Source: HOMEBBS \r\n" + pad +
                    "Cataloged   : DISK 001   \\GAMES\r\n" + pad + "A fine game\r\n"
                    "README.1ST       1000  03-02-93  Quarn Source: HOMEBBS \r\n" + pad + "Read me\r\n");
    }
  }
}

TEST_F(Describe, InputFileListFormPlacesTheDestinationAndRefusesTheSource) {
  put("GAME.ZIP", "a fine game");
  write_file(home("lists/NAMES.LST"), "GAME.ZIP\r\n");
  ASSERT_EQ(mkdir(home("out").c_str(), 0755), 0);
  struct Case {
    const char* dest;
    const char* host;  // where the listing lands, "" for none
    const char* status;
  } cases[] = {
      {"DESC.TXT", "work/DESC.TXT", "Output file created"},
      {"c:\\out\\desc.txt", "out/DESC.TXT", "Output file created"},
      {"C:\\OUT\\", "", "Invalid input filename"},
      {"C:\\NODIR\\X.TXT", "", "Invalid output filename"},
      // The list itself, through another path.
      {"..\\LISTS\\NAMES.LST", "", "Destination is the source file"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(dos_chdir("C:\\WORK"), DOS_OK);
    app_test::start_keys("Ctrl-U \"C:\\LISTS\\NAMES.LST\" Enter Ctrl-U \"" + std::string(c.dest) + "\" Enter");
    describe_input_list();
    EXPECT_NE(status().find(c.status), std::string::npos) << c.dest << ": " << status();
    if (c.host[0]) {
      EXPECT_EQ(read_file(home(c.host)), "GAME.ZIP         1000  03-02-93  A fine game\r\n") << c.dest;
    }
  }
  EXPECT_EQ(read_file(home("lists/NAMES.LST")), "GAME.ZIP\r\n");
  app_test::start_keys("Ctrl-U \"C:\\LISTS\\NONE.LST\" Enter Ctrl-U \"X.TXT\" Enter");
  describe_input_list();
  EXPECT_NE(status().find("Invalid filename"), std::string::npos);
  EXPECT_FALSE(file_exists(home("work/X.TXT")));
}

TEST_F(Describe, FloppyListingGoesDepthFirstWithHiddenEntries) {
  put("GAME.ZIP", "a fine game");
  put("INNER.TXT", "inside a directory");
  host_file("floppy-a/GAME.ZIP", "12345");
  host_file("floppy-a/ODD.BIN", "123");
  host_file("floppy-a/HID.ZIP", "1");
  ASSERT_EQ(dos_set_attr("A:\\HID.ZIP", DOS_ATTR_HIDDEN), DOS_OK);
  ASSERT_EQ(mkdir(home("floppy-a/SUB").c_str(), 0755), 0);
  host_file("floppy-a/SUB/INNER.TXT");
  ASSERT_EQ(mkdir(home("floppy-a/HDIR").c_str(), 0755), 0);
  host_file("floppy-a/HDIR/NOTSEEN.TXT");
  fix_time("floppy-a/HDIR");
  ASSERT_EQ(dos_set_attr("A:\\HDIR", DOS_ATTR_HIDDEN), DOS_OK);

  app_test::start_keys("Ctrl-U \"FLOPPY.TXT\" Enter Enter");
  describe_floppy();
  EXPECT_NE(status().find("Floppy disk description file created"), std::string::npos) << status();
  const std::string listing = read_file(home("work/FLOPPY.TXT"));
  EXPECT_EQ(listing,
            "INNER.TXT        1000  03-02-93  Inside a directory\r\n"
            "GAME.ZIP         1000  03-02-93  A fine game\r\n"
            "HDIR                0  05-06-94  Not in Quarn Catalog\r\n"
            "HID.ZIP             1  05-06-94  Not in Quarn Catalog\r\n"
            "ODD.BIN             3  05-06-94  Not in Quarn Catalog\r\n");
  EXPECT_EQ(dos_get_drive(), 2);
  EXPECT_EQ(cwd(1), "\\");

  // The file exists: only Yes appends.
  app_test::start_keys("Ctrl-U \"FLOPPY.TXT\" Enter N");
  describe_floppy();
  EXPECT_EQ(read_file(home("work/FLOPPY.TXT")), listing);
  app_test::start_keys("Ctrl-U \"FLOPPY.TXT\" Enter Y Enter");
  describe_floppy();
  EXPECT_EQ(read_file(home("work/FLOPPY.TXT")), listing + listing);
  app_test::start_keys("Ctrl-U \"\\\" Enter");
  describe_floppy();
  EXPECT_NE(status().find("No file specification specified"), std::string::npos);
}

TEST_F(Describe, FloppyListingOfAnEmptyDiskInADirectory) {
  ASSERT_EQ(mkdir(home("out").c_str(), 0755), 0);
  app_test::start_keys("Ctrl-U \"C:\\OUT\\EMPTY.TXT\" Enter Enter");
  describe_floppy();
  EXPECT_NE(status().find("Floppy disk description file created"), std::string::npos) << status();
  EXPECT_TRUE(file_exists(home("out/EMPTY.TXT")));
  EXPECT_EQ(read_file(home("out/EMPTY.TXT")), "");
}

TEST_F(Describe, ReportOptionsFormEditsTheFourOptions) {
  app_test::WaitLog log;
  app_test::start_keys("\"n\" Enter \"n\" Enter \"y\" Enter \"y\" Enter");
  log.install();
  report_info_options();
  EXPECT_TRUE(log.saw("Option         Report      Quarn Info"));
  EXPECT_TRUE(log.saw("Describe   Floppy Disk"));
  EXPECT_STREQ(info_output_list, "N");
  EXPECT_STREQ(info_tag_output, "N");
  EXPECT_STREQ(info_floppy, "Y");
  EXPECT_STREQ(info_input_list, "Y");
}

TEST_F(Describe, FourDosFormTakesTheChoosersDirectory) {
  put("GAME.ZIP", "a fine game");
  host_file("download/GAME.ZIP");
  // F2 in the field: the chooser's second entry is download_dir.
  app_test::start_keys("F2 Home Down Enter");
  describe_4dos();
  EXPECT_NE(status().find("4DOS description created"), std::string::npos) << status();
  EXPECT_EQ(read_file(home("download/descript.ion")), "GAME.ZIP A fine game\r\n");
  // The field starts with archive_dir each time; an empty field does nothing.
  app_test::WaitLog log;
  app_test::start_keys("Ctrl-U Enter");
  log.install();
  describe_4dos();
  EXPECT_TRUE(log.saw("Directory  C:\\ARCHIVE"));
  EXPECT_FALSE(file_exists(home("archive/descript.ion")));
}

}  // namespace
