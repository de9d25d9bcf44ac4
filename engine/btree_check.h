// Structure checker for index files: verifies the rules listed in
// engine/btree.h on the file of an open cursor and reports, one line per
// problem, which rule broke where ("page 7, entry 3: ..."). Used by the tests
// and by the database tool. It only reads (through the page cache).
//
// Checked:
//   - header: check word of page 0, page size, links within the highest page,
//     root / height / first and last leaf agreeing;
//   - every page of the tree: sane entry table and heap, leaves exactly at depth
//     height - 1, no page reached twice, no empty leaf;
//   - entries in strict entry order within a page and across each level;
//   - separators: a lower bound of the child's subtree and above every entry of
//     the child before it;
//   - key heap: keys in entry order, the first at the heap start, the last
//     ending at the page end, no gap; shared copies only between equal keys;
//   - level links in both directions, level ends, first and last leaf;
//   - the free list: acyclic, within the file, disjoint from the tree, and with
//     the tree accounting for every page up to the highest.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/btree.h"

struct BtCheckStats {
  uint32_t tree_pages = 0;
  uint32_t free_pages = 0;
  uint32_t leaves = 0;
  uint32_t entries = 0;
  uint32_t height = 0;
  uint32_t highest = 0;
};

// Checks the file of `cursor`, ordering entries with `compare` (null: the
// cursor's function). Appends one line per problem to `report` (NUL-terminated,
// truncated to report_size; may be null). Returns the number of problems, 0 for
// a sound file, -1 when the cursor is not open.
// Requires: at most max_problems lines are written (further problems are only
// counted).
int bt_check(BtCursor* cursor, BtCompare compare, char* report, size_t report_size,
             BtCheckStats* stats, int max_problems = 20);
