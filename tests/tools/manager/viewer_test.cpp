// The text viewer. First the line index on bytes fed to it; then the viewer
// through the real program, where a catalogued list file is viewed from the file
// database browser (View, "Disk DISK1 ready?" Yes) on key scripts and the screens
// are read back; last the viewer run in the test process, for what the screen
// text does not show: the tag set and its limit, the colours, and the memory a
// large file takes.
#include "tools/manager/viewer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The AddressSanitizer runtime's count of the bytes allocated now.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "app/core/config.h"
#include "app/core/runstate.h"
#include "app/core/shell.h"
#include "engine/db.h"
#include "platform/dos/machine.h"
#include "platform/kit/cp437.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/screen.h"
#include "platform/kit/window.h"
#include "tables/tables.h"
#include "tables/values.h"
#include "tags/tag_set.h"
#include "tests/app/app_harness.h"
#include "tests/e2e/program_run.h"
#include "tools/manager/line_index.h"

namespace {

const std::string kFixtures = std::string(QUARN_SOURCE_DIR) + "/tests/fixtures/lists";

std::string fixture(const std::string& name) { return read_file(kFixtures + "/" + name); }

// "Line 01" .. "Line NN", CR LF.
std::string numbered(int count, const char* word = "Line") {
  std::string s;
  char line[64];
  for (int i = 1; i <= count; ++i) {
    std::snprintf(line, sizeof line, "%s %02d\r\n", word, i);
    s += line;
  }
  return s;
}

// ---- The line index ----

struct Indexed {
  std::vector<std::string> texts;
  std::vector<int> widths;
  bool partial = false;
  int longest = 0;
};

// Indexes bytes fed in pieces of `piece` bytes (0: all at once).
Indexed index_of(const std::string& bytes, size_t piece = 0) {
  LineIndex x;
  if (piece == 0) piece = bytes.size() + 1;
  for (size_t at = 0; at < bytes.size(); at += piece)
    if (!line_index_feed(&x, bytes.data() + at, std::min(piece, bytes.size() - at))) break;
  line_index_finish(&x);
  Indexed out;
  for (uint32_t i = 0; i < x.count; ++i) {
    const LineNode* n = line_index_node(&x, i);
    out.texts.push_back(bytes.substr(n->offset, n->bytes));
    out.widths.push_back(n->width);
  }
  out.partial = x.partial;
  out.longest = x.longest;
  EXPECT_EQ(line_index_node(&x, x.count), nullptr);
  line_index_free(&x);
  return out;
}

TEST(LineIndex, LinesAsTheViewerShowsThem) {
  const std::string a540(540, 'a');
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"a DOS blank line is a line", "abc\r\n\r\ndef\r\n", {"abc", "", "def"}},
      {"a line feed alone is not", "abc\n\ndef", {"abc", "def"}},
      {"only line feeds", "\n\n\n", {}},
      {"an empty file", "", {}},
      {"the text ends at a Ctrl-Z", "one\r\ntwo\x1a\x1a\x1agarbage\r\nmore\r\n", {"one", "two"}},
      {"a Ctrl-Z first", "\x1a" "after\r\n", {}},
      {"a carriage return inside stays", "a\rb\n", {"a\rb"}},
      {"CP437 and control bytes stay", std::string("\xb0\xb1\xdb\x01\x00z\r\n", 8),
       {std::string("\xb0\xb1\xdb\x01\x00z", 6)}},
      {"540 bytes fill a line; its line feed alone is no line", a540 + "\n" + "next\n", {a540, "next"}},
      {"540 bytes and CR LF: the CR LF is a blank line", a540 + "\r\nnext", {a540, "", "next"}},
      {"a longer line goes on as the next", std::string(600, 'b') + "\r\n", {std::string(540, 'b'), std::string(60, 'b')}},
      {"a last line without a line end", "x\r\ny", {"x", "y"}},
  };
  for (const Case& c : cases) {
    Indexed whole = index_of(c.bytes);
    EXPECT_EQ(whole.texts, c.lines) << c.what;
    EXPECT_FALSE(whole.partial) << c.what;
    // Fed a byte at a time, or in odd pieces, the index is the same.
    for (size_t piece : {1, 7, 539}) EXPECT_EQ(index_of(c.bytes, piece).texts, c.lines) << c.what << " / " << piece;
  }
}

TEST(LineIndex, ColumnsWithTabs) {
  Indexed x = index_of("x\ty\r\n\t\nabcdefgh\tZ\n" + std::string(30, '-') + "\n");
  EXPECT_EQ(x.widths, (std::vector<int>{9, 8, 17, 30}));
  EXPECT_EQ(x.longest, 30);

  const char* text = "a\tbc\tZ";
  uint8_t out[40];
  int n = line_layout(text, 6, 0, 40, out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "a       bc      Z");
  n = line_layout(text, 6, 3, 40, out);  // from column 3: inside the first tab
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "     bc      Z");
  n = line_layout(text, 6, 2, 8, out);  // cut at the count
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "      bc");
  EXPECT_EQ(line_layout(text, 6, 17, 10, out), 0);
  EXPECT_EQ(line_column(text, 6, 2), 8);
  EXPECT_EQ(line_column(text, 6, 5), 16);
}

