// Fuzzes the JPEG size reader: any bytes give a size or "Invalid JPEG format".
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catalog/picture_size.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BufferBytes holder{data, size};
  char out[PICTURE_TEXT_SIZE];
  int rc = jpeg_size_of(buffer_source(&holder), out, sizeof out);
  int w = 0, h = 0;
  if (rc == 0 ? std::strcmp(out, "Invalid JPEG format") != 0
              : std::sscanf(out, "%d x %d", &w, &h) != 2 || w <= 0 || h <= 0)
    std::abort();
  return 0;
}
