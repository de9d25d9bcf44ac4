// The disk-image kind's volume: boot sector and BPB, mounting the image and
// seeing a new disk in it, the FAT in memory and its copies on the disk,
// cluster chains and the search for free clusters.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/fat_internal.h"

namespace {

constexpr size_t kBootRead = 4096;  // the largest sector taken

bool power_of_two(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Places the parts of the volume from the BPB fields; false when they do not fit.
bool lay_out(FatGeometry* g) {
  uint64_t root_bytes = uint64_t{g->root_entries} * 32;
  uint64_t root_sectors = (root_bytes + g->sector - 1) / g->sector;
  uint64_t root_sector = g->reserved + uint64_t{g->fats} * g->fat_sectors;
  uint64_t data = root_sector + root_sectors;
  if (data >= g->total_sectors) return false;
  uint64_t clusters = (g->total_sectors - data) / g->per_cluster;
  if (clusters < 1 || clusters >= 65525) return false;  // none, or FAT32
  g->fat16 = clusters >= 4085;
  // A FAT too short for the clusters holds as many as it has entries for.
  uint64_t fat_bytes = uint64_t{g->fat_sectors} * g->sector;
  uint64_t entries = g->fat16 ? fat_bytes / 2 : fat_bytes * 2 / 3;
  if (entries < 3) return false;
  clusters = std::min(clusters, entries - 2);
  g->root_sectors = static_cast<uint32_t>(root_sectors);
  g->root_sector = static_cast<uint32_t>(root_sector);
  g->data_sector = static_cast<uint32_t>(data);
  g->clusters = static_cast<uint32_t>(clusters);
  g->cluster_bytes = g->sector * g->per_cluster;
  return true;
}

bool from_bpb(const uint8_t* b, FatGeometry* g) {
  *g = FatGeometry{};
  g->sector = fat_get16(b + 11);
  g->per_cluster = b[13];
  g->reserved = fat_get16(b + 14);
  g->fats = b[16];
  g->root_entries = fat_get16(b + 17);
  uint32_t total16 = fat_get16(b + 19);
  g->media = b[21];
  g->fat_sectors = fat_get16(b + 22);
  // Before DOS 3.31 the 32-bit count did not exist: bytes 32 on are boot code
  // wherever the 16-bit count is given.
  g->total_sectors = total16 != 0 ? total16 : fat_get32(b + 32);
  if (g->sector < 512 || g->sector > 4096 || !power_of_two(g->sector)) return false;
  if (!power_of_two(g->per_cluster) || g->per_cluster > 128) return false;
  if (g->reserved < 1 || g->fats < 1 || g->fats > 4 || g->root_entries < 1 || g->fat_sectors < 1) return false;
  if (!lay_out(g)) return false;
  g->has_bpb = true;
  if (b[38] == 0x28 || b[38] == 0x29) {
    g->ext_signature = b[38];
    g->serial = fat_get32(b + 39);
  }
  return true;
}

// A disk without a BPB: the format of its media byte (the first byte of the
// FAT, which then goes on FF FF), told apart by the image's size.
bool from_media_byte(const uint8_t* fat, uint64_t bytes, FatGeometry* g) {
  if (fat[1] != 0xFF || fat[2] != 0xFF) return false;
  // The exact size; else the smallest format a short image fits in; else the largest.
  const FatFloppyFormat *exact = nullptr, *fits = nullptr, *largest = nullptr;
  for (size_t i = 0; i < kFatFloppyFormatCount; ++i) {
    const FatFloppyFormat& f = kFatFloppyFormats[i];
    if (f.media != fat[0]) continue;
    uint64_t size = uint64_t{f.sectors} * 512;
    if (size == bytes) exact = &f;
    if (size >= bytes && (!fits || f.sectors < fits->sectors)) fits = &f;
    if (!largest || f.sectors > largest->sectors) largest = &f;
  }
  const FatFloppyFormat* pick = exact ? exact : fits ? fits : largest;
  if (!pick) return false;
  *g = FatGeometry{};
  g->sector = 512;
  g->per_cluster = pick->per_cluster;
  g->reserved = 1;
  g->fats = 2;
  g->root_entries = pick->root_entries;
  g->total_sectors = pick->sectors;
  g->media = pick->media;
  g->fat_sectors = pick->fat_sectors;
  g->has_bpb = false;
  return lay_out(g);
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

void take_identity(FatVolume& v, const struct stat& st) {
  v.dev = st.st_dev;
  v.ino = st.st_ino;
  v.size = st.st_size;
  v.mtime = st.st_mtim;
  v.ctime = st.st_ctim;
}

// The disk in the drive is the one mounted: the same image file unchanged,
// with the same boot sector.
bool same_medium(FatVolume& v, const std::string& path) {
  if (!v.device) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || st.st_dev != v.dev || st.st_ino != v.ino || st.st_size != v.size ||
        !same_time(st.st_mtim, v.mtime) || !same_time(st.st_ctim, v.ctime))
      return false;
  }
  std::vector<uint8_t> boot(v.boot.size());
  ssize_t n = ::pread(v.fd, boot.data(), boot.size(), static_cast<off_t>(v.base));
  if (n < 0) return false;
  if (static_cast<size_t>(n) < boot.size()) std::fill(boot.begin() + n, boot.end(), 0);
  return boot == v.boot;
}

int open_error(int e) {
  if (e == EIO) return DOSERR_READ_FAULT;
  return DOSERR_NOT_READY;  // gone, no medium, not permitted to read: no disk to be had
}

int mount(Drive& d) {
  const std::string& path = d.config.host;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return open_error(errno);
  bool device = S_ISBLK(st.st_mode);
  if (!device && !S_ISREG(st.st_mode)) return DOSERR_NOT_READY;
  // A file nobody may write is a write-protected disk, also for root.
  bool readonly = d.config.readonly || (!device && (st.st_mode & 0222) == 0);
  int fd = -1;
  if (!readonly) {
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno != EACCES && errno != EROFS && errno != EPERM) return open_error(errno);
    if (fd < 0) readonly = true;
  }
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return open_error(errno);
  auto v = std::make_shared<FatVolume>();
  v->fd = fd;
  v->device = device;
  if (::fstat(fd, &st) != 0) return DOSERR_READ_FAULT;
  take_identity(*v, st);
  v->bytes = static_cast<uint64_t>(st.st_size);
  if (device) {
    uint64_t size = 0;
    int ro = 0;
    if (::ioctl(fd, BLKGETSIZE64, &size) == 0) v->bytes = size;
    if (::ioctl(fd, BLKROGET, &ro) == 0 && ro) readonly = true;
  }
  v->readonly = readonly;
  std::vector<uint8_t> head(kBootRead);
  if (int rc = fat_read_at(*v, 0, head.data(), head.size())) return rc;
  if (!from_bpb(head.data(), &v->g) && !from_media_byte(head.data() + 512, v->bytes, &v->g)) {
    // The image of a whole hard disk: the volume of its first FAT partition.
    uint64_t first = 0, length = 0;
    if (!fat_partition(head.data(), head.size(), v->bytes, &first, &length)) return DOSERR_GENERAL_FAILURE;
    v->base = first;
    v->bytes = length;
    if (int rc = fat_read_at(*v, 0, head.data(), head.size())) return rc;
    if (!from_bpb(head.data(), &v->g) && !from_media_byte(head.data() + 512, v->bytes, &v->g))
      return DOSERR_GENERAL_FAILURE;
  }
  const FatGeometry& g = v->g;
  v->boot.assign(head.begin(), head.begin() + g.sector);
  // FAT copy 1 as far as the clusters reach.
  uint64_t need = g.fat16 ? (uint64_t{g.clusters} + 2) * 2 : ((uint64_t{g.clusters} + 2) * 3 + 1) / 2;
  uint64_t sectors = std::min<uint64_t>(g.fat_sectors, (need + g.sector - 1) / g.sector);
  v->fat.assign(sectors * g.sector, 0);
  v->dirty.assign(sectors, 0);
  uint64_t fat_at = uint64_t{g.reserved} * g.sector;
  if (int rc = fat_read_at(*v, fat_at, v->fat.data(), v->fat.size())) return rc;
  std::vector<uint8_t> copy(v->fat.size());
  for (uint32_t k = 1; k < g.fats && !v->rewrite_fats; ++k) {
    if (int rc = fat_read_at(*v, fat_at + uint64_t{k} * g.fat_sectors * g.sector, copy.data(), copy.size())) return rc;
    v->rewrite_fats = copy != v->fat;
  }
  d.image = std::move(v);
  return DOS_OK;
}

}  // namespace

