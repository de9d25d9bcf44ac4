// Index file: engine start and end, files and cursors, header, comparison
// functions, search, stepping. Changes to the tree live in btree_update.cpp.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/btree_internal.h"
#include "platform/dos/dos.h"

// Runs a B+-tree index on pages borrowed from a page cache. Public calls record their operation
// number, check the cursor against the engine's lists, then pin one page at a time, judge its
// bytes before using them, and unpin it. Finds go down from the root through bt_descend and
// node_search, while steps follow the leaf links from the cursor's page and slot. Cursors on one
// path share a BtFile, whose in-memory header is the working copy until bt_write_header stores it.
// bt_init must come before bt_create or bt_open, and bt_shutdown closes whatever is still open.
uint16_t bt_error_op = 0;
uint16_t bt_error_class = 0;
uint16_t bt_error_step = 0;
bool bt_shortcuts = true;

void bt_set_shortcuts(bool on) { bt_shortcuts = on; }

// One engine serves the whole process and is built on the first call. It holds the pool, the open
// files and cursors, and the pair that bt_cursor_ok checked last.
BtEngine& bt_engine() {
  static BtEngine engine;
  return engine;
}

namespace {

// Each public operation starts by recording its number and clearing the rest.
void begin(uint16_t op) {
  bt_error_op = op;
  bt_error_class = 0;
  bt_error_step = 0;
}


// Cursors share a BtFile only when their path strings match byte for byte, case included.
BtFile* find_file(const char* path) {
  for (BtFile* f : bt_engine().files)
    if (std::strcmp(f->path, path) == 0) return f;
  return nullptr;
}

// Null means out of memory, with open_count untouched. The caller must then release the file
// itself if no other cursor holds it.
BtCursor* make_cursor(BtFile* f, BtCompare cmp) {
  auto* c = new (std::nothrow) BtCursor;
  if (!c) return nullptr;
  c->file = f;
  c->compare = cmp ? cmp : bt_compare_nocase;
  bt_engine().cursors.push_back(c);
  f->open_count++;
  return c;
}

// The caller detaches f->pf first, since this only forgets and frees the BtFile. file_seen is
// cleared so that a later BtFile at the same address is not taken for one already checked.
void drop_file(BtFile* f) {
  auto& files = bt_engine().files;
  files.erase(std::remove(files.begin(), files.end(), f), files.end());
  if (bt_engine().file_seen == f) bt_engine().file_seen = nullptr;
  delete f;
}

// Reads page 0 into the in-memory header. 1 or -1 (class 6 or 12).
int load_header(BtFile* f) {
  const uint8_t* d = bt_read_page(f, 0, 60);
  if (!d) return -1;
  uint8_t h[26];
  // The 26 bytes are copied out so that page 0 can be unpinned before the checks, which then have
  // a single way out each.
  std::memcpy(h, d, sizeof h);
  if (bt_unpin(d, 61) < 0) return -1;
  if (bt_check_word(h) != rd16(h + 24)) return bt_fail(BT_ERR_CHECK_WORD, 62);
  f->root = rd32(h + 2);
  f->highest = rd32(h + 6);
  f->first_leaf = rd32(h + 10);
  f->last_leaf = rd32(h + 14);
  f->free_head = rd32(h + 18);
  f->height = rd16(h + 22);
  // A header that cannot describe a tree is refused like a wrong check word.
  bool sane = rd16(h) == f->page_size && f->root <= f->highest && f->first_leaf <= f->highest &&
              f->last_leaf <= f->highest && f->free_head <= f->highest &&
              f->height <= BT_MAX_HEIGHT && (f->root == 0) == (f->height == 0) &&
              (f->root == 0) == (f->first_leaf == 0) && (f->root == 0) == (f->last_leaf == 0);
  if (!sane) return bt_fail(BT_ERR_CHECK_WORD, 63);
  return 1;
}

// Reads the leaf at the cursor and checks the slot. Null on failure.
const uint8_t* cursor_leaf(BtCursor* c, uint16_t step) {
  BtFile* f = c->file;
  if (c->page == 0 || c->page > f->highest) {
    bt_fail(BT_ERR_STRUCTURE, step);
    return nullptr;
  }
  const uint8_t* d = bt_read_page(f, c->page, step);
  if (!d) return nullptr;
  NodeRef n{d, f->page_size};
  if (!bt_node_header_sane(n) || !n.leaf()) {
    // The unpin comes before bt_fail because it may record an error of its own, and the structure
    // error is the one to report.
    bt_unpin(d, step);
    bt_fail(BT_ERR_STRUCTURE, step);
    return nullptr;
  }
  if (c->slot < 0 || c->slot >= n.count()) {
    bt_unpin(d, step);
    bt_fail(BT_ERR_SLOT, step);
    return nullptr;
  }
  if (!bt_entry_sane(n, c->slot)) {
    bt_unpin(d, step);
    bt_fail(BT_ERR_STRUCTURE, step);
    return nullptr;
  }
  return d;
}

// Puts the cursor on slot `slot` of leaf `page` (state 1) and reports the record.
int land(BtCursor* c, uint32_t page, int slot, const uint8_t* d, uint32_t* rec) {
  NodeRef n{d, c->file->page_size};
  c->state = 1;
  c->page = page;
  c->slot = slot;
  if (rec) *rec = n.rec(slot);
  return 1;
}

// Page 0 and slot -1 belong to no entry, so code that wants an entry must test the state before it
// calls cursor_leaf.
void set_end(BtCursor* c, int state) {
  c->state = state;
  c->page = 0;
  c->slot = -1;
}

// Positions on slot 0 (first) or the last slot (!first) of a leaf, reading it.
// `from` is the leaf the step came from (0: none); the new leaf must link back to
// it, so that a damaged chain cannot send a walk round in a circle.
// What a find learns of the entry it lands on while its page is pinned: whether
// its key equals the key looked for, its record address and its first key byte.
struct Look {
  const void* key;
  int len;
  bool equal = false;
  uint32_t rec = 0;
  uint8_t first = 0;
};

// Fills look for slot of leaf n (the cursor's function compares). 1, or -1 (class
// 20) for an entry that lies outside its page.
int look_at(BtCursor* c, const NodeRef& n, int slot, Look* look, uint16_t step) {
  // Steps pass no Look and so skip the comparison.
  if (!look) return 1;
  if (!bt_entry_sane(n, slot)) return bt_fail(BT_ERR_STRUCTURE, step);
  int klen = static_cast<int>(n.klen(slot));
  look->equal = c->compare(look->key, look->len, n.key(slot), klen) == 0;
  look->rec = n.rec(slot);
  look->first = klen > 0 ? *n.key(slot) : 0;
  return 1;
}

// Walking right from leaf 4 to leaf 7 (first is true), leaf 7 must name 4 as its previous page;
// walking left, its next link is tested instead. An empty leaf is refused too, so slot 0 and count
// - 1 both exist. The cursor moves before look_at runs, so a failure there returns -1 with the
// cursor already on the new leaf.
int land_in_leaf(BtCursor* c, uint32_t page, bool first, uint32_t* rec, uint16_t step,
                 uint32_t from = 0, Look* look = nullptr) {
  BtFile* f = c->file;
  if (page == 0 || page > f->highest) return bt_fail(BT_ERR_STRUCTURE, step);
  const uint8_t* d = bt_read_page(f, page, step);
  if (!d) return -1;
  NodeRef n{d, f->page_size};
  bool linked = from == 0 || (first ? n.prev() : n.next()) == from;
  if (!bt_node_header_sane(n) || !n.leaf() || n.count() <= 0 || !linked) {
    bt_unpin(d, step);
    return bt_fail(BT_ERR_STRUCTURE, step);
  }
  land(c, page, first ? 0 : n.count() - 1, d, rec);
  if (look_at(c, n, c->slot, look, step) < 0) {
    bt_unpin(d, step);
    return -1;
  }
  return bt_unpin(d, step);
}

// In an empty tree the first entry is already past the end, hence -3; do_last gives -2 for the
// same reason.
int do_first(BtCursor* c, uint32_t* rec) {
  if (c->file->root == 0) {
    set_end(c, -3);
    return -3;
  }
  return land_in_leaf(c, c->file->first_leaf, true, rec, 70);
}

int do_last(BtCursor* c, uint32_t* rec) {
  if (c->file->root == 0) {
    set_end(c, -2);
    return -2;
  }
  return land_in_leaf(c, c->file->last_leaf, false, rec, 71);
}

// Search shared by the finds: positions the cursor for (key, rec) and returns
// 0 for an exact entry, 1 otherwise (cursor on the insertion point), -3 past the
// end, -1 on failure.
int locate(BtCursor* c, const void* key, int len, uint32_t rec, Look* look = nullptr) {
  BtFile* f = c->file;
  if (f->root == 0) {
    set_end(c, -3);
    return -3;
  }
  BtPathStep path[BT_MAX_HEIGHT];
  int found = 1;
  bool key_met = false;
  if (bt_descend(f, c->compare, key, len, rec, path, &found, &key_met) < 0) return -1;
  // The way of a key met nowhere, for an insert of it that may follow.
  BtRecentFind& recent = f->recent;
  // The path is kept only if no equal key was met on the way down. The change count ties it to the
  // present tree, the comparison function to the present order, and the key bytes are copied
  // because the caller's buffer may not outlive the call.
  recent.valid = !key_met && len >= 0;
  if (recent.valid) {
    recent.changes = f->changes;
    recent.compare = c->compare;
    recent.key.assign(static_cast<const uint8_t*>(key), static_cast<const uint8_t*>(key) + len);
    // Only the first height steps of path were filled by bt_descend.
    std::copy(path, path + f->height, recent.path);
  }
  const uint8_t* d = bt_read_page(f, path[0].page, 80);
  if (!d) return -1;
  NodeRef n{d, f->page_size};
  int idx = path[0].slot;
  // An index equal to the count means that every entry of this leaf sorts below the target, so the
  // answer is slot 0 of the next leaf. With leaves (A, C) and (E, G), a search for D gives index 2
  // in the first leaf and lands on E. That entry is greater than the target, so the result there
  // is 1, never 0.
  if (idx < n.count()) {
    land(c, path[0].page, idx, d, nullptr);
    if (look_at(c, n, idx, look, 84) < 0) {
      bt_unpin(d, 81);
      return -1;
    }
    if (bt_unpin(d, 81) < 0) return -1;
    return found == 0 ? 0 : 1;
  }
  // The link is read while the page is pinned, as n is only a view of the page bytes.
  uint32_t next = n.next();
  if (bt_unpin(d, 82) < 0) return -1;
  if (next == 0) {
    set_end(c, -3);
    return -3;
  }
  if (land_in_leaf(c, next, true, nullptr, 83, path[0].page, look) < 0) return -1;
  return 1;
}

// Compares the key at the cursor with `key` using the cursor's function.
int key_at_cursor_equal(BtCursor* c, const void* key, int len, uint32_t* rec) {
  const uint8_t* d = cursor_leaf(c, 84);
  if (!d) return -1;
  NodeRef n{d, c->file->page_size};
  int eq = c->compare(key, len, n.key(c->slot), static_cast<int>(n.klen(c->slot))) == 0;
  if (rec) *rec = n.rec(c->slot);
  if (bt_unpin(d, 85) < 0) return -1;
  return eq;
}

}  // namespace

