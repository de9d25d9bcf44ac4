// List conversion: the first pass, layouts A, B and C, the column fix-up, the
// date order and the conversion, over name.input / name.expected pairs and real
// lists; and the converted lists read back by the PCBoard-layout reader.
#include "lists/convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lists/pcb_reader.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_stream.h"
#include "tests/lists/list_capture.h"
#include "tests/platform/dos/dos_fixture.h"

namespace {

struct Converted {
  int rc;
  std::string output;  // QUCBOARD.TM! with its line ends as LF
  std::vector<std::string> status, log;
};

class Convert : public DosTree {
 protected:
  Converted convert(const std::string& input, char conversion = '-', char order = '-') {
    host_write("LIST.TXT", input);
    Converted c{};
    struct Sink {
      Converted* c;
    } sink{&c};
    ConvertHooks hooks{&sink, [](void* s, const char* t) { static_cast<Sink*>(s)->c->status.push_back(t); },
                       [](void* s, const char* t) { static_cast<Sink*>(s)->c->log.push_back(t); }};
    c.rc = convert_list("C:\\LIST.TXT", conversion, order, &hooks);
    std::string out = host_read("QUCBOARD.TM!");
    dos_delete("QUCBOARD.TM!");  // as the import does after reading it
    for (char ch : out)
      if (ch != '\r') c.output += ch;
    EXPECT_FALSE(host_exists("ZID2PASS.TM!"));
    EXPECT_FALSE(host_exists("QUCAUNT.TM!"));
    return c;
  }
};

}  // namespace

// Every name.input in the pairs folder converts to name.expected; name.options
// holds the conversion and date-order letters ("--" when absent), name.log the
// last line the conversion writes to the activity log. Set
// QUARN_WRITE_ACTUAL to write name.actual beside a pair that differs.
TEST_F(Convert, CorpusPairs) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(QUARN_SOURCE_DIR) / "tests/fixtures/lists/convert/pairs";
  std::vector<fs::path> inputs;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".input") inputs.push_back(e.path());
  std::sort(inputs.begin(), inputs.end());
  ASSERT_FALSE(inputs.empty());
  for (const fs::path& in : inputs) {
    std::string base = in.stem().string();
    SCOPED_TRACE(base);
    std::string rel = "convert/pairs/" + base;
    std::string options = fs::exists(dir / (base + ".options")) ? read_fixture(rel + ".options") : "--";
    ASSERT_GE(options.size(), 2u);
    Converted c = convert(read_fixture(rel + ".input"), options[0], options[1]);
    EXPECT_EQ(c.rc, CONVERT_OK);
    std::string expected = read_fixture(rel + ".expected");
    EXPECT_EQ(c.output, expected);
    // name.log: the last activity-log line, which names the reader of the list.
    if (fs::exists(dir / (base + ".log"))) {
      std::string log = read_fixture(rel + ".log");
      while (!log.empty() && log.back() == '\n') log.pop_back();
      ASSERT_FALSE(c.log.empty());
      EXPECT_EQ(c.log.back(), "\x10\x10 " + log);
    }
    if (c.output != expected && std::getenv("QUARN_WRITE_ACTUAL")) {
      std::ofstream((dir / (base + ".actual")).string(), std::ios::binary) << c.output;
    }
  }
}

TEST_F(Convert, NoLayoutFound) {
  // No reader finds an entry: the columns' message, then why the further
  // readers found none, on the status line and in the log.
  for (char conversion : {'-', 'C'}) {
    Converted c = convert("Just some text\r\nwithout file names\r\n", conversion);
    EXPECT_EQ(c.rc, CONVERT_NO_LAYOUT);
    ASSERT_FALSE(c.status.empty());
    EXPECT_EQ(c.status.back(), "No entries read: No file names found in the 2 lines of the list");
    EXPECT_EQ(c.log, (std::vector<std::string>{"\x10\x10 No ZIP, GIF, LZH, or EXE found",
                                               "\x10\x10 No entries read: No file names found in the 2 lines of the list"}));
    EXPECT_FALSE(host_exists("QUCBOARD.TM!"));
  }
  // Layouts A and C give up after 200 lines, each saying so; the further
  // readers read the whole list and find the late entry.
  std::string late;
  for (int i = 0; i < 210; ++i) late += "x\r\n";
  late += "GAME.ZIP  1234  01-02-93  A game\r\n";
  Converted c = convert(late);
  EXPECT_EQ(c.rc, CONVERT_OK);
  EXPECT_EQ(c.status, (std::vector<std::string>{"Error. Filename not found in first 200 lines",
                                                "Error. Filename not found in first 200 lines",
                                                "1 entry read: size and date 1"}));
  EXPECT_EQ(c.output, "GAME.ZIP         1234  01-02-93  A game\n");
}

