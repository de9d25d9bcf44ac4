// Free-space register on the index file's B-tree cursor. See free_space.h.
#include "engine/free_space.h"

#include <array>

#include "engine/btree.h"

namespace {

using SizeKey = std::array<uint8_t, 3>;
using OffsetKey = std::array<uint8_t, 5>;

SizeKey size_key(uint16_t size) {
  return {FREE_SIZE_PREFIX, static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
}

OffsetKey offset_key(uint32_t offset) {
  return {FREE_OFFSET_PREFIX, static_cast<uint8_t>(offset >> 24), static_cast<uint8_t>(offset >> 16),
          static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset)};
}

// The offset entry the cursor stands on, if it is one. Returns 1 (with *is_entry),
// or -1 when the key cannot be read.
int offset_entry_here(BtCursor* cur, uint32_t record, FreeBlock* block, bool* is_entry) {
  *is_entry = false;
  int length = 0;
  if (bt_key_length(cur, &length) != 1) return -1;
  if (length != 5) return 1;
  OffsetKey key{};
  if (bt_key(cur, key.data(), static_cast<int>(key.size())) != 1) return -1;
  // The record address holds the size; a value no block can have is not an entry
  // of this family (a damaged file), so no merge is made with it.
  if (key[0] != FREE_OFFSET_PREFIX || record == 0 || record > 32767) return 1;
  block->offset = (uint32_t{key[1]} << 24) | (uint32_t{key[2]} << 16) | (uint32_t{key[3]} << 8) | key[4];
  block->size = static_cast<uint16_t>(record);
  *is_entry = true;
  return 1;
}

}  // namespace

int free_largest(BtCursor* cur, FreeBlock* block, bool* found) {
  *found = false;
  uint32_t record = 0;
  int rc = bt_last(cur, &record);
  if (rc == -2) return 1;  // empty index file
  if (rc != 1) return -1;
  int length = 0;
  if (bt_key_length(cur, &length) != 1) return -1;
  if (length != 3) return 1;
  SizeKey key{};
  if (bt_key(cur, key.data(), static_cast<int>(key.size())) != 1) return -1;
  if (key[0] != FREE_SIZE_PREFIX) return 1;
  uint16_t size = static_cast<uint16_t>((key[1] << 8) | key[2]);
  if (size == 0 || size > 32767) return 1;
  block->offset = record;
  block->size = size;
  *found = true;
  return 1;
}

int free_neighbours(BtCursor* cur, uint32_t offset, FreeBlock* prev, bool* has_prev, FreeBlock* next,
                    bool* has_next) {
  *has_prev = *has_next = false;
  OffsetKey key = offset_key(offset);
  uint32_t record = 0;
  int rc = bt_find(cur, key.data(), static_cast<int>(key.size()), &record);
  if (rc == -1) return -1;
  if (rc == 2 || rc == 3) {
    if (offset_entry_here(cur, record, next, has_next) < 0) return -1;
  }
  rc = bt_prev(cur, &record);
  if (rc == -1) return -1;
  if (rc == 1 && offset_entry_here(cur, record, prev, has_prev) < 0) return -1;
  return 1;
}

int free_add(BtCursor* cur, FreeBlock block) {
  SizeKey sk = size_key(block.size);
  OffsetKey ok = offset_key(block.offset);
  if (bt_insert(cur, sk.data(), static_cast<int>(sk.size()), block.offset, true) != 1) return -1;
  if (bt_insert(cur, ok.data(), static_cast<int>(ok.size()), block.size, false) != 1) return -1;
  return 1;
}

int free_remove(BtCursor* cur, FreeBlock block) {
  SizeKey sk = size_key(block.size);
  OffsetKey ok = offset_key(block.offset);
  if (bt_delete(cur, sk.data(), static_cast<int>(sk.size()), block.offset) != 1) return -1;
  if (bt_delete(cur, ok.data(), static_cast<int>(ok.size()), block.size) != 1) return -1;
  return 1;
}

int free_change(BtCursor* cur, FreeBlock old_block, FreeBlock new_block) {
  SizeKey old_sk = size_key(old_block.size), new_sk = size_key(new_block.size);
  OffsetKey old_ok = offset_key(old_block.offset), new_ok = offset_key(new_block.offset);
  if (bt_replace(cur, old_sk.data(), static_cast<int>(old_sk.size()), old_block.offset, new_sk.data(),
                 static_cast<int>(new_sk.size()), new_block.offset, true) != 1)
    return -1;
  // Offsets are unique. When the offset stays, the only entry with that key is the
  // one being replaced, so the uniqueness check must not count it against itself.
  bool same_key = old_block.offset == new_block.offset;
  if (bt_replace(cur, old_ok.data(), static_cast<int>(old_ok.size()), old_block.size, new_ok.data(),
                 static_cast<int>(new_ok.size()), new_block.size, same_key) != 1)
    return -1;
  return 1;
}

int free_entries(BtCursor* cur, std::vector<FreeBlock>* by_offset, std::vector<FreeBlock>* by_size, int* malformed) {
  by_offset->clear();
  by_size->clear();
  *malformed = 0;
  const uint8_t first = FREE_OFFSET_PREFIX;
  uint32_t record = 0;
  int rc = bt_find(cur, &first, 1, &record);
  while (rc == 2 || rc == 3 || rc == 1) {
    int length = 0;
    std::array<uint8_t, 5> key{};
    if (bt_key_length(cur, &length) != 1 || bt_key(cur, key.data(), static_cast<int>(key.size())) != 1) return -1;
    if (key[0] == FREE_OFFSET_PREFIX && length == 5) {
      FreeBlock b;
      b.offset = (uint32_t{key[1]} << 24) | (uint32_t{key[2]} << 16) | (uint32_t{key[3]} << 8) | key[4];
      b.size = static_cast<uint16_t>(record > 32767 ? 0 : record);  // 0: no block has that size
      by_offset->push_back(b);
    } else if (key[0] == FREE_SIZE_PREFIX && length == 3) {
      FreeBlock b;
      b.offset = record;
      b.size = static_cast<uint16_t>((key[1] << 8) | key[2]);
      by_size->push_back(b);
    } else if (key[0] >= FREE_OFFSET_PREFIX) {
      ++*malformed;
    }
    rc = bt_next(cur, &record);
  }
  return rc == -3 ? 1 : -1;
}
