// "Show Catalog Files" and "Show Archive Files" through the real program: the
// catalogue, volume and archive tables filled through the engine, the lists run
// headless on key scripts from the Catalog menu, and their screens read back.
#include "catalog/catalog_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/catalog/catalog_home.h"

namespace {

using namespace catalog_test;

class CatalogLists : public CatalogHome {
 protected:
  void SetUp() override {
    make();
    add_volume({"DISK1", 7, "00000", 300000, 1000000, 6, 1993, 1, 2});
    add_volume({"DISK2", 8, "00000", 200000, 1100000, 5, 1993, 1, 3});
    add_file("FOO.ZIP", "foo utilities", 1);
    // "bbscatfn" order: 4DOS ALPHA BETA FOO (DISK1) FOO (DISK2) GAMMA NOTES QUAKE README ZED.
    add_catalog({"4DOS.ZIP", "DISK1      \\", 1000, 1, 2, 1993});
    add_catalog({"ALPHA.TXT", "DISK1      \\DOCS", 2000, 1, 2, 1993});
    add_catalog({"BETA.ZIP", "DISK2      \\", 3000, 1, 3, 1993});
    add_catalog({"FOO.ZIP", "DISK1      \\", 4321, 1, 2, 1993});
    add_catalog({"FOO.ZIP", "DISK2      \\", 4322, 1, 3, 1993});
    add_catalog({"GAMMA.EXE", "DISK1      \\", 5000, 1, 2, 1993});
    add_catalog({"NOTES.DOC", "DISK2      \\", 6000, 1, 3, 1993});
    add_catalog({"QUAKE.ZIP", "DISK2      \\GAMES", 7000, 1, 3, 1993});
    add_catalog({"README", "DISK1      \\", 8000, 1, 2, 1993}, false);
    add_catalog({"ZED.ARJ", "DISK2      \\", 9000, 1, 3, 1993});
    // "file index" order: ARJONLY BAR DOCS/INSTALL FOO (.EXE, .DOC) FOO2 README.
    add_member("FOO.EXE", "FOO.ZIP", 7, 30000, 12, 24, 1992);
    add_member("FOO.DOC", "FOO.ZIP", 7, 1500, 12, 24, 1992);
    add_member("DOCS/INSTALL.TXT", "FOO.ZIP", 7, 900, 12, 23, 1992);
    add_member("FOO2.EXE", "FOO.ZIP", 8, 31000, 1, 1, 1993);
    add_member("ARJONLY.TXT", "FOO.ARJ", 7, 10, 2, 2, 1991);
    add_member("BAR.COM", "BAR.ARJ", 7, 200, 3, 3, 1991);
    add_member("README", "BAR.ARJ", 7, 300, 3, 3, 1991);
  }