// Lists the columns cannot read: why none of the readers found an entry.
TEST_F(Convert, WhyNoEntryWasRead) {
  struct Case {
    std::string list;
    const char* why;
  };
  const Case cases[] = {
      {"", "The list is empty"},
      {std::string("\x00\x01\x02\x03PK\x03\x04\x00\x00\x08\x00", 12) + "GAME.ZIP 12 01-02-93 x",
       "The list holds binary data, not text"},
      {"LONGFILENAME.ZIP  12,345  01-Oct-92  Too long\r\n", "Only names that are not 8.3 names found (1 skipped)"},
      {"Welcome!\r\n\r\nfiles.bbs is where the names are\r\n",
       "1 line starts with a file name, but none reads as an entry"},
      {"\x1a GAME.ZIP 1234 01-Oct-92 after the end of the text\r\n", "The list is empty"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.why);
    Converted c = convert(k.list);
    EXPECT_EQ(c.rc, CONVERT_NO_LAYOUT);
    ASSERT_FALSE(c.log.empty());
    EXPECT_EQ(c.log.back(), std::string("\x10\x10 No entries read: ") + k.why);
  }
  // A layout found whose columns give nothing says so before the further readers.
  Converted c = convert("ACLI_219.LZH   36584 21-Sep-92  [0] Archiver\r\n");
  EXPECT_EQ(c.rc, CONVERT_OK);
  EXPECT_EQ(c.log, (std::vector<std::string>{"\x10\x10 The columns of layout A gave no entries",
                                             "\x10\x10 1 entry read: month-name date 1"}));
}

TEST_F(Convert, MissingList) {
  EXPECT_EQ(convert_list("C:\\NOSUCH.TXT", '-', '-', nullptr), CONVERT_OPEN_FAILED);
  EXPECT_EQ(convert_list("C:\\NOSUCH.TXT", '2', '-', nullptr), CONVERT_OPEN_FAILED);
  EXPECT_FALSE(host_exists("ZID2PASS.TM!"));
}

TEST_F(Convert, SplitColumnsAreDetectedAndJoined) {
  // The extension in its own column: layout C, names joined with their dot.
  host_write("SPLIT.TXT", "PKZ204G EXE 975 02-01-93 PKZip 2.04g\r\n         second line\r\n");
  DosStream* in = dos_stream_open("SPLIT.TXT", "r", nullptr);
  ASSERT_NE(in, nullptr);
  ConvertState st;
  convert_state_defaults(&st);
  Columns cols{};
  EXPECT_FALSE(detect_columns(&st, in, &cols, nullptr));
  EXPECT_FALSE(detect_dotted_columns(&st, in, &cols));
  ASSERT_TRUE(detect_split_columns(&st, in, &cols, nullptr));
  EXPECT_EQ(cols.start[COL_NAME], 1);
  EXPECT_EQ(cols.end[COL_NAME], 13);
  EXPECT_EQ(cols.end[COL_SIZE], 15);
  EXPECT_EQ(cols.end[COL_DATE], 24);
  EXPECT_EQ(cols.start[COL_DESC], 26);
  dos_stream_seek(in, 0, DOS_SEEK_SET);
  DosStream* out = dos_stream_open("JOINED.TXT", "w", nullptr);
  join_split_columns(in, out, cols.start[COL_DESC]);
  dos_stream_close(out);
  dos_stream_close(in);
  EXPECT_EQ(host_read("JOINED.TXT"), "PKZ204G.EXE 975 02-01-93 PKZip 2.04g second line\r\n");
}

TEST_F(Convert, ConvertedListsReadBack) {
  struct Case {
    const char* pair;
    size_t entries;
  };
  for (const Case& k : {Case{"fuzzylogic", 243}, Case{"off_line", 2}, Case{"bars_and_unknown", 4}}) {
    SCOPED_TRACE(k.pair);
    std::string rel = std::string("convert/pairs/") + k.pair;
    std::string options = read_fixture(rel + ".options");
    Converted c = convert(read_fixture(rel + ".input"), options[0], options[1]);
    ASSERT_EQ(c.rc, CONVERT_OK);
    host_write("BOARD.TM!", c.output);
    ListCapture cap;
    PcbSink sink = cap.sink();
    PcbOptions o{};
    PcbCounts counts{};
    ASSERT_EQ(read_pcb_list("BOARD.TM!", &o, &sink, &counts), 0);
    EXPECT_EQ(cap.entries.size(), k.entries);
    EXPECT_EQ(counts.date_skips, 0u);
    if (std::string(k.pair) == "off_line") {
      // The off-line placeholder is imported with month 00 and size 0.
      EXPECT_EQ(cap.raw[1].stamp.month, 0);
      EXPECT_EQ(cap.raw[1].stamp.size, 0u);
    }
  }
}
