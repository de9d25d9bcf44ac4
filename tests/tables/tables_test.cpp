// The program's tables: the first start creating everything (bytes of a fresh file
// table), later starts opening, the fatal codes of missing pieces, and closing and
// reopening around another program with the shown record found again.
#include "tables/tables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/btree.h"
#include "engine/db.h"
#include "platform/dos/dos.h"
#include "tests/engine/engine_test_util.h"

namespace {

class Tables : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(dos_mkdir("C:\\DATA"), DOS_OK);
    ASSERT_EQ(dos_mkdir("C:\\CATALOG"), DOS_OK);
    table_names_set(&names, "C:\\DATA", "QUFILES", "C:\\CATALOG", "QUCAT", "QUVOL", "QUARC");
  }
  void TearDown() override { tables_close(); }

  // Starts, closes again and deletes one file; the next start's code.
  int start_without(const char* path) {
    EXPECT_EQ(tables_start(names), 0);
    tables_close();
    EXPECT_EQ(dos_delete(path), DOS_OK) << path;
    return tables_start(names);
  }
  // The catalogue keys of an index file, as "name|field|field".
  std::vector<std::string> catalogue(const char* path) {
    std::vector<std::string> out;
    BtCursor* cur = bt_open(path, nullptr);
    if (!cur) return {"<cannot open>"};
    uint32_t addr = 0;
    for (int r = bt_first(cur, &addr); r == 1; r = bt_next(cur, &addr)) {
      char key[256] = {};
      int len = 0;
      bt_key_length(cur, &len);
      bt_key(cur, key, sizeof key - 1);
      if (key[0] != 0) {
        out.push_back("<non-catalogue entry>");
        continue;
      }
      std::string s = std::to_string(addr) + ":";
      for (int i = 1; i < len; ++i) s += key[i] ? key[i] : '|';
      out.push_back(s);
    }
    bt_close(cur);
    return out;
  }

  TempDrive drive;
  TableNames names;
};

TEST_F(Tables, FirstStartCreatesEverything) {
  ASSERT_EQ(tables_start(names), 0);
  EXPECT_EQ(tables_has_records(file_db), 0);
  EXPECT_EQ(tables_has_records(nullptr), -1);
  for (void* h : {static_cast<void*>(file_db), static_cast<void*>(catalog_db), static_cast<void*>(volume_db),
                  static_cast<void*>(archive_db), static_cast<void*>(delete_list)})
    EXPECT_NE(h, nullptr);
  for (DbIndex* ix : {ix_bbsfiles, ix_bbscatfn, ix_bbscatvl, ix_bbscatvf, ix_bbscatgr, ix_volndx, ix_quarnndx,
                      ix_catgndx, ix_freendx, ix_disknondx, ix_serialndx, ix_file_index, ix_disk_index})
    EXPECT_NE(ix, nullptr);
  // The 4 + 20 buffers of the sequences, topped up to the host's pool.
  EXPECT_EQ(bt_buffer_count(), 4096);
  tables_close();

  // The file table's record file: the 4-byte header and the 40 bytes of its names.
  std::string names_block("description\0filename\0Version 1.0 ID\0bbs\0", 40);
  std::vector<uint8_t> want{40, 0, 4, 0};
  want.insert(want.end(), names_block.begin(), names_block.end());
  EXPECT_EQ(drive.read("DATA/QUFILES.DB"), want);
  std::vector<uint8_t> idx = drive.read("DATA/QUFILES.IDX");
  ASSERT_GE(idx.size(), 2u);
  EXPECT_EQ(idx[0] | (idx[1] << 8), 2048);

  ASSERT_EQ(bt_init(4, 2048), 1);
  EXPECT_EQ(catalogue("C:\\DATA\\QUFILES.IDX"),
            (std::vector<std::string>{"1:bbsfiles|filename|", "0:Physical Index|"}));
  EXPECT_EQ(catalogue("C:\\CATALOG\\QUVOL.IDX"),
            (std::vector<std::string>{"3:catgndx|category|volume|", "5:disknondx|disk number|",
                                      "4:freendx|free space|volume|", "0:Physical Index|",
                                      "2:Quarnndx|Quarn name|volume|", "6:serialndx|serial number|volume|",
                                      "1:volndx|volume|"}));
  EXPECT_EQ(catalogue("C:\\CATALOG\\QUARC.IDX"),
            (std::vector<std::string>{"2:disk index|disk number|extension|archive|", "1:file index|filename|",
                                      "0:Physical Index|"}));
  EXPECT_EQ(catalogue("C:\\DATA\\QUFILES.DEL"), std::vector<std::string>{});
  bt_shutdown();
  for (const char* f : {"CATALOG/QUCAT.DB", "CATALOG/QUVOL.DB", "CATALOG/QUARC.DB"}) {
    std::vector<uint8_t> rec = drive.read(f);
    ASSERT_GE(rec.size(), 4u) << f;
    EXPECT_EQ(rec.size(), 4u + (rec[0] | (rec[1] << 8))) << f;  // names only, no records
  }

  // The next start opens them all.
  EXPECT_EQ(tables_start(names), 0);
  EXPECT_NE(ix_disk_index, nullptr);
}

