#include "catalog/archive_headers.h"

#include <array>
#include <cstring>
#include <vector>

#include "tables/values.h"

namespace {

constexpr size_t kArjBasicMax = 2600;  // the largest basic header ARJ writes

struct Walk {
  const ByteSource& src;
  const MemberSink& sink;
  int count = 0;

  size_t read(uint64_t offset, void* buf, size_t n) const { return source_read(src, offset, buf, n); }
  bool stopped() const { return sink.stopped && sink.stopped(sink.ctx); }
  void status(const char* text) const {
    if (sink.status) sink.status(sink.ctx, text);
  }
  // Hands a member on; false when the sink wants no more of this archive.
  bool hand_on(const ArchiveMember& m) {
    ++count;
    return sink.member(sink.ctx, m) >= 0;
  }
};

// Copies a name of len bytes, cut to fit and at its first NUL.
void set_name(ArchiveMember* m, const uint8_t* name, size_t len) {
  if (len > sizeof m->name - 1) len = sizeof m->name - 1;
  std::memcpy(m->name, name, len);
  m->name[len] = '\0';
}

void set_dos_date(ArchiveMember* m, uint16_t date) {
  m->day = static_cast<uint8_t>(date & 31);
  m->month = static_cast<uint8_t>((date >> 5) & 15);
  m->year = static_cast<uint8_t>(date >> 9);
}

// The UTC calendar date of a count of seconds since 1970 (days to civil date).
void set_unix_date(ArchiveMember* m, uint32_t seconds) {
  int64_t z = static_cast<int64_t>(seconds / 86400) + 719468;
  int64_t era = z / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t day = doy - (153 * mp + 2) / 5 + 1;
  int64_t month = mp < 10 ? mp + 3 : mp - 9;
  int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  m->day = static_cast<uint8_t>(day);
  m->month = static_cast<uint8_t>(month);
  int64_t offset = year - 1980;
  m->year = static_cast<uint8_t>(offset < 0 ? 0 : offset > 127 ? 127 : offset);
}

}  // namespace

int read_zip_members(const ByteSource& src, const MemberSink& sink) {
  Walk w{src, sink};
  uint64_t off = 0;
  while (!w.stopped()) {
    uint8_t h[30];
    if (w.read(off, h, sizeof h) < sizeof h || std::memcmp(h, "PK\x03\x04", 4) != 0) break;
    const uint16_t name_len = get_u16le(h + 26);
    if (off + sizeof h + name_len > src.size) break;  // the name is cut short
    ArchiveMember m{};
    uint8_t name[MEMBER_NAME_SIZE];
    size_t keep = name_len < sizeof name ? name_len : sizeof name;
    if (w.read(off + sizeof h, name, keep) < keep) break;
    set_name(&m, name, keep);
    m.size = get_u32le(h + 22);
    m.crc = get_u32le(h + 14);
    set_dos_date(&m, get_u16le(h + 12));
    off += sizeof h + name_len + get_u16le(h + 28) + static_cast<uint64_t>(get_u32le(h + 18));
    if (!w.hand_on(m)) break;
  }
  return w.count;
}

int read_arc_members(const ByteSource& src, const MemberSink& sink) {
  Walk w{src, sink};
  uint64_t off = 0;
  while (!w.stopped()) {
    uint8_t h[29];
    if (w.read(off, h, sizeof h) < sizeof h || h[0] != 0x1A) break;
    // Method 0 is the two-byte end marker: what follows it (CP/M padding, junk)
    // is no header.
    if (h[1] == 0) break;
    // A compressed size of 0 is an empty member (the end is the method-0 marker).
    const uint32_t packed = get_u32le(h + 15);
    const uint64_t next = off + sizeof h + packed;
    if (next > src.size) break;
    ArchiveMember m{};
    set_name(&m, h + 2, strnlen(reinterpret_cast<const char*>(h + 2), 13));
    set_dos_date(&m, get_u16le(h + 19));
    m.crc = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(get_u16le(h + 23))));
    m.size = get_u32le(h + 25);
    off = next;
    if (!w.hand_on(m)) break;
  }
  return w.count;
}

