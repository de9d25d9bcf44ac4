// Structure checker: a sound two-level file passes; each damage made at a
// computed offset is reported with the rule and the page where it broke.
#include "engine/btree_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/btree.h"
#include "tests/engine/engine_test_util.h"

namespace {

constexpr uint32_t P = 128;

void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
void fix_check_word(std::vector<uint8_t>& b) {
  uint16_t x = 0;
  for (int i = 0; i < 24; i += 2) x ^= static_cast<uint16_t>(b[static_cast<size_t>(i)] | (b[static_cast<size_t>(i) + 1] << 8));
  put16(b, 24, x);
}

class CheckTest : public ::testing::Test {
 protected:
  TempDrive drive;
  std::vector<uint8_t> sound;
  uint32_t root = 0, first = 0, second = 0;

  void SetUp() override {
    ASSERT_EQ(bt_init(24, 2048), 1);
    BtCursor* c = bt_create("C.IDX", nullptr, P);
    for (int i = 0; i < 12; ++i) {
      char k[8];
      std::snprintf(k, sizeof k, "KEY%02d", i);
      ASSERT_EQ(bt_insert(c, k, 5, static_cast<uint32_t>(i), true), 1);
    }
    ASSERT_EQ(bt_delete(c, "KEY05", 5, 5), 1);
    ASSERT_EQ(bt_close(c), 1);
    sound = drive.read("C.IDX");
    root = get32(sound, 2);
    first = get32(sound, 10);
    second = get32(sound, first * P + 8);
    ASSERT_EQ(sound[22], 2);  // two levels
  }
  void TearDown() override { bt_shutdown(); }

  int check(const std::vector<uint8_t>& bytes, std::string* report) {
    drive.write("C.IDX", bytes);
    BtCursor* c = bt_open("C.IDX", nullptr);
    if (!c) return -100;
    char buf[4096];
    int n = bt_check(c, nullptr, buf, sizeof buf, nullptr);
    *report = buf;
    bt_close(c);
    return n;
  }
};

TEST_F(CheckTest, SoundFilePasses) {
  std::string report;
  EXPECT_EQ(check(sound, &report), 0) << report;
}

TEST_F(CheckTest, DamageIsReportedWithItsRuleAndPlace) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    std::string expect;
  };
  std::vector<Case> cases = {
      {"entries out of order",
       [&](auto& b) { b[first * P + (get32(b, first * P + 24) & 0xFFFF) + 4] = '9'; },
       "page " + std::to_string(first) + ", entry 2: not above the entry before it"},
      {"leaf next link", [&](auto& b) { put32(b, first * P + 8, 0); },
       "page " + std::to_string(first) + ": next link 0, expected " + std::to_string(second)},
      {"leaf back link", [&](auto& b) { put32(b, second * P + 4, second); }, "previous link"},
      {"key offset", [&](auto& b) { put16(b, first * P + 16, (get32(b, first * P + 16) & 0xFFFF) + 1); },
       "page " + std::to_string(first) + ", entry 0: key at offset"},
      {"separator above the child's entries",
       [&](auto& b) { b[root * P + (get32(b, root * P + 16) & 0xFFFF) + 3] = 'Z'; },
       "below the separator of its page"},
      {"free list into the tree",
       [&](auto& b) { put32(b, 18, first); fix_check_word(b); },
       "free list: page " + std::to_string(first) + " is also in the tree"},
      {"first leaf", [&](auto& b) { put32(b, 10, second); fix_check_word(b); }, "header: first leaf"},
      {"height", [&](auto& b) { put16(b, 22, 3); fix_check_word(b); }, "leaf at depth 1 of a tree of height 3"},
      {"unaccounted page", [&](auto& b) { put32(b, 6, get32(b, 6) + 1); fix_check_word(b); b.resize(b.size() + P); },
       "pages allocated"},
  };
  for (const auto& cs : cases) {
    std::vector<uint8_t> bytes = sound;
    cs.damage(bytes);
    std::string report;
    EXPECT_GT(check(bytes, &report), 0) << cs.what;
    EXPECT_NE(report.find(cs.expect), std::string::npos) << cs.what << "\n" << report;
  }
}

}  // namespace