// A table left marked by a program that ended while it changed it is repaired
// before anything opens it: the torn end of its record file cut off, its index
// file rebuilt; the tables of a normal end carry no marker.
TEST_F(Tables, MarkedTableIsRepairedBeforeItIsOpened) {
  ASSERT_EQ(tables_start(names), 0);
  EXPECT_STREQ(tables_repair_notice(), "");
  for (int i = 0; i < 500; ++i) {
    std::string name = "NAME" + std::to_string(i * 37 % 500);
    const char* values[] = {"a description", name.c_str(), "\x01\x80\x06", "\x01\x80\x01", nullptr};
    ASSERT_EQ(db_add(file_db, nullptr, values), 1);
  }
  EXPECT_TRUE(std::filesystem::exists(drive.host("DATA/QUFILES.OPN")));
  // The files as a program killed now leaves them: the record file whole, the
  // index file as it was last written, a record torn at the end.
  std::vector<uint8_t> records = drive.read("DATA/QUFILES.DB"), index = drive.read("DATA/QUFILES.IDX");
  tables_close();
  EXPECT_FALSE(std::filesystem::exists(drive.host("DATA/QUFILES.OPN")));
  records.insert(records.end(), {40, 0, 'h', 'a', 'l', 'f'});
  drive.write("DATA/QUFILES.DB", records);
  drive.write("DATA/QUFILES.IDX", index);
  drive.write("DATA/QUFILES.OPN", {});

  ASSERT_EQ(tables_start(names), 0);
  EXPECT_STREQ(tables_repair_notice(),
               "Quarn did not end normally; index rebuilt: QUFILES (500 records, an unfinished one at the end removed)");
  EXPECT_FALSE(std::filesystem::exists(drive.host("DATA/QUFILES.OPN")));
  EXPECT_EQ(tables_record_count(file_db), 500);
  const char* key[] = {"NAME123", nullptr};
  EXPECT_EQ(db_find(file_db, ix_bbsfiles, key), 2);
  tables_close();
  EXPECT_EQ(drive.read("DATA/QUFILES.DB").size(), records.size() - 6);
}

// A marker whose lock another copy of the program holds is a change in
// progress: the start refuses with the table's code and says why, and the
// files are left as they are; once the other copy let go, the marker means an
// unfinished change again and is repaired.
TEST_F(Tables, MarkerHeldByAnotherCopyIsNotRepaired) {
  ASSERT_EQ(tables_start(names), 0);
  const char* values[] = {"a description", "ONE", "\x01\x80\x06", "\x01\x80\x01", nullptr};
  ASSERT_EQ(db_add(file_db, nullptr, values), 1);
  tables_close();
  // The other copy: the marker open with its byte locked (a lock of another
  // open file, which this program's own handles conflict with like another
  // process's).
  drive.write("DATA/QUFILES.OPN", {});
  int other = -1;
  ASSERT_EQ(dos_open("C:\\DATA\\QUFILES.OPN", DOS_READWRITE, &other), DOS_OK);
  ASSERT_EQ(dos_lock(other, 0, 1, true), DOS_OK);
  const std::vector<uint8_t> index = drive.read("DATA/QUFILES.IDX");

  EXPECT_EQ(tables_start(names), 7);
  EXPECT_STREQ(tables_repair_notice(),
               "QUFILES is being changed by another Quarn; start this one when it has ended");
  EXPECT_TRUE(std::filesystem::exists(drive.host("DATA/QUFILES.OPN")));
  EXPECT_EQ(drive.read("DATA/QUFILES.IDX"), index);
  tables_close();

  ASSERT_EQ(dos_close(other), DOS_OK);
  ASSERT_EQ(tables_start(names), 0);
  EXPECT_NE(std::string(tables_repair_notice()).find("index rebuilt: QUFILES (1 records"), std::string::npos)
      << tables_repair_notice();
  EXPECT_FALSE(std::filesystem::exists(drive.host("DATA/QUFILES.OPN")));
}

