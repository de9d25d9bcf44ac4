// Fuzz target: the terminal backend's decoding of key sequences.
#include <cstddef>
#include <cstdint>

#include "platform/kit/backend_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kit_terminal_key_of_sequence(reinterpret_cast<const char*>(data), size);
  return 0;
}
