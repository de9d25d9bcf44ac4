#include "app/core/ems.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "platform/dos/ems_driver.h"
#include "platform/dos/machine.h"

namespace {

constexpr uint32_t kPage = 16384;

uint32_t span(uint32_t size) { return (size + kPage - 1) / kPage; }

class EmsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { configure(256); }
  void TearDown() override {
    ems_release_all();
    ems_driver_reset();
    machine_reset();
  }
  static void configure(uint16_t pages, uint8_t frame_pages = 4, bool present = true, uint8_t backfill = 0) {
    ems_release_all();
    machine_reset();
    MachineProfile p = machine_profile();
    p.ems_pages = pages;
    p.ems_frame_pages = frame_pages;
    p.ems_backfill_pages = backfill;
    p.ems_present = present;
    machine_set_profile(p);
    ems_driver_reset();
  }
  static uint16_t unallocated() {
    uint16_t free_pages = 0, total = 0;
    EXPECT_EQ(ems_get_page_counts(&free_pages, &total), EMS_OK);
    return free_pages;
  }
  // Free bytes inside allocated data pages.
  static uint32_t fragment_bytes() {
    uint32_t total = 0;
    EXPECT_EQ(ems_total_free(&total), 0);
    return total - uint32_t(unallocated()) * kPage;
  }
  static uint16_t alloc(uint16_t size) {
    uint16_t h = 0xFFFF;
    EXPECT_EQ(ems_alloc(size, &h), 0) << size;
    return h;
  }
  static uint8_t* map(uint16_t h) {
    void* p = nullptr;
    EXPECT_EQ(ems_map1(h, &p), 0) << h;
    return static_cast<uint8_t*>(p);
  }
};

TEST_F(EmsStoreTest, OptionsAndTagTableShareOnePageAndMapTogether) {
  uint16_t options = alloc(1706);
  uint16_t tags = alloc(3900);
  EmsStoreInfo info = ems_store_info();
  EXPECT_TRUE(info.started);
  EXPECT_EQ(info.data_pages, 1);
  EXPECT_EQ(info.table_pages, 1);
  EXPECT_EQ(info.physical_pages, 4);
  EXPECT_EQ(unallocated(), 256 - 2);
  EXPECT_EQ(fragment_bytes(), kPage - 1706 - 3900);

  void *a = nullptr, *b = nullptr;
  ASSERT_EQ(ems_map2(options, tags, &a, &b), 0);
  EXPECT_EQ(static_cast<uint8_t*>(b) - static_cast<uint8_t*>(a), 1706);
  std::memset(a, 'o', 1706);
  std::memset(b, 't', 3900);
  uint16_t size = 0;
  ASSERT_EQ(ems_size(tags, &size), 0);  // descriptor access between map and use
  EXPECT_EQ(size, 3900);
  EXPECT_EQ(static_cast<uint8_t*>(a)[1705], 'o');
  EXPECT_EQ(static_cast<uint8_t*>(b)[0], 't');
  // Map in the other order: same page, same data.
  ASSERT_EQ(ems_map2(tags, options, &b, &a), 0);
  EXPECT_EQ(static_cast<uint8_t*>(a)[0], 'o');
  EXPECT_EQ(static_cast<uint8_t*>(b)[3899], 't');
}

TEST_F(EmsStoreTest, PageBoundaries) {
  struct Case {
    uint16_t size;
    uint16_t pages;
    uint32_t fragment;
  } cases[] = {
      {1, 1, 16383}, {16383, 1, 1}, {16384, 1, 0}, {16385, 2, 16383}, {49152, 3, 0}, {65535, 4, 1},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(ems_release_all(), 0);
    uint16_t h = alloc(c.size);
    EXPECT_EQ(ems_store_info().data_pages, c.pages) << c.size;
    EXPECT_EQ(fragment_bytes(), c.fragment) << c.size;
    uint8_t* p = map(h);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x5A, c.size);  // the whole block is writable (ASan checks the span)
    uint16_t size = 0;
    ASSERT_EQ(ems_size(h, &size), 0);
    EXPECT_EQ(size, c.size);
  }
}

