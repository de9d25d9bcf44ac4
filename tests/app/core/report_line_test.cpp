// The catalogue report line: the file line, the information lines, the wrapped
// description and its limits, and leaving out "catalog only" entries.
#include "app/core/report_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/core/runstate.h"
#include "tables/values.h"

namespace {

class ReportLine : public ::testing::Test {
 protected:
  void SetUp() override {
    report_options_reset();
    std::snprintf(names[0], sizeof names[0], "HOMEBBS");
    std::snprintf(names[1], sizeof names[1], "SHAREBBS");
    std::snprintf(names[2], sizeof names[2], "CDROM");
    build_source_table(names);
    std::memset(area_label_copy, 0, sizeof area_label_copy);
    std::memcpy(area_label_copy + 5 * 3, "UTILS", 5);  // five bytes, no NUL
  }
  void TearDown() override {
    char none[15][9] = {};
    build_source_table(none);
    report_options_reset();
  }

  std::string line(const char* name, const FileStamp& st, const char* desc, uint16_t set, const char* volume,
                   char info) {
    char out[2048];
    int n = format_report_line(name, st, desc, set, volume, info, out, sizeof out);
    EXPECT_EQ(n, static_cast<int>(std::strlen(out)));
    return out;
  }

  char names[15][9] = {};
};

const std::string kIndent(33, ' ');

TEST_F(ReportLine, FileLineAndDescription) {
  const FileStamp game{15, EXT_ZIP, 3, 13, 0, 123456};
  EXPECT_EQ(line("GAME", game, "a game of strategy for two", 1, "", 'N'),
            "GAME.ZIP       123456  03-15-93  A game of strategy for two\n");
  EXPECT_EQ(line("GAME", game, "", 1, "", 'N'), "GAME.ZIP       123456  03-15-93  \n");
  // A year field of 20 is 2000: two digits 00.
  const FileStamp y2k{1, EXT_NONE, 1, 20, 0, 5};
  EXPECT_EQ(line("README.1ST", y2k, "x", 1, nullptr, 'N'), "README.1ST          5  01-01-00  X\n");
}

TEST_F(ReportLine, InformationLines) {
  const FileStamp st{2, EXT_ARJ, 4, 14, 3, 99};
  EXPECT_EQ(line("TOOL", st, "tools", source_bit(1) | source_bit(3), "DISK 001   \\UTIL", 'Y'),
            "TOOL.ARJ           99  04-02-94  Quarn Source: HOMEBBS CDROM  Area: UTILS\n" + kIndent +
                "Cataloged   : DISK 001   \\UTIL\n" + kIndent + "Tools\n");
  const FileStamp plain{2, EXT_ARJ, 4, 14, 0, 99};
  EXPECT_EQ(line("TOOL", plain, "tools", SOURCE_SET_UNKNOWN | source_bit(2), "", 'Y'),
            "TOOL.ARJ           99  04-02-94  Quarn Source: Unknown\n" + kIndent + "Tools\n");
  char text[64];
  source_list_text(source_bit(2), text, sizeof text);
  EXPECT_STREQ(text, "Quarn Source: SHAREBBS ");
}

TEST_F(ReportLine, WrapsAtColumn78AndCutsLongWords) {
  const FileStamp st{1, EXT_ZIP, 1, 13, 0, 1};
  // Columns count from 34 and the blank before a word counts: nine four-letter
  // words end at column 77, a tenth would pass 78 and wraps; no line is longer
  // than 78 characters.
  std::string desc;
  for (int i = 0; i < 12; ++i) desc += "word ";
  const std::string got = line("W", st, desc.c_str(), 1, "", 'N');
  EXPECT_EQ(got, "W.ZIP               1  01-01-93  Word word word word word word word word word\n" + kIndent +
                     "word word word\n");
  // A word that ends exactly at column 78 stays on the line: 33 + 40 + blank + 4.
  const std::string forty(40, 'f');
  EXPECT_EQ(line("W", st, (forty + " abcd efgh").c_str(), 1, "", 'N'),
            "W.ZIP               1  01-01-93  F" + forty.substr(1) + " abcd\n" + kIndent + "efgh\n");
  const std::string word49(49, 'x');
  EXPECT_EQ(line("W", st, ("short " + word49 + " after").c_str(), 1, "", 'N'),
            "W.ZIP               1  01-01-93  Short ++\n");
  const std::string word48(48, 'x');
  // 34 + 48 passes 78: even the first word goes on a line of its own.
  EXPECT_EQ(line("W", st, (word48 + " b").c_str(), 1, "", 'N'),
            "W.ZIP               1  01-01-93  \n" + kIndent + "X" + word48.substr(1) + "\n" + kIndent + "b\n");
}

TEST_F(ReportLine, CatalogOnlyEntriesFollowTheOption) {
  const FileStamp st{1, EXT_ZIP, 1, 13, 0, 1};
  EXPECT_NE(line("C", st, "catalog only", SOURCE_SET_UNKNOWN, "", 'N'), "");
  report_options.include_catalog_only[0] = 'N';
  EXPECT_EQ(line("C", st, "catalog only", SOURCE_SET_UNKNOWN, "", 'N'), "");
  EXPECT_NE(line("C", st, "catalog only too", SOURCE_SET_UNKNOWN, "", 'N'), "");
  EXPECT_EQ(write_report_line(nullptr, "C", st, "catalog only", SOURCE_SET_UNKNOWN, "", 'N'), 0);
  // A buffer too small is refused, not overrun.
  char small[10];
  EXPECT_EQ(format_report_line("C", st, "text", 1, "", 'N', small, sizeof small), -1);
  EXPECT_EQ(std::strlen(small), 9u);
}

}  // namespace
