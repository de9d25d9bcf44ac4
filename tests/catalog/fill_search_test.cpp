// The floppy filler's list and its bounded search, without screens or disks:
// allocations, the 21-byte entries, known answers worked out by hand (the disk of
// 700,000 + 700,000 + 50,000 bytes, a disk the first search cannot fill exactly, a
// tolerance carried from the estimate to the copying), and random lists filled
// disk by disk against a small model of the same rules written independently here.
#include "catalog/fill_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// A list in memory of its own.
struct Buffers {
  std::array<uint8_t, FILL_ENTRIES_BYTES> entries{};
  std::array<uint8_t, FILL_FLAGS_BYTES> flags{};
  FillList list;
  Buffers() {
    list.entries = entries.data();
    list.flags = flags.data();
  }
  void add(uint32_t size, uint32_t cluster, const std::string& name) {
    ASSERT_TRUE(fill_append(&list, size, cluster, name.c_str()));
  }
};

// What pack_disk showed and copied.
struct Seen {
  std::vector<uint32_t> space;  // "Space Left" values in order
  bool last_disk = false;       // the last one said " (last disk)"
  std::vector<std::string> copied;
  std::vector<uint32_t> remaining;
  int fail_at = -1;  // the copy that fails (index into copied)
};

FillHooks hooks(Seen* seen) {
  FillHooks h;
  h.ctx = seen;
  h.space_left = [](void* c, uint32_t bytes, bool last) {
    auto* s = static_cast<Seen*>(c);
    s->space.push_back(bytes);
    s->last_disk = last;
  };
  h.bytes_remaining = [](void* c, uint32_t bytes) {
    static_cast<Seen*>(c)->remaining.push_back(bytes);
  };
  h.copy = [](void* c, FillList* list, int i) {
    auto* s = static_cast<Seen*>(c);
    if (int(s->copied.size()) == s->fail_at) return 1;
    s->copied.push_back(fill_name(*list, i));
    return 0;
  };
  return h;
}

// After a disk: its files are done, the rest is pending and out of use (as the
// filler's loop leaves them).
void finish_disk(FillList* list) {
  fill_sort(list);
  list->pending = fill_live_count(*list);
  for (int i = 0; i < list->pending; ++i) fill_set_in_use(list, i, false);
}

TEST(FillList, AllocationsAndEntryLayout) {
  struct Case {
    uint32_t size, cluster, allocation;
  };
  const Case cases[] = {{100, 512, 512},  {100, 1024, 1024},      {512, 512, 512},
                        {513, 512, 1024}, {700000, 512, 700416},  {50000, 512, 50176},
                        {0, 512, 512},    {362496, 1024, 362496}, {4294967295u, 512, 4294967295u}};
  for (const Case& c : cases)
    EXPECT_EQ(fill_allocation_for(c.size, c.cluster), c.allocation) << c.size;

  Buffers b;
  b.add(0x01020304, 512, "TWELVE12.ZIP");
  b.add(100, 1024, "A");
  const uint8_t want[FILL_ENTRY_SIZE] = {0x04, 0x03, 0x02, 0x01, 0x00, 0x04, 0x02,
                                         0x01, 'T',  'W',  'E',  'L',  'V',  'E',
                                         '1',  '2',  '.',  'Z',  'I',  'P',  0};
  EXPECT_TRUE(std::equal(want, want + FILL_ENTRY_SIZE, b.entries.begin()));
  EXPECT_EQ(fill_allocation(b.list, 1), 1024u);
  EXPECT_STREQ(fill_name(b.list, 1), "A");
  EXPECT_EQ(b.list.pending, 2);
  fill_set_in_use(&b.list, 1, true);
  EXPECT_EQ(b.flags[2], 1);
  EXPECT_EQ(b.flags[3], 0);

  // Sorting: allocation, then size, descending; equal entries keep their order.
  Buffers s;
  for (auto [size, name] : std::vector<std::pair<uint32_t, const char*>>{{100, "SMALL1"},
                                                                         {1000, "MID"},
                                                                         {400, "SMALL2"},
                                                                         {1024, "MIDBIG"},
                                                                         {600, "FIVE"},
                                                                         {512, "FULL"}})
    s.add(size, 512, name);
  fill_set_allocation(&s.list, 1, 0);  // MID was chosen
  fill_sort(&s.list);
  std::vector<std::string> order;
  for (int i = 0; i < s.list.count; ++i) order.push_back(fill_name(s.list, i));
  EXPECT_EQ(order, (std::vector<std::string>{"MIDBIG", "FIVE", "FULL", "SMALL2", "SMALL1", "MID"}));
  EXPECT_EQ(fill_live_count(s.list), 5);

  // The list holds 500 files.
  Buffers full;
  for (int i = 0; i < FILL_MAX_FILES; ++i) full.add(1, 512, "F");
  EXPECT_FALSE(fill_append(&full.list, 1, 512, "G"));
  EXPECT_EQ(full.list.count, FILL_MAX_FILES);
}