FatVolume::~FatVolume() {
  if (fd >= 0) ::close(fd);
}

bool fat_geometry(const uint8_t* boot, size_t boot_size, const uint8_t* sector1, size_t sector1_size,
                  uint64_t image_bytes, FatGeometry* g) {
  if (boot_size >= 62 && from_bpb(boot, g)) return true;
  return sector1_size >= 3 && from_media_byte(sector1, image_bytes, g);
}

bool fat_partition(const uint8_t* s, size_t size, uint64_t image_bytes, uint64_t* first, uint64_t* length) {
  if (size < 512 || s[510] != 0x55 || s[511] != 0xAA) return false;
  for (int i = 0; i < 4; ++i) {
    const uint8_t* e = s + 446 + 16 * i;
    if ((e[0] & 0x7F) != 0) return false;  // the boot flag is 00h or 80h in a partition table
    uint8_t type = e[4] & 0xEF;            // 1xh: the same type, hidden
    if (type != 0x01 && type != 0x04 && type != 0x06 && type != 0x0E) continue;
    uint64_t at = uint64_t{fat_get32(e + 8)} * 512, n = uint64_t{fat_get32(e + 12)} * 512;
    if (at == 0 || n == 0 || at >= image_bytes) continue;
    *first = at;
    *length = std::min(n, image_bytes - at);
    return true;
  }
  return false;
}

