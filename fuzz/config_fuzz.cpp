// quarn.cfg as outside input: parse arbitrary bytes, show every value, and feed
// the input's tail to the name resolver and the value parser.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/core/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetupRecord setup;
  OptionsRecord options;
  std::vector<uint8_t> image(kConfigFileSize, 0);
  std::memcpy(image.data(), data, size < kConfigFileSize ? size : kConfigFileSize);
  if (config_parse(data, size, &setup, &options)) {
    std::vector<uint8_t> back(kConfigFileSize);
    config_serialise(setup, options, back.data());
    if (std::memcmp(back.data(), data, kConfigFileSize) != 0) __builtin_trap();
  }
  std::vector<ConfigRef> refs;
  config_select("", &refs);
  char text[600];
  for (const ConfigRef& r : refs) config_format_value(image.data(), r, text, sizeof text);

  // Bytes past the records: "name=value" for the resolver and the value parser.
  if (size > kConfigFileSize) {
    std::string_view rest(reinterpret_cast<const char*>(data) + kConfigFileSize,
                          size - kConfigFileSize);
    size_t eq = rest.find('=');
    std::string_view name = rest.substr(0, eq);
    std::vector<ConfigRef> some;
    config_select(name, &some);
    ConfigRef ref{};
    if (config_resolve(name, &ref) == CFG_OK && eq != std::string_view::npos) {
      config_assign_value(image.data(), ref, rest.substr(eq + 1));
      config_format_value(image.data(), ref, text, sizeof text);
    }
  }
  return 0;
}
