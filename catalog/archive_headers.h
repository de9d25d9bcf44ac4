// Member lists read straight from the headers of ZIP, ARC (and PAK), LZH and ARJ
// archives, without an archiver. Each reader walks the headers from the start of
// the file and hands every member to a sink; it stops at the end of the list, at
// the first header it cannot read, when the sink answers -1, or when the sink's
// stop test says so (a critical error). Nothing is decompressed or checked beyond
// what is said below.
//
// All integers little-endian. Offsets are from the start of each header.
//
// ZIP local file header (30 bytes, then the name, the extra field, the data):
//
//   | Off | Size | Field              | Off | Size | Field                  |
//   |-----|------|--------------------|-----|------|------------------------|
//   | 0   | 4    | "PK" 03h 04h       | 14  | 4    | CRC-32                 |
//   | 4   | 2    | version            | 18  | 4    | compressed size        |
//   | 6   | 2    | flags              | 22  | 4    | uncompressed size      |
//   | 8   | 2    | method             | 26  | 2    | name length            |
//   | 10  | 2    | DOS time           | 28  | 2    | extra field length     |
//   | 12  | 2    | DOS date           |     |      |                        |
//
//   Next header: +30 + name length + extra length + compressed size. The first
//   header with another signature (the central directory) ends the list. A
//   member written with a data descriptor (flags bit 3: sizes 0 in its header,
//   as streaming zippers write) is listed and ends the list, since its data is
//   not where the sizes say.
//
// ARC / PAK member header (29 bytes, then the data):
//
//   | Off | Size | Field                         | Off | Size | Field             |
//   |-----|------|-------------------------------|-----|------|-------------------|
//   | 0   | 1    | 1Ah                           | 19  | 2    | DOS date          |
//   | 1   | 1    | method (0 = end of archive)   | 21  | 2    | DOS time          |
//   | 2   | 13   | name, NUL-terminated          | 23  | 2    | CRC-16            |
//   | 15  | 4    | compressed size               | 25  | 4    | uncompressed size |
//
//   Every header is read as 29 bytes, whatever its method. The list ends at the
//   end marker (1Ah, method 0; whatever follows it, such as CP/M padding, is not
//   read); a compressed size of 0 is an empty member, not the end. Next header:
//   +29 + compressed size; a member whose data would run past the end of the file
//   ends the list before it. The CRC-16 is passed on sign-extended (8000h gives
//   FFFF8000h).
//
// LZH header, levels 0 and 1 (H + 2 bytes; level 1 extended headers follow and
// are counted in the compressed size):
//
//   | Off | Size | Field                     | Off    | Size | Field              |
//   |-----|------|---------------------------|--------|------|--------------------|
//   | 0   | 1    | H: header size - 2        | 15     | 2    | DOS time           |
//   | 1   | 1    | checksum: sum of the H    | 17     | 2    | DOS date           |
//   |     |      | bytes from +2, mod 256    | 19     | 1    | attribute          |
//   | 2   | 5    | method, "-lh5-" ('-' @2)  | 20     | 1    | header level       |
//   | 7   | 4    | compressed size           | 21     | 1    | name length N      |
//   | 11  | 4    | uncompressed size         | 22     | N    | name               |
//   |     |      |                           | 22 + N | 2    | CRC-16             |
//
//   A header too short to hold its name (H + 2 < 22 + N) cannot be read; the
//   CRC is taken from the two bytes after the name even when H leaves them out
//   (as some archivers wrote it). A wrong checksum is reported ("check sum
//   error") and the member still taken.
//   Extended headers are not read (a level-1 member's directory is not part of
//   its name). Next header: +H + 2 + compressed size; past the end of the file
//   ends the list before the member.
//
// LZH header, level 2 (the whole header, extended headers included, is T bytes):
//
//   | Off | Size | Field                     | Off | Size | Field                   |
//   |-----|------|---------------------------|-----|------|-------------------------|
//   | 0   | 2    | T: whole header size      | 20  | 1    | header level (2)        |
//   | 2   | 5    | method ('-' @2)           | 21  | 2    | CRC-16                  |
//   | 7   | 4    | compressed size           | 23  | 1    | OS id                   |
//   | 11  | 4    | uncompressed size         | 24  | 2    | size S of the first     |
//   | 15  | 4    | time, seconds since 1970  |     |      | extended header (0: no  |
//   |     |      | (UTC)                     |     |      | more)                   |
//   | 19  | 1    | reserved                  |     |      |                         |
//
//   Extended header (S bytes): type (1), data (S - 3), size of the next one (2).
//   Type 01h holds the file name; the others are passed over. A level-2 header
//   keeps neither the name nor a DOS date where levels 0 and 1 do, so it is read
//   by its own layout: the name from its 01h extended header, the date from its
//   time stamp. Next header: +T + compressed size. Levels above 2 end the list.
//
// ARJ header (the main header first, then one per member; the basic header of
// B bytes follows the first four bytes):
//
//   | Off | Size | Field                     | Off | Size | Field                   |
//   |-----|------|---------------------------|-----|------|-------------------------|
//   | 0   | 2    | header id EA60h           | 12  | 2    | DOS time                |
//   | 2   | 2    | B: basic header size      | 14  | 2    | DOS date                |
//   |     |      | (0 = end of archive)      | 16  | 4    | compressed size         |
//   | 4   | 1    | F: first header size      | 20  | 4    | uncompressed size       |
//   | 5   | 1    | archiver version          | 24  | 4    | CRC-32                  |
//   | 6   | 1    | minimum version           | 28  | 2    | name position           |
//   | 7   | 1    | host OS                   | 30  | 2    | access mode             |
//   | 8   | 1    | flags                     | 32  | 2    | host data               |
//   | 9   | 1    | method                    | 4+F | ... | name, NUL-terminated    |
//   | 10  | 1    | file type                 |     |      |                         |
//
//   ARJ for Unix hosts (host OS 2) writes the four bytes at +12 as one time
//   stamp, seconds since 1970 (UTC); it is read so. After the basic header: its
//   CRC-32 (4) and the extended-header size (2, 0).
//   The first member header is at B(main) + 10; the next one at +B + 10 +
//   compressed size. The name starts where the first header (F bytes) ends:
//   +34 for the 30 bytes older versions write, +38 when they add the 4-byte
//   position of a continued file (flags 08h), further on for the longer first
//   headers of later versions; it is cut at the end of the basic header. A header
//   is read by its own size B, so that a last member whose header and data are
//   shorter than the usual 51-byte read is still listed.
//
// Caps: a member name keeps at most MEMBER_NAME_SIZE - 1 bytes (the file position
// still moves past the whole name); an ARJ basic header above 2600 bytes (more
// than ARJ writes) ends the list. Every member handed on has a header of at least
// 24 bytes inside the file, and headers never overlap, so any bytes end the walk
// after at most file size / 24 members.
#pragma once

