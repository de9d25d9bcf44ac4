// Stored value formats of the program's tables: the packed (zero-run) text form of
// binary bytes, file stamps, extension codes, source sets and source bits, volume
// statistics. Every table field is a NUL-terminated string; binary values go into
// fields in packed form. All multi-byte integers are little-endian. These layouts
// are stored on disk: never renumber or reorder them.
//
// Packed value (n binary bytes -> a string without NUL bytes, then one NUL):
//
//   | Input                      | Output                                        |
//   |----------------------------|-----------------------------------------------|
//   | a run of k zero bytes      | pairs 0x80, c with c = 1..127 summing to k     |
//   | the byte 0x80              | 0x80, 0x80                                    |
//   | any other byte             | the byte itself                               |
//   | end                        | 0x00                                          |
//
//   Decoding: 0x80 0x80 -> 0x80; 0x80 k (k not 0x80) -> k zero bytes; other bytes are
//   copied; the NUL (or the end of the given text) ends the value. A 0x80 right at
//   the end is a damaged pair and ends the value too. The decoder never writes more
//   than the caller's byte count.
//
// File stamp (7 bytes before packing):
//
//   | Byte | Bits   | Content                                                  |
//   |------|--------|----------------------------------------------------------|
//   | 0-2  | 0-4    | day of month (1-31)                                      |
//   |      | 5-8    | extension code (1-14, 0 = none)                          |
//   |      | 9-12   | month (1-12)                                             |
//   |      | 13-17  | year - 1980 (0-31)                                       |
//   |      | 18-21  | conference number (0-15, 0 = none)                       |
//   |      | 22-23  | 0                                                        |
//   | 3-6  |        | u32 file size                                            |
//
//   Bits count in the 24-bit little-endian word made of bytes 0 (low) to 2 (high).
//
// Extension codes: 1 ZIP, 2 PAK, 3 COM, 4 LZH, 5 EXE, 6 ARC, 7 SDN, 8 GIF, 9 ARJ,
// 10 TXT, 11 DOC, 12 ZOO, 13 BAT, 14 SYS. A stored name lacks its extension when the
// extension has a code; the extension is the text after the name's first dot,
// compared in upper case.
//
// Source set (2 bytes before packing): u16, one bit per source number 0-15:
//
//   | Source | 0  | 1 | 2 | 3 | 4  | 5 | 6 | 7 | 8 | 9 | 10 | 11 | 12 | 13 | 14 | 15 |
//   | Bit    | 15 | 0 | 8 | 9 | 10 | 1 | 2 | 3 | 4 | 5 | 6  | 7  | 11 | 12 | 13 | 14 |
//
//   Source 0 is "UNKNOWN"; a record known only from the disk catalogue has the set
//   0x8000 and the description "catalog only".
//
// Volume statistics (13 bytes before packing):
//
//   | Byte  | Content                          |
//   |-------|----------------------------------|
//   | 0     | drive letter catalogued          |
//   | 1-4   | u32 bytes in use on the volume   |
//   | 5-8   | u32 number of files              |
//   | 9-10  | u16 year of the cataloguing date |
//   | 11    | day                              |
//   | 12    | month                            |
//
// Text fields with a fixed form:
//
//   | Field                        | Form                                           |
//   |------------------------------|------------------------------------------------|
//   | volume table "free space"    | 999999999 - free bytes, "%9.9lu" (9 digits)    |
//   | volume table "disk number"   | "%5.5lu" (5 digits, more above 99999)          |
//   | archive table "crc"          | unsigned base 26, digits 0-9 then a-p          |
//
// Invariants of FileStamp when it is turned into bytes:
//   1. Every field is masked to its bit width, so no field can spill into another
//      (a year offset of 35 cannot set a conference bit); bits 22-23 are always 0.
//   2. stamp_from_bytes(stamp_to_bytes(s)) == s for every s whose fields fit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// ---- Packed values ----

