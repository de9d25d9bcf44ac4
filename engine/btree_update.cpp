// Index file inserts: shifts into siblings before a split, byte-balanced splits,
// separators added level by level, root growth, and inserts made in place.
// Separators are placed by position: a page's separator goes right
// after the separator (or leftmost-child place) of the page before it on its
// level, so no key of another family is ever compared to place one.
#include <cstdlib>
#include <vector>

#include "engine/btree_node.h"

namespace btnode {

namespace {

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

// ---- split -------------------------------------------------------------------

int split(Op& op, int k, Node* x, int pos, const Ent& e, Landing* out) {
  const int n = static_cast<int>(x->e.size());
  const int es = op.es(x);
  const int lim = static_cast<int>(op.P) - BT_NODE_HEADER;
  const bool leaf = x->leaf;
  // Bytes of a run of entries [a, b), with the new entry placed at pos when
  // with_new (then b is n); the run's first entry always carries its key copy,
  // a later one shares the copy before it as its flag says, and the new entry
  // and the one after it share when they are equal. From sums over the node's
  // entries, so that a boundary moves in constant time: C[k] is the bytes of
  // entries 0 .. k-1 each counted as a later entry of a run.
  std::vector<int> C(static_cast<size_t>(n) + 1, 0);
  for (int i = 0; i < n; ++i) {
    const Ent& y = x->e[static_cast<size_t>(i)];
    C[static_cast<size_t>(i) + 1] = C[static_cast<size_t>(i)] + es + (y.share ? 0 : y.len);
  }
  auto len_of = [&](int i) { return static_cast<int>(x->e[static_cast<size_t>(i)].len); };
  auto sum = [&](int a, int b) { return C[static_cast<size_t>(b)] - C[static_cast<size_t>(a)]; };
  const bool eq_before = pos > 0 && op.eq(x->e[static_cast<size_t>(pos - 1)], e);
  const bool eq_after = pos < n && op.eq(e, x->e[static_cast<size_t>(pos)]);
  auto run = [&](int a, int b, bool with_new) {
    if (!with_new) return a < b ? es + len_of(a) + sum(a + 1, b) : 0;
    int total = a < pos ? es + len_of(a) + sum(a + 1, pos) : 0;
    total += es + ((pos > a && eq_before) ? 0 : e.len);
    if (pos < n) total += es + (eq_after ? 0 : len_of(pos)) + sum(pos + 1, n);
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
    // s is what R gains by the move. In a leaf that is the entry before the
    // boundary. In an internal page the entry before the boundary becomes the new
    // page's leftmost child (its separator is dropped) and the entry at the
    // boundary becomes an ordinary entry there, so R gains the latter's bytes.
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

}  // namespace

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

// Whether the first (first) or last entry of the leaf `page` holds a key other
// than `key`: 1 it does or the leaf is empty, 0 an equal key, -1 the page could
// not be read or is not a sound leaf (the caller then takes the general path).
int neighbour_differs(BtCursor* c, uint32_t page, bool first, const void* key, int len) {
  BtFile* f = c->file;
  if (page > f->highest) return -1;
  uint8_t* d = pc_get_page(f->pf, page);
  if (!d) return -1;
  NodeRef n{d, f->page_size};
  int r = -1;
  // The same checks as the general path's reading of the page.
  if (bt_node_sane(n) && n.leaf()) {
    int count = n.count();
    if (count <= 0) {
      r = count == 0 ? 1 : -1;
    } else {
      int i = first ? 0 : count - 1;
      r = c->compare(key, len, n.key(i), static_cast<int>(n.klen(i))) == 0 ? 0 : 1;
    }
  }
  pc_release_unchanged(d);
  return r;
}

// The common insert: the entry fits into its leaf and the duplicate check, if
// any, can be made inside the leaf. Writes the page as the general procedure
// does (same bytes) without decoding it: d is the leaf, pinned by the caller and
// in the layout the updates leave. 1 done (the page changed), 0 not applicable.
int insert_in_place(BtCursor* c, const BtPathStep& at, uint8_t* d, const void* key, int len, uint32_t rec,
                    bool dups) {
  BtFile* f = c->file;
  const uint32_t P = f->page_size;
  NodeRef n{d, P};
  int count = n.count();
  int pos = at.slot;
  auto eq = [&](int i) {
    return n.klen(i) == static_cast<uint32_t>(len) &&
           (len == 0 || std::memcmp(n.key(i), key, static_cast<size_t>(len)) == 0 ||
            c->compare(key, len, n.key(i), len) == 0);
  };
  bool ok = n.leaf() && count > 0 && pos >= 0 && pos <= count;
  bool share_prev = ok && pos > 0 && eq(pos - 1);
  bool share_next = ok && !share_prev && pos < count && eq(pos);
  if (ok && !dups) {
    // The entries on either side of the insertion point, in this leaf or at the
    // near end of the neighbour leaf, must not hold an equal key; a duplicate
    // (or a neighbour that cannot be read) goes to the general path.
    auto equal_at = [&](int i) { return c->compare(key, len, n.key(i), static_cast<int>(n.klen(i))) == 0; };
    if (share_prev || share_next) ok = false;
    if (ok && pos > 0 && equal_at(pos - 1)) ok = false;
    if (ok && pos < count && equal_at(pos)) ok = false;
    if (ok && pos == 0 && n.prev() != 0) ok = neighbour_differs(c, n.prev(), false, key, len) == 1;
    if (ok && pos == count && n.next() != 0) ok = neighbour_differs(c, n.next(), true, key, len) == 1;
  }
  // Between two entries sharing one copy only an entry sharing it may go.
  if (ok && pos > 0 && pos < count && n.koff(pos) == n.koff(pos - 1) && n.klen(pos) == n.klen(pos - 1) &&
      !share_prev)
    ok = false;
  uint32_t heap = n.heap();
  uint32_t used = BT_NODE_HEADER + static_cast<uint32_t>(count) * BT_LEAF_ENTRY + (P - heap);
  uint32_t need = BT_LEAF_ENTRY + ((share_prev || share_next) ? 0 : static_cast<uint32_t>(len));
  if (!ok || P - used < need) return 0;
  uint32_t off;
  if (share_prev) {
    off = n.koff(pos - 1);
  } else if (share_next) {
    off = n.koff(pos);
  } else {
    uint32_t end = pos < count ? n.koff(pos) : P;  // where the keys before pos end
    std::memmove(d + heap - len, d + heap, end - heap);
    add_key_offsets(d + BT_NODE_HEADER, pos, BT_LEAF_ENTRY, 0u - static_cast<uint32_t>(len));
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
  return 1;
}

// ---- shifts made on the page bytes --------------------------------------------
//
// Most inserts that meet a full leaf take one of two shifts: the leaf's last
// entries go to the front of its right sibling under the same parent (or the new
// entry goes there itself), or its first entries go to the end of its left
// sibling; then the parent's separator of the page whose smallest entry changed
// is replaced. The general procedure decodes every page it touches and encodes
// it again; these paths make the same change on the page bytes: the same
// entries in the same pages, the same key copies (a run of entries sharing one
// copy, and which entry's bytes that copy holds), the same zeroed bytes and the
// same cursor moves, with the separator in the parent at the same slot. Pages
// are checked to be in the layout every update leaves (keys in entry order from
// the heap start to the page end, one copy per run of shared entries). Whatever
// these paths do not cover goes, before anything is changed, to the general
// procedure: a sibling that cannot take what is needed, entries the working
// comparison calls equal whose bytes do not share a copy, a separator that does
// not fit its parent or shares a copy with a neighbour, inserts that must check
// for duplicates.

bool checked_canonical(const NodeRef& n) {
  if (pc_checked(n.d)) return true;
  if (!canonical(n)) return false;
  pc_set_checked(n.d, true);
  return true;
}

bool canonical(const NodeRef& n) {
  if (!bt_node_header_sane(n) || n.count() < 0) return false;
  const int count = n.count(), es = n.es();
  const uint8_t* t = n.d + BT_NODE_HEADER;
  // Offset and length of an entry as one word; the same word as the entry
  // before: the copy of that entry. Offsets only grow, so the end is checked once.
  uint32_t at = n.heap(), prev = 0xFFFFFFFFu;
  for (int i = 0; i < count; ++i, t += es) {
    const uint32_t v = rd32(t);
    if (v == prev) continue;
    if ((v & 0xFFFF) != at) return false;
    at += v >> 16;
    prev = v;
  }
  return at == n.P;
}

// Entry i uses the key copy of entry i - 1.
bool shared(const NodeRef& n, int i) {
  return i > 0 && i < n.count() && n.koff(i) == n.koff(i - 1) && n.klen(i) == n.klen(i - 1);
}

// Equal for sharing one key copy, as the decoded updates decide it.
bool same_key(BtCompare cmp, const uint8_t* a, uint32_t la, const uint8_t* b, uint32_t lb) {
  if (la != lb) return false;
  if (la == 0 || std::memcmp(a, b, la) == 0) return true;
  return cmp(a, static_cast<int>(la), b, static_cast<int>(lb)) == 0;
}

uint32_t free_bytes(const NodeRef& n) {
  return n.P - (BT_NODE_HEADER + static_cast<uint32_t>(n.count() * n.es()) + (n.P - n.heap()));
}

// A pinned page for a shift: a canonical node of the given kind, or null
// (nothing stays pinned; the general procedure then reads it itself).
uint8_t* pin_node(BtFile* f, uint32_t no, bool leaf) {
  if (no == 0 || no > f->highest) return nullptr;
  uint8_t* d = pc_get_page(f->pf, no);
  if (!d) return nullptr;
  NodeRef n{d, f->page_size};
  if (n.leaf() != leaf || !checked_canonical(n)) {
    pc_release_unchanged(d);
    return nullptr;
  }
  return d;
}

// The pages of a shortcut: the leaf, its parent, a sibling; released unchanged
// unless release_changed is called.
struct Pins {
  uint8_t* d[3] = {nullptr, nullptr, nullptr};
  ~Pins() {
    for (uint8_t* p : d)
      if (p) pc_release_unchanged(p);
  }
  void release(int i) {
    if (d[i]) pc_release_unchanged(d[i]);
    d[i] = nullptr;
  }
  // Releases the pages as changed; 1, or -1 when one could not be released.
  int release_changed() {
    int rc = 1;
    for (uint8_t*& p : d)
      if (p) {
        if (pc_release(p, false) < 0) rc = -1;
        p = nullptr;
      }
    return rc;
  }
};

// The separator at slot j of the parent g becomes sep (key, record address); its
// child stays. Returns false when that is not one this path may make: a copy
// shared with a neighbour before or after, or a key that does not fit.
bool separator_replaceable(BtCompare cmp, const NodeRef& g, int j, const uint8_t* key, uint32_t len) {
  const int cg = g.count();
  if (j < 0 || j >= cg || shared(g, j) || shared(g, j + 1)) return false;
  if (j > 0 && same_key(cmp, g.key(j - 1), g.klen(j - 1), key, len)) return false;
  if (j + 1 < cg && same_key(cmp, key, len, g.key(j + 1), g.klen(j + 1))) return false;
  return free_bytes(g) + g.klen(j) >= len;
}

// In place: the keys before slot j move by the difference of the two lengths
// (keys stand in entry order up to the page end, so the ones after it stay),
// with the offsets of their entries; bytes the heap gives up become zero. The
// same bytes as rebuilding the page entry by entry.
bool replace_separator(uint8_t* gd, uint32_t P, int j, const uint8_t* key, uint32_t len, uint32_t rec) {
  const NodeRef g{gd, P};
  const uint32_t h0 = g.heap(), off = g.koff(j), old_len = g.klen(j);
  const uint32_t table_end = BT_NODE_HEADER + static_cast<uint32_t>(g.count()) * BT_INTERNAL_ENTRY;
  if (off < h0 || off + old_len > P || h0 + old_len < len || h0 + old_len - len < table_end) return false;
  const uint32_t h1 = h0 + old_len - len;
  std::memmove(gd + h1, gd + h0, off - h0);
  const uint32_t moved = h1 - h0;  // modulo 2^32, as the 16-bit offsets are
  add_key_offsets(gd + BT_NODE_HEADER, j, BT_INTERNAL_ENTRY, moved);
  const uint32_t at = off + old_len - len;
  if (len) std::memcpy(gd + at, key, len);
  uint8_t* t = gd + BT_NODE_HEADER + j * BT_INTERNAL_ENTRY;
  wr16(t, at);
  wr16(t + 2, len);
  wr32(t + 4, rec);
  if (h1 > h0) std::memset(gd + h0, 0, h1 - h0);
  wr16(gd + 14, h1);
  return true;
}

// The child of slot s of an internal page (-1: the leftmost child).
uint32_t child_at(const NodeRef& g, int s) { return s < 0 ? g.lm() : g.child(s); }

// Whether entry i of x and the one after it share a copy exactly when the
// working comparison calls their keys equal (what a move recomputes).
bool sharing_agrees(BtCompare cmp, const NodeRef& x, int i) {
  return same_key(cmp, x.key(i), x.klen(i), x.key(i + 1), x.klen(i + 1)) == shared(x, i + 1);
}

// The new entry's place in x at pos once x holds entries [lo, hi) of its own:
// 1 a copy of its own, 2 the copy of the entry before, 3 that of the entry after.
int new_entry_copy(BtCompare cmp, const NodeRef& x, int lo, int hi, int pos, const uint8_t* key,
                   uint32_t len) {
  if (pos > lo && same_key(cmp, x.key(pos - 1), x.klen(pos - 1), key, len)) return 2;
  if (pos < hi && same_key(cmp, key, len, x.key(pos), x.klen(pos))) return 3;
  return 1;
}

// Makes x hold its entries [lo, pos) and [pos, hi) with the new entry between
// them (how given by new_entry_copy), or without it when mode is 0, in place:
// the keys of [lo, pos) (A) and of [pos, hi) (B) move to their places below the
// page end with the new key between them, and the table loses the entries
// before lo and after hi. Returns false for a run after the new entry that
// shares the copy before it while the new entry does not (no sound page has
// that), or when the runs do not lie as a canonical page holds them. The bytes
// are those of building the page entry by entry: zero where bytes in use before
// are free now, free bytes that were free before unchanged.
bool build_leaf_with(uint8_t* xd, uint32_t P, int lo, int hi, int pos, int mode, const uint8_t* key,
                     uint32_t len, uint32_t rec) {
  const NodeRef x{xd, P};
  if (mode == 0) pos = hi;
  const bool tail_shares = pos > lo && pos < hi && shared(x, pos);
  if (mode != 0 && tail_shares && mode != 2) return false;
  const uint32_t h0 = x.heap(), t0 = BT_NODE_HEADER + static_cast<uint32_t>(x.count()) * BT_LEAF_ENTRY;
  // A: the bytes [a0, a1); B: [b0, b1), without the copy B's first run shares with A.
  const bool has_a = lo < pos;
  const uint32_t a0 = has_a ? x.koff(lo) : 0, a1 = has_a ? x.koff(pos - 1) + x.klen(pos - 1) : 0;
  int jb = pos;
  if (tail_shares)
    while (jb < hi && (jb == pos || shared(x, jb))) ++jb;
  const bool has_b = jb < hi;
  const uint32_t b0 = has_b ? x.koff(jb) : 0, b1 = has_b ? x.koff(hi - 1) + x.klen(hi - 1) : 0;
  const uint32_t prev_copy = has_a ? x.koff(pos - 1) : 0;  // the copy a new entry of mode 2 shares
  if (a1 < a0 || (has_a && a0 < h0) || (has_b && (b1 < b0 || b1 > P || b0 < (has_a ? a1 : h0))) ||
      (has_a && a1 > P))
    return false;
  const uint32_t na = a1 - a0, nb = b1 - b0, nn = mode == 1 ? len : 0;
  if (na + nn + nb > P) return false;
  const uint32_t h1 = P - (na + nn + nb);
  const int ins = mode != 0 ? 1 : 0;
  const int count = hi - lo + ins;
  const uint32_t t1 = BT_NODE_HEADER + static_cast<uint32_t>(count) * BT_LEAF_ENTRY;
  if (t1 > h1) return false;

  // The keys: B up to the page end, A to the heap start, the new key between.
  const uint32_t da = h1 - a0, db = (P - nb) - b0;  // modulo 2^32
  auto move_keys = [&] {
    if (has_a && h1 <= a0) std::memmove(xd + h1, xd + a0, na);
    if (has_b) std::memmove(xd + P - nb, xd + b0, nb);
    if (has_a && h1 > a0) std::memmove(xd + h1, xd + a0, na);
    if (nn) std::memcpy(xd + h1 + na, key, nn);
  };
  // The table: [lo, pos) to slot 0, [pos, hi) after the new entry's slot.
  uint8_t* table = xd + BT_NODE_HEADER;
  const size_t es = BT_LEAF_ENTRY;
  auto move_table = [&] {
    if (lo > 0 && has_a) std::memmove(table, table + lo * es, static_cast<size_t>(pos - lo) * es);
    if (pos < hi && lo != ins)
      std::memmove(table + (pos - lo + ins) * es, table + pos * es, static_cast<size_t>(hi - pos) * es);
  };
  // Whichever shrinks goes first, so that neither overwrites the other's bytes
  // before they moved: the new table ends below the new heap start.
  if (t1 <= t0) {
    move_table();
    move_keys();
  } else {
    move_keys();
    move_table();
  }
  // The entries of [pos, jb) share A's last copy and move with A.
  const int b_first = pos - lo + ins, b_own = b_first + (jb - pos);
  add_key_offsets(table, pos - lo, es, da);
  add_key_offsets(table + b_first * es, b_own - b_first, es, da);
  add_key_offsets(table + b_own * es, count - b_own, es, db);
  if (ins) {
    uint8_t* t = table + (pos - lo) * es;
    const uint32_t at = mode == 2 ? (prev_copy + da) & 0xFFFF : h1 + na;
    wr16(t, at);
    wr16(t + 2, len);
    wr32(t + 4, rec);
  }
  if (t1 < t0) std::memset(xd + t1, 0, std::min(t0, h1) - t1);
  if (h0 < h1) {
    const uint32_t from = std::max(h0, t1);
    std::memset(xd + from, 0, h1 - from);
  }
  wr16(xd + 12, static_cast<uint32_t>(count));
  wr16(xd + 14, h1);
  return true;
}

// Puts x's entries [from, to) before the entries of leaf r, and before them the
// new entry when front is 1 (a copy of its own) or 3 (the copy after it), in
// place: r's keys stay at the page end (without its first run's copy when
// boundary: that run then shares the copy of x's last entry, of the same
// length), the moved keys and the new one go below them, and r's table moves
// up to make room. False when the pages are not as a canonical page holds them.
// The bytes are those of building r entry by entry.
bool prepend_leaf(uint8_t* rd, uint32_t P, const NodeRef& x, int from, int to, bool boundary, int front,
                  const uint8_t* key, uint32_t len, uint32_t rec) {
  const NodeRef r{rd, P};
  const int cr = r.count(), moved = to - from, add = (front != 0 ? 1 : 0) + moved;
  const uint32_t hr = r.heap(), t0 = BT_NODE_HEADER + static_cast<uint32_t>(cr) * BT_LEAF_ENTRY;
  if (boundary && moved == 0) return false;
  int jr = 0;
  if (boundary)
    while (jr < cr && (jr == 0 || shared(r, jr))) ++jr;
  const uint32_t r0 = jr < cr ? r.koff(jr) : P;
  if (r0 < hr || (jr < cr && r.koff(cr - 1) + r.klen(cr - 1) != P)) return false;
  const uint32_t x0 = moved > 0 ? x.koff(from) : 0, x1 = moved > 0 ? x.koff(to - 1) + x.klen(to - 1) : 0;
  if (x1 < x0 || x1 > P) return false;
  const uint32_t nx = x1 - x0, nn = front == 1 ? len : 0;
  if (r0 < nx + nn) return false;
  const uint32_t h1 = r0 - nx - nn;
  const int count = cr + add;
  const uint32_t t1 = BT_NODE_HEADER + static_cast<uint32_t>(count) * BT_LEAF_ENTRY;
  if (t1 > h1) return false;

  uint8_t* table = rd + BT_NODE_HEADER;
  const size_t es = BT_LEAF_ENTRY;
  std::memmove(table + static_cast<size_t>(add) * es, table, static_cast<size_t>(cr) * es);
  const uint32_t xmove = (h1 + nn) - x0;  // modulo 2^32
  if (moved > 0) {
    std::memcpy(rd + h1 + nn, x.d + x0, nx);
    uint8_t* t = table + static_cast<size_t>(add - moved) * es;
    std::memcpy(t, x.ent(from), static_cast<size_t>(moved) * es);
    add_key_offsets(t, moved, es, xmove);
  }
  if (boundary) {
    const uint32_t last = (x.koff(to - 1) + xmove) & 0xFFFF;
    for (int i = 0; i < jr; ++i) wr16(table + static_cast<size_t>(add + i) * es, last);
  }
  if (front != 0) {
    if (nn) std::memcpy(rd + h1, key, nn);
    wr16(table, h1);
    wr16(table + 2, len);
    wr32(table + 4, rec);
  }
  if (t1 < t0) std::memset(rd + t1, 0, std::min(t0, h1) - t1);
  if (hr < h1) {
    const uint32_t start = std::max(hr, t1);
    std::memset(rd + start, 0, h1 - start);
  }
  wr16(rd + 12, static_cast<uint32_t>(count));
  wr16(rd + 14, h1);
  return true;
}

// Puts x's entries [0, k) after the entries of leaf l, and after them the new
// entry when end is 1 (a copy of its own) or 2 (the copy before it), in place:
// l's keys move down by the bytes added (keys end at the page end), the moved
// keys and the new one go after them (x's first run sharing l's last copy when
// boundary), and the new table entries follow l's. False when the pages are
// not as a canonical page holds them. The bytes are those of building l entry
// by entry.
bool append_leaf(uint8_t* ld, uint32_t P, const NodeRef& x, int k, bool boundary, int end, const uint8_t* key,
                 uint32_t len, uint32_t rec) {
  const NodeRef l{ld, P};
  const int cl = l.count();
  const uint32_t hl = l.heap(), t0 = BT_NODE_HEADER + static_cast<uint32_t>(cl) * BT_LEAF_ENTRY;
  if (boundary && (k == 0 || cl == 0)) return false;
  if (cl > 0 && (l.koff(0) != hl || l.koff(cl - 1) + l.klen(cl - 1) != P)) return false;
  int jx = 0;
  if (boundary)
    while (jx < k && (jx == 0 || shared(x, jx))) ++jx;
  const uint32_t x0 = jx < k ? x.koff(jx) : 0, x1 = jx < k ? x.koff(k - 1) + x.klen(k - 1) : 0;
  if (x1 < x0 || x1 > P) return false;
  const uint32_t nl = P - hl, nx = x1 - x0, nn = end == 1 ? len : 0;
  if (nl + nx + nn > P) return false;
  const uint32_t h1 = P - (nl + nx + nn);
  const int count = cl + k + (end != 0 ? 1 : 0);
  const uint32_t t1 = BT_NODE_HEADER + static_cast<uint32_t>(count) * BT_LEAF_ENTRY;
  if (t1 > h1 || h1 > hl) return false;

  // The new table ends below the new heap start, which lies below the old one:
  // neither move overwrites bytes the other still needs.
  uint8_t* table = ld + BT_NODE_HEADER;
  const size_t es = BT_LEAF_ENTRY;
  const uint32_t dl = h1 - hl;  // modulo 2^32
  std::memmove(ld + h1, ld + hl, nl);
  add_key_offsets(table, cl, es, dl);
  uint32_t last = cl > 0 ? (l.koff(cl - 1)) : 0;  // the copy of the last entry written (l's offsets moved)
  if (boundary)
    for (int i = 0; i < jx; ++i) {
      uint8_t* t = table + static_cast<size_t>(cl + i) * es;
      std::memcpy(t, x.ent(i), es);
      wr16(t, last);
    }
  if (jx < k) {
    const uint32_t xmove = (h1 + nl) - x0;  // modulo 2^32
    std::memcpy(ld + h1 + nl, x.d + x0, nx);
    uint8_t* t = table + static_cast<size_t>(cl + jx) * es;
    std::memcpy(t, x.ent(jx), static_cast<size_t>(k - jx) * es);
    add_key_offsets(t, k - jx, es, xmove);
    last = (x.koff(k - 1) + xmove) & 0xFFFF;
  }
  if (end != 0) {
    uint8_t* t = table + static_cast<size_t>(cl + k) * es;
    const uint32_t at = end == 2 ? last : h1 + nl + nx;
    if (nn) std::memcpy(ld + at, key, nn);
    wr16(t, at);
    wr16(t + 2, len);
    wr32(t + 4, rec);
  }
  if (t1 < t0) std::memset(ld + t1, 0, std::min(t0, h1) - t1);
  wr16(ld + 12, static_cast<uint32_t>(count));
  wr16(ld + 14, h1);
  return true;
}

// The right shift; 1 done, 0 not taken (nothing changed), -1 failure. *no_right
// is set when the right sibling cannot take the first entry (or has none under
// the parent), which is when the general procedure goes on to the left sibling.
int shift_right(BtCursor* c, const BtPathStep* path, Pins& pins, const uint8_t* key, uint32_t len, uint32_t rec,
                bool* no_right) {
  *no_right = false;
  BtFile* f = c->file;
  const uint32_t P = f->page_size;
  const BtCompare cmp = c->compare;
  const NodeRef x{pins.d[0], P}, g{pins.d[1], P};
  const int s = path[1].slot, cx = x.count(), cg = g.count(), pos = path[0].slot;
  if (s < -1 || s >= cg || pos < 0 || pos > cx || child_at(g, s) != path[0].page) return 0;
  uint32_t free_x = free_bytes(x);
  if (free_x >= BT_LEAF_ENTRY + (new_entry_copy(cmp, x, 0, cx, pos, key, len) == 1 ? len : 0)) return 0;
  if (s + 1 >= cg || g.child(s + 1) != x.next()) {
    *no_right = s + 1 >= cg;
    return 0;
  }
  const uint32_t rno = x.next();
  pins.d[2] = pin_node(f, rno, true);
  if (!pins.d[2]) return 0;
  const NodeRef r{pins.d[2], P};
  const int cr = r.count();
  uint32_t free_r = free_bytes(r);

  // How many of x's last entries move, and where the new entry goes.
  int k = 0;
  bool placed = false, in_r = false;
  while (cx - k > pos) {
    const int i = cx - 1 - k;
    bool sh;
    if (k == 0) {
      sh = cr > 0 && same_key(cmp, x.key(i), x.klen(i), r.key(0), r.klen(0));
    } else {
      if (!sharing_agrees(cmp, x, i)) return 0;
      sh = shared(x, i + 1);
    }
    const uint32_t need = BT_LEAF_ENTRY + (sh ? 0 : x.klen(i));
    if (free_r < need) break;
    free_r -= need;
    free_x += BT_LEAF_ENTRY + (shared(x, i) ? 0 : x.klen(i));
    ++k;
    if (free_x >= BT_LEAF_ENTRY + (new_entry_copy(cmp, x, 0, cx - k, pos, key, len) == 1 ? len : 0)) {
      placed = true;
      break;
    }
  }
  int front_mode = 1;  // the new entry at r's front: 1 own copy, 3 the copy after it
  if (!placed && cx - k == pos) {
    const uint8_t* fk = k > 0 ? x.key(pos) : (cr > 0 ? r.key(0) : nullptr);
    const uint32_t fl = k > 0 ? x.klen(pos) : (cr > 0 ? r.klen(0) : 0);
    if (fk && same_key(cmp, key, len, fk, fl)) front_mode = 3;
    if (free_r >= BT_LEAF_ENTRY + (front_mode == 1 ? len : 0)) placed = in_r = true;
  }
  if (!placed) {
    *no_right = k == 0;
    pins.release(2);
    return 0;
  }

  // The separator of r becomes its new smallest entry.
  const uint8_t* sep = in_r ? key : x.key(cx - k);
  const uint32_t sep_len = in_r ? len : x.klen(cx - k), sep_rec = in_r ? rec : x.rec(cx - k);
  if (!separator_replaceable(cmp, g, s + 1, sep, sep_len)) return 0;
  const int mode = in_r ? 0 : new_entry_copy(cmp, x, 0, cx - k, pos, key, len);
  if (!in_r && pos > 0 && shared(x, pos) && pos < cx - k && mode != 2) return 0;

  // r: [new entry] [x's moved entries] [r's entries].
  {
    const bool boundary = k > 0 && cr > 0 && same_key(cmp, x.key(cx - 1), x.klen(cx - 1), r.key(0), r.klen(0));
    if (!prepend_leaf(pins.d[2], P, x, cx - k, cx, boundary, in_r ? front_mode : 0, key, len, rec))
      return bt_fail(BT_ERR_STRUCTURE, 177);
  }
  if (!replace_separator(pins.d[1], P, s + 1, sep, sep_len, sep_rec) ||
      !build_leaf_with(pins.d[0], P, 0, cx - k, pos, mode, key, len, rec))
    return bt_fail(BT_ERR_STRUCTURE, 177);

  // Cursors as the entries moved one at a time.
  for (int m = 0; m < k; ++m) {
    cur_insert(f, rno, 0);
    cur_remove(f, path[0].page, cx - 1 - m, cx - 1 - m, rno);
  }
  if (in_r) cur_insert(f, rno, 0);
  else cur_insert(f, path[0].page, pos);
  return 1;
}

// The left shift, when the right sibling cannot take anything. 1, 0 or -1 as
// shift_right.
int shift_left(BtCursor* c, const BtPathStep* path, Pins& pins, const uint8_t* key, uint32_t len, uint32_t rec) {
  BtFile* f = c->file;
  const uint32_t P = f->page_size;
  const BtCompare cmp = c->compare;
  const NodeRef x{pins.d[0], P}, g{pins.d[1], P};
  const int s = path[1].slot, cx = x.count(), cg = g.count(), pos = path[0].slot;
  if (s < 0 || s >= cg || pos < 0 || pos > cx || g.child(s) != path[0].page) return 0;
  const uint32_t lno = child_at(g, s - 1);
  if (lno != x.prev()) return 0;
  pins.d[2] = pin_node(f, lno, true);
  if (!pins.d[2]) return 0;
  const NodeRef l{pins.d[2], P};
  const int cl = l.count();
  uint32_t free_x = free_bytes(x), free_l = free_bytes(l);

  // How many of x's first entries move, and where the new entry goes.
  int k = 0;
  bool placed = false, in_l = false;
  while (pos - k > 0) {
    bool sh;
    if (k == 0) {
      sh = cl > 0 && same_key(cmp, l.key(cl - 1), l.klen(cl - 1), x.key(0), x.klen(0));
    } else {
      if (!sharing_agrees(cmp, x, k - 1)) return 0;
      sh = shared(x, k);
    }
    const uint32_t need = BT_LEAF_ENTRY + (sh ? 0 : x.klen(k));
    if (free_l < need) break;
    free_l -= need;
    free_x += BT_LEAF_ENTRY + (shared(x, k + 1) ? 0 : x.klen(k));
    ++k;
    if (free_x >= BT_LEAF_ENTRY + (new_entry_copy(cmp, x, k, cx, pos, key, len) == 1 ? len : 0)) {
      placed = true;
      break;
    }
  }
  bool end_shares = false;  // the new entry at l's end uses the copy before it
  if (!placed && pos - k == 0) {
    const uint8_t* lk = k > 0 ? x.key(k - 1) : (cl > 0 ? l.key(cl - 1) : nullptr);
    const uint32_t ll = k > 0 ? x.klen(k - 1) : (cl > 0 ? l.klen(cl - 1) : 0);
    end_shares = lk && same_key(cmp, lk, ll, key, len);
    if (free_l >= BT_LEAF_ENTRY + (end_shares ? 0 : len)) placed = in_l = true;
  }
  if (!placed) return 0;

  // The separator of x becomes its new smallest entry.
  const bool new_first = !in_l && pos == k;
  const uint8_t* sep = new_first ? key : x.key(k);
  const uint32_t sep_len = new_first ? len : x.klen(k), sep_rec = new_first ? rec : x.rec(k);
  if (!separator_replaceable(cmp, g, s, sep, sep_len)) return 0;
  const int mode = in_l ? 0 : new_entry_copy(cmp, x, k, cx, pos, key, len);
  if (!in_l && pos > k && shared(x, pos) && pos < cx && mode != 2) return 0;

  // l: [l's entries] [x's moved entries] [new entry].
  {
    const bool boundary = k > 0 && cl > 0 && same_key(cmp, l.key(cl - 1), l.klen(cl - 1), x.key(0), x.klen(0));
    if (!append_leaf(pins.d[2], P, x, k, boundary, in_l ? (end_shares ? 2 : 1) : 0, key, len, rec))
      return bt_fail(BT_ERR_STRUCTURE, 179);
  }
  if (!replace_separator(pins.d[1], P, s, sep, sep_len, sep_rec) ||
      !build_leaf_with(pins.d[0], P, k, cx, pos, mode, key, len, rec))
    return bt_fail(BT_ERR_STRUCTURE, 179);

  for (int m = 0; m < k; ++m) {
    const int end = cl + m;
    cur_insert(f, lno, end);
    const uint32_t xno = path[0].page;
    each_position(f, [&](int& st, uint32_t& pg, int& sl) {
      if (st != 1 || pg != xno) return;
      if (sl == 0) {
        pg = lno;
        sl = end;
      } else {
        sl--;
      }
    });
  }
  if (in_l) cur_insert(f, lno, cl + k);
  else cur_insert(f, path[0].page, pos - k);
  return 1;
}

// The shortcuts of an insert: in place when the entry fits its leaf, else a
// shift into a sibling (inserts that need no duplicate check only). 1 done, 0
// not taken (nothing changed), -1 failure.
int insert_shortcut(BtCursor* c, const BtPathStep* path, const void* key, int len, uint32_t rec, bool dups) {
  BtFile* f = c->file;
  Pins pins;
  pins.d[0] = pc_get_page(f->pf, path[0].page);
  if (!pins.d[0]) return bt_fail(BT_ERR_READ, 175);
  const NodeRef x{pins.d[0], f->page_size};
  if (!x.leaf() || !checked_canonical(x)) return 0;
  int r = insert_in_place(c, path[0], pins.d[0], key, len, rec, dups);
  if (r == 0 && dups && f->height >= 2) {
    pins.d[1] = pin_node(f, path[1].page, false);
    if (!pins.d[1]) return 0;
    const auto* k = static_cast<const uint8_t*>(key);
    const auto n = static_cast<uint32_t>(len);
    bool no_right = false;
    r = shift_right(c, path, pins, k, n, rec, &no_right);
    if (r == 0 && no_right) r = shift_left(c, path, pins, k, n, rec);
    if (r <= 0) return r;
  }
  if (r != 1) return r;
  if (pins.release_changed() < 0) return bt_fail(BT_ERR_WRITE, 176);
  return 1;
}

int insert_entry(BtCursor* c, const void* key, int len, uint32_t rec, bool dups, const Ent* skip,
                 bool checked) {
  if (c->file->root != 0 && skip == nullptr) {
    BtPathStep path[BT_MAX_HEIGHT];
    int found = 1;
    const BtRecentFind& recent = c->file->recent;
    if (bt_shortcuts && recent.valid && recent.changes == c->file->changes && recent.compare == c->compare &&
        recent.key.size() == static_cast<size_t>(len) &&
        (len == 0 || std::memcmp(recent.key.data(), key, static_cast<size_t>(len)) == 0)) {
      // The find just before met this key nowhere: no entry holds it, and the
      // record address takes the same way down.
      std::copy(recent.path, recent.path + c->file->height, path);
    } else if (bt_descend(c->file, c->compare, key, len, rec, path, &found) < 0) {
      return -1;
    }
    if (found == 0) return bt_fail(BT_ERR_EXISTS, 170);
    if (bt_shortcuts) {
      int r = insert_shortcut(c, path, key, len, rec, dups || checked);
      if (r != 0) return r;
    }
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

}  // namespace btnode

int bt_do_insert(BtCursor* c, const void* key, int len, uint32_t rec, bool dups) {
  return btnode::insert_entry(c, key, len, rec, dups, nullptr, false);
}
