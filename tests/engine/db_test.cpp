// Engine interface: canonical paths, create and open with their errors, the
// catalogue, positioning inside an index, record changes with the handles kept in
// step, a database without its index file, and a randomized run against an
// in-memory model with the checker after every batch.
#include "engine/db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/btree.h"
#include "engine/db_check.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "tests/engine/engine_test_util.h"

namespace {

using Values = std::vector<std::string>;

const char* const kFields[] = {"name", "area", "size", nullptr};

class Db : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(db_init(4, 2048), 1); }
  void TearDown() override { db_shutdown(); }

  Database* make(const char* base = "C:\\T", int page = 0) {
    Database* db = db_create(base, page, kFields);
    EXPECT_NE(db, nullptr) << db_error;
    return db;
  }
  static std::vector<const char*> ptrs(const Values& v) {
    std::vector<const char*> p;
    for (const auto& s : v) p.push_back(s.c_str());
    p.push_back(nullptr);
    return p;
  }
  static int add(Database* db, DbIndex* ix, const Values& v) { return db_add(db, ix, ptrs(v).data()); }
  static Values read(Database* db, DbIndex* ix) {
    int len = 0;
    if (db_record_length(db, ix, &len) != 1) return {};
    std::vector<char> buf(static_cast<size_t>(len) + 1);
    std::vector<const char*> f(4);
    if (db_read(db, ix, f.data(), buf.data(), buf.size()) != 1) return {};
    Values out;
    for (int i = 0; i < 3; ++i) out.push_back(f[i] ? f[i] : "<null>");
    return out;
  }
  static std::string name_at(Database* db, DbIndex* ix) {
    Values v = read(db, ix);
    return v.empty() ? "" : v[0];
  }
  // Names in index order, walking forward (or backward).
  static std::vector<std::string> walk(Database* db, DbIndex* ix, bool forward = true) {
    std::vector<std::string> out;
    for (int r = forward ? db_first(db, ix) : db_last(db, ix); r == 1; r = forward ? db_next(db, ix) : db_prev(db, ix))
      out.push_back(name_at(db, ix));
    return out;
  }
  std::string check(const char* base = "C:\\T") {
    std::string report;
    int problems = db_check(base, &report);
    return problems == 0 ? "" : report;
  }

  TempDrive drive;
};

TEST_F(Db, CanonicalPaths) {
  ASSERT_EQ(dos_mkdir("C:\\DATA"), DOS_OK);
  ASSERT_EQ(dos_mkdir("C:\\DATA\\SUB"), DOS_OK);
  ASSERT_EQ(dos_chdir("C:\\DATA"), DOS_OK);
  struct Case {
    const char* in;
    const char* db;  // null: invalid
  } cases[] = {
      {"c:files", "C:\\DATA\\FILES.DB"},
      {"files.xyz", "C:\\DATA\\FILES.DB"},
      {"C:/data/sub/../Files", "C:\\DATA\\FILES.DB"},
      {".\\sub\\f", "C:\\DATA\\SUB\\F.DB"},
      {"..\\top", "C:\\TOP.DB"},
      {"\\x\\y.", "C:\\X\\Y.DB"},
      {"..\\..\\above", nullptr},
      {"cc:files", nullptr},
      {"1:files", nullptr},
      // A final "." or ".." is a directory step; an empty base name gets ".DB".
      {"c:\\data\\", "C:\\DATA\\.DB"},
      {"c:\\data\\..", "C:\\.DB"},
      {".", "C:\\DATA\\.DB"},
      {"sub\\.", "C:\\DATA\\SUB\\.DB"},
      {"c:\\..", nullptr},
      {"c:\\longername", nullptr},
      {"c:\\name.exten", nullptr},
      {"c:\\aaaaaaaaaa\\bbbbbbbbbb\\cccccccccc\\dddddddddd\\eeeeeeeeee\\ffffffffff\\ggg\\n", nullptr},
  };
  for (const Case& c : cases) {
    char rec[DB_PATH_MAX + 1], idx[DB_PATH_MAX + 1];
    int r = db_paths(c.in, rec, sizeof rec, idx, sizeof idx);
    if (!c.db) {
      EXPECT_EQ(r, -1) << c.in;
      EXPECT_EQ(db_error, DB_ERR_BAD_PATH) << c.in;
      continue;
    }
    ASSERT_EQ(r, 1) << c.in;
    EXPECT_STREQ(rec, c.db) << c.in;
    std::string want_idx(c.db);
    want_idx.replace(want_idx.size() - 3, 3, ".IDX");
    EXPECT_EQ(idx, want_idx) << c.in;
  }
  // Such a path is no invalid path: the record file cannot be made under that
  // name, as with any name the drive refuses.
  EXPECT_EQ(db_create("C:\\DATA\\SUB\\..", 0, kFields), nullptr);
  EXPECT_EQ(db_error, DB_ERR_RECORD_IO);
  EXPECT_EQ(db_open("."), nullptr);
  EXPECT_EQ(db_error, DB_ERR_RECORD_OPEN);
  // The same database under two spellings is open already.
  Database* db = db_create("c:files", 0, kFields);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(std::string(db_record_path(db)), "C:\\DATA\\FILES.DB");
  EXPECT_EQ(db_open("C:\\DATA\\FILES.DB"), nullptr);
  EXPECT_EQ(db_error, DB_ERR_ALREADY_OPEN);
  EXPECT_EQ(db_create("\\data\\files", 0, kFields), nullptr);
  EXPECT_EQ(db_error, DB_ERR_ALREADY_OPEN);
}

