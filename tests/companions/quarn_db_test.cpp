// quarn-db through its binary on a file table made by the engine: fields, indexes
// and records shown with packed values decoded; check on a sound table, on
// damaged ones (a missing index entry, a stray register entry, a broken record
// area) reporting where in words with a non-zero status; rebuild repairing them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/config.h"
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

// ---- export -------------------------------------------------------------------

// The five tables in the drive's root with a few records each, values chosen to
// need quoting (comma, quote, line end), CP437 bytes, a control byte, sources
// named and unnamed; and a quarn.cfg naming five sources.
class QuarnDbExport : public ::testing::Test {
 protected:
  void SetUp() override {
    TableNames names;
    table_names_set(&names, "C:", "QUFILES", "C:", "QUCAT", "QUVOL", "QUARC");
    ASSERT_EQ(tables_start(names), 0);
    auto stamp = [](int code, int year, int month, int day, uint32_t size, int conf) {
      static char out[4][PACKED_STAMP_SIZE];
      static int n = 0;
      char* o = out[n++ % 4];
      FileStamp st{uint8_t(day), uint8_t(code), uint8_t(month), uint8_t(year - 1980), uint8_t(conf), size};
      stamp_pack(st, o, PACKED_STAMP_SIZE);
      return o;
    };
    auto set = [](uint16_t sources) {
      static char out[4][PACKED_SOURCE_SET_SIZE];
      static int n = 0;
      char* o = out[n++ % 4];
      pack_source_set(sources, o, PACKED_SOURCE_SET_SIZE);
      return o;
    };
    const char* f1[] = {"Disk \"tools\", vol. 2", "PKZ204G", stamp(EXT_ZIP, 1994, 3, 7, 202574, 2),
                        set(source_bit(1) | source_bit(2))};
    const char* f2[] = {"Caf\x82 \xB3 menu\x07", "README.LST", stamp(0, 1980, 1, 1, 0x80, 0), set(SOURCE_SET_UNKNOWN)};
    const char* f3[] = {"line one\nline two", "ARJ241", stamp(EXT_ARJ, 2001, 12, 31, 65536, 15),
                        set(source_bit(3) | source_bit(9))};
    for (const char** v : {f1, f2, f3}) ASSERT_EQ(db_add(file_db, nullptr, v), 1);
    const char* c1[] = {"PKZ204G", "DISK 001   \\DOCS", stamp(EXT_ZIP, 1994, 3, 7, 100, 0), "", "", " "};
    ASSERT_EQ(db_add(catalog_db, nullptr, c1), 1);
    char stats[PACKED_VOLSTATS_SIZE], serial[PACKED_U32_SIZE], free_text[12];
    volstats_pack(VolumeStats{'A', 12345, 7, 1994, 9, 3}, stats, sizeof stats);
    pack_u32(0x1A2B3C4D, serial, sizeof serial);
    free_space_text(1000, free_text, sizeof free_text);
    const char* v1[] = {"DISK 001   ", "", "00001", free_text, stats, "first", "00001", serial};
    const char* v2[] = {"BACKUP     ", "", "00002", free_text, stats, "", "00002", "?"};
    for (const char** v : {v1, v2}) ASSERT_EQ(db_add(volume_db, nullptr, v), 1);
    char crc[16], disk[PACKED_U32_SIZE];
    crc_text(0xDEADBEEF, crc, sizeof crc);
    pack_u32(1, disk, sizeof disk);
    const char* a1[] = {"NEWFILES.DAT", crc, stamp(0, 1993, 5, 22, 5000, 0), disk, "QWKPKT", "1"};
    ASSERT_EQ(db_add(archive_db, nullptr, a1), 1);
    for (const char* gone : {"OLDFILE", "GONE.TXT"}) ASSERT_EQ(bt_insert(delete_list, gone, int(std::strlen(gone)), 0, false), 1);
    // A record file of no table of the program, its field names needing escapes.
    const char* other_fields[] = {"say \"hi\"", "tab\there", nullptr};
    Database* other = db_create("C:\\OTHER", 0, other_fields);
    ASSERT_NE(other, nullptr);
    const char* o1[] = {"a,b", "\x01"};
    ASSERT_EQ(db_add(other, nullptr, o1), 1);
    ASSERT_EQ(db_close(other), 1);
    tables_close();

    SetupRecord s{};
    OptionsRecord o{};
    const char* sources[] = {"HOMEBBS", "SHAREBBS", "CDROM  ", "AUTOLIST", "WCBOARD"};
    for (int i = 0; i < 5; ++i) std::snprintf(s.source_names[i], sizeof s.source_names[i], "%s", sources[i]);
    std::snprintf(s.source_names[6], sizeof s.source_names[6], "AFTERGAP");  // after the empty name: not a source
    std::vector<uint8_t> image(kConfigFileSize);
    config_serialise(s, o, image.data());
    drive.write("quarn.cfg", image);
  }
  ProgramResult tool(const std::vector<std::string>& args) { return run_program(kTool, args, drive.dir(), {}, ""); }
  std::string path(const char* name) { return drive.dir() + "/" + name; }

