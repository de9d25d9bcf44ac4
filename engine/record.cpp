// Record file: header, block allocation and freeing, record reads and writes, the
// physical scan. See record.h for the layout and the rules it keeps.
#include "engine/record.h"

#include <cstring>
#include <new>

#include "engine/free_space.h"
#include "platform/dos/dos.h"

namespace {

constexpr uint32_t kMaxSeek = 0x7FFFFFFF;

int fail(RecordFile* rf, int code) {
  rf->error = code;
  return -1;
}

uint32_t fail_offset(RecordFile* rf, int code) {
  rf->error = code;
  return 0;
}

bool seek_to(int handle, uint32_t offset) {
  if (offset > kMaxSeek) return false;
  uint32_t pos = 0;
  return dos_seek(handle, static_cast<int32_t>(offset), DOS_SEEK_SET, &pos) == DOS_OK && pos == offset;
}

bool read_exact(int handle, void* buf, size_t count) {
  auto* p = static_cast<uint8_t*>(buf);
  while (count > 0) {
    size_t done = 0;
    if (dos_read(handle, p, count, &done) != DOS_OK || done == 0) return false;
    p += done;
    count -= done;
  }
  return true;
}

bool write_exact(int handle, const void* buf, size_t count) {
  size_t done = 0;
  return dos_write(handle, buf, count, &done) == DOS_OK && done == count;
}

// ---- the handle, the file's length and the block last read -----------------

constexpr uint32_t kUnknown = 0xFFFFFFFFu;
constexpr uint32_t kReadBlock = 1024;  // most records and their length word in one read
constexpr uint32_t kBatchBlock = 65536;  // appends of a batch written together

// Reads exactly count bytes at offset.
bool read_at(int handle, uint32_t offset, void* buf, size_t count) {
  auto* p = static_cast<uint8_t*>(buf);
  while (count > 0) {
    size_t done = 0;
    if (offset > kMaxSeek || dos_read_at(handle, offset, p, count, &done) != DOS_OK || done == 0) return false;
    p += done;
    offset += static_cast<uint32_t>(done);
    count -= done;
  }
  return true;
}

bool write_at(int handle, uint32_t offset, const void* buf, size_t count, size_t* done) {
  *done = 0;
  return offset <= kMaxSeek && dos_write_at(handle, offset, buf, count, done) == DOS_OK && *done == count;
}

bool io_write_batch(RecordFile* rf);

// Reads count bytes at offset, from the block last read when it holds them, else
// by reading a block from offset on (a short one at the end of the file).
bool io_read(RecordFile* rf, uint32_t offset, void* buf, size_t count) {
  if (offset > kMaxSeek || count > kMaxSeek - offset) return false;
  if (count == 0) return true;
  // Bytes still gathered in a batch are read from the file once written.
  if (rf->batch_count > 0 && uint64_t{offset} + count > rf->batch_at && !io_write_batch(rf)) return false;
  if (rf->read_block && offset >= rf->read_at && offset - rf->read_at <= rf->read_count &&
      count <= rf->read_count - (offset - rf->read_at)) {
    std::memcpy(buf, rf->read_block.get() + (offset - rf->read_at), count);
    return true;
  }
  if (count > kReadBlock || !rf->read_block) return read_at(rf->handle, offset, buf, count);
  rf->read_count = 0;
  size_t got = 0;
  while (got < kReadBlock) {
    size_t done = 0;
    if (dos_read_at(rf->handle, offset + static_cast<uint32_t>(got), rf->read_block.get() + got, kReadBlock - got,
                    &done) != DOS_OK)
      return false;
    if (done == 0) break;
    got += done;
  }
  rf->read_at = offset;
  rf->read_count = static_cast<uint32_t>(got);
  if (got < count) return false;
  std::memcpy(buf, rf->read_block.get(), count);
  return true;
}

// Drops the block last read where a write covers part of it.
void io_forget(RecordFile* rf, uint32_t offset, size_t count) {
  if (rf->read_count == 0) return;
  uint64_t a = offset, b = a + count, c = rf->read_at, d = c + rf->read_count;
  if (a < d && c < b) rf->read_count = 0;
}

// Cuts the file at offset (a write of 0 bytes there); only ever shortens a file
// of known length.
void io_cut(RecordFile* rf, uint32_t offset) {
  rf->read_count = 0;
  if (rf->length != kUnknown && offset >= rf->length) return;
  size_t done = 0;
  if (offset <= kMaxSeek && dos_write_at(rf->handle, offset, "", 0, &done) == DOS_OK)
    rf->length = offset;
  else
    rf->length = kUnknown;
}

// Writes the appends gathered in a batch. When the disk takes only part of them,
// the file is cut after the last record that reached it whole, so that no torn
// block stays at its end; the records after it are lost and the result is false.
bool io_write_batch(RecordFile* rf) {
  if (rf->batch_count == 0) return true;
  const uint32_t at = rf->batch_at, count = rf->batch_count;
  rf->batch_count = 0;
  size_t done = 0;
  if (write_at(rf->handle, at, rf->batch.get(), count, &done)) return true;
  // The whole blocks among the bytes written.
  uint32_t keep = 0;
  while (keep + 2 <= done) {
    const uint8_t* p = rf->batch.get() + keep;
    auto l = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    uint32_t size = static_cast<uint32_t>(l < 0 ? -static_cast<int>(l) : l) + 2;
    if (l == 0 || keep + size > done) break;
    keep += size;
  }
  rf->length = kUnknown;
  io_cut(rf, at + keep);
  if (rf->length == kUnknown) rf->length = at + keep;
  return false;
}

bool io_write(RecordFile* rf, uint32_t offset, const void* buf, size_t count) {
  io_forget(rf, offset, count);
  // An append in a batch joins the appends gathered before it.
  if (rf->batch && rf->length != kUnknown && offset == rf->length && count <= kBatchBlock) {
    if (rf->batch_count > 0 && rf->batch_count + count > kBatchBlock && !io_write_batch(rf)) return false;
    if (rf->batch_count == 0) rf->batch_at = offset;
    std::memcpy(rf->batch.get() + rf->batch_count, buf, count);
    rf->batch_count += static_cast<uint32_t>(count);
    rf->length += static_cast<uint32_t>(count);
    return true;
  }
  if (!io_write_batch(rf)) return false;
  size_t done = 0;
  if (!write_at(rf->handle, offset, buf, count, &done)) {
    rf->length = kUnknown;
    return false;
  }
  uint32_t end = offset + static_cast<uint32_t>(count);
  if (rf->length != kUnknown && end > rf->length) rf->length = end;
  return true;
}

bool io_length(RecordFile* rf, uint32_t* length) {
  if (rf->length == kUnknown) {
    if (!io_write_batch(rf)) return false;
    uint32_t end = 0;
    if (dos_seek(rf->handle, 0, DOS_SEEK_END, &end) != DOS_OK) return false;
    rf->length = end;
  }
  *length = rf->length;
  return true;
}

bool read_length_at(RecordFile* rf, uint32_t offset, int16_t* length) {
  uint8_t b[2];
  if (!io_read(rf, offset, b, 2)) return false;
  *length = static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
  return true;
}

bool write_length_at(RecordFile* rf, uint32_t offset, int length) {
  auto v = static_cast<uint16_t>(static_cast<int16_t>(length));
  uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  return io_write(rf, offset, b, 2);
}

const char* value_of(const char* const* values, size_t i) { return values[i] ? values[i] : ""; }

// Points fields[0..F-1] at the values in buf (count bytes read of a record of
// length bytes, with a NUL at buf[count]). A value starts while bytes remain; when
// the whole record but its last byte was read, the NUL at buf[count] stands for the
// last byte, so an empty last value there is still a value. The rest are null.
void split_fields(char* buf, size_t count, size_t length, uint16_t field_count, const char** fields) {
  size_t p = 0;
  size_t i = 0;
  for (; i < field_count; ++i) {
    bool starts = p < count || (p == count && count + 1 == length);
    if (!starts) break;
    fields[i] = buf + p;
    p += std::strlen(buf + p) + 1;
  }
  for (; i <= field_count; ++i) fields[i] = nullptr;
}

// Writes a record's length word and its values at offset, in one write.
int write_record(RecordFile* rf, uint32_t offset, int length, const char* const* values, size_t size) {
  // Most records fit a block on the stack.
  uint8_t small[1024];
  std::unique_ptr<uint8_t[]> large;
  uint8_t* block = small;
  if (size + 2 > sizeof small) {
    large.reset(new (std::nothrow) uint8_t[size + 2]);
    if (!large) return fail(rf, REC_ERR_NO_MEMORY);
    block = large.get();
  }
  auto v = static_cast<uint16_t>(length);
  block[0] = static_cast<uint8_t>(v);
  block[1] = static_cast<uint8_t>(v >> 8);
  size_t p = 2;
  for (size_t i = 0; i < rf->field_count; ++i) {
    const char* s = value_of(values, i);
    size_t n = std::strlen(s) + 1;
    std::memcpy(block + p, s, n);
    p += n;
  }
  if (!io_write(rf, offset, block, p)) return fail(rf, REC_ERR_IO);
  return 1;
}

// Finds room for a record of size bytes: the front of the largest free block when it
// is at least 3 bytes larger, the whole block when it is 0-2 bytes larger, else the
// end of the file (*appended set). *length gets the length word the record is to
// carry.
int allocate(RecordFile* rf, size_t size, uint32_t* offset, int* length, bool* appended) {
  *appended = false;
  if (rf->free_space && !rf->no_free_block) {
    FreeBlock largest;
    bool found = false;
    if (free_largest(rf->free_space, &largest, &found) < 0) return fail(rf, REC_ERR_INDEX);
    // No free block: none until this module frees one.
    rf->no_free_block = !found;
    if (found && largest.size >= size) {
      if (largest.size > size + 2) {
        FreeBlock rest;
        rest.offset = largest.offset + static_cast<uint32_t>(size) + 2;
        rest.size = static_cast<uint16_t>(largest.size - size - 2);
        if (!write_length_at(rf, rest.offset, -static_cast<int>(rest.size))) return fail(rf, REC_ERR_IO);
        if (free_change(rf->free_space, largest, rest) < 0) return fail(rf, REC_ERR_INDEX);
        *length = static_cast<int>(size);
      } else {
        if (free_remove(rf->free_space, largest) < 0) return fail(rf, REC_ERR_INDEX);
        *length = largest.size;
      }
      *offset = largest.offset;
      return 1;
    }
  }
  uint32_t end = 0;
  if (!io_length(rf, &end)) return fail(rf, REC_ERR_IO);
  if (end > kMaxSeek - REC_MAX_BLOCK - 2) return fail(rf, REC_ERR_IO);
  *offset = end;
  *length = static_cast<int>(size);
  *appended = true;
  return 1;
}

// Writes a record at the place allocate gave it. An append that fails (a full disk)
// is cut off again, so that no torn block stays at the end of the file for a later
// append to land behind.
int place_record(RecordFile* rf, uint32_t offset, int length, bool appended, const char* const* values,
                 size_t size) {
  if (write_record(rf, offset, length, values, size) >= 0) return 1;
  if (appended) io_cut(rf, offset);
  return -1;
}

// The first live record at or after pos, skipping free blocks; 0 at the end.
uint32_t scan_from(RecordFile* rf, uint32_t pos) {
  for (;;) {
    int16_t length = 0;
    if (!read_length_at(rf, pos, &length) || length == 0) return 0;
    if (length > 0) return pos;
    uint32_t skip = static_cast<uint32_t>(-static_cast<int>(length)) + 2;
    if (pos > kMaxSeek - skip) return 0;
    pos += skip;
  }
}

}  // namespace