#include <cstdint>

#include "catalog/byte_source.h"

enum : int { MEMBER_NAME_SIZE = 80 };

struct ArchiveMember {
  char name[MEMBER_NAME_SIZE];  // as stored in the header, NUL-terminated
  uint32_t size;                // uncompressed size
  uint8_t month, day;           // from the DOS date (not checked)
  uint8_t year;                 // year - 1980 (0-127)
  uint32_t crc;                 // CRC-32, or the CRC-16 widened as said above
};

// Where the readers put what they find. member answers 1 (recorded), 0 (skipped)
// or -1 (stop reading this archive). status and stopped may be null.
struct MemberSink {
  void* ctx;
  int (*member)(void* ctx, const ArchiveMember& m);
  void (*status)(void* ctx, const char* text);  // "check sum error"
  bool (*stopped)(void* ctx);                   // tested before each header
};

// Each reader returns the number of members it handed to the sink.
int read_zip_members(const ByteSource& src, const MemberSink& sink);
int read_arc_members(const ByteSource& src, const MemberSink& sink);
int read_lzh_members(const ByteSource& src, const MemberSink& sink);
int read_arj_members(const ByteSource& src, const MemberSink& sink);

// The reader for an extension code (tables/values.h): ZIP; PAK and ARC; LZH; ARJ.
// Returns its result, or -1 for a code that is none of these.
int read_archive_members(int ext_code, const ByteSource& src, const MemberSink& sink);
