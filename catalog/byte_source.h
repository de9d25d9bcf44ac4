// Bytes read by offset: the archive header readers and the picture size readers
// take their input through a ByteSource, so that a file on a DOS drive and a
// buffer in memory (tests, fuzz targets) are read by the same code.
//
// Rules:
//   1. source_read never reads past size, never writes more than n bytes, and
//      gives 0 for an offset at or past the end (or after a read error).
//   2. A DOS file source reads through the DOS layer only (dos_open, dos_seek,
//      dos_read); a read that fails returns what it got so far, so a reader sees a
//      failing disk as a short file.
#pragma once

#include <cstddef>
#include <cstdint>

struct ByteSource {
  void* ctx;
  // Reads up to n bytes at offset into buf; returns how many it got.
  size_t (*read_at)(void* ctx, uint64_t offset, void* buf, size_t n);
  uint64_t size;  // the length of the input
};

// Reads up to n bytes at offset, bounded by the source's size (rule 1). Returns the
// number of bytes read.
size_t source_read(const ByteSource& src, uint64_t offset, void* buf, size_t n);

// A source over bytes in memory; the holder must outlive the source.
struct BufferBytes {
  const uint8_t* data;
  size_t size;
};
ByteSource buffer_source(BufferBytes* holder);

// A source over a file opened through the DOS layer.
struct DosFileBytes {
  int handle = -1;
};
// Opens the file for reading and fills *src. Returns the DOS error code (0 = open).
int dos_file_source_open(const char* path, DosFileBytes* file, ByteSource* src);
// Closes the file (safe when it is not open).
void dos_file_source_close(DosFileBytes* file);