TEST_F(Db, CreateFailuresLeaveNoFile) {
  EXPECT_EQ(db_create("C:\\NODIR\\T", 0, kFields), nullptr);
  EXPECT_EQ(db_error, DB_ERR_RECORD_IO);
  EXPECT_EQ(db_create("C:\\T", 4096, kFields), nullptr);  // pages above the 2048-byte buffers
  EXPECT_EQ(db_error, DB_ERR_PAGE_SIZE);
  unsigned attr = 0;
  EXPECT_NE(dos_get_attr("C:\\T.DB", &attr), DOS_OK);
  EXPECT_NE(dos_get_attr("C:\\T.IDX", &attr), DOS_OK);
  EXPECT_EQ(db_open("C:\\T"), nullptr);
  EXPECT_EQ(db_error, DB_ERR_RECORD_OPEN);
}

TEST_F(Db, IndexCatalogueAndHandleChecks) {
  Database* db = make();
  const char* by_name[] = {"name", nullptr};
  const char* by_area[] = {"AREA", "Name", nullptr};
  const char* bad[] = {"nope", nullptr};
  EXPECT_EQ(db_create_index(db, "byname", by_name), 1);
  EXPECT_EQ(db_create_index(db, "BYNAME", by_area), -1);
  EXPECT_EQ(db_error, DB_ERR_INDEX_EXISTS);
  EXPECT_EQ(db_create_index(db, "physical index", by_name), -1);
  EXPECT_EQ(db_error, DB_ERR_INDEX_EXISTS);
  EXPECT_EQ(db_create_index(db, "bad", bad), -1);
  EXPECT_EQ(db_error, DB_ERR_NOT_A_FIELD);
  std::string huge(3000, 'x');
  EXPECT_EQ(db_create_index(db, huge.c_str(), by_name), -1);
  EXPECT_EQ(db_error, DB_ERR_KEY_LENGTH);
  EXPECT_EQ(db_create_index(db, "byarea", by_area), 1);
  ASSERT_EQ(db_close(db), 1);

  // Reopened, the catalogue gives the handles in name order with their numbers.
  db = db_open("C:\\T");
  ASSERT_NE(db, nullptr);
  std::vector<std::string> names;
  for (const char* const* n = db_index_names(db); *n; ++n) names.push_back(*n);
  EXPECT_EQ(names, (std::vector<std::string>{"byarea", "byname", "Physical Index"}));
  DbIndex* area = db_index(db, "ByArea");
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(db_index_number(db, area), 2);
  std::vector<std::string> keys;
  for (const char* const* k = db_key_fields(db, area); *k; ++k) keys.push_back(*k);
  EXPECT_EQ(keys, (std::vector<std::string>{"area", "name"}));
  EXPECT_EQ(db_index(db, "missing"), nullptr);
  EXPECT_EQ(db_error, DB_ERR_NO_SUCH_INDEX);
  DbIndex* phys = db_index(db, "Physical Index");
  EXPECT_EQ(db_last(db, phys), -1);
  EXPECT_EQ(db_error, DB_ERR_NEEDS_NAMED);
  const char* key[] = {"x", nullptr};
  EXPECT_EQ(db_find(db, phys, key), -1);
  EXPECT_EQ(db_error, DB_ERR_NEEDS_NAMED);
  EXPECT_EQ(db_delete(db, area), -1);
  EXPECT_EQ(db_error, DB_ERR_NO_RECORD);

  // A handle of another database, and a closed database.
  Database* other = db_create("C:\\U", 0, kFields);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(db_first(other, area), -1);
  EXPECT_EQ(db_error, DB_ERR_FOREIGN_INDEX);
  ASSERT_EQ(db_close(other), 1);
  EXPECT_EQ(db_first(other, area), -1);
  EXPECT_EQ(db_error, DB_ERR_NOT_OPEN);
  EXPECT_EQ(db_init(4, 2048), -1);
  EXPECT_EQ(db_error, DB_ERR_STARTED);
}

