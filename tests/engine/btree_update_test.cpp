// Index file updates: byte layout after known changes, duplicates and shared key
// copies, splits and shifts, root growth and shrink, free-page reuse, cursor
// following, replace and delete results, key families sharing one file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/btree.h"
#include "engine/btree_check.h"
#include "tests/engine/engine_test_util.h"

namespace {

uint32_t u16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

struct Header {
  uint32_t P, root, highest, first, last, free_head, height;
};

class UpdateTest : public ::testing::Test {
 protected:
  TempDrive drive;
  BtCursor* c = nullptr;
  void SetUp() override { ASSERT_EQ(bt_init(24, 2048), 1); }
  void TearDown() override { bt_shutdown(); }

  void create(int P) {
    c = bt_create("U.IDX", nullptr, P);
    ASSERT_NE(c, nullptr);
  }
  int ins(const std::string& k, uint32_t rec, bool dups = true, BtCursor* cur = nullptr) {
    return bt_insert(cur ? cur : c, k.data(), static_cast<int>(k.size()), rec, dups);
  }
  int del(const std::string& k, uint32_t rec) {
    return bt_delete(c, k.data(), static_cast<int>(k.size()), rec);
  }
  std::vector<uint8_t> file() {
    EXPECT_EQ(bt_flush(c), 1);
    return drive.read("U.IDX");
  }
  std::vector<uint8_t> page(uint32_t n) {
    std::vector<uint8_t> f = file();
    uint32_t P = static_cast<uint32_t>(bt_page_size(c));
    return std::vector<uint8_t>(f.begin() + n * P, f.begin() + (n + 1) * P);
  }
  Header header() {
    std::vector<uint8_t> f = file();
    uint16_t x = 0;
    for (int i = 0; i < 24; i += 2) x ^= static_cast<uint16_t>(u16(f, static_cast<size_t>(i)));
    EXPECT_EQ(u16(f, 24), x) << "check word";
    return {u16(f, 0), u32(f, 2), u32(f, 6), u32(f, 10), u32(f, 14), u32(f, 18), u16(f, 22)};
  }
  void expect_sound() {
    char report[2048];
    EXPECT_EQ(bt_check(c, nullptr, report, sizeof report, nullptr), 0) << report;
  }
  std::vector<uint32_t> records() {
    std::vector<uint32_t> out;
    BtCursor* w = bt_open("U.IDX", nullptr);
    uint32_t rec;
    for (int r = bt_first(w, &rec); r == 1; r = bt_next(w, &rec)) out.push_back(rec);
    bt_close(w);
    return out;
  }
  // Entry counts of the leaves from first to last.
  std::vector<int> leaf_counts() {
    std::vector<int> out;
    std::vector<uint8_t> f = file();
    uint32_t P = static_cast<uint32_t>(bt_page_size(c));
    for (uint32_t p = u32(f, 10); p; p = u32(f, p * P + 8)) out.push_back(static_cast<int16_t>(u16(f, p * P + 12)));
    return out;
  }
};

TEST_F(UpdateTest, LeafBytesAfterInsertsAndARemoval) {
  create(128);
  ASSERT_EQ(ins("BB", 0x0202), 1);
  ASSERT_EQ(ins("A", 0x0101), 1);
  ASSERT_EQ(ins("CCC", 0x0303), 1);
  Header h = header();
  EXPECT_EQ(h.P, 128u);
  EXPECT_EQ(h.root, 1u);
  EXPECT_EQ(h.highest, 1u);
  EXPECT_EQ(h.first, 1u);
  EXPECT_EQ(h.last, 1u);
  EXPECT_EQ(h.free_head, 0u);
  EXPECT_EQ(h.height, 1u);
  std::vector<uint8_t> want(128, 0);
  auto put16 = [&](size_t at, uint32_t v) { want[at] = static_cast<uint8_t>(v); want[at + 1] = static_cast<uint8_t>(v >> 8); };
  auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF); put16(at + 2, v >> 16); };
  put32(0, 0xFFFFFFFFu);  // leaf mark; no neighbours
  put16(12, 3);
  put16(14, 122);         // six key bytes end at the page end
  uint32_t entries[3][3] = {{122, 1, 0x0101}, {123, 2, 0x0202}, {125, 3, 0x0303}};
  for (int i = 0; i < 3; ++i) {
    put16(16 + i * 8, entries[i][0]);
    put16(18 + i * 8, entries[i][1]);
    put32(20 + i * 8, entries[i][2]);
  }
  std::memcpy(&want[122], "ABBCCC", 6);
  EXPECT_EQ(page(1), want);

  // Removing the middle entry closes the table and the heap; freed bytes are zero.
  ASSERT_EQ(del("bb", 0x0202), 1);
  put16(12, 2);
  put16(14, 124);
  put16(16, 124);
  put16(24, 125);
  put16(26, 3);
  put32(28, 0x0303);
  std::fill(want.begin() + 32, want.begin() + 40, 0);
  std::fill(want.begin() + 122, want.end(), 0);
  std::memcpy(&want[124], "ACCC", 4);
  EXPECT_EQ(page(1), want);
}

