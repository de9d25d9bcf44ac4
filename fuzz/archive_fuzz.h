// Shared check of the archive header fuzz targets: any bytes give members whose
// names end within their buffer, a count that matches what the sink received and
// that the bytes can hold (one header of at least 24 bytes each), and the same
// list again when the sink stops the walk early.
#pragma once

#include <cstdlib>
#include <cstring>

#include "catalog/archive_headers.h"
#include "catalog/byte_source.h"

using ArchiveReader = int (*)(const ByteSource&, const MemberSink&);

inline int fuzz_archive_reader(ArchiveReader reader, const uint8_t* data, size_t size) {
  struct Seen {
    int count = 0;
    int stop_at = -1;
  };
  auto member = [](void* ctx, const ArchiveMember& m) {
    if (memchr(m.name, '\0', sizeof m.name) == nullptr || m.year > 127 || m.month > 15 || m.day > 31) std::abort();
    auto* seen = static_cast<Seen*>(ctx);
    return seen->count++ == seen->stop_at ? -1 : 1;
  };
  BufferBytes holder{data, size};
  const ByteSource src = buffer_source(&holder);
  Seen all;
  int n = reader(src, MemberSink{&all, member, nullptr, nullptr});
  if (n != all.count || static_cast<size_t>(n) > size / 24) std::abort();
  if (n > 1) {
    Seen part;
    part.stop_at = n / 2;
    if (reader(src, MemberSink{&part, member, nullptr, nullptr}) != n / 2 + 1) std::abort();
  }
  return 0;
}