TEST_F(EmsStoreTest, HandleErrorsAndRestartAfterTheLastFree) {
  uint16_t h = 0;
  EXPECT_EQ(ems_alloc(0, &h), EMS_ZERO_SIZE);
  EXPECT_EQ(ems_free(0), EMS_INVALID_HANDLE);  // not started: nothing to free
  uint16_t a = alloc(100);
  uint16_t b = alloc(200);
  for (uint16_t bad : {uint16_t(b + 1), uint16_t(1169), uint16_t(1170), uint16_t(65535)}) {
    uint16_t size;
    void* p;
    EXPECT_EQ(ems_free(bad), EMS_INVALID_HANDLE) << bad;
    EXPECT_EQ(ems_size(bad, &size), EMS_INVALID_HANDLE) << bad;
    EXPECT_EQ(ems_map1(bad, &p), EMS_INVALID_HANDLE) << bad;
  }
  ASSERT_EQ(ems_free(a), 0);
  EXPECT_EQ(ems_free(a), EMS_INVALID_HANDLE);
  void *pa = nullptr, *pb = nullptr;
  EXPECT_EQ(ems_map2(b, a, &pb, &pa), EMS_INVALID_HANDLE);

  // Freeing the only block left releases both handles.
  ASSERT_EQ(ems_free(b), 0);
  EXPECT_FALSE(ems_store_info().started);
  EXPECT_EQ(unallocated(), 256);
  EXPECT_EQ(ems_free(b), EMS_INVALID_HANDLE);
  // The next allocation starts it again from handle 0.
  EXPECT_EQ(alloc(300), 0);
  EXPECT_TRUE(ems_store_info().started);
  EXPECT_EQ(unallocated(), 254);
}

TEST_F(EmsStoreTest, StartNeedsADriverAndTwoFreePages) {
  struct Case {
    bool present;
    uint16_t pages;
    int start;         // what the first allocation gives
    int second;        // then a 16,384-byte block
  } cases[] = {
      {false, 256, EMS_ERR_INTERNAL, EMS_ERR_INTERNAL},
      {true, 0, EMS_NO_MEMORY, EMS_NO_MEMORY},
      {true, 1, EMS_NO_MEMORY, EMS_NO_MEMORY},
      {true, 2, 0, EMS_NO_MEMORY},  // table page + one data page: full
      {true, 3, 0, 0},
  };
  for (const Case& c : cases) {
    configure(c.pages, 4, c.present);
    uint16_t h = 0;
    EXPECT_EQ(ems_alloc(10, &h), c.start) << c.pages;
    EXPECT_EQ(ems_alloc(16384, &h), c.second) << c.pages;
    if (c.start != 0) {
      EXPECT_FALSE(ems_store_info().started);
      if (c.present) {
        EXPECT_EQ(unallocated(), c.pages);  // nothing left behind
      }
    }
  }
}

TEST_F(EmsStoreTest, LargestAndTotalFree) {
  configure(6);  // table page + 5 for data
  uint16_t largest = 0;
  uint32_t total = 0;
  ASSERT_EQ(ems_largest_free(&largest), 0);
  EXPECT_EQ(largest, 0xFFFF);
  ASSERT_EQ(ems_total_free(&total), 0);
  EXPECT_EQ(total, 5 * kPage);
  uint16_t a = alloc(30000);  // 2 pages, 2768 left in the second
  ASSERT_EQ(ems_largest_free(&largest), 0);
  EXPECT_EQ(largest, 3 * kPage);
  alloc(32768);
  ASSERT_EQ(ems_largest_free(&largest), 0);
  EXPECT_EQ(largest, kPage);
  alloc(16384);
  ASSERT_EQ(ems_largest_free(&largest), 0);
  EXPECT_EQ(largest, 32768 - 30000);  // no pages left: the fragment
  ASSERT_EQ(ems_free(a), 0);  // merges with the fragment behind it
  ASSERT_EQ(ems_largest_free(&largest), 0);
  EXPECT_EQ(largest, 32768);
  ASSERT_EQ(ems_total_free(&total), 0);
  EXPECT_EQ(total, 32768u);
  uint16_t h = 0;
  EXPECT_EQ(ems_alloc(32769, &h), EMS_NO_MEMORY);
  EXPECT_EQ(ems_alloc(32768, &h), 0);
  EXPECT_EQ(h, a);
}