int bt_compare_nocase(const void* a, int la, const void* b, int lb) {
  // The free-space families of a database index file (first byte 0xFE or 0xFF)
  // hold binary numbers: among themselves they compare byte-wise.
  return bt_cmp_nocase_inline(static_cast<const uint8_t*>(a), la, static_cast<const uint8_t*>(b), lb);
}

int bt_compare_bytes(const void* a, int la, const void* b, int lb) {
  return bt_cmp_bytes_inline(static_cast<const uint8_t*>(a), la, static_cast<const uint8_t*>(b), lb);
}

// The -1 lets callers fail in one return statement; those that return a pointer or a count follow
// it with a comma and their own value. The operation number is left alone.
int bt_fail(uint16_t error_class, uint16_t step) {
  bt_error_class = error_class;
  bt_error_step = step;
  return -1;
}

// The pointer is looked up in the engine's list before it is followed, so a closed or foreign
// cursor is refused without being read. The quick way reads c->file only after c has matched
// cursor_seen, which bt_close clears before freeing that cursor.
bool bt_cursor_ok(const BtCursor* c) {
  auto& e = bt_engine();
  // The cursor checked last, with its file, is looked at first.
  if (c && c == e.cursor_seen && c->file == e.file_seen && c->file->pf) return true;
  if (!c || std::find(e.cursors.begin(), e.cursors.end(), c) == e.cursors.end()) {
    bt_fail(BT_ERR_CURSOR, 1);
    return false;
  }
  if (std::find(e.files.begin(), e.files.end(), c->file) == e.files.end() || !c->file->pf) {
    bt_fail(BT_ERR_FILE, 2);
    return false;
  }
  e.cursor_seen = c;
  e.file_seen = c->file;
  return true;
}

