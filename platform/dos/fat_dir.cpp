// The disk-image kind's directories: reading their slots, the entries they
// show and the names they show under, paths, long-name runs, and the slots the
// writer takes and frees.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unordered_map>
#include <unordered_set>

#include "platform/dos/ascii_case.h"
#include "platform/dos/fat_internal.h"

namespace {

constexpr size_t kMaxDirSlots = 65536;  // the most entries a FAT directory holds
constexpr size_t kCachedDirs = 32;      // directories kept read while nothing changes
constexpr uint8_t kLongName = 0x0F;

bool is_long_name(const FatSlot& e) { return (e[11] & 0x3F) == kLongName; }

// The stored name as text: "NAME.EXT" without the padding, the byte 05h at the
// start standing for E5h. "." and ".." of a subdirectory come as they are.
std::string stored_name(const FatSlot& e) {
  std::string name(reinterpret_cast<const char*>(e.data()), 8);
  std::string ext(reinterpret_cast<const char*>(e.data()) + 8, 3);
  if (static_cast<uint8_t>(name[0]) == 0x05) name[0] = static_cast<char>(0xE5);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  while (!ext.empty() && ext.back() == ' ') ext.pop_back();
  return ext.empty() ? name : name + "." + ext;
}

bool is_dot(const FatSlot& e, const char* dot11) { return std::memcmp(e.data(), dot11, 11) == 0; }

}  // namespace

int fat_read_dir(FatVolume& v, uint32_t cluster, FatDir* out) {
  *out = FatDir{};
  out->cluster = cluster;
  std::vector<uint8_t> buf;
  if (cluster == 0) {
    buf.assign(size_t{v.g.root_entries} * 32, 0);
    if (int rc = fat_read_at(v, uint64_t{v.g.root_sector} * v.g.sector, buf.data(), buf.size())) return rc;
  } else {
    bool sound = true;
    fat_chain(v, cluster, &out->chain, &sound);
    out->sound = sound;
    size_t per = v.g.cluster_bytes / 32;
    if (out->chain.size() * per > kMaxDirSlots) {
      out->chain.resize(kMaxDirSlots / per);  // longer than any directory: damage
      out->sound = false;
    }
    buf.assign(out->chain.size() * v.g.cluster_bytes, 0);
    for (size_t i = 0; i < out->chain.size(); ++i) {
      uint8_t* at = buf.data() + i * v.g.cluster_bytes;
      if (int rc = fat_read_at(v, fat_cluster_offset(v, out->chain[i]), at, v.g.cluster_bytes)) return rc;
    }
  }
  out->slots.resize(buf.size() / 32);
  for (size_t i = 0; i < out->slots.size(); ++i) std::memcpy(out->slots[i].data(), buf.data() + i * 32, 32);
  return DOS_OK;
}

uint64_t fat_slot_offset(const FatVolume& v, const FatDir& d, size_t slot) {
  if (d.cluster == 0) return uint64_t{v.g.root_sector} * v.g.sector + uint64_t{slot} * 32;
  size_t per = v.g.cluster_bytes / 32;
  return fat_cluster_offset(v, d.chain[slot / per]) + uint64_t{slot % per} * 32;
}

void fat_items(const FatDir& d, std::vector<FatItem>* out, size_t* label) {
  out->clear();
  *label = SIZE_MAX;
  std::vector<std::pair<size_t, std::string>> found;
  bool plain = true;  // every name is its own DOS name
  std::unordered_set<std::string> upper;
  for (size_t i = 0; i < d.slots.size(); ++i) {
    const FatSlot& e = d.slots[i];
    if (e[0] == 0x00) break;
    if (e[0] == 0xE5 || is_long_name(e)) continue;
    if (e[11] & DOS_ATTR_VOLUME) {
      if (d.cluster == 0 && *label == SIZE_MAX) *label = i;
      continue;
    }
    if (d.cluster != 0 && (is_dot(e, ".          ") || is_dot(e, "..         "))) {
      FatItem item{i, {}};
      std::snprintf(item.name.data(), item.name.size(), "%s", e[1] == '.' ? ".." : ".");
      out->push_back(item);
      continue;
    }
    std::string name = stored_name(e);
    if (!dos_host_name_is_83(name) || dos_device_number(name) != DOS_DEV_NONE || !upper.insert(ascii_upper(name)).second)
      plain = false;
    found.emplace_back(i, std::move(name));
  }
  std::unordered_map<std::string, DosName> shown;
  if (!plain) {
    // Names DOS cannot be given are shown under aliases made from the names
    // of the directory, as a folder's host names are.
    std::vector<std::string> sorted;
    for (const auto& f : found) sorted.push_back(f.second);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<DosName> dos;
    dos_assign_names(sorted, &dos);
    for (size_t i = 0; i < sorted.size(); ++i) shown.emplace(sorted[i], dos[i]);
  }
  std::unordered_set<std::string> given;
  for (const auto& [slot, name] : found) {
    if (!given.insert(name).second) continue;  // a second entry of one stored name
    FatItem item{slot, {}};
    if (plain) {
      std::snprintf(item.name.data(), item.name.size(), "%s", ascii_upper(name).c_str());
    } else {
      item.name = shown[name];
    }
    out->push_back(item);
  }
  // The dots first, then the entries in directory order.
  std::stable_partition(out->begin(), out->end(), [](const FatItem& it) { return it.name[0] == '.'; });
}

