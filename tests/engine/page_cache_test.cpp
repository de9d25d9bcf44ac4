// Page cache: pins, use order, victims (with failed write-back), flush, detach,
// destroy, buffer counts. Files are real files on a temporary drive C:.
#include "engine/page_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "platform/dos/dos.h"
#include "tests/engine/engine_test_util.h"

namespace {

// A file of `pages` pages of size P; byte 2 of page n holds n (page 0 begins
// with P itself).
void make_file(const TempDrive& drive, const char* name, uint32_t P, uint32_t pages) {
  std::vector<uint8_t> bytes(P * pages, 0);
  bytes[0] = static_cast<uint8_t>(P);
  bytes[1] = static_cast<uint8_t>(P >> 8);
  for (uint32_t n = 1; n < pages; ++n) bytes[n * P + 2] = static_cast<uint8_t>(n);
  drive.write(name, bytes);
}

// Fails the writes of the pages listed in `fail`.
struct FailWrites {
  std::set<uint32_t> fail;
  int calls = 0;
  static int hook(void* ctx, const PageFile*, uint32_t page) {
    auto* self = static_cast<FailWrites*>(ctx);
    self->calls++;
    return self->fail.count(page) ? 1 : 0;
  }
};

class PageCacheTest : public ::testing::Test {
 protected:
  TempDrive drive;
  PagePool* pool = nullptr;
  void TearDown() override {
    if (pool) pc_destroy_pool(pool);
  }
};

TEST_F(PageCacheTest, AttachReadsThePageSizeAndRefusesOversizePages) {
  make_file(drive, "SMALL.IDX", 64, 4);
  make_file(drive, "BIG.IDX", 1024, 2);
  pool = pc_create_pool(512, 4);
  ASSERT_NE(pool, nullptr);
  PageFile* f = pc_attach("SMALL.IDX", pool);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(pc_page_size(f), 64u);
  uint8_t* d = pc_get_page(f, 3);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d[2], 3);
  EXPECT_EQ(pc_release_unchanged(d), 1);
  EXPECT_EQ(pc_detach(f), 1);

  EXPECT_EQ(pc_attach("BIG.IDX", pool), nullptr);
  EXPECT_EQ(pc_error, PC_PAGE_TOO_LARGE);
  EXPECT_EQ(pc_attach("NONE.IDX", pool), nullptr);
  EXPECT_EQ(pc_error, PC_IO);
  // A page past the end of the file is a short read.
  f = pc_attach("SMALL.IDX", pool);
  EXPECT_EQ(pc_get_page(f, 9), nullptr);
  EXPECT_EQ(pc_error, PC_IO);
  EXPECT_EQ(pc_detach(f), 1);
}

TEST_F(PageCacheTest, AllBuffersPinnedRefusesAnUncachedPageAndChangesNothing) {
  make_file(drive, "F.IDX", 64, 8);
  pool = pc_create_pool(64, 4);
  PageFile* f = pc_attach("F.IDX", pool);
  std::vector<uint8_t*> pinned;
  for (uint32_t n = 1; n <= 4; ++n) pinned.push_back(pc_get_page(f, n));
  for (auto* d : pinned) ASSERT_NE(d, nullptr);
  EXPECT_EQ(pc_get_page(f, 5), nullptr);
  EXPECT_EQ(pc_error, PC_ALL_PINNED);
  EXPECT_EQ(pc_new_page(f, 6), nullptr);
  EXPECT_EQ(pc_error, PC_ALL_PINNED);
  // A cached page can still be pinned again.
  uint8_t* again = pc_get_page(f, 2);
  EXPECT_EQ(again, pinned[1]);
  EXPECT_EQ(pc_pin_count(f, 2), 2);
  pc_release_unchanged(again);
  for (uint32_t n = 1; n <= 4; ++n) EXPECT_EQ(pc_pin_count(f, n), 1);
  EXPECT_EQ(pc_pin_count(f, 5), -1);
  // Detaching with pinned pages reports them.
  EXPECT_EQ(pc_detach(f), -1);
  EXPECT_EQ(pc_error, PC_PINNED_AT_CLOSE);
}