// A tree with one leaf on page 1 and P = 512 has 1 as root, highest page, first leaf, last leaf
// and height. The XOR of 0x0200 with five ones is 0x0201.
uint16_t bt_check_word(const uint8_t* h) {
  uint16_t x = 0;
  for (int i = 0; i < 24; i += 2) x ^= rd16(h + i);
  return x;
}

void bt_header_to_page(const BtFile* f, uint8_t* d) {
  wr16(d, f->page_size);
  wr32(d + 2, f->root);
  wr32(d + 6, f->highest);
  wr32(d + 10, f->first_leaf);
  wr32(d + 14, f->last_leaf);
  wr32(d + 18, f->free_head);
  wr16(d + 22, f->height);
  // The check word comes last because it is computed from the 24 bytes just written.
  wr16(d + 24, bt_check_word(d));
}

int bt_write_header(BtFile* f) {
  uint8_t* d = pc_new_page(f->pf, 0);
  if (!d) return bt_fail(BT_ERR_WRITE, 50);
  bt_header_to_page(f, d);
  if (pc_release(d, true) < 0) return bt_fail(BT_ERR_WRITE, 51);
  return 1;
}

// Each page obtained here must go back through bt_unpin once. That releases it as unchanged, so a
// page meant to be altered must not be taken this way.
const uint8_t* bt_read_page(BtFile* f, uint32_t page, uint16_t step) {
  const uint8_t* d = pc_get_page(f->pf, page);
  if (!d) bt_fail(BT_ERR_READ, step);
  return d;
}

int bt_unpin(const uint8_t* data, uint16_t step) {
  if (pc_release_unchanged(const_cast<uint8_t*>(data)) < 0) return bt_fail(BT_ERR_RELEASE, step);
  return 1;
}