TEST_F(UpdateTest, EqualKeysShareOneCopyAndDuplicateRulesChangeNothing) {
  create(128);
  ASSERT_EQ(ins("KEY", 20), 1);
  ASSERT_EQ(ins("key", 10), 1);  // equal under the case-insensitive function
  std::vector<uint8_t> before = file();
  std::vector<uint8_t> p = page(1);
  EXPECT_EQ(u16(p, 12), 2u);
  EXPECT_EQ(u16(p, 14), 125u);                      // one copy of three bytes
  EXPECT_EQ(u16(p, 16), u16(p, 24));                // same offset
  EXPECT_EQ(u32(p, 20), 10u);                       // ordered by record address
  EXPECT_EQ(u32(p, 28), 20u);
  EXPECT_EQ(std::string(p.begin() + 125, p.end()), "KEY");  // the stored copy is kept

  struct Case {
    const char* key;
    uint32_t rec;
    bool dups;
    uint16_t error_class;
  } cases[] = {{"KEY", 20, true, BT_ERR_EXISTS}, {"Key", 10, false, BT_ERR_EXISTS},
               {"kEy", 30, false, BT_ERR_DUPLICATE}, {"KEY", 5, false, BT_ERR_DUPLICATE}};
  for (const auto& cs : cases) {
    EXPECT_EQ(ins(cs.key, cs.rec, cs.dups), -1) << cs.key << cs.rec;
    EXPECT_EQ(bt_error_class, cs.error_class) << cs.key << cs.rec;
  }
  EXPECT_EQ(file(), before);
  EXPECT_EQ(del("KEY", 99), -1);
  EXPECT_EQ(bt_error_class, BT_ERR_NOT_FOUND);
  EXPECT_EQ(file(), before);
}

// Empty keys sort first, are all equal, and become separators when leaves split.
TEST_F(UpdateTest, EmptyKeysThroughSplitsAndMerges) {
  create(37);
  for (uint32_t r = 1; r <= 30; ++r) {
    ASSERT_EQ(bt_insert(c, nullptr, 0, r, true), 1) << r;
    ASSERT_EQ(ins("k", r), 1);
  }
  expect_sound();
  uint32_t rec = 0;
  EXPECT_EQ(bt_find(c, nullptr, 0, &rec), 2);
  EXPECT_EQ(rec, 1u);
  EXPECT_EQ(bt_insert(c, "", 0, 31, false), -1);
  EXPECT_EQ(bt_error_class, BT_ERR_DUPLICATE);
  for (uint32_t r = 1; r <= 30; r += 2) ASSERT_EQ(bt_delete(c, nullptr, 0, r), 1) << r;
  expect_sound();
  EXPECT_EQ(records().size(), 45u);
}

// A caller's comparison function (as the report sort files pass): here keys are
// 4-byte numbers sorted from the largest down.
int descending_numbers(const void* a, int la, const void* b, int lb) {
  uint32_t x = 0, y = 0;
  std::memcpy(&x, a, static_cast<size_t>(std::min(la, 4)));
  std::memcpy(&y, b, static_cast<size_t>(std::min(lb, 4)));
  return x > y ? -1 : (x < y ? 1 : 0);
}

