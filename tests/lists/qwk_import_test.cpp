// The QWK new-files import on packets made here with the real zip and arj, run
// through the helper utilities: unpacking, the missing list, unknown packets, the
// source preselection and the menu entry.
#include "lists/qwk_import.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/core/config.h"
#include "app/core/runstate.h"
#include "engine/db.h"
#include "lists/import.h"
#include "platform/dos/machine.h"
#include "tables/tables.h"
#include "tables/values.h"
#include "tests/app/app_harness.h"
#include "tests/e2e/program_run.h"

namespace {

const char kList[] =
    "MYZ80111.ZIP   105339  05-22-93  Simeon's CP/M emulator for the PC\r\n"
    "ZFORAT.ARK      13312  08-29-92  A primer on Z-System software\r\n";

class Qwk : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QUARN_HELPERS", QUARN_BIN_DIR, 1);
    app_test::make_home({{"source_names[0]", "OTHER"}, {"source_names[1]", "MYBBS"}, {"completion_sound", "0"}});
    build_source_table(setup_record.source_names);
    TableNames names;
    table_names_set(&names, setup_record.filedb_dir, setup_record.filedb_name, setup_record.catalog_dir,
                    setup_record.catalog_name, options_record->volume_table_name, options_record->archive_table_name);
    ASSERT_EQ(tables_start(names), 0);
    app_test::start_keys("");
    scratch = app_test::home() + "/scratch";
    ASSERT_EQ(mkdir(scratch.c_str(), 0755), 0);
    write_file(scratch + "/NEWFILES.DAT", kList);
    write_file(scratch + "/MESSAGES.DAT", "messages of the packet\r\n");
  }
  void TearDown() override {
    tables_close();
    app_test::drop_home();
  }

  // Packs the named scratch files into qwk/NAME with a real archiver.
  void pack(const std::string& tool, const std::string& name, std::vector<std::string> members) {
    std::string target = app_test::home() + "/qwk/" + name;
    std::vector<std::string> args;
    if (tool == "zip") args = {"-q", target};
    if (tool == "arj") args = {"a", "-y", "-i", target};
    for (auto& m : members) args.push_back(m);
    ProgramResult r = run_program("/usr/bin/" + tool, args, scratch, {}, "");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    if (tool == "arj" && !file_exists(target)) std::rename((target + ".arj").c_str(), target.c_str());
    ASSERT_TRUE(file_exists(target));
  }

  bool stored(const char* name) {
    const char* key[2] = {name, nullptr};
    return db_find(file_db, ix_bbsfiles, key) == 2;
  }
  std::string status() { return app_test::row(24).substr(18 < app_test::row(24).size() ? 18 : 0); }
  bool new_files_left() { return file_exists(app_test::home() + "/work/NEWFILES.DAT"); }

  std::string scratch;
};

TEST_F(Qwk, ZipAndArjPacketsAreUnpackedImportedAndCleanedUp) {
  pack("zip", "MYBBS.QWK", {"MESSAGES.DAT", "NEWFILES.DAT"});
  EXPECT_EQ(batch_import_packet(2, "C:\\QWK\\MYBBS.QWK"), 0);
  EXPECT_TRUE(stored("MYZ80111"));
  EXPECT_TRUE(stored("ZFORAT.ARK"));
  EXPECT_FALSE(new_files_left());
  EXPECT_NE(read_file(app_test::home() + "/work/QUARN.USE").find("Unzipping from C:\\QWK\\MYBBS.QWK"),
            std::string::npos);

  pack("arj", "ARJBBS.QWK", {"NEWFILES.DAT"});
  ASSERT_EQ(unpack_new_files("c:\\qwk\\arjbbs.qwk"), 0);
  EXPECT_TRUE(new_files_left());
}

TEST_F(Qwk, PacketsWithoutListOrOfUnknownKindImportNothing) {
  pack("zip", "NOLIST.QWK", {"MESSAGES.DAT"});
  EXPECT_EQ(unpack_new_files("C:\\QWK\\NOLIST.QWK"), -2);
  EXPECT_EQ(status(), "Missing NEWFILES.DAT");
  EXPECT_EQ(batch_import_packet(1, "C:\\QWK\\NOLIST.QWK"), 31);

  write_file(app_test::home() + "/qwk/JUNK.QWK", std::string(300, '\x5a'));
  machine_clear_tone_log();
  EXPECT_EQ(unpack_new_files("C:\\QWK\\JUNK.QWK"), -1);
  EXPECT_EQ(status(), "Unknown archive type");
  MachineTone tones[4];
  ASSERT_EQ(machine_tone_log(tones, 4), 2u);
  EXPECT_EQ(tones[0].divisor, 1208);
  EXPECT_EQ(tones[1].divisor, 1611);
  EXPECT_EQ(batch_import_packet(1, "C:\\QWK\\JUNK.QWK"), 71);
  EXPECT_EQ(tables_record_count(file_db), 0);
}

TEST_F(Qwk, TheClosestSourceNameIsPreselected) {
  EXPECT_EQ(preselect_source("C:\\QWK\\MYBBS.QWK"), 2);
  EXPECT_EQ(preselect_source("C:\\QWK\\OTHER.QWK"), 1);
  EXPECT_EQ(preselect_source("mybbs.q01"), 2);
}

TEST_F(Qwk, MenuEntryPicksPacketAndPreselectedSource) {
  pack("zip", "MYBBS.QWK", {"NEWFILES.DAT"});
  // Esc at "Select BBS": nothing is imported and the unpacked list stays (it is
  // removed after an import only).
  app_test::start_keys("Enter Esc");
  import_qwk_packet();
  EXPECT_TRUE(new_files_left());
  EXPECT_EQ(tables_record_count(file_db), 0);
  EXPECT_EQ(status().find("Unzipping"), std::string::npos);  // the status line was cleared

  app_test::start_keys("Enter Enter");  // the only packet, the preselected source
  import_qwk_packet();
  ASSERT_TRUE(stored("MYZ80111"));
  const char* key[2] = {"MYZ80111", nullptr};
  ASSERT_EQ(db_find(file_db, ix_bbsfiles, key), 2);
  char buf[512];
  const char* f[5] = {};
  ASSERT_EQ(db_read(file_db, ix_bbsfiles, f, buf, sizeof buf), 1);
  uint16_t set = 0;
  unpack_source_set(f[3], &set);
  EXPECT_EQ(set, source_bit(2));
  EXPECT_FALSE(new_files_left());
}

}  // namespace
