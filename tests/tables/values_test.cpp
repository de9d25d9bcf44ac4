// Stored value formats: packed values, file stamps, extension codes, source bits,
// volume statistics.
#include "tables/values.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

std::string pack(const Bytes& b) {
  std::vector<char> out(packed_size_max(b.size()));
  int n = pack_value(b.data(), b.size(), out.data(), out.size());
  EXPECT_GE(n, 0);
  EXPECT_EQ(std::strlen(out.data()), static_cast<size_t>(n)) << "packed text holds a NUL";
  return std::string(out.data(), n > 0 ? static_cast<size_t>(n) : 0);
}

Bytes zeros(size_t n) { return Bytes(n, 0); }

Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

uint32_t test_seed() {
  const char* s = std::getenv("QUARN_TEST_SEED");
  return s ? static_cast<uint32_t>(std::strtoul(s, nullptr, 10)) : 20240601u;
}

}  // namespace

TEST(PackedValue, EncodesZeroRunsAndLeadBytes) {
  struct Case {
    Bytes in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{'A', 0x7F, 0xFF, 0x81}, "A\x7F\xFF\x81"},
      {{0}, "\x80\x01"},
      {zeros(127), "\x80\x7F"},
      {zeros(128), "\x80\x7F\x80\x01"},
      {zeros(254), "\x80\x7F\x80\x7F"},
      {zeros(255), "\x80\x7F\x80\x7F\x80\x01"},
      {{0x80}, "\x80\x80"},
      {{0x80, 0, 0x80}, "\x80\x80\x80\x01\x80\x80"},
      {cat({'X', 0, 0, 'Y'}, {0, 0x80}), "X\x80\x02Y\x80\x01\x80\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(pack(c.in), c.out);
    Bytes back(c.in.size() + 3, 0xEE);
    EXPECT_EQ(unpack_value(c.out, back.data(), c.in.size()), c.in.size());
    back.resize(c.in.size());
    EXPECT_EQ(back, c.in);
  }
}

TEST(PackedValue, RefusesTooSmallBuffer) {
  const Bytes in = {1, 0, 0x80};  // packs to 5 bytes + NUL
  char out[6];
  EXPECT_EQ(pack_value(in.data(), in.size(), out, sizeof out), 5);
  EXPECT_EQ(pack_value(in.data(), in.size(), out, 5), -1);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(pack_value(in.data(), in.size(), out, 0), -1);
}

TEST(PackedValue, DecodesDamagedTextWithinBounds) {
  struct Case {
    std::string in;  // may hold NULs and stop anywhere
    size_t described;
    Bytes written;  // the 4 bytes the decoder leaves in a 4-byte buffer
  };
  const std::vector<Case> cases = {
      {"", 0, {0, 0, 0, 0}},
      {"\x80", 0, {0, 0, 0, 0}},                   // lone lead at the end
      {std::string("A\x80\0B", 4), 1, {'A', 0, 0, 0}},  // lead before the NUL
      {std::string("AB\0CD", 5), 2, {'A', 'B', 0, 0}},  // NUL ends the value
      {"ABCDEFG", 7, {'A', 'B', 'C', 'D'}},         // longer than the field
      {"\x80\xC8Z", 201, {0, 0, 0, 0}},            // run longer than 127
      {"Z\x80\xFF", 256, {'Z', 0, 0, 0}},
      {"\x80\x80\x80", 1, {0x80, 0, 0, 0}},        // good pair, then a broken one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    Bytes out(8, 0xEE);  // 4 usable bytes, 4 guard bytes
    EXPECT_EQ(unpack_value(c.in, out.data(), 4), c.described);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), c.written);
    EXPECT_EQ(Bytes(out.begin() + 4, out.end()), Bytes(4, 0xEE)) << "wrote past the field";
  }
}

TEST(PackedValue, RoundTripsRandomBytes) {
  const uint32_t seed = test_seed();
  SCOPED_TRACE("seed " + std::to_string(seed) + " (set QUARN_TEST_SEED to repeat)");
  std::mt19937 rng(seed);
  for (int round = 0; round < 2000; ++round) {
    Bytes in(rng() % 300);
    // Mostly zeros and 0x80 so that runs and pairs meet each other.
    for (auto& b : in) {
      uint32_t r = rng() % 8;
      b = r < 4 ? 0 : r < 6 ? 0x80 : static_cast<uint8_t>(rng());
    }
    std::string p = pack(in);
    ASSERT_LE(p.size() + 1, packed_size_max(in.size()));
    Bytes back(in.size());
    ASSERT_EQ(unpack_value(p, back.data(), back.size()), in.size());
    ASSERT_EQ(back, in);
  }
}