DosEntry fat_entry_of(const FatItem& item, const FatSlot& e) {
  DosEntry out;
  out.name = item.name;
  out.attr = static_cast<uint8_t>(e[11] & 0x3F);
  out.time = static_cast<uint16_t>(fat_get16(e.data() + 22));
  out.date = static_cast<uint16_t>(fat_get16(e.data() + 24));
  out.size = fat_entry_is_dir(e.data()) ? 0 : fat_entry_size(e.data());
  return out;
}

int fat_listing(FatVolume& v, uint32_t cluster, std::shared_ptr<const FatListing>* out) {
  if (v.listed_at != v.changes) {
    v.listings.clear();
    v.listed_at = v.changes;
  }
  auto it = v.listings.find(cluster);
  if (it != v.listings.end()) {
    *out = it->second;
    return DOS_OK;
  }
  auto l = std::make_shared<FatListing>();
  if (int rc = fat_read_dir(v, cluster, &l->dir)) return rc;
  fat_items(l->dir, &l->items, &l->label);
  if (v.listings.size() >= kCachedDirs) v.listings.clear();
  v.listings[cluster] = l;
  *out = std::move(l);
  return DOS_OK;
}

int fat_lookup(FatVolume& v, const std::string& path, FatPlace* out) {
  *out = FatPlace{};
  out->passed.push_back(0);
  std::shared_ptr<const FatListing> cur;
  if (int rc = fat_listing(v, 0, &cur)) return rc;
  if (path == "\\") {
    out->dir = cur->dir;
    out->root = true;
    out->exists = true;
    return DOS_OK;
  }
  size_t pos = 1;
  for (;;) {
    size_t end = path.find('\\', pos);
    bool last = end == std::string::npos;
    if (last) end = path.size();
    std::string comp = path.substr(pos, end - pos);
    std::string want = ascii_upper(comp);
    const FatItem* hit = nullptr;
    for (const FatItem& it : cur->items) {
      if (it.name[0] != '.' && want == it.name.data()) {
        hit = &it;
        break;
      }
    }
    if (!hit) {
      if (!cur->dir.sound) return DOSERR_READ_FAULT;  // it may lie in the damaged part
      if (!last) return DOSERR_PATH_NOT_FOUND;
      out->dir = cur->dir;
      out->name = comp;
      return DOS_OK;
    }
    if (last) {
      out->dir = cur->dir;
      out->exists = true;
      out->slot = hit->slot;
      out->name = comp;
      return DOS_OK;
    }
    const FatSlot& e = cur->dir.slots[hit->slot];
    if (!fat_entry_is_dir(e.data())) return DOSERR_PATH_NOT_FOUND;
    uint32_t c = fat_entry_cluster(e.data());
    if (!fat_cluster_ok(v, c) || std::count(out->passed.begin(), out->passed.end(), c)) return DOSERR_READ_FAULT;
    out->passed.push_back(c);
    if (int rc = fat_listing(v, c, &cur)) return rc;
    pos = end + 1;
  }
}

int fat_enterable(const FatVolume& v, const FatPlace& p, uint32_t* cluster) {
  if (p.root) {
    *cluster = 0;
    return DOS_OK;
  }
  const FatSlot& e = p.dir.slots[p.slot];
  if (!fat_entry_is_dir(e.data())) return DOSERR_PATH_NOT_FOUND;
  uint32_t c = fat_entry_cluster(e.data());
  if (!fat_cluster_ok(v, c) || std::count(p.passed.begin(), p.passed.end(), c)) return DOSERR_READ_FAULT;
  *cluster = c;
  return DOS_OK;
}

