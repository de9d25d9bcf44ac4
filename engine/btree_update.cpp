// Index file updates: insert (shifts into siblings before a split, byte-balanced
// splits, separators added level by level, root growth), delete (merging below
// three quarters, root shrink), replace, page allocation and cursor maintenance.
//
// An update works on decoded copies of the pages it touches (Node), re-encodes
// each changed page into its cache buffer, and pins a page only while it is read
// or written. Separators are placed by position: a page's separator goes right
// after the separator (or leftmost-child place) of the page before it on its
// level, so no key of another family is ever compared to place one.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/btree_internal.h"

namespace {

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
void add_unique(std::vector<uint32_t>& v, uint32_t x) {
  if (!contains(v, x)) v.push_back(x);
}

// ---- cursor maintenance (every cursor of the file, current and saved) ------

template <typename F>
void each_position(BtFile* f, F fn) {
  for (BtCursor* c : bt_engine().cursors) {
    if (c->file != f) continue;
    fn(c->state, c->page, c->slot);
    fn(c->saved_state, c->saved_page, c->saved_slot);
  }
}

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
  NodeRef s{n.snap.get(), op.P};
  int count = n.stored_count;
  n.e.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    Ent& x = n.e[static_cast<size_t>(i)];
    x.key = s.key(i);
    x.len = static_cast<uint16_t>(s.klen(i));
    x.rec = s.rec(i);
    x.child = n.leaf ? 0 : s.child(i);
    x.share = i > 0 && s.koff(i) == s.koff(i - 1) && s.klen(i) == s.klen(i - 1);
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
      if (x.len) std::memmove(d + pos, src->key, x.len);
      off = pos;
      pos += x.len;
    }
    uint8_t* t = d + BT_NODE_HEADER + i * es;
    wr16(t, off);
    wr16(t + 2, x.len);
    wr32(t + 4, x.rec);
    if (!n->leaf) wr32(t + 8, x.child);
  }
  n->stored_count = count;
  n->stored_heap = heap;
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

// ---- parents and siblings ---------------------------------------------------

// Finds the parent of `child` (a page of level k) among the pages of level k+1
// that this update knows: the descent path and the pages it changed.
bool find_parent(Op& op, int k, uint32_t child, Node** parent, int* slot) {
  std::vector<uint32_t> cand = op.touched[k + 1];
  add_unique(cand, op.path[k + 1].page);
  for (uint32_t p : cand) {
    Node* g = load(op, p, k + 1);
    if (!g) return false;
    if (g->lm == child && !g->nochild) {
      *parent = g;
      *slot = -1;
      return true;
    }
    for (size_t i = 0; i < g->e.size(); ++i)
      if (g->e[i].child == child) {
        *parent = g;
        *slot = static_cast<int>(i);
        return true;
      }
  }
  bt_fail(BT_ERR_STRUCTURE, 150);
  return false;
}

int height(const Op& op) { return op.f->height; }

// The right sibling under the same parent, 0 when there is none, -1 on failure.
int64_t right_sibling(Op& op, int k, Node* x) {
  if (k + 1 >= height(op) || x->next == 0) return 0;
  if (contains(op.missing[k], x->next)) return x->next;
  Node* a = x;
  for (int guard = 0; contains(op.missing[k], a->no); ++guard) {
    if (!a->prev || guard > 100000) return bt_fail(BT_ERR_STRUCTURE, 151);
    a = load(op, a->prev, k);
    if (!a) return -1;
  }
  Node* g;
  int j;
  if (!find_parent(op, k, a->no, &g, &j)) return -1;
  return j + 1 < static_cast<int>(g->e.size()) ? x->next : 0;
}

int64_t left_sibling(Op& op, int k, Node* x) {
  if (k + 1 >= height(op) || x->prev == 0) return 0;
  if (contains(op.missing[k], x->no)) return x->prev;
  Node* g;
  int j;
  if (!find_parent(op, k, x->no, &g, &j)) return -1;
  return j >= 0 ? x->prev : 0;
}

// The page's smallest entry changed: its separator leaves the parent and is
// added again when the parent level is fixed.
int mark_lost(Op& op, int k, uint32_t page) {
  if (contains(op.missing[k], page)) return 1;
  Node* g;
  int j;
  if (!find_parent(op, k, page, &g, &j)) return -1;
  if (j < 0) return bt_fail(BT_ERR_STRUCTURE, 152);
  erase_entry(g, j);
  if (store(op, g) < 0) return -1;
  op.missing[k].push_back(page);
  return 1;
}

