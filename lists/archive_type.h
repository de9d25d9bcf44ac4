// Finds which archiver made a packet by walking its member headers, and whether a
// given member (NEWFILES.DAT for QWK packets) is inside. Only headers are read;
// every offset is checked against the file's size and each step moves forward,
// so any bytes end the walk.
//
// Headers walked (offsets in bytes, integers little-endian):
//
//   | Format  | Header                         | Name            | Next header                      |
//   |---------|--------------------------------|-----------------|----------------------------------|
//   | ZIP     | 30 bytes, "PK" 3 4             | len @26, at 30  | +30 + name @26 + extra @28       |
//   |         |                                |                 |   + compressed size @18 (u32)    |
//   | ARC/PAK | 29 bytes, 0x1A, method @1      | @2, 13 bytes    | +29 + compressed size @15 (u32); |
//   |         |                                |                 |   method 0 or size 0 ends        |
//   | LZH     | byte 0 header length h, byte 1 | len @21, at 22  | +2 + h + compressed size @7      |
//   | (0, 1)  | checksum of bytes 2..h+1,      |                 |                                  |
//   |         | byte 2 '-', level @20          |                 |                                  |
//   | LZH (2) | u16 @0 whole header length t   | extended header | +t + compressed size @7          |
//   |         |                                | type 1, from 24 |                                  |
//   | ARJ     | 0x60 0xEA, basic size b @2     | at 4 + byte @4  | +4 + b + 4 + extended headers    |
//   |         | (0 ends), then b bytes         |                 |   + compressed size @16          |
//   |         |                                |                 |   (the main header first)        |
//
// A damaged LZH checksum is reported ("check sum error") and the walk goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

enum : int {
  ARCHIVE_UNKNOWN = 0,   // none of the four formats
  ARCHIVE_MISSING = -1,  // one of them, without the member
  ARCHIVE_ZIP = 1,
  ARCHIVE_ARC = 2,
  ARCHIVE_LZH = 4,
  ARCHIVE_ARJ = 9,
};

// Bytes to walk: read_at reads up to n bytes at an offset and returns how many it
// got (0 past the end).
struct ArchiveBytes {
  void* ctx;
  size_t (*read_at)(void* ctx, uint64_t offset, void* buf, size_t n);
  uint64_t size;
};

struct ArchiveHooks {
  void* ctx;
  void (*status)(void* ctx, const char* text);  // status line messages
  bool (*interrupted)(void* ctx);               // the user's break; ends any walk
};

// The type whose headers the bytes hold when the member (compared ignoring case)
// is among them; ARCHIVE_MISSING for an archive of those types without it;
// ARCHIVE_UNKNOWN otherwise. hooks may be null.
int archive_type_in(const ArchiveBytes& bytes, std::string_view member, const ArchiveHooks* hooks);
int archive_type_of_buffer(const uint8_t* data, size_t size, std::string_view member, const ArchiveHooks* hooks);
// The file at a DOS path, looking for NEWFILES.DAT. A file that cannot be opened
// is ARCHIVE_UNKNOWN.
int archive_type_of(const char* path, const ArchiveHooks* hooks);

// The unpacker program of a type ("PKUNZIP", "PKUNPAK", "LHA", "ARJ"), or null.
const char* archive_unpacker(int type);
