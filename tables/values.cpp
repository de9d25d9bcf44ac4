// Stored value formats: packing, file stamps, extension codes, source sets, volume
// statistics. See values.h for the byte layouts.
#include "tables/values.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/ascii_case.h"

namespace {

// As the second byte of a pair the lead byte stands for itself, so the value 128 is not available
// as a run length.
constexpr uint8_t kPairLead = 0x80;
// A count of 128 would be the byte 0x80 and read back as a literal 0x80, so longer runs are split:
// 200 zero bytes become 0x80 127, 0x80 73.
constexpr size_t kMaxRun = 127;

// The position in the array is the stored code. Entry 0 is empty so that ext_name gives "" for a
// name without a code; ext_code starts at 1 and never compares against it.
constexpr std::array<const char*, EXT_CODE_MAX + 1> kExtNames = {
    "", "ZIP", "PAK", "COM", "LZH", "EXE", "ARC", "SDN", "GIF", "ARJ", "TXT", "DOC", "ZOO", "BAT", "SYS",
};

// Bit number of each source number.
constexpr std::array<int, SOURCE_COUNT> kSourceBits = {15, 0, 8, 9, 10, 1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 14};

// Copies src into out (cut to fit), NUL-terminated; returns the length written.
int copy_cut(std::string_view src, char* out, size_t out_size) {
  // With a size of 0, out_size - 1 below would wrap to a huge number and the copy would run past
  // the buffer.
  if (out_size == 0) return 0;
  // One byte is kept for the NUL: "README" into a 4-byte buffer gives "REA" and returns 3.
  size_t n = src.size() < out_size - 1 ? src.size() : out_size - 1;
  std::memcpy(out, src.data(), n);
  out[n] = '\0';
  return static_cast<int>(n);
}

// Unpacks into a fixed array and reports whether exactly that many bytes were there.
template <size_t N>
int unpack_fixed(std::string_view packed, std::array<uint8_t, N>& bytes) {
  // unpack_value counts every byte the text describes, even past N, so both short and overlong
  // texts give -1. The array is filled in either case, which lets callers decode it before looking
  // at the result.
  return unpack_value(packed, bytes.data(), N) == N ? 1 : -1;
}

}  // namespace

// ---- Packed values ----

int pack_value(const uint8_t* bytes, size_t n, char* out, size_t out_size) {
  if (out_size == 0) return -1;
  size_t o = 0;
  auto put = [&](uint8_t b) {
    if (o + 1 >= out_size) return false;  // keep room for the NUL
    out[o++] = static_cast<char>(b);
    return true;
  };
  // Works through the input in one place with one failure result, so the caller below can clear
  // the output once. Example: 00 00 00 41 80 becomes 80 03 41 80 80.
  auto encode = [&]() {
    size_t i = 0;
    while (i < n) {
      uint8_t b = bytes[i];
      if (b == 0) {
        size_t run = 1;
        while (i + run < n && bytes[i + run] == 0 && run < kMaxRun) ++run;
        if (!put(kPairLead) || !put(static_cast<uint8_t>(run))) return false;
        i += run;
      } else if (b == kPairLead) {
        if (!put(kPairLead) || !put(kPairLead)) return false;
        ++i;
      } else {
        if (!put(b)) return false;
        ++i;
      }
    }
    return true;
  };
  // A partly written text would decode as a shorter value, so out is emptied rather than left cut
  // off.
  if (!encode()) {
    out[0] = '\0';
    return -1;
  }
  out[o] = '\0';
  return static_cast<int>(o);
}

size_t unpack_value(std::string_view packed, uint8_t* out, size_t n) {
  // Zeroing first does two jobs: runs of zeros need no writing later, and bytes that the text
  // never reaches read as 0.
  if (n > 0) std::memset(out, 0, n);
  size_t described = 0;
  size_t i = 0;
  while (i < packed.size()) {
    uint8_t b = static_cast<uint8_t>(packed[i]);
    if (b == 0) break;
    if (b != kPairLead) {
      // Past n the byte is dropped but still counted, so the caller can tell an overlong text from
      // one that fits.
      if (described < n) out[described] = b;
      ++described;
      ++i;
      continue;
    }
    // A pair: a lead byte at the very end (or before the NUL) is damaged and ends
    // the value rather than letting the NUL count as a run length.
    if (i + 1 >= packed.size() || packed[i + 1] == '\0') break;
    // pack_value writes run lengths of 1 to 127 only, but a length above 128 is also taken here as
    // a run of that many zeros.
    uint8_t k = static_cast<uint8_t>(packed[i + 1]);
    if (k == kPairLead) {
      if (described < n) out[described] = kPairLead;
      ++described;
    } else {
      // Zero bytes: out is already zeroed, only the count moves.
      described += k;
    }
    i += 2;
  }
  return described;
}

