#include "platform/dos/ems_driver.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/dos/machine.h"

namespace {

class EmsDriverTest : public ::testing::Test {
 protected:
  void SetUp() override { configure(16); }
  void TearDown() override {
    ems_driver_reset();
    machine_reset();
  }
  static void configure(uint16_t pages, uint8_t backfill = 0, bool present = true) {
    machine_reset();
    MachineProfile p = machine_profile();
    p.ems_pages = pages;
    p.ems_backfill_pages = backfill;
    p.ems_present = present;
    machine_set_profile(p);
    ems_driver_reset();
  }
  static uint8_t* frame(int k) {
    return static_cast<uint8_t*>(ems_far_pointer(uint16_t(EMS_FRAME_SEGMENT + k * EMS_PAGE_PARAGRAPHS), 0));
  }
  static uint16_t unallocated() {
    uint16_t free_pages = 0, total = 0;
    EXPECT_EQ(ems_get_page_counts(&free_pages, &total), EMS_OK);
    return free_pages;
  }
  static uint16_t pages_of(uint16_t h) {
    uint16_t n = 0;
    EXPECT_EQ(ems_get_handle_pages(h, &n), EMS_OK);
    return n;
  }
};

TEST_F(EmsDriverTest, PresenceFrameAndVersion) {
  char name[8];
  ASSERT_EQ(ems_device_name(name), 8u);
  EXPECT_EQ(std::memcmp(name, "EMMXXXX0", 8), 0);
  uint16_t seg = 0;
  EXPECT_EQ(ems_get_page_frame(&seg), EMS_OK);
  EXPECT_EQ(seg, 0xE000);
  uint8_t v = 0;
  EXPECT_EQ(ems_get_version(&v), EMS_OK);
  EXPECT_EQ(v, 0x40);
  uint16_t free_pages = 0, total = 0;
  EXPECT_EQ(ems_get_page_counts(&free_pages, &total), EMS_OK);
  EXPECT_EQ(total, 16);
  EXPECT_EQ(free_pages, 16);
  // The four frame pages are one run of host memory.
  EXPECT_EQ(frame(1), frame(0) + EMS_PAGE_SIZE);
  EXPECT_EQ(frame(3), frame(0) + 3 * EMS_PAGE_SIZE);
  EXPECT_EQ(ems_far_pointer(0xF000, 0), nullptr);

  configure(16, 0, false);
  EXPECT_EQ(ems_device_name(name), 0u);
  EXPECT_EQ(ems_get_page_counts(&free_pages, &total), EMS_ERR_INTERNAL);
  uint16_t h;
  EXPECT_EQ(ems_allocate_pages(1, &h), EMS_ERR_INTERNAL);
  EXPECT_EQ(ems_far_pointer(0xE000, 0), nullptr);
}

TEST_F(EmsDriverTest, PageAndHandleAccounting) {
  uint16_t h = 0;
  EXPECT_EQ(ems_allocate_pages(0, &h), EMS_ERR_ZERO_PAGES);
  EXPECT_EQ(ems_allocate_pages(17, &h), EMS_ERR_TOTAL_PAGES);
  ASSERT_EQ(ems_allocate_pages(1, &h), EMS_OK);
  EXPECT_NE(h, 0);
  EXPECT_EQ(unallocated(), 15);

  // Reallocate to 0 and grow back, as the store's start does.
  uint16_t n = 0;
  EXPECT_EQ(ems_reallocate_pages(h, &n), EMS_OK);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(unallocated(), 16);
  n = 5;
  EXPECT_EQ(ems_reallocate_pages(h, &n), EMS_OK);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(unallocated(), 11);

  uint16_t other = 0;
  ASSERT_EQ(ems_allocate_pages(10, &other), EMS_OK);
  EXPECT_EQ(ems_allocate_pages(2, &n), EMS_ERR_FREE_PAGES);
  n = 7;  // grow by 2 with 1 free: refused, size kept
  EXPECT_EQ(ems_reallocate_pages(h, &n), EMS_ERR_FREE_PAGES);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(pages_of(h), 5);
  n = 17;
  EXPECT_EQ(ems_reallocate_pages(h, &n), EMS_ERR_TOTAL_PAGES);
  n = 2;  // shrink
  EXPECT_EQ(ems_reallocate_pages(h, &n), EMS_OK);
  EXPECT_EQ(unallocated(), 4);

  uint16_t count = 0;
  EXPECT_EQ(ems_get_handle_count(&count), EMS_OK);
  EXPECT_EQ(count, 3);  // the system handle and two of ours
  EXPECT_EQ(ems_deallocate_pages(other), EMS_OK);
  EXPECT_EQ(ems_deallocate_pages(other), EMS_ERR_HANDLE);
  EXPECT_EQ(unallocated(), 14);

  // Invalid handles everywhere.
  for (uint16_t bad : {other, uint16_t(254), uint16_t(255), uint16_t(0xFFFF)}) {
    n = 1;
    EXPECT_EQ(ems_reallocate_pages(bad, &n), EMS_ERR_HANDLE) << bad;
    EXPECT_EQ(ems_map_page(0, 0, bad), EMS_ERR_HANDLE) << bad;
    EXPECT_EQ(ems_get_handle_pages(bad, &n), EMS_ERR_HANDLE) << bad;
    EmsMapEntry e{0, 0};
    EXPECT_EQ(ems_map_multiple(bad, &e, 1), EMS_ERR_HANDLE) << bad;
  }
  // Handle 0 stays.
  EXPECT_EQ(ems_deallocate_pages(0), EMS_OK);
  EXPECT_EQ(ems_get_handle_pages(0, &n), EMS_OK);
}

TEST_F(EmsDriverTest, HandlesRunOut) {
  configure(300);
  uint16_t h = 0;
  for (int i = 1; i < 255; ++i) ASSERT_EQ(ems_allocate_pages(1, &h), EMS_OK) << i;
  EXPECT_EQ(ems_allocate_pages(1, &h), EMS_ERR_NO_HANDLES);
  ASSERT_EQ(ems_deallocate_pages(100), EMS_OK);
  EXPECT_EQ(ems_allocate_pages(1, &h), EMS_OK);
  EXPECT_EQ(h, 100);
}

TEST_F(EmsDriverTest, DataWrittenThroughTheFrameSurvivesRemapping) {
  uint16_t h = 0;
  ASSERT_EQ(ems_allocate_pages(3, &h), EMS_OK);
  for (uint16_t logical = 0; logical < 3; ++logical) {
    ASSERT_EQ(ems_map_page(0, logical, h), EMS_OK);
    std::memset(frame(0), 'a' + logical, EMS_PAGE_SIZE);
  }
  // Page 1 shown in physical page 3, and in physical page 2 at the same time.
  ASSERT_EQ(ems_map_page(3, 1, h), EMS_OK);
  ASSERT_EQ(ems_map_page(2, 1, h), EMS_OK);
  EXPECT_EQ(frame(3)[0], 'b');
  EXPECT_EQ(frame(3)[EMS_PAGE_SIZE - 1], 'b');
  frame(2)[100] = 'X';
  EXPECT_EQ(frame(3)[100], 'X');
  // Map multiple by physical page number, then back.
  EmsMapEntry e[] = {{2, 0}, {0, 1}, {EMS_UNMAP, 2}, {1, 3}};
  ASSERT_EQ(ems_map_multiple(h, e, 4), EMS_OK);
  EXPECT_EQ(frame(0)[0], 'c');
  EXPECT_EQ(frame(1)[0], 'a');
  EXPECT_EQ(frame(3)[100], 'X');
  // An unmapped page holds nothing; writing there reaches no logical page.
  EXPECT_EQ(frame(2)[0], 0);
  std::memset(frame(2), 'Z', EMS_PAGE_SIZE);
  for (uint16_t logical = 0; logical < 3; ++logical) {
    ASSERT_EQ(ems_map_page(2, logical, h), EMS_OK);
    EXPECT_EQ(frame(2)[5], 'a' + logical);
  }
}

TEST_F(EmsDriverTest, BadEntriesChangeNothing) {
  uint16_t h = 0;
  ASSERT_EQ(ems_allocate_pages(2, &h), EMS_OK);
  ASSERT_EQ(ems_map_page(0, 0, h), EMS_OK);
  frame(0)[0] = 1;
  ASSERT_EQ(ems_map_page(0, 1, h), EMS_OK);
  frame(0)[0] = 2;
  EmsMapEntry logical_bad[] = {{0, 0}, {2, 1}};
  EXPECT_EQ(ems_map_multiple(h, logical_bad, 2), EMS_ERR_LOGICAL_PAGE);
  EXPECT_EQ(frame(0)[0], 2);
  EmsMapEntry physical_bad[] = {{0, 0}, {0, 4}};
  EXPECT_EQ(ems_map_multiple(h, physical_bad, 2), EMS_ERR_PHYSICAL_PAGE);
  EXPECT_EQ(frame(0)[0], 2);
  EXPECT_EQ(ems_map_page(4, 0, h), EMS_ERR_PHYSICAL_PAGE);
  EXPECT_EQ(ems_map_page(0, 2, h), EMS_ERR_LOGICAL_PAGE);

  // Shrinking unmaps what was shown of the dropped page; freed pages come back empty.
  uint16_t n = 1;
  ASSERT_EQ(ems_reallocate_pages(h, &n), EMS_OK);
  EXPECT_EQ(frame(0)[0], 0);
  n = 2;
  ASSERT_EQ(ems_reallocate_pages(h, &n), EMS_OK);
  ASSERT_EQ(ems_map_page(0, 1, h), EMS_OK);
  EXPECT_EQ(frame(0)[0], 0);
  ASSERT_EQ(ems_map_page(1, 0, h), EMS_OK);
  EXPECT_EQ(frame(1)[0], 1);
  ASSERT_EQ(ems_deallocate_pages(h), EMS_OK);
  EXPECT_EQ(frame(1)[0], 0);
}

TEST_F(EmsDriverTest, MappableArrayListsFrameAndBackfill) {
  struct Case {
    uint8_t backfill;
    std::vector<EmsMappable> expect;
  } cases[] = {
      {0, {{0xE000, 0}, {0xE400, 1}, {0xE800, 2}, {0xEC00, 3}}},
      {2, {{0x4000, 4}, {0x4400, 5}, {0xE000, 0}, {0xE400, 1}, {0xE800, 2}, {0xEC00, 3}}},
  };
  for (const Case& c : cases) {
    configure(8, c.backfill);
    std::array<EmsMappable, 64> out{};
    uint16_t count = 0;
    ASSERT_EQ(ems_get_mappable_array(out.data(), 64, &count), EMS_OK);
    ASSERT_EQ(count, c.expect.size());
    for (size_t i = 0; i < count; ++i) {
      EXPECT_EQ(out[i].segment, c.expect[i].segment) << i;
      EXPECT_EQ(out[i].physical, c.expect[i].physical) << i;
    }
    // Only as many entries as asked for are written.
    std::array<EmsMappable, 1> one{};
    ASSERT_EQ(ems_get_mappable_array(one.data(), 1, &count), EMS_OK);
    EXPECT_EQ(count, c.expect.size());
  }
  // A backfill page is real mappable memory too.
  uint16_t h = 0;
  ASSERT_EQ(ems_allocate_pages(1, &h), EMS_OK);
  ASSERT_EQ(ems_map_page(5, 0, h), EMS_OK);
  std::memcpy(ems_far_pointer(0x4400, 16), "back", 4);
  ASSERT_EQ(ems_map_page(0, 0, h), EMS_OK);
  EXPECT_EQ(std::memcmp(frame(0) + 16, "back", 4), 0);
}

TEST_F(EmsDriverTest, PartialMapSavesAndRestores) {
  uint8_t size = 0;
  ASSERT_EQ(ems_get_partial_map_size(4, &size), EMS_OK);
  EXPECT_EQ(size, 2 + 6 * 4);
  EXPECT_EQ(ems_get_partial_map_size(5, &size), EMS_ERR_PHYSICAL_PAGE);

  uint16_t a = 0, b = 0;
  ASSERT_EQ(ems_allocate_pages(2, &a), EMS_OK);
  ASSERT_EQ(ems_allocate_pages(1, &b), EMS_OK);
  EmsMapEntry ea[] = {{0, 0}, {1, 1}};
  ASSERT_EQ(ems_map_multiple(a, ea, 2), EMS_OK);
  ASSERT_EQ(ems_map_page(2, 0, b), EMS_OK);
  frame(0)[0] = 'A';
  frame(1)[0] = 'B';
  frame(2)[0] = 'C';

  const uint16_t segs[] = {0xE000, 0xE400, 0xE800, 0xEC00};
  std::vector<uint8_t> save(size);
  ASSERT_EQ(ems_get_partial_map(segs, 4, save.data()), EMS_OK);
  ASSERT_EQ(ems_map_page(0, 0, b), EMS_OK);
  ASSERT_EQ(ems_map_page(1, EMS_UNMAP, a), EMS_OK);
  ASSERT_EQ(ems_map_page(3, 1, a), EMS_OK);
  EXPECT_EQ(frame(0)[0], 'C');
  ASSERT_EQ(ems_set_partial_map(save.data()), EMS_OK);
  EXPECT_EQ(frame(0)[0], 'A');
  EXPECT_EQ(frame(1)[0], 'B');
  EXPECT_EQ(frame(2)[0], 'C');
  EXPECT_EQ(frame(3)[0], 0);

  // A page whose handle went away comes back unmapped.
  ASSERT_EQ(ems_deallocate_pages(b), EMS_OK);
  ASSERT_EQ(ems_map_page(2, 1, a), EMS_OK);
  frame(2)[0] = 'N';
  ASSERT_EQ(ems_set_partial_map(save.data()), EMS_OK);
  EXPECT_EQ(frame(2)[0], 0);
  EXPECT_EQ(frame(0)[0], 'A');

  // Save areas that are not saved maps.
  const uint16_t bad_seg[] = {0xE100};
  EXPECT_EQ(ems_get_partial_map(bad_seg, 1, save.data()), EMS_ERR_PHYSICAL_PAGE);
  std::vector<uint8_t> junk(save);
  junk[0] = 9;
  EXPECT_EQ(ems_set_partial_map(junk.data()), EMS_ERR_CORRUPT_MAP);
  junk = save;
  junk[2] = 0x12;  // segment E012h is no page start
  EXPECT_EQ(ems_set_partial_map(junk.data()), EMS_ERR_CORRUPT_MAP);
  EXPECT_EQ(frame(0)[0], 'A');
}

}  // namespace