void fat_name11(const std::string& name, uint8_t out[11]) {
  std::memset(out, ' ', 11);
  size_t dot = name.find('.');
  std::string base = ascii_upper(name.substr(0, dot));
  std::string ext = dot == std::string::npos ? std::string() : ascii_upper(name.substr(dot + 1));
  std::memcpy(out, base.data(), std::min<size_t>(base.size(), 8));
  std::memcpy(out + 8, ext.data(), std::min<size_t>(ext.size(), 3));
}

uint8_t fat_lfn_checksum(const uint8_t name11[11]) {
  uint8_t sum = 0;
  for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name11[i]);
  return sum;
}

void fat_stamp(uint8_t* e) {
  uint16_t t = 0, d = 0;
  dos_pack_time(static_cast<int64_t>(::time(nullptr)), &t, &d);
  fat_put16(e + 22, t);
  fat_put16(e + 24, d);
}

FatSlot fat_new_entry(const uint8_t name11[11], uint8_t attr) {
  FatSlot e{};
  std::memcpy(e.data(), name11, 11);
  e[11] = attr;
  fat_stamp(e.data());
  return e;
}

int fat_put_slot(FatVolume& v, FatDir& d, size_t slot, const FatSlot& e) {
  if (int rc = fat_write_at(v, fat_slot_offset(v, d, slot), e.data(), e.size())) return rc;
  d.slots[slot] = e;
  return DOS_OK;
}

int fat_free_slots(FatVolume& v, FatDir& d, size_t n, const uint8_t name11[11], size_t* first) {
  uint8_t sum = fat_lfn_checksum(name11);
  for (int grown = 0; grown < 4; ++grown) {
    size_t end = 0;
    while (end < d.slots.size() && d.slots[end][0] != 0x00) ++end;
    auto free_at = [&](size_t i) { return i >= end || d.slots[i][0] == 0xE5; };
    for (size_t i = 0; i + n <= d.slots.size(); ++i) {
      bool run = true;
      for (size_t k = 0; k < n && run; ++k) run = free_at(i + k);
      if (!run) continue;
      // A lone entry after a long-name part of its own checksum would take that
      // long name for its own.
      if (n == 1 && i > 0 && !free_at(i - 1) && is_long_name(d.slots[i - 1]) && d.slots[i - 1][13] == sum) continue;
      // Free slots the entry passes over stay free but before the end mark.
      for (size_t k = end; k < i; ++k) {
        FatSlot gone{};
        gone[0] = 0xE5;
        if (int rc = fat_put_slot(v, d, k, gone)) return rc;
      }
      size_t after = i + n;
      if (after - 1 >= end && after < d.slots.size() && d.slots[after][0] != 0x00) {
        if (int rc = fat_put_slot(v, d, after, FatSlot{})) return rc;  // the end mark stays
      }
      *first = i;
      return DOS_OK;
    }
    // No room: the root directory never grows; a subdirectory grows by one
    // zeroed cluster.
    size_t per = v.g.cluster_bytes / 32;
    if (d.cluster == 0 || !d.sound || d.slots.size() + per > kMaxDirSlots) return DOSERR_ACCESS_DENIED;
    uint32_t c = 0;
    if (fat_take(v, &c) != DOS_OK) return DOSERR_ACCESS_DENIED;
    if (int rc = fat_zero_at(v, fat_cluster_offset(v, c), v.g.cluster_bytes)) {
      fat_set(v, c, 0);
      return rc;
    }
    fat_set(v, d.chain.back(), c);
    d.chain.push_back(c);
    d.slots.resize(d.slots.size() + per, FatSlot{});
  }
  return DOSERR_ACCESS_DENIED;
}

size_t fat_long_name_start(const FatDir& d, size_t slot) {
  uint8_t sum = fat_lfn_checksum(d.slots[slot].data());
  size_t i = slot;
  for (unsigned ord = 1; i > 0 && ord <= 20; ++ord) {
    const FatSlot& p = d.slots[i - 1];
    if (p[0] == 0xE5 || p[0] == 0x00 || !is_long_name(p) || p[13] != sum || (p[0] & 0xBF) != ord) break;
    --i;
    if (p[0] & 0x40) break;  // the part that ends the name comes first
  }
  return i;
}

int fat_delete_slot(FatVolume& v, FatDir& d, size_t slot) {
  for (size_t i = fat_long_name_start(d, slot); i <= slot; ++i) {
    FatSlot e = d.slots[i];
    e[0] = 0xE5;
    if (int rc = fat_put_slot(v, d, i, e)) return rc;
  }
  return DOS_OK;
}