// ---- Little-endian helpers ----

uint16_t get_u16le(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t get_u32le(const uint8_t* p) {
  // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more shifted by
  // 24 would not fit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void put_u16le(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void put_u32le(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Small numbers pack short because their high bytes are zeros: 5 is 05 00 00 00 and packs to 05 80
// 03, length 3.
int pack_u32(uint32_t v, char* out, size_t out_size) {
  std::array<uint8_t, U32_BYTES> b{};
  put_u32le(b.data(), v);
  return pack_value(b.data(), b.size(), out, out_size);
}

int unpack_u32(std::string_view packed, uint32_t* v) {
  std::array<uint8_t, U32_BYTES> b{};
  int rc = unpack_fixed(packed, b);
  *v = get_u32le(b.data());
  return rc;
}

// ---- Extension codes ----

int ext_code(std::string_view ext) {
  // Every extension in the table has three letters, so other lengths are turned away before the
  // loop and ext[0] is known to exist.
  if (ext.size() != 3) return EXT_NONE;
  // Only a name with the same first letter is compared whole.
  const char first = ascii_upper(ext[0]);
  for (int code = 1; code <= EXT_CODE_MAX; ++code) {
    const char* name = kExtNames[static_cast<size_t>(code)];
    if (ascii_upper(name[0]) == first && ascii_iequal(ext, name)) return code;
  }
  return EXT_NONE;
}

const char* ext_name(int code) {
  if (code < 0 || code > EXT_CODE_MAX) return "";
  return kExtNames[static_cast<size_t>(code)];
}

// The first dot decides: "FOO.ZIP" is stored as "FOO" with code 1, but "A.TAR.ZIP" has the
// extension "TAR.ZIP", which has no code, and is stored whole.
int ext_split_name(std::string_view name, char* stored, size_t stored_size) {
  size_t dot = name.find('.');
  int code = dot == std::string_view::npos ? EXT_NONE : ext_code(name.substr(dot + 1));
  copy_cut(code != EXT_NONE ? name.substr(0, dot) : name, stored, stored_size);
  return code;
}

int ext_join_name(std::string_view stored, int code, char* out, size_t out_size) {
  if (out_size == 0) return 0;
  if (code <= EXT_NONE || code > EXT_CODE_MAX) return copy_cut(stored, out, out_size);
  // stored + "." + the extension, cut to the buffer (every output line of a
  // search writes one, so no printf here).
  const std::string_view ext = ext_name(code);
  size_t n = 0;
  auto put = [&](std::string_view part) {
    for (char c : part) {
      // Stops with one byte left for the NUL, wherever that falls: "FOO" with code 1 in a 6-byte
      // buffer gives "FOO.Z".
      if (n + 1 >= out_size) return;
      out[n++] = c;
    }
  };
  put(stored);
  put(".");
  put(ext);
  out[n] = '\0';
  return static_cast<int>(n);
}

// ---- File stamps ----

bool operator==(const FileStamp& a, const FileStamp& b) {
  return a.day == b.day && a.ext_code == b.ext_code && a.month == b.month && a.year == b.year &&
         a.conference == b.conference && a.size == b.size;
}

std::array<uint8_t, STAMP_BYTES> stamp_to_bytes(const FileStamp& s) {
  // Example: day 15, code 1, month 6, year 10, conference 2 gives 15 + 32 + 3072 + 81920 + 524288
  // = 609327, or 0x094C2F, stored as 2F 4C 09.
  uint32_t bits = (static_cast<uint32_t>(s.day) & 0x1F) | ((static_cast<uint32_t>(s.ext_code) & 0x0F) << 5) |
                  ((static_cast<uint32_t>(s.month) & 0x0F) << 9) | ((static_cast<uint32_t>(s.year) & 0x1F) << 13) |
                  ((static_cast<uint32_t>(s.conference) & 0x0F) << 18);
  std::array<uint8_t, STAMP_BYTES> b{};
  b[0] = static_cast<uint8_t>(bits);
  b[1] = static_cast<uint8_t>(bits >> 8);
  b[2] = static_cast<uint8_t>(bits >> 16);
  put_u32le(b.data() + 3, s.size);
  return b;
}

// Reads seven bytes without a length check, so the caller must supply STAMP_BYTES of them.
FileStamp stamp_from_bytes(const uint8_t* bytes) {
  uint32_t bits = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                  (static_cast<uint32_t>(bytes[2]) << 16);
  FileStamp s{};
  s.day = static_cast<uint8_t>(bits & 0x1F);
  s.ext_code = static_cast<uint8_t>((bits >> 5) & 0x0F);
  s.month = static_cast<uint8_t>((bits >> 9) & 0x0F);
  s.year = static_cast<uint8_t>((bits >> 13) & 0x1F);
  s.conference = static_cast<uint8_t>((bits >> 18) & 0x0F);
  s.size = get_u32le(bytes + 3);
  return s;
}

FileStamp stamp_from_dos_date(uint16_t dos_date, int ext_code, int conference, uint32_t size) {
  FileStamp s{};
  s.day = static_cast<uint8_t>(dos_date & 0x1F);
  s.month = static_cast<uint8_t>((dos_date >> 5) & 0x0F);
  // The DOS date has seven year bits and the stamp five, so an offset of 35 is kept as 3.
  s.year = static_cast<uint8_t>((dos_date >> 9) & 0x1F);
  s.ext_code = static_cast<uint8_t>(ext_code & 0x0F);
  s.conference = static_cast<uint8_t>(conference & 0x0F);
  s.size = size;
  return s;
}

FileStamp stamp_for_file(uint16_t dos_date, std::string_view name, int conference, uint32_t size, char* stored,
                         size_t stored_size) {
  int code = ext_split_name(name, stored, stored_size);
  return stamp_from_dos_date(dos_date, code, conference, size);
}

// Rebuilds the word that stamp_from_dos_date takes apart: day 15, month 6, year 10 gives 15 + 192
// + 5120 = 5327.
uint16_t stamp_dos_date(const FileStamp& s) {
  return static_cast<uint16_t>((s.day & 0x1F) | ((s.month & 0x0F) << 5) | ((s.year & 0x1F) << 9));
}

int stamp_year_from_yy(int yy) {
  if (yy < 0 || yy > 99) return -1;
  // Two-digit years from 80 belong to the 1900s, the rest to the 2000s: 95 gives 15, 5 gives 25,
  // and 12 gives 32, which is refused below.
  int year = yy < 80 ? yy + 20 : yy - 80;
  return year <= 31 ? year : -1;
}

int stamp_yy(const FileStamp& s) { return (s.year + 80) % 100; }

int stamp_pack(const FileStamp& s, char* out, size_t out_size) {
  auto b = stamp_to_bytes(s);
  return pack_value(b.data(), b.size(), out, out_size);
}

int stamp_unpack(std::string_view packed, FileStamp* s) {
  std::array<uint8_t, STAMP_BYTES> b{};
  int rc = unpack_fixed(packed, b);
  *s = stamp_from_bytes(b.data());
  return rc;
}

// ---- Source sets ----

int source_bit_number(int source) {
  if (source < 0 || source >= SOURCE_COUNT) return -1;
  return kSourceBits[static_cast<size_t>(source)];
}

uint16_t source_bit(int source) {
  int bit = source_bit_number(source);
  // The test comes before the shift because shifting by -1 is undefined. Source 4 has bit 10 and
  // gives 0x0400; a bad source gives 0, which adds nothing when combined into a set.
  return bit < 0 ? 0 : static_cast<uint16_t>(1u << bit);
}

// Searches the table backwards; kSourceBits holds each bit number 0 to 15 once, so at most one
// source matches.
int source_of_bit(int bit) {
  for (int source = 0; source < SOURCE_COUNT; ++source)
    if (kSourceBits[static_cast<size_t>(source)] == bit) return source;
  return -1;
}

// The set 0x8000 is the bytes 00 80, and both need a pair: 80 01 80 80, the longest packed form a
// set can have.
int pack_source_set(uint16_t set, char* out, size_t out_size) {
  std::array<uint8_t, SOURCE_SET_BYTES> b{};
  put_u16le(b.data(), set);
  return pack_value(b.data(), b.size(), out, out_size);
}

int unpack_source_set(std::string_view packed, uint16_t* set) {
  std::array<uint8_t, SOURCE_SET_BYTES> b{};
  int rc = unpack_fixed(packed, b);
  *set = get_u16le(b.data());
  return rc;
}

// ---- Volume statistics ----

bool operator==(const VolumeStats& a, const VolumeStats& b) {
  return a.drive == b.drive && a.bytes_used == b.bytes_used && a.files == b.files && a.year == b.year &&
         a.day == b.day && a.month == b.month;
}

// Fields go to fixed offsets one by one, so the stored layout does not depend on the padding or
// byte order of the struct in memory. volstats_from_bytes must use the same offsets.
std::array<uint8_t, VOLSTATS_BYTES> volstats_to_bytes(const VolumeStats& v) {
  std::array<uint8_t, VOLSTATS_BYTES> b{};
  b[0] = static_cast<uint8_t>(v.drive);
  put_u32le(b.data() + 1, v.bytes_used);
  put_u32le(b.data() + 5, v.files);
  put_u16le(b.data() + 9, v.year);
  b[11] = v.day;
  b[12] = v.month;
  return b;
}

VolumeStats volstats_from_bytes(const uint8_t* bytes) {
  VolumeStats v{};
  v.drive = static_cast<char>(bytes[0]);
  v.bytes_used = get_u32le(bytes + 1);
  v.files = get_u32le(bytes + 5);
  v.year = get_u16le(bytes + 9);
  v.day = bytes[11];
  v.month = bytes[12];
  return v;
}

int volstats_pack(const VolumeStats& v, char* out, size_t out_size) {
  auto b = volstats_to_bytes(v);
  return pack_value(b.data(), b.size(), out, out_size);
}

int volstats_unpack(std::string_view packed, VolumeStats* v) {
  std::array<uint8_t, VOLSTATS_BYTES> b{};
  int rc = unpack_fixed(packed, b);
  *v = volstats_from_bytes(b.data());
  return rc;
}

// ---- Text fields ----

int free_space_text(uint64_t free_bytes, char* out, size_t out_size) {
  constexpr uint64_t kAll = 999999999;
  // More free space gives a smaller text, so ascending key order starts with the emptiest volume.
  // The comparison comes first because the unsigned subtraction would wrap.
  uint64_t v = free_bytes >= kAll ? 0 : kAll - free_bytes;
  // Adding 1000000000 forces ten digits, and dropping the leading 1 leaves nine with their zeros:
  // 1500000 bytes free gives "998499999".
  return copy_cut(std::to_string(1000000000 + v).substr(1), out, out_size);
}

int disk_number_text(uint32_t number, char* out, size_t out_size) {
  std::array<char, 16> buf{};
  // The zero padding makes text order match number order up to 99999: 42 becomes "00042".
  std::snprintf(buf.data(), buf.size(), "%5.5lu", static_cast<unsigned long>(number));
  return copy_cut(buf.data(), out, out_size);
}

namespace {

// Reads an unsigned number in the given base; digit_of gives a character's value or
// -1.
int parse_unsigned(std::string_view text, uint32_t base, int (*digit_of)(char), uint32_t* value) {
  if (text.empty()) return -1;
  uint64_t v = 0;
  for (char c : text) {
    int d = digit_of(c);
    if (d < 0 || static_cast<uint32_t>(d) >= base) return -1;
    v = v * base + static_cast<uint32_t>(d);
    // Checking after each digit keeps v within 32 bits, so the next multiplication cannot overflow
    // 64 bits however long the text is. On failure *value is left untouched.
    if (v > 0xFFFFFFFFu) return -1;
  }
  *value = static_cast<uint32_t>(v);
  return 1;
}

int decimal_digit(char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

// Letters end at p, which is 25; q to z give -1 and make the whole text invalid.
int base26_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'p') return c - 'a' + 10;
  if (c >= 'A' && c <= 'P') return c - 'A' + 10;
  return -1;
}

}  // namespace

int disk_number_from_text(std::string_view text, uint32_t* number) {
  return parse_unsigned(text, 10, decimal_digit, number);
}

int crc_text(uint32_t crc, char* out, size_t out_size) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnop";
  std::array<char, 8> rev{};  // 26^7 > 2^32: at most 7 digits
  size_t n = 0;
  // The loop runs at least once so that 0 gives "0". Digits come out lowest first and are turned
  // round below: 700 yields o, 0, 1 and becomes "10o".
  do {
    rev[n++] = kDigits[crc % 26];
    crc /= 26;
  } while (crc != 0);
  std::array<char, 8> text{};
  for (size_t i = 0; i < n; ++i) text[i] = rev[n - 1 - i];
  return copy_cut(std::string_view(text.data(), n), out, out_size);
}

// Reverses crc_text: "10o" and "10O" both give 676 + 0 + 24 = 700.
int crc_from_text(std::string_view text, uint32_t* crc) { return parse_unsigned(text, 26, base26_digit, crc); }
