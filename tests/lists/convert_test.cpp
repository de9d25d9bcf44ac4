// List conversion: the first pass, layouts A, B and C, the column fix-up, the
// date order and the conversion, and the further readers with their fields, over
// name.input / name.expected pairs and real lists; and the converted lists read
// back by the PCBoard-layout reader.
#include "lists/convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lists/convert_more.h"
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
    unsigned date_skips;  // the reader's own date filter (years below 80 are 20yy)
  };
  for (const Case& k : {Case{"fuzzylogic", 243, 0}, Case{"off_line", 2, 0}, Case{"bars_and_unknown", 4, 0},
                        Case{"more_month_dates", 12, 1}, Case{"more_date_before_size", 7, 1},
                        Case{"more_files_bbs", 7, 0}, Case{"more_cpm_dir", 8, 0}}) {
    SCOPED_TRACE(k.pair);
    std::string rel = std::string("convert/pairs/") + k.pair;
    std::string options = std::filesystem::exists(std::string(QUARN_SOURCE_DIR) + "/tests/fixtures/lists/" + rel +
                                                  ".options")
                              ? read_fixture(rel + ".options")
                              : "--";
    Converted c = convert(read_fixture(rel + ".input"), options[0], options[1]);
    ASSERT_EQ(c.rc, CONVERT_OK);
    host_write("BOARD.TM!", c.output);
    ListCapture cap;
    PcbSink sink = cap.sink();
    PcbOptions o{};
    PcbCounts counts{};
    ASSERT_EQ(read_pcb_list("BOARD.TM!", &o, &sink, &counts), 0);
    EXPECT_EQ(cap.entries.size(), k.entries);
    EXPECT_EQ(counts.date_skips, k.date_skips);
    EXPECT_TRUE(cap.discards.empty());
    std::string pair = k.pair;
    if (pair == "off_line") {
      // The off-line placeholder is imported with month 00 and size 0.
      EXPECT_EQ(cap.raw[1].stamp.month, 0);
      EXPECT_EQ(cap.raw[1].stamp.size, 0u);
    } else if (pair == "more_month_dates") {
      // The description and its continuation line are one; 1980 is year 0.
      EXPECT_EQ(cap.entries[0], "ACLI_219|" + std::to_string(EXT_LZH) +
                                    "|09-21-92|36584| Archiver command line v2.19, handles ZIP, ARJ, LZH and ARC "
                                    "archives from one program");
      EXPECT_EQ(cap.raw[4].stamp.year, 0);
    } else if (pair == "more_files_bbs") {
      // Names with descriptions only: size 0, month 00 (the date of a list without dates).
      EXPECT_EQ(cap.raw[0].stamp.size, 0u);
      EXPECT_EQ(cap.raw[0].stamp.month, 0);
      EXPECT_STREQ(cap.raw[2].full_name, "README");
    }
  }
}

// ---- The further readers' fields and lines ----