// Tests only the counts and bounds, so that a search need not walk the whole table; single entries
// are checked by bt_entry_sane when they are used. For a leaf with P = 512 and 10 entries the
// table ends at 16 + 10 * 8 = 96, and the heap start must lie in 96 .. 512.
bool bt_node_header_sane(const NodeRef& n) {
  int count = n.count();
  uint32_t P = n.P;
  uint32_t es = n.es();
  if (count < 0) return !n.leaf() && count == -1 && n.heap() == P;
  if (BT_NODE_HEADER + count * es > P) return false;
  uint32_t heap = n.heap();
  return heap <= P && heap >= BT_NODE_HEADER + count * es;
}

// Covers what bt_node_header_sane covers and then walks every entry. Both fields are 16 bits wide
// and are added as 32-bit numbers, so off + len cannot wrap round past the test against P.
bool bt_node_sane(const NodeRef& n) {
  int count = n.count();
  uint32_t P = n.P;
  uint32_t es = n.es();
  if (count < 0) return !n.leaf() && count == -1 && n.heap() == P;
  if (BT_NODE_HEADER + count * es > P) return false;
  uint32_t heap = n.heap();
  if (heap > P || heap < BT_NODE_HEADER + count * es) return false;
  const uint8_t* t = n.d + BT_NODE_HEADER;
  for (int i = 0; i < count; ++i, t += es) {
    uint32_t off = rd16(t), len = rd16(t + 2);
    if (off < heap || off + len > P) return false;
  }
  return true;
}

namespace {

// Returns 0 for the exact entry, -1 when *index is the first entry above the target, 1 when the
// target lies above all entries (also for an empty node), and 2 for an entry outside its page,
// with *index not set.
template <typename Compare>
int node_search(const NodeRef& n, Compare compare, const void* key, int len, uint32_t rec, int* index,
                bool* key_met) {
  const auto* k = static_cast<const uint8_t*>(key);
  // Record addresses order as signed numbers: 0xFFFFFFFF counts as -1 and comes before 0.
  const auto r = static_cast<int32_t>(rec);
  int lo = 0, hi = n.count() - 1;
  // Entries below lo sort under the target and entries above hi sort over it. Looking for E in B,
  // D, F: mid 1 is D, so lo becomes 2; mid 2 is F, so hi becomes 1; the loop ends with index 2 and
  // result -1.
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (!bt_entry_sane(n, mid)) return 2;
    int c = compare(k, len, n.key(mid), static_cast<int>(n.klen(mid)));
    if (c == 0) {
      // Both neighbours of the final insertion point have been compared by the time the loop ends.
      // Equal keys stand together, so one present in this node is met even when its record address
      // differs.
      if (key_met) *key_met = true;
      auto m = static_cast<int32_t>(n.rec(mid));
      c = r < m ? -1 : (r > m ? 1 : 0);
    }
    if (c == 0) {
      *index = mid;
      return 0;
    }
    if (c < 0) hi = mid - 1; else lo = mid + 1;
  }
  *index = lo;
  return lo < n.count() ? -1 : 1;
}

}  // namespace

int bt_node_search(const NodeRef& n, BtCompare cmp, const void* key, int len, uint32_t rec,
                   int* index, bool* key_met) {
  // The built-in comparisons are inlined into the search.
  if (cmp == bt_compare_nocase)
    return node_search(
        n, [](const uint8_t* a, int la, const uint8_t* b, int lb) { return bt_cmp_nocase_inline(a, la, b, lb); },
        key, len, rec, index, key_met);
  if (cmp == bt_compare_bytes)
    return node_search(
        n, [](const uint8_t* a, int la, const uint8_t* b, int lb) { return bt_cmp_bytes_inline(a, la, b, lb); },
        key, len, rec, index, key_met);
  return node_search(
      n, [cmp](const uint8_t* a, int la, const uint8_t* b, int lb) { return cmp(a, la, b, lb); }, key, len, rec,
      index, key_met);
}

// Fills path from the root at height - 1 down to the leaf at 0. An internal step holds the slot
// whose child was taken, -1 for the leftmost child; the leaf step holds the insertion index, which
// may equal the count. *found is the leaf's search result. The height drives the loop, so a
// damaged child link cannot make the descent endless.
int bt_descend(BtFile* f, BtCompare cmp, const void* key, int len, uint32_t rec,
               BtPathStep* path, int* found, bool* key_met) {
  uint32_t page = f->root;
  if (f->height == 0 || f->height > BT_MAX_HEIGHT) return bt_fail(BT_ERR_STRUCTURE, 30);
  for (int level = f->height - 1; level >= 0; --level) {
    if (page == 0 || page > f->highest) return bt_fail(BT_ERR_STRUCTURE, 31);
    const uint8_t* d = bt_read_page(f, page, 32);
    if (!d) return -1;
    NodeRef n{d, f->page_size};
    // A leaf must appear at level 0 and nowhere else. A count of -1 passes the header check but
    // has no child to follow, so it is refused here.
    if (!bt_node_header_sane(n) || n.leaf() != (level == 0) || n.count() < 0) {
      bt_unpin(d, 33);
      return bt_fail(BT_ERR_STRUCTURE, 33);
    }
    int idx = 0;
    int r = bt_node_search(n, cmp, key, len, rec, &idx, key_met);
    if (r == 2) {
      bt_unpin(d, 35);
      return bt_fail(BT_ERR_STRUCTURE, 35);
    }
    uint32_t child = 0;
    if (level == 0) {
      *found = r;
      path[0] = {page, idx};
    } else {
      // An exact separator leads to its own child, otherwise the separator just below the target
      // decides. With separators F and M, a search for H gives index 1 and takes the child of F,
      // slot 0; a search for B gives index 0 and takes the leftmost child.
      int slot = r == 0 ? idx : idx - 1;
      path[level] = {page, slot};
      child = slot < 0 ? n.lm() : n.child(slot);
    }
    if (bt_unpin(d, 34) < 0) return -1;
    page = child;
  }
  return 1;
}