TEST_F(UpdateTest, CallersComparisonFunctionOrdersTheFile) {
  c = bt_create("U.IDX", descending_numbers, 512);
  ASSERT_NE(c, nullptr);
  uint32_t v = 12345;
  for (uint32_t i = 0; i < 600; ++i) {
    v = v * 1103515245u + 12345u;
    uint32_t k = v % 1000;
    ASSERT_EQ(bt_insert(c, &k, 4, i, true), 1);
  }
  for (uint32_t k = 0; k < 1000; k += 3) {
    uint32_t rec = 0;
    while (bt_find(c, &k, 4, &rec) == 2) ASSERT_EQ(bt_delete(c, &k, 4, rec), 1);
  }
  char report[1024];
  EXPECT_EQ(bt_check(c, descending_numbers, report, sizeof report, nullptr), 0) << report;
  uint32_t rec = 0, last = 0xFFFFFFFF;
  int n = 0;
  for (int r = bt_first(c, &rec); r == 1; r = bt_next(c, &rec), ++n) {
    uint32_t k = 0;
    ASSERT_EQ(bt_key(c, &k, 4), 1);
    EXPECT_LE(k, last);
    EXPECT_NE(k % 3, 0u);
    last = k;
  }
  EXPECT_GT(n, 300);
}

TEST_F(UpdateTest, KeyLengthLimitFollowsThePageAndTheBuffer) {
  struct Case {
    int P, limit;
  } cases[] = {{37, 9}, {512, 484}, {2048, 2020}};
  for (const auto& cs : cases) {
    create(cs.P);
    EXPECT_EQ(ins(std::string(static_cast<size_t>(cs.limit), 'x'), 1), 1) << cs.P;
    EXPECT_EQ(ins(std::string(static_cast<size_t>(cs.limit) + 1, 'y'), 1), -1) << cs.P;
    EXPECT_EQ(bt_error_class, BT_ERR_KEY_LENGTH);
    EXPECT_EQ(bt_close(c), 1);
  }
}

TEST_F(UpdateTest, EmptyTreeLeafIsFreedAndReused) {
  create(512);
  ASSERT_EQ(ins("only", 1), 1);
  EXPECT_EQ(del("only", 1), 1);
  Header h = header();
  EXPECT_EQ(h.root, 0u);
  EXPECT_EQ(h.height, 0u);
  EXPECT_EQ(h.first, 0u);
  EXPECT_EQ(h.last, 0u);
  EXPECT_EQ(h.free_head, 1u);
  std::vector<uint8_t> p = page(1);
  EXPECT_EQ(u32(p, 0), 0u);  // a free page starts with 0, then the next free page
  EXPECT_EQ(u32(p, 4), 0u);
  EXPECT_EQ(del("only", 1), -1);
  EXPECT_EQ(bt_error_class, BT_ERR_EMPTY);
  ASSERT_EQ(ins("again", 2), 1);
  h = header();
  EXPECT_EQ(h.root, 1u);
  EXPECT_EQ(h.highest, 1u);
  EXPECT_EQ(h.free_head, 0u);
  expect_sound();
}

// Ten entries of one 30-byte key fill a 128-byte leaf (16 + 10 * 8 + 30).
TEST_F(UpdateTest, TenEqualEntriesPlusOneSplitFiveToSixAndTheRootGrows) {
  create(128);
  const std::string k(30, 'Q');
  for (uint32_t r = 1; r <= 10; ++r) ASSERT_EQ(ins(k, r), 1);
  EXPECT_EQ(header().height, 1u);
  ASSERT_EQ(ins(k, 11), 1);
  EXPECT_EQ(leaf_counts(), (std::vector<int>{5, 6}));
  Header h = header();
  EXPECT_EQ(h.height, 2u);
  EXPECT_EQ(h.highest, 3u);
  std::vector<uint8_t> root = page(h.root);
  EXPECT_EQ(u32(root, 0), 1u);  // leftmost child: the old root
  EXPECT_EQ(u16(root, 12), 1u);
  EXPECT_EQ(u32(root, 20), 6u);  // separator: the new page's smallest entry
  EXPECT_EQ(u32(root, 24), 2u);  // child: the new page
  expect_sound();
  // Appending more: the full last leaf pushes its first entries into its left
  // sibling instead of splitting again.
  for (uint32_t r = 12; r <= 15; ++r) ASSERT_EQ(ins(k, r), 1);
  EXPECT_EQ(leaf_counts(), (std::vector<int>{5, 10}));
  ASSERT_EQ(ins(k, 16), 1);
  EXPECT_EQ(leaf_counts(), (std::vector<int>{6, 10}));
  expect_sound();
  // Deleting down to one leaf merges the leaves and removes the level.
  for (uint32_t r = 1; r <= 12; ++r) ASSERT_EQ(del(k, r), 1) << r;
  h = header();
  EXPECT_EQ(h.height, 1u);
  EXPECT_EQ(leaf_counts(), (std::vector<int>{4}));
  EXPECT_EQ(records(), (std::vector<uint32_t>{13, 14, 15, 16}));
  expect_sound();
}