TEST(MoreFields, Dates) {
  struct Case {
    const char* text;
    bool day_first;
    size_t used;  // 0: not a date
    int month, day, yy;
  };
  const Case cases[] = {
      {"21-Sep-92  [0] x", false, 9, 9, 21, 92},
      {"21-SEP-92", false, 9, 9, 21, 92},        // month names in any case
      {"13-feb-91", false, 9, 2, 13, 91},
      {"21SEP92", false, 7, 9, 21, 92},
      {"20-sept-92", false, 10, 9, 20, 92},
      {"24/Aug/1991", false, 11, 8, 24, 91},
      {"Sep-21-92", false, 9, 9, 21, 92},
      {"9 Jun 88    23552", false, 8, 6, 9, 88},  // d Mon yy, then the size
      {"31 Dec 79 x", false, 9, 12, 31, 79},     // years on both sides of 1980
      {"1 Jan 80 x", false, 8, 1, 1, 80},
      {"30-Dec-1979", false, 11, 12, 30, 79},
      {"01-Jan-2001", false, 11, 1, 1, 1},
      {"Sep 21 92 x", false, 9, 9, 21, 92},      // Mon dd yy
      {"Sep  2, 1992 x", false, 12, 9, 2, 92},
      {"JAN 12 1992", false, 11, 1, 12, 92},
      {"maj 5 93", false, 8, 5, 5, 93},
      {"Okt 3 93", false, 8, 10, 3, 93},
      {"Sep 14 One of the files", false, 6, 9, 14, -1},  // no year
      {"21-Sep-92* x", false, 10, 9, 21, 92},    // a new-file mark stuck to it
      {"12-25-93", false, 8, 12, 25, 93},
      {"25-12-93", false, 8, 12, 25, 93},        // a first number above 12 is the day
      {"01/02/93", false, 8, 1, 2, 93},
      {"01/02/93", true, 8, 2, 1, 93},
      {"05.06.92", false, 8, 6, 5, 92},          // dots: day first
      {"24.08.1991", false, 10, 8, 24, 91},
      {"1992-09-21", false, 10, 9, 21, 92},
      {"92-09-21", false, 8, 9, 21, 92},
      {"31-Feb-92", false, 0, 0, 0, 0},
      {"13-13-93", false, 0, 0, 0, 0},
      {"21-Sep-923", false, 0, 0, 0, 0},
      {"21-Sep-92x", false, 0, 0, 0, 0},
      {"Sep-92", false, 0, 0, 0, 0},
      {"May", false, 0, 0, 0, 0},
      {"Mayday 5 92", false, 0, 0, 0, 0},
      {"23552", false, 0, 0, 0, 0},
      {"1.234", false, 0, 0, 0, 0},
      {"12:34", false, 0, 0, 0, 0},
      {"1-2", false, 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    MoreDate d{};
    size_t used = more_date(k.text, k.day_first, &d);
    EXPECT_EQ(used, k.used);
    if (!k.used || !used) continue;
    EXPECT_EQ(d.month, k.month);
    EXPECT_EQ(d.day, k.day);
    EXPECT_EQ(d.yy, k.yy);
  }
  EXPECT_EQ(more_time("12:34p x"), 6u);
  EXPECT_EQ(more_time("1:05:33 x"), 7u);
  EXPECT_EQ(more_time("12.34"), 5u);
  EXPECT_EQ(more_time("25:00"), 0u);
  EXPECT_EQ(more_time("12:3"), 0u);
}

TEST(MoreFields, SizesPlaceholdersAndMarks) {
  struct Size {
    const char* text;
    size_t used;
    uint32_t bytes;
    bool plain;
  };
  const Size sizes[] = {
      {"23552 x", 5, 23552, true},      {"139,264", 7, 139264, false},  {"1,204,992", 9, 1204992, false},
      {"18.432", 6, 18432, false},      {"36k", 3, 36864, false},       {"36KB", 4, 36864, false},
      {"1.5k", 4, 1536, false},         {"96.5KB", 6, 98816, false},    {"1.2M", 4, 1258291, false},
      {"0", 1, 0, true},                {"36584*", 6, 36584, true},     {"4294967295", 10, 4294967295u, true},
      {"4294967296", 0, 0, false},      {"12345678901", 0, 0, false},   {"1.5", 0, 0, false},
      {"1,23", 0, 0, false},            {"12a", 0, 0, false},           {"4,096,", 0, 0, false},
  };
  for (const Size& k : sizes) {
    SCOPED_TRACE(k.text);
    uint32_t bytes = 7;
    bool plain = false;
    EXPECT_EQ(more_size(k.text, &bytes, &plain), k.used);
    if (!k.used) continue;
    EXPECT_EQ(bytes, k.bytes);
    EXPECT_EQ(plain, k.plain);
  }
  struct Placeholder {
    const char* text;
    size_t used;
    const char* date;
  };
  const Placeholder placeholders[] = {
      {"MISSING x", 7, "00-80-99"},     {"missing", 7, "00-80-99"},       {"-*-[ MISSING ]-*- x", 17, "00-80-99"},
      {"<MISSING>", 9, "00-80-99"},     {"(Borta!) x", 8, "00-80-99"},    {"OFFLINE", 7, "00-99-99"},
      {"OFF-LINE", 8, "00-99-99"},      {"**OFF-LINE**", 12, "00-99-99"}, {"offline", 7, "00-99-99"},
      {"DELETED", 7, "00-81-99"},       {"GONE", 4, "00-80-99"},          {"Missing", 0, nullptr},
      {"Gone with the wind", 0, nullptr}, {"stored data", 0, nullptr},    {"MISSINGS", 0, nullptr},
      {"- missing parts", 0, nullptr},  {"- MISSING -", 11, "00-80-99"},
  };
  for (const Placeholder& k : placeholders) {
    SCOPED_TRACE(k.text);
    const char* date = nullptr;
    EXPECT_EQ(more_placeholder(k.text, &date), k.used);
    if (k.used) {
      EXPECT_STREQ(date, k.date);
    }
  }
  struct Mark {
    const char* text;
    size_t used;
  };
  const Mark marks[] = {{"* x", 1},    {"\xFB x", 1}, {"[12] x", 4}, {"[ 0]", 4},  {"(12)", 4},   {"<NEW>", 5},
                        {"*[12] x", 5}, {"NEW", 3},    {"NEW!", 4},   {"NEWS", 0},  {"[12", 0},    {"[abc]", 0},
                        {"[1234567]", 0}, {"*x", 0}};
  for (const Mark& k : marks) EXPECT_EQ(more_mark(k.text), k.used) << k.text;
}

TEST(MoreFields, Names) {
  struct Case {
    const char* text;
    int kind;
    const char* name;
    size_t used;
  };
  const Case cases[] = {
      {"ACLI_219.LZH   36584", MORE_NAME_OK, "ACLI_219.LZH", 12},
      {"arcv.zip [3]", MORE_NAME_OK, "ARCV.ZIP", 8},
      {"README  Read", MORE_NAME_OK, "README", 6},
      {"ANIHERB .HRB:    6k", MORE_NAME_OK, "ANIHERB.HRB", 13},  // padded to the dot, a colon after
      {"TELIX318 ZIP  352256", MORE_NAME_OK, "TELIX318.ZIP", 12},  // DIR's columns
      {"FOO.ZIP* x", MORE_NAME_OK, "FOO.ZIP", 8},
      {"1992.TXT", MORE_NAME_OK, "1992.TXT", 8},
      {"LONGFILENAME.ZIP x", MORE_NAME_LONG, "", 16},
      {"FOO.TEXT x", MORE_NAME_LONG, "", 8},
      {"my.file.zip", MORE_NAME_LONG, "", 11},
      {"DIRECTORY", MORE_NAME_LONG, "", 9},
      {"Mr.Smithers said", MORE_NAME_NONE, "", 0},
      {"12.34", MORE_NAME_NONE, "", 0},
      {"-FOO.ZIP", MORE_NAME_NONE, "", 0},
      {"A1:NULU.OBJ", MORE_NAME_NONE, "", 0},
      {"etc....etc..", MORE_NAME_NONE, "", 0},
      {"C:\\FILES\\A.ZIP", MORE_NAME_NONE, "", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    MoreName n{};
    EXPECT_EQ(more_name(k.text, &n), k.used);
    if (!k.used) continue;
    EXPECT_EQ(n.kind, k.kind);
    EXPECT_STREQ(n.name, k.name);
  }
}

TEST(MoreLines, EntryLines) {
  struct Case {
    const char* line;
    int kind;
    int form;
    uint32_t size;
    const char* description;  // from the description start to the end of the line
  };
  const Case cases[] = {
      {"ACLI_219.LZH   36584 21-Sep-92  [0] Archiver", MORE_NAME_OK, MORE_FORM_MONTH_DATE, 36584, "Archiver"},
      {"ARC601.EXE 139,264  24-Aug-91  [06] SEA ARC", MORE_NAME_OK, MORE_FORM_MONTH_DATE, 139264, "SEA ARC"},
      {"BRAINWSH.ARC  9 Jun 88    23552 Article", MORE_NAME_OK, MORE_FORM_DATE_SIZE, 23552, "Article"},
      {"*NEWFILE.ZIP  12,345  01-02-93  \xFB New", MORE_NAME_OK, MORE_FORM_SIZE_DATE, 12345, "New"},
      {"SHAW.487                MISSING \"Gifts\"", MORE_NAME_OK, MORE_FORM_PLACEHOLDER, 0, "\"Gifts\""},
      {"SD_NLTR.089      7296 San Diego", MORE_NAME_OK, MORE_FORM_SIZE_ONLY, 7296, "San Diego"},
      {"ALSTONIA.HRB:    2k :itsd uses", MORE_NAME_OK, MORE_FORM_SIZE_ONLY, 2048, "itsd uses"},
      {"ARK11.ARC     Archive programme", MORE_NAME_OK, MORE_FORM_NAME_ONLY, 0, "Archive programme"},
      {"AMIGAEMU.ZIP [12] Amiga emulator", MORE_NAME_OK, MORE_FORM_NAME_ONLY, 0, "Amiga emulator"},
      {"FOO.ZIP | 1234 | 01-Oct-92 | Bars", MORE_NAME_OK, MORE_FORM_MONTH_DATE, 1234, "Bars"},
      {"TELIX318 ZIP   352256 21.09.92  12.34  Telix", MORE_NAME_OK, MORE_FORM_SIZE_DATE, 352256, "Telix"},
      {" NEWS.TXT  1024  Sep 14 12:34 News", MORE_NAME_OK, MORE_FORM_MONTH_DATE, 1024, "News"},
      {"LONGFILENAME.ZIP  12,345  01-Oct-92  x", MORE_NAME_LONG, MORE_FORM_MONTH_DATE, 12345, "x"},
      {"   FOO.ZIP  1234  01-Oct-92  indented by three", MORE_NAME_NONE, 0, 0, ""},
      {"GAMES        <DIR>         21.09.92", MORE_NAME_NONE, 0, 0, ""},
      {"PAGE   12", MORE_NAME_NONE, 0, 0, ""},
      {"FILENAME  SIZE  DATE  DESCRIPTION", MORE_NAME_NONE, 0, 0, ""},
      {"NOTE     THE board is closed", MORE_NAME_NONE, 0, 0, ""},
      {" FOO.ZIP  a names-only entry is in column 0", MORE_NAME_NONE, 0, 0, ""},
      {"readme.txt  lower case names are weak", MORE_NAME_NONE, 0, 0, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    MoreEntry e{};
    std::string_view line(k.line);
    int kind = more_entry(line, MoreStyle{}, &e);
    EXPECT_EQ(kind, k.kind);
    if (kind != k.kind || kind == MORE_NAME_NONE) continue;
    EXPECT_EQ(e.form, k.form);
    EXPECT_EQ(e.size, k.size);
    EXPECT_EQ(line.substr(e.desc, e.end - e.desc), k.description);
  }
  // A list of names: names in lower case and without extension are taken, and a
  // bare number after the name starts the description.
  MoreStyle names{false, true, true};
  MoreEntry e{};
  EXPECT_EQ(more_entry("readme.txt  Read me", names, &e), MORE_NAME_OK);
  EXPECT_EQ(more_entry("README       Read me first", names, &e), MORE_NAME_OK);
  ASSERT_EQ(more_entry("GAMES.ZIP  101 games for DOS", names, &e), MORE_NAME_OK);
  EXPECT_EQ(e.form, MORE_FORM_NAME_ONLY);
  EXPECT_EQ(std::string_view("GAMES.ZIP  101 games for DOS").substr(e.desc), "101 games for DOS");
  // Several files on one line: the first ends where the next begins.
  std::string_view cpm = "CEBUG   .OBJ  12k : NSWEEP  .OBJ   4k : ";
  ASSERT_EQ(more_entry(cpm, MoreStyle{}, &e), MORE_NAME_OK);
  EXPECT_STREQ(e.name.name, "CEBUG.OBJ");
  EXPECT_EQ(cpm.substr(e.end), "NSWEEP  .OBJ   4k : ");
}

// The list as a whole: the day order from the list's own dates or the source's
// letter, continuation lines and their caps, line ends, ANSI colours.
TEST(MoreLists, ListsInMemory) {
  struct Case {
    std::string list;
    char letter;
    const char* expected;
  };
  const std::string forty_words = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "                      word" + std::to_string(i) + " and more text here\r\n";
    return s;
  }();
  const Case cases[] = {
      {"A.ZIP  05/06/92  1234  Ambiguous\r\n", '-', "A.ZIP            1234  05-06-92  Ambiguous\n"},
      {"A.ZIP  05/06/92  1234  Ambiguous\r\n", 'Y', "A.ZIP            1234  06-05-92  Ambiguous\n"},
      {"A.ZIP  05/06/92  1234  x\r\nB.ZIP  25/12/92  99  y\r\n", '-',
       "A.ZIP            1234  06-05-92  x\nB.ZIP              99  12-25-92  y\n"},
      // Lone CRs and doubled CRs end lines; ANSI colours and tabs are read through.
      {"A.ZIP 1 01-Oct-92 a\rB.ZIP 2 02-Oct-92 b\r\r\n\x1b[1;33mC.ZIP\x1b[0m\t3\t03-Oct-92 c\n", '-',
       "A.ZIP               1  10-01-92  a\nB.ZIP               2  10-02-92  b\nC.ZIP               3  10-03-92  c\n"},
      // A size above seven digits is written as the widest the column holds.
      {"BIG.ZIP 123,456,789 01-Oct-92 Big\r\n", '-', "BIG.ZIP       9999999  10-01-92  Big\n"},
      // A blank line, a separator or a line indented less ends an entry.
      {"A.ZIP 1 01-Oct-92 a\r\n\r\n          not a continuation\r\nB.ZIP 2 01-Oct-92 b\r\n-----\r\n"
       "          nor this\r\nC.ZIP 3 01-Oct-92 c\r\n   nor this\r\n",
       '-', "A.ZIP               1  10-01-92  a\nB.ZIP               2  10-01-92  b\nC.ZIP               3  10-01-92  c\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.list);
    std::string out;
    MoreReport report{};
    convert_more_buffer(k.list.data(), k.list.size(), k.letter, &report,
                        [](void* ctx, const char* line) { *static_cast<std::string*>(ctx) += line; }, &out);
    EXPECT_EQ(out, k.expected);
  }
  // An entry keeps ten continuation lines, wrapped to lines the import reads
  // whole, eleven at most.
  std::string list = "LONG.ZIP  1234  01-Oct-92  First line\r\n" + forty_words;
  std::string out;
  convert_more_buffer(list.data(), list.size(), '-', nullptr,
                      [](void* ctx, const char* line) { *static_cast<std::string*>(ctx) += line; }, &out);
  EXPECT_NE(out.find("word9 and"), std::string::npos);
  EXPECT_EQ(out.find("word10 and"), std::string::npos);
  size_t lines = 0, longest = 0, start = 0;
  for (size_t nl = out.find('\n'); nl != std::string::npos; start = nl + 1, nl = out.find('\n', start)) {
    ++lines;
    longest = std::max(longest, nl - start);
  }
  EXPECT_LE(lines, 11u);
  EXPECT_LE(longest, 125u);
}