namespace {

// A level-2 LZH header of total bytes at off. False when it cannot be read.
bool lzh_level2(const Walk& w, uint64_t off, uint16_t total, ArchiveMember* m, uint64_t* next) {
  if (total < 26) return false;
  std::vector<uint8_t> h(total);
  if (w.read(off, h.data(), total) < total) return false;
  *next = off + total + static_cast<uint64_t>(get_u32le(&h[7]));
  if (*next > w.src.size) return false;
  m->size = get_u32le(&h[11]);
  set_unix_date(m, get_u32le(&h[15]));
  m->crc = get_u16le(&h[21]);
  m->name[0] = '\0';
  for (size_t p = 24;;) {  // p: where the size of the next extended header is
    if (p + 2 > total) return false;
    const uint16_t s = get_u16le(&h[p]);
    if (s == 0) return true;
    if (s < 3 || p + 2 + s > total) return false;
    if (h[p + 2] == 0x01) {
      set_name(m, &h[p + 3], s - 3u);
      return true;
    }
    p += s;
  }
}

// A level-0 or level-1 LZH header at off, whose first 21 bytes are in h.
bool lzh_level01(const Walk& w, uint64_t off, uint8_t* h, ArchiveMember* m, uint64_t* next) {
  const size_t total = h[0] + 2u;
  if (total < 22) return false;  // not even a name length
  if (w.read(off + 21, h + 21, total - 21) < total - 21) return false;
  *next = off + total + static_cast<uint64_t>(get_u32le(h + 7));
  if (*next > w.src.size) return false;
  const size_t name_len = h[21];
  if (22 + name_len > total) return false;
  // The CRC follows the name; some archivers count it out of the header size, so
  // it is read from the file wherever it lies.
  uint8_t crc[2];
  if (w.read(off + 22 + name_len, crc, 2) < 2) return false;
  unsigned sum = 0;
  for (size_t i = 2; i < total; ++i) sum += h[i];
  if ((sum & 0xFF) != h[1]) w.status("check sum error");
  set_name(m, h + 22, name_len);
  m->crc = get_u16le(crc);
  m->size = get_u32le(h + 11);
  set_dos_date(m, get_u16le(h + 17));
  return true;
}

}  // namespace

int read_lzh_members(const ByteSource& src, const MemberSink& sink) {
  Walk w{src, sink};
  uint64_t off = 0;
  while (!w.stopped()) {
    uint8_t h[2 + 255] = {};
    if (w.read(off, h, 21) < 21 || h[2] != '-') break;
    ArchiveMember m{};
    uint64_t next = 0;
    const uint8_t level = h[20];
    bool ok = level == 2 ? lzh_level2(w, off, get_u16le(h), &m, &next)
                         : level < 2 && lzh_level01(w, off, h, &m, &next);
    if (!ok) break;
    off = next;
    if (!w.hand_on(m)) break;
  }
  return w.count;
}

int read_arj_members(const ByteSource& src, const MemberSink& sink) {
  Walk w{src, sink};
  std::array<uint8_t, 4 + kArjBasicMax> h{};
  if (w.read(0, h.data(), 4) < 4) return 0;
  uint64_t off = get_u16le(&h[2]) + 10u;  // past the main header
  while (!w.stopped()) {
    if (w.read(off, h.data(), 4) < 4 || get_u16le(&h[0]) != 0xEA60) break;
    const uint16_t basic = get_u16le(&h[2]);
    if (basic == 0 || basic > kArjBasicMax) break;
    if (w.read(off + 4, &h[4], basic) < basic) break;
    const size_t first = h[4];
    if (first < 30 || first >= basic) break;
    const size_t name_at = 4 + first, end = 4u + basic;
    ArchiveMember m{};
    set_name(&m, &h[name_at], strnlen(reinterpret_cast<const char*>(&h[name_at]), end - name_at));
    // ARJ for Unix hosts (host OS 2) stores the time stamp as seconds since 1970.
    if (h[7] == 2)
      set_unix_date(&m, get_u32le(&h[12]));
    else
      set_dos_date(&m, get_u16le(&h[14]));
    m.size = get_u32le(&h[20]);
    m.crc = get_u32le(&h[24]);
    off += 4u + basic + 4u + 2u + static_cast<uint64_t>(get_u32le(&h[16]));
    if (!w.hand_on(m)) break;
  }
  return w.count;
}

int read_archive_members(int ext_code, const ByteSource& src, const MemberSink& sink) {
  switch (ext_code) {
    case EXT_ZIP: return read_zip_members(src, sink);
    case EXT_PAK:
    case EXT_ARC: return read_arc_members(src, sink);
    case EXT_LZH: return read_lzh_members(src, sink);
    case EXT_ARJ: return read_arj_members(src, sink);
    default: return -1;
  }
}
