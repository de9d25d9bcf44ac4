// The emulated LIM 4.0 driver: logical pages in a memfd, physical pages in one
// reserved host region, mapping by mmap MAP_FIXED (see the header).
#include "platform/dos/ems_driver.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/dos/machine.h"

namespace {

constexpr uint16_t kHandles = 255;
constexpr uint16_t kBackfillSegment = 0x4000;
constexpr uint16_t kNone = 0xFFFF;

struct Handle {
  bool open = false;
  std::vector<uint16_t> slots;  // logical page k lives in memfd slot slots[k]
};

struct Physical {
  uint16_t segment = 0;
  uint16_t number = 0;  // the physical page number the program uses
  uint8_t* addr = nullptr;
  uint16_t handle = kNone;  // what is mapped there, kNone when nothing
  uint16_t logical = kNone;
};

struct Driver {
  bool built = false;
  bool present = false;
  int fd = -1;
  uint8_t* region = nullptr;
  size_t region_size = 0;
  uint16_t total = 0;
  uint16_t free_pages = 0;
  std::vector<bool> slot_used;
  std::array<Handle, kHandles> handles;
  std::vector<Physical> phys;  // in ascending segment order (the region's order)
};

Driver& drv() {
  static Driver d;
  return d;
}

void teardown() {
  Driver& d = drv();
  if (d.region != nullptr) munmap(d.region, d.region_size);
  if (d.fd >= 0) close(d.fd);
  d = Driver{};
}

bool map_placeholder(Physical& p) {
  void* r = mmap(p.addr, EMS_PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
  p.handle = kNone;
  p.logical = kNone;
  return r != MAP_FAILED;
}

void build() {
  Driver& d = drv();
  d.built = true;
  const MachineProfile& prof = machine_profile();
  long host_page = sysconf(_SC_PAGESIZE);
  if (!prof.ems_present || host_page <= 0 || EMS_PAGE_SIZE % host_page != 0) return;
  uint16_t frame = std::clamp<uint16_t>(prof.ems_frame_pages, 1, 4);
  uint16_t backfill = std::min<uint16_t>(prof.ems_backfill_pages, 24);
  uint16_t total = std::min<uint16_t>(prof.ems_pages, MACHINE_EMS_MAX_PAGES);

  d.fd = memfd_create("quarn-ems", MFD_CLOEXEC);
  if (d.fd < 0) return;
  if (ftruncate(d.fd, off_t(total) * EMS_PAGE_SIZE) != 0) {
    teardown();
    drv().built = true;
    return;
  }
  d.region_size = size_t(frame + backfill) * EMS_PAGE_SIZE;
  void* r = mmap(nullptr, d.region_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (r == MAP_FAILED) {
    d.region_size = 0;
    teardown();
    drv().built = true;
    return;
  }
  d.region = static_cast<uint8_t*>(r);
  // Backfill pages below 640 KB come first in segment order, then the frame.
  for (uint16_t i = 0; i < backfill; ++i) {
    Physical p;
    p.segment = uint16_t(kBackfillSegment + i * EMS_PAGE_PARAGRAPHS);
    p.number = uint16_t(frame + i);
    d.phys.push_back(p);
  }
  for (uint16_t k = 0; k < frame; ++k) {
    Physical p;
    p.segment = uint16_t(EMS_FRAME_SEGMENT + k * EMS_PAGE_PARAGRAPHS);
    p.number = k;
    d.phys.push_back(p);
  }
  for (size_t i = 0; i < d.phys.size(); ++i) d.phys[i].addr = d.region + i * EMS_PAGE_SIZE;
  d.total = total;
  d.free_pages = total;
  d.slot_used.assign(total, false);
  d.handles[0].open = true;  // the operating system's handle
  d.present = true;
}

// Builds the driver when needed; false when there is none.
bool ready() {
  if (!drv().built) build();
  return drv().present;
}

Physical* physical_by_number(uint16_t number) {
  for (Physical& p : drv().phys) {
    if (p.number == number) return &p;
  }
  return nullptr;
}

Physical* physical_by_segment(uint16_t segment) {
  for (Physical& p : drv().phys) {
    if (p.segment == segment) return &p;
  }
  return nullptr;
}

Handle* open_handle(uint16_t h) {
  if (h >= kHandles || !drv().handles[h].open) return nullptr;
  return &drv().handles[h];
}

uint8_t map_into(Physical& p, uint16_t handle, uint16_t logical) {
  if (logical == EMS_UNMAP) return map_placeholder(p) ? EMS_OK : EMS_ERR_INTERNAL;
  Driver& d = drv();
  uint16_t slot = d.handles[handle].slots[logical];
  void* r = mmap(p.addr, EMS_PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, d.fd,
                 off_t(slot) * EMS_PAGE_SIZE);
  if (r == MAP_FAILED) {
    map_placeholder(p);
    return EMS_ERR_INTERNAL;
  }
  p.handle = handle;
  p.logical = logical;
  return EMS_OK;
}

// Drops logical pages from `first` on of a handle: unmaps them where shown and
// gives their slots back, emptied.
void drop_pages(uint16_t handle, size_t first) {
  Driver& d = drv();
  Handle& h = d.handles[handle];
  for (Physical& p : d.phys) {
    if (p.handle == handle && p.logical >= first) map_placeholder(p);
  }
  for (size_t k = first; k < h.slots.size(); ++k) {
    uint16_t slot = h.slots[k];
    fallocate(d.fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(slot) * EMS_PAGE_SIZE, EMS_PAGE_SIZE);
    d.slot_used[slot] = false;
    ++d.free_pages;
  }
  h.slots.resize(first);
}

void add_pages(Handle& h, uint16_t count) {
  Driver& d = drv();
  for (uint16_t slot = 0; slot < d.total && count > 0; ++slot) {
    if (d.slot_used[slot]) continue;
    d.slot_used[slot] = true;
    h.slots.push_back(slot);
    --d.free_pages;
    --count;
  }
}

void put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

void ems_driver_reset() { teardown(); }

size_t ems_device_name(char name[8]) {
  if (!ready()) return 0;
  std::memcpy(name, "EMMXXXX0", 8);
  return 8;
}

uint8_t ems_get_status() { return ready() ? EMS_OK : EMS_ERR_INTERNAL; }

uint8_t ems_get_page_frame(uint16_t* segment) {
  if (!ready()) return EMS_ERR_INTERNAL;
  *segment = EMS_FRAME_SEGMENT;
  return EMS_OK;
}

uint8_t ems_get_page_counts(uint16_t* unallocated, uint16_t* total) {
  if (!ready()) return EMS_ERR_INTERNAL;
  *unallocated = drv().free_pages;
  *total = drv().total;
  return EMS_OK;
}

uint8_t ems_allocate_pages(uint16_t pages, uint16_t* handle) {
  if (!ready()) return EMS_ERR_INTERNAL;
  Driver& d = drv();
  if (pages == 0) return EMS_ERR_ZERO_PAGES;
  if (pages > d.total) return EMS_ERR_TOTAL_PAGES;
  if (pages > d.free_pages) return EMS_ERR_FREE_PAGES;
  for (uint16_t h = 1; h < kHandles; ++h) {
    if (d.handles[h].open) continue;
    d.handles[h].open = true;
    d.handles[h].slots.clear();
    add_pages(d.handles[h], pages);
    *handle = h;
    return EMS_OK;
  }
  return EMS_ERR_NO_HANDLES;
}

uint8_t ems_map_page(uint8_t physical, uint16_t logical, uint16_t handle) {
  if (!ready()) return EMS_ERR_INTERNAL;
  Handle* h = open_handle(handle);
  if (h == nullptr) return EMS_ERR_HANDLE;
  Physical* p = physical_by_number(physical);
  if (p == nullptr) return EMS_ERR_PHYSICAL_PAGE;
  if (logical != EMS_UNMAP && logical >= h->slots.size()) return EMS_ERR_LOGICAL_PAGE;
  return map_into(*p, handle, logical);
}

uint8_t ems_deallocate_pages(uint16_t handle) {
  if (!ready()) return EMS_ERR_INTERNAL;
  Handle* h = open_handle(handle);
  if (h == nullptr) return EMS_ERR_HANDLE;
  drop_pages(handle, 0);
  if (handle != 0) h->open = false;
  return EMS_OK;
}

uint8_t ems_get_version(uint8_t* version) {
  if (!ready()) return EMS_ERR_INTERNAL;
  *version = 0x40;
  return EMS_OK;
}

uint8_t ems_get_handle_count(uint16_t* count) {
  if (!ready()) return EMS_ERR_INTERNAL;
  uint16_t n = 0;
  for (const Handle& h : drv().handles) n = uint16_t(n + (h.open ? 1 : 0));
  *count = n;
  return EMS_OK;
}

uint8_t ems_get_handle_pages(uint16_t handle, uint16_t* pages) {
  if (!ready()) return EMS_ERR_INTERNAL;
  Handle* h = open_handle(handle);
  if (h == nullptr) return EMS_ERR_HANDLE;
  *pages = uint16_t(h->slots.size());
  return EMS_OK;
}

uint8_t ems_get_partial_map_size(uint16_t pages, uint8_t* size) {
  if (!ready()) return EMS_ERR_INTERNAL;
  if (pages > drv().phys.size() || pages > EMS_MAX_PARTIAL_PAGES) return EMS_ERR_PHYSICAL_PAGE;
  *size = uint8_t(2 + 6 * pages);
  return EMS_OK;
}

uint8_t ems_get_partial_map(const uint16_t* segments, uint16_t count, uint8_t* save) {
  if (!ready()) return EMS_ERR_INTERNAL;
  if (count > drv().phys.size() || count > EMS_MAX_PARTIAL_PAGES) return EMS_ERR_PHYSICAL_PAGE;
  for (uint16_t i = 0; i < count; ++i) {
    if (physical_by_segment(segments[i]) == nullptr) return EMS_ERR_PHYSICAL_PAGE;
  }
  put16(save, count);
  for (uint16_t i = 0; i < count; ++i) {
    const Physical* p = physical_by_segment(segments[i]);
    uint8_t* e = save + 2 + 6 * i;
    put16(e, p->segment);
    put16(e + 2, p->handle);
    put16(e + 4, p->logical);
  }
  return EMS_OK;
}

uint8_t ems_set_partial_map(const uint8_t* save) {
  if (!ready()) return EMS_ERR_INTERNAL;
  uint16_t count = get16(save);
  if (count > drv().phys.size() || count > EMS_MAX_PARTIAL_PAGES) return EMS_ERR_CORRUPT_MAP;
  for (uint16_t i = 0; i < count; ++i) {
    if (physical_by_segment(get16(save + 2 + 6 * i)) == nullptr) return EMS_ERR_CORRUPT_MAP;
  }
  uint8_t status = EMS_OK;
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* e = save + 2 + 6 * i;
    Physical* p = physical_by_segment(get16(e));
    uint16_t handle = get16(e + 2);
    uint16_t logical = get16(e + 4);
    const Handle* h = open_handle(handle);
    // A page whose handle is gone or has shrunk below it comes back unmapped.
    if (handle == kNone || h == nullptr || logical >= h->slots.size()) logical = EMS_UNMAP;
    uint8_t r = map_into(*p, handle, logical);
    if (r != EMS_OK) status = r;
  }
  return status;
}

uint8_t ems_map_multiple(uint16_t handle, const EmsMapEntry* entries, uint16_t count) {
  if (!ready()) return EMS_ERR_INTERNAL;
  Handle* h = open_handle(handle);
  if (h == nullptr) return EMS_ERR_HANDLE;
  for (uint16_t i = 0; i < count; ++i) {
    if (physical_by_number(entries[i].physical) == nullptr) return EMS_ERR_PHYSICAL_PAGE;
    if (entries[i].logical != EMS_UNMAP && entries[i].logical >= h->slots.size()) return EMS_ERR_LOGICAL_PAGE;
  }
  for (uint16_t i = 0; i < count; ++i) {
    uint8_t r = map_into(*physical_by_number(entries[i].physical), handle, entries[i].logical);
    if (r != EMS_OK) return r;
  }
  return EMS_OK;
}

uint8_t ems_reallocate_pages(uint16_t handle, uint16_t* pages) {
  if (!ready()) return EMS_ERR_INTERNAL;
  Driver& d = drv();
  Handle* h = open_handle(handle);
  if (h == nullptr) return EMS_ERR_HANDLE;
  uint16_t have = uint16_t(h->slots.size());
  uint16_t want = *pages;
  *pages = have;
  if (want > d.total) return EMS_ERR_TOTAL_PAGES;
  if (want > have) {
    if (want - have > d.free_pages) return EMS_ERR_FREE_PAGES;
    add_pages(*h, uint16_t(want - have));
  } else if (want < have) {
    drop_pages(handle, want);
  }
  *pages = uint16_t(h->slots.size());
  return EMS_OK;
}

uint8_t ems_get_mappable_array(EmsMappable* out, uint16_t max, uint16_t* count) {
  if (!ready()) return EMS_ERR_INTERNAL;
  const std::vector<Physical>& phys = drv().phys;
  for (size_t i = 0; i < phys.size() && i < max; ++i) out[i] = EmsMappable{phys[i].segment, phys[i].number};
  *count = uint16_t(phys.size());
  return EMS_OK;
}

uint8_t ems_get_mappable_count(uint16_t* count) {
  if (!ready()) return EMS_ERR_INTERNAL;
  *count = uint16_t(drv().phys.size());
  return EMS_OK;
}

void* ems_far_pointer(uint16_t segment, uint16_t offset) {
  if (!ready()) return nullptr;
  uint32_t linear = uint32_t(segment) * 16 + offset;
  for (const Physical& p : drv().phys) {
    uint32_t base = uint32_t(p.segment) * 16;
    if (linear >= base && linear < base + EMS_PAGE_SIZE) return p.addr + (linear - base);
  }
  return nullptr;
}
