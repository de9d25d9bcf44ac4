// The disk-image kind's open files: opening and creating, reading and writing
// through the cluster chain, seeking, truncating, times, closing.
#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "platform/dos/fat_internal.h"

// One open file, shared by the handles open on it.
struct FatNode {
  uint64_t entry = 0;            // offset of its directory entry in the image
  uint32_t size = 0;
  std::vector<uint32_t> chain;   // its clusters
  bool sound = true;             // false: the chain broke after those
  bool time_set = false;         // a time was given: writing keeps it
};

namespace {

struct FatOpen {
  bool used = false;
  std::shared_ptr<FatVolume> vol;  // the disk it was opened on
  std::shared_ptr<FatNode> node;
  uint64_t pos = 0;
};

std::vector<FatOpen>& opens() {
  static auto* table = new std::vector<FatOpen>;  // never destroyed: reached from the clean-up at exit
  return *table;
}

// The handle's open file, on the disk that is in the drive now; "General
// failure" when the disk was changed since it was opened.
int handle_of(Drive& d, const DosFileRef& f, FatOpen** out) {
  auto& t = opens();
  if (f.fd < 0 || static_cast<size_t>(f.fd) >= t.size() || !t[static_cast<size_t>(f.fd)].used) return DOSERR_BAD_HANDLE;
  FatOpen& o = t[static_cast<size_t>(f.fd)];
  if (int rc = fat_medium(d)) return rc;
  if (d.image != o.vol) return DOSERR_GENERAL_FAILURE;
  *out = &o;
  return DOS_OK;
}

int attach(const std::shared_ptr<FatVolume>& vp, uint64_t entry, const FatSlot& e, DosFileRef* f) {
  FatVolume& v = *vp;
  std::shared_ptr<FatNode> node;
  auto it = v.open.find(entry);
  if (it != v.open.end()) node = it->second.lock();
  if (!node) {
    node = std::make_shared<FatNode>();
    node->entry = entry;
    node->size = fat_entry_size(e.data());
    fat_chain(v, fat_entry_cluster(e.data()), &node->chain, &node->sound);
    v.open[entry] = node;
  }
  auto& t = opens();
  size_t i = 0;
  while (i < t.size() && t[i].used) ++i;
  if (i == t.size()) t.emplace_back();
  t[i] = FatOpen{true, vp, node, 0};
  f->fd = static_cast<int>(i);
  return DOS_OK;
}

// Writes the node's size and first cluster into its entry, with the archive bit
// and, unless a time was given, the current time.
int write_entry(FatVolume& v, FatNode& n) {
  FatSlot e{};
  if (int rc = fat_read_at(v, n.entry, e.data(), e.size())) return rc;
  fat_put16(e.data() + 26, n.chain.empty() ? 0 : n.chain[0]);
  fat_put32(e.data() + 28, n.size);
  e[11] |= DOS_ATTR_ARCHIVE;
  if (!n.time_set) fat_stamp(e.data());
  return fat_write_at(v, n.entry, e.data(), e.size());
}

size_t clusters_for(const FatVolume& v, uint64_t bytes) {
  return static_cast<size_t>((bytes + v.g.cluster_bytes - 1) / v.g.cluster_bytes);
}

// Makes the chain hold clusters for bytes bytes, as far as free clusters go.
// DOSERR_DISK_FULL when they ran out; DOSERR_WRITE_FAULT when the chain is
// broken short of it (it cannot be extended).
int grow(FatVolume& v, FatNode& n, uint64_t bytes) {
  size_t need = clusters_for(v, bytes);
  if (n.chain.size() >= need) return DOS_OK;
  if (!n.sound) return DOSERR_WRITE_FAULT;
  while (n.chain.size() < need) {
    uint32_t c = 0;
    if (int rc = fat_take(v, &c)) return rc;
    if (!n.chain.empty()) fat_set(v, n.chain.back(), c);
    n.chain.push_back(c);
  }
  return DOS_OK;
}

// Cuts the chain to the clusters the size needs (writing rule 2).
void trim(FatVolume& v, FatNode& n) {
  size_t need = clusters_for(v, n.size);
  if (n.chain.size() <= need) return;
  fat_release(v, n.chain, need);
  n.chain.resize(need);
}

// Moves bytes between the file at offset and buf through the chain, a run of
// adjacent clusters at a time. The range lies inside the chain.
template <typename Io>
int transfer(FatVolume& v, FatNode& n, uint64_t offset, size_t count, Io io) {
  uint64_t cb = v.g.cluster_bytes;
  size_t done = 0;
  while (done < count) {
    uint64_t at = offset + done;
    size_t idx = static_cast<size_t>(at / cb);
    uint64_t in = at % cb;
    size_t run = 1;
    while (idx + run < n.chain.size() && n.chain[idx + run] == n.chain[idx + run - 1] + 1 && run * cb - in < count - done)
      ++run;
    size_t len = static_cast<size_t>(std::min<uint64_t>(count - done, run * cb - in));
    if (int rc = io(fat_cluster_offset(v, n.chain[idx]) + in, done, len)) return rc;
    done += len;
  }
  return DOS_OK;
}

}  // namespace