// The last insert splits the root, an internal page of four separators of 30,
// 22, 38 and 35 bytes (entry plus key), with the new 33-byte separator going to
// the new right page. Moving the boundary left counts the bytes the right page
// gains: the separator at the boundary, which stops being the new page's
// leftmost child. That stops at two separators left (52 bytes against 35 + 33);
// counting the separator before the boundary instead would have moved on to one.
TEST_F(UpdateTest, InternalSplitCountsTheBytesTheNewPageGains) {
  create(160);
  const char* keys[] = {
      "CDDDBCBDDDBAACABDCBCB", "BDBBCDAACBDABBC", "CAACBBDDCDBADDCDADCDBDC", "BDCBBCAABADCDADCBCDB",
      "BCDADCCCAAABDCDCDDCDDAABDA", "D", "BADCDDCDBAAABBBCDBCDBDB", "BABCDDDABAABDDCADC",
      "ACADACBDDDBDBADBDBD", "CDCBBDCBADDBBBCB", "ACDBDBBDADBBAAABACBADCCCC", "ACBABCCBBACCBBBD",
      "BBDBCBDACA", "DDBACDDCDCCDCBCCCBADDACD", "BAB", "BCAADDBABBBBACBBCAD",
      "ACADDDCDCADBDADACDBDDABCDC", "BDCCACACCCCDBBBBADCCBDABC", "BBDBCAAACACDCCBDDCCBDB",
      "BADBBBACADAADCADDDDDCCADAB", "BCCDDDACCAABA"};
  for (const char* k : keys) ASSERT_EQ(ins(k, 0), 1) << k;
  Header h = header();
  ASSERT_EQ(h.height, 2u);
  EXPECT_EQ(u16(page(h.root), 12), 4u);
  ASSERT_EQ(ins("DDBABABABCDCBCACBBBB", 0), 1);
  h = header();
  ASSERT_EQ(h.height, 3u);
  std::vector<uint8_t> root = page(h.root);
  ASSERT_EQ(u16(root, 12), 1u);
  std::vector<uint8_t> left = page(u32(root, 0)), right = page(u32(root, 24));
  auto key = [](const std::vector<uint8_t>& p, int i) {
    size_t e = 16 + static_cast<size_t>(i) * 12;
    return std::string(p.begin() + u16(p, e), p.begin() + u16(p, e) + u16(p, e + 2));
  };
  ASSERT_EQ(u16(left, 12), 2u);
  EXPECT_EQ(key(left, 0), "BABCDDDABAABDDCADC");
  EXPECT_EQ(key(left, 1), "BBDBCBDACA");
  ASSERT_EQ(u16(right, 12), 2u);
  EXPECT_EQ(key(right, 0), "CAACBBDDCDBADDCDADCDBDC");
  EXPECT_EQ(key(right, 1), "CDDDBCBDDDBAACABDCBCB");
  EXPECT_EQ(key(root, 0), "BCDADCCCAAABDCDCDDCDDAABDA");  // the right page's leftmost child's
  expect_sound();
}

