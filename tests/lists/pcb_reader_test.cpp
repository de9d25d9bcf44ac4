// The PCBoard-layout list reader: line rules, continuations, line limits, the
// date and extension filters, and real lists.
#include "lists/pcb_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lists/description.h"
#include "platform/dos/dos.h"
#include "tests/lists/list_capture.h"
#include "tests/platform/dos/dos_fixture.h"

namespace {

using Lines = std::vector<std::string>;

PcbOptions default_options() {
  PcbOptions o{};
  std::snprintf(o.skip_extensions[0], 4, "GIF");
  return o;
}

ListCapture read_text(const std::string& text, const PcbOptions& o = default_options(), PcbCounts* counts = nullptr) {
  ListCapture cap;
  PcbSink sink = cap.sink();
  PcbCounts local{};
  pcb_read_buffer(text.data(), text.size(), &o, &sink, counts ? counts : &local);
  return cap;
}

// A file line in the columns the reader expects.
std::string pcb(const char* name, const char* size, const char* date, const char* desc) {
  char line[200];
  std::snprintf(line, sizeof line, "%-12s  %7s  %s  %s\n", name, size, date, desc);
  return line;
}

const std::string S32(32, ' ');
const std::string S31(31, ' ');

}  // namespace

TEST(PcbReader, LineRules) {
  struct Case {
    const char* what;
    std::string input;
    Lines entries;
    Lines discards;
  };
  const std::vector<Case> cases = {
      {"column-exact line", "PKZ204G.EXE       975  02-01-93  PKZip 2.04g\n",
       {"PKZ204G|5|02-01-93|975| PKZip 2.04g"}, {}},
      {"DOS line ending after the date (length 31) is not a file line", "GAME.ZIP          123  01-02-93\r\n", {}, {}},
      {"one more space (length 32) is, described as missing", "GAME.ZIP          123  01-02-93 \r\n",
       {"GAME|1|01-02-93|123|\r  missing"}, {}},
      {"LF line after the date", "GAME.ZIP          123  01-02-93\n", {"GAME|1|01-02-93|123| missing"}, {}},
      {"short line", "short line\r\n", {}, {"Skip 1* short line\r\n"}},
      {"unreadable size token", "A B               123  01-02-93  desc\n", {},
       {"Skip 2* A B               123  01-02-93  desc\n"}},
      {"excluded extension", "PIC.GIF           500  01-02-93  A picture\n", {}, {"+99 PIC.GIF  A picture\n"}},
      {"a size of exactly 0 passes, text does not",
       "ZERO.ZIP            0  01-02-93  nothing\nTEXT.ZIP          abc  01-02-93  no size\n",
       {"ZERO|1|01-02-93|0| nothing"}, {}},
      {"'*' in column 31", "NEW.ZIP           100  01-02-93* New file\n", {"NEW|1|01-02-93|100| New file"}, {}},
      {".ZIP is coded, .ZIPX is not",
       "FOO.ZIP           100  01-02-93  a b\nFOO.ZIPX          100  01-02-93  b c\n",
       {"FOO|1|01-02-93|100| a b", "FOO.ZIPX|0|01-02-93|100| b c"}, {}},
      {"continuation by 32 spaces and by a bar; fewer spaces end the entry",
       "ONE.ZIP           100  01-02-93  First\n" + S32 + "more text  \n" + S31 + "| bar text\n" +
           "          this line ends the entry\n" + S32 + "nothing pending\n",
       {"ONE|1|01-02-93|100| First more text  bar text"}, {}},
      {"noise and blank LF lines keep the entry pending",
       "ONE.ZIP           100  01-02-93  First\n" + std::string(40, ' ') + "Master List of files\n" +
           std::string(10, '\xCD') + "\n\f\n   \f  \n\nJTFOX line\n" + S32 + "second\n",
       {"ONE|1|01-02-93|100| First second"}, {}},
      {"a blank DOS line ends the entry", "ONE.ZIP           100  01-02-93  First\r\n\r\n" + S32 + "lost\r\n",
       {"ONE|1|01-02-93|100| First\r"}, {}},
      {"dropped description lines",
       "ONE.ZIP           100  01-02-93  First\n" + S32 + "Uploaded by: Somebody\n" + S32 + "-> DizIt x\n" + S32 +
           "kept\n",
       {"ONE|1|01-02-93|100| First kept"}, {}},
      {"a name longer than 12 characters cannot be read",
       "ABCDEFGHIJKLM     100  01-02-93  First\n", {}, {"Skip 2* ABCDEFGHIJKLM     100  01-02-93  First\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ListCapture cap = read_text(c.input);
    EXPECT_EQ(cap.entries, c.entries);
    EXPECT_EQ(cap.discards, c.discards);
  }
}

TEST(PcbReader, ExcludeBeforeDate) {
  PcbOptions o = default_options();
  o.exclude_month = 1;
  o.exclude_day = 15;
  o.exclude_year = 13;  // 1993
  PcbCounts counts{};
  ListCapture cap = read_text(pcb("A.ZIP", "1", "01-14-93", "a day before") +
                                  pcb("B.ZIP", "1", "01-15-93", "the same day") +
                                  pcb("C.ZIP", "1", "12-31-92", "the year before") +
                                  pcb("D.ZIP", "1", "02-01-93", "a month later") +
                                  pcb("E.ZIP", "1", "01-01-05", "2005 reads as older") +
                                  // The date is tested before the size: an old line
                                  // without a size is a date skip, a newer one is
                                  // just not a file line.
                                  pcb("G.ZIP", "OFFLINE", "01-01-92", "old and off-line") +
                                  pcb("H.ZIP", "DELETED", "02-01-93", "new and deleted"),
                              o, &counts);
  ASSERT_EQ(cap.entries.size(), 2u);
  EXPECT_EQ(cap.entries[0].substr(0, 2), "B|");
  EXPECT_EQ(cap.entries[1].substr(0, 2), "D|");
  EXPECT_EQ(counts.date_skips, 4u);
  EXPECT_TRUE(cap.discards.empty());

  o.exclude_month = o.exclude_day = o.exclude_year = 0;
  counts = {};
  cap = read_text(pcb("E.ZIP", "1", "01-01-05", "before 1980") + pcb("F.ZIP", "1", "01-01-80", "first day"), o,
                  &counts);
  ASSERT_EQ(cap.entries.size(), 1u);
  EXPECT_EQ(cap.entries[0].substr(0, 2), "F|");
  EXPECT_EQ(counts.date_skips, 1u);
}

TEST(PcbReader, ExcludedExtensionsCompareAsStored) {
  // Names are upper-cased before the test; the configured extensions are taken
  // exactly as stored, so "arj" and "EX " exclude nothing.
  PcbOptions o = default_options();
  std::snprintf(o.skip_extensions[1], 4, "arj");
  std::snprintf(o.skip_extensions[2], 4, "EX ");
  PcbCounts counts{};
  ListCapture cap = read_text(pcb("pic.gif", "1", "01-02-93", "a picture") + pcb("A.ARJ", "1", "01-02-93", "an arj") +
                                  pcb("B.EX", "1", "01-02-93", "odd one"),
                              o, &counts);
  EXPECT_EQ(cap.discards, Lines{"+99 PIC.GIF  a picture\n"});
  ASSERT_EQ(cap.entries.size(), 2u);
  EXPECT_EQ(cap.entries[0].substr(0, 2), "A|");
  EXPECT_EQ(cap.entries[1].substr(0, 5), "B.EX|");
  EXPECT_EQ(counts.extension_skips, 1u);
}

TEST(PcbReader, LineLimits) {
  // A bar after fewer than 31 spaces switches to six lines: the seventh
  // description line ends the entry and is lost.
  std::string six = "SIX.ZIP           100  01-02-93  d0\n";
  for (int i = 1; i <= 8; ++i) six += "  | d" + std::to_string(i) + std::string(30, '.') + "\n";
  six += "NEXT.ZIP          100  01-02-93  next\n" + S32 + "still six-line mode\n";
  six += "LAST.ZIP          100  01-02-93 ";  // short lines pass in six-line mode; no line end
  ListCapture cap = read_text(six);
  ASSERT_EQ(cap.entries.size(), 3u);
  EXPECT_EQ(cap.entries[2], "LAST|1|01-02-93|100|");
  std::string desc = " d0";
  for (int i = 1; i <= 6; ++i) desc += "  d" + std::to_string(i) + std::string(30, '.');
  EXPECT_EQ(cap.entries[0], "SIX|1|01-02-93|100|" + desc + "++");
  EXPECT_EQ(cap.discards, Lines{"*** Length error SIX.ZIP " + desc + "++\n"});
  EXPECT_EQ(cap.entries[1], "NEXT|1|01-02-93|100| next still six-line mode");

  // Twelve lines by default; the description is cut to 509 characters.
  std::string twelve = "LONG.ZIP          100  01-02-93  start\n";
  for (int i = 0; i < 13; ++i) twelve += S32 + std::string(90, static_cast<char>('a' + i)) + "\n";
  cap = read_text(twelve);
  ASSERT_EQ(cap.entries.size(), 1u);
  EXPECT_EQ(cap.raw[0].description, std::string(" start ") + std::string(90, 'a') + " " + std::string(90, 'b') + " " +
                                        std::string(90, 'c') + " " + std::string(90, 'd') + " " +
                                        std::string(90, 'e') + " " + std::string(47, 'f') + "++");
  EXPECT_EQ(cap.logs, Lines{"\x10\x10 Length of LONG.ZIP excedes 12 lines"});
}

TEST(PcbReader, OverlongLinesArriveInPieces) {
  // A 300-character line is read as pieces of 131: no piece is a file line, and
  // the first ends the pending entry.
  std::string text = "ONE.ZIP           100  01-02-93  First\n" + std::string(300, 'x') + "\n" + S32 + "lost\n";
  ListCapture cap = read_text(text);
  EXPECT_EQ(cap.entries, Lines{"ONE|1|01-02-93|100| First"});
}

TEST(PcbReader, RealPcboardLists) {
  struct Case {
    const char* file;
    size_t entries;
    const char* first;  // normalised
    const char* last;
  };
  const Case cases[] = {
      {"pcboard/DIR1", 1, "README|10|01-27-94|123183|missing ", nullptr},
      {"pcboard/DIR5", 35, "ARK11|6|03-10-91|16384|Archive programme for CP/M - makes .ARCs",
       "VLU108|6|08-10-91|46995|Video Library Utility v1.08. Needs ZCPR3"},
      {"pcboard/DIR10", 2,
       "MYZ80111|1|05-22-93|105339|V1.11 Of Simeon Cran's CP/M emulator for the PC. This is Simeon Crans' complete "
       "CP/M package for the PC. It needs a 286 (or better) to run and is packed with goodies, such as the ability "
       "to run CP/M 2.2 or 3.0, 32-bit processor aware, multitasker aware, ADM3A/Televideo emulation, complete key "
       "re-mapping, etc etc. You've tried the rest, now try the BEST!! I haven't seen a better CP/M package for the "
       "PC yet",
       "Z-FOR-AT.ARK|0|08-29-92|13312|A Primer On Using Z-System Software On AT-Class Machines Under MYZ80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string text = read_fixture(c.file);
    ListCapture cap = read_text(text);
    ASSERT_EQ(cap.entries.size(), c.entries);
    for (const std::string& d : cap.discards) EXPECT_EQ(d.substr(0, 8), "Skip 1* ") << d;  // short header lines
    for (PcbEntry& e : cap.raw) normalize_description(e.description, sizeof e.description, nullptr, false);
    auto shown = [](const PcbEntry& e) {
      char date[16];
      std::snprintf(date, sizeof date, "%02d-%02d-%02d", e.stamp.month, e.stamp.day, (e.stamp.year + 80) % 100);
      return std::string(e.name) + "|" + std::to_string(e.stamp.ext_code) + "|" + date + "|" +
             std::to_string(e.stamp.size) + "|" + e.description;
    };
    EXPECT_EQ(shown(cap.raw.front()), c.first);
    if (c.last) {
      EXPECT_EQ(shown(cap.raw.back()), c.last);
    }
  }
}

class PcbReaderFiles : public DosTree {};

TEST_F(PcbReaderFiles, ReadsThroughTheDosLayer) {
  host_write("DIR10", read_fixture("pcboard/DIR10"));
  ListCapture cap;
  PcbSink sink = cap.sink();
  PcbOptions o = default_options();
  PcbCounts counts{};
  EXPECT_EQ(read_pcb_list("C:\\DIR10", &o, &sink, &counts), 0);
  EXPECT_EQ(cap.entries.size(), 2u);
  EXPECT_EQ(read_pcb_list("C:\\NOSUCH", &o, &sink, &counts), DOSERR_FILE_NOT_FOUND);
  EXPECT_EQ(cap.entries.size(), 2u);
}