bool fat_is_open(FatVolume& v, uint64_t entry) {
  auto it = v.open.find(entry);
  if (it == v.open.end()) return false;
  if (!it->second.expired()) return true;
  v.open.erase(it);
  return false;
}

void fat_entry_moved(FatVolume& v, uint64_t from, uint64_t to) {
  auto it = v.open.find(from);
  if (it == v.open.end()) return;
  if (auto node = it->second.lock()) {
    node->entry = to;
    v.open[to] = node;
  }
  v.open.erase(from);
}

int fat_op_open(Drive& d, const std::string& path, unsigned access, int disposition, unsigned attr,
                DosFileRef* f) {
  if (path == "\\") return DOSERR_ACCESS_DENIED;
  FatVolume& v = *d.image;
  FatPlace p;
  if (int rc = fat_lookup(v, path, &p)) return rc;
  FatSlot e{};
  if (p.exists) {
    e = p.dir.slots[p.slot];
    if (fat_entry_is_dir(e.data())) return DOSERR_ACCESS_DENIED;
  }
  if (disposition == DOS_OPEN_EXISTING) {
    if (!p.exists) return DOSERR_FILE_NOT_FOUND;
    if (access != DOS_READ && (e[11] & DOS_ATTR_READONLY)) return DOSERR_ACCESS_DENIED;
    return attach(d.image, fat_slot_offset(v, p.dir, p.slot), e, f);
  }
  if (p.exists && disposition == DOS_OPEN_CREATE_NEW) return DOSERR_FILE_EXISTS;
  if (v.readonly) return DOSERR_WRITE_PROTECT;
  if (p.exists && (e[11] & DOS_ATTR_READONLY)) return DOSERR_ACCESS_DENIED;
  uint8_t keep = static_cast<uint8_t>((attr & (DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM)) | DOS_ATTR_ARCHIVE);
  uint64_t at = 0;
  int rc = DOS_OK;
  if (p.exists) {
    // An existing file is emptied, also for the handles open on it.
    at = fat_slot_offset(v, p.dir, p.slot);
    std::vector<uint32_t> chain;
    bool sound = true;
    fat_chain(v, fat_entry_cluster(e.data()), &chain, &sound);
    fat_release(v, chain, 0);
    auto it = v.open.find(at);
    if (auto node = it == v.open.end() ? nullptr : it->second.lock()) {
      node->chain.clear();
      node->sound = true;
      node->size = 0;
    }
    fat_put16(e.data() + 26, 0);
    fat_put32(e.data() + 28, 0);
    e[11] = static_cast<uint8_t>((e[11] & 0xC0) | keep);
    fat_stamp(e.data());
    rc = fat_put_slot(v, p.dir, p.slot, e);
  } else {
    uint8_t name11[11];
    fat_name11(p.name, name11);
    size_t slot = 0;
    rc = fat_free_slots(v, p.dir, 1, name11, &slot);
    if (rc == DOS_OK) {
      e = fat_new_entry(name11, keep);
      at = fat_slot_offset(v, p.dir, slot);
      rc = fat_put_slot(v, p.dir, slot, e);
    }
  }
  rc = fat_finish(v, rc);
  if (rc != DOS_OK) return rc;
  return attach(d.image, at, e, f);
}