// Longest packed text (with its NUL) that n bytes can give: every byte may become a
// pair.
constexpr size_t packed_size_max(size_t n) { return 2 * n + 1; }

// Sizes of the fixed binary values and of buffers that hold them packed.
enum : size_t {
  STAMP_BYTES = 7,
  SOURCE_SET_BYTES = 2,
  VOLSTATS_BYTES = 13,
  U32_BYTES = 4,
  PACKED_STAMP_SIZE = 2 * STAMP_BYTES + 1,
  PACKED_SOURCE_SET_SIZE = 2 * SOURCE_SET_BYTES + 1,
  PACKED_VOLSTATS_SIZE = 2 * VOLSTATS_BYTES + 1,
  PACKED_U32_SIZE = 2 * U32_BYTES + 1,
};

// Packs n bytes into out as a NUL-terminated string. Returns the string's length
// (without the NUL), or -1 when out_size is too small (out then holds "" when
// out_size > 0). packed_size_max(n) is always enough.
int pack_value(const uint8_t* bytes, size_t n, char* out, size_t out_size);

// Decodes packed text (up to its first NUL or the end of the view) into out, writing
// at most n bytes; bytes the text does not reach are set to 0. Returns the number of
// bytes the text describes, which may be smaller or larger than n (only n are
// written); a caller that knows the field's size checks the result against it.
size_t unpack_value(std::string_view packed, uint8_t* out, size_t n);

// ---- Little-endian helpers for the fixed layouts ----

uint16_t get_u16le(const uint8_t* p);
uint32_t get_u32le(const uint8_t* p);
void put_u16le(uint8_t* p, uint16_t v);
void put_u32le(uint8_t* p, uint32_t v);

// A u32 stored packed (the archive table's "disk number", the volume serial number).
// pack_u32 returns the string length; unpack_u32 returns 1 when the text describes
// exactly 4 bytes, -1 otherwise (*v is still set from the bytes present).
int pack_u32(uint32_t v, char* out, size_t out_size);
int unpack_u32(std::string_view packed, uint32_t* v);

// ---- Extension codes ----

enum : int {
  EXT_NONE = 0,
  EXT_ZIP = 1,
  EXT_PAK = 2,
  EXT_COM = 3,
  EXT_LZH = 4,
  EXT_EXE = 5,
  EXT_ARC = 6,
  EXT_SDN = 7,
  EXT_GIF = 8,
  EXT_ARJ = 9,
  EXT_TXT = 10,
  EXT_DOC = 11,
  EXT_ZOO = 12,
  EXT_BAT = 13,
  EXT_SYS = 14,
  EXT_CODE_MAX = 14,
};

// The code of an extension (without dot), compared in upper case; 0 when it has
// none.
int ext_code(std::string_view ext);
// The extension of a code ("ZIP" for 1), or "" for 0 and codes out of range.
const char* ext_name(int code);
// Splits a file name for storing: the extension is the text after the first dot;
// when it has a code, stored gets the name up to that dot, else the whole name.
// Returns the code (0 = stored whole). A name longer than stored_size - 1 is cut.
int ext_split_name(std::string_view name, char* stored, size_t stored_size);
// Rebuilds the full name from a stored name and its code ("FOO" + 1 -> "FOO.ZIP";
// code 0 or out of range -> the stored name unchanged). Returns the length written
// (cut to fit out_size).
int ext_join_name(std::string_view stored, int code, char* out, size_t out_size);

// ---- File stamps ----

struct FileStamp {
  uint8_t day;         // 1-31
  uint8_t ext_code;    // 0-14
  uint8_t month;       // 1-12
  uint8_t year;        // year - 1980, 0-31
  uint8_t conference;  // 0-15
  uint32_t size;       // file size in bytes
};

bool operator==(const FileStamp& a, const FileStamp& b);

std::array<uint8_t, STAMP_BYTES> stamp_to_bytes(const FileStamp& s);
FileStamp stamp_from_bytes(const uint8_t* bytes);

