// Free-space register of a record file: the two key families that describe every
// free block of the record area inside the database's index file, read and changed
// through the database's free-space cursor (byte-wise comparison). Only the record
// file (engine/record) uses this.
//
//   | Family | Key bytes                           | Length | Record address | Dups |
//   |--------|-------------------------------------|--------|----------------|------|
//   | size   | 0xFF, size 15-8, size 7-0           | 3      | block offset   | yes  |
//   | offset | 0xFE, offset 31-24, 23-16, 15-8, 7-0| 5      | block size     | no   |
//
// A block's size is its data size (-L of its length word); its offset is its record
// address. Every result is 1 on success and -1 when the index file fails.
#pragma once

#include <cstdint>
#include <vector>

struct BtCursor;

struct FreeBlock {
  uint32_t offset = 0;
  uint16_t size = 0;
};

enum : uint8_t { FREE_SIZE_PREFIX = 0xFF, FREE_OFFSET_PREFIX = 0xFE };

// The largest free block (the last entry of the index file when it is a size entry;
// among equal sizes the one at the highest offset). Returns 1 with *found set, or -1.
int free_largest(BtCursor* cur, FreeBlock* block, bool* found);

// The free blocks just before and just after offset (by the offset family).
// Returns 1 with the found flags set, or -1.
int free_neighbours(BtCursor* cur, uint32_t offset, FreeBlock* prev, bool* has_prev, FreeBlock* next,
                    bool* has_next);

// Adds both entries of a new free block.
int free_add(BtCursor* cur, FreeBlock block);
// Removes both entries of a free block.
int free_remove(BtCursor* cur, FreeBlock block);
// Replaces both entries of old_block by those of new_block.
int free_change(BtCursor* cur, FreeBlock old_block, FreeBlock new_block);

// Every register entry, for integrity checks: the offset family in offset order, the
// size family in size-then-offset order, and the number of entries with a register
// prefix but a wrong key length. Returns 1, or -1 when the index file fails.
int free_entries(BtCursor* cur, std::vector<FreeBlock>* by_offset, std::vector<FreeBlock>* by_size, int* malformed);