int fat_op_read(Drive& d, DosFileRef& f, void* buf, size_t count, size_t* done) {
  *done = 0;
  FatOpen* o = nullptr;
  if (int rc = handle_of(d, f, &o)) return rc;
  FatVolume& v = *o->vol;
  FatNode& n = *o->node;
  if (o->pos >= n.size) return DOS_OK;
  size_t want = static_cast<size_t>(std::min<uint64_t>(count, n.size - o->pos));
  // What the chain holds is read; the rest of the file lies in its damage.
  uint64_t held = uint64_t{n.chain.size()} * v.g.cluster_bytes;
  size_t sound = o->pos >= held ? 0 : static_cast<size_t>(std::min<uint64_t>(want, held - o->pos));
  if (sound == 0) return DOSERR_READ_FAULT;
  auto* out = static_cast<uint8_t*>(buf);
  int rc = transfer(v, n, o->pos, sound, [&](uint64_t at, size_t from, size_t len) {
    int r = fat_read_at(v, at, out + from, len);
    if (r == DOS_OK) *done = from + len;
    return r;
  });
  o->pos += *done;
  return *done > 0 ? DOS_OK : rc;
}

int fat_op_write(Drive& d, DosFileRef& f, const void* buf, size_t count, size_t* done) {
  *done = 0;
  FatOpen* o = nullptr;
  if (int rc = handle_of(d, f, &o)) return rc;
  FatVolume& v = *o->vol;
  FatNode& n = *o->node;
  if (v.readonly) return DOSERR_WRITE_PROTECT;
  uint64_t pos = o->pos;
  if (pos >= 0xFFFFFFFFu) return DOSERR_DISK_FULL;
  size_t allowed = static_cast<size_t>(std::min<uint64_t>(count, 0xFFFFFFFFu - pos));  // a file holds under 4 GB
  int rc = grow(v, n, pos + allowed);
  uint64_t held = uint64_t{n.chain.size()} * v.g.cluster_bytes;
  size_t fits = pos >= held ? 0 : static_cast<size_t>(std::min<uint64_t>(allowed, held - pos));
  int io = DOS_OK;
  if (fits > 0 && pos > n.size) {
    // The gap between the old end and the new data reads as zeros.
    io = transfer(v, n, n.size, static_cast<size_t>(pos - n.size),
                  [&](uint64_t at, size_t, size_t len) { return fat_zero_at(v, at, len); });
  }
  const auto* in = static_cast<const uint8_t*>(buf);
  if (io == DOS_OK && fits > 0) {
    io = transfer(v, n, pos, fits, [&](uint64_t at, size_t from, size_t len) {
      int r = fat_write_at(v, at, in + from, len);
      if (r == DOS_OK) *done = from + len;
      return r;
    });
  }
  if (*done > 0) n.size = std::max<uint32_t>(n.size, static_cast<uint32_t>(pos + *done));
  o->pos += *done;
  trim(v, n);
  int entry = write_entry(v, n);
  if (io == DOS_OK) io = entry;
  rc = fat_finish(v, io != DOS_OK ? io : rc);
  if (rc == DOS_OK && *done < count) rc = DOSERR_DISK_FULL;
  return rc;
}

int fat_op_seek(Drive& d, DosFileRef& f, int64_t offset, int origin, uint64_t* position) {
  FatOpen* o = nullptr;
  if (int rc = handle_of(d, f, &o)) return rc;
  int64_t base = origin == DOS_SEEK_SET ? 0 : origin == DOS_SEEK_CUR ? static_cast<int64_t>(o->pos) : o->node->size;
  int64_t to = base + offset;
  if (to < 0) return DOSERR_SEEK;
  o->pos = static_cast<uint64_t>(to);
  *position = o->pos;
  return DOS_OK;
}

