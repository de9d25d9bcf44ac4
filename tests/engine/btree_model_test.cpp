// Model-based randomized test of the index file: long random sequences of
// insert / delete / replace / find / step / save / restore through several
// cursors on one file, mixing the two built-in comparison functions as a
// database index file does (case-insensitive keys 0x01.., byte-wise free-space
// keys 0xFE / 0xFF). After every operation results, contents and every cursor
// are compared with an ordered in-memory model; the structure checker runs every
// few hundred operations; the file is closed and reopened now and then.
//
// QUARN_BTREE_SEED=<n> replays a seed; QUARN_BTREE_SOAK=<n> runs n times longer;
// QUARN_BTREE_CHECK_ALL=1 runs the checker after every operation.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/btree.h"
#include "engine/btree_check.h"
#include "tests/engine/engine_test_util.h"

namespace {

struct Entry {
  std::string key;
  uint32_t rec;
};

bool bytewise_family(const std::string& k) { return !k.empty() && static_cast<uint8_t>(k[0]) >= 0xFE; }

int key_cmp(const std::string& a, const std::string& b) {
  return bt_compare_nocase(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()));
}

int entry_cmp(const Entry& a, const Entry& b) {
  int c = key_cmp(a.key, b.key);
  if (c) return c;
  auto x = static_cast<int32_t>(a.rec), y = static_cast<int32_t>(b.rec);
  return x < y ? -1 : (x > y ? 1 : 0);
}

struct EntryLess {
  bool operator()(const Entry& a, const Entry& b) const { return entry_cmp(a, b) < 0; }
};

using Model = std::set<Entry, EntryLess>;

// Where a cursor (or a saved position) is expected: on an entry, or -2 / -3.
struct Expect {
  int state = -2;
  Entry at;
};

struct TestCursor {
  BtCursor* c = nullptr;
  bool bytewise = false;
  Expect now;
  Expect saved;
  bool has_saved = false;
};

class ModelRun {
 public:
  ModelRun(TempDrive& drive, int page_size, uint64_t seed) : drive_(drive), P_(page_size), rng_(seed) {
    limit_ = std::min(page_size, 2048) - 28;
  }

  void run(int ops) {
    BtCursor* first = bt_create("MODEL.IDX", nullptr, P_);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(bt_close(first), 1);
    open_all();
    for (int i = 0; i < ops; ++i) {
      op_ = i;
      // Grow for the first 60% of the run, then shrink, so that merges and root
      // shrinks happen as well as splits and root growth.
      bool growing = i < ops * 6 / 10;
      step(growing);
      if (::testing::Test::HasFatalFailure()) return;
      verify_cursors();
      if (::testing::Test::HasFatalFailure()) return;
      if (i % check_every_ == check_every_ - 1) check_structure();
      if (i % 1000 == 999) reopen();
      if (::testing::Test::HasFatalFailure()) return;
    }
    check_structure();
    verify_contents();
    close_all();
  }

 private:
  TempDrive& drive_;
  int P_;
  int limit_;
  std::mt19937_64 rng_;
  Model model_;
  std::vector<TestCursor> cursors_;
  int op_ = 0;
  int check_every_ = env_flag("QUARN_BTREE_CHECK_ALL") ? 1 : 300;

  int rnd(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }

  std::string random_key(bool bytewise) {
    std::string k;
    if (bytewise) {
      static const uint8_t alphabet[] = {0x00, 0x41, 0x61, 0x42, 0x62, 0xFF};
      k.push_back(static_cast<char>(rnd(2) ? 0xFF : 0xFE));
      int n = rnd(5);
      for (int i = 0; i < n; ++i) k.push_back(static_cast<char>(alphabet[rnd(6)]));
    } else {
      static const char alphabet[] = "aAbBcCmz";
      k.push_back(static_cast<char>(1 + rnd(3)));
      int n = rnd(100) < 10 ? rnd(std::max(1, limit_)) : rnd(7);
      for (int i = 0; i < n; ++i) k.push_back(alphabet[rnd(8)]);
    }
    if (static_cast<int>(k.size()) > limit_) k.resize(static_cast<size_t>(limit_));
    return k;
  }

  uint32_t random_rec() {
    // A few negative addresses check the signed order.
    return rnd(50) == 0 ? 0x80000000u + static_cast<uint32_t>(rnd(5)) : static_cast<uint32_t>(rnd(40));
  }

  BtCompare cmp_for(bool bytewise) const { return bytewise ? bt_compare_bytes : bt_compare_nocase; }