int fat_medium(Drive& d) {
  if (d.image) {
    if (same_medium(*d.image, d.config.host)) return DOS_OK;
    d.image.reset();  // a new disk: read it afresh
  }
  return mount(d);
}

int fat_read_at(FatVolume& v, uint64_t offset, void* buf, size_t n) {
  auto* p = static_cast<uint8_t*>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(v.fd, p + done, n - done, static_cast<off_t>(v.base + offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return errno == ENOMEDIUM ? DOSERR_NOT_READY : DOSERR_READ_FAULT;
    if (r == 0) {
      std::memset(p + done, 0, n - done);  // past the end of a short image
      break;
    }
    done += static_cast<size_t>(r);
  }
  return DOS_OK;
}

int fat_write_at(FatVolume& v, uint64_t offset, const void* buf, size_t n) {
  if (v.readonly) return DOSERR_WRITE_PROTECT;
  ++v.changes;
  const auto* p = static_cast<const uint8_t*>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pwrite(v.fd, p + done, n - done, static_cast<off_t>(v.base + offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EROFS || errno == EACCES || errno == EPERM)) return DOSERR_WRITE_PROTECT;
    if (r < 0 && errno == ENOMEDIUM) return DOSERR_NOT_READY;
    if (r <= 0) return DOSERR_WRITE_FAULT;
    done += static_cast<size_t>(r);
  }
  return DOS_OK;
}

int fat_zero_at(FatVolume& v, uint64_t offset, uint64_t n) {
  static const std::vector<uint8_t> zeros(65536, 0);
  while (n > 0) {
    size_t part = static_cast<size_t>(std::min<uint64_t>(n, zeros.size()));
    if (int rc = fat_write_at(v, offset, zeros.data(), part)) return rc;
    offset += part;
    n -= part;
  }
  return DOS_OK;
}