  TempDrive drive;
};

TEST_F(QuarnDbExport, CsvOfEveryTableDecodesEachField) {
  struct Case {
    const char* table;
    const char* csv;
  } cases[] = {
      {"QUFILES.DB",
       "description,filename,name,date,extension,conference,size,sources\r\n"
       "\"Disk \"\"tools\"\", vol. 2\",PKZ204G,PKZ204G.ZIP,1994-03-07,ZIP,2,202574,HOMEBBS;SHAREBBS\r\n"
       "Caf\xC3\xA9 \xE2\x94\x82 menu\x07,README.LST,README.LST,1980-01-01,,0,128,UNKNOWN\r\n"
       "\"line one\nline two\",ARJ241,ARJ241.ARJ,2001-12-31,ARJ,15,65536,CDROM;9\r\n"},
      {"QUCAT",
       "filename,name,volume,directory,date,extension,conference,size,rating,group,comment\r\n"
       "PKZ204G,PKZ204G.ZIP,DISK 001,\\DOCS,1994-03-07,ZIP,0,100,,, \r\n"},
      {"QUVOL.IDX",
       "volume,quarn_name,category,free_bytes,drive,bytes_used,files,catalogued,comment,disk_number,serial\r\n"
       "DISK 001,,00001,1000,A,12345,7,1994-03-09,first,1,1A2B-3C4D\r\n"
       "BACKUP,,00002,1000,A,12345,7,1994-03-09,,2,\r\n"},
      {"QUARC",
       "filename,name,crc,date,extension,conference,size,disk_number,archive,archive_extension\r\n"
       "NEWFILES.DAT,NEWFILES.DAT,DEADBEEF,1993-05-22,,0,5000,1,QWKPKT,ZIP\r\n"},
      {"QUFILES.DEL", "filename\r\nGONE.TXT\r\nOLDFILE\r\n"},
  };
  for (const Case& c : cases) {
    ProgramResult r = tool({"export", path(c.table), "--csv"});
    EXPECT_EQ(r.status, 0) << c.table << r.err;
    EXPECT_EQ(r.out, c.csv) << c.table;
  }
  // Another quarn.cfg names the sources its way; without one they are numbers.
  SetupRecord s{};
  OptionsRecord o{};
  std::snprintf(s.source_names[0], sizeof s.source_names[0], "FIRST");
  std::vector<uint8_t> image(kConfigFileSize);
  config_serialise(s, o, image.data());
  drive.write("other.cfg", image);
  ProgramResult r = tool({"export", path("QUFILES"), "--csv", "--config", path("other.cfg")});
  EXPECT_NE(r.out.find(",FIRST;2\r\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(",3;9\r\n"), std::string::npos) << r.out;
  ASSERT_EQ(std::remove(path("quarn.cfg").c_str()), 0);
  r = tool({"export", path("QUFILES"), "--csv"});
  EXPECT_NE(r.out.find(",1;2\r\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(",128,0\r\n"), std::string::npos) << r.out;
  EXPECT_EQ(tool({"export", path("QUFILES"), "--config", path("missing.cfg"), "--csv"}).status, 2);
  EXPECT_EQ(tool({"export", path("QUFILES")}).status, 2);
  EXPECT_EQ(tool({"export", path("QUFILES"), "--csv", "--json"}).status, 2);
  EXPECT_EQ(tool({"export", path("NOSUCH"), "--csv"}).status, 2);
}

// The JSON Lines and the CSV read back by Python's own csv and json modules: the
// same rows, the texts as UTF-8, numbers as numbers, sources as arrays.
TEST_F(QuarnDbExport, PythonReadsBothFormatsBack) {
  ProgramResult csv = tool({"export", path("QUFILES"), "--csv"});
  ProgramResult json = tool({"export", path("QUFILES"), "--json"});
  ASSERT_EQ(csv.status, 0);
  ASSERT_EQ(json.status, 0);
  drive.write("out.csv", std::vector<uint8_t>(csv.out.begin(), csv.out.end()));
  drive.write("out.jsonl", std::vector<uint8_t>(json.out.begin(), json.out.end()));
  ProgramResult other = tool({"export", path("OTHER"), "--json"});
  ASSERT_EQ(other.status, 0) << other.err;
  drive.write("other.jsonl", std::vector<uint8_t>(other.out.begin(), other.out.end()));
  EXPECT_EQ(tool({"export", path("OTHER"), "--csv"}).out, "\"say \"\"hi\"\"\",tab\there\r\n\"a,b\",\x01\r\n");
  const char* script =
      "import csv, json\n"
      "rows = list(csv.DictReader(open('out.csv', newline='', encoding='utf-8')))\n"
      "objs = [json.loads(l) for l in open('out.jsonl', encoding='utf-8')]\n"
      "assert len(rows) == 3 and len(objs) == 3, (len(rows), len(objs))\n"
      "assert rows[0]['description'] == 'Disk \"tools\", vol. 2'\n"
      "assert rows[1]['description'] == 'Caf\\u00e9 \\u2502 menu\\x07'\n"
      "assert rows[2]['description'] == 'line one\\nline two'\n"
      "for r, o in zip(rows, objs):\n"
      "    assert r['description'] == o['description'] and r['name'] == o['name']\n"
      "    assert int(r['size']) == o['size'] and int(r['conference']) == o['conference']\n"
      "    assert r['sources'].split(';') == o['sources'], (r, o)\n"
      "assert objs[2] == {'description': 'line one\\nline two', 'filename': 'ARJ241', 'name': 'ARJ241.ARJ',\n"
      "    'date': '2001-12-31', 'extension': 'ARJ', 'conference': 15, 'size': 65536, 'sources': ['CDROM', '9']}, objs[2]\n"
      "other = [json.loads(l) for l in open('other.jsonl', encoding='utf-8')]\n"
      "assert other == [{'say \"hi\"': 'a,b', 'tab\\there': '\\x01'}], other\n"
      "print('ok')\n";
  ProgramResult r = run_program("/usr/bin/python3", {"-c", script}, drive.dir(), {}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ok\n");
  ProgramResult vol = tool({"export", path("QUVOL"), "--json"});
  EXPECT_EQ(vol.out,
            "{\"volume\":\"DISK 001\",\"quarn_name\":\"\",\"category\":\"00001\",\"free_bytes\":1000,\"drive\":\"A\","
            "\"bytes_used\":12345,\"files\":7,\"catalogued\":\"1994-03-09\",\"comment\":\"first\",\"disk_number\":1,"
            "\"serial\":\"1A2B-3C4D\"}\n"
            "{\"volume\":\"BACKUP\",\"quarn_name\":\"\",\"category\":\"00002\",\"free_bytes\":1000,\"drive\":\"A\","
            "\"bytes_used\":12345,\"files\":7,\"catalogued\":\"1994-03-09\",\"comment\":\"\",\"disk_number\":2,"
            "\"serial\":null}\n");
}

// A value that does not decode leaves its columns empty; a broken record area
// ends the export after the records before it. Both give status 1 and say why.
TEST_F(QuarnDbExport, DamageIsReportedAndTheRestExported) {
  std::vector<uint8_t> rec = drive.read("QUFILES.DB");
  // The first record's stamp: its first byte becomes the start of a zero run, so
  // the value describes more than the stamp's 7 bytes.
  const std::string bytes(rec.begin(), rec.end());
  size_t at = bytes.find(std::string("PKZ204G") + '\0');
  ASSERT_NE(at, std::string::npos);
  ASSERT_NE(rec[at + 9], 0x80);
  rec[at + 8] = 0x80;
  drive.write("QUFILES.DB", rec);
  ProgramResult r = tool({"export", path("QUFILES"), "--csv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(",PKZ204G,,,,,,HOMEBBS;SHAREBBS\r\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("1 record with values that do not decode"), std::string::npos) << r.err;

  rec.push_back(0x05);  // half a length word after the last block
  drive.write("QUFILES.DB", rec);
  r = tool({"export", path("QUFILES"), "--json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3);
  EXPECT_NE(r.err.find("the record area is damaged"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("3 records exported"), std::string::npos) << r.err;
}

}  // namespace