  bool key_equal(bool bytewise, const std::string& a, const std::string& b) const {
    return cmp_for(bytewise)(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size())) == 0;
  }

  void open_all() {
    cursors_.clear();
    for (int i = 0; i < 4; ++i) {
      TestCursor t;
      t.bytewise = i >= 2;
      t.c = bt_open("MODEL.IDX", t.bytewise ? bt_compare_bytes : nullptr);
      ASSERT_NE(t.c, nullptr) << "class " << bt_error_class;
      cursors_.push_back(t);
    }
  }

  void close_all() {
    for (auto& t : cursors_) ASSERT_EQ(bt_close(t.c), 1) << "class " << bt_error_class;
    cursors_.clear();
  }

  void reopen() {
    close_all();
    open_all();
  }

  // The entry after `e` in the model, as an expectation.
  Expect following(const Entry& e) const {
    auto it = model_.upper_bound(e);
    Expect x;
    if (it == model_.end()) {
      x.state = -3;
    } else {
      x.state = 1;
      x.at = *it;
    }
    return x;
  }

  // Every cursor (and saved position) on `gone` moves to the entry after it.
  void removing(const Entry& gone) {
    Expect next = following(gone);
    for (auto& t : cursors_) {
      if (t.now.state == 1 && entry_cmp(t.now.at, gone) == 0) t.now = next;
      if (t.has_saved && t.saved.state == 1 && entry_cmp(t.saved.at, gone) == 0) t.saved = next;
    }
  }

  bool has_equal_key(bool bytewise, const std::string& key, const Entry* except) const {
    for (auto it = model_.lower_bound(Entry{key, 0x80000000u}); it != model_.end(); ++it) {
      if (key_cmp(it->key, key) != 0) break;
      if (except && entry_cmp(*it, *except) == 0) continue;
      if (key_equal(bytewise, it->key, key)) return true;
    }
    return false;
  }

  void step(bool growing) {
    TestCursor& t = cursors_[static_cast<size_t>(rnd(static_cast<int>(cursors_.size())))];
    int dice = rnd(100);
    int insert_share = growing ? 45 : 15;
    int delete_share = growing ? 15 : 45;
    if (dice < insert_share) {
      do_insert(t);
    } else if (dice < insert_share + delete_share) {
      do_delete(t);
    } else if (dice < insert_share + delete_share + 12) {
      do_replace(t);
    } else if (dice < insert_share + delete_share + 20) {
      do_find(t);
    } else if (dice < insert_share + delete_share + 35) {
      do_walk(t);
    } else {
      do_save_restore(t);
    }
  }

  void do_insert(TestCursor& t) {
    Entry e{random_key(t.bytewise), random_rec()};
    bool dups = rnd(4) != 0;
    int want = 1;
    uint16_t want_class = 0;
    if (model_.count(e)) {
      want = -1;
      want_class = BT_ERR_EXISTS;
    } else if (!dups && has_equal_key(t.bytewise, e.key, nullptr)) {
      want = -1;
      want_class = BT_ERR_DUPLICATE;
    }
    last_ = "insert " + show(e);
    int r = bt_insert(t.c, e.key.data(), static_cast<int>(e.key.size()), e.rec, dups);
    ASSERT_EQ(r, want) << where("insert") << " class " << bt_error_class << " step " << bt_error_step;
    if (want < 0) {
      ASSERT_EQ(bt_error_class, want_class) << where("insert");
      return;
    }
    model_.insert(e);
  }

  Entry pick_existing(bool bytewise) {
    // An entry of the cursor's family, or a fresh one when the family is empty.
    std::vector<const Entry*> of_family;
    for (const auto& e : model_)
      if (bytewise_family(e.key) == bytewise) of_family.push_back(&e);
    if (of_family.empty() || rnd(10) == 0) return Entry{random_key(bytewise), random_rec()};
    return *of_family[static_cast<size_t>(rnd(static_cast<int>(of_family.size())))];
  }

  void do_delete(TestCursor& t) {
    Entry e = pick_existing(t.bytewise);
    bool exists = model_.count(e) > 0;
    last_ = "delete " + show(e);
    int r = bt_delete(t.c, e.key.data(), static_cast<int>(e.key.size()), e.rec);
    if (!exists) {
      ASSERT_EQ(r, -1) << where("delete");
      ASSERT_EQ(bt_error_class, model_.empty() ? BT_ERR_EMPTY : BT_ERR_NOT_FOUND) << where("delete");
      return;
    }
    ASSERT_EQ(r, 1) << where("delete") << " class " << bt_error_class << " step " << bt_error_step;
    Entry stored = *model_.find(e);
    removing(stored);
    model_.erase(stored);
  }

  void do_replace(TestCursor& t) {
    Entry old = pick_existing(t.bytewise);
    Entry nw = rnd(8) == 0 ? old : Entry{random_key(t.bytewise), random_rec()};
    bool dups = rnd(3) != 0;
    auto old_it = model_.find(old);
    last_ = "replace " + show(old) + " by " + show(nw);
    int r = bt_replace(t.c, old.key.data(), static_cast<int>(old.key.size()), old.rec, nw.key.data(),
                       static_cast<int>(nw.key.size()), nw.rec, dups);
    if (entry_cmp(old, nw) == 0) {
      ASSERT_EQ(r, 1) << where("replace same") << " class " << bt_error_class << " step " << bt_error_step;
      if (old_it != model_.end() && t.now.state == 1 && entry_cmp(t.now.at, old) == 0)
        t.now = following(*old_it);
      return;
    }
    uint16_t want_class = 0;
    if (model_.count(nw)) want_class = BT_ERR_EXISTS;
    else if (!dups && has_equal_key(t.bytewise, nw.key, &old)) want_class = BT_ERR_DUPLICATE;
    else if (old_it == model_.end()) want_class = BT_ERR_NOT_FOUND;
    if (want_class) {
      ASSERT_EQ(r, -1) << where("replace");
      ASSERT_EQ(bt_error_class, want_class) << where("replace");
      return;
    }
    ASSERT_EQ(r, 1) << where("replace") << " class " << bt_error_class << " step " << bt_error_step;
    Entry stored = *old_it;
    removing(stored);
    model_.erase(stored);
    model_.insert(nw);
  }

  void do_find(TestCursor& t) {
    std::string key = random_key(t.bytewise);
    if (rnd(2) && !model_.empty()) {
      Entry e = pick_existing(t.bytewise);
      key = e.key.substr(0, static_cast<size_t>(rnd(static_cast<int>(e.key.size()) + 1)));
    }
    uint32_t rec = 0xDEAD;
    int r = bt_find(t.c, key.data(), static_cast<int>(key.size()), &rec);
    auto it = model_.lower_bound(Entry{key, 0});
    if (it == model_.end()) {
      ASSERT_EQ(r, -3) << where("find");
      t.now.state = -3;
      return;
    }
    ASSERT_EQ(r, key_equal(t.bytewise, key, it->key) ? 2 : 3) << where("find");
    ASSERT_EQ(rec, it->rec) << where("find");
    t.now.state = 1;
    t.now.at = *it;
  }

  void do_walk(TestCursor& t) {
    int kind = rnd(4);
    uint32_t rec = 0;
    int r;
    if (kind == 0) r = bt_first(t.c, &rec);
    else if (kind == 1) r = bt_last(t.c, &rec);
    else if (kind == 2) r = bt_next(t.c, &rec);
    else r = bt_prev(t.c, &rec);
    Expect want = t.now;
    if (kind == 0) {
      want.state = model_.empty() ? -3 : 1;
      if (!model_.empty()) want.at = *model_.begin();
    } else if (kind == 1) {
      want.state = model_.empty() ? -2 : 1;
      if (!model_.empty()) want.at = *model_.rbegin();
    } else if (kind == 2) {
      if (t.now.state == -2) {
        want.state = model_.empty() ? -3 : 1;
        if (!model_.empty()) want.at = *model_.begin();
      } else if (t.now.state == 1) {
        want = following(t.now.at);
      }
    } else {
      if (t.now.state == -3) {
        want.state = model_.empty() ? -2 : 1;
        if (!model_.empty()) want.at = *model_.rbegin();
      } else if (t.now.state == 1) {
        auto it = model_.find(t.now.at);
        if (it == model_.begin()) {
          want.state = -2;
        } else {
          want.at = *std::prev(it);
        }
      }
    }
    ASSERT_EQ(r, want.state) << where("walk") << " kind " << kind;
    if (r == 1) {
      ASSERT_EQ(rec, want.at.rec) << where("walk") << " kind " << kind;
    }
    t.now = want;
  }

  void do_save_restore(TestCursor& t) {
    if (!t.has_saved || rnd(2)) {
      ASSERT_EQ(bt_save_position(t.c), 1);
      t.saved = t.now;
      t.has_saved = true;
      return;
    }
    uint32_t rec = 0;
    int r = bt_restore_position(t.c, &rec);
    ASSERT_EQ(r, t.saved.state) << where("restore");
    if (r == 1) {
      ASSERT_EQ(rec, t.saved.at.rec) << where("restore");
    }
    t.now = t.saved;
  }

  void verify_cursors() {
    for (size_t i = 0; i < cursors_.size(); ++i) {
      TestCursor& t = cursors_[i];
      uint32_t rec = 0;
      int r = bt_current(t.c, &rec);
      ASSERT_EQ(r, t.now.state) << where("cursor") << " cursor " << i;
      if (r != 1) continue;
      ASSERT_EQ(rec, t.now.at.rec) << where("cursor") << " cursor " << i;
      char buf[2100];
      int len = 0;
      ASSERT_EQ(bt_key_length(t.c, &len), 1);
      bt_key(t.c, buf, sizeof buf);
      std::string k(buf, static_cast<size_t>(len));
      ASSERT_TRUE(key_equal(bytewise_family(k), k, t.now.at.key)) << where("cursor") << " cursor " << i;
    }
  }

  void verify_contents() {
    BtCursor* c = cursors_[0].c;
    uint32_t rec = 0;
    auto it = model_.begin();
    for (int r = bt_first(c, &rec); r == 1; r = bt_next(c, &rec), ++it) {
      ASSERT_NE(it, model_.end()) << where("contents");
      ASSERT_EQ(rec, it->rec) << where("contents");
    }
    ASSERT_EQ(it, model_.end()) << where("contents");
    cursors_[0].now.state = -3;
  }

  void check_structure() {
    char report[4096];
    BtCheckStats st;
    int problems = bt_check(cursors_[0].c, nullptr, report, sizeof report, &st);
    ASSERT_EQ(problems, 0) << where("check") << "\n" << report;
    ASSERT_EQ(st.entries, model_.size()) << where("check");
  }

  std::string where(const char* what) const {
    return std::string(what) + " at operation " + std::to_string(op_) + " (page size " +
           std::to_string(P_) + "; last change: " + last_ + ")";
  }
  static std::string show(const Entry& e) {
    std::string out;
    for (unsigned char ch : e.key) {
      char b[8];
      std::snprintf(b, sizeof b, ch >= 0x20 && ch < 0x7F ? "%c" : "\\x%02X", ch);
      out += b;
    }
    return out + "/" + std::to_string(e.rec);
  }
  std::string last_;
};