int bt_init(int count, int size) {
  begin(BT_OP_INIT);
  auto& e = bt_engine();
  if (e.pool) return bt_fail(BT_ERR_CACHE, 1);
  if (count == 0) count = 5;
  if (count < 4) count = 4;
  if (size < 26) size = 512;
  e.pool = pc_create_pool(static_cast<size_t>(size), count);
  if (!e.pool) return bt_fail(BT_ERR_MEMORY, 2);
  // Kept for later calls: buffer_size limits page and key sizes, and buffer_count is what
  // bt_remove_buffers measures its floor against.
  e.buffer_count = count;
  e.buffer_size = size;
  return 1;
}

int bt_shutdown() {
  begin(BT_OP_SHUTDOWN);
  auto& e = bt_engine();
  int result = 1;
  uint16_t cls = 0, step = 0;
  // The cursors go before the pool because closing flushes through it. bt_close takes the cursor
  // off the list, so the front is a new one each time. It also resets the error fields, so the
  // first failure is held in cls and step until the end.
  while (!e.cursors.empty()) {
    if (bt_close(e.cursors.front()) < 0 && result > 0) {
      result = -1;
      cls = bt_error_class;
      step = bt_error_step;
    }
  }
  bt_error_op = BT_OP_SHUTDOWN;
  if (e.pool && pc_destroy_pool(e.pool) < 0 && result > 0) {
    result = -1;
    cls = BT_ERR_CACHE;
    step = 3;
  }
  e.pool = nullptr;
  e.buffer_count = 0;
  e.buffer_size = 0;
  bt_error_class = cls;
  bt_error_step = step;
  return result;
}

BtCursor* bt_create(const char* path, BtCompare cmp, int page_size) {
  begin(BT_OP_CREATE);
  auto& e = bt_engine();
  if (!e.pool) return bt_fail(BT_ERR_NO_CACHE, 1), nullptr;
  if (!path || std::strlen(path) >= BT_PATH_MAX) return bt_fail(BT_ERR_CREATE, 2), nullptr;
  if (page_size == 0) page_size = 512;
  if (page_size < 37) page_size = 37;
  // Page sizes are stored in 16 bits, which sets the second bound whatever the buffers could hold.
  if (page_size > e.buffer_size || page_size > 0xFFFF)
    return bt_fail(BT_ERR_PAGE_SIZE, 3), nullptr;
  // Truncating a file that cursors still use would pull pages from under them.
  if (find_file(path)) return bt_fail(BT_ERR_CREATE, 4), nullptr;
  int h = -1;
  if (dos_create(path, 0, 0, &h) != DOS_OK) return bt_fail(BT_ERR_CREATE, 5), nullptr;
  uint8_t two[2];
  // The file gets its page size in the first two bytes, where the header keeps it, before the page
  // cache attaches it. bt_write_header then fills in page 0.
  wr16(two, static_cast<uint32_t>(page_size));
  size_t done = 0;
  int wr = dos_write(h, two, 2, &done);
  dos_close(h);
  if (wr != DOS_OK || done != 2) return bt_fail(BT_ERR_WRITE, 6), nullptr;
  auto* f = new (std::nothrow) BtFile;
  if (!f) return bt_fail(BT_ERR_MEMORY, 7), nullptr;
  std::snprintf(f->path, sizeof f->path, "%s", path);
  f->pf = pc_attach(path, e.pool);
  if (!f->pf) {
    delete f;
    return bt_fail(pc_error == PC_PAGE_TOO_LARGE ? BT_ERR_PAGE_SIZE : BT_ERR_OPEN, 8), nullptr;
  }
  f->page_size = pc_page_size(f->pf);
  e.files.push_back(f);
  if (bt_write_header(f) < 0) {
    // The first error is put aside during the clean-up and recorded again after it.
    uint16_t cls = bt_error_class, step = bt_error_step;
    pc_detach(f->pf);
    drop_file(f);
    bt_fail(cls, step);
    return nullptr;
  }
  BtCursor* c = make_cursor(f, cmp);
  if (!c) {
    pc_detach(f->pf);
    drop_file(f);
    return bt_fail(BT_ERR_MEMORY, 9), nullptr;
  }
  return c;
}

