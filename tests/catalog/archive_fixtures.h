// Test support for the archive and picture readers: the fixture files, archives
// made on the spot with zip, arj and arc (and LZH archives of levels 0, 1 and 2
// built byte by byte, since no archiver here writes them), and the outside judges:
// the member lists of `lsar -L` and the picture sizes of `file`.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/archive_headers.h"
#include "catalog/byte_source.h"
#include "tests/e2e/program_run.h"

namespace archive_test {

inline std::string fixture(const std::string& rel) {
  return std::string(QUARN_SOURCE_DIR) + "/tests/fixtures/catalog/" + rel;
}

// The standard output (and error) of a shell command.
inline std::string capture(const std::string& command) {
  std::string out;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

inline std::string shell_word(const std::string& s) { return "'" + s + "'"; }

// A member as a judge lists it.
struct Listed {
  std::string name;
  uint32_t size = 0;
  int year = 0, month = 0, day = 0;
  uint32_t crc = 0;
  int crc_bits = 32;  // 16 for ARC and LZH
  int lzh_level = -1;
};

// The members `lsar -L` lists for a host file (dates in UTC).
inline std::vector<Listed> lsar_list(const std::string& path) {
  std::vector<Listed> out;
  std::string text = capture("TZ=UTC lsar -L " + shell_word(path));
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    size_t start = line.find_first_not_of(' ');
    size_t colon = line.find(':');
    if (start == std::string::npos || start == 0 || colon == std::string::npos) continue;
    std::string key = line.substr(start, colon - start);
    size_t v = line.find_first_not_of(' ', colon + 1);
    std::string value = v == std::string::npos ? "" : line.substr(v);
    if (key == "Name") {
      out.push_back(Listed{});
      out.back().name = value;
    } else if (out.empty()) {
      continue;
    } else if (key == "Size") {
      size_t paren = value.find('(');
      const char* digits = value.c_str() + (paren == std::string::npos ? 0 : paren + 1);
      out.back().size = static_cast<uint32_t>(std::strtoul(digits, nullptr, 10));
    } else if (key == "Last modified") {
      std::sscanf(value.c_str(), "%d-%d-%d", &out.back().year, &out.back().month, &out.back().day);
    } else if (key.size() > 5 && (key.compare(key.size() - 5, 5, "CRC32") == 0 ||
                                  key.compare(key.size() - 5, 5, "CRC16") == 0)) {
      out.back().crc = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 16));
      out.back().crc_bits = key.compare(key.size() - 2, 2, "16") == 0 ? 16 : 32;
    } else if (key == "LHAHeaderLevel") {
      out.back().lzh_level = std::atoi(value.c_str());
    }
  }
  return out;
}

// The "W x H" that `file` reads from a picture, or "" when it gives none.
inline std::string file_picture_size(const std::string& path) {
  std::string text = capture("file -b " + shell_word(path));
  unsigned w = 0, h = 0;
  // GIF: "GIF image data, version 87a, 320 x 200"; JPEG: "..., 227x149, components 3".
  size_t at = text.find("version 8");
  if (at != std::string::npos && std::sscanf(text.c_str() + at, "version 8%*2c, %u x %u", &w, &h) == 2)
    return std::to_string(w) + " x " + std::to_string(h);
  for (size_t p = text.find(", "); p != std::string::npos; p = text.find(", ", p + 1)) {
    char tail[32] = "";
    if (std::sscanf(text.c_str() + p, ", %ux%u, %31[a-z]", &w, &h, tail) == 3 && std::strcmp(tail, "components") == 0)
      return std::to_string(w) + " x " + std::to_string(h);
  }
  return "";
}

// The members a reader hands on, and the status texts it gives.
struct Collected {
  std::vector<ArchiveMember> members;
  std::vector<std::string> status;
  int stop_after = -1;   // sink answers -1 at this member (0-based)
  int halt_after = -1;   // stop test says yes once this many were handed on
};

inline MemberSink collecting_sink(Collected* c) {
  return MemberSink{c,
                    [](void* ctx, const ArchiveMember& m) {
                      auto* col = static_cast<Collected*>(ctx);
                      col->members.push_back(m);
                      return static_cast<int>(col->members.size()) - 1 == col->stop_after ? -1 : 1;
                    },
                    [](void* ctx, const char* text) { static_cast<Collected*>(ctx)->status.push_back(text); },
                    [](void* ctx) {
                      auto* col = static_cast<Collected*>(ctx);
                      return col->halt_after >= 0 && static_cast<int>(col->members.size()) >= col->halt_after;
                    }};
}

// Runs a reader (by extension code) over bytes.
inline Collected read_bytes(int ext_code, const std::string& bytes, int stop_after = -1, int halt_after = -1) {
  Collected c;
  c.stop_after = stop_after;
  c.halt_after = halt_after;
  BufferBytes holder{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
  int n = read_archive_members(ext_code, buffer_source(&holder), collecting_sink(&c));
  if (n != static_cast<int>(c.members.size())) c.status.push_back("count mismatch");
  return c;
}

// ---- Bytes of archives built by hand ----

inline void put16(std::string* s, uint16_t v) {
  s->push_back(static_cast<char>(v & 0xFF));
  s->push_back(static_cast<char>(v >> 8));
}
inline void put32(std::string* s, uint32_t v) {
  put16(s, static_cast<uint16_t>(v & 0xFFFF));
  put16(s, static_cast<uint16_t>(v >> 16));
}
inline void set16(std::string* s, size_t at, uint16_t v) {
  (*s)[at] = static_cast<char>(v & 0xFF);
  (*s)[at + 1] = static_cast<char>(v >> 8);
}
inline void set32(std::string* s, size_t at, uint32_t v) {
  set16(s, at, static_cast<uint16_t>(v & 0xFFFF));
  set16(s, at + 2, static_cast<uint16_t>(v >> 16));
}

inline uint16_t dos_date(int year, int month, int day) {
  return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}

// CRC-16 as ARC and LHA compute it (polynomial A001h reflected, start 0).
inline uint16_t crc16(const std::string& data) {
  uint16_t crc = 0;
  for (unsigned char c : data) {
    crc ^= c;
    for (int i = 0; i < 8; ++i) crc = static_cast<uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
  }
  return crc;
}

// CRC-32 as ZIP and ARJ compute it.
inline uint32_t crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int i = 0; i < 8; ++i) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

