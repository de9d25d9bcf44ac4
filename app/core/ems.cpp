// The expanded-memory store: descriptors in the table handle's pages, blocks in the
// data handle's pages, both reached through the emulated driver's page frame.
#include "app/core/ems.h"

#include <array>
#include <cstring>

#include "platform/dos/ems_driver.h"
#include "platform/dos/machine.h"

namespace {

constexpr uint32_t kPerPage = 1170;       // descriptors in one table page
constexpr uint16_t kMaxTablePages = 56;
constexpr uint32_t kDescSize = 14;
constexpr uint16_t kFreeId = 0xFFFF;
constexpr uint32_t kPage = EMS_PAGE_SIZE;
constexpr int kMaxPhysical = 64;
constexpr int kNotMapped = -1;

struct Desc {
  uint16_t id = kFreeId;
  uint16_t size = 0;
  std::array<uint16_t, 4> pages{};
  uint16_t offset = 0;
};

// Pages a block or fragment at `offset` of `size` bytes spans (rule 1).
uint32_t span(uint32_t offset, uint32_t size) { return (offset + size + kPage - 1) / kPage; }

struct Store {
  bool started = false;
  uint16_t data_handle = 0;
  uint16_t table_handle = 0;
  uint16_t table_pages = 0;
  uint16_t data_pages = 0;
  uint32_t hint = 0;  // lowest possibly-free descriptor
  uint32_t high = 0;  // one past the highest descriptor ever used
  uint32_t used = 0;  // descriptors in use
  uint16_t frame_segment = 0;
  uint16_t n = 0;  // physical pages usable for data
  std::array<uint16_t, kMaxPhysical> phys_number{};  // physical page number of frame page k
  std::array<int32_t, kMaxPhysical> current{};       // data page shown in frame page k
  uint8_t map_size = 0;
  std::array<uint8_t*, EMS_CONTEXT_DEPTH> stack{};
  int depth = 0;
  int32_t table_shown = -1;  // table page shown in frame page 0, -1 when the data mapping is
};

Store& S() {
  static Store s;
  return s;
}

uint32_t capacity() { return kPerPage * S().table_pages; }

int show_table_page(uint32_t t) {
  Store& s = S();
  if (s.table_shown == int32_t(t)) return 0;
  uint8_t r = ems_map_page(uint8_t(s.phys_number[0]), uint16_t(t), s.table_handle);
  if (r != EMS_OK) return r;
  s.table_shown = int32_t(t);
  return 0;
}

uint8_t* desc_bytes(uint32_t i) {
  return static_cast<uint8_t*>(ems_far_pointer(S().frame_segment, uint16_t((i % kPerPage) * kDescSize)));
}

uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

int read_desc(uint32_t i, Desc* d) {
  if (int r = show_table_page(i / kPerPage)) return r;
  const uint8_t* b = desc_bytes(i);
  d->id = get16(b);
  d->size = get16(b + 2);
  for (int k = 0; k < 4; ++k) d->pages[k] = get16(b + 4 + 2 * k);
  d->offset = get16(b + 12);
  return 0;
}

int write_desc(uint32_t i, const Desc& d) {
  if (int r = show_table_page(i / kPerPage)) return r;
  uint8_t* b = desc_bytes(i);
  put16(b, d.id);
  put16(b + 2, d.size);
  for (int k = 0; k < 4; ++k) put16(b + 4 + 2 * k, d.pages[k]);
  put16(b + 12, d.offset);
  if (i >= S().high) S().high = i + 1;
  return 0;
}

int clear_table_page(uint32_t t) {
  for (uint32_t i = t * kPerPage; i < (t + 1) * kPerPage; ++i) {
    if (int r = show_table_page(t)) return r;
    uint8_t* b = desc_bytes(i);
    std::memset(b, 0, kDescSize);
    put16(b, kFreeId);
  }
  return 0;
}

// Shows the recorded data mapping in all n frame pages with one driver call.
int show_data_mapping() {
  Store& s = S();
  std::array<EmsMapEntry, kMaxPhysical> e{};
  for (uint16_t k = 0; k < s.n; ++k) {
    e[k].logical = s.current[k] == kNotMapped ? EMS_UNMAP : uint16_t(s.current[k]);
    e[k].physical = s.phys_number[k];
  }
  s.table_shown = -1;
  return ems_map_multiple(s.data_handle, e.data(), s.n);
}

// Puts frame page 0 back as the data mapping records it (rule 4); keeps the first
// error.
int finish(int r) {
  Store& s = S();
  if (s.started && s.table_shown >= 0) {
    uint16_t logical = s.current[0] == kNotMapped ? EMS_UNMAP : uint16_t(s.current[0]);
    uint8_t m = ems_map_page(uint8_t(s.phys_number[0]), logical, s.data_handle);
    s.table_shown = -1;
    if (r == 0 && m != EMS_OK) r = m;
  }
  return r;
}

int start() {
  Store& s = S();
  if (s.started) return 0;
  std::array<char, 8> name{};
  if (ems_device_name(name.data()) != 8 || std::memcmp(name.data(), "EMMXXXX0", 8) != 0) {
    return EMS_ERR_INTERNAL;
  }
  uint16_t unallocated = 0, total = 0;
  if (uint8_t r = ems_get_page_counts(&unallocated, &total)) return r;
  if (unallocated < 2) return EMS_NO_MEMORY;

  // The data handle must be able to shrink to 0 pages and grow again.
  uint16_t data = 0;
  if (ems_allocate_pages(1, &data) != EMS_OK) return EMS_NO_MEMORY;
  uint16_t pages = 0;
  if (ems_reallocate_pages(data, &pages) != EMS_OK || pages != 0) {
    ems_deallocate_pages(data);
    return EMS_NO_MEMORY;
  }
  uint16_t table = 0;
  if (uint8_t r = ems_allocate_pages(1, &table)) {
    ems_deallocate_pages(data);
    return r;
  }
  Store fresh;
  fresh.data_handle = data;
  fresh.table_handle = table;
  fresh.table_pages = 1;
  uint8_t r = ems_get_page_frame(&fresh.frame_segment);

  // The run of contiguous mappable pages from the frame on.
  std::array<EmsMappable, kMaxPhysical> map{};
  uint16_t entries = 0;
  if (r == EMS_OK) r = ems_get_mappable_array(map.data(), kMaxPhysical, &entries);
  if (entries > kMaxPhysical) entries = kMaxPhysical;
  while (r == EMS_OK && fresh.n < kMaxPhysical) {
    uint32_t want = fresh.frame_segment + uint32_t(fresh.n) * EMS_PAGE_PARAGRAPHS;
    uint16_t i = 0;
    while (i < entries && map[i].segment != want) ++i;
    if (want > 0xFFFF || i == entries) break;
    fresh.phys_number[fresh.n++] = map[i].physical;
  }
  if (r == EMS_OK && fresh.n == 0) r = EMS_ERR_INTERNAL;
  if (r == EMS_OK) r = ems_get_partial_map_size(fresh.n, &fresh.map_size);
  if (r != EMS_OK) {
    ems_deallocate_pages(table);
    ems_deallocate_pages(data);
    return r;
  }
  fresh.current.fill(kNotMapped);
  fresh.started = true;
  s = fresh;
  int e = clear_table_page(0);
  if (e == 0) e = show_data_mapping();
  if (e != 0) {
    ems_deallocate_pages(table);
    ems_deallocate_pages(data);
    s = Store{};
  }
  return e;
}

// Checks a block handle (208 when it names no block) and reads its descriptor.
int validate(uint16_t h, Desc* d) {
  Store& s = S();
  if (!s.started || h >= capacity() || h >= s.high) return EMS_INVALID_HANDLE;
  if (int r = read_desc(h, d)) return r;
  return d->id == h ? 0 : EMS_INVALID_HANDLE;
}

// First empty slot at or after `from`: one below the highest-used mark, or the next
// unused one. -1 when the table is full.
int64_t find_empty(uint32_t from, int* err) {
  Store& s = S();
  for (uint32_t i = from; i < s.high; ++i) {
    Desc d;
    if ((*err = read_desc(i, &d)) != 0) return -1;
    if (d.id == kFreeId && d.size == 0) return i;
  }
  uint32_t next = from > s.high ? from : s.high;
  return next < capacity() ? int64_t(next) : -1;
}

int add_table_page() {
  Store& s = S();
  if (s.table_pages >= kMaxTablePages) return EMS_NO_DESCRIPTOR;
  uint16_t want = uint16_t(s.table_pages + 1);
  if (ems_reallocate_pages(s.table_handle, &want) != EMS_OK || want != s.table_pages + 1) return EMS_NO_MEMORY;
  ++s.table_pages;
  return clear_table_page(s.table_pages - 1u);
}

int alloc_block(uint16_t size, uint16_t* handle) {
  Store& s = S();
  // Keep room for a block and a fragment. When the table cannot grow, empty slots
  // below the mark may still serve; 210 comes only when none can be had.
  if (s.high + 2 >= capacity()) {
    int r = add_table_page();
    if (r != 0 && r != EMS_NO_DESCRIPTOR && r != EMS_NO_MEMORY) return r;
  }

  // Best fit among the free fragments; exact fit taken at once.
  int64_t best = -1, empty = -1, first_free = -1;
  Desc best_d;
  uint32_t best_left = UINT32_MAX;
  for (uint32_t i = s.hint; i < s.high; ++i) {
    Desc d;
    if (int r = read_desc(i, &d)) return r;
    if (d.id != kFreeId) continue;
    if (first_free < 0) first_free = i;
    if (d.size == 0) {
      if (empty < 0) empty = i;
      continue;
    }
    if (d.size < size || d.offset + uint32_t(size) > 4 * kPage) continue;
    uint32_t left = d.size - size;
    if (left < best_left) {
      best = i;
      best_d = d;
      best_left = left;
      if (left == 0) break;
    }
  }
  s.hint = first_free >= 0 ? uint32_t(first_free) : s.high;

  int err = 0;
  if (best >= 0) {
    // The block takes the fragment's place; the rest moves to an empty slot.
    const Desc& f = best_d;
    Desc block;
    block.id = uint16_t(best);
    block.size = size;
    block.offset = f.offset;
    for (uint32_t k = 0; k < span(f.offset, size); ++k) block.pages[k] = f.pages[k];
    if (best_left > 0) {
      uint32_t at = f.offset + size;  // where the rest starts, counted in the fragment's pages
      Desc rest;
      rest.size = uint16_t(best_left);
      rest.offset = uint16_t(at % kPage);
      for (uint32_t k = at / kPage, j = 0; k < span(f.offset, f.size); ++k, ++j) rest.pages[j] = f.pages[k];
      int64_t slot = empty >= 0 ? empty : find_empty(s.high, &err);
      if (err != 0) return err;
      if (slot < 0) return EMS_NO_DESCRIPTOR;
      if (int r = write_desc(uint32_t(slot), rest)) return r;
    }
    if (int r = write_desc(uint32_t(best), block)) return r;
    ++s.used;
    *handle = uint16_t(best);
    return 0;
  }

  // New pages at the end of the data handle.
  uint32_t pages = span(0, size);
  uint32_t used_last = size % kPage;
  int64_t slot = empty >= 0 ? empty : find_empty(s.high, &err);
  if (err != 0) return err;
  int64_t rest_slot = -1;
  if (slot >= 0 && used_last != 0) {
    rest_slot = find_empty(uint32_t(slot) + 1, &err);
    if (err != 0) return err;
  }
  if (slot < 0 || (used_last != 0 && rest_slot < 0)) return EMS_NO_DESCRIPTOR;
  uint16_t want = uint16_t(s.data_pages + pages);
  if (ems_reallocate_pages(s.data_handle, &want) != EMS_OK || want != s.data_pages + pages) return EMS_NO_MEMORY;
  Desc block;
  block.id = uint16_t(slot);
  block.size = size;
  block.offset = 0;
  for (uint32_t k = 0; k < pages; ++k) block.pages[k] = uint16_t(s.data_pages + k);
  s.data_pages = want;
  if (int r = write_desc(uint32_t(slot), block)) return r;
  if (used_last != 0) {
    Desc rest;
    rest.size = uint16_t(kPage - used_last);
    rest.offset = uint16_t(used_last);
    rest.pages[0] = uint16_t(s.data_pages - 1);
    if (int r = write_desc(uint32_t(rest_slot), rest)) return r;
  }
  ++s.used;
  *handle = uint16_t(slot);
  return 0;
}

// Where a block or fragment ends: the page holding its last byte and the in-page
// offset just past it (1 to 16384).
void end_of(const Desc& d, uint16_t* page, uint32_t* at) {
  uint32_t np = span(d.offset, d.size);
  *page = d.pages[np - 1];
  *at = d.offset + d.size - (np - 1) * kPage;
}

// Joins fragment b onto the end of fragment a when b starts where a ends, in the
// same page, and the result stays within 4 pages and 65,535 bytes.
bool join(Desc& a, const Desc& b) {
  uint16_t page;
  uint32_t at;
  end_of(a, &page, &at);
  if (page != b.pages[0] || at != b.offset) return false;
  uint32_t na = span(a.offset, a.size), nb = span(b.offset, b.size);
  if (na + nb - 1 > 4 || uint32_t(a.size) + b.size > 0xFFFF) return false;
  for (uint32_t k = 1; k < nb; ++k) a.pages[na - 1 + k] = b.pages[k];
  a.size = uint16_t(a.size + b.size);
  return true;
}

int merge_fragment(uint32_t h, Desc d) {
  Store& s = S();
  bool joined_before = false, joined_after = false;
  for (uint32_t i = s.hint; i < s.high && !(joined_before && joined_after); ++i) {
    if (i == h) continue;
    Desc f;
    if (int r = read_desc(i, &f)) return r;
    if (f.id != kFreeId || f.size == 0) continue;
    Desc merged = f;
    if (!joined_before && join(merged, d)) {
      d = merged;
      joined_before = true;
    } else if (!joined_after && join(d, f)) {
      joined_after = true;
    } else {
      continue;
    }
    if (int r = write_desc(i, Desc{})) return r;  // the absorbed slot is empty now
  }
  return write_desc(h, d);
}

int map_blocks(const uint16_t* hs, int count, void** out) {
  Store& s = S();
  if (!s.started) return EMS_INVALID_HANDLE;
  std::array<Desc, 3> d;
  for (int i = 0; i < count; ++i) {
    if (int r = validate(hs[i], &d[i])) return finish(r);
  }
  std::array<int32_t, kMaxPhysical> next;
  next.fill(kNotMapped);
  std::array<void*, 3> ptr{};
  for (int i = 0; i < count; ++i) {
    uint32_t p = span(d[i].offset, d[i].size);
    int64_t at = -1;
    for (uint32_t f = 0; f + p <= s.n && at < 0; ++f) {
      bool fits = true;
      for (uint32_t j = 0; j < p && fits; ++j) fits = next[f + j] == kNotMapped || next[f + j] == d[i].pages[j];
      if (fits) at = f;
    }
    if (at < 0) return finish(EMS_CANNOT_MAP);
    for (uint32_t j = 0; j < p; ++j) next[size_t(at) + j] = d[i].pages[j];
    ptr[i] = ems_far_pointer(uint16_t(s.frame_segment + at * EMS_PAGE_PARAGRAPHS), d[i].offset);
  }
  s.current = next;
  if (int r = show_data_mapping()) return r;
  for (int i = 0; i < count; ++i) out[i] = ptr[i];
  return 0;
}

}  // namespace