TEST_F(UpdateTest, CursorsFollowTheirEntriesThroughChangesByAnotherCursor) {
  create(128);
  BtCursor* other = bt_open("U.IDX", nullptr);
  auto key = [](int i) {
    char b[24];
    std::snprintf(b, sizeof b, "K%03d-padding-pad", i);  // 16 bytes: 4 per leaf
    return std::string(b);
  };
  for (int i = 0; i < 40; i += 2) ASSERT_EQ(ins(key(i), static_cast<uint32_t>(i)), 1);
  // Park cursors on several entries, one of them saved, and keep changing the
  // file through `other`: splits, shifts and merges happen on the way.
  std::vector<BtCursor*> parked;
  std::vector<uint32_t> on = {0, 10, 20, 38};
  for (uint32_t r : on) {
    BtCursor* p = bt_open("U.IDX", nullptr);
    uint32_t rec = r;
    ASSERT_EQ(bt_find_exact(p, key(static_cast<int>(r)).data(), 16, &rec), 2);
    parked.push_back(p);
  }
  ASSERT_EQ(bt_save_position(parked[1]), 1);
  uint32_t rec = 0;
  ASSERT_EQ(bt_first(parked[1], &rec), 1);
  for (int i = 1; i < 40; i += 2) ASSERT_EQ(ins(key(i), static_cast<uint32_t>(i), true, other), 1);
  for (int i = 1; i < 40; i += 4) ASSERT_EQ(bt_delete(other, key(i).data(), 16, static_cast<uint32_t>(i)), 1);
  for (size_t j = 0; j < parked.size(); ++j) {
    if (j == 1) continue;
    EXPECT_EQ(bt_current(parked[j], &rec), 1);
    EXPECT_EQ(rec, on[j]);
  }
  EXPECT_EQ(bt_restore_position(parked[1], &rec), 1);
  EXPECT_EQ(rec, 10u);
  // A cursor whose entry is removed stands on the following one, or after the
  // last entry of the tree.
  ASSERT_EQ(bt_delete(other, key(20).data(), 16, 20), 1);
  EXPECT_EQ(bt_current(parked[2], &rec), 1);
  EXPECT_EQ(rec, 22u);
  ASSERT_EQ(bt_delete(other, key(39).data(), 16, 39), 1);
  ASSERT_EQ(bt_delete(other, key(38).data(), 16, 38), 1);
  EXPECT_EQ(bt_current(parked[3], &rec), -3);
  expect_sound();
}

TEST_F(UpdateTest, ReplaceChecksEverythingFirst) {
  create(512);
  for (uint32_t r = 1; r <= 5; ++r) ASSERT_EQ(ins("R" + std::to_string(r), r, false), 1);
  uint32_t rec = 3;
  ASSERT_EQ(bt_find_exact(c, "R3", 2, &rec), 2);
  std::vector<uint8_t> before = file();
  // Replacing an entry by itself changes nothing and steps the cursor on.
  EXPECT_EQ(bt_replace(c, "R3", 2, 3, "r3", 2, 3, false), 1);
  EXPECT_EQ(file(), before);
  EXPECT_EQ(bt_current(c, &rec), 1);
  EXPECT_EQ(rec, 4u);
  struct Case {
    const char* old_key;
    uint32_t old_rec;
    const char* new_key;
    uint32_t new_rec;
    bool dups;
    uint16_t error_class;
  } cases[] = {
      {"R1", 1, "R2", 2, true, BT_ERR_EXISTS},       // the new entry exists
      {"R1", 1, "R2", 9, false, BT_ERR_DUPLICATE},   // its key does
      {"R9", 9, "R7", 7, true, BT_ERR_NOT_FOUND},    // the old entry does not
  };
  for (const auto& cs : cases) {
    EXPECT_EQ(bt_replace(c, cs.old_key, 2, cs.old_rec, cs.new_key, 2, cs.new_rec, cs.dups), -1);
    EXPECT_EQ(bt_error_class, cs.error_class) << cs.old_key << " -> " << cs.new_key;
    EXPECT_EQ(file(), before);
  }
  // A unique key may change its record address even without duplicates: the old
  // entry itself is no duplicate of the new one.
  EXPECT_EQ(bt_replace(c, "R4", 2, 4, "R4", 2, 40, false), 1);
  EXPECT_EQ(bt_current(c, &rec), 1);  // the cursor stood on R4: now on what followed
  EXPECT_EQ(rec, 5u);
  EXPECT_EQ(records(), (std::vector<uint32_t>{1, 2, 3, 40, 5}));
  expect_sound();
}

