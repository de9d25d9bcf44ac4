// Internals shared by the index file's sources (btree.cpp, btree_update.cpp,
// btree_check.cpp): the in-memory file and cursor, the engine-wide lists, page
// field access, error setting and the read-only search helpers. Not an
// interface for other modules: they use engine/btree.h.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/btree.h"
#include "engine/page_cache.h"

inline constexpr uint32_t BT_LEAF_MARK = 0xFFFFFFFFu;
inline constexpr int BT_NODE_HEADER = 16;
inline constexpr int BT_LEAF_ENTRY = 8;
inline constexpr int BT_INTERNAL_ENTRY = 12;
inline constexpr int BT_MAX_HEIGHT = 64;
inline constexpr int BT_PATH_MAX = 128;

struct BtPathStep {
  uint32_t page;
  int slot;
};

// The descent of the last find, for an insert of the key it looked for right
// after it (an import looks each name up and then adds it): valid while the
// file has not changed since, and only when no key on the way compared equal
// to it, so that the record address of the insert takes the same way.
struct BtRecentFind {
  bool valid = false;
  uint64_t changes = 0;
  BtCompare compare = nullptr;
  std::vector<uint8_t> key;
  BtPathStep path[BT_MAX_HEIGHT] = {};
};

struct BtFile {
  uint32_t page_size = 0;
  uint32_t root = 0;
  uint32_t highest = 0;
  uint32_t first_leaf = 0;
  uint32_t last_leaf = 0;
  uint32_t free_head = 0;
  uint16_t height = 0;
  int open_count = 0;
  PageFile* pf = nullptr;
  char path[BT_PATH_MAX] = {};
  uint64_t changes = 0;  // inserts, deletes and replaces begun on the file
  BtRecentFind recent;
};

struct BtCursor {
  BtFile* file = nullptr;
  BtCompare compare = nullptr;
  int state = -2;
  uint32_t page = 0;
  int slot = -1;
  int saved_state = -1;
  uint32_t saved_page = 0;
  int saved_slot = -1;
};

// Engine-wide state: the cache and the lists of open files and cursors.
struct BtEngine {
  PagePool* pool = nullptr;
  int buffer_count = 0;
  int buffer_size = 0;
  std::vector<BtFile*> files;
  std::vector<BtCursor*> cursors;
  // The cursor bt_cursor_ok passed last and its file (null once closed).
  const BtCursor* cursor_seen = nullptr;
  const BtFile* file_seen = nullptr;
};
BtEngine& bt_engine();

inline uint16_t rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t rd32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void wr16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void wr32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// Adds d (modulo 2^16) to the key offsets of n table entries of es bytes from t,
// as a key heap moves: a 16-bit load, add and store per entry where the machine
// is little-endian like the file.
inline void add_key_offsets(uint8_t* t, int n, size_t es, uint32_t d) {
  if constexpr (std::endian::native == std::endian::little) {
    const auto add = static_cast<uint16_t>(d);
    for (int i = 0; i < n; ++i, t += es) {
      uint16_t v;
      std::memcpy(&v, t, 2);
      v = static_cast<uint16_t>(v + add);
      std::memcpy(t, &v, 2);
    }
  } else {
    for (int i = 0; i < n; ++i, t += es) wr16(t, (rd16(t) + d) & 0xFFFF);
  }
}

// Whether updates take their shortcuts on the page bytes (bt_set_shortcuts).
extern bool bt_shortcuts;

// Sets the class and step of the last error; returns -1.
int bt_fail(uint16_t error_class, uint16_t step);

// Checks that the cursor and its file are open (classes 15, 14).
bool bt_cursor_ok(const BtCursor* c);

// Header image <-> in-memory header.
uint16_t bt_check_word(const uint8_t* header);
void bt_header_to_page(const BtFile* f, uint8_t* page);
int bt_write_header(BtFile* f);