// ---- moving entries between siblings ----------------------------------------

// Moves x's last entry to the front of r. 1 moved, 0 no room, -1 failure.
int move_last_right(Op& op, Node* x, Node* r) {
  Ent m = x->e.back();
  m.share = false;
  if (!x->leaf) {
    Ent s;
    if (smallest(op, r->lm, r->level - 1, &s) < 0) return -1;
    if (!fits(op, r, 0, s)) return 0;
    put(op, r, 0, s);
    r->lm = m.child;
    erase_entry(x, static_cast<int>(x->e.size()) - 1);
    return 1;
  }
  if (!fits(op, r, 0, m)) return 0;
  put(op, r, 0, m);
  remove_leaf_entry(op, x, static_cast<int>(x->e.size()) - 1);
  return 1;
}

// Moves x's first entry (for an internal page: its leftmost child) to the end of l.
int move_first_left(Op& op, Node* x, Node* l) {
  int end = static_cast<int>(l->e.size());
  if (!x->leaf) {
    Ent s;
    if (smallest(op, x->lm, x->level - 1, &s) < 0) return -1;
    if (!fits(op, l, end, s)) return 0;
    put(op, l, end, s);
    x->lm = x->e[0].child;
    erase_entry(x, 0);
    return 1;
  }
  Ent m = x->e[0];
  m.share = false;
  if (!fits(op, l, end, m)) return 0;
  put(op, l, end, m);
  // Cursors on the moved entry follow it into the left sibling; the others on
  // the node move back one slot.
  erase_entry(x, 0);
  each_position(op.f, [&](int& st, uint32_t& pg, int& sl) {
    if (st != 1 || pg != x->no) return;
    if (sl == 0) {
      pg = l->no;
      sl = end;
    } else {
      sl--;
    }
  });
  return 1;
}

// An internal separator entering at the front of r takes the leftmost-child
// place; r's former leftmost child gets an ordinary entry.
int put_as_leftmost(Op& op, Node* r, const Ent& x) {
  Ent s;
  if (smallest(op, r->lm, r->level - 1, &s) < 0) return -1;
  if (!fits(op, r, 0, s)) return 0;
  put(op, r, 0, s);
  r->lm = x.child;
  return 1;
}

int insert_at(Op& op, int k, Node* x, int pos, const Ent& e, Landing* out);

// ---- split -------------------------------------------------------------------