// Positioning inside an index whose file also holds a higher-numbered index.
TEST_F(Db, StepsStayInsideTheIndex) {
  Database* db = make();
  const char* by_name[] = {"name", nullptr};
  const char* by_area[] = {"area", nullptr};
  ASSERT_EQ(db_create_index(db, "byname", by_name), 1);
  ASSERT_EQ(db_create_index(db, "byarea", by_area), 1);
  DbIndex* name = db_index(db, "byname");
  DbIndex* area = db_index(db, "byarea");
  EXPECT_EQ(db_last(db, name), -2);  // empty index
  EXPECT_EQ(db_first(db, name), -3);
  for (const char* n : {"delta", "alpha", "charlie", "bravo"}) ASSERT_EQ(add(db, nullptr, {n, "A1", "10"}), 1);

  EXPECT_EQ(walk(db, name), (std::vector<std::string>{"alpha", "bravo", "charlie", "delta"}));
  EXPECT_EQ(db_state(db, name), -3);
  EXPECT_EQ(db_next(db, name), -3);  // stays after the last
  EXPECT_EQ(db_prev(db, name), 1);   // from -3: the last record
  EXPECT_EQ(name_at(db, name), "delta");
  EXPECT_EQ(walk(db, name, false), (std::vector<std::string>{"delta", "charlie", "bravo", "alpha"}));
  EXPECT_EQ(db_prev(db, name), -2);
  EXPECT_EQ(db_next(db, name), 1);  // from -2: the first
  EXPECT_EQ(name_at(db, name), "alpha");

  // The higher index's entries lie right after: its first step back leaves it.
  EXPECT_EQ(db_first(db, area), 1);
  EXPECT_EQ(db_prev(db, area), -2);

  const char* prefix[] = {"ALP", nullptr};
  EXPECT_EQ(db_find(db, name, prefix), 3);
  EXPECT_EQ(name_at(db, name), "alpha");
  const char* exact[] = {"CHARLIE", nullptr};
  EXPECT_EQ(db_find(db, name, exact), 2);
  EXPECT_EQ(name_at(db, name), "charlie");
  const char* beyond[] = {"zulu", nullptr};
  EXPECT_EQ(db_find(db, name, beyond), 3);
  EXPECT_EQ(db_state(db, name), -3);

  // Saved positions report which side of the index they lie on.
  ASSERT_EQ(db_find(db, name, exact), 2);
  EXPECT_EQ(db_save_position(db, name), 1);
  EXPECT_EQ(db_last(db, name), 1);
  EXPECT_EQ(db_restore_position(db, name), 1);
  EXPECT_EQ(name_at(db, name), "charlie");
  ASSERT_EQ(db_last(db, name), 1);
  ASSERT_EQ(db_next(db, name), -3);  // cursor now on the first "byarea" entry
  ASSERT_EQ(db_save_position(db, name), 1);
  EXPECT_EQ(db_restore_position(db, name), -3);
}

