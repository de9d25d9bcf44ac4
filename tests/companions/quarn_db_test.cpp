// quarn-db through its binary on a file table made by the engine: fields, indexes
// and records shown with packed values decoded; check on a sound table, on
// damaged ones (a missing index entry, a stray register entry, a broken record
// area) reporting where in words with a non-zero status; rebuild repairing them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/btree.h"
#include "engine/db.h"
#include "tables/tables.h"
#include "tables/values.h"
#include "tests/e2e/program_run.h"
#include "tests/engine/engine_test_util.h"

namespace {

const std::string kTool = std::string(QUARN_BIN_DIR) + "/quarn-db";

class QuarnDb : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(db_init(4, 2048), 1);
    const TableDef& def = table_def(TABLE_FILES);
    Database* db = db_create("C:\\QUFILES", def.page_size, def.fields);
    ASSERT_NE(db, nullptr);
    db_create_index(db, "bbsfiles", def.indexes[0].keys);
    struct Row {
      const char* name;
      const char* desc;
      uint32_t size;
      uint16_t set;
    } rows[] = {{"PKZ204G", "PKZIP 2.04g", 202574, 0x0001}, {"README.LST", "read me", 0x80, 0x8000},
                {"ARJ241", "ARJ 2.41", 0x00010000, 0x0101}};
    for (const Row& row : rows) {
      FileStamp st{7, static_cast<uint8_t>(std::strchr(row.name, '.') ? 0 : EXT_ZIP), 3, 14, 2, row.size};
      char stamp[PACKED_STAMP_SIZE], set[PACKED_SOURCE_SET_SIZE];
      stamp_pack(st, stamp, sizeof stamp);
      pack_source_set(row.set, set, sizeof set);
      const char* v[] = {row.desc, row.name, stamp, set, nullptr};
      ASSERT_EQ(db_add(db, nullptr, v), 1);
    }
    DbIndex* ix = db_index(db, "bbsfiles");
    const char* key[] = {"README.LST", nullptr};
    ASSERT_EQ(db_find(db, ix, key), 2);
    ASSERT_EQ(db_delete(db, ix), 1);  // leaves one free block
    ASSERT_EQ(db_close(db), 1);
    db_shutdown();
  }

  ProgramResult tool(const std::vector<std::string>& args) { return run_program(kTool, args, drive.dir(), {}, ""); }
  std::string base() { return drive.dir() + "/QUFILES"; }

  // Changes the index file through the engine's own cursor calls.
  template <typename F>
  void with_index(F f) {
    ASSERT_EQ(bt_init(4, 2048), 1);
    BtCursor* cur = bt_open("C:\\QUFILES.IDX", bt_compare_bytes);
    ASSERT_NE(cur, nullptr);
    f(cur);
    bt_close(cur);
    bt_shutdown();
  }

  TempDrive drive;
};

TEST_F(QuarnDb, ShowsFieldsIndexesAndDecodedRecords) {
  ProgramResult r = tool({"fields", base() + ".DB"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("4 fields, the file database"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  2  Version 1.0 ID   file stamp"), std::string::npos) << r.out;
  r = tool({"indexes", base()});
  EXPECT_NE(r.out.find("  1  bbsfiles         filename"), std::string::npos) << r.out;
  r = tool({"dump", base(), "bbsfiles"});
  EXPECT_EQ(r.status, 0) << r.err;
  // In name order, stamps and source sets decoded.
  size_t arj = r.out.find("\"ARJ241\""), pkz = r.out.find("\"PKZ204G\"");
  ASSERT_NE(arj, std::string::npos) << r.out;
  EXPECT_LT(arj, pkz);
  EXPECT_NE(r.out.find("date 1994-03-07, extension ZIP (code 1), conference 2, size 65536"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("sources 1, 2 (0x0101)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2 records"), std::string::npos);
  r = tool({"dump", base(), "nosuch"});
  EXPECT_NE(r.status, 0);
}

TEST_F(QuarnDb, CheckFindsDamageInWordsAndRebuildRepairs) {
  ProgramResult r = tool({"check", base()});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "no problems found\n");
  // The program's change marker beside the table is named.
  drive.write("QUFILES.OPN", {});
  r = tool({"check", base()});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.rfind("QUFILES.OPN is there: the program has the table open, or it ended while it changed", 0), 0u)
      << r.out;
  std::remove(drive.host("QUFILES.OPN").c_str());

  struct Damage {
    const char* what;
    void (*apply)(BtCursor*);
    const char* expect;
  } cases[] = {
      {"missing index entry",
       [](BtCursor* cur) {
         uint32_t addr = 0;
         uint8_t k = 1;
         ASSERT_EQ(bt_find(cur, &k, 1, &addr), 3);
         char key[64] = {};
         int len = 0;
         bt_key_length(cur, &len);
         bt_key(cur, key, sizeof key);
         ASSERT_EQ(bt_delete(cur, key, len, addr), 1);
       },
       "index \"bbsfiles\": no entry for the record at"},
      {"stray register entry",
       [](BtCursor* cur) {
         uint8_t key[5] = {0xFE, 0, 0, 0, 48};
         ASSERT_EQ(bt_insert(cur, key, 5, 20, false), 1);
       },
       "free-space register: the offset entry of 48 (20 bytes) overlaps the record at"},
      {"lost free block",
       [](BtCursor* cur) {
         uint8_t k = 0xFE;
         uint32_t addr = 0;
         ASSERT_EQ(bt_find(cur, &k, 1, &addr), 3);
         char key[8] = {};
         bt_key(cur, key, 5);
         ASSERT_EQ(bt_delete(cur, key, 5, addr), 1);
       },
       "has no offset entry"},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    with_index(d.apply);
    r = tool({"check", base()});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(d.expect), std::string::npos) << r.out;
    r = tool({"rebuild", base()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("from the old catalogue"), std::string::npos) << r.out;
    r = tool({"check", base()});
    EXPECT_EQ(r.out, "no problems found\n");
  }

  // A damaged index file header: rebuild falls back on the known table.
  std::vector<uint8_t> idx = drive.read("QUFILES.IDX");
  idx[24] ^= 0xFF;
  drive.write("QUFILES.IDX", idx);
  r = tool({"check", base()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("its header check word is wrong"), std::string::npos) << r.out;
  r = tool({"rebuild", base()});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("index definitions of the known table used"), std::string::npos) << r.out;
  r = tool({"dump", base(), "bbsfiles"});
  EXPECT_NE(r.out.find("2 records"), std::string::npos) << r.out;

  // A broken record area is reported with its offset.
  std::vector<uint8_t> rec = drive.read("QUFILES.DB");
  rec.push_back(0x05);
  drive.write("QUFILES.DB", rec);
  r = tool({"check", base()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("record file, offset " + std::to_string(rec.size() - 1) +
                       ": a length word is cut off by the end of the file"),
            std::string::npos)
      << r.out;
}

}  // namespace
