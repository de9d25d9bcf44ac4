// Feeds arbitrary values to the machine profile's environment settings: the first
// byte picks the variable, the rest is its value.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/dos/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kNames[] = {"QUARN_DOS_VERSION", "QUARN_CONV_MEMORY", "QUARN_EMS",
                                       "QUARN_FLOPPIES",    "QUARN_MODEL",       "QUARN_WINDOWS",
                                       "QUARN_MULTITASKER", "QUARN_SOUND",       "QUARN_UNKNOWN"};
  if (size == 0) return 0;
  const char* name = kNames[data[0] % (sizeof kNames / sizeof kNames[0])];
  std::string value(reinterpret_cast<const char*>(data + 1), size - 1);
  MachineProfile p;
  char msg[128];
  machine_parse_setting(&p, name, value.c_str(), msg, sizeof msg);
  if (std::strlen(msg) >= sizeof msg) __builtin_trap();
  return 0;
}