// The stamp of a file from its DOS directory date (bits 0-4 day, 5-8 month, 9-15
// year - 1980; the year is kept to five bits), its extension code, conference and
// size.
FileStamp stamp_from_dos_date(uint16_t dos_date, int ext_code, int conference, uint32_t size);
// The stamp of a file from its DOS date, its full name (the extension gives the
// code; stored gets the name as the tables store it, see ext_split_name),
// conference and size.
FileStamp stamp_for_file(uint16_t dos_date, std::string_view name, int conference, uint32_t size, char* stored,
                         size_t stored_size);
// The DOS date word of a stamp's date.
uint16_t stamp_dos_date(const FileStamp& s);

// The stamp's year field for a two-digit year of a list: yy + 20 when yy < 80, else
// yy - 80. Returns -1 when yy is outside 0-99 or the year does not fit the field's
// five bits (2012 to 2079).
int stamp_year_from_yy(int yy);
// The two-digit year of a stamp for printing: (year + 80) mod 100.
int stamp_yy(const FileStamp& s);

// Packs a stamp (returns the string length; out_size >= PACKED_STAMP_SIZE is always
// enough, else -1).
int stamp_pack(const FileStamp& s, char* out, size_t out_size);
// Decodes a packed stamp. Returns 1 when the text describes exactly 7 bytes, -1
// otherwise (*s is still filled from the bytes present, missing ones as 0).
int stamp_unpack(std::string_view packed, FileStamp* s);

// ---- Source sets ----

enum : uint16_t { SOURCE_SET_UNKNOWN = 0x8000 };  // source 0 alone: "catalog only"
enum : int { SOURCE_COUNT = 16 };

// Bit number of a source (0-15), or -1 when the source number is outside 0-15.
int source_bit_number(int source);
// The mask of a source's bit (1 << source_bit_number), or 0 outside 0-15.
uint16_t source_bit(int source);
// The source number whose bit is the given bit number (0-15), or -1 outside.
int source_of_bit(int bit);

int pack_source_set(uint16_t set, char* out, size_t out_size);
// Returns 1 when the text describes exactly 2 bytes, -1 otherwise (*set is still
// filled).
int unpack_source_set(std::string_view packed, uint16_t* set);

// ---- Volume statistics ----

struct VolumeStats {
  char drive;           // drive letter catalogued
  uint32_t bytes_used;  // bytes in use on the volume
  uint32_t files;       // number of files
  uint16_t year;        // cataloguing date: full year
  uint8_t day;
  uint8_t month;
};

bool operator==(const VolumeStats& a, const VolumeStats& b);

std::array<uint8_t, VOLSTATS_BYTES> volstats_to_bytes(const VolumeStats& v);
VolumeStats volstats_from_bytes(const uint8_t* bytes);
int volstats_pack(const VolumeStats& v, char* out, size_t out_size);
// Returns 1 when the text describes exactly 13 bytes, -1 otherwise (*v is still
// filled).
int volstats_unpack(std::string_view packed, VolumeStats* v);

// ---- Text fields ----

// The volume table's "free space" text. Drives with more than 999,999,999 free
// bytes get "000000000" (they still sort first) rather than a wrapped number.
// Returns the length written (9), cut to fit out_size.
int free_space_text(uint64_t free_bytes, char* out, size_t out_size);
// The volume table's "disk number" text.
int disk_number_text(uint32_t number, char* out, size_t out_size);
// Reads a "disk number" text (decimal digits only). Returns 1, or -1 when the text
// is empty, holds anything else or passes 32 bits.
int disk_number_from_text(std::string_view text, uint32_t* number);
// The archive table's "crc" text: the value in base 26 with digits 0-9, a-p.
int crc_text(uint32_t crc, char* out, size_t out_size);
// Reads a "crc" text (digits 0-9 and a-p, upper case accepted). Returns 1, or -1
// when the text is empty, holds another character or passes 32 bits.
int crc_from_text(std::string_view text, uint32_t* crc);
