// Record file (".DB"): a database's field names and its records, each record one
// NUL-terminated string per field. Space left by deleted, shrunk or moved records is
// kept in a free-space register inside the database's index file and handed out
// again, largest block first. The file is read and written directly through the DOS
// layer (no page cache). These operations are the engine's own; the engine
// interface (db) builds its calls from them.
//
// File layout (all integers little-endian; stored on disk, never change):
//
//   | Offset | Size | Content                                                    |
//   |--------|------|------------------------------------------------------------|
//   | 0      | 2    | u16 names size N: bytes of the name block, NULs included   |
//   | 2      | 2    | u16 field count F                                          |
//   | 4      | N    | the F field names, each NUL-terminated, in field order     |
//   | N + 4  | ...  | record area: a gapless sequence of blocks                  |
//
// Block:
//
//   | Offset | Size   | Content                                                  |
//   |--------|--------|----------------------------------------------------------|
//   | 0      | 2      | s16 length L                                             |
//   | 2      | abs(L) | L > 0: a record: every field's value and a NUL, in field |
//   |        |        | order, then 0-2 slack bytes never read as a field;       |
//   |        |        | L < 0: a free block of -L bytes, contents unused          |
//
//   A length of 0 never occurs in a file written here; a scan takes it as the end.
//   A record's address is the offset of its length word.
//
// Free-space register (entries of the database's index file, byte-wise keys):
//
//   | Family | Key                                   | Record address   | Dups |
//   |--------|---------------------------------------|------------------|------|
//   | size   | 0xFF, size >> 8, size & 0xFF          | block offset     | yes  |
//   | offset | 0xFE, offset bytes 31-24 ... 7-0      | block size       | no   |
//
//   Both prefixes sort above every other key of an index file, so the last entry of
//   the file is the size entry of the largest free block (the highest offset among
//   equal sizes).
//
// Invariants (of a file and register this module wrote):
//   1. The blocks tile the record area from N + 4 to the end of the file.
//   2. Every free block (L < 0) has exactly one size entry and one offset entry, and
//      the register holds no other entries.
//   3. A live block's length exceeds its record's size by at most 2 bytes.
//   4. No block is longer than 32767 data bytes.
//   Two free blocks may be adjacent when merging them would pass 32767 bytes.
//
// Results: 1 (or an offset) on success, -1 (or offset 0) on failure with the error
// code in the RecordFile (the engine's codes: 5 no memory, 7 record-file I/O, 9 index
// file / register, 10 cannot open).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct BtCursor;  // engine/btree.h

enum : int {
  REC_ERR_NO_MEMORY = 5,
  REC_ERR_IO = 7,
  REC_ERR_INDEX = 9,
  REC_ERR_OPEN = 10,
};

enum : int { REC_MAX_BLOCK = 32767 };

// The record-file part of an open database.
struct RecordFile {
  int handle = -1;                         // DOS handle, -1 when closed
  uint16_t field_count = 0;                // F
  uint16_t names_size = 0;                 // N
  std::unique_ptr<char[]> names;           // the name block, N bytes plus a NUL
  std::unique_ptr<const char*[]> fields;   // F + 1 pointers into names, the last null
  uint32_t first_record = 0;               // N + 4
  BtCursor* free_space = nullptr;          // register cursor (byte-wise), not owned;
                                           // null when opened without the index file
  int error = 0;                           // last error code, 0 after success
  // The file's length as this module knows it (0xFFFFFFFF unknown), so that it
  // is not asked for every append; only this module changes the file.
  uint32_t length = 0xFFFFFFFFu;
  // The bytes of the last block read (a record is mostly read in one read, its
  // length word with it); writes over them drop them.
  std::unique_ptr<uint8_t[]> read_block;
  uint32_t read_at = 0;
  uint32_t read_count = 0;
  // The register was seen to hold no free block and has not changed since.
  bool no_free_block = false;
  // A batch (record_batch): appends gathered at batch_at, not in the file yet.
  std::unique_ptr<uint8_t[]> batch;
  uint32_t batch_at = 0;
  uint32_t batch_count = 0;
};

// A record read whole into memory of its own (the engine's internal reads).
struct RecordCopy {
  std::unique_ptr<char[]> data;
  std::unique_ptr<const char*[]> fields;  // F + 1 pointers into data
  int16_t length = 0;                     // the block's length L
};

// Creates (or truncates) the record file with the given field names (a
// null-terminated array) and closes it again. On a failure the half-made file is
// deleted. Returns 1, or -1 with *error = 7 (5 when memory runs out). At least one
// field is needed, and the names must fit the 16-bit names size.
int record_create(const char* path, const char* const* field_names, int* error);

