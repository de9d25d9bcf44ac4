// Fuzzes the archive header walks: any bytes give one of the documented results.
#include <cstdlib>

#include "lists/archive_type.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int type = archive_type_of_buffer(data, size, "NEWFILES.DAT", nullptr);
  if (type != ARCHIVE_UNKNOWN && type != ARCHIVE_MISSING && type != ARCHIVE_ZIP && type != ARCHIVE_ARC &&
      type != ARCHIVE_LZH && type != ARCHIVE_ARJ)
    std::abort();
  return 0;
}
