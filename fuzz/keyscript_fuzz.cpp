// Fuzz target: the headless key-script parser.
#include <cstddef>
#include <cstdint>

#include "platform/kit/backend_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KsScript script{};
  char err[200];
  if (ks_parse(reinterpret_cast<const char*>(data), size, &script, err, sizeof err) == 0)
    ks_free(&script);
  return 0;
}
