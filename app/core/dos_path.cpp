#include "app/core/dos_path.h"

#include <cstring>

namespace {

void copy_part(char* out, size_t size, const char* from, size_t len) {
  if (len >= size) len = size - 1;
  std::memcpy(out, from, len);
  out[len] = '\0';
}

}  // namespace

void split_dos_path(const char* path, DosPathParts* parts) {
  std::memset(parts, 0, sizeof *parts);
  const char* p = path;
  if (p[0] && p[1] == ':') {
    copy_part(parts->drive, sizeof parts->drive, p, 2);
    p += 2;
  }
  const char* last_sep = nullptr;
  for (const char* q = p; *q; ++q)
    if (*q == '\\' || *q == '/') last_sep = q;
  if (last_sep) {
    copy_part(parts->dir, sizeof parts->dir, p, static_cast<size_t>(last_sep - p + 1));
    for (char* d = parts->dir; *d; ++d)
      if (*d == '/') *d = '\\';
    p = last_sep + 1;
  }
  const char* dot = std::strrchr(p, '.');
  if (dot && (dot[1] != '\0' || dot != p)) {
    copy_part(parts->name, sizeof parts->name, p, static_cast<size_t>(dot - p));
    copy_part(parts->ext, sizeof parts->ext, dot, std::strlen(dot));
  } else {
    copy_part(parts->name, sizeof parts->name, p, std::strlen(p));
  }
}
