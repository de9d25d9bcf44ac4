#include "catalog/fill_search.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace {

enum : int { OFF_SIZE = 0, OFF_ALLOCATION = 4, OFF_NAME = 8 };

uint32_t get32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

uint8_t* entry(const FillList& list, int i) {
  return list.entries + size_t(i) * FILL_ENTRY_SIZE;
}

// One search: the list, its live range, the disk and the search state.
struct Pack {
  FillList* list;
  FillSearch* s;
  int live;  // entries [0, live) have a nonzero allocation
  uint32_t capacity;

  uint32_t alloc(int i) const { return fill_allocation(*list, i); }
  bool used(int i) const { return fill_in_use(*list, i); }
  void use(int i, bool on) const { fill_set_in_use(list, i, on); }
  void choose(int i) const { fill_set_allocation(list, i, 0); }
  // Whether a disk can take count files.
  bool room_for(int count) const { return s->max_files <= 0 || count <= s->max_files; }
};

// The deeper search from entry p with room r, taken files being on the disk.
bool search_deeper(const Pack& p, int from, uint32_t room, int taken) {
  FillSearch& s = *p.s;
  if (room == s.tolerance) return true;
  if (room < s.best) s.best = room;
  if (!p.room_for(taken + 1)) return false;
  int i = from + 1;
  for (;;) {
    if (i >= p.live) return false;
    if (p.used(i)) {
      ++i;
      continue;
    }
    const uint32_t a = p.alloc(i);
    if (a == 0) {
      ++i;
      continue;
    }
    if (a > room) {
      while (i < p.live && (p.alloc(i) == a || p.alloc(i) == 0)) ++i;
      continue;
    }
    break;
  }
  const uint32_t a = p.alloc(i);
  p.use(i, true);
  if (room - a <= s.tolerance) {
    p.choose(i);
    return true;
  }
  if (search_deeper(p, i, room - a, taken + 1)) {
    p.choose(i);
    return true;
  }
  p.use(i, false);
  return false;
}

// The search for one disk, starting with the first file at k.
bool search_disk(const Pack& p, int k) {
  FillSearch& s = *p.s;
  const uint32_t c = p.capacity;
  int i = k;
  while (i < p.live && p.used(i)) ++i;
  if (i >= p.live) return false;
  p.use(i, true);
  if (s.tolerance <= c && p.alloc(i) == c - s.tolerance) {
    p.choose(i);
    s.best = 0;
    return true;
  }
  for (;;) {
    if (search_deeper(p, i, c - p.alloc(i), 1)) {
      p.choose(i);
      s.best = 0;
      return true;
    }
    p.use(i, false);
    if (s.best == 0) return false;
    const uint32_t tried = p.alloc(i);
    if (++i >= p.live) return false;
    while (p.alloc(i) == tried)
      if (++i >= p.live) return false;
    p.use(i, true);
  }
}

// Whether the live allocations from k add up to at least c - t or are more files
// than a disk takes (else the rest fits on one disk with room to spare).
bool rest_reaches(const Pack& p, int k) {
  if (!p.room_for(p.live - k)) return true;
  const uint64_t need = p.capacity >= p.s->tolerance ? p.capacity - p.s->tolerance : 0;
  uint64_t sum = 0;
  for (int i = k; i < p.live; ++i) {
    sum += p.alloc(i);
    if (sum >= need) return true;
  }
  return false;
}

// Copies entry i (shown, copied, counted off). Returns false when the copy failed.
bool copy_entry(Pack* p, const FillHooks* h, int i) {
  if (h && h->copy && h->copy(h->ctx, p->list, i) != 0) return false;
  const uint32_t size = fill_size(*p->list, i);
  p->s->total = p->s->total >= size ? p->s->total - size : 0;
  if (h && h->bytes_remaining) h->bytes_remaining(h->ctx, p->s->total);
  fill_set_allocation(p->list, i, 0);
  fill_set_in_use(p->list, i, true);
  return true;
}

// Copies the entries [from, to); the indexes do not move while they are copied.
bool copy_range(Pack* p, const FillHooks* h, int from, int to) {
  for (int i = from; i < to; ++i)
    if (!copy_entry(p, h, i)) return false;
  return true;
}

void show_space(const FillHooks* h, uint32_t bytes, bool last) {
  if (h && h->space_left) h->space_left(h->ctx, bytes, last);
}

}  // namespace

uint32_t fill_size(const FillList& list, int i) {
  return get32(entry(list, i) + OFF_SIZE);
}
uint32_t fill_allocation(const FillList& list, int i) {
  return get32(entry(list, i) + OFF_ALLOCATION);
}
void fill_set_allocation(FillList* list, int i, uint32_t allocation) {
  put32(entry(*list, i) + OFF_ALLOCATION, allocation);
}
const char* fill_name(const FillList& list, int i) {
  return reinterpret_cast<const char*>(entry(list, i) + OFF_NAME);
}
bool fill_in_use(const FillList& list, int i) {
  const uint8_t* f = list.flags + size_t(i) * FILL_FLAG_SIZE;
  return (f[0] | f[1]) != 0;
}
void fill_set_in_use(FillList* list, int i, bool in_use) {
  uint8_t* f = list->flags + size_t(i) * FILL_FLAG_SIZE;
  f[0] = in_use ? 1 : 0;
  f[1] = 0;
}