// Read access to a pinned node page with bounds checks. A page that fails
// bt_node_sane is reported as class 20 by its callers.
struct NodeRef {
  const uint8_t* d;
  uint32_t P;
  bool leaf() const { return rd32(d) == BT_LEAF_MARK; }
  uint32_t lm() const { return rd32(d); }
  uint32_t prev() const { return rd32(d + 4); }
  uint32_t next() const { return rd32(d + 8); }
  int count() const { return static_cast<int16_t>(rd16(d + 12)); }
  uint32_t heap() const { return rd16(d + 14); }
  int es() const { return leaf() ? BT_LEAF_ENTRY : BT_INTERNAL_ENTRY; }
  const uint8_t* ent(int i) const { return d + BT_NODE_HEADER + i * es(); }
  uint32_t koff(int i) const { return rd16(ent(i)); }
  uint32_t klen(int i) const { return rd16(ent(i) + 2); }
  uint32_t rec(int i) const { return rd32(ent(i) + 4); }
  uint32_t child(int i) const { return rd32(ent(i) + 8); }
  const uint8_t* key(int i) const { return d + koff(i); }
};
// True when count, heap start and every entry's key lie inside the page.
bool bt_node_sane(const NodeRef& n);
// The cheaper check of read paths: count and heap start only; entries are then
// checked one by one where they are read (bt_entry_sane).
bool bt_node_header_sane(const NodeRef& n);
inline bool bt_entry_sane(const NodeRef& n, int i) {
  return n.koff(i) >= n.heap() && n.koff(i) + n.klen(i) <= n.P;
}

// The built-in comparisons themselves, for the search loops to inline (the
// public functions are these).
inline int bt_fold(int ch) { return (ch >= 'a' && ch <= 'z') ? ch - 'a' + 'A' : ch; }
inline int bt_cmp_bytes_inline(const uint8_t* a, int la, const uint8_t* b, int lb) {
  int n = la < lb ? la : lb;
  int c = n > 0 ? std::memcmp(a, b, static_cast<size_t>(n)) : 0;
  if (c) return c < 0 ? -1 : 1;
  return la == lb ? 0 : (la < lb ? -1 : 1);
}
inline int bt_cmp_nocase_inline(const uint8_t* a, int la, const uint8_t* b, int lb) {
  // The free-space families (first byte 0xFE or 0xFF) compare byte-wise.
  if (la > 0 && lb > 0 && a[0] >= 0xFE && b[0] >= 0xFE) return bt_cmp_bytes_inline(a, la, b, lb);
  int n = la < lb ? la : lb;
  for (int i = 0; i < n; ++i) {
    // Equal bytes fold alike: only a differing pair needs folding.
    if (a[i] == b[i]) continue;
    int x = bt_fold(a[i]), y = bt_fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return la == lb ? 0 : (la < lb ? -1 : 1);
}

// Entry order: the comparison function, then the record addresses as signed.
inline int bt_entry_cmp(BtCompare cmp, const void* ka, int la, uint32_t ra, const void* kb, int lb,
                        uint32_t rb) {
  int c = cmp(ka, la, kb, lb);
  if (c) return c;
  int32_t a = static_cast<int32_t>(ra), b = static_cast<int32_t>(rb);
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Binary search in a node: *index gets the entry found or the insertion point;
// the result is 0 when found, -1 when the entry at the insertion point is greater,
// 1 when the insertion point is the count, 2 when a probed entry lies outside
// the page.
int bt_node_search(const NodeRef& n, BtCompare cmp, const void* key, int len, uint32_t rec,
                   int* index, bool* key_met = nullptr);

// Descent from the root for (key, rec). Fills path[level] (level 0 = leaf) with
// the page and the slot taken (-1 leftmost child; for the leaf the found index or
// insertion point). *found: the leaf search result (0 found). 1 or -1.
// *key_met (may be null) tells whether a key on the way compared equal.
int bt_descend(BtFile* f, BtCompare cmp, const void* key, int len, uint32_t rec,
               BtPathStep* path, int* found, bool* key_met = nullptr);

// Pins a page (class 6 on failure) / releases it unchanged (class 9).
const uint8_t* bt_read_page(BtFile* f, uint32_t page, uint16_t step);
int bt_unpin(const uint8_t* data, uint16_t step);

// bt_next without the operation bookkeeping (used by bt_replace).
int bt_step_next(BtCursor* c, uint32_t* rec);

// Updates for btree_update.cpp.
int bt_do_insert(BtCursor* c, const void* key, int len, uint32_t rec, bool dups);
int bt_do_delete(BtCursor* c, const void* key, int len, uint32_t rec);
int bt_do_replace(BtCursor* c, const void* okey, int olen, uint32_t orec, const void* nkey,
                  int nlen, uint32_t nrec, bool dups);