// Three files of 700,000, 700,000 and 50,000 bytes on an empty 1.44 MB disk: the
// allocations (700,416 + 700,416 + 50,176 = 1,451,008) fit, the estimate is one disk
// and 6,656 bytes are left on the last disk.
TEST(FillSearch, ThreeFilesOnOneDisk) {
  Buffers b;
  b.add(700000, 512, "ONE.ZIP");
  b.add(50000, 512, "SMALL.TXT");
  b.add(700000, 512, "TWO.ZIP");
  FillSearch s;
  Seen est;
  FillHooks h = hooks(&est);
  EXPECT_EQ(pack_disk(&b.list, &s, FILL_ESTIMATE, 1457664, &h), 1);
  EXPECT_TRUE(est.copied.empty());
  fill_reallocate(&b.list, 512);
  Seen seen;
  h = hooks(&seen);
  EXPECT_EQ(pack_disk(&b.list, &s, FILL_COPY, 1457664, &h), 1);
  EXPECT_EQ(seen.space, (std::vector<uint32_t>{0, 6656}));
  EXPECT_TRUE(seen.last_disk);
  EXPECT_EQ(seen.copied, (std::vector<std::string>{"ONE.ZIP", "TWO.ZIP", "SMALL.TXT"}));
  EXPECT_EQ(seen.remaining, (std::vector<uint32_t>{1450000, 750000, 50000, 0}));
  finish_disk(&b.list);
  EXPECT_EQ(b.list.pending, 0);
}

// Sizes in bytes with one-byte clusters, so allocations are the sizes. The first
// search cannot fill 100 bytes exactly (70 + 25 leaves 5, which only the first file
// tried gets near: each level tries one file), so its best gap 5 becomes the
// tolerance; the estimate's next disk fails at once with that tolerance and is
// searched afresh (the tolerance 5 is kept for the copying), and its best gap is 10.
TEST(FillSearch, BoundedSearchKnownAnswers) {
  Buffers b;
  for (auto [size, name] : std::vector<std::pair<uint32_t, const char*>>{
           {12, "D"}, {70, "A"}, {25, "C"}, {50, "B1"}, {40, "B2"}})
    b.add(size, 1, name);
  FillSearch s;
  Seen est;
  FillHooks h = hooks(&est);
  EXPECT_EQ(pack_disk(&b.list, &s, FILL_ESTIMATE, 100, &h), 3);
  EXPECT_EQ(est.space, (std::vector<uint32_t>{0, 5, 0, 10}));
  EXPECT_EQ(s.saved, 5u);
  EXPECT_TRUE(s.saved_mark);

  // Disk 1 starts from the saved tolerance and finds A + C at once.
  fill_reallocate(&b.list, 1);
  Seen d1;
  h = hooks(&d1);
  EXPECT_EQ(pack_disk(&b.list, &s, FILL_COPY, 100, &h), 1);
  EXPECT_EQ(d1.space, (std::vector<uint32_t>{5}));
  EXPECT_EQ(d1.copied, (std::vector<std::string>{"A", "C"}));
  EXPECT_FALSE(d1.last_disk);
  finish_disk(&b.list);
  ASSERT_EQ(b.list.pending, 3);

  // Disk 2: 50 + 40 + 12 do not fit; 50 + 40 leaves 10, found on the second try.
  Seen est2;
  h = hooks(&est2);
  EXPECT_EQ(pack_disk(&b.list, &s, FILL_ESTIMATE, 100, &h), 2);
  EXPECT_EQ(s.saved, 0u);
  fill_reallocate(&b.list, 1);
  Seen d2;
  h = hooks(&d2);
  EXPECT_EQ(pack_disk(&b.list, &s, FILL_COPY, 100, &h), 1);
  EXPECT_EQ(d2.space, (std::vector<uint32_t>{0, 10}));
  EXPECT_EQ(d2.copied, (std::vector<std::string>{"B1", "B2"}));
  finish_disk(&b.list);

  // Disk 3 takes the last file.
  Seen d3;
  h = hooks(&d3);
  EXPECT_EQ(pack_disk(&b.list, &s, FILL_COPY, 100, &h), 1);
  EXPECT_EQ(d3.copied, (std::vector<std::string>{"D"}));
  EXPECT_EQ(d3.space.back(), 88u);
  EXPECT_TRUE(d3.last_disk);
}