int split(Op& op, int k, Node* x, int pos, const Ent& e, Landing* out) {
  const int n = static_cast<int>(x->e.size());
  const int es = op.es(x);
  const int lim = static_cast<int>(op.P) - BT_NODE_HEADER;
  const bool leaf = x->leaf;
  // Bytes of a run of entries [a, b), with the new entry placed at pos when
  // with_new; the run's first entry always carries its key copy.
  auto run = [&](int a, int b, bool with_new) {
    int total = 0;
    const Ent* prev = nullptr;
    bool prev_orig = false;
    auto add = [&](const Ent& cur, bool orig, bool adjacent_orig) {
      bool same = prev && ((orig && prev_orig && adjacent_orig) ? cur.share : op.eq(*prev, cur));
      total += es + (same ? 0 : cur.len);
      prev = &cur;
      prev_orig = orig;
    };
    for (int i = a; i <= b; ++i) {
      if (with_new && i == pos) add(e, false, false);
      if (i < b) add(x->e[static_cast<size_t>(i)], true, i > a && !(with_new && i == pos));
    }
    return total;
  };
  int new_size = es + ((pos > 0 && op.eq(x->e[static_cast<size_t>(pos - 1)], e)) ? 0 : e.len);
  int L = run(0, pos, false);
  int R = leaf ? run(pos, n, false) : run(std::min(pos + 1, n), n, false);
  int b = pos;
  bool left = R >= L && L + new_size < lim;
  if (left) {
    while (L < R && b < n - 1) {
      int s = run(0, b + 1, false) - run(0, b, false);
      if (!(L + s < lim && std::abs(R - (L + s)) < std::abs(R - L))) break;
      L += s;
      b++;
      R = leaf ? run(b, n, false) : run(b + 1, n, false);
    }
  } else {
    if (leaf) {
      R = run(pos, n, true);
    } else if (b > n - 1) {
      b = n - 1;  // the first moved entry becomes the new page's leftmost child
      L = run(0, b, false);
      R = run(b + 1, n, false);
    }
    while (L > R && b > 1) {
      int s = leaf ? run(b - 1, n, true) - run(b, n, true) : run(b, n, false) - run(b + 1, n, false);
      if (!(R + s < lim && std::abs(L - (R + s)) < std::abs(L - R))) break;
      R += s;
      b--;
      L = run(0, b, false);
    }
  }
  Node* nw = alloc_node(op, leaf, k);
  if (!nw) return -1;
  nw->prev = x->no;
  nw->next = x->next;
  if (x->next) {
    Node* after = load(op, x->next, k);
    if (!after) return -1;
    after->prev = nw->no;
    if (store(op, after) < 0) return -1;
  }
  x->next = nw->no;
  if (leaf && op.f->last_leaf == x->no) op.f->last_leaf = nw->no;
  if (leaf) {
    nw->e.assign(x->e.begin() + b, x->e.end());
    cur_move(op.f, x->no, b, nw->no, 0);
  } else {
    nw->lm = x->e[static_cast<size_t>(b)].child;
    nw->e.assign(x->e.begin() + b + 1, x->e.end());
  }
  if (!nw->e.empty()) nw->e[0].share = false;
  x->e.resize(static_cast<size_t>(b));
  if (store(op, x) < 0 || store(op, nw) < 0) return -1;
  op.missing[k].push_back(nw->no);
  if (left) return insert_at(op, k, x, pos, e, out);
  if (leaf) return insert_at(op, k, nw, pos - b, e, out);
  int child_pos = pos - b;  // 0: before the new page's leftmost child
  if (child_pos > 0) return insert_at(op, k, nw, child_pos - 1, e, out);
  int r = put_as_leftmost(op, nw, e);
  if (r < 0) return -1;
  if (r > 0) {
    if (store(op, nw) < 0) return -1;
    *out = {nw->no, -1};
    return 1;
  }
  return insert_at(op, k, x, static_cast<int>(x->e.size()), e, out);
}

// ---- the insert procedure for one node ----------------------------------------

// Inserts entry e at index pos of node x (level k): in place when it fits, else
// after shifting into the right and then the left sibling under the same
// parent, else by splitting. *out gets the page and slot where e went (slot -1:
// it became that page's leftmost child).
int insert_at(Op& op, int k, Node* x, int pos, const Ent& e, Landing* out) {
  if (x->nochild) {
    x->nochild = false;
    x->lm = e.child;
    *out = {x->no, -1};
    return store(op, x);
  }
  if (fits(op, x, pos, e)) {
    put(op, x, pos, e);
    *out = {x->no, pos};
    return store(op, x);
  }
  int64_t rs = right_sibling(op, k, x);
  if (rs < 0) return -1;
  if (rs > 0) {
    Node* r = load(op, static_cast<uint32_t>(rs), k);
    if (!r) return -1;
    int moved = 0;
    while (static_cast<int>(x->e.size()) > pos) {
      int m = move_last_right(op, x, r);
      if (m < 0) return -1;
      if (m == 0) break;
      moved++;
      if (fits(op, x, pos, e)) {
        put(op, x, pos, e);
        *out = {x->no, pos};
        if (store(op, x) < 0 || store(op, r) < 0) return -1;
        return mark_lost(op, k, r->no);
      }
    }
    if (static_cast<int>(x->e.size()) == pos) {
      int placed = 0;
      if (x->leaf) {
        if (fits(op, r, 0, e)) {
          put(op, r, 0, e);
          *out = {r->no, 0};
          placed = 1;
        }
      } else {
        placed = put_as_leftmost(op, r, e);
        if (placed < 0) return -1;
        if (placed) *out = {r->no, -1};
      }
      if (placed) {
        if (store(op, x) < 0 || store(op, r) < 0) return -1;
        return mark_lost(op, k, r->no);
      }
    }
    if (moved) {
      if (store(op, x) < 0 || store(op, r) < 0 || mark_lost(op, k, r->no) < 0) return -1;
    }
  }
  int64_t ls = left_sibling(op, k, x);
  if (ls < 0) return -1;
  if (ls > 0) {
    Node* l = load(op, static_cast<uint32_t>(ls), k);
    if (!l) return -1;
    int moved = 0;
    while (pos > 0) {
      int m = move_first_left(op, x, l);
      if (m < 0) return -1;
      if (m == 0) break;
      moved++;
      pos--;
      if (fits(op, x, pos, e)) {
        put(op, x, pos, e);
        *out = {x->no, pos};
        if (store(op, x) < 0 || store(op, l) < 0) return -1;
        return mark_lost(op, k, x->no);
      }
    }
    // A leaf entry below all of the node's entries may end the left sibling; an
    // internal one may not (it belongs after the node's leftmost child).
    if (pos == 0 && x->leaf && fits(op, l, static_cast<int>(l->e.size()), e)) {
      put(op, l, static_cast<int>(l->e.size()), e);
      *out = {l->no, static_cast<int>(l->e.size()) - 1};
      if (store(op, x) < 0 || store(op, l) < 0) return -1;
      // The new entry lies above the node's separator: that separator goes and
      // comes back as the node's smallest entry, above the new one.
      return mark_lost(op, k, x->no);
    }
    if (moved) {
      if (store(op, x) < 0 || store(op, l) < 0 || mark_lost(op, k, x->no) < 0) return -1;
    }
  }
  if (fits(op, x, pos, e)) {
    put(op, x, pos, e);
    *out = {x->no, pos};
    return store(op, x);
  }
  return split(op, k, x, pos, e, out);
}