BtCursor* bt_open(const char* path, BtCompare cmp) {
  begin(BT_OP_OPEN);
  auto& e = bt_engine();
  if (!e.pool) return bt_fail(BT_ERR_NO_CACHE, 1), nullptr;
  if (!path || std::strlen(path) >= BT_PATH_MAX) return bt_fail(BT_ERR_OPEN, 2), nullptr;
  // When the file is already open its header is not read again: the in-memory copy may be newer
  // than page 0.
  BtFile* f = find_file(path);
  if (!f) {
    f = new (std::nothrow) BtFile;
    if (!f) return bt_fail(BT_ERR_MEMORY, 3), nullptr;
    std::snprintf(f->path, sizeof f->path, "%s", path);
    f->pf = pc_attach(path, e.pool);
    if (!f->pf) {
      delete f;
      return bt_fail(pc_error == PC_PAGE_TOO_LARGE ? BT_ERR_PAGE_SIZE : BT_ERR_OPEN, 4), nullptr;
    }
    f->page_size = pc_page_size(f->pf);
    e.files.push_back(f);
    if (f->page_size < 37 || load_header(f) < 0) {
      // A page size under 37 skips load_header, so no class has been set yet. begin cleared it,
      // which makes 0 a reliable sign of that case.
      if (bt_error_class == 0) bt_fail(BT_ERR_CHECK_WORD, 5);
      uint16_t cls = bt_error_class, step = bt_error_step;
      pc_detach(f->pf);
      drop_file(f);
      bt_fail(cls, step);
      return nullptr;
    }
  }
  BtCursor* c = make_cursor(f, cmp);
  if (!c) {
    // A file that other cursors still use has a count above 0 and must stay attached.
    if (f->open_count == 0) {
      pc_detach(f->pf);
      drop_file(f);
    }
    return bt_fail(BT_ERR_MEMORY, 6), nullptr;
  }
  return c;
}

int bt_flush(BtCursor* c) {
  begin(BT_OP_FLUSH);
  if (!bt_cursor_ok(c)) return -1;
  if (pc_flush(c->file->pf) < 0) return bt_fail(BT_ERR_FLUSH, 1);
  return bt_write_header(c->file);
}

// The operation number stays that of bt_flush. Class 10 with step 2 marks a failure here, step 1
// one in the flush.
int bt_commit(BtCursor* c) {
  if (bt_flush(c) < 0) return -1;
  if (pc_commit(c->file->pf) < 0) return bt_fail(BT_ERR_FLUSH, 2);
  return 1;
}

// Once the cursor has passed bt_cursor_ok it is freed even when the result is -1, so the caller
// must not use it again. A failed flush does not stop the close, and its error is the one
// reported.
int bt_close(BtCursor* c) {
  begin(BT_OP_CLOSE);
  if (!bt_cursor_ok(c)) return -1;
  BtFile* f = c->file;
  int result = 1;
  uint16_t cls = 0, step = 0;
  if (bt_flush(c) < 0) {
    result = -1;
    cls = bt_error_class;
    step = bt_error_step;
  }
  bt_error_op = BT_OP_CLOSE;
  auto& cursors = bt_engine().cursors;
  cursors.erase(std::remove(cursors.begin(), cursors.end(), c), cursors.end());
  if (bt_engine().cursor_seen == c) bt_engine().cursor_seen = nullptr;
  delete c;
  if (--f->open_count <= 0) {
    if (pc_detach(f->pf) < 0 && result > 0) {
      result = -1;
      cls = BT_ERR_DETACH;
      step = 3;
    }
    f->pf = nullptr;
    drop_file(f);
  }
  bt_error_class = cls;
  bt_error_step = step;
  return result;
}

int bt_first(BtCursor* c, uint32_t* rec) {
  begin(BT_OP_FIRST);
  if (!bt_cursor_ok(c)) return -1;
  return do_first(c, rec);
}

int bt_last(BtCursor* c, uint32_t* rec) {
  begin(BT_OP_LAST);
  if (!bt_cursor_ok(c)) return -1;
  return do_last(c, rec);
}

int bt_next(BtCursor* c, uint32_t* rec) {
  begin(BT_OP_NEXT);
  if (!bt_cursor_ok(c)) return -1;
  return bt_step_next(c, rec);
}

// Does not check the cursor or reset the error fields; the caller does, as bt_next shows. After
// the last entry it keeps returning -3, and before the first it starts at the first entry.
int bt_step_next(BtCursor* c, uint32_t* rec) {
  if (c->state == -3) return -3;
  if (c->state == -2) return do_first(c, rec);
  const uint8_t* d = cursor_leaf(c, 10);
  if (!d) return -1;
  NodeRef n{d, c->file->page_size};
  if (c->slot + 1 < n.count()) {
    land(c, c->page, c->slot + 1, d, rec);
    return bt_unpin(d, 11);
  }
  uint32_t next = n.next();
  if (bt_unpin(d, 12) < 0) return -1;
  if (next == 0) {
    set_end(c, -3);
    return -3;
  }
  return land_in_leaf(c, next, true, rec, 13, c->page);
}