// A stored (-lh0-) LZH member. Level 0 and 1 keep the DOS time stamp, level 2
// the Unix time; dir (separated by 0xFF) goes into an extended header of levels
// 1 and 2.
struct LzhMember {
  int level;
  std::string name;
  std::string data;
  uint16_t date = 0, time = 0;  // levels 0, 1
  uint32_t unix_time = 0;       // level 2
  std::string dir;
};

inline LzhMember lzh(int level, const std::string& name, const std::string& data, uint16_t date = 0,
                     uint16_t time = 0, uint32_t unix_time = 0, const std::string& dir = "") {
  return LzhMember{level, name, data, date, time, unix_time, dir};
}

inline std::string lzh_member(const LzhMember& m) {
  const uint16_t crc = crc16(m.data);
  std::string ext;  // extended headers: type, data, size of the next one
  auto add_ext = [&](char type, const std::string& data) {
    std::string e(1, type);
    e += data;
    put16(&ext, static_cast<uint16_t>(e.size() + 2));  // the previous header's "next size"
    ext += e;
  };
  std::string h;
  if (m.level < 2) {
    h = "..-lh0-";
    put32(&h, 0);  // compressed size, set below
    put32(&h, static_cast<uint32_t>(m.data.size()));
    put16(&h, m.time);
    put16(&h, m.date);
    h += '\x20';
    h += static_cast<char>(m.level);
    h += static_cast<char>(m.name.size());
    h += m.name;
    put16(&h, crc);
    uint32_t packed = static_cast<uint32_t>(m.data.size());
    if (m.level == 1) {
      h += 'M';
      if (!m.dir.empty()) add_ext(2, m.dir);
      put16(&ext, 0);
      // Level 1: the first "next size" sits at the end of the basic header.
      h += ext.substr(0, 2);
      ext = ext.substr(2);
      packed += static_cast<uint32_t>(ext.size());
    }
    set32(&h, 7, packed);
    h[0] = static_cast<char>(h.size() - 2);
    unsigned sum = 0;
    for (size_t i = 2; i < h.size(); ++i) sum += static_cast<unsigned char>(h[i]);
    h[1] = static_cast<char>(sum & 0xFF);
    return h + ext + m.data;
  }
  h = "..-lh0-";
  put32(&h, static_cast<uint32_t>(m.data.size()));
  put32(&h, static_cast<uint32_t>(m.data.size()));
  put32(&h, m.unix_time);
  h += '\x20';
  h += '\x02';
  put16(&h, crc);
  h += 'U';
  add_ext(1, m.name);
  if (!m.dir.empty()) add_ext(2, m.dir);
  put16(&ext, 0);
  h += ext;
  set16(&h, 0, static_cast<uint16_t>(h.size()));
  return h + m.data;
}

inline std::string lzh_archive(const std::vector<LzhMember>& members) {
  std::string out;
  for (const auto& m : members) out += lzh_member(m);
  out += '\0';
  return out;
}

// An ARJ member header in the 30-byte first-header form of ARJ 2 (name at +34),
// with its data; flags 08h adds the 4-byte position of a continued file.
inline std::string arj_member(const std::string& name, const std::string& data, uint16_t date, uint32_t crc,
                              uint8_t flags = 0) {
  std::string basic;
  basic += static_cast<char>(flags == 0x08 ? 34 : 30);
  basic += '\x06';  // archiver version
  basic += '\x01';  // minimum version
  basic += '\x00';  // MS-DOS
  basic += static_cast<char>(flags);
  basic += '\x00';  // stored
  basic += '\x00';  // binary file
  basic += '\x00';
  put16(&basic, 0);     // time
  put16(&basic, date);
  put32(&basic, static_cast<uint32_t>(data.size()));
  put32(&basic, static_cast<uint32_t>(data.size()));
  put32(&basic, crc);
  put16(&basic, 0);  // name position
  put16(&basic, 0x20);
  put16(&basic, 0);
  if (flags == 0x08) put32(&basic, 0);
  basic += name;
  basic += '\0';
  basic += '\0';  // comment
  std::string h = "\x60\xEA";
  put16(&h, static_cast<uint16_t>(basic.size()));
  h += basic;
  put32(&h, crc32(basic));
  put16(&h, 0);  // no extended header
  return h + data;
}

// An ARJ main header (ARJ 2 form) for hand-built archives.
inline std::string arj_main_header() {
  std::string basic;
  basic += '\x1E';
  basic += std::string("\x06\x01\x00\x00\x00\x02\x00", 7);  // versions, MS-DOS, flags, security, main, reserved
  put32(&basic, 0);  // created
  put32(&basic, 0);  // modified
  put32(&basic, 0);  // archive size
  put32(&basic, 0);  // security envelope
  put16(&basic, 0);
  put16(&basic, 0);
  put16(&basic, 0);
  basic += "HAND.ARJ";
  basic += '\0';
  basic += '\0';
  std::string h = "\x60\xEA";
  put16(&h, static_cast<uint16_t>(basic.size()));
  h += basic;
  put32(&h, crc32(basic));
  put16(&h, 0);
  return h;
}

}  // namespace archive_test
