// The raw scan of the file table's record file that the description search runs
// on: the primary word's skip table, the skip-table search over one block of the
// file (find_word_fast), and the walk over the record file's blocks that turns a
// hit into the record holding it. The file is read in blocks straight from the
// disk, without the engine's indexes; only records with a hit are decoded.
//
// Record area (engine/record.h has the whole file layout): from byte N + 4 of the
// file, a gapless run of blocks, each a s16 length L and abs(L) bytes; L > 0 is a
// record (its field values, each NUL-terminated, then 0-2 slack bytes), L < 0 a
// free block. The file table's fields are, in order, "description", "filename",
// "Version 1.0 ID" (packed stamp) and "bbs" (packed source set).
//
// Skip table (322 bytes, the search's own block):
//
//   | Offset | Size | Content                                                     |
//   |--------|------|-------------------------------------------------------------|
//   | 0      | 256  | skip of each byte value: m, or m - i - 1 for the word's     |
//   |        |      | character at i and its upper-case form (the last i wins);   |
//   |        |      | where the word has a blank at i, also , . ! ? / ' " - and 0 |
//   | 256    | 1    | m, the word's length (2 to 19)                              |
//   | 257    | 65   | the word in lower case, NUL-terminated                      |
//
// A hit is a place where the word stands, ignoring case (ASCII): the first m - 1
// bytes equal the word's, the last byte has the skip 0. So a word that ends in a
// blank also ends at , . ! ? / ' " - and at the end of a field (its NUL).
//
// Rules of the walk (scan_block):
//  1. A record is reported at most once, and records are reported in file order.
//  2. A hit counts only when it starts in the record's description or file name;
//     since a hit holds no NUL before its last byte it then ends inside that field
//     too. Hits in the length word, the packed fields, the slack, or in a free
//     block are passed over (a free block whole).
//  3. A record whose description begins with the byte 7 (a record the import is
//     rewriting in two steps) is passed over.
//  4. Blocks are read from record boundaries only; all but the last block are
//     searched in their first SCAN_SEARCHED bytes, and the next block starts at the
//     record that holds the first byte not searched, so the record across the
//     boundary is read whole again.
//  5. Damage ends the records: a length of 0 or -32768, or a block that runs past
//     the end of the file. Nothing is read outside the buffer given.
#pragma once

#include <cstddef>
#include <cstdint>

enum : int {
  SCAN_BLOCK = 58368,         // bytes read at a time
  SCAN_BUFFER = SCAN_BLOCK + 1,  // the buffer: a block and a terminating NUL
  SCAN_SEARCHED = 57856,      // bytes searched of every block but the last
  SKIP_TABLE_BYTES = 322,
  SEARCH_WORD_MAX = 19,       // characters of a search term
};

struct SkipTable {
  uint8_t skip[256];
  uint8_t length;
  char word[65];
};
static_assert(sizeof(SkipTable) == SKIP_TABLE_BYTES);

// ASCII lower case (bytes above 127 and non-letters unchanged).
inline uint8_t scan_lower(uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c; }

// Whether c ends a word that ends in a blank: the blank itself, , . ! ? / ' " -
// or the NUL at the end of a field.
bool ends_word(uint8_t c);

// Builds the table for a word of 2 to SEARCH_WORD_MAX characters (longer words
// are cut). Returns the word's length m, or 0 for a word shorter than 2 (no
// table).
int build_skip_table(const char* word, SkipTable* table);

// The skip-table search over one block: the offset of the first hit whose m
// bytes lie in block[0 .. length), or -1 when there is none. A hit is a window
// whose first m - 1 bytes equal the word lower-cased and whose last byte has the
// skip 0. Where the processor has SSE2 the candidates (last byte with the skip 0,
// first byte matching) are picked out sixteen windows at a time, and the skip
// table takes the rest of the block; the hits are the same.
long find_word_fast(const uint8_t* block, size_t length, const SkipTable& table);
// The same search with the skip table alone (the reference the tests hold the
// fast one to).
long find_word_horspool(const uint8_t* block, size_t length, const SkipTable& table);

// Whether the word stands at text[pos] by the hit rule above, where text is
// `length` bytes followed by the end of a field (so the last byte of the word may
// fall on text[length] only as that end). For checks of decoded text.
bool word_at(const char* text, size_t length, size_t pos, const SkipTable& table);

// A record found by the walk: its address and its four fields, decoded as the
// engine decodes a record (a field the record does not reach is "").
struct ScanRecord {
  uint32_t address;
  const char* description;
  const char* filename;
  const char* stamp;   // packed
  const char* sources; // packed
};

// Called for every record with a hit; return 0 to go on, non-zero to end the scan.
using ScanRecordFn = int (*)(void* context, const ScanRecord& record);

struct BlockResult {
  uint32_t next;  // file offset of the next block to read (a record boundary)
  bool done;      // the records end here (or the callback ended the scan)
  bool stopped;   // the callback asked to end
};

// Walks one block read from file offset `base`, which must be a record boundary:
// length bytes of the file (the block and what follows it up to the end of the
// file or the buffer), last = the block reaches the end of the file. Calls fn for
// each record with a hit (rules 1-3) and tells where the next block begins (rule
// 4), or that the records end (rule 5).
// Requires: length <= SCAN_BLOCK.
BlockResult scan_block(const uint8_t* block, size_t length, bool last, uint32_t base, const SkipTable& table,
                       ScanRecordFn fn, void* context);

// Reads up to count bytes of the record file at offset into buf; the number read.
using ScanReadFn = size_t (*)(void* context, uint32_t offset, uint8_t* buf, size_t count);
// Called before each block is read, with its offset; non-zero ends the scan.
using ScanBlockFn = int (*)(void* context, uint32_t offset);

// The whole scan: blocks of SCAN_BLOCK bytes read into buffer (SCAN_BUFFER bytes;
// a NUL follows every block) from the record area's first byte `first` up to the
// file's size, each walked by scan_block. Returns 1 when a callback ended it, 0
// when the records ended.
int scan_record_file(uint8_t* buffer, uint32_t first, uint32_t size, const SkipTable& table, ScanReadFn read,
                     ScanBlockFn before_block, ScanRecordFn fn, void* context);