int fat_finish(FatVolume& v, int rc) {
  int wrote = DOS_OK;
  bool any = std::find(v.dirty.begin(), v.dirty.end(), 1) != v.dirty.end();
  if (any) {
    const FatGeometry& g = v.g;
    for (size_t s = 0; s < v.dirty.size() && wrote == DOS_OK; ++s) {
      if (!v.dirty[s] && !v.rewrite_fats) continue;
      for (uint32_t k = 0; k < g.fats && wrote == DOS_OK; ++k) {
        uint64_t at = (uint64_t{g.reserved} + uint64_t{k} * g.fat_sectors + s) * g.sector;
        wrote = fat_write_at(v, at, v.fat.data() + s * g.sector, g.sector);
      }
      if (wrote == DOS_OK) v.dirty[s] = 0;
    }
    if (wrote == DOS_OK) v.rewrite_fats = false;
  }
  // What this process wrote is no new disk.
  struct stat st;
  if (!v.device && ::fstat(v.fd, &st) == 0) take_identity(v, st);
  return rc != DOS_OK ? rc : wrote;
}

uint32_t fat_get(const FatVolume& v, uint32_t n) {
  if (v.g.fat16) {
    size_t at = size_t{n} * 2;
    return at + 1 < v.fat.size() ? fat_get16(v.fat.data() + at) : kFatBad;
  }
  size_t at = size_t{n} + n / 2;
  if (at + 1 >= v.fat.size()) return kFatBad;
  uint32_t w = fat_get16(v.fat.data() + at);
  uint32_t x = (n & 1) ? w >> 4 : w & 0xFFF;
  return x >= 0xFF7 ? x + 0xF000 : x;
}

void fat_set(FatVolume& v, uint32_t n, uint32_t value) {
  size_t at = v.g.fat16 ? size_t{n} * 2 : size_t{n} + n / 2;
  if (at + 1 >= v.fat.size()) return;
  ++v.changes;
  if (v.g.fat16) {
    fat_put16(v.fat.data() + at, value);
  } else {
    uint32_t w = fat_get16(v.fat.data() + at);
    value &= 0xFFF;
    w = (n & 1) ? (w & 0x000F) | (value << 4) : (w & 0xF000) | value;
    fat_put16(v.fat.data() + at, w);
  }
  v.dirty[at / v.g.sector] = 1;
  v.dirty[(at + 1) / v.g.sector] = 1;
}

void fat_chain(const FatVolume& v, uint32_t first, std::vector<uint32_t>* out, bool* sound) {
  out->clear();
  *sound = true;
  if (first == 0) return;
  std::vector<bool> seen(size_t{v.g.clusters} + 2, false);
  uint32_t c = first;
  for (;;) {
    if (!fat_cluster_ok(v, c) || seen[c]) {
      *sound = false;  // free, bad, reserved, out of range, or a loop
      return;
    }
    seen[c] = true;
    out->push_back(c);
    uint32_t next = fat_get(v, c);
    if (fat_is_end(next)) return;
    c = next;
  }
}

uint32_t fat_free_count(const FatVolume& v) {
  uint32_t n = 0;
  for (uint32_t c = 2; c < v.g.clusters + 2; ++c) n += fat_get(v, c) == 0 ? 1 : 0;
  return n;
}

int fat_take(FatVolume& v, uint32_t* cluster) {
  uint32_t count = v.g.clusters;
  uint32_t start = fat_cluster_ok(v, v.next_free) ? v.next_free : 2;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t c = 2 + (start - 2 + i) % count;
    if (fat_get(v, c) != 0) continue;
    fat_set(v, c, kFatEnd);
    v.next_free = c + 1;
    *cluster = c;
    return DOS_OK;
  }
  return DOSERR_DISK_FULL;
}

void fat_release(FatVolume& v, const std::vector<uint32_t>& chain, size_t from) {
  if (from > 0 && from <= chain.size()) fat_set(v, chain[from - 1], kFatEnd);
  for (size_t i = from; i < chain.size(); ++i) fat_set(v, chain[i], 0);
}