// Adds separators, in level k+1, for the pages of level k that lack one, walking
// each run of such pages along the level. Grows the root when level k is the top.
int add_separators(Op& op, int k) {
  while (!op.missing[k].empty()) {
    if (k + 1 >= height(op)) {
      if (op.f->height >= BT_MAX_HEIGHT) return bt_fail(BT_ERR_STRUCTURE, 160);
      Node* root = alloc_node(op, false, k + 1);
      if (!root) return -1;
      root->lm = op.f->root;
      if (store(op, root) < 0) return -1;
      op.f->root = root->no;
      op.f->height++;
      op.path[k + 1] = {root->no, -1};
    }
    Node* x = load(op, op.missing[k][0], k);
    if (!x) return -1;
    for (int guard = 0; x->prev && contains(op.missing[k], x->prev); ++guard) {
      if (guard > 100000) return bt_fail(BT_ERR_STRUCTURE, 161);
      x = load(op, x->prev, k);
      if (!x) return -1;
    }
    if (!x->prev) return bt_fail(BT_ERR_STRUCTURE, 162);
    Node* g;
    int j;
    if (!find_parent(op, k, x->prev, &g, &j)) return -1;
    Landing at{g->no, j};
    while (x && contains(op.missing[k], x->no)) {
      auto& m = op.missing[k];
      m.erase(std::find(m.begin(), m.end(), x->no));
      Ent sep;
      if (smallest(op, x->no, k, &sep) < 0) return -1;
      Node* t = load(op, at.page, k + 1);
      if (!t) return -1;
      if (insert_at(op, k + 1, t, at.slot + 1, sep, &at) < 0) return -1;
      x = x->next ? load(op, x->next, k) : nullptr;
      if (!x && bt_error_class) return -1;
    }
  }
  return 1;
}

int fix_levels(Op& op) {
  for (int k = 0; k < height(op); ++k)
    if (add_separators(op, k) < 0) return -1;
  return 1;
}

// Whether an entry with key equal to `key` (other than the entry `skip`) stands
// next to insertion point pos of leaf x, including across the leaf's ends.
int equal_key_near(Op& op, Node* x, int pos, const void* key, int len, const Ent* skip) {
  auto is_skip = [&](const Ent& y) {
    return skip && y.rec == skip->rec && y.len == skip->len &&
           op.cmp(y.key, y.len, skip->key, skip->len) == 0;
  };
  auto equal = [&](const Ent& y) { return op.cmp(key, len, y.key, y.len) == 0; };
  // Looks left then right, stepping over the skipped entry once.
  for (int dir = -1; dir <= 1; dir += 2) {
    Node* n = x;
    int i = dir < 0 ? pos - 1 : pos;
    for (int steps = 0; steps < 2; ++steps) {
      if (i < 0 || i >= static_cast<int>(n->e.size())) {
        uint32_t nb = dir < 0 ? n->prev : n->next;
        if (!nb) break;
        n = load(op, nb, 0);
        if (!n) return -1;
        if (n->e.empty()) break;
        i = dir < 0 ? static_cast<int>(n->e.size()) - 1 : 0;
      }
      const Ent& y = n->e[static_cast<size_t>(i)];
      if (is_skip(y)) {
        i += dir;
        continue;
      }
      if (equal(y)) return 1;
      break;
    }
  }
  return 0;
}