// An equal key at the start of the next leaf is a duplicate too, although the
// new entry belongs at the end of the leaf before it.
TEST_F(UpdateTest, DuplicateCheckLooksAcrossLeafEnds) {
  create(128);  // four 20-byte keys fill a leaf
  auto k = [](char ch) { return std::string(20, ch); };
  for (char ch : {'C', 'D', 'K', 'L'}) ASSERT_EQ(ins(k(ch), 9), 1);
  ASSERT_EQ(ins(k('A'), 9), 1);  // splits to [A C D] [K L]; K/9 is the separator
  ASSERT_EQ(leaf_counts(), (std::vector<int>{3, 2}));
  EXPECT_EQ(ins(k('K'), 7, false), -1);
  EXPECT_EQ(bt_error_class, BT_ERR_DUPLICATE);
  EXPECT_EQ(ins(k('K'), 7, true), 1);
  EXPECT_EQ(records(), (std::vector<uint32_t>{9, 9, 9, 7, 9, 9}));
  expect_sound();
}

// Free-space keys (0xFE / 0xFF, binary) and case-insensitive keys in one file:
// changes made through the case-insensitive cursor keep byte-different
// free-space keys apart, in byte order, with their own bytes.
TEST_F(UpdateTest, KeyFamiliesStayApartWhicheverCursorChanges) {
  create(128);
  BtCursor* space = bt_open("U.IDX", bt_compare_bytes);
  const uint8_t a[] = {0xFF, 0x00, 0x61}, b[] = {0xFF, 0x00, 0x41}, d[] = {0xFE, 0x61, 0x62};
  ASSERT_EQ(bt_insert(space, a, 3, 100, true), 1);
  ASSERT_EQ(bt_insert(space, b, 3, 100, true), 1);
  ASSERT_EQ(bt_insert(space, d, 3, 100, false), 1);
  for (int i = 0; i < 60; ++i) {
    char key[16];
    int n = std::snprintf(key, sizeof key, "\x01name%02d", (i * 17) % 60);
    ASSERT_EQ(ins(std::string(key, static_cast<size_t>(n)), static_cast<uint32_t>(i)), 1);
  }
  for (int i = 0; i < 60; i += 3) {
    char key[16];
    int n = std::snprintf(key, sizeof key, "\x01NAME%02d", (i * 17) % 60);
    ASSERT_EQ(del(std::string(key, static_cast<size_t>(n)), static_cast<uint32_t>(i)), 1);
  }
  expect_sound();
  uint32_t rec = 0;
  uint8_t got[4];
  for (const uint8_t* k : {b, a}) {
    ASSERT_EQ(bt_find(space, k, 3, &rec), 2);
    ASSERT_EQ(bt_key(space, got, 3), 1);
    EXPECT_EQ(std::memcmp(got, k, 3), 0);
  }
  // In file order: 0xFE.. first, then 0xFF 00 41 before 0xFF 00 61.
  ASSERT_EQ(bt_last(space, &rec), 1);
  bt_key(space, got, 3);
  EXPECT_EQ(std::memcmp(got, a, 3), 0);
  ASSERT_EQ(bt_prev(space, &rec), 1);
  bt_key(space, got, 3);
  EXPECT_EQ(std::memcmp(got, b, 3), 0);
  bt_close(space);
}

}  // namespace