TEST(LineIndex, FarHeapRunsOutPartway) {
  // Room for two blocks of nodes above the 20,000 bytes that must stay free: the
  // lines of those two blocks stay, the index says it is partial, and every
  // byte of the far heap comes back.
  MachineProfile p;
  const uint32_t block = sizeof(LineNode) * LINE_BLOCK_NODES + 16;
  p.conv_free = LINE_MIN_FREE + 2 * block + 100;
  machine_set_profile(p);
  Indexed x = index_of(numbered(3000));
  EXPECT_TRUE(x.partial);
  ASSERT_EQ(x.texts.size(), 2u * LINE_BLOCK_NODES);
  EXPECT_EQ(x.texts.back(), "Line 1024");
  EXPECT_EQ(machine_free_conventional(), p.conv_free);

  p.conv_free = LINE_MIN_FREE;  // not one block
  machine_set_profile(p);
  x = index_of(numbered(3));
  EXPECT_TRUE(x.partial);
  EXPECT_TRUE(x.texts.empty());
  machine_reset();
}

// ---- The screen of a run ----

// Row r of a snapshot, decoded back to CP437 bytes and padded to 80 columns.
std::string cp437_row(const std::string& screen, int r) {
  size_t at = 0;
  for (int i = 0; i < r && at != std::string::npos; ++i) {
    at = screen.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  std::string out;
  if (at != std::string::npos) {
    const std::string line = screen.substr(at, screen.find('\n', at) - at);
    for (size_t i = 0; i < line.size();) {
      char32_t cp = 0;
      i += static_cast<size_t>(utf8_decode(line.data() + i, line.size() - i, &cp));
      const int c = cp437_from_unicode(cp);
      out.push_back(c < 0 ? '?' : static_cast<char>(c));
    }
  }
  out.resize(80, ' ');
  return out;
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The viewer's window of a file viewed from the browser: rows 3 to 18, columns 5
// to 75, so its text is on rows 4 to 17 from column 6, 69 columns wide. Zoomed:
// rows 2 to 17 (to 22 without the tag strip) from column 1, 78 wide.
constexpr int kTextTop = 4, kTextLeft = 6, kTextCols = 69, kTextRows = 14;
constexpr int kZoomTop = 2, kZoomLeft = 1, kZoomCols = 78, kZoomRows = 16;

std::string text_row(const std::string& screen, int line) {
  return rtrim(cp437_row(screen, kTextTop + line).substr(kTextLeft, kTextCols));
}
std::string zoom_row(const std::string& screen, int line) {
  return rtrim(cp437_row(screen, kZoomTop + line).substr(kZoomLeft, kZoomCols));
}
// The message part of the status line (from column 18).
std::string status_of(const std::string& screen) { return rtrim(cp437_row(screen, 24).substr(18)); }
// The action line (row 0 up to column 64).
std::string action_of(const std::string& screen) { return rtrim(cp437_row(screen, 0).substr(0, 65)); }

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A home with a file database and a disk catalogue: each list file is in both,
// on disk DISK1 (drive A:) in \LISTS, with the description "list of compress
// files".
class ViewerRun : public ::testing::Test {
 protected:
  void TearDown() override {
    tables_close();
    app_test::drop_home();
  }

  void start(const std::vector<std::pair<std::string, std::string>>& files,
             const std::vector<std::pair<std::string, std::string>>& settings = {}) {
    app_test::make_home(settings);
    TableNames names;
    table_names_set(&names, setup_record.filedb_dir, setup_record.filedb_name, setup_record.catalog_dir,
                    setup_record.catalog_name, options_record->volume_table_name,
                    options_record->archive_table_name);
    ASSERT_EQ(tables_start(names), 0);
    const std::string dir = app_test::home() + "/floppy-a/LISTS";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    for (const auto& [stem, bytes] : files) {
      write_file(dir + "/" + stem + ".TXT", bytes);
      char stamp[PACKED_STAMP_SIZE], set[PACKED_SOURCE_SET_SIZE];
      stamp_pack(FileStamp{14, EXT_TXT, 9, 4, 0, static_cast<uint32_t>(bytes.size())}, stamp, sizeof stamp);
      pack_source_set(source_bit(1), set, sizeof set);
      const char* f[4] = {"list of compress files", stem.c_str(), stamp, set};
      ASSERT_EQ(db_add(file_db, nullptr, f), 1);
      const char* c[6] = {stem.c_str(), "DISK1      \\LISTS", stamp, "", "", " "};
      ASSERT_EQ(db_add(catalog_db, nullptr, c), 1);
    }
    char stats[PACKED_VOLSTATS_SIZE], serial[PACKED_U32_SIZE];
    volstats_pack(VolumeStats{'A', 100000, 2, 1994, 9, 1}, stats, sizeof stats);
    pack_u32(0x12345678, serial, sizeof serial);
    const char* v[8] = {"DISK1      ", "", "00001", "000100000", stats, "", "00001", serial};
    ASSERT_EQ(db_add(volume_db, nullptr, v), 1);
    tables_close();
  }

  // Views the file from the browser and runs the keys in the viewer, then the
  // keys that leave the viewer, the browser and the program.
  std::vector<std::string> view(const std::string& stem, const std::string& keys,
                                const std::string& leave = " Esc Esc Ctrl-Q \"Y\"") {
    const std::string script = "s f \"" + stem + "\" Enter v \"Y\" " + keys + leave;
    ProgramResult r = run_program(std::string(QUARN_BIN_DIR) + "/quarn", {}, app_test::home(),
                                  {"PROMPT=$p$g", "QUARN_CLOCK=1994-09-07 14:05:09", "QUARN_TERM_SIZE=80x25",
                                   "QUARN_SOUND=off", "QUARN_MOUSE=off"},
                                  script);
    EXPECT_EQ(r.status, 0) << r.err;
    return split_screens(r.screens);
  }
};

TEST_F(ViewerRun, ScrollsBothWaysAndStaysAtTheEnds) {
  start({{"NUMBERS", numbered(40)}});
  auto s = view("NUMBERS",
                "dump Up dump Down dump End dump Down dump PgUp dump Home dump Home dump PgDn dump Space dump "
                "Space dump Esc dump");
  ASSERT_GE(s.size(), 12u);
  // The window, its title and its action line; the catalogue's View brought it.
  EXPECT_TRUE(has(cp437_row(s[0], 3), " A:\\LISTS\\NUMBERS.TXT ")) << s[0];
  EXPECT_EQ(action_of(s[0]), "Zoom out   Find   Next");
  EXPECT_EQ(text_row(s[0], 0), "Line 01");
  EXPECT_EQ(text_row(s[0], kTextRows - 1), "Line 14");
  struct Step {
    int screen;
    const char* first;
    const char* status;
  } steps[] = {
      {1, "Line 01", "Top of file"},  // Up at the top: nothing moves
      {2, "Line 02", ""},
      {3, "Line 27", "End of file"},  // End: the last page, full
      {4, "Line 27", "End of file"},  // Down on the last line
      {5, "Line 13", ""},
      {6, "Line 01", ""},
      {7, "Line 01", "Top of file"},  // Home when there already
      {8, "Line 15", ""},
      {9, "Line 27", ""},  // the last page is always a full one
      {10, "Line 27", "End of file"},
  };
  for (const Step& st : steps) {
    EXPECT_EQ(text_row(s[st.screen], 0), st.first) << st.screen << "\n" << s[st.screen];
    EXPECT_EQ(status_of(s[st.screen]), st.status) << st.screen;
  }
  EXPECT_EQ(text_row(s[3], kTextRows - 1), "Line 40");
  // Esc closes the window: the browser is back.
  EXPECT_FALSE(has(cp437_row(s[11], 3), "A:\\LISTS\\NUMBERS.TXT")) << s[11];
  EXPECT_TRUE(has(action_of(s[11]), "Tag   Untag   Edit")) << s[11];
}

TEST_F(ViewerRun, ShowsTheLinesAsTheFileHasThem) {
  // Blank lines of both kinds, a tab, CP437 bytes, a line longer than the line
  // buffer, and the Ctrl-Z padding of a transfer after the last line.
  const std::string file = "first\r\n\r\nthird\n\nfourth\tX\r\n\xb0\xb1\xb2\xdb\x01\x10\r\n" + std::string(600, 'w') +
                           "\r\nlast\x1a\x1a\x1a\x1a garbage\r\n";
  const std::string real = fixture("text/690-718.LST");
  start({{"MIXED", file}, {"ZNODE", real}});
  auto s = view("MIXED", "dump Down dump");
  ASSERT_GE(s.size(), 2u);
  const std::vector<std::string> rows = {"first", "", "third", "fourth  X", "\xb0\xb1\xb2\xdb\x01\x10",
                                         std::string(kTextCols, 'w'), std::string(60, 'w'), "last", ""};
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(text_row(s[0], static_cast<int>(i)), rows[i]) << i << "\n" << s[0];
  EXPECT_TRUE(has(status_of(s[1]), "End of file"));  // the file is shorter than the page

  // The real list: its header has tabs, and 200 bytes of Ctrl-Z end it. Its last
  // line is the one before them, and no Ctrl-Z is shown.
  s = view("ZNODE", "End dump");
  ASSERT_GE(s.size(), 1u);
  std::string last = real.substr(0, real.find('\x1a'));
  last = last.substr(last.rfind('\n') + 1);
  EXPECT_EQ(text_row(s[0], kTextRows - 1), rtrim(last.substr(0, kTextCols))) << s[0];
  for (int r = 0; r < kTextRows; ++r) EXPECT_FALSE(has(text_row(s[0], r), "\x1a")) << r;
  auto top = view("ZNODE", "dump");
  ASSERT_GE(top.size(), 1u);
  size_t at = 0;
  for (int r = 0; r < kTextRows; ++r) {
    const size_t end = real.find("\r\n", at);
    const std::string text = real.substr(at, end - at);
    at = end + 2;
    uint8_t cells[kTextCols];
    const int n = line_layout(text.data(), static_cast<int>(text.size()), 0, kTextCols, cells);
    EXPECT_EQ(text_row(top[0], r), rtrim(std::string(reinterpret_cast<char*>(cells), static_cast<size_t>(n))))
        << r << "\n" << top[0];
  }
  EXPECT_TRUE(has(text_row(top[0], 4), "FlightNet Address"));  // after five tabs
}

TEST_F(ViewerRun, ScrollsSidewaysUpToTheLongestLine) {
  std::string wide;
  for (int i = 0; i < 10; ++i) wide += "0123456789";
  start({{"WIDE", wide + "\r\nshort\r\n\tTAB\r\n"}});
  auto s = view("WIDE",
                "dump Right Right Right dump Ctrl-Right dump Right dump Left dump Ctrl-Left dump Left dump Z "
                "Ctrl-Right dump");
  ASSERT_GE(s.size(), 8u);
  EXPECT_EQ(text_row(s[0], 0), wide.substr(0, kTextCols));
  EXPECT_EQ(text_row(s[1], 0), wide.substr(3, kTextCols));
  EXPECT_EQ(text_row(s[1], 1), "rt");
  EXPECT_EQ(text_row(s[1], 2), "     TAB");
  // As far right as the end of the longest line at the window's right edge.
  EXPECT_EQ(text_row(s[2], 0), wide.substr(100 - kTextCols));
  EXPECT_EQ(cp437_row(s[2], kTextTop)[kTextLeft + kTextCols - 1], '9');
  EXPECT_EQ(text_row(s[3], 0), wide.substr(100 - kTextCols));  // Right stops there
  EXPECT_EQ(text_row(s[4], 0), wide.substr(99 - kTextCols, kTextCols));
  EXPECT_EQ(text_row(s[5], 0), wide.substr(0, kTextCols));
  EXPECT_EQ(text_row(s[6], 0), wide.substr(0, kTextCols));  // Left at the first column
  // Zoomed the window is wider, and so is the furthest position.
  EXPECT_EQ(zoom_row(s[7], 0), wide.substr(100 - kZoomCols)) << s[7];
}

TEST_F(ViewerRun, FindsTextAcrossTheLines) {
  std::string file;
  char line[160];
  for (int i = 1; i <= 60; ++i) {
    const char* tail = i == 20 ? " has a needle here" : i == 45 ? " NEEDLE and Needle again" : "";
    std::snprintf(line, sizeof line, "row %02d%s", i, tail);
    std::string text = line;
    if (i == 58) text += std::string(94, '.') + "needle";
    file += text + "\r\n";
  }
  start({{"FIND", file}});
  auto s = view("FIND",
                "f \"needle\" Enter dump n dump F3 dump n dump Home Ctrl-Left F Ctrl-U \" absent \" Enter dump "
                "F Ctrl-U Enter dump F Ctrl-U \"row 60\" Enter dump n dump");
  ASSERT_GE(s.size(), 8u);
  EXPECT_EQ(text_row(s[0], 0), "row 20 has a needle here") << s[0];
  // Next: the line after the one found, ignoring case, the status line saying so.
  EXPECT_EQ(text_row(s[1], 0), "row 45 NEEDLE and Needle again") << s[1];
  EXPECT_EQ(status_of(s[1]), "Next \x10needle");
  // On line 58, beyond the window's width: the last page shows it, moved
  // sideways so that the text ends at the right edge.
  EXPECT_EQ(text_row(s[2], 0), "") << s[2];  // "row 47", left of the view
  std::string row58 = "row 58" + std::string(94, '.') + "needle";
  EXPECT_EQ(text_row(s[2], 57 - 46), row58.substr(row58.size() - kTextCols));
  EXPECT_EQ(status_of(s[3]), "Not found");
  // A text that is trimmed and absent, and an empty one: nothing moves.
  EXPECT_EQ(status_of(s[4]), "Not found");
  EXPECT_EQ(text_row(s[4], 0), "row 01");
  EXPECT_EQ(text_row(s[5], 0), "row 01");
  EXPECT_EQ(status_of(s[5]), "");
  // Found on the last line, nothing is left to search.
  EXPECT_EQ(text_row(s[6], kTextRows - 1), "row 60");
  EXPECT_EQ(status_of(s[7]), "End of file");
  // The prompt itself.
  s = view("FIND", "f dump Esc");
  ASSERT_GE(s.size(), 1u);
  EXPECT_EQ(status_of(s[0]), "Find \x10") << s[0];
}

TEST_F(ViewerRun, ZoomKeepsTheFirstLine) {
  start({{"NUMBERS", numbered(40)}});
  auto s = view("NUMBERS", "Down Down Down t dump Z dump End dump Z dump");
  ASSERT_GE(s.size(), 4u);
  EXPECT_FALSE(has(status_of(s[0]), "Tag mode"));  // no tag mode in the window
  EXPECT_EQ(text_row(s[0], 0), "Line 04");
  // Zoomed: the whole width from row 1; the five rows above the status line
  // keep what they showed.
  EXPECT_EQ(zoom_row(s[1], 0), "Line 04") << s[1];
  EXPECT_EQ(zoom_row(s[1], kZoomRows - 1), "Line 19");
  EXPECT_TRUE(has(cp437_row(s[1], 1), " A:\\LISTS\\NUMBERS.TXT "));
  EXPECT_NE(cp437_row(s[1], 18)[2], ' ');  // the lower frame
  EXPECT_EQ(cp437_row(s[1], 18)[2], cp437_row(s[1], 1)[2]);
  for (int r = 19; r <= 23; ++r) EXPECT_EQ(cp437_row(s[1], r), cp437_row(s[0], r)) << r << "\n" << s[1];
  EXPECT_EQ(action_of(s[1]), "Zoom in   Find   Next   Tagmode");
  EXPECT_EQ(zoom_row(s[2], 0), "Line 25");  // the last page of 16 lines
  // Back in the window, from the same first line.
  EXPECT_EQ(text_row(s[3], 0), "Line 25") << s[3];
  EXPECT_EQ(action_of(s[3]), "Zoom out   Find   Next");

  // Without the tag strip the zoomed window reaches the row above the status line.
  tables_close();
  app_test::drop_home();
  start({{"NUMBERS", numbered(40)}}, {{"viewer_tag_window", "0"}});
  s = view("NUMBERS", "Z dump");
  ASSERT_GE(s.size(), 1u);
  EXPECT_EQ(zoom_row(s[0], 20), "Line 21") << s[0];
}

TEST_F(ViewerRun, AFileThatCannotBeOpenedOpensNothing) {
  // AUX.TXT is the serial device to DOS, which cannot be opened here: the
  // message, no window, and the browser takes the next key.
  start({{"AUX", "x"}});
  auto s = view("AUX", "dump", " Esc dump Ctrl-Q \"Y\"");
  ASSERT_GE(s.size(), 2u);
  EXPECT_EQ(status_of(s[0]), "Error opening A:\\LISTS\\AUX.TXT") << s[0];
  EXPECT_FALSE(has(s[0], "Zoom out")) << s[0];
  EXPECT_TRUE(has(action_of(s[0]), "Tag   Untag   Edit"));
  EXPECT_TRUE(has(action_of(s[1]), "File    Search")) << s[1];
}

TEST_F(ViewerRun, HelpAndTheMouseOnTheActionLine) {
  // F1 shows the viewer's help; a click on "Zoom out" zooms, on "Tagmode" starts
  // tag mode, on "Tag" tags the entry under the bar.
  start({{"DIR5", fixture("pcboard/DIR5")}});
  const std::string script =
      "s f \"DIR5\" Enter v \"Y\" F1 dump Esc Click(0,2) dump Click(0,26) dump Click(0,1) dump Esc Esc Esc "
      "Ctrl-Q \"Y\" \"Y\"";
  ProgramResult r = run_program(std::string(QUARN_BIN_DIR) + "/quarn", {}, app_test::home(),
                                {"QUARN_TERM_SIZE=80x25", "QUARN_SOUND=off"}, script);
  ASSERT_EQ(r.status, 0) << r.err;
  auto s = split_screens(r.screens);
  ASSERT_GE(s.size(), 4u);
  EXPECT_TRUE(has(s[0], "TEXT VIEWER")) << s[0];
  EXPECT_EQ(action_of(s[1]), "Zoom in   Find   Next   Tagmode") << s[1];
  EXPECT_EQ(status_of(s[2]), "Tag mode - select files") << s[2];
  EXPECT_EQ(cp437_row(s[3], kZoomTop)[kZoomLeft + 12], '\x04') << s[3];
}

TEST_F(ViewerRun, TagModeTagsTheNamesOfAPcboardList) {
  start({{"DIR5", fixture("pcboard/DIR5")}});
  // Zoomed, 16 lines: the entries are the lines that begin with a name; the
  // continuation lines ("   | files!") are passed over.
  auto s = view("DIR5",
                "Z T dump Down Down Down Down Down Down t Space dump u dump Alt-U dump Alt-T dump Alt-U dump PgDn "
                "dump Esc dump");
  ASSERT_GE(s.size(), 7u);
  EXPECT_EQ(status_of(s[0]), "Tag mode - select files") << s[0];
  EXPECT_EQ(action_of(s[0]), "Tag   Untag");
  EXPECT_EQ(zoom_row(s[0], 6).substr(0, 9), "ARK11.ARC");
  // The tag window in the free strip shows the entry under the bar.
  EXPECT_TRUE(has(s[0], "CP/M.        Not in the file database")) << s[0];
  const int mark = kZoomLeft + 12;
  auto mark_on = [&](const std::string& screen, int line) { return cp437_row(screen, kZoomTop + line)[mark]; };
  // T tagged ARK11.ARC and moved on to BOOZ.COM, Space tagged that.
  EXPECT_EQ(mark_on(s[1], 6), '\x04') << s[1];
  EXPECT_EQ(mark_on(s[1], 7), '\x04');
  EXPECT_EQ(mark_on(s[1], 8), ' ');
  EXPECT_TRUE(has(s[1], "BOOZ.COM     Not in the file database")) << s[1];
  EXPECT_EQ(mark_on(s[2], 6), '\x04');
  EXPECT_EQ(mark_on(s[2], 7), ' ');  // U untagged it
  EXPECT_EQ(mark_on(s[3], 6), ' ');  // Alt-U: the page
  // Alt-T: every entry of the page, continuation lines not. The mark covers the
  // text under it ("path: \beehive" has a 'v' there), and untagged the text is back.
  for (int line : {0, 2, 6, 7, 14}) EXPECT_EQ(mark_on(s[4], line), '\x04') << line << "\n" << s[4];
  EXPECT_EQ(mark_on(s[4], 12), ' ');
  EXPECT_EQ(mark_on(s[5], 2), 'v') << s[5];
  // PgDn pages the viewer (16 lines on) and tag mode goes on there, the bar on
  // the first entry.
  EXPECT_EQ(zoom_row(s[6], 0).substr(0, 9), "DELBR.COM") << s[6];
  EXPECT_TRUE(has(s[6], "DELBR.COM    Not in the file database"));
  EXPECT_EQ(status_of(s[6]), "Tag mode - select files");
  // Esc leaves tag mode: the viewer's action line and the status line are back,
  // and the page is drawn without the marks.
  EXPECT_EQ(action_of(s[7]), "Zoom in   Find   Next   Tagmode") << s[7];
  EXPECT_EQ(status_of(s[7]), "");
  EXPECT_EQ(zoom_row(s[7], 0).substr(0, 21), "DELBR.COM       13312");

  // A name tagged in the viewer stays tagged: the program asks before it ends.
  s = view("DIR5", "Z T Down Down Down Down Down Down t Esc", " Esc Esc Ctrl-Q \"Y\" dump \"Y\"");
  ASSERT_GE(s.size(), 1u);
  EXPECT_TRUE(has(s[0], "Tags exists.  Exit anyway?")) << s[0];
}

TEST_F(ViewerRun, TagModeInsideASearchLeavesTheSearchAsItWas) {
  // The search results' V views the list; tag mode there runs the results
  // window's keys over the viewer's lines, and the search's own page goes on.
  start({{"DIR5", fixture("pcboard/DIR5")}});
  const std::string script =
      "s w \"compress\" Ctrl-Enter F9 dump v \"Y\" Z T t Esc Esc dump t dump Esc dump Ctrl-Q \"Y\" \"Y\"";
  ProgramResult r = run_program(std::string(QUARN_BIN_DIR) + "/quarn", {}, app_test::home(),
                                {"QUARN_TERM_SIZE=80x25", "QUARN_SOUND=off", "QUARN_MOUSE=off"}, script);
  ASSERT_EQ(r.status, 0) << r.err;
  auto s = split_screens(r.screens);
  ASSERT_GE(s.size(), 4u);
  EXPECT_TRUE(has(s[0], "DIR5.TXT")) << s[0];
  EXPECT_TRUE(has(action_of(s[1]), "Tag   Untag   Lock")) << s[1];
  EXPECT_TRUE(has(cp437_row(s[2], 2), "\x04" "DIR5.TXT")) << s[2];  // T in the results tags the entry
  EXPECT_TRUE(has(status_of(s[3]), "Matching Files   1 - Tagged Files   2")) << s[3];
}

TEST_F(ViewerRun, PagesALargeFileToItsEnd) {
  // Some 5 MB of 200-byte lines.
  std::string big;
  big.reserve(5u << 20);
  char line[16];
  const int count = 26000;
  for (int i = 1; i <= count; ++i) {
    std::snprintf(line, sizeof line, "%06d ", i);
    big += line + std::string(191, static_cast<char>('a' + i % 26)) + "\r\n";
  }
  ASSERT_GT(big.size(), 5000000u);
  start({{"BIG", big}});
  auto s = view("BIG", "End dump PgUp dump");
  ASSERT_GE(s.size(), 2u);
  EXPECT_EQ(text_row(s[0], kTextRows - 1).substr(0, 7), "026000 ") << s[0];
  EXPECT_EQ(status_of(s[0]), "End of file");
  EXPECT_EQ(text_row(s[1], 0).substr(0, 6), "025973");
}

// ---- In the test process ----

class Viewer : public ::testing::Test {
 protected:
  void SetUp() override {
    app_test::make_home();
    MachineProfile p = machine_profile();
    p.sound = MACHINE_SOUND_OFF;
    machine_set_profile(p);
    clear_tags();
  }
  void TearDown() override {
    clear_tags();
    app_test::drop_home();
    machine_reset();
  }
  // Writes C:\NAME and views it in the file manager's window; the wait hook, when
  // given, sees every key wait.
  int view(const std::string& name, const std::string& bytes, const std::string& keys, bool tag_mode = false,
           KbWaitHook hook = nullptr, void* context = nullptr) {
    write_file(app_test::home() + "/" + name, bytes);
    app_test::start_keys(keys);
    if (hook) kb_set_wait_hook(hook, context);
    const int rc = view_listed_file(("C:\\" + name).c_str(), tag_mode);
    kb_set_wait_hook(nullptr, nullptr);
    return rc;
  }
  static void log_screen(void* log) {
    static_cast<app_test::WaitLog*>(log)->screens.push_back(app_test::screen_text());
  }
  static std::vector<std::string> tags() {
    std::vector<std::string> out;
    for (int i = 0; i < tag_count; ++i) out.push_back(tag_name(i));
    return out;
  }
};

TEST_F(Viewer, AFileThatCannotBeOpened) {
  app_test::start_keys("");
  EXPECT_EQ(view_text_file("C:\\NOFILE.TXT", "x", 3, 5, 18, 75, 0, 0x1F, 0x1E), 1);
  EXPECT_NE(app_test::row(status_row).find("Error opening C:\\NOFILE.TXT"), std::string::npos);
  EXPECT_EQ(win_count(), 0);
  // The waiting file: without one nothing opens; with one it is shown once.
  view_file = nullptr;
  EXPECT_EQ(view_waiting_file(), 1);
  write_file(app_test::home() + "/W.TXT", "waiting\r\n");
  app_test::start_keys("Esc");
  view_file = "C:\\W.TXT";
  EXPECT_EQ(view_waiting_file(), 0);
  EXPECT_EQ(view_file, nullptr);
}

TEST_F(Viewer, ColoursOfTheWindowTheFindAndTheBar) {
  // At each key wait: the action line and the attributes of the window's first
  // two text rows (rows 4 and 5 in the window, 2 and 3 zoomed), of the tag
  // window's frame, and the list colours the results window draws with.
  struct Seen {
    std::string action;
    uint8_t window_first, window_second, zoom_first, zoom_second, strip;
    uint8_t list_text, list_title;
  };
  std::vector<Seen> seen;
  const SetupRecord before = setup_record;
  const std::string file = "alpha.zip   first\r\nbeta.arj    second\r\n";
  ASSERT_EQ(view("C.TXT", file, "f \"alpha\" Enter Z T Esc Esc", false,
                 [](void* into) {
                   static_cast<std::vector<Seen>*>(into)->push_back(
                       {app_test::row(0), scr_get_cell(4, 6).attr, scr_get_cell(5, 6).attr, scr_get_cell(2, 1).attr,
                        scr_get_cell(3, 1).attr, scr_get_cell(list_bottom_row + 1, 0).attr,
                        setup_record.list_text_colour, setup_record.list_title_colour});
                 },
                 &seen),
            0);
  const Seen* found = nullptr;
  const Seen* tagging = nullptr;
  for (const Seen& x : seen) {
    if (x.action.rfind("Zoom out", 0) == 0) found = &x;  // the last wait in the window
    if (x.action.rfind("Tag   Untag", 0) == 0 && !tagging) tagging = &x;
  }
  ASSERT_TRUE(found && tagging);
  // After the find: the text found in the bar colour, the rest in the list's.
  EXPECT_EQ(found->window_first, before.list_bar_colour);
  EXPECT_EQ(found->window_second, before.list_text_colour);
  // In tag mode the bar is on the first name, the next keeps the text colour;
  // the results window draws with the viewer's colours and puts its detail
  // window, in the tag window's colours, in the strip below.
  EXPECT_EQ(tagging->zoom_first, before.list_bar_colour);
  EXPECT_EQ(tagging->zoom_second, before.list_text_colour);
  EXPECT_EQ(tagging->list_title, before.list_text_colour);
  EXPECT_EQ(tagging->list_text, before.tagwin_text_colour);
  EXPECT_EQ(tagging->strip, before.tagwin_border_colour);
  // Afterwards every colour and the detail-window setting are as they were.
  EXPECT_EQ(std::memcmp(&setup_record, &before, sizeof before), 0);
}

TEST_F(Viewer, TagModeKeepsToTheLimitOf300) {
  for (int i = 1; i < TAG_LIMIT; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "OLD%03d", i);
    add_tag(name, sizeof name);
  }
  machine_clear_tone_log();
  // The 300th name goes in; the next is refused with the error signal.
  ASSERT_EQ(view("L.TXT", fixture("pcboard/DIR5"), "Down Down Down Down Down Down t t Esc Esc", true), 0);
  EXPECT_EQ(tag_count, TAG_LIMIT);
  EXPECT_STREQ(tag_name(TAG_LIMIT - 1), "ARK11");
  char boo[16] = "BOOZ.COM";
  EXPECT_EQ(find_tag(boo, sizeof boo), -1);
  MachineTone tones[4];
  ASSERT_EQ(machine_tone_log(tones, 4), 2u);
  EXPECT_EQ(tones[0].divisor, 1208);
  EXPECT_EQ(tones[1].divisor, 1611);

  // Ctrl-T tags each page as it comes, until the set is full.
  clear_tags();
  std::string list;
  char line[64];
  for (int i = 1; i <= 400; ++i) {
    std::snprintf(line, sizeof line, "F%04d.ZIP    %5d  09-07-94  file %d\r\n", i, i * 10, i);
    list += line;
  }
  std::string keys = "Ctrl-T";
  for (int i = 0; i < 30; ++i) keys += " PgDn";
  ASSERT_EQ(view("F.TXT", list, keys + " Esc Esc", true), 0);
  const std::vector<std::string> got = tags();
  ASSERT_EQ(got.size(), static_cast<size_t>(TAG_LIMIT));
  EXPECT_EQ(got.front(), "F0001");
  EXPECT_EQ(got.back(), "F0300");
}

TEST_F(Viewer, ALargeFileTakesOnlyItsIndex) {
  // 8 MB of 400-byte lines: the viewer pages to its end holding the index of
  // 20,000 lines in the far heap and a line at a time, never the file.
  std::string big;
  big.reserve(8u << 20);
  const int count = 20000;
  char head[16];
  for (int i = 1; i <= count; ++i) {
    std::snprintf(head, sizeof head, "%06d ", i);
    big += head + std::string(391, 'x') + "\r\n";
  }
  struct Watch {
    size_t peak = 0;
    std::string last_row;
    static size_t allocated() {
#if defined(__SANITIZE_ADDRESS__)
      return __sanitizer_get_current_allocated_bytes();
#else
      return mallinfo2().uordblks;
#endif
    }
  } watch;
  const uint32_t far_before = machine_free_conventional();
  const size_t before = Watch::allocated();
  ASSERT_EQ(view("BIG.TXT", big, "End Esc", false,
                 [](void* w) {
                   Watch* x = static_cast<Watch*>(w);
                   x->peak = std::max(x->peak, Watch::allocated());
                   x->last_row = app_test::row(17);
                 },
                 &watch),
            0);
  EXPECT_NE(watch.last_row.find("020000 xxx"), std::string::npos) << watch.last_row;
  ASSERT_GE(watch.peak, before);
  EXPECT_LT(watch.peak - before, 1u << 20) << "bytes held while the file was shown";
  EXPECT_EQ(machine_free_conventional(), far_before);  // the index is given back
}

TEST_F(Viewer, PartlyLoadedWhenTheFarHeapRunsOut) {
  MachineProfile p = machine_profile();
  const uint32_t block = sizeof(LineNode) * LINE_BLOCK_NODES + 16;
  p.conv_free = LINE_MIN_FREE + 3 * block + 10;
  machine_set_profile(p);
  app_test::WaitLog log;
  ASSERT_EQ(view("M.TXT", numbered(5000), "End Esc", false, log_screen, &log), 0);
  ASSERT_GE(log.screens.size(), 2u);
  EXPECT_NE(log.screens[0].find("Out of memory loading file"), std::string::npos) << log.screens[0];
  EXPECT_NE(log.screens[1].find("Line 1536"), std::string::npos) << log.screens[1];  // three blocks
  EXPECT_EQ(machine_free_conventional(), p.conv_free);
}

}  // namespace