int record_create(const char* path, const char* const* field_names, int* error) {
  *error = 0;
  size_t names_size = 0;
  size_t count = 0;
  for (; field_names[count]; ++count) names_size += std::strlen(field_names[count]) + 1;
  if (count == 0 || count > 0xFFFF || names_size > 0xFFFF) {
    *error = REC_ERR_IO;
    return -1;
  }

  int handle = -1;
  if (dos_create(path, 0, 0, &handle) != DOS_OK) {
    *error = REC_ERR_IO;
    return -1;
  }
  dos_close(handle);
  if (dos_open(path, DOS_READWRITE, &handle) != DOS_OK) {
    dos_delete(path);
    *error = REC_ERR_IO;
    return -1;
  }

  bool ok = seek_to(handle, 4);
  for (size_t i = 0; ok && i < count; ++i) ok = write_exact(handle, field_names[i], std::strlen(field_names[i]) + 1);
  uint8_t header[4] = {static_cast<uint8_t>(names_size), static_cast<uint8_t>(names_size >> 8),
                       static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
  ok = ok && seek_to(handle, 0) && write_exact(handle, header, sizeof header);
  if (dos_close(handle) != DOS_OK) ok = false;
  if (!ok) {
    dos_delete(path);
    *error = REC_ERR_IO;
    return -1;
  }
  return 1;
}

int record_open(RecordFile* rf, const char* path) {
  rf->error = 0;
  int handle = -1;
  if (dos_open(path, DOS_READWRITE, &handle) != DOS_OK) return fail(rf, REC_ERR_OPEN);

  auto give_up = [&](int code) {
    dos_close(handle);
    rf->names.reset();
    rf->fields.reset();
    return fail(rf, code);
  };
  uint8_t header[4];
  if (!seek_to(handle, 0) || !read_exact(handle, header, sizeof header)) return give_up(REC_ERR_IO);
  uint16_t names_size = static_cast<uint16_t>(header[0] | (header[1] << 8));
  uint16_t count = static_cast<uint16_t>(header[2] | (header[3] << 8));

  rf->names.reset(new (std::nothrow) char[names_size + 1u]);
  rf->fields.reset(new (std::nothrow) const char*[count + 1u]);
  if (!rf->names || !rf->fields) return give_up(REC_ERR_NO_MEMORY);
  if (names_size > 0 && !read_exact(handle, rf->names.get(), names_size)) return give_up(REC_ERR_IO);
  rf->names[names_size] = '\0';

  // Every one of the F names must end inside the block.
  size_t p = 0;
  for (size_t i = 0; i < count; ++i) {
    if (p >= names_size) return give_up(REC_ERR_IO);
    size_t len = strnlen(rf->names.get() + p, names_size - p);
    if (p + len >= names_size) return give_up(REC_ERR_IO);
    rf->fields[i] = rf->names.get() + p;
    p += len + 1;
  }
  rf->fields[count] = nullptr;

  // Without memory for it records are read without a block of their own.
  rf->read_block.reset(new (std::nothrow) uint8_t[kReadBlock]);
  rf->handle = handle;
  rf->length = kUnknown;
  rf->read_count = 0;
  rf->no_free_block = false;
  rf->field_count = count;
  rf->names_size = names_size;
  rf->first_record = names_size + 4u;
  return 1;
}

int record_close(RecordFile* rf) {
  rf->error = 0;
  int rc = 1;
  if (rf->handle >= 0 && !io_write_batch(rf)) rc = fail(rf, REC_ERR_IO);
  if (rf->handle >= 0 && dos_close(rf->handle) != DOS_OK) rc = fail(rf, REC_ERR_IO);
  rf->handle = -1;
  rf->batch.reset();
  rf->batch_count = 0;
  rf->names.reset();
  rf->fields.reset();
  rf->field_count = 0;
  rf->names_size = 0;
  rf->first_record = 0;
  rf->free_space = nullptr;
  rf->length = kUnknown;
  rf->read_block.reset();
  rf->read_count = 0;
  rf->no_free_block = false;
  return rc;
}

int record_length(RecordFile* rf, uint32_t offset, int16_t* length) {
  rf->error = 0;
  if (!read_length_at(rf, offset, length)) return fail(rf, REC_ERR_IO);
  return 1;
}

int record_read(RecordFile* rf, uint32_t offset, char* buf, size_t buf_size, const char** fields) {
  rf->error = 0;
  if (buf_size == 0) return fail(rf, REC_ERR_IO);
  int16_t length = 0;
  if (!read_length_at(rf, offset, &length) || length <= 0) return fail(rf, REC_ERR_IO);
  size_t count = static_cast<size_t>(length) < buf_size - 1 ? static_cast<size_t>(length) : buf_size - 1;
  if (count > 0 && !io_read(rf, offset + 2, buf, count)) return fail(rf, REC_ERR_IO);
  buf[count] = '\0';
  split_fields(buf, count, static_cast<size_t>(length), rf->field_count, fields);
  return 1;
}

int record_read_copy(RecordFile* rf, uint32_t offset, RecordCopy* copy) {
  rf->error = 0;
  int16_t length = 0;
  if (!read_length_at(rf, offset, &length) || length <= 0) return fail(rf, REC_ERR_IO);
  copy->data.reset(new (std::nothrow) char[static_cast<size_t>(length) + 1]);
  copy->fields.reset(new (std::nothrow) const char*[rf->field_count + 1u]);
  if (!copy->data || !copy->fields) {
    copy->data.reset();
    copy->fields.reset();
    return fail(rf, REC_ERR_NO_MEMORY);
  }
  if (!io_read(rf, offset + 2, copy->data.get(), static_cast<size_t>(length))) return fail(rf, REC_ERR_IO);
  copy->data[length] = '\0';
  copy->length = length;
  split_fields(copy->data.get(), static_cast<size_t>(length), static_cast<size_t>(length), rf->field_count,
               copy->fields.get());
  return 1;
}

size_t record_size(const RecordFile* rf, const char* const* values) {
  size_t n = 0;
  for (size_t i = 0; i < rf->field_count; ++i) n += std::strlen(value_of(values, i)) + 1;
  return n;
}

uint32_t record_write_new(RecordFile* rf, const char* const* values) {
  rf->error = 0;
  size_t size = record_size(rf, values);
  if (size == 0 || size > REC_MAX_BLOCK) return fail_offset(rf, REC_ERR_IO);
  uint32_t offset = 0;
  int length = 0;
  bool appended = false;
  if (allocate(rf, size, &offset, &length, &appended) < 0) return 0;
  if (place_record(rf, offset, length, appended, values, size) < 0) return 0;
  return offset;
}

uint32_t record_rewrite(RecordFile* rf, uint32_t offset, int16_t old_length, const char* const* values) {
  rf->error = 0;
  size_t size = record_size(rf, values);
  if (size == 0 || size > REC_MAX_BLOCK || old_length <= 0) return fail_offset(rf, REC_ERR_IO);
  auto old_size = static_cast<size_t>(old_length);

  if (size > old_size) {
    // The record moves; the old block must be freed, which needs the register.
    if (!rf->free_space) return fail_offset(rf, REC_ERR_INDEX);
    uint32_t moved = 0;
    int length = 0;
    bool appended = false;
    if (allocate(rf, size, &moved, &length, &appended) < 0) return 0;
    if (place_record(rf, moved, length, appended, values, size) < 0) return 0;
    if (record_free(rf, offset, static_cast<uint16_t>(old_size)) < 0) return 0;
    return moved;
  }
  if (size + 2 >= old_size) {
    // In place, keeping the length word: up to 2 bytes become slack.
    if (write_record(rf, offset, old_length, values, size) < 0) return 0;
    return offset;
  }
  if (!rf->free_space) return fail_offset(rf, REC_ERR_INDEX);
  if (write_record(rf, offset, static_cast<int>(size), values, size) < 0) return 0;
  uint32_t tail = offset + static_cast<uint32_t>(size) + 2;
  if (record_free(rf, tail, static_cast<uint16_t>(old_size - size - 2)) < 0) return 0;
  return offset;
}

int record_free(RecordFile* rf, uint32_t offset, uint16_t size) {
  rf->error = 0;
  if (!rf->free_space) return fail(rf, REC_ERR_INDEX);
  if (size == 0 || size > REC_MAX_BLOCK) return fail(rf, REC_ERR_IO);
  BtCursor* cur = rf->free_space;
  rf->no_free_block = false;

  FreeBlock prev, next;
  bool has_prev = false, has_next = false;
  if (free_neighbours(cur, offset, &prev, &has_prev, &next, &has_next) < 0) return fail(rf, REC_ERR_INDEX);
  // Sums in 64 bits: damaged registers may hold any offsets.
  const uint64_t a = offset, b = size;
  bool prev_touches = has_prev && uint64_t{prev.offset} + prev.size + 2 == a;
  bool next_touches = has_next && a + b + 2 == next.offset;

  FreeBlock merged;
  bool ok = true;
  if (prev_touches && next_touches && uint64_t{prev.size} + b + next.size + 4 <= REC_MAX_BLOCK) {
    merged.offset = prev.offset;
    merged.size = static_cast<uint16_t>(prev.size + size + next.size + 4);
    if (!write_length_at(rf, merged.offset, -static_cast<int>(merged.size))) return fail(rf, REC_ERR_IO);
    ok = free_change(cur, prev, merged) >= 0 && free_remove(cur, next) >= 0;
  } else if (prev_touches && !next_touches && uint64_t{prev.size} + b + 2 <= REC_MAX_BLOCK) {
    merged.offset = prev.offset;
    merged.size = static_cast<uint16_t>(prev.size + size + 2);
    if (!write_length_at(rf, merged.offset, -static_cast<int>(merged.size))) return fail(rf, REC_ERR_IO);
    ok = free_change(cur, prev, merged) >= 0;
  } else if (next_touches && !prev_touches && b + next.size + 2 <= REC_MAX_BLOCK) {
    merged.offset = offset;
    merged.size = static_cast<uint16_t>(size + next.size + 2);
    if (!write_length_at(rf, merged.offset, -static_cast<int>(merged.size))) return fail(rf, REC_ERR_IO);
    ok = free_change(cur, next, merged) >= 0;
  } else {
    // No neighbour touches, or the merge would pass the largest block.
    if (!write_length_at(rf, offset, -static_cast<int>(size))) return fail(rf, REC_ERR_IO);
    FreeBlock alone;
    alone.offset = offset;
    alone.size = size;
    ok = free_add(cur, alone) >= 0;
  }
  return ok ? 1 : fail(rf, REC_ERR_INDEX);
}

uint32_t record_first(RecordFile* rf) {
  rf->error = 0;
  return scan_from(rf, rf->first_record);
}

uint32_t record_next(RecordFile* rf, uint32_t offset) {
  rf->error = 0;
  int16_t length = 0;
  if (!read_length_at(rf, offset, &length) || length == 0) return 0;
  uint32_t skip = static_cast<uint32_t>(length < 0 ? -static_cast<int>(length) : length) + 2;
  if (offset > kMaxSeek - skip) return 0;
  return scan_from(rf, offset + skip);
}

int record_forget(RecordFile* rf) {
  rf->error = 0;
  bool ok = io_write_batch(rf);
  rf->length = kUnknown;
  rf->read_count = 0;
  rf->no_free_block = false;
  return ok ? 1 : fail(rf, REC_ERR_IO);
}

int record_commit(RecordFile* rf) {
  rf->error = 0;
  if (!io_write_batch(rf) || dos_commit(rf->handle) != DOS_OK) return fail(rf, REC_ERR_IO);
  return 1;
}

int record_batch(RecordFile* rf, bool on) {
  rf->error = 0;
  if (!on) {
    bool ok = io_write_batch(rf);
    rf->batch.reset();
    return ok ? 1 : fail(rf, REC_ERR_IO);
  }
  if (!rf->batch) rf->batch.reset(new (std::nothrow) uint8_t[kBatchBlock]);
  return rf->batch ? 1 : fail(rf, REC_ERR_NO_MEMORY);
}

int record_file_length(RecordFile* rf, uint32_t* length) {
  rf->error = 0;
  if (!io_length(rf, length)) return fail(rf, REC_ERR_IO);
  return 1;
}

int record_read_bytes(RecordFile* rf, uint32_t offset, void* buf, size_t count) {
  rf->error = 0;
  if (!io_read(rf, offset, buf, count)) return fail(rf, REC_ERR_IO);
  return 1;
}