// Fixed workloads and the bytes they leave in the file, as this engine wrote them
// when they were recorded: where entries, key copies, separators and pages go,
// and which freed bytes are zeroed, are part of the stored format that other
// tools read, so any change to them shows here as a different digest. The
// workloads mix what the program's files see: random and ascending inserts,
// duplicates (shared key copies), keys differing only in case, empty and long
// keys, deletes down to merges and root shrink, replaces inside a leaf and
// across leaves, and byte-wise free-space keys beside case-insensitive ones
// through a second cursor.
TEST(IndexFileBytes, FixedWorkloadsLeaveTheRecordedBytes) {
  struct Workload {
    const char* name;
    int page_size;
    int ops;
    uint64_t seed;
    bool ascending;
    uint64_t digest;
  };
  const Workload kWorkloads[] = {
      {"random 2048", 2048, 6000, 11, false, 0xc4432950c3e0c3e6},
      {"ascending 2048", 2048, 5000, 12, true, 0xd9b5624291b78375},
      {"random 512", 512, 5000, 13, false, 0xa210b7e34e23a1cc},
      {"ascending 512", 512, 4000, 14, true, 0x7dc275b001ae0e0b},
      {"random 128", 128, 3000, 15, false, 0x6d158574c0786c},
      {"random 1024", 1024, 5000, 16, false, 0xe1830127563c682e},
  };
  for (const Workload& w : kWorkloads) {
    SCOPED_TRACE(w.name);
    TempDrive drive;
    ASSERT_EQ(bt_init(24, 2048), 1);
    BtCursor* c = bt_create("W.IDX", nullptr, w.page_size);
    ASSERT_NE(c, nullptr);
    BtCursor* space = bt_open("W.IDX", bt_compare_bytes);
    ASSERT_NE(space, nullptr);
    uint64_t x = w.seed * 0x9E3779B97F4A7C15ull + 1;
    auto next = [&](uint64_t n) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      return n ? x % n : 0;
    };
    const int max_key = std::min(40, bt_key_limit(c));
    std::vector<std::pair<std::string, uint32_t>> live, space_live;
    uint32_t serial = 1;
    auto make_key = [&]() {
      std::string k(1, static_cast<char>(1 + next(3)));
      if (w.ascending) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%08u", serial);
        k += digits;
      } else {
        int len = static_cast<int>(next(static_cast<uint64_t>(max_key)));
        for (int i = 1; i < len; ++i) k += static_cast<char>("ABCDEFGHabcdefgh0123"[next(20)]);
      }
      if (static_cast<int>(k.size()) > max_key) k.resize(static_cast<size_t>(max_key));
      return k;
    };
    for (int op = 0; op < w.ops; ++op) {
      uint64_t r = next(100);
      if (r < 55 || live.empty()) {
        // New key, or a repeat of a live key (a duplicate entry), or its other case.
        std::string k = make_key();
        if (!live.empty() && next(10) == 0) k = live[next(live.size())].first;
        if (!live.empty() && next(20) == 0) {
          k = live[next(live.size())].first;
          for (char& ch : k)
            if (ch >= 'a' && ch <= 'h') ch = static_cast<char>(ch - 32);
        }
        uint32_t rec = serial++;
        ASSERT_EQ(bt_insert(c, k.data(), static_cast<int>(k.size()), rec, true), 1) << op;
        live.emplace_back(k, rec);
      } else if (r < 75) {
        size_t i = next(live.size());
        ASSERT_EQ(bt_delete(c, live[i].first.data(), static_cast<int>(live[i].first.size()), live[i].second), 1)
            << op;
        live[i] = live.back();
        live.pop_back();
      } else if (r < 88) {
        // Replace: same key with a new address (a moved record), or a new key.
        size_t i = next(live.size());
        std::string k = next(2) ? live[i].first : make_key();
        uint32_t rec = serial++;
        ASSERT_EQ(bt_replace(c, live[i].first.data(), static_cast<int>(live[i].first.size()), live[i].second,
                             k.data(), static_cast<int>(k.size()), rec, true),
                  1)
            << op;
        live[i] = {k, rec};
      } else {
        // Free-space keys: size entries (duplicates) and offset entries (unique).
        bool size_entry = next(2) != 0;
        std::string k(1, static_cast<char>(size_entry ? 0xFF : 0xFE));
        uint32_t v = static_cast<uint32_t>(next(1u << 20));
        for (int b = size_entry ? 1 : 3; b >= 0; --b) k += static_cast<char>(v >> (8 * b));
        if (!space_live.empty() && next(3) == 0) {
          size_t i = next(space_live.size());
          ASSERT_EQ(bt_delete(space, space_live[i].first.data(), static_cast<int>(space_live[i].first.size()),
                              space_live[i].second),
                    1)
              << op;
          space_live[i] = space_live.back();
          space_live.pop_back();
        } else if (bt_insert(space, k.data(), static_cast<int>(k.size()), serial, size_entry) == 1) {
          space_live.emplace_back(k, serial++);
        }
      }
    }
    char report[2048];
    EXPECT_EQ(bt_check(c, nullptr, report, sizeof report, nullptr), 0) << report;
    ASSERT_EQ(bt_close(space), 1);
    ASSERT_EQ(bt_close(c), 1);
    ASSERT_EQ(bt_shutdown(), 1);
    uint64_t got = bytes_digest(drive.read("W.IDX"));
    EXPECT_EQ(got, w.digest) << std::hex << "0x" << got;
  }
}
