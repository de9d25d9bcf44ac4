// Decoded pages of an update: reading and encoding them, page allocation and
// freeing, entry edits within a node, and cursor maintenance.
#include "engine/btree_node.h"

namespace btnode {

// ---- cursor maintenance (every cursor of the file, current and saved) ------

void cur_insert(BtFile* f, uint32_t page, int slot) {
  each_position(f, [&](int& st, uint32_t& pg, int& sl) {
    if (st == 1 && pg == page && sl >= slot) sl++;
  });
}

// An entry at `slot` left the page, which now has `remaining` entries.
void cur_remove(BtFile* f, uint32_t page, int slot, int remaining, uint32_t next_leaf) {
  each_position(f, [&](int& st, uint32_t& pg, int& sl) {
    if (st != 1 || pg != page) return;
    if (sl == slot) {
      if (slot < remaining) return;
      if (next_leaf) {
        pg = next_leaf;
        sl = 0;
      } else {
        st = -3;
        pg = 0;
        sl = -1;
      }
    } else if (sl > slot) {
      sl--;
    }
  });
}

void cur_move(BtFile* f, uint32_t from_page, int from_slot, uint32_t to_page, int to_slot) {
  each_position(f, [&](int& st, uint32_t& pg, int& sl) {
    if (st == 1 && pg == from_page && sl >= from_slot) {
      pg = to_page;
      sl = sl - from_slot + to_slot;
    }
  });
}

// ---- pages ----------------------------------------------------------------

Node* load(Op& op, uint32_t no, int level) {
  auto it = op.by_page.find(no);
  if (it != op.by_page.end()) return it->second;
  if (no == 0 || no > op.f->highest) return bt_fail(BT_ERR_STRUCTURE, 100), nullptr;
  const uint8_t* d = bt_read_page(op.f, no, 101);
  if (!d) return nullptr;
  NodeRef r{d, op.P};
  if (!bt_node_sane(r) || r.leaf() != (level == 0)) {
    bt_unpin(d, 102);
    return bt_fail(BT_ERR_STRUCTURE, 102), nullptr;
  }
  Node& n = op.nodes.emplace_back();
  n.no = no;
  n.level = level;
  n.leaf = r.leaf();
  n.lm = r.lm();
  n.prev = r.prev();
  n.next = r.next();
  n.nochild = r.count() < 0;
  n.stored_count = r.count() < 0 ? 0 : r.count();
  n.stored_heap = r.heap();
  n.snap.reset(new uint8_t[op.P]);
  std::memcpy(n.snap.get(), d, op.P);
  if (bt_unpin(d, 103) < 0) return nullptr;
  // The entry table read straight from the copy, one entry after the other.
  const uint8_t* snap = n.snap.get();
  const int count = n.stored_count;
  const int es = n.leaf ? BT_LEAF_ENTRY : BT_INTERNAL_ENTRY;
  n.e.resize(static_cast<size_t>(count));
  Ent* out = n.e.data();
  const uint8_t* t = snap + BT_NODE_HEADER;
  uint32_t prev_word = 0;  // offset and length of the entry before
  for (int i = 0; i < count; ++i, t += es) {
    const uint32_t word = rd32(t);
    Ent& x = out[i];
    x.key = snap + (word & 0xFFFF);
    x.len = static_cast<uint16_t>(word >> 16);
    x.rec = rd32(t + 4);
    x.child = n.leaf ? 0 : rd32(t + 8);
    x.share = i > 0 && word == prev_word;
    prev_word = word;
  }
  op.by_page[no] = &n;
  return &n;
}

// Encodes the node into its page: header, entry table, key heap ending at P.
// Bytes that were in use and are now free are zeroed; other free bytes are left.
int store(Op& op, Node* n) {
  uint32_t P = op.P;
  int es = op.es(n);
  int count = static_cast<int>(n->e.size());
  int used = op.used(n);
  if (used > static_cast<int>(P)) return bt_fail(BT_ERR_STRUCTURE, 110);
  uint8_t* d = pc_get_page(op.f->pf, n->no);
  if (!d) return bt_fail(BT_ERR_READ, 111);
  uint32_t heap = P - static_cast<uint32_t>(op.heap_bytes(n));
  uint32_t old_table = BT_NODE_HEADER + static_cast<uint32_t>(n->stored_count * es);
  uint32_t new_table = BT_NODE_HEADER + static_cast<uint32_t>(count * es);
  if (new_table < old_table) std::memset(d + new_table, 0, std::min(old_table, P) - new_table);
  if (n->stored_heap < heap) std::memset(d + n->stored_heap, 0, heap - n->stored_heap);
  wr32(d, n->leaf ? BT_LEAF_MARK : n->lm);
  wr32(d + 4, n->prev);
  wr32(d + 8, n->next);
  wr16(d + 12, static_cast<uint32_t>(n->nochild ? -1 : count) & 0xFFFF);
  wr16(d + 14, heap);
  uint32_t pos = heap, off = heap;
  // Keys that follow one another in their source (the page as read) go in as
  // one run: the copies of a run lie one after the other in the page too.
  const uint8_t* run_src = nullptr;
  uint32_t run_at = 0, run_len = 0;
  auto put_run = [&] {
    if (run_len) std::memmove(d + run_at, run_src, run_len);
    run_len = 0;
  };
  for (int i = 0; i < count; ++i) {
    Ent& x = n->e[static_cast<size_t>(i)];
    if (i == 0) x.share = false;
    if (!x.share) {
      // The copy kept for a group of equal keys is the one already stored.
      const Ent* src = &x;
      for (int j = i; j < count && (j == i || n->e[static_cast<size_t>(j)].share); ++j)
        if (!n->e[static_cast<size_t>(j)].fresh) {
          src = &n->e[static_cast<size_t>(j)];
          break;
        }
      if (x.len) {
        if (run_len && run_src + run_len == src->key) {
          run_len += x.len;
        } else {
          put_run();
          run_src = src->key;
          run_at = pos;
          run_len = x.len;
        }
      }
      off = pos;
      pos += x.len;
    }
    uint8_t* t = d + BT_NODE_HEADER + i * es;
    wr16(t, off);
    wr16(t + 2, x.len);
    wr32(t + 4, x.rec);
    if (!n->leaf) wr32(t + 8, x.child);
  }
  put_run();
  n->stored_count = count;
  n->stored_heap = heap;
  pc_set_checked(d, !n->nochild);  // the layout every update leaves
  add_unique(op.touched[n->level], n->no);
  if (pc_release(d, false) < 0) return bt_fail(BT_ERR_WRITE, 112);
  return 1;
}

// Takes a page from the free list or the end of the file (written through).
Node* alloc_node(Op& op, bool leaf, int level) {
  BtFile* f = op.f;
  uint32_t no;
  uint32_t heap_now = op.P;
  if (f->free_head) {
    no = f->free_head;
    if (no > f->highest) return bt_fail(BT_ERR_STRUCTURE, 120), nullptr;
    const uint8_t* d = bt_read_page(f, no, 121);
    if (!d) return nullptr;
    uint32_t next_free = rd32(d + 4);
    if (bt_unpin(d, 122) < 0) return nullptr;
    if (next_free > f->highest || next_free == no) return bt_fail(BT_ERR_STRUCTURE, 123), nullptr;
    f->free_head = next_free;
  } else {
    if (f->highest >= 0x7FFFFFFFu / op.P) return bt_fail(BT_ERR_ALLOCATE, 124), nullptr;
    no = f->highest + 1;
    uint8_t* d = pc_new_page(f->pf, no);
    if (!d) return bt_fail(BT_ERR_ALLOCATE, 125), nullptr;
    if (pc_release(d, true) < 0) return bt_fail(BT_ERR_WRITE, 126), nullptr;
    f->highest = no;
    const uint8_t* back = bt_read_page(f, no, 127);
    if (!back) return nullptr;
    if (bt_unpin(back, 128) < 0) return nullptr;
  }
  op.by_page.erase(no);
  Node& n = op.nodes.emplace_back();
  n.no = no;
  n.level = level;
  n.leaf = leaf;
  n.lm = 0;
  n.stored_count = 0;
  n.stored_heap = heap_now;
  op.by_page[no] = &n;
  return &n;
}

// Unlinks the node from its level and puts its page at the head of the free list.
int free_node(Op& op, Node* n) {
  BtFile* f = op.f;
  if (n->prev) {
    Node* p = load(op, n->prev, n->level);
    if (!p) return -1;
    p->next = n->next;
    if (store(op, p) < 0) return -1;
  }
  if (n->next) {
    Node* q = load(op, n->next, n->level);
    if (!q) return -1;
    q->prev = n->prev;
    if (store(op, q) < 0) return -1;
  }
  if (n->leaf) {
    if (f->first_leaf == n->no) f->first_leaf = n->next;
    if (f->last_leaf == n->no) f->last_leaf = n->prev;
  }
  uint8_t* d = pc_get_page(f->pf, n->no);
  if (!d) return bt_fail(BT_ERR_READ, 130);
  wr32(d, 0);
  wr32(d + 4, f->free_head);
  pc_set_checked(d, false);  // a free page now
  if (pc_release(d, false) < 0) return bt_fail(BT_ERR_WRITE, 131);
  f->free_head = n->no;
  op.by_page.erase(n->no);
  for (auto& t : op.touched) t.erase(std::remove(t.begin(), t.end(), n->no), t.end());
  return 1;
}

// ---- entries within a node ------------------------------------------------

void erase_entry(Node* n, int i) {
  auto idx = static_cast<size_t>(i);
  if (idx + 1 < n->e.size() && n->e[idx + 1].share && !n->e[idx].share) n->e[idx + 1].share = false;
  n->e.erase(n->e.begin() + i);
}

// Removes leaf entry i and moves the cursors that stood on it.
void remove_leaf_entry(Op& op, Node* n, int i) {
  erase_entry(n, i);
  cur_remove(op.f, n->no, i, static_cast<int>(n->e.size()), n->next);
}

bool shares(const Op& op, const Node* n, int pos, const Ent& x) {
  int count = static_cast<int>(n->e.size());
  return (pos > 0 && op.eq(n->e[static_cast<size_t>(pos - 1)], x)) ||
         (pos < count && op.eq(x, n->e[static_cast<size_t>(pos)]));
}

bool fits(const Op& op, const Node* n, int pos, const Ent& x) {
  int need = op.es(n) + (shares(op, n, pos, x) ? 0 : x.len);
  return static_cast<int>(op.P) - op.used(n) >= need;
}

// Inserts x at pos, sharing the key copy with an equal neighbour.
void put(Op& op, Node* n, int pos, Ent x) {
  int count = static_cast<int>(n->e.size());
  x.share = pos > 0 && op.eq(n->e[static_cast<size_t>(pos - 1)], x);
  if (!x.share && pos < count && op.eq(x, n->e[static_cast<size_t>(pos)]))
    n->e[static_cast<size_t>(pos)].share = true;
  n->e.insert(n->e.begin() + pos, x);
  if (n->leaf) cur_insert(op.f, n->no, pos);
}

// The smallest entry of a page's subtree (the first entry of its leftmost leaf),
// with its key copied into the operation's storage.
int smallest(Op& op, uint32_t page, int level, Ent* out) {
  Node* n = load(op, page, level);
  for (int guard = 0; n && !n->leaf; ++guard) {
    if (n->nochild || guard > BT_MAX_HEIGHT) return bt_fail(BT_ERR_STRUCTURE, 140);
    n = load(op, n->lm, n->level - 1);
  }
  if (!n) return -1;
  if (n->e.empty()) return bt_fail(BT_ERR_STRUCTURE, 141);
  const Ent& s = n->e[0];
  auto& k = op.keys.emplace_back(s.key, s.key + s.len);
  *out = Ent{};
  out->key = k.data();
  out->len = s.len;
  out->rec = s.rec;
  out->fresh = true;
  out->child = page;
  return 1;
}

}  // namespace btnode