// Opens the record file for reading and writing, reads the header and builds the
// field table. Returns 1, or -1 with rf->error 10 (cannot open), 7 (header cannot be
// read or is damaged: fewer than F names in N bytes) or 5.
// Requires: rf is closed (handle -1).
int record_open(RecordFile* rf, const char* path);
// Closes the file and frees the field table. Returns 1, or -1 with error 7.
int record_close(RecordFile* rf);

// Reads the length word of the block at offset. Returns 1, or -1 with error 7.
int record_length(RecordFile* rf, uint32_t offset, int16_t* length);

// Reads the record at offset into buf (at most buf_size - 1 bytes and a NUL) and
// points fields[0..F-1] at its values; pointers for values that the bytes read do
// not reach, and fields[F], are null. A record read whole (buf_size >= L) gets all F
// pointers. Returns 1, or -1 with error 7 (I/O, or no live record at offset).
// Requires: buf_size >= 1; fields has F + 1 places.
int record_read(RecordFile* rf, uint32_t offset, char* buf, size_t buf_size, const char** fields);

// Reads the whole record at offset into fresh memory and splits it into fields.
// Returns 1, or -1 with error 7 or 5.
int record_read_copy(RecordFile* rf, uint32_t offset, RecordCopy* copy);

// Size of a record with these values: the sum of each value's length plus 1.
// Requires: values has F entries (a null entry counts as "").
size_t record_size(const RecordFile* rf, const char* const* values);

// Stores a new record (values: F strings in field order) in the largest free block
// that holds it, or at the end of the file. Returns its offset, or 0 with error 7
// (I/O, or a record over 32767 bytes) or 9 (register).
uint32_t record_write_new(RecordFile* rf, const char* const* values);

// Stores new values for the record at offset whose length word is old_length: in
// place when the new size is at most old_length (freeing a tail of 3 or more bytes),
// else in a new block (the old one is freed). Returns the record's offset after the
// change (new when it moved), or 0 with error 7 or 9. Without a register, a rewrite
// that would free space fails with 9 before anything is written. A failure after
// the new values were written (freeing the old block or the tail) is not rolled
// back.
uint32_t record_rewrite(RecordFile* rf, uint32_t offset, int16_t old_length, const char* const* values);

// Turns the block at offset (size data bytes) into free space, merged with free
// neighbours that touch it while the merged size stays within 32767. Returns 1, or
// -1 with error 7 or 9 (9 at once without a register).
int record_free(RecordFile* rf, uint32_t offset, uint16_t size);

// Writes the appends of a batch, then drops what the module knows of the file
// (its length, the block last read, an empty register), for when the file
// may be read or changed by other means. Returns 1, or -1 with error 7.
int record_forget(RecordFile* rf);

// Writes the appends of a batch and asks the disk to hold the file. 1, or -1
// with error 7.
int record_commit(RecordFile* rf);

// Batches: while one is open, records appended at the end of the file are
// gathered in memory and written 64 KB at a time (and before any other write,
// before a read of their bytes, when the batch ends, at record_forget and at
// close). A record appended in a batch is in the file only once its block was
// written: a program that stops in a batch leaves the records of its last block
// out, and a block the disk takes only in part fails the append that wrote it,
// the file being cut after the last record that reached it whole. For bulk
// appends (an import), whose index file is rebuilt from the record file after
// such an end. Returns 1, or -1 with error 7 (the block could not be written)
// or 5.
int record_batch(RecordFile* rf, bool on);

// The file's length in bytes. Returns 1, or -1 with error 7.
int record_file_length(RecordFile* rf, uint32_t* length);
// Reads count bytes of the file at offset, for checks that look at the raw bytes.
// Returns 1, or -1 with error 7 (also when the file ends first).
int record_read_bytes(RecordFile* rf, uint32_t offset, void* buf, size_t count);

// Physical scan: the first live record, or the first after the block at offset, in
// file order. Return 0 when there is none (error 0) or on a failure (error 7).
uint32_t record_first(RecordFile* rf);
uint32_t record_next(RecordFile* rf, uint32_t offset);

// Integrity check of the record area and, when there is one, the register: the
// invariants above, numbered as there. Returns 1 when all hold; 0 when one is
// broken, with msg naming the rule and the offset ("rule 2: free block at 40 (12
// bytes) has no size entry"); -1 when the file or the index cannot be read (error 7
// or 9).
int record_check(RecordFile* rf, char* msg, size_t msg_size);
