#include "lists/archive_type.h"

#include <array>
#include <cstring>
#include <vector>

#include "lists/list_fields.h"
#include "platform/dos/dos.h"

namespace {

enum Walk { NOT_THIS = 0, WITHOUT = 1, WITH = 2 };

struct Walker {
  const ArchiveBytes& bytes;
  std::string_view member;
  const ArchiveHooks* hooks;

  size_t read(uint64_t off, uint8_t* buf, size_t n) const {
    if (off >= bytes.size) return 0;
    if (bytes.size - off < n) n = static_cast<size_t>(bytes.size - off);
    size_t got = bytes.read_at(bytes.ctx, off, buf, n);
    return got < n ? got : n;
  }
  bool stop() const { return hooks && hooks->interrupted && hooks->interrupted(hooks->ctx); }
  void status(const char* text) const {
    if (hooks && hooks->status) hooks->status(hooks->ctx, text);
  }
  bool matches(const uint8_t* name, size_t max) const {
    size_t n = strnlen(reinterpret_cast<const char*>(name), max);
    std::string_view s(reinterpret_cast<const char*>(name), n);
    return s.size() == member.size() && starts_at_nocase(s, 0, member);
  }
};

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return u16(p) | static_cast<uint32_t>(u16(p + 2)) << 16; }

Walk walk_zip(const Walker& w) {
  uint64_t off = 0;
  for (bool first = true;; first = false) {
    if (w.stop()) return WITHOUT;
    uint8_t h[30];
    if (w.read(off, h, sizeof h) < sizeof h || std::memcmp(h, "PK\x03\x04", 4) != 0) return first ? NOT_THIS : WITHOUT;
    uint16_t name_len = u16(h + 26);
    std::vector<uint8_t> name(name_len + 1u, 0);
    if (w.read(off + 30, name.data(), name_len) == name_len && w.matches(name.data(), name_len)) return WITH;
    off += 30ull + name_len + u16(h + 28) + u32(h + 18);
  }
}

Walk walk_arc(const Walker& w) {
  uint64_t off = 0;
  for (bool first = true;; first = false) {
    if (w.stop()) return WITHOUT;
    uint8_t h[29];
    size_t n = w.read(off, h, sizeof h);
    if (n < 1 || h[0] != 0x1A) return first ? NOT_THIS : WITHOUT;
    if (n < sizeof h || h[1] == 0) return WITHOUT;  // end marker or past the end
    if (w.matches(h + 2, 13)) return WITH;
    uint32_t size = u32(h + 15);
    if (size == 0) return WITHOUT;
    off += 29ull + size;
  }
}

// The file name of a level-2 LZH header, from its extended headers.
bool lzh2_name_matches(const Walker& w, uint64_t off, uint16_t total) {
  std::vector<uint8_t> h(total);
  if (w.read(off, h.data(), total) < total) return false;
  size_t pos = 24;
  while (pos + 2 <= total) {
    uint16_t size = u16(&h[pos]);
    pos += 2;
    if (size < 3 || pos + size - 2 > total) return false;
    if (h[pos] == 0x01) {
      std::vector<uint8_t> name(h.begin() + static_cast<long>(pos) + 1, h.begin() + static_cast<long>(pos + size - 2));
      name.push_back(0);
      return w.matches(name.data(), name.size() - 1);
    }
    pos += size - 2;
  }
  return false;
}

Walk walk_lzh(const Walker& w) {
  uint64_t off = 0;
  for (bool first = true;; first = false) {
    if (w.stop()) return WITHOUT;
    uint8_t h[2 + 255 + 1] = {};
    size_t n = w.read(off, h, sizeof h - 1);
    if (n < 22 || h[2] != '-') return first ? NOT_THIS : WITHOUT;
    uint32_t packed = u32(h + 7);
    if (h[20] == 2) {
      uint16_t total = u16(h);
      if (total < 26) return WITHOUT;
      if (lzh2_name_matches(w, off, total)) return WITH;
      off += static_cast<uint64_t>(total) + packed;
      continue;
    }
    size_t len = h[0];
    if (n < len + 2) return WITHOUT;
    unsigned sum = 0;
    for (size_t i = 2; i < len + 2; ++i) sum += h[i];
    if ((sum & 0xFF) != h[1]) w.status("check sum error");
    size_t name_len = h[21];
    if (22 + name_len > len + 2) name_len = len + 2 > 22 ? len + 2 - 22 : 0;
    std::vector<uint8_t> name(h + 22, h + 22 + name_len);
    name.push_back(0);
    if (w.matches(name.data(), name_len)) return WITH;
    off += 2ull + len + packed;
  }
}

