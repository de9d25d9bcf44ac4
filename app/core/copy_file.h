// Copying a file and the CRC-32 that verifies a copy, shared by the catalogue's
// Copy action, floppy filling and the file manager.
//
// copy_file copies in blocks of COPY_BLOCK bytes and runs the kit's idle routine
// (the clock on row 0) after each block, so a long copy does not stop the screen;
// a copy made whole gets the source's date and time. Every failure leaves no
// partial file behind: a source that cannot be opened, a destination that cannot
// be created, no buffer, a read or write error, a write that does not fit (the
// disk is full), or a critical error answered Cancel (the failed DOS call ends
// the copy; critical_error is left set for the caller, which tests and clears it
// as every disk loop does).
//
// file_crc is the CRC-32 of IEEE 802.3 (polynomial EDB88320h reflected, initial
// value FFFFFFFFh, no final inversion), read in COPY_BLOCK-byte blocks; two files
// are the same when their values are.
#pragma once

#include <cstddef>
#include <cstdint>

enum : int { COPY_BLOCK = 8192 };

// Returns 0 when copied, 1 when the copy failed (and was deleted).
int copy_file(const char* source, const char* destination);

// The CRC-32 of the file; 0 when it cannot be opened or read, no buffer could be
// had, or a critical error interrupted it.
uint32_t file_crc(const char* path);

// The CRC-32 register after `n` more bytes (start with 0xFFFFFFFF).
uint32_t crc32_update(uint32_t crc, const void* bytes, size_t n);
