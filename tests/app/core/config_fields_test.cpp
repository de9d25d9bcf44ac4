// The byte layout of quarn.cfg and the field table: parsing a file built byte by
// byte, serialising it back, naming values, formatting and assigning them.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/core/config.h"

namespace {

using Image = std::array<uint8_t, kConfigFileSize>;

void poke(Image& img, size_t offset, const void* bytes, size_t n) {
  std::memcpy(img.data() + offset, bytes, n);
}
void poke_str(Image& img, size_t offset, const char* s) {
  poke(img, offset, s, std::strlen(s) + 1);
}

std::string format(const Image& img, const char* name) {
  ConfigRef ref{};
  EXPECT_EQ(config_resolve(name, &ref), CFG_OK) << name;
  char out[600];
  config_format_value(img.data(), ref, out, sizeof out);
  return out;
}

int assign(Image& img, const char* name, const std::string& text) {
  ConfigRef ref{};
  int rc = config_resolve(name, &ref);
  EXPECT_EQ(rc, CFG_OK) << name;
  return rc == CFG_OK ? config_assign_value(img.data(), ref, text) : rc;
}

TEST(ConfigLayout, KnownFileParsesAndSerialisesBackExactly) {
  Image img;
  for (size_t i = 0; i < img.size(); ++i) img[i] = uint8_t(i * 7 + 3);  // reserved bytes too
  poke_str(img, 0, "FILES");
  poke_str(img, 235, "C:\\WORK");
  poke(img, 339, "B", 1);
  poke(img, 341, "N", 1);
  poke(img, 355, "\x01\x00", 2);
  poke_str(img, 383 + 9 * 2, "MYBBS");           // source_names[2]
  poke_str(img, 758 + 20 * 4 + 10, "PAIRWORD");  // keyword_pairs[4][1]
  poke_str(img, 958, "UPL");                     // source_list_format[0]
  poke(img, 1022 + 3 * 14, "C2Y", 3);            // source_list_options[14]
  poke(img, 1069, "\x0d", 1);                    // exclude_year 13 = 1993
  poke(img, 1084, "\xa0\x05", 2);                // modem_cps 1440
  poke(img, 1449, "\x70", 1);
  poke(img, 1451, "\x74", 1);
  poke(img, 1452, "\x01", 1);                                   // use_ems
  poke(img, 1452 + 60, "\x03", 1);                              // archive_catalog
  poke_str(img, 1452 + 282 + 107 * 2 + 16, "C:\\BIN\\ED.EXE");  // shell_entries[2].program
  poke(img, 1452 + 282 + 107 * 8 + 105, "N", 1);                // shell_entries[8].swap_memory
  poke_str(img, 1452 + 1275, "Y");                              // active_flags[15]
  poke_str(img, 1452 + 1448 + 16 * 15, "LAST CONF");
  poke(img, 1452 + 1704, "\x34\x12", 2);  // dup_check_length

  SetupRecord s;
  OptionsRecord o;
  ASSERT_FALSE(config_parse(img.data(), kConfigFileSize - 1, &s, &o));
  ASSERT_TRUE(config_parse(img.data(), img.size(), &s, &o));
  EXPECT_STREQ(s.filedb_name, "FILES");
  EXPECT_STREQ(s.work_dir, "C:\\WORK");
  EXPECT_EQ(s.floppy_drive, 'B');
  EXPECT_EQ(s.usage_log, 'N');
  EXPECT_EQ(+s.result_detail_pane, 1);  // + : no reference to a packed member
  EXPECT_STREQ(s.source_names[2], "MYBBS");
  EXPECT_STREQ(s.keyword_pairs[4][1], "PAIRWORD");
  EXPECT_STREQ(s.source_list_format[0], "UPL");
  EXPECT_EQ(std::memcmp(s.source_list_options[14], "C2Y", 3), 0);
  EXPECT_EQ(s.exclude_year + 1980, 1993);
  EXPECT_EQ(+s.modem_cps, 1440);
  EXPECT_EQ(s.menu_text_colour, 0x70);
  EXPECT_EQ(s.menu_hot_colour, 0x74);
  EXPECT_EQ(s.reserved_314[0], uint8_t(314 * 7 + 3));
  EXPECT_EQ(o.use_ems, 1);
  EXPECT_EQ(o.archive_catalog, 3);
  EXPECT_STREQ(o.shell_entries[2].program, "C:\\BIN\\ED.EXE");
  EXPECT_EQ(o.shell_entries[8].swap_memory, 'N');
  EXPECT_STREQ(o.active_flags[15], "Y");
  EXPECT_STREQ(o.conference_names[15], "LAST CONF");
  EXPECT_EQ(+o.dup_check_length, 0x1234);

  Image back{};
  config_serialise(s, o, back.data());
  EXPECT_EQ(back, img);
}

// Rule 2 of the header: the table covers every byte of the file exactly once, and
// every value's name resolves back to that value.
TEST(ConfigFields, CoverEveryByteOnceAndNamesResolve) {
  std::vector<ConfigRef> all;
  ASSERT_EQ(config_select("", &all), CFG_OK);
  std::array<int, kConfigFileSize> owners{};
  for (const ConfigRef& r : all) {
    ASSERT_LE(r.offset + r.field->size, kConfigFileSize);
    for (size_t b = 0; b < r.field->size; ++b) ++owners[r.offset + b];
    char name[64];
    config_value_name(r, name, sizeof name);
    ConfigRef back{};
    ASSERT_EQ(config_resolve(name, &back), CFG_OK) << name;
    EXPECT_EQ(back.offset, r.offset) << name;
    EXPECT_EQ(back.field, r.field) << name;
  }
  for (size_t i = 0; i < owners.size(); ++i) EXPECT_EQ(owners[i], 1) << "byte " << i;
}

TEST(ConfigFields, NamesAndSelections) {
  struct Case {
    const char* name;
    int rc;
    int offset;  // for CFG_OK
  } cases[] = {
      {"work_dir", CFG_OK, 235},
      {"source_names[3]", CFG_OK, 383 + 27},
      {"keyword_pairs[4][1]", CFG_OK, 758 + 90},
      {"shell_entries[2].program", CFG_OK, 1452 + 282 + 214 + 16},
      {"shell_entries[8].reserved_106", CFG_OK, 1452 + 282 + 856 + 106},
      {"active_flags[15]", CFG_OK, 1452 + 1275},
      {"dup_check_length", CFG_OK, 3156},
      {"source_names[15]", CFG_BAD_INDEX, 0},
      {"shell_entries[9].title", CFG_BAD_INDEX, 0},
      {"work_dir[0]", CFG_BAD_INDEX, 0},
      {"keyword_pairs[0][0][0]", CFG_BAD_INDEX, 0},
      {"source_names[1", CFG_BAD_INDEX, 0},
      {"source_names[]", CFG_BAD_INDEX, 0},
      {"source_names[x]", CFG_BAD_INDEX, 0},
      {"source_names", CFG_NOT_A_VALUE, 0},
      {"keyword_pairs[1]", CFG_NOT_A_VALUE, 0},
      {"shell_entries[1]", CFG_NOT_A_VALUE, 0},
      {"shell_entries.title", CFG_NOT_A_VALUE, 0},
      {"no_such_field", CFG_UNKNOWN_FIELD, 0},
      {"shell_entries[1].no_such", CFG_UNKNOWN_FIELD, 0},
      {"work_dir.x", CFG_UNKNOWN_FIELD, 0},
      {"WORK_DIR", CFG_UNKNOWN_FIELD, 0},
      {"", CFG_UNKNOWN_FIELD, 0},
  };
  for (const Case& c : cases) {
    ConfigRef ref{};
    EXPECT_EQ(config_resolve(c.name, &ref), c.rc) << c.name;
    if (c.rc == CFG_OK) {
      EXPECT_EQ(ref.offset, c.offset) << c.name;
    }
  }
  struct Sel {
    const char* name;
    size_t count;
  } sels[] = {{"source_names", 15},    {"keyword_pairs", 10}, {"keyword_pairs[2]", 2},
              {"shell_entries[2]", 8}, {"shell_entries", 72}, {"shell_entries.program", 9},
              {"menu_hot_colour", 1}};
  for (const Sel& s : sels) {
    std::vector<ConfigRef> refs;
    ASSERT_EQ(config_select(s.name, &refs), CFG_OK) << s.name;
    EXPECT_EQ(refs.size(), s.count) << s.name;
  }
  std::vector<ConfigRef> refs;
  ASSERT_EQ(config_select("shell_entries[2]", &refs), CFG_OK);
  char name[64];
  config_value_name(refs[1], name, sizeof name);
  EXPECT_STREQ(name, "shell_entries[2].program");
}

TEST(ConfigValues, FormatEachKind) {
  Image img{};
  poke_str(img, 235, "C:\\WORK");
  poke_str(img, 266, "a\"b\\\\c\\x41\x81\x01\\");
  poke(img, 341, "N", 1);
  poke(img, 1084, "\xa0\x05", 2);
  poke(img, 1022, "N\0C", 3);
  poke(img, 314, "\x01\xff", 2);
  EXPECT_EQ(format(img, "work_dir"), "\"C:\\WORK\"");
  // Shown as "a\"b\\\c\\x41\x81\x01\\": a backslash is doubled only where it
  // could be read as the start of an escape.
  EXPECT_EQ(format(img, "reader_dir"), "\"a\\\"b\\\\\\c\\\\x41\\x81\\x01\\\\\"");
  EXPECT_EQ(format(img, "usage_log"), "'N'");
  EXPECT_EQ(format(img, "floppy_drive"), "'\\x00'");
  EXPECT_EQ(format(img, "modem_cps"), "1440");
  EXPECT_EQ(format(img, "source_list_options[0]"), "\"N\\x00C\"");
  EXPECT_EQ(format(img, "source_list_options[1]"), "\"\"");
  EXPECT_EQ(format(img, "reserved_314").substr(0, 9), "01 ff 00 ");
}

TEST(ConfigValues, AssignChecksWidthRangeAndLeavesImageOnError) {
  struct Case {
    const char* name;
    std::string text;
    int rc;
  } cases[] = {
      {"use_ems", "255", CFG_OK},
      {"use_ems", "256", CFG_OUT_OF_RANGE},
      {"use_ems", "0x1F", CFG_OK},
      {"use_ems", "-1", CFG_OUT_OF_RANGE},
      {"use_ems", "", CFG_BAD_VALUE},
      {"use_ems", "12a", CFG_BAD_VALUE},
      {"use_ems", "99999999999", CFG_OUT_OF_RANGE},
      {"modem_cps", "65535", CFG_OK},
      {"modem_cps", "65536", CFG_OUT_OF_RANGE},
      {"exclude_month", "12", CFG_OK},
      {"exclude_month", "13", CFG_OUT_OF_RANGE},
      {"exclude_month", "0", CFG_OUT_OF_RANGE},
      {"archive_catalog", "4", CFG_OUT_OF_RANGE},
      {"work_dir", std::string(30, 'W'), CFG_OK},
      {"work_dir", std::string(31, 'W'), CFG_TOO_LONG},
      {"work_dir", "a\\x00b", CFG_BAD_VALUE},
      {"usage_log", "N", CFG_OK},
      {"usage_log", "\\x00", CFG_OK},
      {"usage_log", "NY", CFG_TOO_LONG},
      {"usage_log", "", CFG_BAD_VALUE},
      {"source_list_options[0]", "NNN", CFG_OK},
      {"source_list_options[0]", "NNNN", CFG_TOO_LONG},
      {"reserved_314", std::string(25 * 3, ' ') + "01", CFG_OK},
      {"reserved_1079", "00 01 02 03 04 05", CFG_TOO_LONG},
      {"reserved_1079", "0g", CFG_BAD_VALUE},
      {"reserved_1079", "1", CFG_BAD_VALUE},
  };
  for (const Case& c : cases) {
    Image img;
    img.fill(0xAA);
    Image before = img;
    EXPECT_EQ(assign(img, c.name, c.text), c.rc) << c.name << " = " << c.text;
    if (c.rc != CFG_OK) {
      EXPECT_EQ(img, before) << c.name << " = " << c.text;
    }
  }
  // Only the value's own bytes change; a short string is padded with NUL.
  Image img;
  img.fill(0xAA);
  ASSERT_EQ(assign(img, "work_dir", "C:\\W"), CFG_OK);
  for (size_t i = 0; i < img.size(); ++i) {
    if (i < 235 || i >= 266) {
      EXPECT_EQ(img[i], 0xAA) << i;
    }
  }
  EXPECT_EQ(std::memcmp(img.data() + 235, "C:\\W\0\0", 6), 0);
  ASSERT_EQ(assign(img, "dup_check_length", "0x1234"), CFG_OK);
  EXPECT_EQ(img[3156], 0x34);
  EXPECT_EQ(img[3157], 0x12);

  // List types and excluded extensions are compared as stored: they are stored in
  // upper case whatever was typed; other strings keep their case.
  ASSERT_EQ(assign(img, "source_list_format[1]", "pcb"), CFG_OK);
  EXPECT_EQ(format(img, "source_list_format[1]"), "\"PCB\"");
  ASSERT_EQ(assign(img, "skip_extensions[2]", "g\\xe9f"), CFG_OK);  // CP437 letter kept
  EXPECT_EQ(format(img, "skip_extensions[2]"), "\"G\\xe9F\"");
  ASSERT_EQ(assign(img, "source_names[0]", "MyBbs"), CFG_OK);
  EXPECT_EQ(format(img, "source_names[0]"), "\"MyBbs\"");
}

// Formatting a value and assigning the text back gives the same bytes, for
// values full of bytes that need escapes (backslash, quotes, 'x', high bytes).
TEST(ConfigValues, FormatThenAssignRoundTrips) {
  unsigned seed = 20240611;
  if (const char* e = std::getenv("QUARN_SEED")) seed = unsigned(std::strtoul(e, nullptr, 10));
  SCOPED_TRACE("seed " + std::to_string(seed) + " (QUARN_SEED gives it back)");
  std::mt19937 rng(seed);
  const uint8_t tricky[] = {'\\', '"', '\'', 'x', 'A', 'f', '0', ' ', 0x01, 0x7F, 0x80, 0xFF};
  auto byte = [&] { return rng() % 2 ? tricky[rng() % sizeof tricky] : uint8_t(rng() % 255 + 1); };
  std::vector<ConfigRef> all;
  config_select("", &all);
  for (int round = 0; round < 20; ++round) {
    Image img{};
    for (const ConfigRef& r : all) {
      uint8_t* p = img.data() + r.offset;
      uint16_t size = r.field->size;
      size_t n = r.field->kind == ConfigKind::string ? rng() % size : size;
      for (size_t i = 0; i < n; ++i) p[i] = byte();
      // Fields stored in upper case hold what the tool would store.
      if (r.field->upper_case) {
        for (size_t i = 0; i < n; ++i)
          if (p[i] >= 'a' && p[i] <= 'z') p[i] = uint8_t(p[i] - 'a' + 'A');
      }
      if (r.field->kind == ConfigKind::number && r.field->max < 255) p[0] = uint8_t(r.field->min);
      if (r.field->kind == ConfigKind::letters && rng() % 2) p[size - 1] = 0;
    }
    Image copy{};
    for (const ConfigRef& r : all) {
      char text[600];
      char name[64];
      config_value_name(r, name, sizeof name);
      config_format_value(img.data(), r, text, sizeof text);
      ASSERT_EQ(config_assign_value(copy.data(), r, text), CFG_OK) << name << " = " << text;
    }
    ASSERT_EQ(copy, img) << "round " << round;
  }
}

}  // namespace