// Skips an ARJ header at off (basic header, its CRC, the extended headers).
// Returns false when the archive ends inside it.
bool arj_skip_header(const Walker& w, uint64_t* off, uint16_t basic) {
  uint64_t p = *off + 4 + basic + 4;
  for (;;) {
    uint8_t s[2];
    if (w.read(p, s, 2) < 2) return false;
    p += 2;
    uint16_t size = u16(s);
    if (size == 0) break;
    p += size + 4ull;
  }
  *off = p;
  return true;
}

Walk walk_arj(const Walker& w) {
  constexpr size_t kBasicMax = 2600;  // the largest basic header ARJ writes
  std::array<uint8_t, 4 + kBasicMax + 1> h{};
  uint64_t off = 0;
  if (w.read(0, h.data(), 4) < 4 || h[0] != 0x60 || h[1] != 0xEA) return NOT_THIS;
  uint16_t basic = u16(&h[2]);
  if (basic == 0 || basic > kBasicMax || !arj_skip_header(w, &off, basic)) return WITHOUT;
  for (;;) {
    if (w.stop()) return WITHOUT;
    h.fill(0);
    size_t n = w.read(off, h.data(), 4);
    if (n < 4 || h[0] != 0x60 || h[1] != 0xEA) return WITHOUT;
    basic = u16(&h[2]);
    if (basic == 0 || basic > kBasicMax) return WITHOUT;
    w.read(off + 4, h.data() + 4, basic);
    // The name follows the fixed part, whose size is the header's first byte (30
    // for ARJ 2, larger for later versions).
    size_t name_at = 4u + h[4];
    if (name_at < 4u + basic && w.matches(&h[name_at], 4u + basic - name_at)) return WITH;
    uint32_t packed = u32(&h[16]);
    if (!arj_skip_header(w, &off, basic)) return WITHOUT;
    off += packed;
  }
}

struct Buffer {
  const uint8_t* data;
  size_t size;
};

size_t buffer_read(void* ctx, uint64_t off, void* buf, size_t n) {
  auto* b = static_cast<Buffer*>(ctx);
  if (off >= b->size) return 0;
  if (b->size - off < n) n = static_cast<size_t>(b->size - off);
  std::memcpy(buf, b->data + off, n);
  return n;
}

size_t file_read(void* ctx, uint64_t off, void* buf, size_t n) {
  int handle = *static_cast<int*>(ctx);
  if (off > 0x7FFFFFFFull || dos_seek(handle, static_cast<int32_t>(off), DOS_SEEK_SET, nullptr) != DOS_OK) return 0;
  size_t done = 0;
  if (dos_read(handle, buf, n, &done) != DOS_OK) return 0;
  return done;
}

}  // namespace

int archive_type_in(const ArchiveBytes& bytes, std::string_view member, const ArchiveHooks* hooks) {
  Walker w{bytes, member, hooks};
  struct Format {
    Walk (*walk)(const Walker&);
    int type;
  };
  static const Format kFormats[] = {
      {walk_zip, ARCHIVE_ZIP}, {walk_arc, ARCHIVE_ARC}, {walk_lzh, ARCHIVE_LZH}, {walk_arj, ARCHIVE_ARJ}};
  for (const Format& f : kFormats) {
    Walk r = f.walk(w);
    if (r == WITH) return f.type;
    if (r == WITHOUT) return ARCHIVE_MISSING;
  }
  return ARCHIVE_UNKNOWN;
}

int archive_type_of_buffer(const uint8_t* data, size_t size, std::string_view member, const ArchiveHooks* hooks) {
  Buffer b{data, size};
  return archive_type_in(ArchiveBytes{&b, buffer_read, size}, member, hooks);
}

int archive_type_of(const char* path, const ArchiveHooks* hooks) {
  int handle = -1;
  if (dos_open(path, DOS_READ, &handle) != DOS_OK) return ARCHIVE_UNKNOWN;
  uint32_t size = 0;
  int type = ARCHIVE_UNKNOWN;
  if (dos_seek(handle, 0, DOS_SEEK_END, &size) == DOS_OK)
    type = archive_type_in(ArchiveBytes{&handle, file_read, size}, "NEWFILES.DAT", hooks);
  dos_close(handle);
  return type;
}

const char* archive_unpacker(int type) {
  switch (type) {
    case ARCHIVE_ZIP: return "PKUNZIP";
    case ARCHIVE_ARC: return "PKUNPAK";
    case ARCHIVE_LZH: return "LHA";
    case ARCHIVE_ARJ: return "ARJ";
    default: return nullptr;
  }
}
