// The help file: compiler, reader, and (through the headless kit) the help window.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "help/help_compiler.h"
#include "platform/help_file.h"

namespace {

std::string read_fixture(const char* name) {
  std::ifstream in(std::string(QUARN_SOURCE_DIR) + "/tests/fixtures/help/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> compile_ok(const std::string& src) {
  std::vector<uint8_t> out;
  std::string errors;
  EXPECT_EQ(help_compile(src.data(), src.size(), &out, &errors), 0) << errors;
  return out;
}

HelpText text_of(const std::vector<uint8_t>& file, const std::vector<HelpIndexEntry>& index,
                 int number, const char* name) {
  HelpText t;
  const HelpIndexEntry* e = help_find(index, number, name);
  EXPECT_NE(e, nullptr) << number << " " << (name ? name : "");
  if (e != nullptr) {
    EXPECT_EQ(help_read_text(file.data(), file.size(), e->offset, &t), HELP_OK);
  }
  return t;
}

TEST(HelpCompiler, RoundTripThroughTheReader) {
  std::vector<uint8_t> file = compile_ok(read_fixture("sample.txt"));
  std::string bytes(file.begin(), file.end());
  ASSERT_EQ(bytes.substr(0, 4), "*I\r\n");
  // Three records and the end record, 36 bytes each.
  const uint8_t* end_rec = file.data() + 4 + 3 * HELP_RECORD_SIZE;
  EXPECT_EQ(std::memcmp(end_rec + 32, "\xFF\xFF\xFF\xFF", 4), 0);
  EXPECT_NE(bytes.find("Imports a BBS file list.\r\nBack to the ^File Menu^.\r\n*E\r\n"),
            std::string::npos);

  std::vector<HelpIndexEntry> index;
  ASSERT_EQ(help_read_index(file.data(), file.size(), &index), HELP_OK);
  ASSERT_EQ(index.size(), 3u);
  EXPECT_EQ(index[1].number, 10);
  EXPECT_STREQ(index[1].name, "Import Directory File");

  HelpText menu = text_of(file, index, 1, nullptr);
  ASSERT_EQ(menu.pages.size(), 2u);
  const HelpPage& p0 = menu.pages[0];
  ASSERT_EQ(p0.lines.size(), 3u);
  EXPECT_EQ(p0.lines[1], "See Import Directory File for lists,");
  ASSERT_EQ(p0.xrefs.size(), 2u);
  EXPECT_EQ(p0.xrefs[0].line, 1);
  EXPECT_EQ(p0.xrefs[0].col, 4);
  EXPECT_EQ(p0.xrefs[0].len, 21);
  EXPECT_EQ(p0.xrefs[1].line, 2);
  EXPECT_EQ(p0.xrefs[1].name, "unarc/import newfiles");
  // The blank line before the next category is dropped; "^^" is one caret.
  ASSERT_EQ(menu.pages[1].lines.size(), 2u);
  EXPECT_EQ(menu.pages[1].lines[1], "A caret: 2^8 = 256.");
  EXPECT_TRUE(menu.pages[1].xrefs.empty());

  // Following a reference: by name, without regard to case.
  HelpText qwk = text_of(file, index, 0, p0.xrefs[1].name.c_str());
  ASSERT_EQ(qwk.pages.size(), 1u);
  EXPECT_EQ(qwk.pages[0].lines[0], "Imports NEWFILES.DAT from a QWK packet.");
  EXPECT_EQ(qwk.pages[0].lines[1], "@ at the start of a line.");
  EXPECT_EQ(help_find(index, 12, nullptr), nullptr);
  EXPECT_EQ(help_find(index, 0, "No Such Name"), nullptr);
}

TEST(HelpCompiler, FaultsAreReportedWithTheirLine) {
  const std::string n29(29, 'n'), n30(30, 'n'), l79(79, 'x'), l80(80, 'x');
  struct Case {
    std::string src;
    const char* want;  // a substring of the errors
  } cases[] = {
      {"@category 1 A\n@category 1 B\n", "2: duplicate category number 1 (first at line 1)"},
      {"@category 1 Same\n@category 2 SAME\n", "2: duplicate category name SAME"},
      {"@category 1 " + n30 + "\n", "1: category name over 29 characters"},
      {"@category 1\n", "1: category without a name"},
      {"@category 0 Zero\n", "1: category number must be 1 to 65535"},
      {"@category 70000 Big\n", "1: category number must be 1 to 65535"},
      {"@category x1 Bad\n", "1: category number must be 1 to 65535"},
      {"@category 1 A\n" + l80 + "\n", "2: line over 79 characters (80)"},
      {"@category 1 A\n\tsee ^Nowhere^\n", "2: cross reference to an unknown category: Nowhere"},
      {"@category 1 A\nopen ^caret\n", "2: unterminated cross reference"},
      {"@category 1 A\n*Page\n", "2: a text line may not begin with *P"},
      {"@category 1 A\n*end\n", "2: a text line may not begin with *e"},
      {"stray text\n@category 1 A\n", "1: text before the first @category"},
      {"@include x\n", "1: unknown directive @include"},
      {"# nothing\n", "no @category in the source"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    std::string errors;
    EXPECT_GT(help_compile(c.src.data(), c.src.size(), &out, &errors), 0) << c.src;
    EXPECT_NE(errors.find(c.want), std::string::npos) << "source:\n" << c.src << "errors:\n" << errors;
    EXPECT_TRUE(out.empty());
  }
  // The limits themselves pass, with CR LF line ends; tabs expand to 8 columns.
  std::vector<uint8_t> file = compile_ok("@category 65535 " + n29 + "\r\n" + l79 + "\r\n\tx\r\n");
  std::vector<HelpIndexEntry> index;
  ASSERT_EQ(help_read_index(file.data(), file.size(), &index), HELP_OK);
  HelpText t = text_of(file, index, 65535, nullptr);
  ASSERT_EQ(t.pages[0].lines.size(), 2u);
  EXPECT_EQ(t.pages[0].lines[0], l79);
  EXPECT_EQ(t.pages[0].lines[1], "        x");
}

// Builds a help file by hand: header line, records, then text at the end.
struct RawFile {
  std::string bytes;
  void record(uint16_t number, const char* name, size_t name_len, uint32_t offset) {
    bytes.push_back(static_cast<char>(number & 0xFF));
    bytes.push_back(static_cast<char>(number >> 8));
    std::string n(HELP_NAME_SIZE, '\0');
    std::memcpy(n.data(), name, name_len);
    bytes += n;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(offset >> (8 * i)));
  }
  std::vector<uint8_t> data() const { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }
};

TEST(HelpReader, DamagedAndForeignFiles) {
  std::vector<HelpIndexEntry> index;
  // Not a help file: no "*I" line, or nothing at all.
  for (const char* bad : {"", "*", "XI\r\n", "I*\r\n"}) {
    std::vector<uint8_t> d(bad, bad + std::strlen(bad));
    EXPECT_EQ(help_read_index(d.data(), d.size(), &index), HELP_NOT_HELP_FILE) << bad;
  }
  // A lower-case mark with a longer line; the index ends at the end of the file, a
  // partial record is ignored, a 30-byte name without NUL is cut to 29 characters.
  RawFile f;
  f.bytes = "*index of help\n";
  f.record(7, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", 30, 0);
  f.record(8, "Far", 3, 0xFFFFFF00u);
  f.bytes += "partial";
  std::vector<uint8_t> d = f.data();
  ASSERT_EQ(help_read_index(d.data(), d.size(), &index), HELP_OK);
  ASSERT_EQ(index.size(), 2u);
  EXPECT_STREQ(index[0].name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012");
  HelpText t;
  EXPECT_EQ(help_read_text(d.data(), d.size(), index[1].offset, &t), HELP_BAD_OFFSET);

  // Text: LF-only line ends, a line longer than 79 characters arrives in pieces,
  // a line of exactly 79 reads as one, an unterminated reference runs to the end of
  // its line, and the end of the file ends the category without "*E".
  RawFile g;
  g.bytes = "*I\r\n";
  g.record(1, "One", 3, 4 + 2 * HELP_RECORD_SIZE);  // the text follows the end record
  g.record(0, "", 0, HELP_INDEX_END);
  g.bytes += "short\n" + std::string(100, 'a') + "\r\n" + std::string(79, 'b') + "\r\nsee ^Two\n*Pnext\nlast";
  d = g.data();
  ASSERT_EQ(help_read_index(d.data(), d.size(), &index), HELP_OK);
  ASSERT_EQ(index.size(), 1u);
  ASSERT_EQ(help_read_text(d.data(), d.size(), index[0].offset, &t), HELP_OK);
  ASSERT_EQ(t.pages.size(), 2u);
  const std::vector<std::string> want = {"short", std::string(79, 'a'), std::string(21, 'a'),
                                         std::string(79, 'b'), "see Two"};
  EXPECT_EQ(t.pages[0].lines, want);
  ASSERT_EQ(t.pages[0].xrefs.size(), 1u);
  EXPECT_EQ(t.pages[0].xrefs[0].name, "Two");
  EXPECT_EQ(t.pages[1].lines, std::vector<std::string>{"last"});
}

}  // namespace
