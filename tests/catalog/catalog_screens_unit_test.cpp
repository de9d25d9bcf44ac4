// The pieces of the catalogue screens that stand on their own: the wildcard
// patterns of Scan, the numbers of the volume summary, the category function
// keys, the Floppy Directory line, the Analyze Directory templates and the names
// shown for archive members.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/core/config.h"
#include "catalog/dir_compare.h"
#include "catalog/file_windows.h"
#include "catalog/volume_list.h"
#include "catalog/volume_report.h"
#include "catalog/wildcard.h"
#include "platform/kit/keyboard.h"
#include "tables/values.h"

namespace {

TEST(Wildcard, TableOfPatterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      // Stars and question marks.
      {"*.ZIP", "FOO.ZIP", true},
      {"*.ZIP", "FOO.ZIPX", false},
      {"*.ZIP", ".ZIP", true},
      {"*", "", true},
      {"*", "ANYTHING.AT.ALL", true},
      {"", "", true},
      {"", "A", false},
      {"GAME*", "GAME", true},
      {"GAME*", "GAMES.ARJ", true},
      {"*GAME", "MYGAMEGAME", true},
      {"*A*B*C", "XAYBZC", true},
      {"*A*B*C", "XAYCZB", false},
      {"PKZ???.EXE", "PKZ204.EXE", true},
      {"PKZ???.EXE", "PKZ20.EXE", false},
      {"?", "", false},
      {"**.Z*", "A.Z", true},
      {"*.*", "README", false},
      // Sets and ranges.
      {"[AEX]*", "EDIT.COM", true},
      {"[AEX]*", "BEDIT.COM", false},
      {"[A-F]OO.ZIP", "FOO.ZIP", true},
      {"[A-F]OO.ZIP", "GOO.ZIP", false},
      {"[0-9]*", "4DOS.ZIP", true},
      {"[A-CX-Z]*", "YES", true},
      {"[A-CX-Z]*", "MAYBE", false},
      {"[-A]X", "-X", true},
      {"[Z-A]*", "M", false},
      // Negation, with ! and ^.
      {"[!A-M]*", "NOTES.DOC", true},
      {"[!A-M]*", "ZED.ARJ", true},
      {"[!A-M]*", "4DOS.ZIP", true},
      {"[!A-M]*", "MANUAL.DOC", false},
      {"[!A-M]*", "ALPHA.TXT", false},
      {"[^A-M]*", "QUAKE.ZIP", true},
      {"[^A-M]*", "BETA.ZIP", false},
      {"[!A]", "", false},
      // A backslash in a set takes the next character as it is.
      {"[\\]]*", "]X", true},
      {"[\\!A]*", "!X", true},
      {"[\\!A]*", "BX", false},
      {"[A\\-C]", "-", true},
      {"[A\\-C]", "B", false},
      {"[!\\]]", "]", false},
      {"A\\B", "A\\B", true},
      // Malformed sets match nothing, not even what the rest would.
      {"[A-]", "A", false},
      {"[A-]", "-", false},
      {"[A-", "A", false},
      {"[AB", "A", false},
      {"[]", "", false},
      {"[]*", "X", false},
      {"[!]*", "X", false},
      {"*[A-]", "XA", false},
      {"[\\", "\\", false},
      {"[A-\\", "A", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " on \"" << c.name << "\"";
}

TEST(Wildcard, ManyStarsOnALongNameStayQuick) {
  // The walk never recurses: twenty stars and a miss on a long name end at once.
  const std::string name(2000, 'A');
  EXPECT_FALSE(wildcard_match("*A*A*A*A*A*A*A*A*A*B", name));
  EXPECT_TRUE(wildcard_match("*A*A*A*A*A*A*A*A*A*A", name));
}

TEST(VolumeSummary, ThousandsSeparators) {
  struct Case {
    uint64_t n;
    const char* text;
  } cases[] = {
      {0, "           "},
      {5, "          5"},
      {999, "        999"},
      {1000, "      1,000"},
      {100000, "    100,000"},
      {1200000, "  1,200,000"},
      {1457664, "  1,457,664"},
      {10000001, " 10,000,001"},
      {999999999, "999,999,999"},
      {1000000000, "1000,000,000"},
      {8000000000ULL, "8000,000,000"},
  };
  for (const Case& c : cases) {
    char out[24];
    EXPECT_EQ(thousands_text(c.n, out, sizeof out), static_cast<int>(std::string(c.text).size())) << c.n;
    EXPECT_STREQ(out, c.text) << c.n;
  }
  char small[5];
  thousands_text(1457664, small, sizeof small);
  EXPECT_STREQ(small, "  1,");  // cut, never past the buffer
}

TEST(VolumeList, FreeBytesAndYearsOfTheStoredTexts) {
  EXPECT_EQ(volume_free_bytes("998542335"), 1457664u);
  EXPECT_EQ(volume_free_bytes("000000001"), 999999998u);
  EXPECT_EQ(volume_free_bytes("000000000"), 0u);  // a stored 0 shows nothing free
  EXPECT_EQ(volume_free_bytes("999999999"), 0u);
  EXPECT_EQ(volume_free_bytes(""), 0u);
  EXPECT_EQ(volume_free_bytes("x12"), 0u);
  EXPECT_EQ(volume_yy(1994), 94);
  EXPECT_EQ(volume_yy(1980), 80);
  EXPECT_EQ(volume_yy(2000), 0);
  EXPECT_EQ(volume_yy(2007), 7);
}

TEST(VolumeList, FunctionKeysGiveCategoriesAndF10GivesTheLastBack) {
  long last = NO_CATEGORY, category = -1;
  // F10 before any function key does nothing.
  EXPECT_FALSE(function_key_category(KEY_F10, 0, &last, &category));
  EXPECT_EQ(last, NO_CATEGORY);
  // F5 on 00000: 50000, and 0 is kept as the last category.
  ASSERT_TRUE(function_key_category(KEY_F5, 0, &last, &category));
  EXPECT_EQ(category, 50000);
  EXPECT_EQ(last, 0);
  // F10 gives 00000 back and keeps 50000, so a second F10 toggles.
  ASSERT_TRUE(function_key_category(KEY_F10, 50000, &last, &category));
  EXPECT_EQ(category, 0);
  EXPECT_EQ(last, 50000);
  ASSERT_TRUE(function_key_category(KEY_F10, 0, &last, &category));
  EXPECT_EQ(category, 50000);
  for (int n = 2; n <= 9; ++n) {
    ASSERT_TRUE(function_key_category(KEY_F1 + (n - 1) * 0x100, 12345, &last, &category)) << n;
    EXPECT_EQ(category, n * 10000L);
    EXPECT_EQ(last, 12345);
  }
  EXPECT_FALSE(function_key_category(KEY_F1, 1, &last, &category));
  EXPECT_FALSE(function_key_category(KEY_SHIFT_F5, 1, &last, &category));
  EXPECT_FALSE(function_key_category('5', 1, &last, &category));
}

TEST(FloppyDirectory, LinesCutLongDirectories) {
  struct Case {
    const char* dir;
    const char* name;
    const char* line;
  } cases[] = {
      {"", "GAME.ZIP", "\\GAME.ZIP"},
      {"\\UTILS", "TOOL.EXE", "\\UTILS\\TOOL.EXE"},
      {"\\ABCDEFGH\\IJKLM", "X", "\\ABCDEFGH\\IJKLM\\X"},      // 15 characters: whole
      {"\\ABCDEFGH\\IJKLMN", "X", "\\ABCDEFGH\\IJ...\\X"},     // 16: the first 12 and dots
      {"\\ABCDEFGH\\IJKLMNOP\\QRSTUVWX", "Y.TXT", "\\ABCDEFGH\\IJ...\\Y.TXT"},
  };
  for (const Case& c : cases) {
    char out[96];
    floppy_file_line(c.dir, c.name, out, sizeof out);
    EXPECT_STREQ(out, c.line) << c.dir;
  }
}

TEST(AnalyzeDirectory, TemplatesAreFilledAndNeverUsedAsFormats) {
  SetupRecord saved = setup_record;
  std::snprintf(setup_record.download_dir, sizeof setup_record.download_dir, "C:\\DL");
  std::snprintf(setup_record.archiver_dir, sizeof setup_record.archiver_dir, "C:\\UTILS");
  std::snprintf(setup_record.archive_dir, sizeof setup_record.archive_dir, "D:\\KEEP%%s");
  std::snprintf(setup_record.work_dir, sizeof setup_record.work_dir, "C:\\WORK~fn");
  struct Case {
    const char* tmpl;
    const char* line;
  } cases[] = {
      {"echo Checking ~fn", "echo Checking GAME.ZIP\n"},
      {"~zip\\pkunzip -t ~dl\\~fn", "C:\\UTILS\\pkunzip -t C:\\DL\\GAME.ZIP\n"},
      {"copy ~dl\\~fn ~arc", "copy C:\\DL\\GAME.ZIP D:\\KEEP%s\n"},  // a directory goes in as it is
      {"echo ~fn >> ~out\\BAD.LST", "echo GAME.ZIP >> C:\\WORK~fn\\BAD.LST\n"},
      {"pause", "pause\n"},                                          // no ~fn: unchanged
      {"", "\n"},
      {"%s and %s", "GAME.ZIP and GAME.ZIP\n"},
      {"~fn ~fn ~fn", "GAME.ZIP GAME.ZIP GAME.ZIP\n"},
      {"100%% %d %n %1 ~x ~", "100% %d %n %1 ~x ~\n"},
      {"~DL ~Fn", "~DL ~Fn\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(expand_analyze_template(c.tmpl, "GAME.ZIP"), c.line) << c.tmpl;
  setup_record = saved;
}

TEST(ArchiveMembers, ShownNamesLeaveTheDirectoryOut) {
  struct Case {
    const char* stored;
    int code;
    const char* shown;
  } cases[] = {
      {"FOO", EXT_EXE, "FOO.EXE"},
      {"DOCS/INSTALL", EXT_TXT, "INSTALL.TXT"},
      {"A\\B\\README", EXT_NONE, "README"},
      {"V1.0/NOTES.LST", EXT_NONE, "NOTES.LST"},
      {"DIR/", EXT_NONE, ""},
  };
  for (const Case& c : cases) {
    char out[32];
    member_shown_name(c.stored, c.code, out, sizeof out);
    EXPECT_STREQ(out, c.shown) << c.stored;
  }
  EXPECT_TRUE(archive_ext_code(EXT_ZIP) && archive_ext_code(EXT_PAK) && archive_ext_code(EXT_LZH) &&
              archive_ext_code(EXT_ARC) && archive_ext_code(EXT_ARJ));
  EXPECT_FALSE(archive_ext_code(EXT_ZOO) || archive_ext_code(EXT_EXE) || archive_ext_code(EXT_NONE));
  EXPECT_TRUE(picture_name("SPLASH", EXT_GIF));
  EXPECT_TRUE(picture_name("PHOTO.jpg", EXT_NONE));
  EXPECT_FALSE(picture_name("JPG", EXT_NONE));
}

}  // namespace
