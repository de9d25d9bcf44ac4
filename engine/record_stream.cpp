#include "engine/record_stream.h"

#include <cstring>

#include "platform/dos/dos.h"

namespace {

// Large enough for any block (2 + 32767 bytes) and for few reads.
constexpr size_t kBufferSize = 256 * 1024;

// Keeps the bytes from pos and fills the rest of the buffer from the file.
bool refill(RecordStream* rs) {
  if (rs->at_eof) return true;
  size_t keep = rs->end - rs->pos;
  if (keep > 0 && rs->pos > 0) std::memmove(rs->buffer.data(), rs->buffer.data() + rs->pos, keep);
  rs->buffer_start += static_cast<uint32_t>(rs->pos);
  rs->pos = 0;
  rs->end = keep;
  while (rs->end < rs->buffer.size()) {
    size_t done = 0;
    if (dos_read(rs->handle, rs->buffer.data() + rs->end, rs->buffer.size() - rs->end, &done) != DOS_OK)
      return false;
    if (done == 0) {
      rs->at_eof = true;
      break;
    }
    rs->end += done;
  }
  return true;
}

// Makes at least n bytes from pos available; false when the file has fewer
// (or reading failed: *failed).
bool want(RecordStream* rs, size_t n, bool* failed) {
  if (rs->end - rs->pos >= n) return true;
  if (!refill(rs)) {
    *failed = true;
    return false;
  }
  return rs->end - rs->pos >= n;
}

}  // namespace

int record_stream_open(RecordStream* rs, const char* path) {
  record_stream_close(rs);
  int handle = -1;
  if (dos_open(path, DOS_READ, &handle) != DOS_OK) return RSTREAM_ERROR;
  rs->handle = handle;
  rs->buffer.assign(kBufferSize, '\0');
  rs->pos = rs->end = 0;
  rs->buffer_start = 0;
  rs->at_eof = false;
  rs->short_records = 0;
  bool failed = false;
  if (!want(rs, 4, &failed)) {
    record_stream_close(rs);
    return RSTREAM_ERROR;
  }
  const auto* h = reinterpret_cast<const uint8_t*>(rs->buffer.data());
  const uint16_t names_size = static_cast<uint16_t>(h[0] | (h[1] << 8));
  const uint16_t count = static_cast<uint16_t>(h[2] | (h[3] << 8));
  rs->pos = 4;
  if (!want(rs, names_size, &failed)) {
    record_stream_close(rs);
    return RSTREAM_ERROR;
  }
  rs->names.reset(new char[names_size + 1u]);
  std::memcpy(rs->names.get(), rs->buffer.data() + rs->pos, names_size);
  rs->names[names_size] = '\0';
  rs->pos += names_size;
  rs->field_names.clear();
  size_t p = 0;
  for (size_t i = 0; i < count; ++i) {
    size_t len = p < names_size ? strnlen(rs->names.get() + p, names_size - p) : 0;
    if (p >= names_size || p + len >= names_size) {
      record_stream_close(rs);
      return RSTREAM_ERROR;
    }
    rs->field_names.push_back(rs->names.get() + p);
    p += len + 1;
  }
  rs->field_names.push_back(nullptr);
  rs->field_count = count;
  rs->fields.assign(count + 1u, nullptr);
  return 1;
}

int record_stream_next(RecordStream* rs) {
  if (rs->handle < 0) return RSTREAM_ERROR;
  for (;;) {
    bool failed = false;
    if (!want(rs, 2, &failed)) {
      if (failed) return RSTREAM_ERROR;
      // A single byte left over cannot be a block.
      return rs->end == rs->pos ? RSTREAM_END : RSTREAM_DAMAGED;
    }
    const auto* b = reinterpret_cast<const uint8_t*>(rs->buffer.data() + rs->pos);
    const auto length = static_cast<int16_t>(b[0] | (b[1] << 8));
    if (length == 0) return RSTREAM_DAMAGED;
    const size_t size = static_cast<size_t>(length < 0 ? -static_cast<int>(length) : length);
    if (!want(rs, size + 2, &failed)) return failed ? RSTREAM_ERROR : RSTREAM_DAMAGED;
    const uint32_t address = rs->buffer_start + static_cast<uint32_t>(rs->pos);
    char* data = rs->buffer.data() + rs->pos + 2;
    rs->pos += size + 2;
    if (length < 0) continue;
    // The values, each ending with its NUL, inside the block; the slack after the
    // last one is never read as a value.
    size_t p = 0;
    bool missing = false;
    for (size_t i = 0; i < rs->field_count; ++i) {
      const char* nul = p < size ? static_cast<const char*>(std::memchr(data + p, '\0', size - p)) : nullptr;
      if (!nul) {
        rs->fields[i] = "";
        missing = true;
        continue;
      }
      rs->fields[i] = data + p;
      p = static_cast<size_t>(nul - data) + 1;
    }
    if (missing) ++rs->short_records;
    rs->address = address;
    return RSTREAM_RECORD;
  }
}

void record_stream_close(RecordStream* rs) {
  if (rs->handle >= 0) dos_close(rs->handle);
  rs->handle = -1;
  rs->buffer.clear();
  rs->buffer.shrink_to_fit();
  rs->pos = rs->end = 0;
}