// The common insert: the entry fits into its leaf and the duplicate check, if
// any, can be made inside the leaf. Writes the page as the general procedure
// does (same bytes) without decoding it. 1 done, 0 not applicable, -1 failure.
int insert_in_place(BtCursor* c, const BtPathStep& at, const void* key, int len, uint32_t rec,
                    bool dups) {
  BtFile* f = c->file;
  const uint32_t P = f->page_size;
  uint8_t* d = pc_get_page(f->pf, at.page);
  if (!d) return bt_fail(BT_ERR_READ, 175);
  NodeRef n{d, P};
  int count = n.count();
  int pos = at.slot;
  auto eq = [&](int i) {
    return n.klen(i) == static_cast<uint32_t>(len) &&
           (len == 0 || std::memcmp(n.key(i), key, static_cast<size_t>(len)) == 0 ||
            c->compare(key, len, n.key(i), len) == 0);
  };
  bool ok = bt_node_sane(n) && n.leaf() && count > 0 && pos >= 0 && pos <= count;
  if (ok && !dups) ok = pos > 0 && pos < count;  // edges: the neighbour leaves count too
  bool share_prev = ok && pos > 0 && eq(pos - 1);
  bool share_next = ok && !share_prev && pos < count && eq(pos);
  if (ok && !dups && ((share_prev || share_next) ||
                      c->compare(key, len, n.key(pos - 1), static_cast<int>(n.klen(pos - 1))) == 0 ||
                      c->compare(key, len, n.key(pos), static_cast<int>(n.klen(pos))) == 0))
    ok = false;  // a duplicate: the general path reports it
  // Between two entries sharing one copy only an entry sharing it may go.
  if (ok && pos > 0 && pos < count && n.koff(pos) == n.koff(pos - 1) && n.klen(pos) == n.klen(pos - 1) &&
      !share_prev)
    ok = false;
  uint32_t heap = n.heap();
  uint32_t used = BT_NODE_HEADER + static_cast<uint32_t>(count) * BT_LEAF_ENTRY + (P - heap);
  uint32_t need = BT_LEAF_ENTRY + ((share_prev || share_next) ? 0 : static_cast<uint32_t>(len));
  if (!ok || P - used < need) {
    pc_release_unchanged(d);
    return 0;
  }
  uint32_t off;
  if (share_prev) {
    off = n.koff(pos - 1);
  } else if (share_next) {
    off = n.koff(pos);
  } else {
    uint32_t end = pos < count ? n.koff(pos) : P;  // where the keys before pos end
    std::memmove(d + heap - len, d + heap, end - heap);
    for (int i = 0; i < pos; ++i) wr16(d + BT_NODE_HEADER + i * BT_LEAF_ENTRY, n.koff(i) - len);
    off = end - static_cast<uint32_t>(len);
    if (len > 0) std::memcpy(d + off, key, static_cast<size_t>(len));
    wr16(d + 14, heap - static_cast<uint32_t>(len));
  }
  uint8_t* t = d + BT_NODE_HEADER + pos * BT_LEAF_ENTRY;
  std::memmove(t + BT_LEAF_ENTRY, t, static_cast<size_t>(count - pos) * BT_LEAF_ENTRY);
  wr16(t, off);
  wr16(t + 2, static_cast<uint32_t>(len));
  wr32(t + 4, rec);
  wr16(d + 12, static_cast<uint32_t>(count + 1));
  cur_insert(f, at.page, pos);
  if (pc_release(d, false) < 0) return bt_fail(BT_ERR_WRITE, 176);
  return 1;
}