TEST(FileStamp, ByteLayout) {
  // 15 Jun 1992, ZIP, conference 3, 0x12345 bytes:
  // bits = 15 | 1 << 5 | 6 << 9 | 12 << 13 | 3 << 18 = 0x0D8C2F.
  const FileStamp s{15, EXT_ZIP, 6, 12, 3, 0x12345};
  auto b = stamp_to_bytes(s);
  EXPECT_EQ(Bytes(b.begin(), b.end()), (Bytes{0x2F, 0x8C, 0x0D, 0x45, 0x23, 0x01, 0x00}));
  EXPECT_EQ(stamp_from_bytes(b.data()), s);

  char packed[PACKED_STAMP_SIZE];
  ASSERT_EQ(stamp_pack(s, packed, sizeof packed), 8);
  EXPECT_EQ(std::string(packed), "\x2F\x8C\x0D\x45\x23\x01\x80\x01");
  FileStamp back{};
  EXPECT_EQ(stamp_unpack(packed, &back), 1);
  EXPECT_EQ(back, s);
}

TEST(FileStamp, PackedFormHasNoNulAndEscapesLeadBytes) {
  struct Case {
    FileStamp s;
    std::string packed;
  };
  const std::vector<Case> cases = {
      // Size 0x80: byte 3 is the lead byte and doubles.
      {{1, 0, 1, 0, 0, 0x80}, std::string("\x01\x02") + "\x80\x01\x80\x80\x80\x03"},
      // Every byte zero: one run of 7.
      {{0, 0, 0, 0, 0, 0}, "\x80\x07"},
      // Largest fields: 31 Dec 2011, SYS, conference 15, 0xFFFFFFFF.
      {{31, 14, 12, 31, 15, 0xFFFFFFFF}, "\xDF\xF9\x3F\xFF\xFF\xFF\xFF"},
  };
  for (const auto& c : cases) {
    char packed[PACKED_STAMP_SIZE];
    int n = stamp_pack(c.s, packed, sizeof packed);
    EXPECT_EQ(std::string(packed, n > 0 ? static_cast<size_t>(n) : 0), c.packed);
    FileStamp back{};
    EXPECT_EQ(stamp_unpack(packed, &back), 1);
    EXPECT_EQ(back, c.s);
  }
}

TEST(FileStamp, FieldsNeverSpillIntoEachOther) {
  // A year offset of 35 (a list year of 2015) must not set a conference bit.
  FileStamp s{40, 17, 20, 35, 0, 0};
  FileStamp back = stamp_from_bytes(stamp_to_bytes(s).data());
  EXPECT_EQ(back.conference, 0);
  EXPECT_EQ(back.year, 35 & 0x1F);
  EXPECT_EQ(back.month, 20 & 0x0F);
  EXPECT_EQ(back.ext_code, 17 & 0x0F);
  EXPECT_EQ(back.day, 40 & 0x1F);
  EXPECT_EQ(stamp_to_bytes(s)[2] & 0xC0, 0) << "bits 22-23";
}

TEST(FileStamp, ShortOrLongTextIsReportedButStillDecoded) {
  FileStamp s{};
  EXPECT_EQ(stamp_unpack("\x21\x02", &s), -1);
  EXPECT_EQ(s.day, 1);
  EXPECT_EQ(s.month, 1);
  EXPECT_EQ(s.size, 0u);
  EXPECT_EQ(stamp_unpack("ABCDEFGH", &s), -1);
  EXPECT_EQ(stamp_unpack("", &s), -1);
  EXPECT_EQ(s, FileStamp{});
}