TEST_F(PageCacheTest, VictimIsLeastRecentlyUsedAndFailedWriteBackKeepsThePage) {
  make_file(drive, "F.IDX", 64, 8);
  pool = pc_create_pool(64, 4);
  FailWrites fw;
  pc_set_write_hook(pool, FailWrites::hook, &fw);
  PageFile* f = pc_attach("F.IDX", pool);
  // Pages 1..4 fill the pool in this order; 1 is least recently used.
  for (uint32_t n = 1; n <= 4; ++n) {
    uint8_t* d = pc_get_page(f, n);
    d[3] = static_cast<uint8_t>(0x40 + n);
    pc_release(d, false);
  }
  fw.fail = {1};
  // Page 1's write-back fails: it stays cached and changed, page 2 goes instead.
  uint8_t* d5 = pc_get_page(f, 5);
  ASSERT_NE(d5, nullptr);
  EXPECT_EQ(pc_pin_count(f, 1), 0);
  EXPECT_TRUE(pc_is_changed(f, 1));
  EXPECT_EQ(pc_pin_count(f, 2), -1);
  pc_release_unchanged(d5);
  // Touching page 3 makes 4 the next victim after the failing page 1.
  pc_release_unchanged(pc_get_page(f, 3));
  pc_release_unchanged(pc_get_page(f, 6));
  EXPECT_EQ(pc_pin_count(f, 4), -1);
  EXPECT_EQ(pc_pin_count(f, 3), 0);
  // Every unpinned buffer failing to write: nothing can be taken, which is code
  // 3 although write-backs failed on the way; both pages stay cached and changed.
  fw.fail = {1, 3};
  uint8_t* d5b = pc_get_page(f, 5);
  uint8_t* d6 = pc_get_page(f, 6);
  ASSERT_TRUE(d5b && d6);
  EXPECT_EQ(pc_get_page(f, 7), nullptr);
  EXPECT_EQ(pc_error, PC_ALL_PINNED);
  EXPECT_EQ(pc_new_page(f, 7), nullptr);
  EXPECT_EQ(pc_error, PC_ALL_PINNED);
  EXPECT_EQ(pc_remove_buffers(pool, 1), 0);
  EXPECT_EQ(pc_error, PC_ALL_PINNED);
  for (uint32_t n : {1u, 3u}) {
    EXPECT_EQ(pc_pin_count(f, n), 0) << n;
    EXPECT_TRUE(pc_is_changed(f, n)) << n;
  }
  EXPECT_EQ(pc_pin_count(f, 7), -1);
  pc_release_unchanged(d5b);
  pc_release_unchanged(d6);
  // Flush: the failing page keeps its flag, the result says so.
  fw.fail = {1};
  EXPECT_EQ(pc_flush(f), -1);
  EXPECT_TRUE(pc_is_changed(f, 1));
  EXPECT_FALSE(pc_is_changed(f, 3));
  fw.fail.clear();
  EXPECT_EQ(pc_flush(f), 1);
  EXPECT_EQ(pc_detach(f), 1);
  std::vector<uint8_t> bytes = drive.read("F.IDX");
  for (uint32_t n = 1; n <= 4; ++n) EXPECT_EQ(bytes[n * 64 + 3], 0x40 + n) << "page " << n;
}

TEST_F(PageCacheTest, ReleaseWriteNowNewPageAndDestroyWriteEverything) {
  make_file(drive, "A.IDX", 32, 3);
  make_file(drive, "B.IDX", 48, 3);
  pool = pc_create_pool(64, 4);
  PageFile* a = pc_attach("A.IDX", pool);
  PageFile* b = pc_attach("B.IDX", pool);
  // A new page is zero-filled over the whole buffer, not read.
  uint8_t* n = pc_new_page(a, 2);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(n[i], 0);
  n[0] = 0xA2;
  EXPECT_EQ(pc_release(n, true), 1);
  EXPECT_FALSE(pc_is_changed(a, 2));
  EXPECT_EQ(drive.read("A.IDX")[64], 0xA2);  // written at once
  // Changed pages of two files reach the disk only when the pool is destroyed.
  uint8_t* pa = pc_get_page(a, 1);
  pa[5] = 0x11;
  pc_release(pa, false);
  uint8_t* pb = pc_get_page(b, 2);
  pb[5] = 0x22;
  pc_release(pb, false);
  EXPECT_EQ(drive.read("A.IDX")[32 + 5], 0);
  EXPECT_EQ(pc_destroy_pool(pool), 1);
  pool = nullptr;
  EXPECT_EQ(drive.read("A.IDX")[32 + 5], 0x11);
  EXPECT_EQ(drive.read("B.IDX")[96 + 5], 0x22);
  EXPECT_EQ(drive.read("B.IDX").size(), 144u);  // pages are written at their place only
  pc_detach(a);
  pc_detach(b);
}

TEST_F(PageCacheTest, BuffersCanBeAddedAndRemovedButPinnedOnesStay) {
  make_file(drive, "F.IDX", 64, 8);
  pool = pc_create_pool(64, 4);
  EXPECT_EQ(pc_add_buffers(pool, 3), 3);
  EXPECT_EQ(pc_buffer_count(pool), 7);
  PageFile* f = pc_attach("F.IDX", pool);
  std::vector<uint8_t*> pinned;
  for (uint32_t n = 1; n <= 5; ++n) pinned.push_back(pc_get_page(f, n));
  EXPECT_EQ(pc_remove_buffers(pool, 4), 2);
  EXPECT_EQ(pc_buffer_count(pool), 5);
  for (uint32_t n = 1; n <= 5; ++n) EXPECT_EQ(pc_pin_count(f, n), 1);
  for (auto* d : pinned) pc_release_unchanged(d);
  EXPECT_EQ(pc_detach(f), 1);
  // Bad handles are refused rather than followed.
  EXPECT_EQ(pc_get_page(f, 1), nullptr);
  EXPECT_EQ(pc_error, PC_BAD_FILE);
  uint8_t junk[8];
  EXPECT_EQ(pc_release(junk, false), -1);
}

}  // namespace