int insert_entry(BtCursor* c, const void* key, int len, uint32_t rec, bool dups, const Ent* skip,
                 bool checked) {
  if (c->file->root != 0 && skip == nullptr) {
    BtPathStep path[BT_MAX_HEIGHT];
    int found = 1;
    if (bt_descend(c->file, c->compare, key, len, rec, path, &found) < 0) return -1;
    if (found == 0) return bt_fail(BT_ERR_EXISTS, 170);
    int r = insert_in_place(c, path[0], key, len, rec, dups || checked);
    if (r != 0) return r;
  }
  Op op(c);
  BtFile* f = op.f;
  Ent e;
  e.key = static_cast<const uint8_t*>(key);
  e.len = static_cast<uint16_t>(len);
  e.rec = rec;
  e.fresh = true;
  if (f->root == 0) {
    Node* n = alloc_node(op, true, 0);
    if (!n) return -1;
    f->root = f->first_leaf = f->last_leaf = n->no;
    f->height = 1;
    put(op, n, 0, e);
    return store(op, n);
  }
  int found = 1;
  if (bt_descend(f, op.cmp, key, len, rec, op.path, &found) < 0) return -1;
  if (found == 0) return bt_fail(BT_ERR_EXISTS, 170);
  Node* x = load(op, op.path[0].page, 0);
  if (!x) return -1;
  int pos = op.path[0].slot;
  if (!dups && !checked) {
    int r = equal_key_near(op, x, pos, key, len, skip);
    if (r < 0) return -1;
    if (r) return bt_fail(BT_ERR_DUPLICATE, 171);
  }
  Landing at;
  if (insert_at(op, 0, x, pos, e, &at) < 0) return -1;
  return fix_levels(op);
}

// ---- delete --------------------------------------------------------------------

int leaf_pair_size(const Op& op, const Node* a, const Node* b) {
  int size = BT_NODE_HEADER + static_cast<int>(a->e.size() + b->e.size()) * BT_LEAF_ENTRY +
             op.heap_bytes(a) + op.heap_bytes(b);
  if (!a->e.empty() && !b->e.empty() && op.eq(a->e.back(), b->e.front())) size -= b->e.front().len;
  return size;
}

// Merges b (the right page) into a when the two fit below the threshold.
// 1 merged, 0 not, -1 failure.
int try_merge(Op& op, Node* a, Node* b) {
  if (a->leaf) {
    if (leaf_pair_size(op, a, b) >= op.threshold()) return 0;
    int base = static_cast<int>(a->e.size());
    size_t first = a->e.size();
    a->e.insert(a->e.end(), b->e.begin(), b->e.end());
    if (first > 0 && first < a->e.size()) a->e[first].share = op.eq(a->e[first - 1], a->e[first]);
    cur_move(op.f, b->no, 0, a->no, base);
  } else {
    Ent s;
    if (!(a->e.empty() && b->e.empty())) {
      if (smallest(op, b->lm, b->level - 1, &s) < 0) return -1;
      bool sh = (!a->e.empty() && op.eq(a->e.back(), s)) || (!b->e.empty() && op.eq(s, b->e[0]));
      int size = BT_NODE_HEADER +
                 static_cast<int>(a->e.size() + b->e.size() + 1) * BT_INTERNAL_ENTRY +
                 op.heap_bytes(a) + op.heap_bytes(b) + (sh ? 0 : s.len);
      if (size >= op.threshold()) return 0;
    } else if (smallest(op, b->lm, b->level - 1, &s) < 0) {
      return -1;
    }
    put(op, a, static_cast<int>(a->e.size()), s);
    size_t first = a->e.size();
    a->e.insert(a->e.end(), b->e.begin(), b->e.end());
    if (first < a->e.size()) a->e[first].share = op.eq(a->e[first - 1], a->e[first]);
  }
  b->e.clear();
  if (free_node(op, b) < 0 || store(op, a) < 0) return -1;
  return 1;
}

// Offers page x (level k) for merging with its neighbours under its parent.
// Returns 1 when the parent lost a child, 0 when not, -1 on failure.
int merge_around(Op& op, int k, Node* x) {
  Node* g = load(op, op.path[k + 1].page, k + 1);
  if (!g) return -1;
  int s = -2;
  if (g->lm == x->no) s = -1;
  for (size_t i = 0; s == -2 && i < g->e.size(); ++i)
    if (g->e[i].child == x->no) s = static_cast<int>(i);
  if (s == -2) return bt_fail(BT_ERR_STRUCTURE, 180);
  int lost = 0;
  if (s != -1) {
    uint32_t lc = s == 0 ? g->lm : g->e[static_cast<size_t>(s - 1)].child;
    Node* l = load(op, lc, k);
    if (!l) return -1;
    int r = try_merge(op, l, x);
    if (r <= 0) return r;
    erase_entry(g, s);
    if (store(op, g) < 0) return -1;
    lost = 1;
    x = l;
    s--;
  }
  if (s + 1 < static_cast<int>(g->e.size())) {
    Node* rt = load(op, g->e[static_cast<size_t>(s + 1)].child, k);
    if (!rt) return -1;
    int r = try_merge(op, x, rt);
    if (r < 0) return -1;
    if (r > 0) {
      erase_entry(g, s + 1);
      if (store(op, g) < 0) return -1;
      lost = 1;
    }
  }
  return lost;
}

