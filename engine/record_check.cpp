// Integrity check of a record file against its free-space register: the numbered
// invariants of record.h, each reported in words with the offset where it broke.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "engine/free_space.h"
#include "engine/record.h"

namespace {

bool same_blocks(const FreeBlock& a, const FreeBlock& b) { return a.offset == b.offset && a.size == b.size; }

// Compares the free blocks of the file with one family of the register.
int compare_family(const std::vector<FreeBlock>& file, std::vector<FreeBlock> family, const char* name, char* msg,
                   size_t msg_size) {
  std::sort(family.begin(), family.end(), [](const FreeBlock& a, const FreeBlock& b) { return a.offset < b.offset; });
  size_t i = 0, j = 0;
  while (i < file.size() || j < family.size()) {
    if (j == family.size() || (i < file.size() && file[i].offset < family[j].offset)) {
      std::snprintf(msg, msg_size, "rule 2: free block at %lu (%u bytes) has no %s entry",
                    static_cast<unsigned long>(file[i].offset), file[i].size, name);
      return 0;
    }
    if (i == file.size() || family[j].offset < file[i].offset) {
      std::snprintf(msg, msg_size, "rule 2: %s entry for offset %lu (%u bytes) names no free block", name,
                    static_cast<unsigned long>(family[j].offset), family[j].size);
      return 0;
    }
    if (!same_blocks(file[i], family[j])) {
      std::snprintf(msg, msg_size, "rule 2: free block at %lu has %u bytes, its %s entry says %u",
                    static_cast<unsigned long>(file[i].offset), file[i].size, name, family[j].size);
      return 0;
    }
    ++i;
    ++j;
  }
  return 1;
}

}  // namespace

int record_check(RecordFile* rf, char* msg, size_t msg_size) {
  rf->error = 0;
  if (msg_size > 0) msg[0] = '\0';
  uint32_t end = 0;
  if (record_file_length(rf, &end) < 0) return -1;
  std::unique_ptr<char[]> data(new (std::nothrow) char[REC_MAX_BLOCK + 1]);
  if (!data) {
    rf->error = REC_ERR_NO_MEMORY;
    return -1;
  }

  std::vector<FreeBlock> free_blocks;
  uint32_t pos = rf->first_record;
  while (pos < end) {
    uint8_t word[2];
    if (end - pos < 2) {
      std::snprintf(msg, msg_size, "rule 1: %lu stray bytes after the last block at %lu",
                    static_cast<unsigned long>(end - pos), static_cast<unsigned long>(pos));
      return 0;
    }
    if (record_read_bytes(rf, pos, word, 2) < 0) {
      return -1;
    }
    int length = static_cast<int16_t>(static_cast<uint16_t>(word[0] | (word[1] << 8)));
    if (length == 0) {
      std::snprintf(msg, msg_size, "rule 1: zero length word at %lu", static_cast<unsigned long>(pos));
      return 0;
    }
    if (length < -REC_MAX_BLOCK) {
      std::snprintf(msg, msg_size, "rule 4: block at %lu has %d bytes", static_cast<unsigned long>(pos), -length);
      return 0;
    }
    uint32_t size = static_cast<uint32_t>(length < 0 ? -length : length);
    if (end - pos - 2 < size) {
      std::snprintf(msg, msg_size, "rule 1: block at %lu (%lu bytes) runs past the end of the file at %lu",
                    static_cast<unsigned long>(pos), static_cast<unsigned long>(size), static_cast<unsigned long>(end));
      return 0;
    }
    if (length > 0) {
      if (record_read_bytes(rf, pos + 2, data.get(), size) < 0) return -1;
      // The record's own size: up to and including its F-th NUL.
      size_t used = 0;
      for (size_t f = 0; f < rf->field_count && used <= size; ++f) {
        while (used < size && data[used] != '\0') ++used;
        ++used;
      }
      if (used > size) {
        std::snprintf(msg, msg_size, "rule 3: record at %lu holds fewer than %u values", static_cast<unsigned long>(pos),
                      rf->field_count);
        return 0;
      }
      if (size - used > 2) {
        std::snprintf(msg, msg_size, "rule 3: record at %lu has %lu slack bytes", static_cast<unsigned long>(pos),
                      static_cast<unsigned long>(size - used));
        return 0;
      }
    } else {
      FreeBlock b;
      b.offset = pos;
      b.size = static_cast<uint16_t>(size);
      free_blocks.push_back(b);
    }
    pos += size + 2;
  }

  if (!rf->free_space) return 1;
  std::vector<FreeBlock> by_offset, by_size;
  int malformed = 0;
  if (free_entries(rf->free_space, &by_offset, &by_size, &malformed) < 0) {
    rf->error = REC_ERR_INDEX;
    return -1;
  }
  if (malformed > 0) {
    std::snprintf(msg, msg_size, "rule 2: %d register entries with a wrong key length", malformed);
    return 0;
  }
  if (compare_family(free_blocks, by_offset, "offset", msg, msg_size) == 0) return 0;
  return compare_family(free_blocks, by_size, "size", msg, msg_size);
}