// The mirror of bt_step_next: -2 stays put, and from after the end it goes to the last entry. The
// leaf reached on the left must name the present page as its next one.
int bt_prev(BtCursor* c, uint32_t* rec) {
  begin(BT_OP_PREV);
  if (!bt_cursor_ok(c)) return -1;
  if (c->state == -2) return -2;
  if (c->state == -3) return do_last(c, rec);
  const uint8_t* d = cursor_leaf(c, 20);
  if (!d) return -1;
  NodeRef n{d, c->file->page_size};
  if (c->slot > 0) {
    land(c, c->page, c->slot - 1, d, rec);
    return bt_unpin(d, 21);
  }
  uint32_t prev = n.prev();
  if (bt_unpin(d, 22) < 0) return -1;
  if (prev == 0) {
    set_end(c, -2);
    return -2;
  }
  return land_in_leaf(c, prev, false, rec, 23, c->page);
}

int bt_current(BtCursor* c, uint32_t* rec) {
  begin(BT_OP_CURRENT);
  if (!bt_cursor_ok(c)) return -1;
  if (c->state != 1) return c->state;
  const uint8_t* d = cursor_leaf(c, 1);
  if (!d) return -1;
  if (rec) *rec = NodeRef{d, c->file->page_size}.rec(c->slot);
  return bt_unpin(d, 2);
}

// The result does not tell whether the key was cut; bt_key_length does. For the key ABC, max 2
// gives AB, max 3 gives ABC without a NUL, and max 4 adds the NUL. A max of 0 or less writes
// nothing.
int bt_key(BtCursor* c, void* buffer, int max) {
  begin(BT_OP_KEY);
  if (!bt_cursor_ok(c)) return -1;
  if (c->state != 1) return c->state;
  const uint8_t* d = cursor_leaf(c, 1);
  if (!d) return -1;
  NodeRef n{d, c->file->page_size};
  int len = static_cast<int>(n.klen(c->slot));
  if (max < 0) max = 0;
  int copy = std::min(len, max);
  if (buffer && copy > 0) std::memcpy(buffer, n.key(c->slot), static_cast<size_t>(copy));
  if (buffer && len < max) static_cast<char*>(buffer)[len] = '\0';
  return bt_unpin(d, 2);
}

int bt_current_first_byte(BtCursor* c, uint32_t* rec, uint8_t* first) {
  begin(BT_OP_CURRENT);
  if (!bt_cursor_ok(c)) return -1;
  if (c->state != 1) return c->state;
  const uint8_t* d = cursor_leaf(c, 1);
  if (!d) return -1;
  NodeRef n{d, c->file->page_size};
  if (rec) *rec = n.rec(c->slot);
  if (first) *first = n.klen(c->slot) > 0 ? *n.key(c->slot) : 0;
  return bt_unpin(d, 2);
}

int bt_key_length(BtCursor* c, int* length) {
  begin(BT_OP_KEY_LENGTH);
  if (!bt_cursor_ok(c)) return -1;
  if (c->state != 1) return c->state;
  const uint8_t* d = cursor_leaf(c, 1);
  if (!d) return -1;
  if (length) *length = static_cast<int>(NodeRef{d, c->file->page_size}.klen(c->slot));
  return bt_unpin(d, 2);
}

int bt_key_limit(BtCursor* c) {
  if (!c || !c->file) return 0;
  // 28 is the 16-byte node header plus one internal entry of 12, so a key of the greatest length
  // still fits a page as a separator. P = 512 with 512-byte buffers allows 484 bytes, P = 37
  // allows 9.
  int lim = std::min(bt_engine().buffer_size, static_cast<int>(c->file->page_size)) - 28;
  return lim < 0 ? 0 : lim;
}

int bt_insert(BtCursor* c, const void* key, int len, uint32_t rec, bool dups) {
  begin(BT_OP_INSERT);
  if (!bt_cursor_ok(c)) return -1;
  if (len < 0 || len > bt_key_limit(c) || (len > 0 && !key)) return bt_fail(BT_ERR_KEY_LENGTH, 1);
  // The insert may take the way of the find just before it: the count goes up after.
  int r = bt_do_insert(c, key, len, rec, dups);
  c->file->changes++;
  return r;
}

int bt_delete(BtCursor* c, const void* key, int len, uint32_t rec) {
  begin(BT_OP_DELETE);
  if (!bt_cursor_ok(c)) return -1;
  if (len < 0 || (len > 0 && !key)) return bt_fail(BT_ERR_KEY_LENGTH, 1);
  // Counted before the work and whatever its result, so a path remembered by an earlier find no
  // longer matches the tree.
  c->file->changes++;
  return bt_do_delete(c, key, len, rec);
}

int bt_replace(BtCursor* c, const void* okey, int olen, uint32_t orec, const void* nkey, int nlen,
               uint32_t nrec, bool dups) {
  begin(BT_OP_REPLACE);
  if (!bt_cursor_ok(c)) return -1;
  if (olen < 0 || nlen < 0 || nlen > bt_key_limit(c) || (olen > 0 && !okey) ||
      (nlen > 0 && !nkey))
    return bt_fail(BT_ERR_KEY_LENGTH, 1);
  c->file->changes++;
  return bt_do_replace(c, okey, olen, orec, nkey, nlen, nrec, dups);
}