int ems_total_free(uint32_t* bytes) {
  if (int r = start()) return r;
  Store& s = S();
  uint16_t unallocated = 0, total = 0;
  if (uint8_t r = ems_get_page_counts(&unallocated, &total)) return r;
  uint32_t sum = uint32_t(unallocated) * kPage;
  for (uint32_t i = s.hint; i < s.high; ++i) {
    Desc d;
    if (int r = read_desc(i, &d)) return finish(r);
    if (d.id == kFreeId) sum += d.size;
  }
  *bytes = sum;
  return finish(0);
}

int ems_largest_free(uint16_t* bytes) {
  if (int r = start()) return r;
  Store& s = S();
  uint16_t unallocated = 0, total = 0;
  if (uint8_t r = ems_get_page_counts(&unallocated, &total)) return r;
  if (unallocated >= 4) {
    *bytes = 0xFFFF;
    return 0;
  }
  uint32_t best = uint32_t(unallocated) * kPage;
  for (uint32_t i = s.hint; i < s.high; ++i) {
    Desc d;
    if (int r = read_desc(i, &d)) return finish(r);
    if (d.id == kFreeId && d.size > best) best = d.size;
  }
  *bytes = uint16_t(best);
  return finish(0);
}

int ems_alloc(uint16_t size, uint16_t* handle) {
  if (size == 0) return EMS_ZERO_SIZE;
  if (int r = start()) return r;
  return finish(alloc_block(size, handle));
}