TEST_F(EmsStoreTest, FreeFragmentsMerge) {
  uint16_t x = alloc(1000), y = alloc(1000), z = alloc(1000);
  uint8_t* px = map(x);
  ASSERT_EQ(ems_free(y), 0);
  ASSERT_EQ(ems_free(x), 0);  // joins y behind it
  uint16_t w = alloc(2000);   // exactly the joined space
  EXPECT_EQ(map(w), px);
  EXPECT_EQ(ems_store_info().data_pages, 1);
  ASSERT_EQ(ems_release_all(), 0);
  // A keeper block in a page of its own, then three blocks freed out of order.
  uint16_t keep = alloc(16384);
  x = alloc(1000), y = alloc(1000), z = alloc(1000);
  ASSERT_EQ(ems_free(x), 0);
  ASSERT_EQ(ems_free(z), 0);  // joins the rest of the page behind it
  ASSERT_EQ(ems_free(y), 0);  // joins both: the second page is one free fragment
  EXPECT_EQ(fragment_bytes(), kPage);
  uint16_t whole = alloc(16384);
  EXPECT_EQ(ems_store_info().data_pages, 2);
  uint8_t* p = map(whole);
  std::memset(p, 1, kPage);
  EXPECT_EQ(fragment_bytes(), 0u);
  EXPECT_EQ(map(keep) != nullptr, true);
}

TEST_F(EmsStoreTest, BlocksThatDoNotFitTheFrameTogether) {
  uint16_t a = alloc(40000), b = alloc(40000), c = alloc(40000);  // 3 pages each
  void *pa = nullptr, *pb = nullptr, *pc = nullptr;
  ASSERT_EQ(ems_map1(a, &pa), 0);
  std::memset(pa, 'a', 40000);
  EXPECT_EQ(ems_map3(a, b, c, &pa, &pb, &pc), EMS_CANNOT_MAP);
  EXPECT_EQ(ems_map2(a, b, &pa, &pb), EMS_CANNOT_MAP);
  // The failed calls left the earlier mapping alone.
  EXPECT_EQ(static_cast<uint8_t*>(pa)[39999], 'a');
  uint16_t d = alloc(16000);
  ASSERT_EQ(ems_map2(a, d, &pa, &pb), 0);  // 3 + 1 pages
  EXPECT_EQ(static_cast<uint8_t*>(pa)[0], 'a');

  // Mappable pages below 640 KB are not part of the frame's run.
  configure(256, 4, true, 3);
  a = alloc(20000), b = alloc(20000), c = alloc(20000);  // 2 pages each
  EXPECT_EQ(ems_store_info().physical_pages, 4);
  EXPECT_EQ(ems_map3(a, b, c, &pa, &pb, &pc), EMS_CANNOT_MAP);
  ASSERT_EQ(ems_map2(a, c, &pa, &pc), 0);
  EXPECT_EQ(static_cast<uint8_t*>(pc) - static_cast<uint8_t*>(pa), 2 * 16384);

  // A frame of three pages cannot show a four-page block at all.
  configure(256, 3);
  uint16_t big = alloc(65535);
  EXPECT_EQ(ems_store_info().physical_pages, 3);
  EXPECT_EQ(ems_map1(big, &pa), EMS_CANNOT_MAP);
}

TEST_F(EmsStoreTest, ContextsSaveAndRestoreTheMapping) {
  EXPECT_EQ(ems_pop_context(), EMS_CONTEXT_EMPTY);
  uint16_t options = alloc(1706), tags = alloc(3900);
  void *po = nullptr, *pt = nullptr;
  ASSERT_EQ(ems_map2(options, tags, &po, &pt), 0);
  std::memset(po, 'O', 1706);

  ASSERT_EQ(ems_push_context(), 0);
  uint16_t search = alloc(58369), words = alloc(322);
  void *ps = nullptr, *pw = nullptr;
  ASSERT_EQ(ems_map2(search, words, &ps, &pw), 0);
  std::memset(ps, 'S', 58369);
  ASSERT_EQ(ems_free(words), 0);
  ASSERT_EQ(ems_free(search), 0);
  ASSERT_EQ(ems_pop_context(), 0);
  EXPECT_EQ(static_cast<uint8_t*>(po)[0], 'O');  // the old pointer works again
  EXPECT_EQ(static_cast<uint8_t*>(po)[1705], 'O');
  EXPECT_EQ(ems_pop_context(), EMS_CONTEXT_EMPTY);

  for (int i = 0; i < EMS_CONTEXT_DEPTH; ++i) ASSERT_EQ(ems_push_context(), 0) << i;
  EXPECT_EQ(ems_push_context(), EMS_CONTEXT_FULL);
  EXPECT_EQ(ems_store_info().context_depth, EMS_CONTEXT_DEPTH);
  for (int i = 0; i < EMS_CONTEXT_DEPTH; ++i) ASSERT_EQ(ems_pop_context(), 0) << i;

  // No far memory for the save area.
  uint32_t before = machine_free_conventional();
  MachineProfile p = machine_profile();
  p.conv_free = 20;
  machine_set_profile(p);
  EXPECT_EQ(ems_push_context(), EMS_CONTEXT_NO_MEMORY);
  p.conv_free = before;
  machine_set_profile(p);
  ASSERT_EQ(ems_push_context(), 0);
  EXPECT_LT(machine_free_conventional(), before);
  ASSERT_EQ(ems_release_all(), 0);  // frees the saved contexts too
  EXPECT_EQ(machine_free_conventional(), before);
}