// Files that fit the disk while a larger one does not; a disk that takes none; a
// copy that fails in the middle of a disk.
TEST(FillSearch, FilesTooBigForThisDiskAndFailedCopies) {
  Buffers b;
  b.add(900, 1, "BIG");
  b.add(60, 1, "M1");
  b.add(30, 1, "M2");
  FillSearch s;
  Seen seen;
  FillHooks h = hooks(&seen);
  EXPECT_EQ(pack_disk(&b.list, &s, FILL_COPY, 100, &h), 1);
  EXPECT_EQ(seen.copied, (std::vector<std::string>{"M1", "M2"}));
  EXPECT_FALSE(seen.last_disk);  // BIG is left for a larger disk
  finish_disk(&b.list);
  ASSERT_EQ(b.list.pending, 1);
  EXPECT_STREQ(fill_name(b.list, 0), "BIG");
  EXPECT_EQ(pack_disk(&b.list, &s, FILL_ESTIMATE, 100, &h), 0);
  EXPECT_EQ(pack_disk(&b.list, &s, FILL_COPY, 100, &h), 0);

  Buffers c;
  for (int i = 0; i < 5; ++i) c.add(30, 1, "F" + std::to_string(i));
  Seen fail;
  fail.fail_at = 2;
  h = hooks(&fail);
  EXPECT_EQ(pack_disk(&c.list, &s, FILL_COPY, 100, &h), 0);
  EXPECT_EQ(fail.copied.size(), 2u);
  // The files copied before the failure are marked; a new allocation makes every
  // file of the disk a candidate again.
  EXPECT_EQ(fill_live_count(c.list), 2);
  fill_reallocate(&c.list, 1);
  EXPECT_EQ(fill_live_count(c.list), 5);
}

// ---- A model of the rules, written apart from the module ----

// A disk that takes only so many files: the search stops at that many even with
// room left, the estimate counts the disks the count needs, and a rest of more
// files than that does not count as the last disk.
TEST(FillSearch, NoMoreFilesThanTheRootDirectoryTakes) {
  struct Case {
    int files;
    uint32_t size;
    int max_files;
    int disks;
    int first_disk;
  };
  const Case cases[] = {
      {300, 100, 223, 2, 223},   // tiny files: the count decides
      {445, 100, 223, 2, 223},
      {447, 100, 223, 3, 223},
      {19, 100000, 10, 2, 10},   // 1,900,000 bytes would need two disks anyway
      {30, 60000, 0, 2, 24},     // no limit: the bytes decide
      {5, 100, 2, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.files) + " files of " + std::to_string(c.size) + ", at most " +
                 std::to_string(c.max_files));
    Buffers b;
    for (int i = 0; i < c.files; ++i) b.add(c.size + uint32_t(i % 7), 512, "F" + std::to_string(i));
    FillSearch s;
    s.max_files = c.max_files;
    Seen est;
    FillHooks h = hooks(&est);
    EXPECT_EQ(pack_disk(&b.list, &s, FILL_ESTIMATE, 1457664, &h), c.disks);
    fill_reallocate(&b.list, 512);
    Seen seen;
    h = hooks(&seen);
    EXPECT_EQ(pack_disk(&b.list, &s, FILL_COPY, 1457664, &h), 1);
    EXPECT_EQ(int(seen.copied.size()), c.first_disk);
    finish_disk(&b.list);
    EXPECT_EQ(b.list.pending, c.files - c.first_disk);
  }
}