uint32_t fill_allocation_for(uint32_t size, uint32_t cluster) {
  if (cluster == 0) return size;
  const uint64_t clusters = size == 0 ? 1 : (uint64_t{size} + cluster - 1) / cluster;
  const uint64_t bytes = clusters * cluster;
  return bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes);
}

bool fill_append(FillList* list, uint32_t size, uint32_t cluster, const char* name) {
  if (list->count >= FILL_MAX_FILES) return false;
  const int i = list->count;
  uint8_t* e = entry(*list, i);
  std::memset(e, 0, FILL_ENTRY_SIZE);
  put32(e + OFF_SIZE, size);
  put32(e + OFF_ALLOCATION, fill_allocation_for(size, cluster));
  std::snprintf(reinterpret_cast<char*>(e + OFF_NAME), FILL_NAME_SIZE, "%s", name);
  fill_set_in_use(list, i, false);
  ++list->count;
  list->pending = list->count;
  return true;
}

void fill_reallocate(FillList* list, uint32_t cluster) {
  for (int i = 0; i < list->pending; ++i) {
    fill_set_allocation(list, i, fill_allocation_for(fill_size(*list, i), cluster));
    fill_set_in_use(list, i, false);
  }
}

void fill_sort(FillList* list) {
  const int n = list->pending;
  std::array<uint16_t, FILL_MAX_FILES> order;
  for (int i = 0; i < n; ++i) order[size_t(i)] = uint16_t(i);
  std::stable_sort(order.begin(), order.begin() + n, [list](uint16_t a, uint16_t b) {
    const uint32_t aa = fill_allocation(*list, a), ab = fill_allocation(*list, b);
    if (aa != ab) return aa > ab;
    return fill_size(*list, a) > fill_size(*list, b);
  });
  std::array<uint8_t, FILL_ENTRIES_BYTES> entries;
  std::array<uint8_t, FILL_FLAGS_BYTES> flags;
  for (int i = 0; i < n; ++i) {
    std::memcpy(&entries[size_t(i) * FILL_ENTRY_SIZE], entry(*list, order[size_t(i)]),
                FILL_ENTRY_SIZE);
    std::memcpy(&flags[size_t(i) * FILL_FLAG_SIZE],
                list->flags + size_t(order[size_t(i)]) * FILL_FLAG_SIZE, FILL_FLAG_SIZE);
  }
  std::memcpy(list->entries, entries.data(), size_t(n) * FILL_ENTRY_SIZE);
  std::memcpy(list->flags, flags.data(), size_t(n) * FILL_FLAG_SIZE);
}

int fill_live_count(const FillList& list) {
  int n = 0;
  for (int i = 0; i < list.pending; ++i)
    if (fill_allocation(list, i) != 0) ++n;
  return n;
}

int pack_disk(FillList* list, FillSearch* search, int mode, uint32_t capacity,
              const FillHooks* hooks) {
  FillSearch& s = *search;
  s.best = FILL_NO_GAP;
  if (mode == FILL_COPY) {
    s.tolerance = s.saved;
  } else {
    s.saved = 0;
    s.tolerance = 0;
    s.saved_mark = false;
  }
  show_space(hooks, s.tolerance, false);

  fill_sort(list);
  Pack p{list, &s, fill_live_count(*list), capacity};
  s.total = 0;
  for (int i = 0; i < p.live; ++i) s.total += fill_size(*list, i);
  int k = 0;
  while (k < p.live && p.alloc(k) > capacity) ++k;
  if (k >= p.live) return 0;
  uint64_t all = 0;
  for (int i = k; i < p.live; ++i) all += p.alloc(i);
  if (mode == FILL_COPY && hooks && hooks->bytes_remaining)
    hooks->bytes_remaining(hooks->ctx, s.total);

  // Everything left fits on this disk.
  if (all <= capacity && p.room_for(p.live - k)) {
    if (mode == FILL_ESTIMATE) return 1;
    show_space(hooks, uint32_t(capacity - all), k == 0);
    return copy_range(&p, hooks, k, p.live) ? 1 : 0;
  }

  int disks = 0;
  bool reset_gap = false;
  for (;;) {
    if (reset_gap) s.best = FILL_NO_GAP;
    reset_gap = false;
    if (search_disk(p, k)) {
      const int before = p.live;
      fill_sort(list);
      p.live = fill_live_count(*list);
      if (mode == FILL_COPY) return copy_range(&p, hooks, p.live, before) ? 1 : 0;
      if (!rest_reaches(p, k)) return disks + 2;
      ++disks;
      continue;
    }
    if (s.best == 0 && !s.saved_mark) {
      s.saved = s.tolerance;
      s.saved_mark = true;
    }
    s.tolerance = s.best;
    show_space(hooks, s.tolerance, false);
    for (int i = 0; i < p.live; ++i) p.use(i, false);
    if (!rest_reaches(p, k)) {
      if (mode == FILL_ESTIMATE) return disks + 2;
      return copy_range(&p, hooks, k, p.live) ? 1 : 0;
    }
    reset_gap = true;
  }
}