// The common delete: the leaf keeps other entries and stays at or above the
// merge threshold (or is the root). Same bytes as the general procedure.
// 1 done, 0 not applicable, -1 failure.
int delete_in_place(BtCursor* c, const BtPathStep& at) {
  BtFile* f = c->file;
  const uint32_t P = f->page_size;
  uint8_t* d = pc_get_page(f->pf, at.page);
  if (!d) return bt_fail(BT_ERR_READ, 195);
  NodeRef n{d, P};
  int count = n.count();
  int i = at.slot;
  if (!bt_node_sane(n) || !n.leaf() || count < 2 || i < 0 || i >= count) {
    pc_release_unchanged(d);
    return 0;
  }
  uint32_t off = n.koff(i), len = n.klen(i);
  bool shared = (i > 0 && n.koff(i - 1) == off && n.klen(i - 1) == len) ||
                (i + 1 < count && n.koff(i + 1) == off && n.klen(i + 1) == len);
  uint32_t heap = n.heap();
  uint32_t used_after = BT_NODE_HEADER + static_cast<uint32_t>(count - 1) * BT_LEAF_ENTRY + (P - heap) -
                        (shared ? 0 : len);
  if (f->height > 1 && used_after < (3 * P - 48) / 4) {
    pc_release_unchanged(d);
    return 0;
  }
  if (!shared) {
    std::memmove(d + heap + len, d + heap, off - heap);
    for (int j = 0; j < i; ++j) wr16(d + BT_NODE_HEADER + j * BT_LEAF_ENTRY, n.koff(j) + len);
    std::memset(d + heap, 0, len);
    wr16(d + 14, heap + len);
  }
  uint8_t* t = d + BT_NODE_HEADER + i * BT_LEAF_ENTRY;
  std::memmove(t, t + BT_LEAF_ENTRY, static_cast<size_t>(count - 1 - i) * BT_LEAF_ENTRY);
  std::memset(d + BT_NODE_HEADER + (count - 1) * BT_LEAF_ENTRY, 0, BT_LEAF_ENTRY);
  wr16(d + 12, static_cast<uint32_t>(count - 1));
  cur_remove(f, at.page, i, count - 1, n.next());
  if (pc_release(d, false) < 0) return bt_fail(BT_ERR_WRITE, 196);
  return 1;
}

int delete_entry(BtCursor* c, const void* key, int len, uint32_t rec) {
  Op op(c);
  BtFile* f = op.f;
  if (f->root == 0) return bt_fail(BT_ERR_EMPTY, 190);
  int found = 1;
  if (bt_descend(f, op.cmp, key, len, rec, op.path, &found) < 0) return -1;
  if (found != 0) return bt_fail(BT_ERR_NOT_FOUND, 191);
  int quick = delete_in_place(c, op.path[0]);
  if (quick != 0) return quick;
  Node* x = load(op, op.path[0].page, 0);
  if (!x) return -1;
  remove_leaf_entry(op, x, op.path[0].slot);
  uint32_t freed = 0;
  int lost = 0;
  if (x->e.empty()) {
    if (free_node(op, x) < 0) return -1;
    freed = x->no;
  } else {
    if (store(op, x) < 0) return -1;
    if (height(op) > 1 && op.used(x) < op.threshold()) {
      lost = merge_around(op, 0, x);
      if (lost < 0) return -1;
    }
  }
  for (int k = 1; k < height(op); ++k) {
    Node* g = load(op, op.path[k].page, k);
    if (!g) return -1;
    if (freed) {
      if (g->lm == freed && !g->nochild) {
        if (g->e.empty()) {
          g->nochild = true;
        } else {
          g->lm = g->e[0].child;
          erase_entry(g, 0);
        }
      } else {
        int j = -1;
        for (size_t i = 0; i < g->e.size(); ++i)
          if (g->e[i].child == freed) j = static_cast<int>(i);
        if (j < 0) return bt_fail(BT_ERR_STRUCTURE, 192);
        erase_entry(g, j);
      }
      freed = 0;
      lost = 1;
      if (g->nochild) {
        if (store(op, g) < 0 || free_node(op, g) < 0) return -1;
        freed = g->no;
        continue;
      }
      if (store(op, g) < 0) return -1;
    }
    if (lost && k + 1 < height(op)) {
      lost = merge_around(op, k, g);
      if (lost < 0) return -1;
    } else {
      lost = 0;
    }
  }
  if (freed && freed == f->root) {
    f->root = f->first_leaf = f->last_leaf = 0;
    f->height = 0;
    return 1;
  }
  while (f->height > 1) {
    Node* r = load(op, f->root, f->height - 1);
    if (!r) return -1;
    if (!r->e.empty() || r->nochild) break;
    uint32_t child = r->lm;
    if (free_node(op, r) < 0) return -1;
    f->root = child;
    f->height--;
  }
  return 1;
}

}  // namespace

