#include "catalog/picture_size.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/core/activity_log.h"
#include "app/core/quit.h"
#include "app/core/status.h"
#include "platform/dos/dos.h"
#include "tables/values.h"

namespace {

const char kInvalidJpeg[] = "Invalid JPEG format";

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

int gif_size_of(const ByteSource& src, const char* base_name, char* out, size_t out_size) {
  uint8_t h[13];
  if (source_read(src, 0, h, sizeof h) < sizeof h || std::memcmp(h, "GIF", 3) != 0) {
    std::snprintf(out, out_size, "%s Missing GIF signature", base_name);
    return 0;
  }
  const unsigned width = get_u16le(h + 6), height = get_u16le(h + 8);
  const unsigned long colours = 1ul << ((h[10] & 7) + 1);
  uint8_t next[20] = {};
  size_t got = source_read(src, sizeof h + 3 * colours, next, sizeof next);
  const bool lite = got >= 7 && std::memcmp(next + 3, "GIFL", 4) == 0;
  std::snprintf(out, out_size, lite ? "%u x %u x %lu" : "%u X %u X %lu", width, height, colours);
  return 1;
}

int jpeg_size_of(const ByteSource& src, char* out, size_t out_size) {
  std::snprintf(out, out_size, "%s", kInvalidJpeg);
  uint8_t b[5];
  if (source_read(src, 0, b, 2) < 2 || b[0] != 0xFF || b[1] != 0xD8) return 0;
  uint64_t off = 2;
  for (;;) {
    if (source_read(src, off, b, 4) < 4 || b[0] != 0xFF) return 0;
    const uint16_t length = be16(b + 2);
    if (b[1] == 0xC0) {
      if (source_read(src, off + 4, b, 5) < 5) return 0;
      const int height = be16(b + 1), width = be16(b + 3);
      if (width == 0 || height == 0) return 0;
      std::snprintf(out, out_size, "%d x %d", width, height);
      return 1;
    }
    if (length < 2) return 0;  // a length that counts less than itself
    off += 2u + length;
  }
}

int gif_size_text(const char* base_name, char* out, size_t out_size) {
  char path[80];
  std::snprintf(path, sizeof path, "%s.GIF", base_name);
  DosFileBytes file;
  ByteSource src{};
  int rc = 0;
  if (dos_file_source_open(path, &file, &src) == DOS_OK) {
    rc = gif_size_of(src, base_name, out, out_size);
    dos_file_source_close(&file);
  } else {
    std::snprintf(out, out_size, "%s Missing GIF signature", base_name);
  }
  if (rc == 0) {
    show_status(out);
    log_activity(out);
  }
  return rc;
}

int jpeg_size_text(const char* file_name, char* out, size_t out_size) {
  DosFileBytes file;
  ByteSource src{};
  if (dos_file_source_open(file_name, &file, &src) != DOS_OK) quit_program(68);
  int rc = jpeg_size_of(src, out, out_size);
  dos_file_source_close(&file);
  return rc;
}