TEST_F(Tables, MissingPiecesEndWithTheirCodes) {
  struct Case {
    const char* path;
    int code;
  } cases[] = {
      {"C:\\DATA\\QUFILES.DEL", 11},    // only the create path makes the delete list
      {"C:\\DATA\\QUFILES.IDX", 9},     // no index file: no "bbsfiles"
      {"C:\\CATALOG\\QUCAT.IDX", 15},
      {"C:\\CATALOG\\QUVOL.DB", 54},    // not re-created once the catalogue exists
      {"C:\\CATALOG\\QUVOL.IDX", 55},
      {"C:\\CATALOG\\QUARC.DB", 61},
      {"C:\\CATALOG\\QUARC.IDX", 62},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(start_without(c.path), c.code) << c.path;
    tables_close();
    for (const char* f : {"C:\\DATA\\QUFILES.DB", "C:\\CATALOG\\QUCAT.DB"}) dos_delete(f);
  }
  // A file database that cannot be made.
  table_names_set(&names, "C:\\NONE", "QUFILES", "C:\\CATALOG", "QUCAT", "QUVOL", "QUARC");
  EXPECT_EQ(tables_start(names), 8);
}

TEST_F(Tables, ReopenedAroundAnotherProgramFindsTheRecordAgain) {
  ASSERT_EQ(tables_start(names), 0);
  for (const char* n : {"ALPHA", "BRAVO", "CHARLIE"}) {
    const char* v[] = {"a description", n, "", "", nullptr};
    ASSERT_EQ(db_add(file_db, nullptr, v), 1);
  }
  const char* key[] = {"bravo", nullptr};
  ASSERT_EQ(db_find(file_db, ix_bbsfiles, key), 2);
  TablePosition pos, end_pos;
  ASSERT_EQ(tables_note_position(file_db, ix_bbsfiles, &pos), 1);
  ASSERT_EQ(db_last(file_db, ix_bbsfiles), 1);
  ASSERT_EQ(db_next(file_db, ix_bbsfiles), -3);
  ASSERT_EQ(tables_note_position(file_db, ix_bbsfiles, &end_pos), 1);
  EXPECT_TRUE(end_pos.at_end);
  EXPECT_EQ(tables_record_count(file_db), 3);
  EXPECT_EQ(tables_has_records(file_db), 1);

  Database* before = file_db;
  tables_suspend();
  EXPECT_EQ(file_db, nullptr);
  EXPECT_FALSE(db_started());
  (void)before;
  ASSERT_EQ(tables_resume(), 0);
  DbIndex* ix = nullptr;
  ASSERT_EQ(tables_return_to(pos, &ix), 2);
  EXPECT_EQ(ix, ix_bbsfiles);
  char buf[128];
  const char* fields[5];
  ASSERT_EQ(db_read(file_db, ix, fields, buf, sizeof buf), 1);
  EXPECT_STREQ(fields[1], "BRAVO");
  ASSERT_EQ(tables_return_to(end_pos, &ix), 1);
  ASSERT_EQ(db_read(file_db, ix, fields, buf, sizeof buf), 1);
  EXPECT_STREQ(fields[1], "CHARLIE");
  EXPECT_EQ(tables_flush_all(), 1);
  while (db_first(file_db, ix_bbsfiles) == 1) ASSERT_EQ(db_delete(file_db, ix_bbsfiles), 1);
  EXPECT_EQ(tables_has_records(file_db), 0);
}

TEST(TableDefs, FieldListsIdentifyTables) {
  EXPECT_EQ(table_by_fields(table_def(TABLE_VOLUMES).fields), TABLE_VOLUMES);
  const char* other[] = {"filename", "volume", nullptr};
  EXPECT_EQ(table_by_fields(other), -1);
  TableNames n;
  table_names_set(&n, "C:\\", "F", "D:\\CAT", "C", "V", "A");
  char out[80];
  table_base_path(n, TABLE_FILES, out, sizeof out);
  EXPECT_STREQ(out, "C:\\F");
  table_delete_list_path(n, out, sizeof out);
  EXPECT_STREQ(out, "C:\\F.DEL");
  table_base_path(n, TABLE_ARCHIVES, out, sizeof out);
  EXPECT_STREQ(out, "D:\\CAT\\A");
}

}  // namespace
