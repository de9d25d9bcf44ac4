// Fuzzes the list conversion: any list converts (or finds no layout) without
// reading or writing out of bounds, over a scratch drive C:. The first byte picks
// the conversion and date-order letters.
#include <cstdlib>

#include "fuzz/fuzz_drive.h"
#include "lists/convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (fuzz_drive("convert_fuzz").empty()) std::abort();
  if (!fuzz_put_file("C:\\LIST.TXT", data, size)) std::abort();
  static const char conversion[] = {'-', '2', 'C'};
  static const char order[] = {'-', 'Y', 'C'};
  uint8_t pick = size > 0 ? data[0] : 0;
  int rc = convert_list("C:\\LIST.TXT", conversion[pick % 3], order[(pick / 3) % 3], nullptr);
  if (rc != CONVERT_OK && rc != CONVERT_NO_LAYOUT) std::abort();
  dos_delete(CONVERT_OUTPUT_FILE);
  dos_delete("C:\\LIST.TXT");
  return 0;
}
