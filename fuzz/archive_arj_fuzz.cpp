// Fuzzes the ARJ header reader (catalog/archive_headers.h).
#include "fuzz/archive_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_archive_reader(read_arj_members, data, size);
}
