// The help file: compiler, reader, and (through the headless kit) the help window.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "help/help_compiler.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/kit/help.h"
#include "platform/kit/help_file.h"
#include "tests/platform/kit/kit2_harness.h"

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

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

TEST(HelpCompiler, Program) {
  char tmpl[] = "/tmp/quarn_helpc_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl, bin = std::string(QUARN_BIN_DIR) + "/quarn-help";
  std::string src = std::string(QUARN_SOURCE_DIR) + "/tests/fixtures/help/sample.txt";
  // A good source is written; its bytes are the compiler's.
  std::string cmd = bin + " '" + src + "' '" + dir + "/QUARN.HLP'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(dir + "/QUARN.HLP", std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> want = compile_ok(read_fixture("sample.txt"));
  EXPECT_EQ(got, std::string(want.begin(), want.end()));
  // A bad one: exit status 1, the fault with file and line, nothing written.
  std::ofstream(dir + "/bad.txt") << "@category 1 A\n@category 1 B\n";
  cmd = bin + " '" + dir + "/bad.txt' '" + dir + "/BAD.HLP' 2>'" + dir + "/err.txt'";
  int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  std::ifstream err(dir + "/err.txt");
  std::string msg((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  EXPECT_NE(msg.find("bad.txt:2: duplicate category number 1"), std::string::npos) << msg;
  EXPECT_FALSE(std::ifstream(dir + "/BAD.HLP").good());
  // Usage.
  EXPECT_NE(std::system((bin + " 2>/dev/null").c_str()), 0);
  EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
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

// The help window: files in a private host folder that is drive C:.
class HelpWindow : public ::testing::Test {
 protected:
  static constexpr HelpColours kColours{0x3F, 0x30, 0x0F, 0x3E};

  void SetUp() override {
    char tmpl[] = "/tmp/quarn_help_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    DriveTable table;
    drives_default(dir_, &table);
    ASSERT_EQ(dos_install_drives(table), DOS_OK);
    write("QUARN.HLP", compile_ok(read_fixture("sample.txt")));
    help_start("C:\\QUARN.HLP", KEY_F1, kColours);
    help_set_window(3, 1, 21, 78);
  }
  void TearDown() override {
    help_stop();
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  void write(const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(dir_ + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // The rows of a screen that contain text.
  static std::string find_row(const std::vector<std::string>& rows, const std::string& text) {
    for (const std::string& r : rows) {
      if (r.find(text) != std::string::npos) return r;
    }
    return "";
  }
  std::string dir_;
};

// The text inside the help window's frame on a screen row, trailing blanks removed.
std::string inner(const std::string& row) {
  std::string s = row.size() > 2 ? row.substr(2, 76) : "";
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST_F(HelpWindow, PagesAndCrossReferences) {
  kit2::WaitLog log;
  log.probe = [] {
    // Selected reference (bar) on row 5 from column 6; the other on row 6.
    return (scr_get_cell(5, 6).attr == kColours.bar) + 2 * (scr_get_cell(6, 5).attr == kColours.highlight);
  };
  kit2::start("PgDn PgUp Tab Enter Esc");
  log.install();
  EXPECT_EQ(help_show(1), HELP_SHOWN);
  ASSERT_EQ(log.screens.size(), 5u);
  const auto& first = log.screens[0];
  EXPECT_NE(first[3].find("[ Help ]"), std::string::npos);
  EXPECT_EQ(inner(first[4]), "The File menu imports lists and packets.");
  EXPECT_EQ(first[5].substr(2, 36), "See Import Directory File for lists,");
  EXPECT_NE(first[21].find("PgDn"), std::string::npos);
  EXPECT_EQ(first[21].find("PgUp"), std::string::npos);
  EXPECT_EQ(log.values[0], 3);
  // Page 2: its own text, only PgUp offered.
  EXPECT_EQ(inner(log.screens[1][4]), "Second page of the File menu.");
  EXPECT_EQ(inner(log.screens[1][5]), "A caret: 2^8 = 256.");
  EXPECT_NE(log.screens[1][21].find("PgUp"), std::string::npos);
  EXPECT_EQ(log.screens[1][21].find("PgDn"), std::string::npos);
  // Back on page 1, Tab selects the second reference: the bar moved.
  EXPECT_EQ(log.values[2], 3);
  EXPECT_EQ(log.values[3], 0);
  EXPECT_EQ(scr_get_cell(5, 6).attr, 0x07);   // the window is closed
  // Enter followed "unarc/import newfiles": one page, no page hint.
  EXPECT_EQ(inner(log.screens[4][4]), "Imports NEWFILES.DAT from a QWK packet.");
  EXPECT_EQ(log.screens[4][21].find("Pg"), std::string::npos);
  EXPECT_EQ(win_count(), 0);
}

TEST_F(HelpWindow, FailureTexts) {
  // A file whose reference names no category, and a file that is not a help file.
  write("BADREF.HLP", help_write_file({{5, "Five", {"see ^Missing^ here"}}}));
  write("JUNK.HLP", std::vector<uint8_t>{'j', 'u', 'n', 'k', '\r', '\n'});
  struct Case {
    const char* path;
    int category;
    const char* script;
    int result;
    const char* text;
  } cases[] = {
      {"C:\\NOFILE.HLP", 1, "\"x\"", HELP_FILE_MISSING, "Help file not found:  C:\\NOFILE.HLP"},
      {"C:\\QUARN.HLP", 12, "\"x\"", HELP_CATEGORY_MISSING, "Help category not found:  12"},
      {"C:\\QUARN.HLP", 0, "\"x\"", HELP_NO_CATEGORY, "No help category defined."},
      {"C:\\JUNK.HLP", 1, "\"x\"", HELP_CATEGORY_MISSING, "Help category not found:  1"},
      {"C:\\BADREF.HLP", 5, "Enter \"x\" Esc", HELP_SHOWN, "Help category not found:  Missing"},
  };
  for (const Case& c : cases) {
    kit2::WaitLog log;
    kit2::start(c.script);
    log.install();
    help_start(c.path, KEY_F1, kColours);
    EXPECT_EQ(help_show(c.category), c.result) << c.path << " " << c.category;
    EXPECT_FALSE(kit2::exhausted()) << c.path;
    // The message is shown, with the prompt on the line below it.
    bool seen = false;
    for (const auto& screen : log.screens) {
      for (size_t r = 0; r + 1 < screen.size(); ++r) {
        if (screen[r].find(c.text) != std::string::npos) {
          seen = true;
          EXPECT_NE(screen[r + 1].find("Press a key to continue."), std::string::npos);
        }
      }
    }
    EXPECT_TRUE(seen) << c.text;
    EXPECT_EQ(win_count(), 0);
  }
}

TEST_F(HelpWindow, HotKeyAndCategoryRule) {
  kit2::WaitLog log;
  kit2::start("F1 Esc \"x\"");
  log.install();
  help_set_category(10);
  help_push_category(0);   // a field without its own category
  EXPECT_EQ(kb_char(kb_wait()), 'x');
  ASSERT_GE(log.screens.size(), 2u);
  EXPECT_EQ(inner(log.screens[1][4]), "Imports a BBS file list.");
  help_pop_category();
  EXPECT_EQ(help_category(), 10);
  // Unbound: F1 is an ordinary key again.
  help_stop();
  kit2::start("F1");
  EXPECT_EQ(kb_wait(), KEY_F1);
}

TEST_F(HelpWindow, LongPagesAndMouse) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 5; ++i) lines.push_back("line " + std::to_string(i));
  lines.push_back("go ^Two^");
  write("LONG.HLP", help_write_file({{1, "One", lines}, {2, "Two", {"this is two"}}}));
  help_start("C:\\LONG.HLP", KEY_F1, kColours);
  help_set_window(3, 1, 7, 78);   // three text rows
  kit2::WaitLog log;
  // Row 4 is the first text row; "Two" of "go Two" is at column 5 on page 2.
  kit2::start("PgDn Click(6,6) RightClick(0,0)", true);
  log.install();
  EXPECT_EQ(help_show(1), HELP_SHOWN);
  ASSERT_EQ(log.screens.size(), 3u);
  EXPECT_EQ(inner(log.screens[0][6]), "line 3");
  EXPECT_NE(log.screens[0][7].find("PgDn"), std::string::npos);
  EXPECT_EQ(inner(log.screens[1][4]), "line 4");
  EXPECT_EQ(inner(log.screens[1][6]), "go Two");
  EXPECT_EQ(inner(log.screens[2][4]), "this is two");
  EXPECT_FALSE(kit2::exhausted());
}

}  // namespace