TEST_F(EmsStoreTest, TableGrowsPastOnePage) {
  std::vector<uint16_t> hs;
  for (int i = 0; i < 1300; ++i) hs.push_back(alloc(12));
  EXPECT_EQ(ems_store_info().table_pages, 2);
  // Handles in the second table page work like any other.
  for (uint16_t h : {hs[0], hs[1299]}) {
    uint8_t* p = map(h);
    std::memset(p, uint8_t(h), 12);
  }
  for (uint16_t h : {hs[0], hs[1299]}) {
    uint8_t* p = map(h);
    EXPECT_EQ(p[11], uint8_t(h));
  }
  EXPECT_GE(hs[1299], 1170);
}

TEST_F(EmsStoreTest, DescriptorsRunOutAt56TablePages) {
  // One-byte blocks carved from one fragment: each needs a slot of its own, the
  // rest of the fragment one more.
  uint16_t h = 0;
  int r = 0;
  uint32_t count = 0;
  while ((r = ems_alloc(1, &h)) == 0) ++count;
  EXPECT_EQ(r, EMS_NO_DESCRIPTOR);
  EXPECT_EQ(count, 56u * 1170u - 1u);
  EXPECT_EQ(ems_store_info().table_pages, 56);
  EXPECT_EQ(ems_store_info().data_pages, 4);
  // A freed block is an exact fit for the next one and needs no new slot.
  ASSERT_EQ(ems_free(40000), 0);
  ASSERT_EQ(ems_alloc(1, &h), 0);
  EXPECT_EQ(h, 40000);
}

