// Structure checker: a depth-first walk of the tree with entry bounds, then the
// level links, the leaf order and the free list.
#include "engine/btree_check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/btree_internal.h"

namespace {

// Verifies an index file without changing it. bt_check compares the header page with the open
// file's fields, then walk descends from the root, giving each child the range its entries must
// keep to and recording the page in in_tree and levels. check_levels tests the sibling links
// against levels, and check_free_list uses in_tree to account for the pages of the file, so both
// need the walk first. Findings go through problem, which counts them and adds report lines while
// there is room.
struct Bound {
  // False means no limit on that side, as for both bounds of the root.
  bool set = false;
  std::string key;
  uint32_t rec = 0;
};

struct Checker {
  BtFile* f = nullptr;
  BtCompare cmp = nullptr;
  char* out = nullptr;
  size_t out_size = 0;
  size_t used = 0;
  int problems = 0;
  int max_problems = 20;
  BtCheckStats st;
  std::unordered_set<uint32_t> in_tree;
  std::vector<std::vector<uint32_t>> levels;  // pages of each depth, left to right
  // Carried from leaf to leaf across the whole walk, so order is tested over page borders as well
  // as within a page.
  Bound last_leaf_entry;

  __attribute__((format(printf, 2, 3))) void problem(const char* fmt, ...) {
    ++problems;
    // Past the limit a problem still counts towards the result but writes no line: with a limit of
    // 20, the 21st only raises the counter.
    if (!out || problems > max_problems || used + 1 >= out_size) return;
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(out + used, out_size - used, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    // vsnprintf returns the untruncated length, so used is capped at the terminator. With 80 bytes
    // and 70 used, a 30-byte message leaves used at 79, gets no newline, and later lines are
    // dropped.
    used = std::min(out_size - 1, used + static_cast<size_t>(n));
    if (used + 1 < out_size) {
      out[used++] = '\n';
      out[used] = '\0';
    }
  }

  int order(const uint8_t* k, int len, uint32_t rec, const Bound& b) const {
    return bt_entry_cmp(cmp, k, len, rec, b.key.data(), static_cast<int>(b.key.size()), b.rec);
  }

  void walk(uint32_t page, int depth, const Bound& lo, const Bound& hi) {
    if (page == 0 || page > f->highest) {
      problem("page %u: link outside the file (highest page %u)", page, f->highest);
      return;
    }
    if (!in_tree.insert(page).second) {
      problem("page %u: reached twice in the tree", page);
      return;
    }
    if (static_cast<size_t>(depth) >= levels.size()) levels.resize(static_cast<size_t>(depth) + 1);
    // Recorded before the page is read, so a damaged page keeps its place in the level and its
    // neighbours' links are still judged against it.
    levels[static_cast<size_t>(depth)].push_back(page);
    st.tree_pages++;
    std::vector<uint8_t> buf(f->page_size);
    const uint8_t* d = pc_get_page(f->pf, page);
    if (!d) {
      problem("page %u: cannot be read", page);
      return;
    }
    // Working on a copy lets the pin go before the recursion, so a deep tree does not hold one
    // cache page per level.
    std::memcpy(buf.data(), d, f->page_size);
    pc_release_unchanged(const_cast<uint8_t*>(d));
    NodeRef n{buf.data(), f->page_size};
    uint32_t P = f->page_size;
    bool leaf = n.leaf();
    bool want_leaf = depth == static_cast<int>(f->height) - 1;
    // Leaves may stand only at depth height - 1. Returning here also ends the recursion, since an
    // internal page at that depth is not followed.
    if (leaf != want_leaf) {
      problem("page %u: %s at depth %d of a tree of height %u", page, leaf ? "leaf" : "internal page",
              depth, f->height);
      return;
    }
    // The checks below read entries and keys through offsets stored in the page, so these must be
    // known to lie inside it first.
    if (!bt_node_sane(n) || n.count() < 0) {
      problem("page %u: entry table or key heap outside the page (count %d, heap start %u)", page,
              n.count(), n.heap());
      return;
    }
    int count = n.count();
    if (leaf && count == 0) problem("page %u: empty leaf in the tree", page);
    if (count == 0 && n.heap() != P) problem("page %u: heap start %u of an empty page is not %u", page, n.heap(), P);
    // Key heap layout and shared copies.
    uint32_t expect = n.heap();
    for (int i = 0; i < count; ++i) {
      uint32_t off = n.koff(i), len = n.klen(i);
      // A copy shared with the entry before is one key for both; the entry
      // order check below then requires the record addresses to rise.
      if (i > 0 && off == n.koff(i - 1) && len == n.klen(i - 1)) continue;
      if (off != expect) {
        problem("page %u, entry %d: key at offset %u, expected %u (keys out of entry order or a gap)",
                page, i, off, expect);
      }
      // Continues from the entry's real offset, so one gap is reported once. In a 1024-byte page
      // with heap start 900, keys of 60 and 64 bytes must sit at 900 and 960 and end at 1024.
      expect = off + len;
    }
    if (count > 0 && expect != P) problem("page %u: key heap ends at %u, not at the page end %u", page, expect, P);
    uint32_t used_size = BT_NODE_HEADER + count * n.es() + (P - n.heap());
    if (used_size > P) problem("page %u: used size %u exceeds the page size", page, used_size);
    // Entry order and bounds.
    for (int i = 0; i < count; ++i) {
      const uint8_t* k = n.key(i);
      int len = static_cast<int>(n.klen(i));
      if (i > 0 && bt_entry_cmp(cmp, n.key(i - 1), static_cast<int>(n.klen(i - 1)), n.rec(i - 1), k,
                                len, n.rec(i)) >= 0)
        problem("page %u, entry %d: not above the entry before it", page, i);
      // The lower bound is inclusive and the upper exclusive: an entry equal to a separator
      // belongs to the child right of it.
      if (lo.set && order(k, len, n.rec(i), lo) < 0)
        problem("page %u, entry %d: below the separator of its page", page, i);
      if (hi.set && order(k, len, n.rec(i), hi) >= 0)
        problem("page %u, entry %d: not below the separator of the next page", page, i);
    }
    if (leaf) {
      st.leaves++;
      st.entries += static_cast<uint32_t>(count);
      if (count > 0) {
        if (last_leaf_entry.set && order(n.key(0), static_cast<int>(n.klen(0)), n.rec(0), last_leaf_entry) <= 0)
          problem("page %u, entry 0: not above the last entry of the leaf before it", page);
        last_leaf_entry.set = true;
        last_leaf_entry.key.assign(reinterpret_cast<const char*>(n.key(count - 1)), n.klen(count - 1));
        last_leaf_entry.rec = n.rec(count - 1);
      }
      return;
    }
    // Children: the leftmost below separator 0, child i from separator i on.
    for (int i = -1; i < count; ++i) {
      // The outer children inherit the page's own bounds. With separators 10 and 20 in a page
      // bounded by 5 and 30, the three children get 5 to 10, 10 to 20 and 20 to 30.
      Bound clo = lo, chi = hi;
      if (i >= 0) {
        clo.set = true;
        clo.key.assign(reinterpret_cast<const char*>(n.key(i)), n.klen(i));
        clo.rec = n.rec(i);
      }
      if (i + 1 < count) {
        chi.set = true;
        chi.key.assign(reinterpret_cast<const char*>(n.key(i + 1)), n.klen(i + 1));
        chi.rec = n.rec(i + 1);
      }
      walk(i < 0 ? n.lm() : n.child(i), depth + 1, clo, chi);
    }
  }

  // Reads one link of a page, which being its byte offset (4 previous, 8 next). An unreadable page
  // yields 0xFFFFFFFF, so it shows up as a wrong link and the scan goes on.
  uint32_t link(uint32_t page, int which) {
    const uint8_t* d = pc_get_page(f->pf, page);
    if (!d) return 0xFFFFFFFFu;
    uint32_t v = rd32(d + which);
    pc_release_unchanged(const_cast<uint8_t*>(d));
    return v;
  }

  void check_levels() {
    for (size_t depth = 0; depth < levels.size(); ++depth) {
      const auto& lv = levels[depth];
      for (size_t i = 0; i < lv.size(); ++i) {
        uint32_t want_prev = i > 0 ? lv[i - 1] : 0;
        uint32_t want_next = i + 1 < lv.size() ? lv[i + 1] : 0;
        uint32_t prev = link(lv[i], 4), next = link(lv[i], 8);
        if (prev != want_prev)
          problem("page %u: previous link %u, expected %u (level %zu)", lv[i], prev, want_prev, depth);
        if (next != want_next)
          problem("page %u: next link %u, expected %u (level %zu)", lv[i], next, want_next, depth);
      }
    }
    if (!levels.empty() && !levels.back().empty() && levels.size() == f->height) {
      const auto& leaves = levels.back();
      if (f->first_leaf != leaves.front())
        problem("header: first leaf %u, expected %u", f->first_leaf, leaves.front());
      if (f->last_leaf != leaves.back())
        problem("header: last leaf %u, expected %u", f->last_leaf, leaves.back());
    }
  }

  void check_free_list() {
    std::unordered_set<uint32_t> seen;
    uint32_t p = f->free_head;
    while (p) {
      if (p > f->highest) {
        problem("free list: page %u outside the file", p);
        return;
      }
      if (!seen.insert(p).second) {
        problem("free list: page %u appears twice (cycle)", p);
        return;
      }
      if (in_tree.count(p)) problem("free list: page %u is also in the tree", p);
      const uint8_t* d = pc_get_page(f->pf, p);
      if (!d) {
        problem("free list: page %u cannot be read", p);
        return;
      }
      uint32_t first = rd32(d), next = rd32(d + 4);
      pc_release_unchanged(const_cast<uint8_t*>(d));
      if (first != 0) problem("free list: page %u does not start with 0", p);
      st.free_pages++;
      p = next;
    }
    // Page 0 is the header and belongs to neither group, so the sum must equal the highest page
    // number: 9 tree pages and 3 free ones make highest 12. A list scan that was cut short returns
    // earlier and skips this.
    uint64_t accounted = static_cast<uint64_t>(st.tree_pages) + st.free_pages;
    if (accounted != f->highest)
      problem("file: %u pages allocated, %llu in the tree or on the free list", f->highest,
              static_cast<unsigned long long>(accounted));
  }
};

}  // namespace

int bt_check(BtCursor* cursor, BtCompare compare, char* report, size_t report_size,
             BtCheckStats* stats, int max_problems) {
  if (report && report_size) report[0] = '\0';
  if (!bt_cursor_ok(cursor)) return -1;
  Checker ck;
  ck.f = cursor->file;
  ck.cmp = compare ? compare : cursor->compare;
  ck.out = report;
  ck.out_size = report_size;
  ck.max_problems = max_problems;
  BtFile* f = ck.f;
  ck.st.height = f->height;
  ck.st.highest = f->highest;
  const uint8_t* d = pc_get_page(f->pf, 0);
  if (!d) {
    ck.problem("header: page 0 cannot be read");
  } else {
    if (bt_check_word(d) != rd16(d + 24)) ck.problem("header: check word does not match");
    if (rd16(d) != f->page_size) ck.problem("header: page size %u, file opened with %u", rd16(d), f->page_size);
    pc_release_unchanged(const_cast<uint8_t*>(d));
  }
  bool empty = f->root == 0;
  if (empty != (f->height == 0)) ck.problem("header: root %u with height %u", f->root, f->height);
  if (empty && (f->first_leaf || f->last_leaf))
    ck.problem("header: empty tree with first leaf %u, last leaf %u", f->first_leaf, f->last_leaf);
  // walk recurses once per level, so the height is limited before it starts.
  if (!empty && f->height <= BT_MAX_HEIGHT) {
    ck.walk(f->root, 0, Bound{}, Bound{});
    if (ck.levels.size() != f->height && ck.problems == 0)
      ck.problem("header: height %u, tree has %zu levels", f->height, ck.levels.size());
    ck.check_levels();
  } else if (!empty) {
    ck.problem("header: height %u too large", f->height);
  }
  ck.check_free_list();
  if (stats) *stats = ck.st;
  return ck.problems;
}