TEST_F(Db, HandlesFollowAddsUpdatesAndDeletes) {
  Database* db = make();
  const char* by_name[] = {"name", nullptr};
  const char* by_size[] = {"size", "name", nullptr};
  ASSERT_EQ(db_create_index(db, "byname", by_name), 1);
  ASSERT_EQ(db_create_index(db, "bysize", by_size), 1);
  DbIndex* name = db_index(db, "byname");
  DbIndex* size = db_index(db, "bysize");
  DbIndex* phys = db_index(db, kPhysicalIndex);
  for (const char* n : {"a", "b", "c", "d"}) ASSERT_EQ(add(db, nullptr, {n, "x", "5"}), 1);

  // After an add through a handle, that handle reads the new record.
  ASSERT_EQ(add(db, name, {"bb", "new", "5"}), 1);
  EXPECT_EQ(read(db, name), (Values{"bb", "new", "5"}));
  ASSERT_EQ(add(db, phys, {"zz", "p", "1"}), 1);
  EXPECT_EQ(name_at(db, phys), "zz");

  // An update that keeps the key leaves the handle on the following record; so
  // does one that grows the record (it moves), for every handle that stood on it.
  const char* b_key[] = {"b", nullptr};
  ASSERT_EQ(db_find(db, name, b_key), 2);
  const char* size5b[] = {"5", "b", nullptr};
  ASSERT_EQ(db_find(db, size, size5b), 2);
  ASSERT_EQ(db_update(db, name, ptrs({"b", "y", "5"}).data()), 1);
  EXPECT_EQ(name_at(db, name), "bb");
  EXPECT_EQ(name_at(db, size), "bb");
  ASSERT_EQ(db_find(db, name, b_key), 2);
  ASSERT_EQ(db_update(db, name, ptrs({"b", std::string(300, 'g'), "5"}).data()), 1);
  EXPECT_EQ(name_at(db, name), "bb");
  ASSERT_EQ(db_find(db, name, b_key), 2);
  EXPECT_EQ(read(db, name)[1], std::string(300, 'g'));
  EXPECT_EQ(name_at(db, phys), "b");  // "Physical Index" stands on the rewritten record

  // A delete leaves handles on the deleted record on the one after it, and the
  // physical handle on the next record in file order.
  const char* d_key[] = {"d", nullptr};
  ASSERT_EQ(db_find(db, name, d_key), 2);
  ASSERT_EQ(db_delete(db, name), 1);
  EXPECT_EQ(name_at(db, name), "zz");
  ASSERT_EQ(db_find(db, name, ptrs({"zz"}).data()), 2);
  ASSERT_EQ(db_delete(db, name), 1);
  EXPECT_EQ(db_state(db, name), -3);
  ASSERT_EQ(db_first(db, phys), 1);
  ASSERT_EQ(name_at(db, phys), "a");
  ASSERT_EQ(db_delete(db, phys), 1);
  EXPECT_EQ(db_state(db, phys), 1);
  EXPECT_EQ(walk(db, name), (std::vector<std::string>{"b", "bb", "c"}));

  // db_find_record picks the record with exactly these values among equal keys.
  ASSERT_EQ(add(db, nullptr, {"c", "two", "5"}), 1);
  ASSERT_EQ(db_find_record(db, name, ptrs({"C", "TWO", "5"}).data()), 2);
  EXPECT_EQ(read(db, name), (Values{"c", "two", "5"}));
  EXPECT_EQ(db_find_record(db, name, ptrs({"c", "three", "5"}).data()), 3);
  EXPECT_EQ(check(), "");
}

