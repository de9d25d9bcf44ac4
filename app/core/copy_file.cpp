#include "app/core/copy_file.h"

#include <array>
#include <memory>
#include <new>

#include "platform/dos/dos.h"
#include "platform/kit/keyboard.h"

namespace {

// The table of the reflected polynomial, made once.
const std::array<uint32_t, 256>& crc_table() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  return table;
}

// Closes a DOS handle when it goes out of scope.
struct Handle {
  int h = -1;
  ~Handle() {
    if (h >= 0) dos_close(h);
  }
  int release() {
    int r = h;
    h = -1;
    return r;
  }
};

}  // namespace

uint32_t crc32_update(uint32_t crc, const void* bytes, size_t n) {
  const auto& t = crc_table();
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < n; ++i) crc = t[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

int copy_file(const char* source, const char* destination) {
  Handle in, out;
  if (dos_open(source, DOS_READ, &in.h) != DOS_OK) return 1;
  std::unique_ptr<char[]> buf(new (std::nothrow) char[COPY_BLOCK]);
  if (!buf) return 1;
  if (dos_create(destination, DOS_ATTR_ARCHIVE, 0, &out.h) != DOS_OK) return 1;
  bool ok = true;
  for (;;) {
    size_t got = 0, put = 0;
    if (dos_read(in.h, buf.get(), COPY_BLOCK, &got) != DOS_OK) {
      ok = false;
      break;
    }
    if (got == 0) break;
    if (dos_write(out.h, buf.get(), got, &put) != DOS_OK || put != got) {
      ok = false;
      break;
    }
    kb_run_idle();
  }
  if (ok) {
    uint16_t time = 0, date = 0;
    if (dos_get_ftime(in.h, &time, &date) == DOS_OK) dos_set_ftime(out.h, time, date);
  }
  if (dos_close(out.release()) != DOS_OK) ok = false;
  if (!ok) dos_delete(destination);
  return ok ? 0 : 1;
}

uint32_t file_crc(const char* path) {
  Handle in;
  if (dos_open(path, DOS_READ, &in.h) != DOS_OK) return 0;
  std::unique_ptr<char[]> buf(new (std::nothrow) char[COPY_BLOCK]);
  if (!buf) return 0;
  uint32_t crc = 0xFFFFFFFFu;
  for (;;) {
    size_t got = 0;
    if (dos_read(in.h, buf.get(), COPY_BLOCK, &got) != DOS_OK) return 0;
    if (got == 0) break;
    crc = crc32_update(crc, buf.get(), got);
    kb_run_idle();
  }
  return crc;
}
