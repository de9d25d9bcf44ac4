// The disk-image kind's operations on names and the volume: listings, status,
// delete, rename, directories, attributes, free space, the label; and the
// operations table kFatImageOps.
#include <cstdio>
#include <cstring>

#include "platform/dos/ascii_case.h"
#include "platform/dos/fat_internal.h"

namespace {

constexpr char kNoName[] = "NO NAME    ";

FatSlot dot_entry(const char* name11, uint32_t cluster, const FatSlot& like) {
  FatSlot e{};
  std::memcpy(e.data(), name11, 11);
  e[11] = DOS_ATTR_DIRECTORY;
  std::memcpy(e.data() + 22, like.data() + 22, 4);  // the time of the directory
  fat_put16(e.data() + 26, cluster);
  return e;
}

int op_ready(Drive& d) { return fat_medium(d); }

int op_list(Drive& d, const std::string& dir, std::vector<DosEntry>* out) {
  out->clear();
  FatVolume& v = *d.image;
  FatPlace p;
  if (int rc = fat_lookup(v, dir, &p)) return rc;
  if (!p.exists) return DOSERR_PATH_NOT_FOUND;
  uint32_t cluster = 0;
  if (int rc = fat_enterable(v, p, &cluster)) return rc;
  std::shared_ptr<const FatListing> l;
  if (int rc = fat_listing(v, cluster, &l)) return rc;
  const FatDir& listing = l->dir;
  std::vector<FatItem> items = l->items;
  if (!p.root) {
    // "." and ".." come first, also where the disk lost them.
    const FatSlot& self = p.dir.slots[p.slot];
    bool dot = !items.empty() && std::strcmp(items[0].name.data(), ".") == 0;
    bool dotdot = items.size() > (dot ? 1u : 0u) && std::strcmp(items[dot ? 1 : 0].name.data(), "..") == 0;
    FatItem one{0, {'.'}}, two{0, {'.', '.'}};
    out->push_back(fat_entry_of(one, dot ? listing.slots[items[0].slot] : dot_entry(".          ", cluster, self)));
    out->push_back(fat_entry_of(two, dotdot ? listing.slots[items[dot ? 1 : 0].slot]
                                            : dot_entry("..         ", p.dir.cluster, self)));
    items.erase(items.begin(), items.begin() + (dot ? 1 : 0) + (dotdot ? 1 : 0));
  }
  for (const FatItem& it : items) {
    if (it.name[0] == '.') continue;  // dots of a damaged directory, or in the root
    out->push_back(fat_entry_of(it, listing.slots[it.slot]));
  }
  return listing.sound ? DOS_OK : DOSERR_READ_FAULT;
}

int op_stat(Drive& d, const std::string& path, DosEntry* out) {
  FatPlace p;
  if (int rc = fat_lookup(*d.image, path, &p)) return rc;
  if (!p.exists) return DOSERR_FILE_NOT_FOUND;
  FatItem item{0, {}};
  std::snprintf(item.name.data(), item.name.size(), "%s", ascii_upper(p.name).c_str());
  if (p.root) {
    *out = DosEntry{};
    out->name = item.name;
    out->attr = DOS_ATTR_DIRECTORY;
    return DOS_OK;
  }
  *out = fat_entry_of(item, p.dir.slots[p.slot]);
  return DOS_OK;
}

int op_remove(Drive& d, const std::string& path) {
  FatVolume& v = *d.image;
  FatPlace p;
  if (int rc = fat_lookup(v, path, &p)) return rc;
  if (!p.exists) return DOSERR_FILE_NOT_FOUND;
  if (p.root) return DOSERR_ACCESS_DENIED;
  const FatSlot e = p.dir.slots[p.slot];
  if (fat_entry_is_dir(e.data())) return DOSERR_ACCESS_DENIED;
  if (v.readonly) return DOSERR_WRITE_PROTECT;
  if ((e[11] & DOS_ATTR_READONLY) || fat_is_open(v, fat_slot_offset(v, p.dir, p.slot))) return DOSERR_ACCESS_DENIED;
  std::vector<uint32_t> chain;
  bool sound = true;
  fat_chain(v, fat_entry_cluster(e.data()), &chain, &sound);
  fat_release(v, chain, 0);
  return fat_finish(v, fat_delete_slot(v, p.dir, p.slot));
}

// A directory moved to another parent: its ".." names the new one.
int set_parent(FatVolume& v, uint32_t cluster, uint32_t parent) {
  if (!fat_cluster_ok(v, cluster)) return DOS_OK;
  uint64_t at = fat_cluster_offset(v, cluster) + 32;
  FatSlot e{};
  if (int rc = fat_read_at(v, at, e.data(), e.size())) return rc;
  if (std::memcmp(e.data(), "..         ", 11) != 0) return DOS_OK;
  fat_put16(e.data() + 26, parent);
  return fat_write_at(v, at, e.data(), e.size());
}

int op_rename(Drive& d, const std::string& from, const std::string& to) {
  FatVolume& v = *d.image;
  FatPlace a, b;
  if (int rc = fat_lookup(v, from, &a)) return rc;
  if (!a.exists) return DOSERR_FILE_NOT_FOUND;
  if (a.root) return DOSERR_ACCESS_DENIED;
  if (int rc = fat_lookup(v, to, &b)) return rc;
  if (b.exists) return DOSERR_ACCESS_DENIED;
  if (v.readonly) return DOSERR_WRITE_PROTECT;
  FatSlot e = a.dir.slots[a.slot];
  bool dir = fat_entry_is_dir(e.data());
  std::string uf = ascii_upper(from), ut = ascii_upper(to);
  if (dir && ut.size() > uf.size() && ut.compare(0, uf.size(), uf) == 0 && ut[uf.size()] == '\\')
    return DOSERR_ACCESS_DENIED;  // into itself
  uint8_t name11[11];
  fat_name11(b.name, name11);
  bool same_name = std::memcmp(name11, e.data(), 11) == 0;
  uint64_t old_at = fat_slot_offset(v, a.dir, a.slot);
  if (a.dir.cluster == b.dir.cluster) {
    // In place; a long name of the old 8.3 name goes with it.
    int rc = DOS_OK;
    if (!same_name) {
      for (size_t i = fat_long_name_start(a.dir, a.slot); i < a.slot && rc == DOS_OK; ++i) {
        FatSlot gone = a.dir.slots[i];
        gone[0] = 0xE5;
        rc = fat_put_slot(v, a.dir, i, gone);
      }
      std::memcpy(e.data(), name11, 11);
      if (rc == DOS_OK) rc = fat_put_slot(v, a.dir, a.slot, e);
    }
    return fat_finish(v, rc);
  }
  // To another directory: the long name moves along when the name stays and
  // there is room for it.
  size_t start = same_name ? fat_long_name_start(a.dir, a.slot) : a.slot;
  size_t run = a.slot - start + 1;
  size_t first = 0;
  int rc = fat_free_slots(v, b.dir, run, name11, &first);
  if (rc == DOSERR_ACCESS_DENIED && run > 1) {
    run = 1;
    start = a.slot;
    rc = fat_free_slots(v, b.dir, 1, name11, &first);
  }
  if (rc != DOS_OK) return fat_finish(v, rc);
  std::memcpy(e.data(), name11, 11);
  for (size_t k = 0; k + 1 < run && rc == DOS_OK; ++k) rc = fat_put_slot(v, b.dir, first + k, a.dir.slots[start + k]);
  if (rc == DOS_OK) rc = fat_put_slot(v, b.dir, first + run - 1, e);
  if (rc == DOS_OK && dir) rc = set_parent(v, fat_entry_cluster(e.data()), b.dir.cluster);
  if (rc == DOS_OK) rc = fat_delete_slot(v, a.dir, a.slot);
  if (rc == DOS_OK) fat_entry_moved(v, old_at, fat_slot_offset(v, b.dir, first + run - 1));
  return fat_finish(v, rc);
}

int op_mkdir(Drive& d, const std::string& path) {
  if (path == "\\") return DOSERR_ACCESS_DENIED;
  FatVolume& v = *d.image;
  FatPlace p;
  if (int rc = fat_lookup(v, path, &p)) return rc;
  if (p.exists) return DOSERR_ACCESS_DENIED;
  if (v.readonly) return DOSERR_WRITE_PROTECT;
  // Its own first cluster, then the slot in the parent (which may take another).
  uint32_t c = 0;
  if (fat_take(v, &c) != DOS_OK) return fat_finish(v, DOSERR_ACCESS_DENIED);
  uint8_t name11[11];
  fat_name11(p.name, name11);
  size_t slot = 0;
  int rc = fat_free_slots(v, p.dir, 1, name11, &slot);
  if (rc != DOS_OK) {
    fat_set(v, c, 0);
    return fat_finish(v, rc);
  }
  FatSlot e = fat_new_entry(name11, DOS_ATTR_DIRECTORY);
  fat_put16(e.data() + 26, c);
  rc = fat_zero_at(v, fat_cluster_offset(v, c), v.g.cluster_bytes);
  FatSlot dots[2] = {dot_entry(".          ", c, e), dot_entry("..         ", p.dir.cluster, e)};
  if (rc == DOS_OK) rc = fat_write_at(v, fat_cluster_offset(v, c), dots, sizeof dots);
  if (rc == DOS_OK) rc = fat_put_slot(v, p.dir, slot, e);
  if (rc != DOS_OK) fat_set(v, c, 0);
  return fat_finish(v, rc);
}

int op_rmdir(Drive& d, const std::string& path) {
  if (path == "\\") return DOSERR_ACCESS_DENIED;
  FatVolume& v = *d.image;
  FatPlace p;
  if (int rc = fat_lookup(v, path, &p)) return rc;
  if (!p.exists || !fat_entry_is_dir(p.dir.slots[p.slot].data())) return DOSERR_PATH_NOT_FOUND;
  if (v.readonly) return DOSERR_WRITE_PROTECT;
  uint32_t cluster = 0;
  if (int rc = fat_enterable(v, p, &cluster)) return rc;
  FatDir inside;
  if (int rc = fat_read_dir(v, cluster, &inside)) return rc;
  if (!inside.sound) return DOSERR_READ_FAULT;
  std::vector<FatItem> items;
  size_t label = 0;
  fat_items(inside, &items, &label);
  for (const FatItem& it : items) {
    if (it.name[0] != '.') return DOSERR_ACCESS_DENIED;  // not empty
  }
  fat_release(v, inside.chain, 0);
  return fat_finish(v, fat_delete_slot(v, p.dir, p.slot));
}

int op_set_attr(Drive& d, const std::string& path, unsigned attr) {
  if (path == "\\") return DOSERR_ACCESS_DENIED;
  FatVolume& v = *d.image;
  FatPlace p;
  if (int rc = fat_lookup(v, path, &p)) return rc;
  if (!p.exists) return DOSERR_FILE_NOT_FOUND;
  if (v.readonly) return DOSERR_WRITE_PROTECT;
  FatSlot e = p.dir.slots[p.slot];
  const unsigned settable = DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE;
  e[11] = static_cast<uint8_t>((e[11] & ~settable) | (attr & settable));
  return fat_finish(v, fat_put_slot(v, p.dir, p.slot, e));
}

int op_free_space(Drive& d, DosFreeSpace* out) {
  const FatVolume& v = *d.image;
  out->bytes_per_sector = static_cast<uint16_t>(v.g.sector);
  out->sectors_per_cluster = static_cast<uint16_t>(v.g.per_cluster);
  out->total_clusters = static_cast<uint16_t>(v.g.clusters);
  out->free_clusters = static_cast<uint16_t>(fat_free_count(v));
  return DOS_OK;
}

int op_get_volume(Drive& d, char label[12], uint32_t* serial, bool* has_serial) {
  FatVolume& v = *d.image;
  std::shared_ptr<const FatListing> root;
  if (int rc = fat_listing(v, 0, &root)) return rc;
  label[0] = '\0';
  if (root->label != SIZE_MAX) {
    std::memcpy(label, root->dir.slots[root->label].data(), 11);
    if (static_cast<uint8_t>(label[0]) == 0x05) label[0] = static_cast<char>(0xE5);
    for (int i = 0; i < 11; ++i) {
      if (label[i] == '\0') label[i] = ' ';
    }
    label[11] = '\0';
  }
  *has_serial = v.g.ext_signature != 0;
  *serial = v.g.serial;
  return DOS_OK;
}

int op_set_volume(Drive& d, const char* label) {
  FatVolume& v = *d.image;
  if (v.readonly) return DOSERR_WRITE_PROTECT;
  char padded[12];
  bool give = label && *label;
  if (give) {
    for (const char* c = label; *c; ++c) {
      if (!fat_label_char_ok(static_cast<unsigned char>(*c))) return DOSERR_ACCESS_DENIED;  // as LABEL refuses it
    }
    std::snprintf(padded, sizeof padded, "%-11.11s", label);
  }
  FatDir root;
  if (int rc = fat_read_dir(v, 0, &root)) return rc;
  std::vector<FatItem> items;
  size_t slot = 0;
  fat_items(root, &items, &slot);
  int rc = DOS_OK;
  if (give && slot != SIZE_MAX) {
    FatSlot e = root.slots[slot];
    std::memcpy(e.data(), padded, 11);
    fat_stamp(e.data());
    rc = fat_put_slot(v, root, slot, e);
  } else if (give) {
    size_t at = 0;
    rc = fat_free_slots(v, root, 1, reinterpret_cast<const uint8_t*>(padded), &at);
    if (rc == DOS_OK) rc = fat_put_slot(v, root, at, fat_new_entry(reinterpret_cast<const uint8_t*>(padded), DOS_ATTR_VOLUME));
  } else if (slot != SIZE_MAX) {
    FatSlot e = root.slots[slot];
    e[0] = 0xE5;  // a label has no long name
    rc = fat_put_slot(v, root, slot, e);
  }
  if (rc == DOS_OK && v.g.ext_signature == 0x29) {
    // The boot record's copy of the label follows the root's.
    const char* copy = give ? padded : kNoName;
    rc = fat_write_at(v, 43, copy, 11);
    if (rc == DOS_OK) std::memcpy(v.boot.data() + 43, copy, 11);
  }
  return fat_finish(v, rc);
}

int op_host_path(Drive&, const std::string&, std::string*) {
  return DOSERR_ACCESS_DENIED;  // a file inside an image has no host path
}

int op_medium(Drive& d, DosMedium* out) {
  const FatVolume& v = *d.image;
  out->cmos = fat_cmos_type_of_size(v.bytes);
  out->fat12 = !v.g.fat16;
  return DOS_OK;
}

}  // namespace

const DriveOps kFatImageOps = {
    op_ready,        fat_op_open,     fat_op_read,    fat_op_write,  fat_op_seek,   fat_op_truncate,
    fat_op_commit,   fat_op_close,     fat_op_get_time, fat_op_set_time, op_list,   op_stat,
    op_remove,       op_rename,        op_mkdir,       op_rmdir,      op_set_attr,   op_free_space,
    op_get_volume,   op_set_volume,    op_host_path,   op_medium,
};