int ems_free(uint16_t handle) {
  Store& s = S();
  Desc d;
  if (int r = validate(handle, &d)) return finish(r);
  d.id = kFreeId;
  --s.used;
  if (handle < s.hint) s.hint = handle;
  if (s.used == 0) return ems_release_all();
  return finish(merge_fragment(handle, d));
}

int ems_size(uint16_t handle, uint16_t* size) {
  Desc d;
  int r = validate(handle, &d);
  if (r == 0) *size = d.size;
  return finish(r);
}

int ems_map1(uint16_t h1, void** p1) {
  uint16_t hs[1] = {h1};
  void* out[1];
  int r = map_blocks(hs, 1, out);
  if (r == 0) *p1 = out[0];
  return r;
}

int ems_map2(uint16_t h1, uint16_t h2, void** p1, void** p2) {
  uint16_t hs[2] = {h1, h2};
  void* out[2];
  int r = map_blocks(hs, 2, out);
  if (r == 0) {
    *p1 = out[0];
    *p2 = out[1];
  }
  return r;
}

int ems_map3(uint16_t h1, uint16_t h2, uint16_t h3, void** p1, void** p2, void** p3) {
  uint16_t hs[3] = {h1, h2, h3};
  void* out[3];
  int r = map_blocks(hs, 3, out);
  if (r == 0) {
    *p1 = out[0];
    *p2 = out[1];
    *p3 = out[2];
  }
  return r;
}

