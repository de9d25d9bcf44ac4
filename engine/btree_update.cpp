// Index file inserts: shifts into siblings before a split, byte-balanced splits,
// separators added level by level, root growth, and inserts made in place.
// Separators are placed by position: a page's separator goes right
// after the separator (or leftmost-child place) of the page before it on its
// level, so no key of another family is ever compared to place one.
#include <cstdlib>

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

}  // namespace btnode

int bt_do_insert(BtCursor* c, const void* key, int len, uint32_t rec, bool dups) {
  return btnode::insert_entry(c, key, len, rec, dups, nullptr, false);
}
