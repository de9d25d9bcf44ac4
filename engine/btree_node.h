// Internals of the index file's updates, shared by btree_node.cpp (decoded
// pages, page allocation, cursor maintenance), btree_update.cpp (insert) and
// btree_delete.cpp (delete, replace). Not an interface for other modules.
//
// An update works on decoded copies of the pages it touches (Node), re-encodes
// each changed page into its cache buffer (store), and pins a page only while it
// is read or written.
#pragma once

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/btree_internal.h"

namespace btnode {

struct Ent {
  const uint8_t* key = nullptr;
  uint16_t len = 0;
  uint32_t rec = 0;
  uint32_t child = 0;
  bool share = false;  // uses the previous entry's key copy
  bool fresh = false;  // key bytes not stored in a page of the file yet
};

struct Node {
  uint32_t no = 0;
  int level = 0;
  bool leaf = true;
  bool nochild = false;  // internal page with count -1
  uint32_t lm = 0, prev = 0, next = 0;
  std::vector<Ent> e;
  int stored_count = 0;  // entry count and heap start now on the page
  uint32_t stored_heap = 0;
  std::unique_ptr<uint8_t[]> snap;  // page bytes as read; keys point here
};

struct Landing {
  uint32_t page;
  int slot;
};

struct Op {
  BtFile* f;
  BtCursor* cur;
  BtCompare cmp;
  uint32_t P;
  std::deque<Node> nodes;
  std::unordered_map<uint32_t, Node*> by_page;
  std::deque<std::vector<uint8_t>> keys;
  BtPathStep path[BT_MAX_HEIGHT + 1] = {};
  std::vector<uint32_t> touched[BT_MAX_HEIGHT + 1];
  std::vector<uint32_t> missing[BT_MAX_HEIGHT + 1];

  explicit Op(BtCursor* c) : f(c->file), cur(c), cmp(c->compare), P(c->file->page_size) {}

  int es(const Node* n) const { return n->leaf ? BT_LEAF_ENTRY : BT_INTERNAL_ENTRY; }
  int heap_bytes(const Node* n) const {
    int h = 0;
    for (const Ent& x : n->e)
      if (!x.share) h += x.len;
    return h;
  }
  int used(const Node* n) const {
    return BT_NODE_HEADER + static_cast<int>(n->e.size()) * es(n) + heap_bytes(n);
  }
  int threshold() const { return static_cast<int>((3 * P - 48) / 4); }

  // Equal for sharing one key copy: same length, and identical bytes or equal
  // under the working cursor's function.
  bool eq(const Ent& a, const Ent& b) const {
    if (a.len != b.len) return false;
    if (a.len == 0 || std::memcmp(a.key, b.key, a.len) == 0) return true;
    return cmp(a.key, a.len, b.key, b.len) == 0;
  }
};

template <typename T>
bool contains(const std::vector<T>& v, const T& x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}
inline void add_unique(std::vector<uint32_t>& v, uint32_t x) {
  if (!contains(v, x)) v.push_back(x);
}

template <typename F>
inline void each_position(BtFile* f, F fn) {
  for (BtCursor* c : bt_engine().cursors) {
    if (c->file != f) continue;
    fn(c->state, c->page, c->slot);
    fn(c->saved_state, c->saved_page, c->saved_slot);
  }
}

void cur_insert(BtFile* f, uint32_t page, int slot);
// An entry at `slot` left the page, which now has `remaining` entries.
void cur_remove(BtFile* f, uint32_t page, int slot, int remaining, uint32_t next_leaf);
void cur_move(BtFile* f, uint32_t from_page, int from_slot, uint32_t to_page, int to_slot);

// The operation's copy of a page (read and decoded on first use); null on failure.
Node* load(Op& op, uint32_t no, int level);
// Encodes the node into its page (header, entry table, key heap ending at P);
// bytes that were in use and are now free are zeroed, other free bytes are left.
int store(Op& op, Node* n);
// Takes a page from the free list or the end of the file (written through).
Node* alloc_node(Op& op, bool leaf, int level);
// Unlinks the node from its level and puts its page at the head of the free list.
int free_node(Op& op, Node* n);

void erase_entry(Node* n, int i);
// Removes leaf entry i and moves the cursors that stood on it.
void remove_leaf_entry(Op& op, Node* n, int i);
bool shares(const Op& op, const Node* n, int pos, const Ent& x);
bool fits(const Op& op, const Node* n, int pos, const Ent& x);
// Inserts x at pos, sharing the key copy with an equal neighbour.
void put(Op& op, Node* n, int pos, Ent x);
// The smallest entry of a page's subtree (the first entry of its leftmost leaf),
// with its key copied into the operation's storage and `page` as its child.
int smallest(Op& op, uint32_t page, int level, Ent* out);
inline int height(const Op& op) { return op.f->height; }

// The page is a node of the layout every update leaves: a sane header, keys in
// entry order from the heap start to the page end, one copy per run of entries
// sharing it. The shortcuts on the page bytes take only such pages.
bool canonical(const NodeRef& n);
// canonical, with the page cache's mark of a page checked before and only
// changed since by updates that keep the layout (pc_checked).
bool checked_canonical(const NodeRef& n);

// Inserting (btree_update.cpp): the insert procedure for one node, the
// separators of every level, the duplicate check and a whole insert.
int insert_at(Op& op, int k, Node* x, int pos, const Ent& e, Landing* out);
int fix_levels(Op& op);
int equal_key_near(Op& op, Node* x, int pos, const void* key, int len, const Ent* skip);
int insert_entry(BtCursor* c, const void* key, int len, uint32_t rec, bool dups, const Ent* skip,
                 bool checked);

}  // namespace btnode