// Random alloc / free / map / write / verify against a model. The seed can be given
// back through QUARN_TEST_SEED.
TEST_F(EmsStoreTest, RandomisedAgainstAModel) {
  uint32_t seed = 20240611;
  if (const char* s = std::getenv("QUARN_TEST_SEED")) seed = uint32_t(std::strtoul(s, nullptr, 10));
  SCOPED_TRACE("QUARN_TEST_SEED=" + std::to_string(seed));
  configure(40);
  std::mt19937 rng(seed);
  struct Block {
    uint16_t size;
    uint8_t fill;
    uint32_t offset;  // in its first page: a block mapped alone lands at the frame's start
  };
  std::map<uint16_t, Block> live;
  auto pick = [&] {
    auto it = live.begin();
    std::advance(it, std::uniform_int_distribution<size_t>(0, live.size() - 1)(rng));
    return it->first;
  };
  // The blocks of the latest map call and where it showed them: they must stay
  // readable through those pointers across allocations, frees and context round trips.
  std::vector<std::pair<uint16_t, const uint8_t*>> shown;
  auto check_shown = [&] {
    for (auto& [h, q] : shown) {
      const Block& b = live.at(h);
      for (uint32_t k : {0u, b.size / 2u, b.size - 1u, 16383u - b.offset, 16384u - b.offset, 32768u - b.offset}) {
        if (k < b.size) {
          ASSERT_EQ(q[k], b.fill) << "shown block " << h << " byte " << k;
        }
      }
    }
  };
  auto check_accounting = [&] {
    if (!ems_store_info().started) return;
    uint32_t live_bytes = 0;
    for (auto& [h, b] : live) live_bytes += b.size;
    EmsStoreInfo info = ems_store_info();
    uint32_t total = 0;
    ASSERT_EQ(ems_total_free(&total), 0);
    // Every byte of a data page is in a block or a free fragment.
    EXPECT_EQ(total, uint32_t(unallocated()) * kPage + uint32_t(info.data_pages) * kPage - live_bytes);
  };

  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    int op = std::uniform_int_distribution<int>(0, 9)(rng);
    if (live.empty() || (op < 4 && live.size() < 60)) {
      int kind = std::uniform_int_distribution<int>(0, 9)(rng);
      uint16_t size = uint16_t(kind < 6   ? std::uniform_int_distribution<int>(1, 2000)(rng)
                               : kind < 9 ? std::uniform_int_distribution<int>(2000, 20000)(rng)
                                          : std::uniform_int_distribution<int>(20000, 65535)(rng));
      uint16_t h = 0;
      uint16_t before_free = ems_store_info().started ? unallocated() : 40;
      int r = ems_alloc(size, &h);
      if (r == EMS_NO_MEMORY) {
        ASSERT_LE(before_free, span(size)) << size;  // only when pages ran out
        continue;
      }
      ASSERT_EQ(r, 0) << size;
      ASSERT_EQ(live.count(h), 0u);
      check_shown();
      uint8_t fill = uint8_t(rng());
      void* p = nullptr;
      ASSERT_EQ(ems_map1(h, &p), 0);
      std::memset(p, fill, size);
      uint32_t offset = uint32_t(static_cast<uint8_t*>(p) - static_cast<uint8_t*>(ems_far_pointer(0xE000, 0)));
      ASSERT_LT(offset, kPage);
      live[h] = Block{size, fill, offset};
      shown = {{h, static_cast<const uint8_t*>(p)}};
    } else if (op < 7) {
      uint16_t h = pick();
      ASSERT_EQ(ems_free(h), 0);
      live.erase(h);
      std::erase_if(shown, [h](const auto& e) { return e.first == h; });
      check_shown();
      uint16_t size;
      EXPECT_EQ(ems_size(h, &size), EMS_INVALID_HANDLE);
    } else if (op < 9) {
      int count = std::uniform_int_distribution<int>(1, 3)(rng);
      uint16_t hs[3] = {pick(), pick(), pick()};
      void* ps[3] = {};
      uint32_t pages = 0;
      for (int i = 0; i < count; ++i) pages += span(live[hs[i]].offset + live[hs[i]].size);
      int r = count == 1 ? ems_map1(hs[0], &ps[0])
              : count == 2 ? ems_map2(hs[0], hs[1], &ps[0], &ps[1])
                           : ems_map3(hs[0], hs[1], hs[2], &ps[0], &ps[1], &ps[2]);
      if (r == EMS_CANNOT_MAP) {
        ASSERT_GT(pages, 4u);  // fits whenever the spans add up to the frame
        continue;
      }
      ASSERT_EQ(r, 0);
      shown.clear();
      for (int i = 0; i < count; ++i) shown.emplace_back(hs[i], static_cast<const uint8_t*>(ps[i]));
      for (int i = 0; i < count; ++i) {
        const Block& b = live[hs[i]];
        const uint8_t* q = static_cast<const uint8_t*>(ps[i]);
        for (uint32_t k = 0; k < b.size; ++k) ASSERT_EQ(q[k], b.fill) << "block " << hs[i] << " byte " << k;
      }
      // Rewrite the last one (distinct handles only: the others keep their fill).
      uint16_t h = hs[count - 1];
      bool alone = true;
      for (int i = 0; i < count - 1; ++i) alone = alone && hs[i] != h;
      if (alone) {
        live[h].fill = uint8_t(rng());
        std::memset(ps[count - 1], live[h].fill, live[h].size);
      }
    } else {
      // A context round trip around a temporary block.
      ASSERT_EQ(ems_push_context(), 0);
      uint16_t t = 0;
      if (ems_alloc(500, &t) == 0) {
        void* p = nullptr;
        ASSERT_EQ(ems_map1(t, &p), 0);
        std::memset(p, 0xEE, 500);
        ASSERT_EQ(ems_free(t), 0);
      }
      ASSERT_EQ(ems_pop_context(), 0);
      check_shown();
    }
    check_accounting();
    if (HasFatalFailure()) return;
  }
}

}  // namespace