int ems_push_context() {
  if (int r = start()) return r;
  Store& s = S();
  if (s.depth >= EMS_CONTEXT_DEPTH) return EMS_CONTEXT_FULL;
  // The driver's save area, then the recorded mapping it stands for.
  size_t record = sizeof(int32_t) * s.n;
  auto* buf = static_cast<uint8_t*>(machine_far_alloc(s.map_size + record));
  if (buf == nullptr) return EMS_CONTEXT_NO_MEMORY;
  std::array<uint16_t, kMaxPhysical> segments{};
  for (uint16_t k = 0; k < s.n; ++k) segments[k] = uint16_t(s.frame_segment + k * EMS_PAGE_PARAGRAPHS);
  if (uint8_t r = ems_get_partial_map(segments.data(), s.n, buf)) {
    machine_far_free(buf);
    return r;
  }
  std::memcpy(buf + s.map_size, s.current.data(), record);
  s.stack[size_t(s.depth++)] = buf;
  return 0;
}

int ems_pop_context() {
  Store& s = S();
  if (!s.started || s.depth == 0) return EMS_CONTEXT_EMPTY;
  uint8_t* buf = s.stack[size_t(--s.depth)];
  s.stack[size_t(s.depth)] = nullptr;
  uint8_t r = ems_set_partial_map(buf);
  std::memcpy(s.current.data(), buf + s.map_size, sizeof(int32_t) * s.n);
  machine_far_free(buf);
  s.table_shown = -1;
  return r;
}

int ems_release_all() {
  Store& s = S();
  if (!s.started) return 0;
  s.current.fill(kNotMapped);
  int r = show_data_mapping();
  uint8_t a = ems_deallocate_pages(s.data_handle);
  uint8_t b = ems_deallocate_pages(s.table_handle);
  if (r == 0) r = a != EMS_OK ? a : b;
  for (int i = 0; i < s.depth; ++i) machine_far_free(s.stack[size_t(i)]);
  s = Store{};
  return r;
}

EmsStoreInfo ems_store_info() {
  const Store& s = S();
  return EmsStoreInfo{s.started, s.data_handle, s.table_handle, s.data_pages, s.table_pages, s.n, s.depth};
}
