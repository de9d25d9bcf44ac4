// Index file deletes (merging below three quarters, root shrink, deletes made in
// place) and replace (all checks before any change).
#include "engine/btree_node.h"

namespace btnode {
namespace {

// ---- delete --------------------------------------------------------------------

int leaf_pair_size(const Op& op, const Node* a, const Node* b) {
  int size = BT_NODE_HEADER + static_cast<int>(a->e.size() + b->e.size()) * BT_LEAF_ENTRY +
             op.heap_bytes(a) + op.heap_bytes(b);
  // A key equal on both sides of the seam is stored once after the merge. Leaves of 10 and 12
  // entries with 200 and 240 heap bytes need 16 + 22 * 8 + 440 = 632, or 612 if a 20-byte key
  // meets its equal.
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
    // b's first entry had no left neighbour in its own page, so its share flag must be set anew
    // against a's last entry.
    if (first > 0 && first < a->e.size()) a->e[first].share = op.eq(a->e[first - 1], a->e[first]);
    cur_move(op.f, b->no, 0, a->no, base);
  } else {
    Ent s;
    if (!(a->e.empty() && b->e.empty())) {
      // Joining two internal pages turns b's leftmost child into an ordinary one, which needs a
      // separator: the smallest entry under it. It costs one more table entry, plus its key unless
      // a neighbour has an equal key to share.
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
    // x was merged into l and is gone, so its separator goes too. x and s then move on to l, so
    // that entry s + 1 is again the right neighbour.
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
  if (!n.leaf() || !checked_canonical(n) || count < 2 || i < 0 || i >= count) {
    pc_release_unchanged(d);
    return 0;
  }
  uint32_t off = n.koff(i), len = n.klen(i);
  // Equal keys stand next to each other, so comparing offset and length with both neighbours finds
  // a shared copy, whose bytes must stay for the other entry.
  bool shared = (i > 0 && n.koff(i - 1) == off && n.klen(i - 1) == len) ||
                (i + 1 < count && n.koff(i + 1) == off && n.klen(i + 1) == len);
  uint32_t heap = n.heap();
  uint32_t used_after = BT_NODE_HEADER + static_cast<uint32_t>(count - 1) * BT_LEAF_ENTRY + (P - heap) -
                        (shared ? 0 : len);
  // A 1024-byte page has a limit of (3072 - 48) / 4 = 756 bytes; below it the leaf might have to
  // merge, which the general procedure decides. A root leaf has no neighbours, so the limit does
  // not apply.
  if (f->height > 1 && used_after < (3 * P - 48) / 4) {
    pc_release_unchanged(d);
    return 0;
  }
  if (!shared) {
    // Keys lie in entry order, so those of entries before i sit below off and slide up by len to
    // close the gap. With heap 900, off 960 and len 20, bytes 900 to 959 move to 920 and the heap
    // start becomes 920.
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

// Deletes one exact entry. The leaf changes first, then the loop climbs the search path with two
// facts: freed, a child page that vanished and must be unlinked from its parent, and lost, that
// the parent lost a child and may itself merge.
int delete_entry(BtCursor* c, const void* key, int len, uint32_t rec) {
  Op op(c);
  BtFile* f = op.f;
  if (f->root == 0) return bt_fail(BT_ERR_EMPTY, 190);
  int found = 1;
  if (bt_descend(f, op.cmp, key, len, rec, op.path, &found) < 0) return -1;
  if (found != 0) return bt_fail(BT_ERR_NOT_FOUND, 191);
  int quick = bt_shortcuts ? delete_in_place(c, op.path[0]) : 0;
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
      // The leftmost child has no separator, so entry 0's child takes its place and that separator
      // goes. If there are no entries, the page has no child left and is freed in turn.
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
    // No fill test is needed, as try_merge compares the joint size with the threshold. The top
    // level has no parent and is left to the loop below.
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
  // A root without separators has a single child, which becomes the root; this repeats while the
  // new root is in the same state.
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
}  // namespace btnode

using namespace btnode;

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
  // The new entry is looked up before anything changes: this detects an equal entry already
  // present and tells which leaf the new one belongs to.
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
  // With two leaves involved, npath is not used for the insert, because the delete may merge or
  // free pages on it.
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
  // Removing the old slot shifts later ones down: with the old entry at 2 and the insertion point
  // at 5, the new one goes to 4.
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
