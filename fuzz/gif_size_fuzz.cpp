// Fuzzes the GIF size reader: any bytes give one of its two texts, NUL-terminated.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catalog/picture_size.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BufferBytes holder{data, size};
  char out[PICTURE_TEXT_SIZE];
  int rc = gif_size_of(buffer_source(&holder), "FUZZ", out, sizeof out);
  unsigned w = 0, h = 0;
  unsigned long colours = 0;
  char x = 0;
  bool size_text = std::sscanf(out, "%u %c %u %*c %lu", &w, &x, &h, &colours) == 4 && (x == 'X' || x == 'x') &&
                   colours >= 2 && colours <= 256;
  if (rc == 0 ? std::strcmp(out, "FUZZ Missing GIF signature") != 0 : !size_text) std::abort();
  return 0;
}
