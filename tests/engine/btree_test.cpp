// Index file: comparison functions, create / open / close, the header, search,
// stepping, keys, saved positions, cursors sharing a file, engine start and end.
#include "engine/btree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/btree_check.h"
#include "tests/engine/engine_test_util.h"

namespace {

// Passes the key with its length, so no terminating NUL is stored with it, and hands back the raw
// result of bt_insert. With dups left at true, a key may repeat under different record numbers.
int ins(BtCursor* c, const std::string& k, uint32_t rec, bool dups = true) {
  return bt_insert(c, k.data(), static_cast<int>(k.size()), rec, dups);
}

std::string key_at(BtCursor* c) {
  char buf[2100];
  int len = 0;
  if (bt_key_length(c, &len) != 1) return "<none>";
  bt_key(c, buf, sizeof buf);
  return std::string(buf, static_cast<size_t>(len));
}

class BtreeTest : public ::testing::Test {
 protected:
  TempDrive drive;
  void SetUp() override { ASSERT_EQ(bt_init(24, 2048), 1); }
  // Shutdown also closes cursors that a failed assertion left open. It runs before the drive
  // member is destroyed, so the files still exist when their headers are written.
  void TearDown() override { bt_shutdown(); }
};

TEST(BtreeCompare, BuiltInFunctions) {
  struct Case {
    const char* a;
    const char* b;
    // Expected results for a against b. "[" (0x5B) beats "a" without case because "a" folds to
    // 0x41, but loses byte-wise to 0x61. The 0xE4 / 0xC4 pair stays unequal in both functions:
    // folding stops at ASCII letters.
    int nocase, bytes;
  } cases[] = {
      {"abc", "ABC", 0, 1},   {"ABC", "abd", -1, -1}, {"ab", "abc", -1, -1},
      {"", "", 0, 0},         {"", "a", -1, -1},      {"[", "a", 1, -1},  // '[' > 'A' folded
      {"Z", "a", 1, -1},      {"\xe4", "\xc4", 1, 1}, {"a\x01", "A", 1, 1},
  };
  for (const auto& c : cases) {
    int la = static_cast<int>(std::strlen(c.a)), lb = static_cast<int>(std::strlen(c.b));
    EXPECT_EQ(bt_compare_nocase(c.a, la, c.b, lb), c.nocase) << c.a << " / " << c.b;
    // Swapping the arguments must exactly negate the result; an order that is not symmetric would
    // misplace entries in the tree.
    EXPECT_EQ(bt_compare_nocase(c.b, lb, c.a, la), -c.nocase) << c.b << " / " << c.a;
    EXPECT_EQ(bt_compare_bytes(c.a, la, c.b, lb), c.bytes) << c.a << " / " << c.b;
  }
  // Free-space keys (first byte 0xFE / 0xFF) hold binary numbers: the
  // case-insensitive function keeps them apart and in byte order.
  const uint8_t s1[] = {0xFF, 0x00, 0x61}, s2[] = {0xFF, 0x00, 0x41}, s3[] = {0xFF, 0x00, 0x42};
  // 0x61 and 0x41 are "a" and "A": folding would make these two keys equal.
  EXPECT_EQ(bt_compare_nocase(s1, 3, s2, 3), 1);
  // Folding would turn 0x61 into 0x41, below 0x42, and give -1. The result 1 needs the raw bytes.
  EXPECT_EQ(bt_compare_nocase(s1, 3, s3, 3), 1);
  const uint8_t i1[] = {0x01, 'a'};
  // The first byte decides, read as unsigned: 0x01 sorts before 0xFF.
  EXPECT_EQ(bt_compare_nocase(i1, 2, s2, 3), -1);
}

TEST_F(BtreeTest, CreateChoosesThePageSizeAndWritesTheHeader) {
  struct Case {
    int asked;
    // Zero selects 512 and a size that is too small is raised to 37, while 4096 below is refused
    // because it exceeds the 2048-byte buffers.
    uint32_t got;
  } cases[] = {{0, 512}, {20, 37}, {37, 37}, {1024, 1024}, {2048, 2048}};
  for (const auto& c : cases) {
    BtCursor* cur = bt_create("P.IDX", nullptr, c.asked);
    ASSERT_NE(cur, nullptr) << c.asked;
    EXPECT_EQ(bt_page_size(cur), static_cast<int>(c.got));
    ASSERT_EQ(bt_close(cur), 1);
    std::vector<uint8_t> b = drive.read("P.IDX");
    // An empty index is one header page. The same path is created again on each turn, so going
    // from 512 to 37 bytes also shows that the old contents are cut off.
    ASSERT_EQ(b.size(), c.got) << c.asked;
    EXPECT_EQ(b[0] | (b[1] << 8), static_cast<int>(c.got));
    // Everything else zero except the check word, which is the page size itself.
    for (size_t i = 2; i < b.size(); ++i) {
      if (i == 24 || i == 25) continue;
      ASSERT_EQ(b[i], 0) << "byte " << i;
    }
    EXPECT_EQ(b[24] | (b[25] << 8), static_cast<int>(c.got));
  }
  EXPECT_EQ(bt_create("P.IDX", nullptr, 4096), nullptr);
  EXPECT_EQ(bt_error_class, BT_ERR_PAGE_SIZE);
  EXPECT_EQ(bt_error_op, BT_OP_CREATE);
  EXPECT_EQ(bt_create("NODIR\\P.IDX", nullptr, 0), nullptr);
  EXPECT_EQ(bt_error_class, BT_ERR_CREATE);
}

TEST_F(BtreeTest, OpenRefusesDamagedHeaders) {
  BtCursor* c = bt_create("H.IDX", nullptr, 512);
  ASSERT_EQ(ins(c, "one", 1), 1);
  ASSERT_EQ(bt_close(c), 1);
  std::vector<uint8_t> good = drive.read("H.IDX");
  // The undamaged file must open first, so that the refusals below can be put down to the changed
  // byte.
  c = bt_open("H.IDX", nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(bt_close(c), 1);

  struct Case {
    size_t offset;
    uint8_t value;
    uint16_t error_class;
  } cases[] = {
      {24, 0x55, BT_ERR_CHECK_WORD},  // check word
      {3, 0x7F, BT_ERR_CHECK_WORD},   // root page changed, check word not
      {1, 0x10, BT_ERR_PAGE_SIZE},    // page size 4096 + 0: above the buffer size
  };
  for (const auto& cs : cases) {
    // Start again from the good bytes, so one byte is wrong per case. Changing byte 1 also upsets
    // the check word, yet the page-size error is expected: the size is tested first.
    std::vector<uint8_t> bad = good;
    bad[cs.offset] = cs.value;
    drive.write("H.IDX", bad);
    EXPECT_EQ(bt_open("H.IDX", nullptr), nullptr) << cs.offset;
    EXPECT_EQ(bt_error_class, cs.error_class) << cs.offset;
  }
  EXPECT_EQ(bt_open("NONE.IDX", nullptr), nullptr);
  EXPECT_EQ(bt_error_class, BT_ERR_OPEN);
}

TEST_F(BtreeTest, FindOnPrefixPastTheEndAndEmptyFile) {
  BtCursor* c = bt_create("F.IDX", nullptr, 512);
  uint32_t rec = 99;
  // In an empty file a forward search ends after the last entry (-3), while bt_last ends before
  // the first (-2).
  EXPECT_EQ(bt_find(c, "x", 1, &rec), -3);
  EXPECT_EQ(bt_first(c, &rec), -3);
  EXPECT_EQ(bt_last(c, &rec), -2);
  // The record number is the key's first letter, so the landing entry can be checked by record as
  // well as by key.
  for (const char* k : {"APPLE", "BANANA", "CHERRY"}) ASSERT_EQ(ins(c, k, static_cast<uint32_t>(k[0])), 1);
  struct Case {
    const char* key;
    // 2 means an equal key, 3 the next larger entry, -3 nothing at or after the key. "BAN" is no
    // entry, so the search lands on BANANA with 3.
    int result;
    const char* lands;
  } cases[] = {
      {"BAN", 3, "BANANA"}, {"banana", 2, "BANANA"}, {"A", 3, "APPLE"},
      {"", 3, "APPLE"},     {"CHERRY", 2, "CHERRY"}, {"CHERRYX", -3, nullptr},
      {"ZZZ", -3, nullptr},
  };
  for (const auto& cs : cases) {
    int r = bt_find(c, cs.key, static_cast<int>(std::strlen(cs.key)), &rec);
    EXPECT_EQ(r, cs.result) << cs.key;
    if (cs.lands) {
      EXPECT_EQ(key_at(c), cs.lands) << cs.key;
      EXPECT_EQ(rec, static_cast<uint32_t>(cs.lands[0]));
    } else {
      int st;
      bt_cursor_position(c, &st, nullptr, nullptr);
      EXPECT_EQ(st, -3);
      EXPECT_EQ(bt_prev(c, &rec), 1);  // after the last entry: back to the last
      EXPECT_EQ(key_at(c), "CHERRY");
    }
  }
  bt_close(c);
}

TEST_F(BtreeTest, DuplicatesFindTheSmallestRecordAndFindExact) {
  BtCursor* c = bt_create("D.IDX", nullptr, 512);
  // Inserted out of order on purpose: equal keys are kept in record order, 10, 20, 30.
  for (uint32_t r : {30u, 10u, 20u}) ASSERT_EQ(ins(c, "same", r), 1);
  ASSERT_EQ(ins(c, "other", 5), 1);
  uint32_t rec = 0;
  EXPECT_EQ(bt_find(c, "SAME", 4, &rec), 2);
  EXPECT_EQ(rec, 10u);
  // rec is input and output here: it names the record wanted and receives the one found. Asking
  // for 25 lands on 30 with result 3; 31 finds nothing, as "other" sorts before "same".
  rec = 20;
  EXPECT_EQ(bt_find_exact(c, "same", 4, &rec), 2);
  EXPECT_EQ(rec, 20u);
  rec = 25;
  EXPECT_EQ(bt_find_exact(c, "same", 4, &rec), 3);
  EXPECT_EQ(rec, 30u);
  rec = 31;
  EXPECT_EQ(bt_find_exact(c, "same", 4, &rec), -3);
  bt_close(c);
}

TEST_F(BtreeTest, SteppingAndSavedPositions) {
  BtCursor* c = bt_create("S.IDX", nullptr, 512);
  // 7 and 200 share no factor, so i * 7 % 200 gives each number from 0 to 199 once, out of order.
  // The 200 keys need more than one 512-byte page, so the walks below cross leaf boundaries.
  for (uint32_t i = 0; i < 200; ++i) {
    char k[16];
    std::snprintf(k, sizeof k, "K%05u", i * 7 % 200);
    ASSERT_EQ(ins(c, k, i), 1);
  }
  uint32_t rec = 0;
  int st;
  bt_cursor_position(c, &st, nullptr, nullptr);
  EXPECT_EQ(st, -2);  // a new cursor stands before the first entry
  EXPECT_EQ(bt_current(c, &rec), -2);
  EXPECT_EQ(bt_prev(c, &rec), -2);
  EXPECT_EQ(bt_next(c, &rec), 1);
  EXPECT_EQ(key_at(c), "K00000");
  // Nothing has been saved yet. The failed restore leaves the cursor on K00000, where the walk
  // below starts.
  EXPECT_EQ(bt_restore_position(c, &rec), -1);
  EXPECT_EQ(bt_error_class, BT_ERR_NO_SAVED);
  // Walk forward over every entry in order, saving the position at K00100.
  std::string last;
  // Starts at 1 because the cursor already stands on the first entry.
  int n = 1;
  while (true) {
    std::string k = key_at(c);
    EXPECT_LT(last, k);
    last = k;
    if (k == "K00100") bt_save_position(c);
    int r = bt_next(c, &rec);
    if (r == -3) break;
    ASSERT_EQ(r, 1);
    ++n;
  }
  EXPECT_EQ(n, 200);
  EXPECT_EQ(bt_next(c, &rec), -3);
  EXPECT_EQ(bt_key(c, nullptr, 0), -3);
  EXPECT_EQ(bt_prev(c, &rec), 1);
  EXPECT_EQ(key_at(c), "K00199");
  EXPECT_EQ(bt_restore_position(c, &rec), 1);
  EXPECT_EQ(key_at(c), "K00100");
  // Walk back to the start.
  n = 1;
  while (bt_prev(c, &rec) == 1) ++n;
  // K00100 down to K00000, both ends counted. The failed last step leaves the cursor before the
  // first entry, so bt_next returns to K00000.
  EXPECT_EQ(n, 101);
  EXPECT_EQ(bt_next(c, &rec), 1);
  EXPECT_EQ(key_at(c), "K00000");
  EXPECT_EQ(bt_check(c, nullptr, nullptr, 0, nullptr), 0);
  bt_close(c);
}

TEST_F(BtreeTest, KeyCopiesAtMostMaxBytesAndAddsNulOnlyWhenShorter) {
  BtCursor* c = bt_create("K.IDX", nullptr, 512);
  ins(c, "ABCDEF", 1);
  uint32_t rec;
  bt_first(c, &rec);
  struct Case {
    int max;
    // All 8 bytes are compared, including the NUL inside the third string. With max 6 the key
    // fills the space and gets no NUL; with max 0 the call still succeeds and writes nothing.
    const char* expect;  // buffer contents, '#' = untouched
  } cases[] = {{3, "ABC#####"}, {6, "ABCDEF##"}, {7, "ABCDEF\0#"}, {0, "########"}};
  for (const auto& cs : cases) {
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(bt_key(c, buf, cs.max), 1);
    EXPECT_EQ(std::memcmp(buf, cs.expect, 8), 0) << cs.max;
  }
  int len = 0;
  EXPECT_EQ(bt_key_length(c, &len), 1);
  EXPECT_EQ(len, 6);
  bt_close(c);
}

TEST_F(BtreeTest, CursorsOnOnePathShareTheFileAndTheHeader) {
  BtCursor* a = bt_create("SH.IDX", nullptr, 512);
  // The comparison function belongs to the cursor, not to the file: a ignores case while b does
  // not.
  BtCursor* b = bt_open("SH.IDX", bt_compare_bytes);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(bt_cursor_file(a), bt_cursor_file(b));
  ASSERT_EQ(ins(a, "hello", 7), 1);
  uint32_t rec = 0;
  // b finds the entry without a flush or a reopen, although it was opened before a inserted it.
  EXPECT_EQ(bt_find(b, "hello", 5, &rec), 2);
  EXPECT_EQ(rec, 7u);
  EXPECT_EQ(bt_find(b, "HELLO", 5, &rec), 3);  // b compares byte-wise
  // Closing one cursor keeps the file open for the other; nothing reaches the
  // disk header until a flush or close.
  EXPECT_EQ(bt_close(a), 1);
  EXPECT_EQ(bt_find(b, "hello", 5, &rec), 2);
  EXPECT_EQ(bt_close(b), 1);
  // Both cursors are closed by now, so this open depends on what the last close wrote to disk.
  BtCursor* c = bt_open("SH.IDX", nullptr);
  EXPECT_EQ(bt_find(c, "HELLO", 5, &rec), 2);
  EXPECT_EQ(bt_close(c), 1);
  // A closed cursor is refused.
  EXPECT_EQ(bt_first(c, &rec), -1);
  EXPECT_EQ(bt_error_class, BT_ERR_CURSOR);
  EXPECT_EQ(bt_error_op, BT_OP_FIRST);
}

// Does without the fixture because the first checks need an engine that has not been started.
TEST(BtreeEngine, StartAndEnd) {
  TempDrive drive;
  EXPECT_EQ(bt_buffer_size(), 0);
  EXPECT_EQ(bt_add_buffers(3), 0);
  EXPECT_EQ(bt_error_class, BT_ERR_NO_CACHE);
  EXPECT_EQ(bt_create("X.IDX", nullptr, 0), nullptr);
  EXPECT_EQ(bt_error_class, BT_ERR_NO_CACHE);
  struct Case {
    // Zeros give 5 buffers of 512. A count below 4 is raised to 4, and size 25 becomes 512.
    int count, size, want_count, want_size;
  } cases[] = {{0, 0, 5, 512}, {1, 2048, 4, 2048}, {2, 25, 4, 512}, {30, 1024, 30, 1024}};
  for (const auto& c : cases) {
    ASSERT_EQ(bt_init(c.count, c.size), 1);
    EXPECT_EQ(bt_buffer_count(), c.want_count);
    EXPECT_EQ(bt_buffer_size(), c.want_size);
    // A second start is refused while the engine runs, so each turn must end with a shutdown.
    EXPECT_EQ(bt_init(c.count, c.size), -1);
    EXPECT_EQ(bt_error_class, BT_ERR_CACHE);
    EXPECT_EQ(bt_shutdown(), 1);
  }
  // The program's pool: 4 buffers of 2048, then 20 more; never fewer than 4.
  ASSERT_EQ(bt_init(1, 2048), 1);
  EXPECT_EQ(bt_add_buffers(20), 20);
  EXPECT_EQ(bt_buffer_count(), 24);
  // Asking for 100 removes 20, since 24 - 20 reaches the minimum of 4; the return value is the
  // number really removed.
  EXPECT_EQ(bt_remove_buffers(100), 20);
  EXPECT_EQ(bt_buffer_count(), 4);
  // Shutdown closes the cursors left open and writes their headers.
  BtCursor* c = bt_create("X.IDX", nullptr, 0);
  ins(c, "kept", 1);
  BtCursor* c2 = bt_open("X.IDX", nullptr);
  ASSERT_NE(c2, nullptr);
  EXPECT_EQ(bt_shutdown(), 1);
  EXPECT_EQ(bt_buffer_size(), 0);
  ASSERT_EQ(bt_init(0, 0), 1);
  c = bt_open("X.IDX", nullptr);
  uint32_t rec = 0;
  // The key is found after a restart, so shutdown stored the entry as well as the header that
  // leads to it, with two cursors still open on the file.
  EXPECT_EQ(bt_find(c, "KEPT", 4, &rec), 2);
  EXPECT_EQ(bt_shutdown(), 1);
}

}  // namespace