TEST(FileStamp, DatesFromDosAndTwoDigitYears) {
  // DOS date of 7 Mar 1994: year 14, month 3, day 7.
  const uint16_t d = static_cast<uint16_t>((14 << 9) | (3 << 5) | 7);
  FileStamp s = stamp_from_dos_date(d, EXT_ARJ, 2, 1234);
  EXPECT_EQ(s, (FileStamp{7, EXT_ARJ, 3, 14, 2, 1234}));
  EXPECT_EQ(stamp_dos_date(s), d);
  EXPECT_EQ(stamp_yy(s), 94);
  // 2030 does not fit five bits: it is kept to them, as the catalogue does.
  EXPECT_EQ(stamp_from_dos_date(static_cast<uint16_t>(50 << 9 | 1 << 5 | 1), 0, 0, 0).year, 50 & 0x1F);

  char stored[13];
  FileStamp f = stamp_for_file(d, "PKZ204G.EXE", 0, 202574, stored, sizeof stored);
  EXPECT_STREQ(stored, "PKZ204G");
  EXPECT_EQ(f, (FileStamp{7, EXT_EXE, 3, 14, 0, 202574}));
  f = stamp_for_file(d, "FILES.LST", 3, 5, stored, sizeof stored);
  EXPECT_STREQ(stored, "FILES.LST");
  EXPECT_EQ(f.ext_code, EXT_NONE);
  EXPECT_EQ(f.conference, 3);

  const std::vector<std::pair<int, int>> years = {{80, 0}, {99, 19}, {0, 20}, {11, 31}, {12, -1},
                                                  {79, -1}, {-1, -1}, {100, -1}};
  for (auto [yy, field] : years) EXPECT_EQ(stamp_year_from_yy(yy), field) << "yy " << yy;
  FileStamp y2k{};
  y2k.year = 20;
  EXPECT_EQ(stamp_yy(y2k), 0);
}

TEST(ExtensionCodes, CodesAndStoredNames) {
  const char* expected[] = {"", "ZIP", "PAK", "COM", "LZH", "EXE", "ARC", "SDN",
                            "GIF", "ARJ", "TXT", "DOC", "ZOO", "BAT", "SYS"};
  for (int c = 0; c <= EXT_CODE_MAX; ++c) EXPECT_STREQ(ext_name(c), expected[c]);
  EXPECT_STREQ(ext_name(15), "");
  EXPECT_STREQ(ext_name(-1), "");

  struct Case {
    const char* name;
    const char* stored;
    int code;
  };
  const Case cases[] = {
      {"FOO.ZIP", "FOO", EXT_ZIP},     {"pkz204g.exe", "pkz204g", EXT_EXE}, {"X.SyS", "X", EXT_SYS},
      {"README.LST", "README.LST", 0}, {"NODOT", "NODOT", 0},               {"A.B.ZIP", "A.B.ZIP", 0},
      {"FOO.ZI", "FOO.ZI", 0},         {"FOO.ZIPX", "FOO.ZIPX", 0},         {"FOO.", "FOO.", 0},
  };
  for (const auto& c : cases) {
    char stored[13];
    EXPECT_EQ(ext_split_name(c.name, stored, sizeof stored), c.code) << c.name;
    EXPECT_STREQ(stored, c.stored) << c.name;
  }

  char out[13];
  EXPECT_EQ(ext_join_name("FOO", EXT_ZIP, out, sizeof out), 7);
  EXPECT_STREQ(out, "FOO.ZIP");
  EXPECT_EQ(ext_join_name("README.LST", 0, out, sizeof out), 10);
  EXPECT_STREQ(out, "README.LST");
  EXPECT_EQ(ext_join_name("FOO", 99, out, sizeof out), 3);
  EXPECT_STREQ(out, "FOO");
  char small[6];
  EXPECT_EQ(ext_join_name("FOOBAR", EXT_GIF, small, sizeof small), 5);
  EXPECT_STREQ(small, "FOOBA");
  EXPECT_EQ(ext_split_name("LONGNAME.TXT", small, sizeof small), EXT_TXT);
  EXPECT_STREQ(small, "LONGN");
}

TEST(SourceSet, BitsOfEverySource) {
  const int bits[SOURCE_COUNT] = {15, 0, 8, 9, 10, 1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 14};
  uint16_t all = 0;
  for (int s = 0; s < SOURCE_COUNT; ++s) {
    EXPECT_EQ(source_bit_number(s), bits[s]) << "source " << s;
    EXPECT_EQ(source_bit(s), 1u << bits[s]) << "source " << s;
    EXPECT_EQ(source_of_bit(bits[s]), s);
    all = static_cast<uint16_t>(all | source_bit(s));
  }
  EXPECT_EQ(all, 0xFFFF);
  EXPECT_EQ(source_bit(0), SOURCE_SET_UNKNOWN);
  for (int s : {-1, 16, 100}) {
    EXPECT_EQ(source_bit_number(s), -1);
    EXPECT_EQ(source_bit(s), 0);
  }
  EXPECT_EQ(source_of_bit(16), -1);
  EXPECT_EQ(source_of_bit(-1), -1);
}

