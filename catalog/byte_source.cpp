#include "catalog/byte_source.h"

#include <cstring>

#include "platform/dos/dos.h"

size_t source_read(const ByteSource& src, uint64_t offset, void* buf, size_t n) {
  if (offset >= src.size || n == 0) return 0;
  if (src.size - offset < n) n = static_cast<size_t>(src.size - offset);
  size_t got = src.read_at(src.ctx, offset, buf, n);
  return got < n ? got : n;
}

namespace {

size_t buffer_read(void* ctx, uint64_t offset, void* buf, size_t n) {
  auto* b = static_cast<BufferBytes*>(ctx);
  if (offset >= b->size) return 0;
  if (b->size - offset < n) n = static_cast<size_t>(b->size - offset);
  std::memcpy(buf, b->data + offset, n);
  return n;
}

size_t dos_file_read(void* ctx, uint64_t offset, void* buf, size_t n) {
  int handle = static_cast<DosFileBytes*>(ctx)->handle;
  if (offset > 0x7FFFFFFFull || dos_seek(handle, static_cast<int32_t>(offset), DOS_SEEK_SET, nullptr) != DOS_OK)
    return 0;
  size_t total = 0;
  auto* out = static_cast<uint8_t*>(buf);
  while (total < n) {
    size_t done = 0;
    if (dos_read(handle, out + total, n - total, &done) != DOS_OK || done == 0) break;
    total += done;
  }
  return total;
}

}  // namespace

ByteSource buffer_source(BufferBytes* holder) { return ByteSource{holder, buffer_read, holder->size}; }

int dos_file_source_open(const char* path, DosFileBytes* file, ByteSource* src) {
  file->handle = -1;
  int handle = -1;
  int rc = dos_open(path, DOS_READ, &handle);
  if (rc != DOS_OK) return rc;
  uint32_t size = 0;
  rc = dos_seek(handle, 0, DOS_SEEK_END, &size);
  if (rc != DOS_OK) {
    dos_close(handle);
    return rc;
  }
  file->handle = handle;
  *src = ByteSource{file, dos_file_read, size};
  return DOS_OK;
}

void dos_file_source_close(DosFileBytes* file) {
  if (file->handle >= 0) dos_close(file->handle);
  file->handle = -1;
}