struct MFile {
  uint32_t size, alloc;
  std::string name;
  bool used = false;
};

struct Model {
  std::vector<MFile> files;  // the pending files
  uint32_t B = 0, T = 0, S = 0;
  bool mark = false;
  std::vector<uint32_t> shown;
  std::vector<std::string> copied;
  bool last = false;

  void order() {
    std::stable_sort(files.begin(), files.end(), [](const MFile& a, const MFile& b) {
      return a.alloc != b.alloc ? a.alloc > b.alloc : a.size > b.size;
    });
  }
  int live() const {
    return int(
        std::count_if(files.begin(), files.end(), [](const MFile& f) { return f.alloc != 0; }));
  }
  bool deeper(int n, int p, uint32_t room) {
    if (room == T) return true;
    B = std::min(B, room);
    int i = p + 1;
    while (i < n) {
      if (files[size_t(i)].used) {
        ++i;
      } else if (files[size_t(i)].alloc > room) {
        const uint32_t a = files[size_t(i)].alloc;
        while (i < n && files[size_t(i)].alloc == a) ++i;
      } else {
        break;
      }
    }
    if (i >= n) return false;
    MFile& f = files[size_t(i)];
    f.used = true;
    const bool ok = room - f.alloc <= T || deeper(n, i, room - f.alloc);
    if (ok)
      f.alloc = 0;
    else
      f.used = false;
    return ok;
  }
  bool search(int n, int k, uint32_t c) {
    int i = k;
    while (i < n && files[size_t(i)].used) ++i;
    if (i >= n) return false;
    files[size_t(i)].used = true;
    if (files[size_t(i)].alloc + T == c) {
      files[size_t(i)].alloc = 0;
      B = 0;
      return true;
    }
    while (true) {
      if (deeper(n, i, c - files[size_t(i)].alloc)) {
        files[size_t(i)].alloc = 0;
        B = 0;
        return true;
      }
      files[size_t(i)].used = false;
      if (B == 0 || i + 1 >= n) return false;
      const uint32_t before = files[size_t(i)].alloc;
      do {
        ++i;
      } while (i < n && files[size_t(i)].alloc == before);
      if (i >= n) return false;
      files[size_t(i)].used = true;
    }
  }
  uint64_t sum_from(int k, int n) const {
    uint64_t s = 0;
    for (int i = k; i < n; ++i) s += files[size_t(i)].alloc;
    return s;
  }
  void copy_all(int from, int to) {
    for (int i = from; i < to; ++i) {
      copied.push_back(files[size_t(i)].name);
      files[size_t(i)].alloc = 0;
      files[size_t(i)].used = true;
    }
  }
  int pack(int mode, uint32_t c) {
    B = FILL_NO_GAP;
    if (mode == 1) {
      T = S;
    } else {
      S = T = 0;
      mark = false;
    }
    shown.push_back(T);
    order();
    int n = live();
    int k = 0;
    while (k < n && files[size_t(k)].alloc > c) ++k;
    if (k == n) return 0;
    if (sum_from(k, n) <= c) {
      if (mode == 0) return 1;
      shown.push_back(uint32_t(c - sum_from(k, n)));
      last = k == 0;
      copy_all(k, n);
      return 1;
    }
    int disks = 0;
    bool fresh = false;
    // The rest fits on one disk when its allocations stay below c - T.
    auto rest_fits = [&] { return sum_from(k, n) < uint64_t(c - T); };
    while (true) {
      if (fresh) B = FILL_NO_GAP;
      if (search(n, k, c)) {
        const int before = n;
        order();
        n = live();
        if (mode == 1) {
          copy_all(n, before);
          return 1;
        }
        if (rest_fits()) return disks + 2;
        ++disks;
        fresh = false;
        continue;
      }
      if (B == 0 && !mark) {
        S = T;
        mark = true;
      }
      T = B;
      shown.push_back(T);
      for (int i = 0; i < n; ++i) files[size_t(i)].used = false;
      if (rest_fits()) {
        if (mode == 0) return disks + 2;
        copy_all(k, n);
        return 1;
      }
      fresh = true;
    }
  }
  void reallocate(uint32_t cluster) {
    for (MFile& f : files) {
      f.alloc = fill_allocation_for(f.size, cluster);
      f.used = false;
    }
  }
  void finish() {
    order();
    files.resize(size_t(live()));
    for (MFile& f : files) f.used = false;
  }
};