int bt_do_insert(BtCursor* c, const void* key, int len, uint32_t rec, bool dups) {
  return insert_entry(c, key, len, rec, dups, nullptr, false);
}

int bt_do_delete(BtCursor* c, const void* key, int len, uint32_t rec) {
  return delete_entry(c, key, len, rec);
}

int bt_do_replace(BtCursor* c, const void* okey, int olen, uint32_t orec, const void* nkey,
                  int nlen, uint32_t nrec, bool dups) {
  BtFile* f = c->file;
  if (bt_entry_cmp(c->compare, okey, olen, orec, nkey, nlen, nrec) == 0) {
    // An identical replacement changes nothing; a cursor on the entry moves on.
    if (c->state != 1 || f->root == 0) return 1;
    BtPathStep path[BT_MAX_HEIGHT];
    int found = 1;
    if (bt_descend(f, c->compare, okey, olen, orec, path, &found) < 0) return -1;
    if (found == 0 && path[0].page == c->page && path[0].slot == c->slot) {
      uint32_t rec;
      if (bt_step_next(c, &rec) == -1) return -1;  // -3: it went past the last entry
    }
    return 1;
  }
  if (f->root == 0) return bt_fail(BT_ERR_NOT_FOUND, 200);
  BtPathStep npath[BT_MAX_HEIGHT], opath[BT_MAX_HEIGHT];
  int nfound = 1, ofound = 1;
  if (bt_descend(f, c->compare, nkey, nlen, nrec, npath, &nfound) < 0) return -1;
  if (nfound == 0) return bt_fail(BT_ERR_EXISTS, 201);
  Ent old;
  old.key = static_cast<const uint8_t*>(okey);
  old.len = static_cast<uint16_t>(olen);
  old.rec = orec;
  if (!dups) {
    Op probe(c);
    Node* x = load(probe, npath[0].page, 0);
    if (!x) return -1;
    // The old entry goes away, so it does not count as a duplicate of the new one.
    int r = equal_key_near(probe, x, npath[0].slot, nkey, nlen, &old);
    if (r < 0) return -1;
    if (r) return bt_fail(BT_ERR_DUPLICATE, 202);
  }
  if (bt_descend(f, c->compare, okey, olen, orec, opath, &ofound) < 0) return -1;
  if (ofound != 0) return bt_fail(BT_ERR_NOT_FOUND, 203);
  if (opath[0].page != npath[0].page) {
    if (delete_entry(c, okey, olen, orec) < 0) return -1;
    return insert_entry(c, nkey, nlen, nrec, dups, nullptr, true);
  }
  Op op(c);
  std::copy(npath, npath + BT_MAX_HEIGHT, op.path);
  Node* x = load(op, npath[0].page, 0);
  if (!x) return -1;
  int io = opath[0].slot;
  int in = npath[0].slot;
  remove_leaf_entry(op, x, io);
  if (in > io) in--;
  Ent e;
  e.key = static_cast<const uint8_t*>(nkey);
  e.len = static_cast<uint16_t>(nlen);
  e.rec = nrec;
  e.fresh = true;
  if (fits(op, x, in, e)) {
    put(op, x, in, e);
    return store(op, x);
  }
  Landing at;
  if (insert_at(op, 0, x, in, e, &at) < 0) return -1;
  return fix_levels(op);
}