// Handles that stand before or after their index take their state from their
// cursors after an update or a delete too, and "Physical Index" goes on to the
// record after the deleted one in file order wherever it stood.
TEST_F(Db, HandlesOutsideTheirIndexAndThePhysicalHandleAfterChanges) {
  Database* db = make();
  const char* by_name[] = {"name", nullptr};
  const char* by_area[] = {"area", nullptr};
  ASSERT_EQ(db_create_index(db, "byname", by_name), 1);  // number 1
  ASSERT_EQ(db_create_index(db, "byarea", by_area), 1);  // number 2
  for (const Values& v : {Values{"a", "x", "1"}, Values{"b", "y", "1"}, Values{"c", "z", "1"}, Values{"d", "w", "1"}})
    ASSERT_EQ(add(db, nullptr, v), 1);
  ASSERT_EQ(db_close(db), 1);
  db = db_open("C:\\T");
  ASSERT_NE(db, nullptr);
  DbIndex* name = db_index(db, "byname");
  DbIndex* area = db_index(db, "byarea");
  DbIndex* phys = db_index(db, kPhysicalIndex);

  // Handles never positioned: their cursors stand before the first entry.
  ASSERT_EQ(db_first(db, phys), 1);
  ASSERT_EQ(db_next(db, phys), 1);  // "b"
  ASSERT_EQ(db_update(db, phys, ptrs({"b", "y", "2"}).data()), 1);
  EXPECT_EQ(db_state(db, name), -2);
  EXPECT_EQ(db_state(db, area), -2);

  // byarea one step back from its first record: its cursor is on the last byname
  // entry ("d"). Deleting "d" hands that cursor to the first byarea entry.
  ASSERT_EQ(db_first(db, area), 1);
  ASSERT_EQ(db_prev(db, area), -2);
  ASSERT_EQ(db_last(db, name), 1);
  ASSERT_EQ(name_at(db, name), "d");
  ASSERT_EQ(db_first(db, phys), 1);  // "a", not the record deleted
  ASSERT_EQ(db_delete(db, name), 1);
  EXPECT_EQ(db_state(db, area), 1);
  EXPECT_EQ(name_at(db, area), "a");  // area "x" is now the lowest
  EXPECT_EQ(db_state(db, name), -3);  // its cursor went on to a byarea entry
  EXPECT_EQ(db_state(db, phys), -3);  // "d" was the last record in file order

  // A delete through a named index moves "Physical Index" from "a" to the record
  // after the deleted "b", which is "c".
  ASSERT_EQ(db_first(db, phys), 1);
  ASSERT_EQ(db_find(db, name, ptrs({"b"}).data()), 2);
  ASSERT_EQ(db_delete(db, name), 1);
  EXPECT_EQ(name_at(db, phys), "c");
  EXPECT_EQ(name_at(db, name), "c");

  // byname one step back from its first record stands on a catalogue entry: an
  // update elsewhere gives it -3 (another index's entry). byarea walked past its
  // end stands on a free-space entry: it stays -3.
  ASSERT_EQ(db_first(db, name), 1);
  ASSERT_EQ(db_prev(db, name), -2);
  ASSERT_EQ(db_last(db, area), 1);
  ASSERT_EQ(db_next(db, area), -3);
  ASSERT_EQ(db_first(db, phys), 1);
  ASSERT_EQ(db_update(db, phys, ptrs({"a", "v", "1"}).data()), 1);
  EXPECT_EQ(db_state(db, name), -3);
  EXPECT_EQ(db_state(db, area), -3);
  EXPECT_EQ(name_at(db, phys), "a");
  EXPECT_EQ(walk(db, area), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(check(), "");
}

TEST_F(Db, WithoutIndexFileOnlyFileOrderWorks) {
  Database* db = make();
  const char* by_name[] = {"name", nullptr};
  ASSERT_EQ(db_create_index(db, "byname", by_name), 1);
  ASSERT_EQ(add(db, nullptr, {"a", "x", "1"}), 1);
  ASSERT_EQ(db_close(db), 1);
  ASSERT_EQ(dos_delete("C:\\T.IDX"), DOS_OK);

  db = db_open("C:\\T");
  ASSERT_NE(db, nullptr);
  EXPECT_FALSE(db_has_index_file(db));
  EXPECT_EQ(db_index(db, "byname"), nullptr);
  EXPECT_EQ(db_error, DB_ERR_NO_INDEX_FILE);
  DbIndex* phys = db_index(db, kPhysicalIndex);
  ASSERT_NE(phys, nullptr);
  ASSERT_EQ(add(db, phys, {"b", "y", "2"}), 1);
  EXPECT_EQ(walk(db, phys), (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(db_first(db, phys), 1);
  EXPECT_EQ(db_delete(db, phys), -1);
  EXPECT_EQ(db_error, DB_ERR_INDEX_FILE);
  EXPECT_EQ(walk(db, phys), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(db_create_index(db, "byname", by_name), -1);
  EXPECT_EQ(db_error, DB_ERR_NO_INDEX_FILE);
}

// Index 96 is the last number; its last record is found although 96 + 1 would
// fold onto index 65 under the case-insensitive comparison.
TEST_F(Db, NinetySixIndexesAndTheLastOfThem) {
  Database* db = make();
  const char* by_name[] = {"name", nullptr};
  char nm[16];
  for (int i = 1; i <= DB_INDEX_MAX; ++i) {
    std::snprintf(nm, sizeof nm, "ix%02d", i);
    ASSERT_EQ(db_create_index(db, nm, by_name), 1) << i;
  }
  EXPECT_EQ(db_create_index(db, "one more", by_name), -1);
  EXPECT_EQ(db_error, DB_ERR_NO_NUMBER);
  ASSERT_EQ(add(db, nullptr, {"m", "x", "1"}), 1);
  ASSERT_EQ(add(db, nullptr, {"n", "x", "1"}), 1);
  for (int i : {65, 96}) {
    std::snprintf(nm, sizeof nm, "ix%02d", i);
    DbIndex* ix = db_index(db, nm);
    ASSERT_EQ(db_index_number(db, ix), i);
    ASSERT_EQ(db_last(db, ix), 1) << i;
    EXPECT_EQ(name_at(db, ix), "n") << i;
    EXPECT_EQ(db_next(db, ix), -3) << i;
  }
}

// A randomized run of adds, updates (growing, shrinking, same size), deletes, finds
// and walks on three indexes against a model; the checker runs after every batch.
// QUARN_DB_SEED gives a seed back.
// The change marker: made before the first change after the open or a flush,
// gone once a flush or the close has written the files whole; a change that
// failed half way keeps it; a change whose marker cannot be made changes nothing.
TEST_F(Db, ChangeMarkerLastsFromTheFirstChangeToTheNextFlush) {
  Database* db = make();
  const char* k1[] = {"name", nullptr};
  ASSERT_EQ(db_create_index(db, "i1", k1), 1);
  DbIndex* ix = db_index(db, "i1");
  ASSERT_EQ(db_set_marker(db, "C:\\T.OPN"), 1);
  auto marked = [&] { return std::filesystem::exists(drive.host("T.OPN")); };
  EXPECT_FALSE(marked());
  ASSERT_EQ(add(db, ix, {"alpha", "a", "1"}), 1);
  EXPECT_TRUE(marked());
  ASSERT_EQ(add(db, nullptr, {"beta", "b", "2"}), 1);
  ASSERT_EQ(db_flush(db), 1);
  EXPECT_FALSE(marked());
  const char* key[] = {"alpha", nullptr};
  ASSERT_EQ(db_find(db, ix, key), 2);
  EXPECT_FALSE(marked()) << "a find changes nothing";
  ASSERT_EQ(db_update(db, ix, ptrs({"alpha", "a longer area", "1"}).data()), 1);
  EXPECT_TRUE(marked());
  ASSERT_EQ(db_close(db), 1);
  EXPECT_FALSE(marked());
  EXPECT_EQ(check(), "");

  // A key longer than the key buffer: the record is written, its index entry is
  // not; the marker stays when the database is closed.
  db = db_open("C:\\T");
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(db_set_marker(db, "C:\\T.OPN"), 1);
  ASSERT_EQ(add(db, nullptr, {std::string(3000, 'n'), "c", "3"}), -1);
  EXPECT_EQ(db_error, DB_ERR_KEY_LENGTH);
  ASSERT_EQ(db_close(db), 1);
  EXPECT_TRUE(marked());
  EXPECT_NE(check(), "");

  // A marker that exists when it is set counts as made; one that cannot be made
  // refuses the change.
  db = db_open("C:\\T");
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(db_set_marker(db, "C:\\T.OPN"), 1);
  ASSERT_EQ(db_flush(db), 1);
  EXPECT_TRUE(marked()) << "the files were damaged before this open";
  const auto before = drive.read("T.DB");
  ASSERT_EQ(db_set_marker(db, "C:\\NODIR\\T.OPN"), 1);
  EXPECT_EQ(add(db, nullptr, {"gamma", "g", "4"}), -1);
  EXPECT_EQ(db_error, DB_ERR_RECORD_IO);
  EXPECT_EQ(drive.read("T.DB"), before);
  ASSERT_EQ(db_close(db), 1);
}

// db_repair after an unclean end: a torn block at the end of the record file is
// cut off and the index file rebuilt (with the definitions given, whatever the
// old catalogue holds); damage before the end is reported and nothing is cut.
TEST_F(Db, RepairCutsATornEndAndRebuildsTheIndexFile) {
  struct Case {
    const char* what;
    std::vector<uint8_t> tail;  // appended to the record file
    bool repaired;
  };
  const Case cases[] = {
      {"a length word cut off", {0x20}, true},
      {"a block running past the end", {50, 0, 'x', 'y', 0}, true},
      {"zero bytes", std::vector<uint8_t>(40, 0), true},
      {"nothing", {}, true},
      {"a zero length word before a record", {0, 0, 5, 0, 'a', 0, 'b', 0, 0}, false},
  };
  const char* k1[] = {"name", nullptr};
  const char* k2[] = {"area", "name", nullptr};
  const std::vector<DbIndexDef> definitions = {{"i1", {"name"}}, {"i2", {"area", "name"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Database* db = make();
    ASSERT_EQ(db_create_index(db, "i1", k1), 1);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(add(db, nullptr, {"name" + std::to_string(i), "area", "s"}), 1);
    ASSERT_EQ(db_close(db), 1);
    // The index file as a killed program leaves it: pages of its own that no
    // longer agree (here: the file as it was before the second index was made).
    const auto old_index = drive.read("T.IDX");
    db = db_open("C:\\T");
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(db_create_index(db, "i2", k2), 1);
    for (int i = 300; i < 400; ++i) ASSERT_EQ(add(db, nullptr, {"name" + std::to_string(i), "area", "s"}), 1);
    ASSERT_EQ(db_close(db), 1);
    drive.write("T.IDX", old_index);
    auto records = drive.read("T.DB");
    const size_t whole = records.size();
    records.insert(records.end(), c.tail.begin(), c.tail.end());
    drive.write("T.DB", records);

    DbRepairResult result;
    std::string report;
    EXPECT_EQ(db_repair("C:\\T", definitions, 512, &result, &report), c.repaired ? 1 : -1) << report;
    if (!c.repaired) {
      EXPECT_EQ(drive.read("T.DB"), records) << "nothing is cut before damage";
      continue;
    }
    EXPECT_EQ(result.records, 400);
    EXPECT_EQ(result.cut, !c.tail.empty());
    EXPECT_EQ(result.cut_bytes, c.tail.size());
    EXPECT_EQ(drive.read("T.DB").size(), whole);
    EXPECT_EQ(check(), "");
    db = db_open("C:\\T");
    ASSERT_NE(db, nullptr);
    DbIndex* i2 = db_index(db, "i2");
    ASSERT_NE(i2, nullptr);
    EXPECT_EQ(walk(db, i2).size(), 400u);
    ASSERT_EQ(db_close(db), 1);
  }
}

// On a full disk the new index file cannot be made beside the old one: the old
// one goes first and the new one takes its place.
TEST_F(Db, RepairOnAFullDiskBuildsTheIndexFileInPlace) {
  Database* db = make();
  const char* k1[] = {"name", nullptr};
  ASSERT_EQ(db_create_index(db, "i1", k1), 1);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(add(db, nullptr, {"n" + std::to_string(i * 7919 % 2000), "a", "s"}), 1);
  ASSERT_EQ(db_close(db), 1);
  uint64_t used = std::filesystem::file_size(drive.host("T.DB")) + std::filesystem::file_size(drive.host("T.IDX"));
  DriveTable t;
  drives_default(drive.dir(), &t);
  t.drives[2].capacity = static_cast<uint32_t>(used + 4096);
  t.drives[2].cluster = 512;
  ASSERT_EQ(dos_install_drives(t), 0);
  DbRepairResult result;
  std::string report;
  EXPECT_EQ(db_repair("C:\\T", {{"i1", {"name"}}}, 512, &result, &report), 1) << report;
  EXPECT_NE(report.find("in the old one's place"), std::string::npos) << report;
  EXPECT_EQ(result.records, 2000);
  EXPECT_EQ(check(), "");
}

TEST_F(Db, ModelRun) {
  const uint64_t seed = test_seed("QUARN_DB_SEED", 20240611);
  SCOPED_TRACE("QUARN_DB_SEED=" + std::to_string(seed));
  std::mt19937_64 rng(seed);
  Database* db = make("C:\\T", 512);
  const char* k1[] = {"name", nullptr};
  const char* k2[] = {"area", "name", nullptr};
  const char* k3[] = {"size", nullptr};
  ASSERT_EQ(db_create_index(db, "i1", k1), 1);
  ASSERT_EQ(db_create_index(db, "i2", k2), 1);
  ASSERT_EQ(db_create_index(db, "i3", k3), 1);
  DbIndex* ix[3] = {db_index(db, "i1"), db_index(db, "i2"), db_index(db, "i3")};
  const std::vector<int> key_of[3] = {{0}, {1, 0}, {2}};

  // Model: the records by a unique id kept in "size"'s tail is not needed; records
  // are unique by name (names carry a serial number).
  std::map<std::string, Values> model;  // upper-cased name -> values
  int serial = 0;
  auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  auto rand_text = [&](size_t max) {
    std::string s(std::uniform_int_distribution<size_t>(0, max)(rng), 'a');
    for (char& c : s) c = static_cast<char>("abcXYZ019 "[rng() % 10]);
    return s;
  };
  auto sort_key = [&](int i, const Values& v) {
    std::string k;
    for (int f : key_of[i]) k += upper(v[static_cast<size_t>(f)]) + '\x01';
    return k;
  };
  auto expected_order = [&](int i) {
    std::vector<std::pair<std::string, std::string>> keyed;
    for (const auto& [n, v] : model) keyed.push_back({sort_key(i, v), v[0]});
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return keyed;
  };
  auto pick = [&]() {
    auto it = model.begin();
    std::advance(it, static_cast<long>(rng() % model.size()));
    return it->second;
  };

  for (int batch = 0; batch < 25; ++batch) {
    for (int op = 0; op < 40; ++op) {
      int what = static_cast<int>(rng() % 10);
      if (model.size() < 5 || what < 4) {
        Values v{"n" + std::to_string(serial++) + rand_text(6), rand_text(20), rand_text(3)};
        ASSERT_EQ(add(db, ix[rng() % 3], v), 1);
        model[upper(v[0])] = v;
      } else if (what < 7) {
        Values old = pick();
        const char* key[] = {old[0].c_str(), nullptr};
        ASSERT_EQ(db_find(db, ix[0], key), 2);
        Values v = old;
        int shape = static_cast<int>(rng() % 3);
        v[1] = shape == 0 ? old[1] + rand_text(40) + "+" : shape == 1 ? old[1].substr(0, old[1].size() / 2)
                                                                      : std::string(old[1].size(), 'q');
        v[2] = rand_text(3);
        ASSERT_EQ(db_update(db, ix[0], ptrs(v).data()), 1);
        model[upper(v[0])] = v;
      } else if (what < 9) {
        Values old = pick();
        int i = static_cast<int>(rng() % 2);
        ASSERT_EQ(db_find_record(db, ix[i], ptrs(old).data()), 2);
        ASSERT_EQ(db_delete(db, ix[i]), 1);
        model.erase(upper(old[0]));
      } else {
        Values v = pick();
        const char* key[] = {v[1].c_str(), v[0].c_str(), nullptr};
        ASSERT_EQ(db_find(db, ix[1], key), 2);
        EXPECT_EQ(read(db, ix[1]), v);
      }
    }
    for (int i = 0; i < 3; ++i) {
      auto want = expected_order(i);
      std::vector<std::string> got_keys, want_keys;
      for (const auto& [k, n] : want) want_keys.push_back(k);
      for (int r = db_first(db, ix[i]); r == 1; r = db_next(db, ix[i])) got_keys.push_back(sort_key(i, read(db, ix[i])));
      ASSERT_EQ(got_keys, want_keys) << "index " << i << " batch " << batch;
      std::vector<std::string> back;
      for (int r = db_last(db, ix[i]); r == 1; r = db_prev(db, ix[i])) back.push_back(sort_key(i, read(db, ix[i])));
      std::reverse(back.begin(), back.end());
      ASSERT_EQ(back, want_keys);
    }
    ASSERT_EQ(db_flush(db), 1);
    ASSERT_EQ(db_close(db), 1);
    ASSERT_EQ(check(), "") << "batch " << batch;
    db = db_open("C:\\T");
    ASSERT_NE(db, nullptr);
    for (int i = 0; i < 3; ++i) ix[i] = db_index(db, i == 0 ? "i1" : i == 1 ? "i2" : "i3");
  }
  ASSERT_EQ(db_close(db), 1);
  // The run of the default seed leaves the bytes this engine wrote when they were
  // recorded: record placement, free blocks and their register, index pages.
  if (seed == 20240611) {
    uint64_t rec = bytes_digest(drive.read("T.DB")), idx = bytes_digest(drive.read("T.IDX"));
    EXPECT_EQ(rec, 0x19e48731aba4abe9u) << std::hex << "record file 0x" << rec;
    EXPECT_EQ(idx, 0x509c95aa54050edcu) << std::hex << "index file 0x" << idx;
  }
}

}  // namespace
