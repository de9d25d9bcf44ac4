// Fuzzes the decoders of stored values: any text decodes within its bounds, what
// was decoded packs and decodes back to the same bytes, and a CRC text that reads
// prints back to the same value.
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
  // Text fields read back what they print.
  uint32_t crc = 0;
  if (crc_from_text(text, &crc) == 1) {
    char again_text[16];
    crc_text(crc, again_text, sizeof again_text);
    uint32_t crc2 = 0;
    if (crc_from_text(again_text, &crc2) != 1 || crc2 != crc) std::abort();
  }
  uint32_t disk = 0;
  disk_number_from_text(text, &disk);
  return 0;
}