int bt_find(BtCursor* c, const void* key, int len, uint32_t* rec) {
  uint8_t first = 0;
  return bt_find_first_byte(c, key, len, rec, &first);
}

int bt_find_first_byte(BtCursor* c, const void* key, int len, uint32_t* rec, uint8_t* first) {
  begin(BT_OP_FIND);
  if (!bt_cursor_ok(c)) return -1;
  if (len < 0 || (len > 0 && !key)) return bt_fail(BT_ERR_KEY_LENGTH, 1);
  // locate fills this in while the leaf is pinned, which saves a second read of the page.
  Look look{key, len};
  int r = locate(c, key, len, 0, &look);
  if (r < 0) return r;
  if (rec) *rec = look.rec;
  if (first) *first = look.first;
  // look.equal decides, not the result of locate. For entries (K, 5) and (K, 9) the search is for
  // (K, 0): locate returns 1, but the entry reached has the key K, so the answer is 2.
  return look.equal ? 2 : 3;
}

int bt_find_exact(BtCursor* c, const void* key, int len, uint32_t* rec) {
  begin(BT_OP_FIND_EXACT);
  if (!bt_cursor_ok(c)) return -1;
  if (len < 0 || (len > 0 && !key) || !rec) return bt_fail(BT_ERR_KEY_LENGTH, 1);
  int r = locate(c, key, len, *rec);
  if (r < 0) return r;
  if (r == 0) return 2;
  // Called for the record address and for failures only; its verdict on the key is not used. With
  // (K, 5) and (K, 9), looking for (K, 7) returns 3 and sets *rec to 9, although the key is equal.
  if (key_at_cursor_equal(c, key, len, rec) < 0) return -1;
  return 3;
}

int bt_save_position(BtCursor* c) {
  begin(BT_OP_SAVE_POSITION);
  if (!bt_cursor_ok(c)) return -1;
  c->saved_state = c->state;
  c->saved_page = c->page;
  c->saved_slot = c->slot;
  return 1;
}

int bt_restore_position(BtCursor* c, uint32_t* rec) {
  begin(BT_OP_RESTORE_POSITION);
  if (!bt_cursor_ok(c)) return -1;
  // -1 marks a position never saved, while -2 and -3 are saved states like any other. Restoring
  // does not use the position up, so it can be repeated.
  if (c->saved_state == -1) return bt_fail(BT_ERR_NO_SAVED, 1);
  c->state = c->saved_state;
  c->page = c->saved_page;
  c->slot = c->saved_slot;
  if (c->state != 1) return c->state;
  // The cursor has already been moved at this point, so a failure here leaves it on the saved
  // place.
  const uint8_t* d = cursor_leaf(c, 2);
  if (!d) return -1;
  if (rec) *rec = NodeRef{d, c->file->page_size}.rec(c->slot);
  return bt_unpin(d, 3);
}

int bt_buffer_count() {
  begin(BT_OP_BUFFER_COUNT);
  return bt_engine().buffer_count;
}

int bt_buffer_size() {
  begin(BT_OP_BUFFER_SIZE);
  return bt_engine().buffer_size;
}

// Returns the number added, and 0 rather than -1 on failure. A partial success returns its number
// and still records class 5.
int bt_add_buffers(int count) {
  begin(BT_OP_ADD_BUFFERS);
  auto& e = bt_engine();
  if (!e.pool) return bt_fail(BT_ERR_NO_CACHE, 1), 0;
  if (count <= 0) return 0;
  int added = pc_add_buffers(e.pool, count);
  if (added < 0) added = 0;
  e.buffer_count += added;
  if (added < count) bt_fail(BT_ERR_MEMORY, 2);
  return added;
}

int bt_remove_buffers(int count) {
  begin(BT_OP_REMOVE_BUFFERS);
  auto& e = bt_engine();
  if (!e.pool) return bt_fail(BT_ERR_NO_CACHE, 1), 0;
  // At least 4 buffers stay: with 6 present, a request for 5 removes at most 2. A negative request
  // ends at 0.
  int allowed = std::min(count, e.buffer_count - 4);
  if (allowed <= 0) return 0;
  int removed = pc_remove_buffers(e.pool, allowed);
  if (removed < 0) removed = 0;
  e.buffer_count -= removed;
  return removed;
}

// These three do not go through bt_cursor_ok and leave the last error as it was. The cursor must
// be null or open.
BtFile* bt_cursor_file(const BtCursor* c) { return c ? c->file : nullptr; }
int bt_page_size(const BtCursor* c) { return c && c->file ? static_cast<int>(c->file->page_size) : 0; }
void bt_cursor_position(const BtCursor* c, int* state, uint32_t* page, int* slot) {
  if (state) *state = c ? c->state : 0;
  if (page) *page = c ? c->page : 0;
  if (slot) *slot = c ? c->slot : -1;
}