TEST(SourceSet, PackedForms) {
  const std::vector<std::pair<uint16_t, std::string>> cases = {
      {SOURCE_SET_UNKNOWN, "\x80\x01\x80\x80"}, {0x0001, "\x01\x80\x01"}, {0x0000, "\x80\x02"}, {0x0180, "\x80\x80\x01"}};
  for (const auto& [set, text] : cases) {
    char packed[PACKED_SOURCE_SET_SIZE];
    int n = pack_source_set(set, packed, sizeof packed);
    EXPECT_EQ(std::string(packed, n > 0 ? static_cast<size_t>(n) : 0), text);
    uint16_t back = 0x5555;
    EXPECT_EQ(unpack_source_set(packed, &back), 1);
    EXPECT_EQ(back, set);
  }
  uint16_t set = 0;
  EXPECT_EQ(unpack_source_set("\x01", &set), -1);
  EXPECT_EQ(set, 1);
}

TEST(VolumeStats, ByteLayoutAndPackedForm) {
  const VolumeStats v{'A', 0x100, 3, 1994, 5, 12};
  auto b = volstats_to_bytes(v);
  EXPECT_EQ(Bytes(b.begin(), b.end()), (Bytes{'A', 0, 1, 0, 0, 3, 0, 0, 0, 0xCA, 0x07, 5, 12}));
  EXPECT_EQ(volstats_from_bytes(b.data()), v);

  char packed[PACKED_VOLSTATS_SIZE];
  ASSERT_GT(volstats_pack(v, packed, sizeof packed), 0);
  EXPECT_EQ(std::string(packed), "A\x80\x01\x01\x80\x02\x03\x80\x03\xCA\x07\x05\x0C");
  VolumeStats back{};
  EXPECT_EQ(volstats_unpack(packed, &back), 1);
  EXPECT_EQ(back, v);
  EXPECT_EQ(volstats_unpack("A", &back), -1);
  EXPECT_EQ(back.drive, 'A');
  EXPECT_EQ(back.files, 0u);
}

TEST(PackedU32, SerialNumbers) {
  char packed[PACKED_U32_SIZE];
  for (uint32_t v : {0u, 0x80u, 0x1A2B3C4Du, 0x80000080u, 0xFFFFFFFFu}) {
    ASSERT_GT(pack_u32(v, packed, sizeof packed), 0);
    uint32_t back = 1;
    EXPECT_EQ(unpack_u32(packed, &back), 1);
    EXPECT_EQ(back, v);
  }
  uint32_t v = 0;
  EXPECT_EQ(unpack_u32("?", &v), -1);  // the volume table's "no serial" text
}

TEST(TextFields, FreeSpaceDiskNumberAndCrc) {
  char out[16];
  const std::vector<std::pair<uint64_t, std::string>> free = {
      {0, "999999999"}, {1457664, "998542335"}, {999999998, "000000001"},
      {999999999, "000000000"}, {40000000000ull, "000000000"}};
  for (const auto& [bytes, text] : free) {
    EXPECT_EQ(free_space_text(bytes, out, sizeof out), 9);
    EXPECT_EQ(std::string(out), text) << bytes;
  }
  // More free space sorts first.
  char a[10], b[10];
  free_space_text(1000, a, sizeof a);
  free_space_text(2000, b, sizeof b);
  EXPECT_GT(std::strcmp(a, b), 0);

  const std::vector<std::pair<uint32_t, std::string>> disks = {{1, "00001"}, {99999, "99999"}, {123456, "123456"}};
  for (const auto& [n, text] : disks) {
    disk_number_text(n, out, sizeof out);
    EXPECT_EQ(std::string(out), text);
    uint32_t back = 0;
    EXPECT_EQ(disk_number_from_text(out, &back), 1);
    EXPECT_EQ(back, n);
  }
  uint32_t v = 7;
  for (const char* bad : {"", "12a", "-1", "4294967296"}) EXPECT_EQ(disk_number_from_text(bad, &v), -1) << bad;

  const std::vector<std::pair<uint32_t, std::string>> crcs = {
      {0, "0"}, {25, "p"}, {26, "10"}, {0x9ABC, "26fe"}, {0xFFFF9ABC, "dncfpek"}, {0xFFFFFFFF, "dnchbnl"}};
  for (const auto& [crc, text] : crcs) {
    crc_text(crc, out, sizeof out);
    EXPECT_EQ(std::string(out), text) << std::hex << crc;
    uint32_t back = 0;
    EXPECT_EQ(crc_from_text(text, &back), 1);
    EXPECT_EQ(back, crc);
  }
  EXPECT_EQ(crc_from_text("DNCHBNL", &v), 1);
  EXPECT_EQ(v, 0xFFFFFFFFu);
  for (const char* bad : {"", "q", "dnchbnm", "10000000"}) EXPECT_EQ(crc_from_text(bad, &v), -1) << bad;
}
