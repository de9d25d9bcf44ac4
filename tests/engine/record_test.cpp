// Record file: header bytes, allocation, reuse, splitting, merging, rewrites, reads,
// the physical scan, errors, and a randomized run against an in-memory model. The
// free-space register lives in a real index file opened with the byte-wise
// comparison, as a database's free-space cursor is.
#include "engine/record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "engine/btree.h"
#include "engine/free_space.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"

// Array allocation that a test can make fail, for the out-of-memory paths (the
// record file allocates with new (std::nothrow)). All array forms go through
// malloc and free so that they stay paired.
namespace {
int g_fail_nothrow_new = -1;  // > 0: allocations left before one fails; 0: fail now
}  // namespace

void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  if (g_fail_nothrow_new == 0) {
    g_fail_nothrow_new = -1;
    return nullptr;
  }
  if (g_fail_nothrow_new > 0) --g_fail_nothrow_new;
  return std::malloc(n ? n : 1);
}
void* operator new[](size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;
using Values = std::vector<std::string>;

struct Block {
  uint32_t offset;
  int length;
  bool operator==(const Block&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Block& b) { return os << "{" << b.offset << ", " << b.length << "}"; }

uint32_t test_seed() {
  const char* s = std::getenv("QUARN_TEST_SEED");
  return s ? static_cast<uint32_t>(std::strtoul(s, nullptr, 10)) : 19940307u;
}

class RecordFileTest : public ::testing::Test {
 protected:
  fs::path dir;
  RecordFile rf;
  BtCursor* reg = nullptr;

  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "quarn_record_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    DriveTable table;
    drives_default(dir.string(), &table);
    ASSERT_EQ(dos_install_drives(table), DOS_OK);
    ASSERT_EQ(bt_init(24, 2048), 1);
  }

  void TearDown() override {
    record_close(&rf);
    bt_shutdown();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Creates and opens T.DB with the given fields and, unless told otherwise, a
  // free-space register in T.IDX.
  void make(std::vector<const char*> names, bool with_register = true) {
    names.push_back(nullptr);
    int error = -1;
    ASSERT_EQ(record_create("C:\\T.DB", names.data(), &error), 1);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(record_open(&rf, "C:\\T.DB"), 1);
    if (with_register) {
      reg = bt_create("C:\\T.IDX", bt_compare_bytes, 512);
      ASSERT_NE(reg, nullptr);
      rf.free_space = reg;
    }
  }

  void reopen() {
    ASSERT_EQ(record_close(&rf), 1);
    ASSERT_EQ(record_open(&rf, "C:\\T.DB"), 1);
    rf.free_space = reg;
  }

  std::vector<const char*> ptrs(const Values& v) {
    std::vector<const char*> p;
    for (const auto& s : v) p.push_back(s.c_str());
    return p;
  }

  uint32_t add(const Values& v) {
    auto p = ptrs(v);
    uint32_t off = record_write_new(&rf, p.data());
    EXPECT_NE(off, 0u) << "error " << rf.error << ", index op " << bt_error_op << " class " << bt_error_class
                       << " step " << bt_error_step;
    return off;
  }

  // A two-field record whose stored size is exactly n (n >= 2).
  uint32_t add_size(size_t n) { return add({std::string(n - 2, 'r'), ""}); }

  int16_t length_at(uint32_t off) {
    int16_t l = 0;
    EXPECT_EQ(record_length(&rf, off, &l), 1);
    return l;
  }

  void del(uint32_t off) {
    int16_t l = length_at(off);
    ASSERT_GT(l, 0);
    ASSERT_EQ(record_free(&rf, off, static_cast<uint16_t>(l)), 1)
        << "error " << rf.error << ", index op " << bt_error_op << " class " << bt_error_class << " step "
        << bt_error_step;
  }

  uint32_t update(uint32_t off, const Values& v) {
    auto p = ptrs(v);
    return record_rewrite(&rf, off, length_at(off), p.data());
  }

  Values read(uint32_t off) {
    RecordCopy copy;
    EXPECT_EQ(record_read_copy(&rf, off, &copy), 1);
    Values v;
    for (size_t i = 0; copy.fields && copy.fields[i]; ++i) v.push_back(copy.fields[i]);
    return v;
  }

  std::vector<uint8_t> file_bytes() {
    std::ifstream in(dir / "T.DB", std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  void write_file(const std::vector<uint8_t>& bytes) {
    std::ofstream out(dir / "T.DB", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // The file changed behind the open record file's back.
    record_forget(&rf);
  }

  // Every block of the record area, read from the raw file; checks that they tile
  // the area up to the end of the file.
  std::vector<Block> blocks() {
    auto b = file_bytes();
    std::vector<Block> out;
    size_t pos = static_cast<size_t>(b[0] | (b[1] << 8)) + 4;
    while (pos + 2 <= b.size()) {
      int len = static_cast<int16_t>(static_cast<uint16_t>(b[pos] | (b[pos + 1] << 8)));
      out.push_back({static_cast<uint32_t>(pos), len});
      if (len == 0) break;
      pos += static_cast<size_t>(std::abs(len)) + 2;
    }
    EXPECT_EQ(pos, b.size()) << "blocks do not tile the record area";
    return out;
  }

  std::vector<Block> free_blocks() {
    std::vector<Block> out;
    for (const auto& b : blocks())
      if (b.length < 0) out.push_back(b);
    return out;
  }

  // The register as (offset, -size) blocks, read through both families; checks
  // that the families agree and that the index file holds nothing else.
  std::vector<Block> register_blocks() {
    std::vector<Block> by_offset, by_size;
    uint32_t addr = 0;
    for (int rc = bt_first(reg, &addr); rc == 1; rc = bt_next(reg, &addr)) {
      int len = 0;
      EXPECT_EQ(bt_key_length(reg, &len), 1);
      uint8_t k[8] = {};
      EXPECT_EQ(bt_key(reg, k, sizeof k), 1);
      if (len == 5 && k[0] == 0xFE) {
        uint32_t off = (uint32_t{k[1]} << 24) | (uint32_t{k[2]} << 16) | (uint32_t{k[3]} << 8) | k[4];
        by_offset.push_back({off, -static_cast<int>(addr)});
      } else if (len == 3 && k[0] == 0xFF) {
        by_size.push_back({addr, -((k[1] << 8) | k[2])});
      } else {
        ADD_FAILURE() << "foreign entry in the register, key length " << len;
      }
    }
    // Size entries come in size order, then offset order: the last is the largest.
    EXPECT_TRUE(std::is_sorted(by_size.begin(), by_size.end(), [](const Block& a, const Block& b) {
      return -a.length != -b.length ? -a.length < -b.length : a.offset < b.offset;
    }));
    std::sort(by_size.begin(), by_size.end(), [](const Block& a, const Block& b) { return a.offset < b.offset; });
    EXPECT_EQ(by_size, by_offset) << "size and offset families disagree";
    return by_offset;
  }

  std::string check() {
    char msg[160];
    int rc = record_check(&rf, msg, sizeof msg);
    return rc == 1 ? "ok" : rc == 0 ? std::string(msg) : "error " + std::to_string(rf.error);
  }

  void expect_consistent() {
    EXPECT_EQ(register_blocks(), free_blocks());
    EXPECT_EQ(check(), "ok");
  }
};

TEST_F(RecordFileTest, FreshFileHoldsHeaderAndNamesExactly) {
  make({"description", "filename", "Version 1.0 ID", "bbs"});
  const std::string names = std::string("description\0filename\0Version 1.0 ID\0bbs\0", 40);
  std::vector<uint8_t> expected = {40, 0, 4, 0};
  expected.insert(expected.end(), names.begin(), names.end());
  EXPECT_EQ(file_bytes(), expected);

  EXPECT_EQ(rf.field_count, 4);
  EXPECT_EQ(rf.names_size, 40);
  EXPECT_EQ(rf.first_record, 44u);
  EXPECT_STREQ(rf.fields[0], "description");
  EXPECT_STREQ(rf.fields[2], "Version 1.0 ID");
  EXPECT_STREQ(rf.fields[3], "bbs");
  EXPECT_EQ(rf.fields[4], nullptr);
  EXPECT_EQ(record_first(&rf), 0u);
  EXPECT_EQ(rf.error, 0);

  // The first record goes right after the names, with its exact bytes.
  EXPECT_EQ(add({"A file", "FOO", "\x2F\x8C", "\x01"}), 44u);
  auto b = file_bytes();
  const std::string rec = std::string("\x10\x00" "A file\0FOO\0\x2F\x8C\0\x01\0", 18);
  EXPECT_EQ(std::string(b.begin() + 44, b.end()), rec);
}

TEST_F(RecordFileTest, ReadSplitsFieldsIntoFPlusOnePointers) {
  make({"name", "value"});
  uint32_t off = add({"abc", ""});  // stored "abc\0\0", L = 5
  ASSERT_EQ(length_at(off), 5);
  struct Case {
    size_t buf_size;
    const char* f0;  // nullptr: the pointer must be null
    const char* f1;
  };
  const Case cases[] = {{100, "abc", ""}, {5, "abc", ""}, {4, "abc", nullptr}, {3, "ab", nullptr}, {1, nullptr, nullptr}};
  auto expect_field = [](const char* got, const char* want) {
    if (want) {
      ASSERT_NE(got, nullptr);
      EXPECT_STREQ(got, want);
    } else {
      EXPECT_EQ(got, nullptr);
    }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("buffer " + std::to_string(c.buf_size));
    std::vector<char> buf(c.buf_size);
    const char* f[3] = {"x", "x", "x"};
    ASSERT_EQ(record_read(&rf, off, buf.data(), buf.size(), f), 1);
    expect_field(f[0], c.f0);
    expect_field(f[1], c.f1);
    EXPECT_EQ(f[2], nullptr);
  }
}

// Records shorter and longer than the block a read takes at once, the last one
// ending the file, read whole and cut by a short buffer.
TEST_F(RecordFileTest, ReadsRecordsOfAnyLengthUpToTheFileEnd) {
  make({"name", "value"});
  const size_t lengths[] = {1, 252, 253, 254, 255, 600, 5000, 30};
  std::vector<std::pair<uint32_t, std::string>> added;
  for (size_t n : lengths) {
    std::string value(n, static_cast<char>('a' + n % 26));
    added.emplace_back(add({"k", value.c_str()}), value);
  }
  for (const auto& [off, value] : added) {
    SCOPED_TRACE("value of " + std::to_string(value.size()));
    std::vector<char> whole(value.size() + 3);
    const char* f[3] = {};
    ASSERT_EQ(record_read(&rf, off, whole.data(), whole.size(), f), 1);
    EXPECT_STREQ(f[0], "k");
    ASSERT_NE(f[1], nullptr);
    EXPECT_EQ(std::string(f[1]), value);
    // A buffer of 100 bytes holds "k", its NUL and 97 characters of the value.
    std::vector<char> cut(100);
    ASSERT_EQ(record_read(&rf, off, cut.data(), cut.size(), f), 1);
    ASSERT_NE(f[1], nullptr);
    EXPECT_EQ(std::string(f[1]), value.substr(0, 97));
  }
}

TEST_F(RecordFileTest, FreedBlockIsReusedWholeWithSlack) {
  make({"name", "value"});
  for (size_t smaller : {0, 1, 2}) {
    SCOPED_TRACE("smaller by " + std::to_string(smaller));
    add_size(9);
    uint32_t off = add_size(12);
    add_size(9);
    del(off);
    EXPECT_EQ(free_blocks(), (std::vector<Block>{{off, -12}}));
    expect_consistent();
    std::string name(12 - smaller - 3, 'n');
    EXPECT_EQ(add({name, "v"}), off);
    EXPECT_EQ(length_at(off), 12) << "length word keeps the block's size";
    EXPECT_EQ(read(off), (Values{name, "v"})) << "slack is not read as a field";
    EXPECT_TRUE(free_blocks().empty());
    expect_consistent();
  }
}

TEST_F(RecordFileTest, LargerFreeBlockIsSplitFrontToRecord) {
  make({"name", "value"});
  uint32_t off = add_size(20);
  add_size(5);
  del(off);
  EXPECT_EQ(add_size(17), off);  // 3 bytes larger: split, 1 byte stays free
  EXPECT_EQ(length_at(off), 17);
  EXPECT_EQ(free_blocks(), (std::vector<Block>{{off + 19, -1}}));
  expect_consistent();
}

TEST_F(RecordFileTest, LargestFreeBlockFirstAndHigherOffsetOnTies) {
  make({"name", "value"});
  uint32_t a = add_size(12);
  add_size(3);
  uint32_t b = add_size(32);
  add_size(3);
  uint32_t c = add_size(32);
  add_size(3);
  del(a);
  del(b);
  del(c);
  EXPECT_EQ(add_size(7), c);  // equal largest sizes: the higher offset wins
  EXPECT_EQ(free_blocks(), (std::vector<Block>{{a, -12}, {b, -32}, {c + 9, -23}}));
  EXPECT_EQ(add_size(7), b);  // now b is the largest
  const auto end = static_cast<uint32_t>(file_bytes().size());
  EXPECT_EQ(add_size(30), end) << "too big for every free block: appended";
  expect_consistent();
}

TEST_F(RecordFileTest, AdjacentDeletesMergeIntoOneBlockInAnyOrder) {
  make({"name", "value"});
  const std::vector<std::vector<int>> orders = {{0, 2, 1}, {2, 0, 1}, {1, 0, 2}, {0, 1, 2}, {2, 1, 0}};
  for (const auto& order : orders) {
    SCOPED_TRACE(testing::PrintToString(order));
    uint32_t off[3];
    off[0] = add_size(10);
    off[1] = add_size(14);
    off[2] = add_size(6);
    uint32_t keep = add_size(4);
    for (int i : order) del(off[i]);
    auto f = free_blocks();
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f.back(), (Block{off[0], -(10 + 14 + 6 + 4)}));
    expect_consistent();
    // Reuse the merged block so the next round starts from a clean file.
    EXPECT_EQ(add_size(34), off[0]);
    EXPECT_EQ(record_next(&rf, off[0]), keep);
  }
}

TEST_F(RecordFileTest, MergesStopAtTheLargestBlockSize) {
  make({"name", "value"});
  uint32_t a = add_size(20000);
  uint32_t b = add_size(13000);
  uint32_t c = add_size(20000);
  add_size(4);
  del(a);
  del(c);
  del(b);  // both neighbours touch, but 20000 + 13000 + 20000 + 4 > 32767
  EXPECT_EQ(free_blocks(), (std::vector<Block>{{a, -20000}, {b, -13000}, {c, -20000}}));
  expect_consistent();
  EXPECT_EQ(record_first(&rf), c + 20002);
}

TEST_F(RecordFileTest, RewriteInPlaceKeepsSlackOrFreesTheTail) {
  make({"name", "value"});
  struct Case {
    size_t new_size;
    int length_after;
    std::vector<Block> free_after;  // offsets relative to the record
  };
  const Case cases[] = {
      {20, 20, {}},
      {19, 20, {}},
      {18, 20, {}},
      {17, 17, {{19, -1}}},
      {10, 10, {{12, -8}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("new size " + std::to_string(c.new_size));
    uint32_t off = add_size(20);
    uint32_t keep = add_size(3);
    Values v = {std::string(c.new_size - 3, 'u'), "w"};
    EXPECT_EQ(update(off, v), off);
    EXPECT_EQ(length_at(off), c.length_after);
    EXPECT_EQ(read(off), v);
    std::vector<Block> expected;
    for (auto b : c.free_after) expected.push_back({off + b.offset, b.length});
    EXPECT_EQ(free_blocks(), expected);
    expect_consistent();
    EXPECT_EQ(record_next(&rf, off), keep);
    // Clear the round: delete both records (they merge with the tail).
    del(keep);
    del(off);
    ASSERT_EQ(free_blocks().size(), 1u);
    EXPECT_EQ(add_size(20 + 2 + 3), off);
  }
}

TEST_F(RecordFileTest, FreedTailMergesWithFollowingFreeBlock) {
  make({"name", "value"});
  uint32_t off = add_size(20);
  uint32_t next = add_size(10);
  add_size(3);
  del(next);
  EXPECT_EQ(update(off, {std::string(13, 'x'), ""}), off);  // size 15: tail of 3
  EXPECT_EQ(free_blocks(), (std::vector<Block>{{off + 17, -(3 + 10 + 2)}}));
  expect_consistent();
}

TEST_F(RecordFileTest, GrowingRecordMovesAndFreesItsOldBlock) {
  make({"name", "value"});
  uint32_t off = add_size(10);
  uint32_t keep = add_size(5);
  uint32_t end = static_cast<uint32_t>(file_bytes().size());
  Values v = {std::string(28, 'g'), "h"};
  uint32_t moved = update(off, v);
  EXPECT_EQ(moved, end);
  EXPECT_EQ(read(moved), v);
  EXPECT_EQ(free_blocks(), (std::vector<Block>{{off, -10}}));
  expect_consistent();
  EXPECT_EQ(record_first(&rf), keep);
  EXPECT_EQ(record_next(&rf, keep), moved);
  EXPECT_EQ(record_next(&rf, moved), 0u);

  // Growing into a larger free block: the front of the largest one, split.
  uint32_t x = add_size(40);
  EXPECT_EQ(record_next(&rf, moved), x);
  del(x);
  Values w = {std::string(28, 'z'), ""};  // size 30
  uint32_t keep_moved = update(keep, w);
  EXPECT_EQ(keep_moved, x);
  EXPECT_EQ(read(x), w);
  // The old block of keep merged with the free block before it.
  EXPECT_EQ(free_blocks(), (std::vector<Block>{{off, -(10 + 5 + 2)}, {x + 32, -8}}));
  expect_consistent();
}

TEST_F(RecordFileTest, ScanSkipsFreeBlocksAndStopsAtTheEnd) {
  make({"name", "value"});
  uint32_t a = add_size(4);
  uint32_t b = add_size(6);
  uint32_t c = add_size(8);
  uint32_t d = add_size(3);
  del(a);
  del(c);
  del(d);  // the last block of the file is free
  EXPECT_EQ(record_first(&rf), b);
  EXPECT_EQ(record_next(&rf, b), 0u);
  EXPECT_EQ(rf.error, 0);

  // A zero length word ends the scan, even with live records after it.
  uint32_t e = add_size(3);
  EXPECT_NE(e, 0u);
  EXPECT_EQ(record_next(&rf, b), e);
  auto bytes = file_bytes();
  bytes[c] = 0;
  bytes[c + 1] = 0;
  write_file(bytes);
  EXPECT_EQ(record_next(&rf, b), 0u);
  EXPECT_EQ(record_first(&rf), b);
}

TEST_F(RecordFileTest, WithoutRegisterRecordsAppendAndFreeingFailsCleanly) {
  make({"name", "value"}, false);
  uint32_t a = add_size(10);
  uint32_t b = add_size(10);
  EXPECT_EQ(b, a + 12);
  auto before = file_bytes();

  EXPECT_EQ(record_free(&rf, a, 10), -1);
  EXPECT_EQ(rf.error, REC_ERR_INDEX);
  Values grow = {std::string(20, 'g'), ""};
  Values shrink = {"s", ""};
  EXPECT_EQ(update(a, grow), 0u);
  EXPECT_EQ(rf.error, REC_ERR_INDEX);
  EXPECT_EQ(update(a, shrink), 0u);
  EXPECT_EQ(rf.error, REC_ERR_INDEX);
  EXPECT_EQ(file_bytes(), before) << "a refused rewrite must not touch the file";

  Values same = {std::string(7, 's'), ""};  // 9 bytes: fits with slack
  EXPECT_EQ(update(a, same), a);
  EXPECT_EQ(read(a), same);
}

TEST_F(RecordFileTest, RecordFileErrors) {
  int error = 0;
  const char* names[] = {"one", "two", nullptr};
  // Cannot create: no such directory; nothing is left behind.
  EXPECT_EQ(record_create("C:\\NODIR\\T.DB", names, &error), -1);
  EXPECT_EQ(error, REC_ERR_IO);
  EXPECT_FALSE(fs::exists(dir / "NODIR"));
  const char* none[] = {nullptr};
  EXPECT_EQ(record_create("C:\\T.DB", none, &error), -1);
  EXPECT_EQ(error, REC_ERR_IO);

  // Cannot open.
  EXPECT_EQ(record_open(&rf, "C:\\MISSING.DB"), -1);
  EXPECT_EQ(rf.error, REC_ERR_OPEN);

  // Damaged headers.
  struct Bad {
    std::vector<uint8_t> bytes;
    const char* why;
  };
  const Bad bad[] = {
      {{8, 0}, "short header"},
      {{8, 0, 2, 0, 'o', 'n', 'e', 0}, "names shorter than N"},
      {{8, 0, 3, 0, 'o', 'n', 'e', 0, 't', 'w', 'o', 0}, "fewer names than F"},
      {{7, 0, 2, 0, 'o', 'n', 'e', 0, 't', 'w', 'o', 0}, "last name not terminated in N"},
  };
  for (const auto& b : bad) {
    write_file(b.bytes);
    EXPECT_EQ(record_open(&rf, "C:\\T.DB"), -1) << b.why;
    EXPECT_EQ(rf.error, REC_ERR_IO) << b.why;
    EXPECT_EQ(rf.handle, -1) << b.why;
  }

  make({"name", "value"});
  uint32_t a = add_size(10);
  add_size(4);
  // Reads of things that are not live records.
  char buf[32];
  const char* f[3];
  del(a);
  EXPECT_EQ(record_read(&rf, a, buf, sizeof buf, f), -1);
  EXPECT_EQ(rf.error, REC_ERR_IO);
  EXPECT_EQ(record_read(&rf, 100000, buf, sizeof buf, f), -1);
  EXPECT_EQ(rf.error, REC_ERR_IO);
  int16_t l = 0;
  EXPECT_EQ(record_length(&rf, 100000, &l), -1);
  EXPECT_EQ(rf.error, REC_ERR_IO);
  // A record over the largest block.
  const std::string huge(32767, 'x');
  const char* too_big[] = {huge.c_str(), ""};
  EXPECT_EQ(record_write_new(&rf, too_big), 0u);
  EXPECT_EQ(rf.error, REC_ERR_IO);

  // Register failure: freeing a block that is already free.
  EXPECT_EQ(record_free(&rf, a, 10), -1);
  EXPECT_EQ(rf.error, REC_ERR_INDEX);

  // Out of memory while opening and while reading a copy.
  uint32_t b = add_size(6);
  ASSERT_EQ(record_close(&rf), 1);
  g_fail_nothrow_new = 0;
  EXPECT_EQ(record_open(&rf, "C:\\T.DB"), -1);
  EXPECT_EQ(rf.error, REC_ERR_NO_MEMORY);
  EXPECT_EQ(rf.handle, -1);
  ASSERT_EQ(record_open(&rf, "C:\\T.DB"), 1);
  RecordCopy copy;
  g_fail_nothrow_new = 0;
  EXPECT_EQ(record_read_copy(&rf, b, &copy), -1);
  EXPECT_EQ(rf.error, REC_ERR_NO_MEMORY);
  EXPECT_EQ(record_read_copy(&rf, b, &copy), 1);
}

TEST_F(RecordFileTest, CheckNamesTheBrokenRule) {
  make({"name", "value"});
  uint32_t a = add_size(10);
  uint32_t b = add_size(8);
  uint32_t c = add_size(6);
  add_size(4);
  del(b);
  ASSERT_EQ(check(), "ok");
  const auto pristine = file_bytes();
  auto restore = [&] { write_file(pristine); };

  struct Case {
    const char* what;
    uint32_t at;
    void (*corrupt)(std::vector<uint8_t>& f, uint32_t at);
    const char* expected;
  };
  const Case cases[] = {
      {"truncated", 0, [](std::vector<uint8_t>& f, uint32_t) { f.pop_back(); }, "rule 1: block at "},
      {"stray byte", 0, [](std::vector<uint8_t>& f, uint32_t) { f.push_back(7); }, "rule 1: 1 stray bytes"},
      {"zero length", c, [](std::vector<uint8_t>& f, uint32_t at) { f[at] = f[at + 1] = 0; },
       "rule 1: zero length word"},
      {"no terminator", a, [](std::vector<uint8_t>& f, uint32_t at) { f[at + 2 + 9] = 'x'; }, "rule 3: record at"},
  };
  for (const auto& k : cases) {
    auto bytes = pristine;
    k.corrupt(bytes, k.at);
    write_file(bytes);
    EXPECT_EQ(check().rfind(k.expected, 0), 0u) << k.what << ": " << check();
    restore();
  }
  EXPECT_EQ(check(), "ok");

  // Register damage: a missing size entry, an entry for a block that is not free.
  const uint8_t size_key[3] = {0xFF, 0, 8};
  ASSERT_EQ(bt_delete(reg, size_key, 3, b), 1);
  EXPECT_EQ(check(), "rule 2: free block at " + std::to_string(b) + " (8 bytes) has no size entry");
  ASSERT_EQ(bt_insert(reg, size_key, 3, b, true), 1);
  const uint8_t off_key[5] = {0xFE, 0, 0, static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a)};
  ASSERT_EQ(bt_insert(reg, off_key, 5, 10, false), 1);
  EXPECT_EQ(check(), "rule 2: offset entry for offset " + std::to_string(a) + " (10 bytes) names no free block");
  ASSERT_EQ(bt_delete(reg, off_key, 5, 10), 1);

  // Slack and oversized blocks, in a file of their own without a register.
  rf.free_space = nullptr;
  const std::vector<uint8_t> head = {11, 0, 2, 0, 'n', 'a', 'm', 'e', 0, 'v', 'a', 'l', 'u', 'e', 0};
  auto with = [&](std::vector<uint8_t> blocks) {
    std::vector<uint8_t> f = head;
    f.insert(f.end(), blocks.begin(), blocks.end());
    return f;
  };
  write_file(with({8, 0, 'a', 'b', 0, 'c', 0, 'x', 'y', 'z'}));
  EXPECT_EQ(check(), "rule 3: record at 15 has 3 slack bytes");
  write_file(with({7, 0, 'a', 'b', 0, 'c', 0, 'x', 'y'}));
  EXPECT_EQ(check(), "ok");
  std::vector<uint8_t> huge = {0x00, 0x80};
  huge.resize(2 + 32768);
  write_file(with(huge));
  EXPECT_EQ(check(), "rule 4: block at 15 has 32768 bytes");
}

TEST_F(RecordFileTest, FullDiskFailsWithoutTearingTheFile) {
  // Drive D: is a 2,048-byte disk.
  ASSERT_TRUE(fs::create_directory(dir / "D"));
  DriveTable table;
  drives_default(dir.string(), &table);
  table.drives[3].kind = DRIVE_DIRECTORY;
  table.drives[3].host = (dir / "D").string();
  table.drives[3].capacity = 2048;
  table.drives[3].cluster = 512;
  ASSERT_EQ(dos_install_drives(table), DOS_OK);

  // Field names that do not fit: the half-made file is deleted.
  std::vector<std::string> long_names(50, std::string(60, 'n'));
  std::vector<const char*> names;
  for (const auto& n : long_names) names.push_back(n.c_str());
  names.push_back(nullptr);
  int error = 0;
  EXPECT_EQ(record_create("D:\\BIG.DB", names.data(), &error), -1);
  EXPECT_EQ(error, REC_ERR_IO);
  EXPECT_FALSE(fs::exists(dir / "D" / "BIG.DB"));

  const char* two[] = {"name", "value", nullptr};
  ASSERT_EQ(record_create("D:\\T.DB", two, &error), 1);
  ASSERT_EQ(record_open(&rf, "D:\\T.DB"), 1);
  reg = bt_create("C:\\T.IDX", bt_compare_bytes, 512);
  ASSERT_NE(reg, nullptr);
  rf.free_space = reg;
  const std::string big(297, 'b');  // 300-byte records
  const char* values[] = {big.c_str(), ""};
  std::vector<uint32_t> offsets;
  for (int i = 0; i < 20; ++i) {
    uint32_t off = record_write_new(&rf, values);
    if (off == 0) break;
    offsets.push_back(off);
  }
  ASSERT_GE(offsets.size(), 3u);
  ASSERT_LT(offsets.size(), 20u);
  EXPECT_EQ(rf.error, REC_ERR_IO);
  EXPECT_EQ(check(), "ok") << "the failed append left a torn block";
  size_t scanned = 0;
  for (uint32_t off = record_first(&rf); off; off = record_next(&rf, off)) ++scanned;
  EXPECT_EQ(scanned, offsets.size());
  // Space freed in the file is used again without the disk growing.
  int16_t l = 0;
  ASSERT_EQ(record_length(&rf, offsets[1], &l), 1);
  ASSERT_EQ(record_free(&rf, offsets[1], static_cast<uint16_t>(l)), 1);
  EXPECT_EQ(record_write_new(&rf, values), offsets[1]);
  EXPECT_EQ(check(), "ok");

  // In a batch the appends reach the disk together: the block the disk takes
  // only in part fails the append that writes it, and the file ends after the
  // last record that reached it whole.
  ASSERT_EQ(record_close(&rf), 1);
  ASSERT_EQ(record_create("D:\\T.DB", two, &error), 1);
  ASSERT_EQ(record_open(&rf, "D:\\T.DB"), 1);
  ASSERT_EQ(bt_close(reg), 1);
  reg = bt_create("C:\\T.IDX", bt_compare_bytes, 512);
  rf.free_space = reg;
  ASSERT_EQ(record_batch(&rf, true), 1);
  const std::string small(40, 's');  // 42-byte records: 44 bytes with the length word
  const char* small_values[] = {small.c_str(), ""};
  offsets.clear();
  uint32_t failed = 0;
  for (int i = 0; i < 2000 && !failed; ++i) {
    uint32_t off = record_write_new(&rf, small_values);
    if (off == 0) failed = static_cast<uint32_t>(i);
    else offsets.push_back(off);
  }
  ASSERT_GT(failed, 0u) << "the disk never filled";
  EXPECT_EQ(rf.error, REC_ERR_IO);
  ASSERT_EQ(record_batch(&rf, false), 1);
  const uint64_t size = fs::file_size(dir / "D" / "T.DB");
  EXPECT_EQ((size - 15) % 44, 0u) << "a torn block at the end";
  EXPECT_LE(size, 2048u);
  EXPECT_EQ(check(), "ok");
  scanned = 0;
  for (uint32_t off = record_first(&rf); off; off = record_next(&rf, off)) ++scanned;
  EXPECT_EQ(scanned, (size - 15) / 44);
  EXPECT_LT(scanned, offsets.size()) << "the records of the block that did not fit are lost";
}

TEST_F(RecordFileTest, RandomOperationsMatchModel) {
  const uint32_t seed = test_seed();
  SCOPED_TRACE("seed " + std::to_string(seed) + " (set QUARN_TEST_SEED to repeat)");
  std::mt19937 rng(seed);
  make({"a", "b", "c"});
  std::map<uint32_t, Values> model;

  auto random_values = [&](size_t target) {
    // Three values whose stored size is target (>= 3).
    size_t chars = target - 3;
    size_t x = rng() % (chars + 1), y = rng() % (chars - x + 1);
    Values v = {std::string(x, 'a'), std::string(y, 'b'), std::string(chars - x - y, 'c')};
    for (auto& s : v)
      for (auto& ch : s) ch = static_cast<char>('!' + rng() % 90);
    return v;
  };
  auto pick = [&]() {
    auto it = model.begin();
    std::advance(it, static_cast<long>(rng() % model.size()));
    return it;
  };
  auto check_all = [&]() {
    std::vector<uint32_t> scanned;
    for (uint32_t off = record_first(&rf); off; off = record_next(&rf, off)) scanned.push_back(off);
    std::vector<uint32_t> expected;
    for (const auto& [off, v] : model) expected.push_back(off);
    ASSERT_EQ(scanned, expected);
    for (const auto& [off, v] : model) ASSERT_EQ(read(off), v) << "record at " << off;
    auto freeb = free_blocks();
    ASSERT_EQ(register_blocks(), freeb);
    ASSERT_EQ(check(), "ok");
    auto all = blocks();
    for (size_t i = 1; i < all.size(); ++i)
      ASSERT_FALSE(all[i - 1].length < 0 && all[i].length < 0) << "unmerged free blocks at " << all[i].offset;
    for (const auto& b : all)
      if (b.length > 0) {
        int16_t l = b.length;
        ASSERT_TRUE(model.count(b.offset));
        auto p = ptrs(model[b.offset]);
        ASSERT_LE(static_cast<size_t>(l), record_size(&rf, p.data()) + 2) << "more than 2 slack bytes";
      }
  };

  for (int step = 0; step < 3000; ++step) {
    uint32_t op = rng() % 100;
    if (model.empty() || op < 40) {
      Values v = random_values(3 + rng() % 60);
      uint32_t off = add(v);
      ASSERT_NE(off, 0u) << "step " << step;
      ASSERT_FALSE(model.count(off)) << "step " << step << ": offset handed out twice";
      model[off] = v;
    } else if (op < 65) {
      auto it = pick();
      int16_t l = length_at(it->first);
      size_t target;
      switch (rng() % 3) {
        case 0: target = static_cast<size_t>(l) + 1 + rng() % 30; break;           // grow
        case 1: target = static_cast<size_t>(std::max(3, l - static_cast<int>(rng() % 8))); break;  // shrink
        default: target = static_cast<size_t>(l); break;                           // same
      }
      Values v = random_values(target);
      uint32_t off = update(it->first, v);
      ASSERT_NE(off, 0u) << "step " << step << " error " << rf.error;
      model.erase(it);
      ASSERT_FALSE(model.count(off)) << "step " << step;
      model[off] = v;
    } else if (op < 90) {
      auto it = pick();
      del(it->first);
      model.erase(it);
    } else {
      auto it = pick();
      ASSERT_EQ(read(it->first), it->second) << "step " << step;
    }
    if (step % 250 == 249) {
      check_all();
      if (HasFatalFailure()) return;
      reopen();
    }
  }
  check_all();
}

}  // namespace