int fat_op_truncate(Drive& d, DosFileRef& f) {
  FatOpen* o = nullptr;
  if (int rc = handle_of(d, f, &o)) return rc;
  FatVolume& v = *o->vol;
  FatNode& n = *o->node;
  if (v.readonly) return DOSERR_WRITE_PROTECT;
  if (o->pos > 0xFFFFFFFFu) return DOSERR_DISK_FULL;
  int rc = DOS_OK;
  if (o->pos > n.size) {
    rc = grow(v, n, o->pos);
    if (rc == DOS_OK) {
      rc = transfer(v, n, n.size, static_cast<size_t>(o->pos - n.size),
                    [&](uint64_t at, size_t, size_t len) { return fat_zero_at(v, at, len); });
    }
    if (rc == DOS_OK) n.size = static_cast<uint32_t>(o->pos);
  } else {
    n.size = static_cast<uint32_t>(o->pos);
  }
  trim(v, n);
  int entry = write_entry(v, n);
  return fat_finish(v, rc != DOS_OK ? rc : entry);
}

int fat_op_commit(Drive& d, DosFileRef& f) {
  FatOpen* o = nullptr;
  if (int rc = handle_of(d, f, &o)) return rc;
  if (o->vol->readonly) return DOS_OK;
  ::fsync(o->vol->fd);  // everything is written already; this puts it on the medium
  return DOS_OK;
}

int fat_op_close(Drive& d, DosFileRef& f, bool written) {
  auto& t = opens();
  if (f.fd < 0 || static_cast<size_t>(f.fd) >= t.size() || !t[static_cast<size_t>(f.fd)].used) return DOSERR_BAD_HANDLE;
  FatOpen o = std::move(t[static_cast<size_t>(f.fd)]);
  t[static_cast<size_t>(f.fd)] = FatOpen{};
  f.fd = -1;
  int rc = DOS_OK;
  if (written && !o.vol->readonly && fat_medium(d) == DOS_OK && d.image == o.vol) {
    // A written file gets its archive bit, as DOS sets it.
    FatVolume& v = *o.vol;
    FatSlot e{};
    rc = fat_read_at(v, o.node->entry, e.data(), e.size());
    if (rc == DOS_OK && !(e[11] & DOS_ATTR_ARCHIVE)) {
      e[11] |= DOS_ATTR_ARCHIVE;
      rc = fat_finish(v, fat_write_at(v, o.node->entry, e.data(), e.size()));
    }
  }
  uint64_t entry = o.node->entry;
  std::shared_ptr<FatVolume> vol = o.vol;
  o = FatOpen{};
  fat_is_open(*vol, entry);  // forgets the file when this was its last handle
  return rc;
}

int fat_op_get_time(Drive& d, DosFileRef& f, uint16_t* time, uint16_t* date) {
  FatOpen* o = nullptr;
  if (int rc = handle_of(d, f, &o)) return rc;
  FatSlot e{};
  if (int rc = fat_read_at(*o->vol, o->node->entry, e.data(), e.size())) return rc;
  *time = static_cast<uint16_t>(fat_get16(e.data() + 22));
  *date = static_cast<uint16_t>(fat_get16(e.data() + 24));
  return DOS_OK;
}

int fat_op_set_time(Drive& d, DosFileRef& f, uint16_t time, uint16_t date) {
  FatOpen* o = nullptr;
  if (int rc = handle_of(d, f, &o)) return rc;
  FatVolume& v = *o->vol;
  if (v.readonly) return DOSERR_WRITE_PROTECT;
  FatSlot e{};
  if (int rc = fat_read_at(v, o->node->entry, e.data(), e.size())) return rc;
  fat_put16(e.data() + 22, time);
  fat_put16(e.data() + 24, date);
  o->node->time_set = true;
  return fat_finish(v, fat_write_at(v, o->node->entry, e.data(), e.size()));
}