  // The list's lines (columns 15 to 59, or 61 for the archive list).
  static std::string line(const std::string& screen, int r, int last = 59) {
    return cells(row_of(screen, r), 15, last);
  }
  // The name on the list's first line.
  static std::string top(const std::string& screen) { return cells(row_of(screen, 3), 16, 27); }
  static std::string top_volume(const std::string& screen) { return cells(row_of(screen, 3), 48, 58); }
};

constexpr const char* kFiles = "c s ";
constexpr const char* kArchives = "c a ";

TEST_F(CatalogLists, CatalogueListInNameOrder) {
  auto s = screens(std::string(kFiles) + "dump Esc" + kLeave);
  ASSERT_GE(s.size(), 1u);
  const std::string& list = s[0];
  EXPECT_TRUE(has(row_of(list, 2), "Quarn Catalog List")) << list;
  EXPECT_TRUE(has(row_of(list, 0), "Browse   Find   Scan   Next   eXtract   Copy   View   Details"));
  const char* names[] = {"4DOS.ZIP", "ALPHA.TXT", "BETA.ZIP", "FOO.ZIP", "FOO.ZIP",
                         "GAMMA.EXE", "NOTES.DOC", "QUAKE.ZIP", "README", "ZED.ARJ"};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(cells(row_of(list, 3 + i), 16, 27), names[i]) << i;
  EXPECT_EQ(line(list, 3), " 4DOS.ZIP         1000  01-02-93 DISK1");
  EXPECT_EQ(line(list, 4), " ALPHA.TXT        2000  01-02-93 DISK1");
  EXPECT_EQ(line(list, 7), " FOO.ZIP          4322  01-03-93 DISK2");
  EXPECT_EQ(line(list, 13), "");
}

TEST_F(CatalogLists, FindGoesToTheNameOrTheNextOne) {
  auto s = screens(std::string(kFiles) + "f \"gamma.exe\" Enter dump f Ctrl-U \"H\" Enter dump" +
                   " f Ctrl-U \"ZZZ\" Enter dump f Ctrl-U Enter dump Esc" + kLeave);
  ASSERT_GE(s.size(), 4u);
  EXPECT_EQ(top(s[0]), "GAMMA.EXE") << s[0];
  EXPECT_EQ(top(s[1]), "NOTES.DOC") << s[1];
  EXPECT_EQ(top(s[2]), "NOTES.DOC") << s[2];
  EXPECT_TRUE(has(status_of(s[2]), "Not found"));
  EXPECT_EQ(top(s[3]), "NOTES.DOC");
  EXPECT_EQ(cells(status_of(s[3]), 18, 78), "");  // an empty text only clears the status line
}

TEST_F(CatalogLists, ScanFindsTheNextMatchingName) {
  // *.ZIP matches FOO.ZIP, stored as FOO with extension code 1; the scan starts
  // after the current record, and at the end the list stays where it is.
  auto s = screens(std::string(kFiles) + "s \"*.zip\" Enter dump n dump n dump n dump n dump" +
                   " Ctrl-Home s Ctrl-U \"[!a-m]*\" Enter dump n dump n dump n dump n dump" +
                   " Ctrl-Home s Ctrl-U \"[A-]\" Enter dump Esc" + kLeave);
  ASSERT_GE(s.size(), 11u);
  EXPECT_EQ(top(s[0]), "BETA.ZIP") << s[0];
  EXPECT_EQ(top(s[1]), "FOO.ZIP");
  EXPECT_EQ(top_volume(s[1]), "DISK1");
  EXPECT_EQ(top(s[2]), "FOO.ZIP");
  EXPECT_EQ(top_volume(s[2]), "DISK2");
  EXPECT_EQ(top(s[3]), "QUAKE.ZIP");
  EXPECT_EQ(top(s[4]), "QUAKE.ZIP");
  EXPECT_EQ(top(s[5]), "NOTES.DOC") << s[5];
  EXPECT_EQ(top(s[6]), "QUAKE.ZIP");
  EXPECT_EQ(top(s[7]), "README");
  EXPECT_EQ(top(s[8]), "ZED.ARJ");
  EXPECT_EQ(top(s[9]), "ZED.ARJ");
  // A malformed set matches nothing.
  EXPECT_EQ(top(s[10]), "4DOS.ZIP") << s[10];
  // The pattern is typed in upper case.
  s = screens(std::string(kFiles) + "s \"q*\" dump Esc Esc" + kLeave);
  ASSERT_GE(s.size(), 1u);
  EXPECT_TRUE(has(status_of(s[0]), "Scan \xE2\x96\xBA Q*")) << s[0];
}

TEST_F(CatalogLists, TypedCharactersJumpAndCapsLockKeepsTheCommands) {
  auto s = screens(std::string(kFiles) + "Q dump q dump B dump 5 dump" +
                   " CapsLock f \"foo\" Enter dump Q dump q dump CapsLock Esc" + kLeave);
  ASSERT_GE(s.size(), 7u);
  EXPECT_EQ(top(s[0]), "QUAKE.ZIP") << s[0];
  EXPECT_EQ(top(s[1]), "QUAKE.ZIP");   // a lower-case letter that is no command does nothing
  EXPECT_EQ(top(s[2]), "BETA.ZIP");    // B jumps, b would browse
  EXPECT_EQ(top(s[3]), "ALPHA.TXT");   // the first name after "5"
  // Caps Lock on: f arrives as F and still finds; the shifted Q still jumps.
  EXPECT_EQ(top(s[4]), "FOO.ZIP") << s[4];
  EXPECT_EQ(top(s[5]), "QUAKE.ZIP");
  EXPECT_EQ(top(s[6]), "QUAKE.ZIP");
}

TEST_F(CatalogLists, DetailsAndDescriptionsOfCatalogueFiles) {
  auto s = screens(std::string(kFiles) + "f \"FOO\" Enter d dump Esc Down d dump Esc Up b dump Esc dump" +
                   " f Ctrl-U \"README\" Enter b dump Esc d dump Esc Esc" + kLeave);
  ASSERT_GE(s.size(), 6u);
  // FOO.ZIP of DISK1 (disk 7): its own members only, not FOO.ARJ's or disk 8's.
  const std::string& d1 = s[0];
  EXPECT_TRUE(has(row_of(d1, 3), "FOO.ZIP")) << d1;
  EXPECT_EQ(cells(row_of(d1, 4), 42, 74), " FOO.EXE         30000  12-24-92");
  EXPECT_EQ(cells(row_of(d1, 5), 42, 74), " FOO.DOC          1500  12-24-92");
  EXPECT_EQ(cells(row_of(d1, 6), 42, 74), " INSTALL.TXT       900  12-23-92");
  EXPECT_EQ(cells(row_of(d1, 7), 42, 74), "");
  // The copy on DISK2 (disk 8).
  EXPECT_EQ(cells(row_of(s[1], 4), 42, 74), " FOO2.EXE        31000  01-01-93") << s[1];
  EXPECT_EQ(cells(row_of(s[1], 5), 42, 74), "");
  // FOO is in the file table: the browser shows it; afterwards the list stands
  // where it stood.
  EXPECT_TRUE(has(s[2], " Browse File Database ")) << s[2];
  EXPECT_TRUE(has(s[2], "Foo utilities"));
  EXPECT_EQ(top(s[3]), "FOO.ZIP") << s[3];
  EXPECT_EQ(top_volume(s[3]), "DISK1");
  // README is not: a box says so; its details have nothing to tell.
  EXPECT_TRUE(has(row_of(s[4], 8), "README")) << s[4];
  EXPECT_TRUE(has(row_of(s[4], 9), " Description not in database"));
  EXPECT_FALSE(has(s[4], "Resolution"));
  EXPECT_TRUE(has(s[5], " No further archive information")) << s[5];
}

TEST_F(CatalogLists, ArchiveListFindScanMembersAndDescriptions) {
  auto s = screens(std::string(kArchives) + "dump f \"foo.doc\" Enter dump Ctrl-Home s \"*.txt\" Enter dump n dump" +
                   " d dump Esc D dump Ctrl-Home Down b dump Esc Esc" + kLeave);
  ASSERT_GE(s.size(), 7u);
  const std::string& list = s[0];
  EXPECT_TRUE(has(row_of(list, 2), "Quarn Archive List")) << list;
  EXPECT_TRUE(has(row_of(list, 0), "Browse   Find   Scan   Next   Details"));
  EXPECT_EQ(line(list, 3, 61), " ARJONLY.TXT        10  02-02-91  FOO.ARJ");
  EXPECT_EQ(line(list, 4, 61), " BAR.COM           200  03-03-91  BAR.ARJ");
  EXPECT_EQ(line(list, 5, 61), " INSTALL.TXT       900  12-23-92  FOO.ZIP");
  EXPECT_EQ(line(list, 6, 61), " FOO.EXE         30000  12-24-92  FOO.ZIP");
  EXPECT_EQ(line(list, 7, 61), " FOO.DOC          1500  12-24-92  FOO.ZIP");
  EXPECT_EQ(line(list, 8, 61), " FOO2.EXE        31000  01-01-93  FOO.ZIP");
  EXPECT_EQ(line(list, 9, 61), " README            300  03-03-91  BAR.ARJ");
  // Find goes to the first member stored under the name.
  EXPECT_EQ(top(s[1]), "FOO.EXE") << s[1];
  // Scan matches the member's name without its directory.
  EXPECT_EQ(top(s[2]), "INSTALL.TXT") << s[2];
  EXPECT_EQ(top(s[3]), "INSTALL.TXT");
  // Details: the member window of the archive holding the member.
  const std::string& members = s[4];
  EXPECT_TRUE(has(row_of(members, 3), "FOO.ZIP")) << members;
  EXPECT_EQ(cells(row_of(members, 4), 42, 74), " FOO.EXE         30000  12-24-92");
  EXPECT_EQ(cells(row_of(members, 6), 42, 74), " INSTALL.TXT       900  12-23-92");
  EXPECT_EQ(cells(row_of(members, 7), 42, 74), "");
  // An upper-case D jumps (d is Details).
  EXPECT_EQ(top(s[5]), "INSTALL.TXT") << s[5];
  // The description of BAR.ARJ, which the file table does not hold.
  EXPECT_TRUE(has(row_of(s[6], 8), "BAR.ARJ")) << s[6];
  EXPECT_TRUE(has(row_of(s[6], 9), " Description not in database"));
}

TEST_F(CatalogLists, CopyAndTheMouse) {
  // QUAKE.ZIP lies in \GAMES of DISK2, catalogued from A:.
  add_volume({"DISK3", 9, "00000", 1, 1, 0, 1993, 1, 3});
  ::mkdir((app_test::home() + "/floppy-a/GAMES").c_str(), 0755);
  write_file(app_test::home() + "/floppy-a/GAMES/QUAKE.ZIP", "quake");
  auto s = screens(std::string(kFiles) + "Q C Enter Enter dump Esc" + kLeave);
  ASSERT_GE(s.size(), 1u);
  EXPECT_TRUE(has(status_of(s[0]), "Copied")) << s[0];
  EXPECT_EQ(read_file(app_test::home() + "/work/QUAKE.ZIP"), "quake");

  // With a mouse: a click on a line is Enter there (the description), a click on
  // the left frame is d (the details), a click on the action line its key, and
  // the scroll arrows page.
  ProgramResult r = quarn(std::string(kFiles) + "dump Click(6,30) dump Esc Click(7,14) dump Esc Click(0,9) dump Esc Esc" +
                              kLeave,
                          {}, true);
  ASSERT_EQ(r.status, 0) << r.err;
  s = split_screens(r.screens);
  ASSERT_GE(s.size(), 4u);
  EXPECT_EQ(cells(row_of(s[0], 3), 60, 60), "\xE2\x86\x91") << s[0];  // the arrows on the right frame
  EXPECT_EQ(cells(row_of(s[0], 20), 60, 60), "\xE2\x86\x93");
  EXPECT_TRUE(has(s[1], " Browse File Database ")) << s[1];  // FOO.ZIP of DISK1
  EXPECT_TRUE(has(s[1], "Foo utilities"));
  EXPECT_TRUE(has(row_of(s[2], 4), " FOO2.EXE")) << s[2];  // the details of FOO.ZIP of DISK2
  EXPECT_TRUE(has(status_of(s[3]), "Find")) << s[3];
}

// Forty files F01.TXT .. F40.TXT: more than the window's 18 lines.
class LongCatalogList : public CatalogHome {
 protected:
  void SetUp() override {
    make();
    add_volume({"DISK1", 1, "00000", 1, 1, 40, 1993, 1, 2});
    for (int i = 1; i <= 40; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%02d.TXT", i);
      add_catalog({name, "DISK1      \\", static_cast<uint32_t>(i), 1, 2, 1993}, false);
    }
  }
  static std::string top(const std::string& screen) { return cells(row_of(screen, 3), 16, 27); }
  static std::string bottom(const std::string& screen) { return cells(row_of(screen, 20), 16, 27); }
};

TEST_F(LongCatalogList, TheWindowScrollsAndPages) {
  std::string keys = kFiles;
  for (int i = 0; i < 17; ++i) keys += "Down ";
  keys += "dump Down dump d dump Esc PgDn dump d dump Esc PgDn dump d dump Esc";
  for (int i = 0; i < 17; ++i) keys += " Up";
  keys += " Up dump d dump Esc PgUp dump d dump Esc PgUp dump Ctrl-End dump d dump Esc Ctrl-Home dump d dump Esc Esc";
  auto s = screens(keys + kLeave);
  ASSERT_GE(s.size(), 16u);
  struct Want {
    const char* top;
    const char* bottom;
  } want[] = {
      {"F01.TXT", "F18.TXT"},  // the bar went down to the last line
      {"F02.TXT", "F19.TXT"},  // one more: the window scrolled a line
      {"F20.TXT", "F37.TXT"},  // a page on: the bar kept its (last) line
      {"F23.TXT", "F40.TXT"},  // the last page: the window stays full
      {"F22.TXT", "F39.TXT"},  // up past the first line: scrolled back a line
      {"F04.TXT", "F21.TXT"},  // a page back: the bar stays on the first line
      {"F01.TXT", "F18.TXT"},
      {"F23.TXT", "F40.TXT"},  // Ctrl-End: the last file on the last line
      {"F01.TXT", "F18.TXT"},  // Ctrl-Home
  };
  const int list_screens[] = {0, 1, 3, 5, 7, 9, 11, 12, 14};
  const int detail_screens[] = {2, 4, 6, 8, 10, 13, 15};
  const char* bars[] = {"F19.TXT", "F37.TXT", "F40.TXT", "F22.TXT", "F04.TXT", "F40.TXT", "F01.TXT"};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(top(s[static_cast<size_t>(list_screens[i])]), want[i].top) << i << s[static_cast<size_t>(list_screens[i])];
    EXPECT_EQ(bottom(s[static_cast<size_t>(list_screens[i])]), want[i].bottom) << i;
  }
  for (int i = 0; i < 7; ++i)
    // The file under the bar: the title of its details window.
    EXPECT_TRUE(has(cells(row_of(s[static_cast<size_t>(detail_screens[i])], 3), 41, 75), bars[i]))
        << i << s[static_cast<size_t>(detail_screens[i])];
}

TEST_F(CatalogLists, EmptyTablesDoNotOpenTheLists) {
  tables_close();
  app_test::drop_home();
  make();
  auto s = screens(std::string(kFiles) + "dump " + kArchives + "dump c v dump" + kLeave);
  ASSERT_GE(s.size(), 3u);
  EXPECT_TRUE(has(status_of(s[0]), "No files cataloged")) << s[0];
  EXPECT_TRUE(has(status_of(s[1]), "No archive contents cataloged")) << s[1];
  EXPECT_TRUE(has(status_of(s[2]), "No volumes cataloged")) << s[2];
}

}  // namespace