// Random directories filled disk by disk as the filler does (an estimate, the
// allocations given back, the disk's files chosen and copied): every estimate, the
// saved tolerance, each "Space Left" shown and the files of each disk agree with
// the model.
TEST(FillSearch, RandomListsAgreeWithTheModel) {
  std::mt19937 rng(1994);
  struct Geometry {
    uint32_t capacity, cluster;
  };
  const Geometry geometries[] = {{1457664, 512}, {362496, 1024}, {1000, 1}, {2000, 8}};
  for (int round = 0; round < 1500; ++round) {
    SCOPED_TRACE(round);
    const Geometry g = geometries[round % 4];
    const int n = 1 + int(rng() % 60);
    Buffers b;
    Model m;
    for (int i = 0; i < n; ++i) {
      // Sizes bunch at a few values, so that equal allocations and exact fills occur.
      uint32_t size = 0;
      switch (rng() % 4) {
        case 0:
          size = 1 + rng() % (g.capacity / 2);
          break;
        case 1:
          size = (1 + rng() % 8) * (g.capacity / 10);
          break;
        case 2:
          size = 1 + rng() % (g.capacity / 20 + 1);
          break;
        default:
          size = g.capacity / (2 + rng() % 5) - rng() % 3;
          break;
      }
      const std::string name = "F" + std::to_string(i);
      b.add(size, g.cluster, name);
      m.files.push_back({size, fill_allocation_for(size, g.cluster), name});
    }
    FillSearch s;
    for (int disk = 0; disk < 200 && b.list.pending > 0; ++disk) {
      SCOPED_TRACE(disk);
      // Some disks are smaller than the format (free space of a used disk).
      const uint32_t room = disk % 3 == 2 ? g.capacity - g.capacity / 4 : g.capacity;
      fill_reallocate(&b.list, g.cluster);
      m.reallocate(g.cluster);
      Seen est;
      FillHooks h = hooks(&est);
      m.shown.clear();
      ASSERT_EQ(pack_disk(&b.list, &s, FILL_ESTIMATE, room, &h), m.pack(0, room));
      EXPECT_EQ(est.space, m.shown);
      EXPECT_EQ(s.saved, m.S);
      fill_reallocate(&b.list, g.cluster);
      m.reallocate(g.cluster);
      Seen seen;
      h = hooks(&seen);
      m.shown.clear();
      m.copied.clear();
      const int filled = pack_disk(&b.list, &s, FILL_COPY, room, &h);
      ASSERT_EQ(filled, m.pack(1, room));
      EXPECT_EQ(seen.space, m.shown);
      ASSERT_EQ(seen.copied, m.copied);
      if (filled) {
        EXPECT_EQ(seen.last_disk, m.last);
        // The disk holds what was copied: never more than its room.
        uint64_t used = 0;
        for (const std::string& name : seen.copied)
          for (const MFile& f : m.files)
            if (f.name == name) used += fill_allocation_for(f.size, g.cluster);
        EXPECT_LE(used, room);
      }
      finish_disk(&b.list);
      m.finish();
      ASSERT_EQ(b.list.pending, int(m.files.size()));
      if (!filled) break;
    }
  }
}

}  // namespace
