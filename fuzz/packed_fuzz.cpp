// Fuzzes the packed-value decoders: any text decodes within its bounds, and what
// was decoded packs and decodes back to the same bytes.
#include "tables/values.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  std::array<uint8_t, 64> bytes{};
  size_t n = size > 0 ? data[0] % (bytes.size() + 1) : 0;
  size_t described = unpack_value(text, bytes.data(), n);
  size_t kept = described < n ? described : n;
  std::array<char, packed_size_max(64)> packed{};
  int len = pack_value(bytes.data(), kept, packed.data(), packed.size());
  if (len < 0 || std::strlen(packed.data()) != static_cast<size_t>(len)) std::abort();
  std::array<uint8_t, 64> again{};
  if (unpack_value(std::string_view(packed.data(), static_cast<size_t>(len)), again.data(), kept) != kept) std::abort();
  if (std::memcmp(bytes.data(), again.data(), kept) != 0) std::abort();

  FileStamp stamp{};
  stamp_unpack(text, &stamp);
  VolumeStats stats{};
  volstats_unpack(text, &stats);
  uint16_t set = 0;
  unpack_source_set(text, &set);
  uint32_t u = 0;
  unpack_u32(text, &u);
  char name[13];
  ext_split_name(text, name, sizeof name);
  return 0;
}
