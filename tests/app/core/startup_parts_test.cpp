// Pure parts of start-up: the source table, the screen geometry a configuration
// asks for, the parts of a DOS path the batch switches split, and the exit
// messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/core/dos_path.h"
#include "app/core/quit.h"
#include "app/core/runstate.h"
#include "app/core/video.h"

namespace {

TEST(SourceTable, TakesNamesUpToTheFirstEmptySlot) {
  char names[15][9] = {};
  for (int i = 0; i < 15; ++i) std::snprintf(names[i], sizeof names[i], "BBS%d", i + 1);
  build_source_table(names);
  EXPECT_STREQ(source_table[0], "UNKNOWN ");
  for (int i = 1; i <= 15; ++i) EXPECT_STREQ(source_table[i], names[i - 1]) << i;
  EXPECT_EQ(source_table[16], nullptr);

  names[2][0] = '\0';  // the third name empty: later names are not taken
  build_source_table(names);
  EXPECT_STREQ(source_table[1], "BBS1");
  EXPECT_STREQ(source_table[2], "BBS2");
  EXPECT_EQ(source_table[3], nullptr);
}

TEST(VideoPlan, GeometryOfEachConfiguredMode) {
  struct Case {
    uint8_t lines, col90, ext_ok;
    const char* quvmode;
    int rows, cols;
    uint8_t ext_after, col90_after;
  } cases[] = {
      {25, 0, 1, nullptr, 25, 80, 1, 0},  {25, 1, 0, nullptr, 25, 90, 0, 1},
      {28, 0, 1, nullptr, 28, 80, 1, 0},  {50, 1, 1, nullptr, 50, 90, 1, 1},
      {60, 1, 1, nullptr, 60, 90, 1, 1},  {43, 1, 1, nullptr, 43, 80, 1, 0},  // 43 and 21 drop 90 columns
      {21, 1, 1, nullptr, 21, 80, 1, 0},  {0, 0, 1, "3", 25, 80, 0, 0},       // QUVMODE clears ext_ok
      {0, 0, 1, nullptr, 25, 80, 1, 0},   {0, 0, 1, "84", 25, 80, 0, 0},      // an unknown mode stays 80 x 25
  };
  for (const Case& c : cases) {
    VideoGeometry g = video_plan({c.lines, c.col90, c.ext_ok, c.quvmode});
    EXPECT_EQ(g.rows, c.rows) << int(c.lines) << " lines";
    EXPECT_EQ(g.cols, c.cols) << int(c.lines) << " lines";
    EXPECT_EQ(g.ext_ok, c.ext_after) << int(c.lines) << " lines";
    EXPECT_EQ(g.col90, c.col90_after) << int(c.lines) << " lines";
  }
}

TEST(SplitDosPath, DriveDirectoryNameExtension) {
  struct Case {
    const char* path;
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
  } cases[] = {
      {"C:\\LISTS\\DIR5.LST", "C:", "\\LISTS\\", "DIR5", ".LST"},
      {"MYBBS", "", "", "MYBBS", ""},
      {"mybbs.qwk", "", "", "mybbs", ".qwk"},
      {"c:\\lists\\", "c:", "\\lists\\", "", ""},
      {"a:x/y.z", "a:", "x\\", "y", ".z"},
      {"LONGERTHANEIGHT.TEXTS", "", "", "LONGERTH", ".TEX"},
  };
  for (const Case& c : cases) {
    DosPathParts p;
    split_dos_path(c.path, &p);
    EXPECT_STREQ(p.drive, c.drive) << c.path;
    EXPECT_STREQ(p.dir, c.dir) << c.path;
    EXPECT_STREQ(p.name, c.name) << c.path;
    EXPECT_STREQ(p.ext, c.ext) << c.path;
  }
}

TEST(QuitMessage, TextsAndWhatIsLogged) {
  struct Case {
    int code;
    const char* text;
    bool logged;
  } cases[] = {
      {0, "Thanks for using Quarn.\n", false},
      {4, "QUARN.CFG file not found.  Run QuSetup first.\n\n", false},
      {17, "Not enough memory for Quarn\n\n", false},
      {30, "Cannot reload Quarn in Shell\n\n", false},
      {31, "QWK package does not contain a NEWFILES.DAT file\n\n", true},
      {71, "Error in QWK package\n\n", true},
      {50, "Exiting Quarn due to error.  Code 50\nQuarn Version 2 catalog conversion may be required\n",
       true},
      {54, "Exiting Quarn due to error.  Code 54\n\n", true},
  };
  for (const Case& c : cases) {
    char text[200];
    bool logged = !c.logged;
    quit_message(c.code, text, sizeof text, &logged);
    EXPECT_STREQ(text, c.text) << c.code;
    EXPECT_EQ(logged, c.logged) << c.code;
  }
}

}  // namespace