TEST(BtreeModel, RandomOperationsAgreeWithAnOrderedModel) {
  uint64_t seed = test_seed("QUARN_BTREE_SEED", 20261220);
  int scale = 1;
  if (const char* soak = std::getenv("QUARN_BTREE_SOAK")) scale = std::max(1, std::atoi(soak));
  SCOPED_TRACE("seed " + std::to_string(seed) + " (replay with QUARN_BTREE_SEED=" +
               std::to_string(seed) + ")");
  for (int page_size : {37, 512, 1024, 2048}) {
    for (int round = 0; round < scale; ++round) {
      TempDrive drive;
      // The smallest pool the engine allows for the deep trees of 37-byte pages:
      // pages are written back and read again all the time.
      ASSERT_EQ(bt_init(page_size == 37 ? 4 : 24, 2048), 1);
      ModelRun run(drive, page_size, seed + static_cast<uint64_t>(page_size) * 1000003u + round);
      run.run(page_size == 37 ? 2500 : 4000);
      bt_shutdown();
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

}  // namespace

// The updates' shortcuts on the page bytes (inserts into a leaf with room, shifts
// into a sibling with the parent's separator replaced, deletes that need no
// merge) against the general procedure alone: the same operation sequence run
// both ways gives the same results, every cursor (and saved position) on the
// same page and slot after every operation, and the same file bytes. The keys
// make shared copies common (few letters in both cases, many duplicates); ascending
// and descending runs and free-space keys through a byte-wise cursor join them.
struct ShortcutTrace {
  std::vector<int64_t> events;
  std::vector<uint8_t> file;
};

ShortcutTrace run_with_shortcuts(bool on, int page_size, uint64_t seed, int ops) {
  ShortcutTrace t;
  TempDrive drive;
  bt_set_shortcuts(on);
  EXPECT_EQ(bt_init(24, 2048), 1);
  BtCursor* c = bt_create("S.IDX", nullptr, page_size);
  EXPECT_NE(c, nullptr);
  if (!c) return t;
  BtCursor* cur[3] = {c, bt_open("S.IDX", nullptr), bt_open("S.IDX", bt_compare_bytes)};
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 7;
  auto next = [&](uint64_t n) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x % n;
  };
  const int limit = std::min(24, bt_key_limit(c));
  std::vector<std::pair<std::string, uint32_t>> live[2];  // case-insensitive, byte-wise
  uint32_t serial = 1, ascending = 0;
  auto key_for = [&](int family) {
    std::string k;
    if (family == 1) {
      k.push_back(static_cast<char>(next(2) ? 0xFF : 0xFE));
      for (int n = static_cast<int>(next(4)); n > 0; --n) k.push_back(static_cast<char>("\x00\x41\x61\xFF"[next(4)]));
      return k;
    }
    k.push_back(static_cast<char>(1 + next(2)));
    uint64_t shape = next(8);
    if (shape < 3) {
      // Ascending runs append at the end of a family, descending ones go first.
      char digits[12];
      std::snprintf(digits, sizeof digits, "%07u", shape == 0 ? 9999999u - ascending++ : ascending++);
      k += digits;
    } else {
      int n = next(10) == 0 ? static_cast<int>(next(static_cast<uint64_t>(limit))) : static_cast<int>(next(5));
      for (int i = 0; i < n; ++i) k.push_back("aAbBcC"[next(6)]);
    }
    if (static_cast<int>(k.size()) > limit) k.resize(static_cast<size_t>(limit));
    return k;
  };
  for (int op = 0; op < ops; ++op) {
    const bool growing = op < ops * 7 / 10;
    const int family = next(8) == 0 ? 1 : 0;
    BtCursor* w = family == 1 ? cur[2] : cur[next(2)];
    auto& v = live[family];
    uint64_t what = next(100);
    int r = 0;
    if (what < (growing ? 60u : 30u) || v.empty()) {
      std::string k = key_for(family);
      if (!v.empty() && next(4) == 0) k = v[next(v.size())].first;  // a duplicate key
      uint32_t rec = serial++;
      bool dups = family == 0 || k[0] == static_cast<char>(0xFF) || next(2) == 0;
      r = bt_insert(w, k.data(), static_cast<int>(k.size()), rec, dups);
      if (r == 1) v.emplace_back(k, rec);
    } else if (what < 85) {
      size_t i = next(v.size());
      r = bt_delete(w, v[i].first.data(), static_cast<int>(v[i].first.size()), v[i].second);
      if (r == 1) {
        v[i] = v.back();
        v.pop_back();
      }
    } else if (what < 93) {
      size_t i = next(v.size());
      std::string k = next(2) ? v[i].first : key_for(family);
      uint32_t rec = serial++;
      r = bt_replace(w, v[i].first.data(), static_cast<int>(v[i].first.size()), v[i].second, k.data(),
                     static_cast<int>(k.size()), rec, true);
      if (r == 1) v[i] = {k, rec};
    } else {
      // Put a cursor on an entry (and now and then save its position).
      size_t i = next(v.size());
      uint32_t rec = 0;
      r = bt_find(w, v[i].first.data(), static_cast<int>(v[i].first.size()), &rec);
      if (next(3) == 0) bt_save_position(w);
    }
    t.events.push_back(r);
    t.events.push_back(r < 0 ? bt_error_class : 0);
    for (BtCursor* k : cur) {
      int state = 0, slot = 0;
      uint32_t page = 0;
      bt_cursor_position(k, &state, &page, &slot);
      t.events.push_back(state);
      t.events.push_back(page);
      t.events.push_back(slot);
    }
  }
  for (BtCursor* k : cur) {
    uint32_t rec = 0;
    t.events.push_back(bt_restore_position(k, &rec));
    t.events.push_back(rec);
  }
  char report[2048];
  EXPECT_EQ(bt_check(c, nullptr, report, sizeof report, nullptr), 0) << report;
  bt_shutdown();
  bt_set_shortcuts(true);
  t.file = drive.read("S.IDX");
  return t;
}

TEST(BtreeModel, ShortcutsLeaveWhatTheGeneralProcedureLeaves) {
  uint64_t seed = test_seed("QUARN_BTREE_SEED", 20261221);
  SCOPED_TRACE("seed " + std::to_string(seed));
  for (int page_size : {64, 96, 256, 512, 2048}) {
    SCOPED_TRACE("page size " + std::to_string(page_size));
    const int ops = page_size == 2048 ? 9000 : 4000;
    ShortcutTrace fast = run_with_shortcuts(true, page_size, seed + static_cast<uint64_t>(page_size), ops);
    ShortcutTrace plain = run_with_shortcuts(false, page_size, seed + static_cast<uint64_t>(page_size), ops);
    ASSERT_EQ(fast.events.size(), plain.events.size());
    size_t first_diff = 0;
    while (first_diff < fast.events.size() && fast.events[first_diff] == plain.events[first_diff]) ++first_diff;
    EXPECT_EQ(first_diff, fast.events.size()) << "operation " << first_diff / 11;
    EXPECT_TRUE(fast.file == plain.file) << "the file bytes differ";
  }
}
