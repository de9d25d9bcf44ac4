// "View Catalog" through the real program: volume, catalogue and archive tables
// filled through the engine, the list run headless on key scripts from the
// Catalog menu, and the screens, the tables and the report file read back.
#include "catalog/volume_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/report_line.h"
#include "catalog/volume_report.h"
#include "tests/catalog/catalog_home.h"

namespace {

using namespace catalog_test;

// Volume order: BACKUP 001, DOCS, EMPTY, GAMES. Space order: EMPTY, DOCS, GAMES,
// BACKUP 001. Disk numbers: DOCS 1, BACKUP 001 2, GAMES 3, EMPTY 4. Categories:
// BACKUP 001 00000, DOCS 10000, EMPTY 20000, GAMES 30000.
const Volume kVolumes[] = {
    {"GAMES", 3, "30000", 500000, 900000, 3, 1993, 6, 12, "Arcade games", "PLAYTIME", 0x1A2B3C4D},
    {"DOCS", 1, "10000", 1200000, 257664, 2, 1994, 1, 5, "Manuals and texts", "", 0, 'B'},
    {"BACKUP 001", 2, "00000", 100, 1457564, 1, 2001, 11, 30},
    {"EMPTY", 4, "20000", 1457664, 0, 0, 1994, 3, 1, "Nothing yet"},
};

class VolumeList : public CatalogHome {
 protected:
  void SetUp() override {
    make();
    for (const Volume& v : kVolumes) add_volume(v);
    add_file("README.TXT", "read this first", 1);
    add_catalog({"DOOM.EXE", "GAMES      \\", 700000, 12, 10, 1993});
    add_catalog({"PACMAN.ZIP", "GAMES      \\", 150000, 5, 1, 1992});
    add_catalog({"SPLASH.GIF", "GAMES      \\PICS", 50000, 6, 11, 1993, "320x200x256"}, false);
    add_catalog({"README.TXT", "DOCS       \\", 4000, 1, 2, 1994});
    add_catalog({"MANUAL.DOC", "DOCS       \\WORD", 253664, 1, 3, 1994});
    add_catalog({"ALL.ARJ", "BACKUP 001 \\", 1457564, 11, 30, 2001});
    add_member("PACMAN.EXE", "PACMAN.ZIP", 3, 90000, 4, 30, 1992);
    add_member("PACMAN.DOC", "PACMAN.ZIP", 3, 5000, 4, 30, 1992);
    add_member("DATA/LEVEL1.DAT", "PACMAN.ZIP", 3, 55000, 4, 29, 1992);
    add_member("OTHER.EXE", "PACMAN.ARJ", 3, 1, 1, 1, 1990);  // same name, another archive type
  }

  // The first volume key shown in a snapshot (screen row 4, the list's first line).
  static std::string first_key(const std::string& screen) { return cells(row_of(screen, 4), 2, 12); }
  static std::string line(const std::string& screen, int r) { return cells(row_of(screen, r), 1, 78); }
  // The volume key in an edit form (row 7: "Volume Label" and the key).
  static std::string form_key(const std::string& screen) {
    const std::string r = row_of(screen, 7);
    size_t at = r.find("Volume Label");
    return at == std::string::npos ? "" : r.substr(at + 14, 11);
  }
};

constexpr const char* kOpen = "c v ";

TEST_F(VolumeList, FourOrdersEachFromItsFirstVolume) {
  auto s = screens(std::string(kOpen) + "dump o dump o dump o dump o dump Esc" + kLeave);
  ASSERT_GE(s.size(), 5u);
  EXPECT_EQ(first_key(s[0]), "BACKUP 001") << s[0];
  EXPECT_TRUE(has(status_of(s[0]), "Sorting by volume"));
  EXPECT_EQ(first_key(s[1]), "EMPTY") << s[1];  // most free space first
  EXPECT_TRUE(has(status_of(s[1]), "Sorting by space"));
  EXPECT_EQ(first_key(s[2]), "DOCS") << s[2];
  EXPECT_TRUE(has(status_of(s[2]), "Sorting by disk number"));
  EXPECT_EQ(first_key(s[3]), "BACKUP 001") << s[3];
  EXPECT_TRUE(has(status_of(s[3]), "Sorting by category"));
  EXPECT_EQ(first_key(s[4]), "BACKUP 001");
  EXPECT_TRUE(has(status_of(s[4]), "Sorting by volume"));

  // The whole space order, and the line of a volume: free bytes, files,
  // category, date and comment.
  const std::string& space = s[1];
  EXPECT_EQ(line(space, 4), " EMPTY         1457664     0  20000  03-01-94 Nothing yet");
  EXPECT_EQ(line(space, 5), " DOCS          1200000     2  10000  01-05-94 Manuals and texts");
  EXPECT_EQ(line(space, 6), " GAMES          500000     3  30000  06-12-93 Arcade games");
  EXPECT_EQ(line(space, 7), " BACKUP 001        100     1  00000  11-30-01");
  EXPECT_EQ(line(space, 8), "");
  EXPECT_TRUE(has(row_of(space, 2), "   Volume       Avail.  Files  Cat.    Date           Description"));
  EXPECT_TRUE(has(row_of(space, 0), "Browse   Find   Next   Summary   Report   Order   Edit"));
}

TEST_F(VolumeList, KeysMoveTheBarAndTheOrderLastsForTheRun) {
  // The form of each edit shows the volume under the bar.
  auto s = screens(std::string(kOpen) + "Down Down e dump Esc Ctrl-End e dump Esc Up e dump Esc Ctrl-Home e dump Esc" +
                   " PgDn e dump Esc o Esc " + kOpen + "dump Esc" + kLeave);
  ASSERT_GE(s.size(), 6u);
  EXPECT_EQ(form_key(s[0]), "EMPTY      ") << s[0];
  EXPECT_EQ(form_key(s[1]), "GAMES      ");
  EXPECT_EQ(form_key(s[2]), "EMPTY      ");
  EXPECT_EQ(form_key(s[3]), "BACKUP 001 ");
  EXPECT_EQ(form_key(s[4]), "GAMES      ");  // a page from the first: the last there is
  EXPECT_EQ(first_key(s[5]), "EMPTY");  // opened again: still in space order
  EXPECT_TRUE(has(status_of(s[5]), "Sorting by space"));
}

TEST_F(VolumeList, FunctionKeysSetTheCategoryAndF10GivesItBack) {
  // BACKUP 001 (00000) is first: F10 before any function key does nothing.
  auto s = screens(std::string(kOpen) + "F10 dump F5 dump F10 dump F10 dump Esc" + kLeave);
  ASSERT_GE(s.size(), 4u);
  EXPECT_TRUE(has(row_of(s[0], 4), " 00000 ")) << s[0];
  EXPECT_TRUE(has(row_of(s[1], 4), " 50000 ")) << s[1];
  EXPECT_TRUE(has(row_of(s[2], 4), " 00000 ")) << s[2];
  EXPECT_TRUE(has(row_of(s[3], 4), " 50000 ")) << s[3];
  EXPECT_EQ(volume_record("BACKUP 001").v[VOL_CATEGORY], "50000");

  // In category order (DOCS, EMPTY, GAMES, BACKUP 001 now) the list is drawn
  // again from the changed volume, which stays under the bar: GAMES given F2
  // (20000) comes after EMPTY (20000 too).
  s = screens(std::string(kOpen) + "o o o Ctrl-End Up F2 dump e dump Esc Esc" + kLeave);
  ASSERT_GE(s.size(), 2u);
  EXPECT_EQ(first_key(s[0]), "GAMES") << s[0];
  EXPECT_EQ(form_key(s[1]), "GAMES      ");
  EXPECT_EQ(volume_record("GAMES").v[VOL_CATEGORY], "20000");
  EXPECT_EQ(volume_record("DOCS").v[VOL_CATEGORY], "10000");
}

TEST_F(VolumeList, EditStoresTheVolumesOwnFields) {
  auto s = screens(std::string(kOpen) + "Down e dump Ctrl-U \"  MY DOCS\" Enter Ctrl-U \"42\" Enter" +
                   " Ctrl-U \"  Handbooks  \" Enter dump Esc" + kLeave);
  ASSERT_GE(s.size(), 2u);
  // The form: the volume's key, drive, space used and serial number.
  EXPECT_TRUE(has(row_of(s[0], 7), "Volume Label  DOCS")) << s[0];
  EXPECT_TRUE(has(row_of(s[0], 8), "Catalog Disk  B"));
  EXPECT_TRUE(has(row_of(s[0], 9), "Space Used    257664"));
  EXPECT_TRUE(has(row_of(s[0], 10), "Serial Number 00000000"));  // stored as "?"
  ListRecord docs = volume_record("DOCS");
  EXPECT_EQ(docs.v[VOL_QUARN_NAME], "MY DOCS");
  EXPECT_EQ(docs.v[VOL_CATEGORY], "00042");
  EXPECT_EQ(docs.v[VOL_COMMENT], "Handbooks");
  EXPECT_EQ(docs.v[VOL_DISK_NUMBER], "00001");
  // The line shows the new category and description.
  EXPECT_EQ(line(s[1], 5), " DOCS          1200000     2  00042  01-05-94 Handbooks") << s[1];

  // Esc leaves the record as it is; the serial number shows in hexadecimal.
  s = screens(std::string(kOpen) + "Ctrl-End e dump Ctrl-U \"X\" Esc Esc" + kLeave);
  ASSERT_GE(s.size(), 1u);
  EXPECT_TRUE(has(row_of(s[0], 10), "Serial Number 1A2B3C4D")) << s[0];
  ListRecord games = volume_record("GAMES");
  EXPECT_EQ(games.v[VOL_QUARN_NAME], "PLAYTIME");
  EXPECT_EQ(games.v[VOL_COMMENT], "Arcade games");
}

TEST_F(VolumeList, FindAndNextSearchLabelNameAndComment) {
  // "an" is in DOCS's comment; nothing after it holds it, so Next stays there.
  // "playtime" is GAMES's own name, "pty" part of the label EMPTY.
  auto s = screens(std::string(kOpen) + "f \"an\" Enter dump n dump f Ctrl-U \"playtime\" Enter dump" +
                   " Ctrl-Home f Ctrl-U \"pty\" Enter dump n dump f Ctrl-U \"nowhere\" Enter dump Esc" + kLeave);
  ASSERT_GE(s.size(), 6u);
  EXPECT_EQ(first_key(s[0]), "DOCS") << s[0];
  EXPECT_EQ(first_key(s[1]), "DOCS") << s[1];
  EXPECT_EQ(first_key(s[2]), "GAMES") << s[2];
  EXPECT_EQ(first_key(s[3]), "EMPTY") << s[3];
  EXPECT_EQ(first_key(s[4]), "EMPTY") << s[4];
  EXPECT_EQ(first_key(s[5]), "EMPTY") << s[5];
  // Find shows its prompt on the status line while the text is typed.
  s = screens(std::string(kOpen) + "f \"ab\" dump Esc Esc" + kLeave);
  ASSERT_GE(s.size(), 1u);
  EXPECT_TRUE(has(status_of(s[0]), "Find \xE2\x96\xBA ab")) << s[0];
}

TEST_F(VolumeList, SummaryAddsUpTheVolumeRecords) {
  auto s = screens(std::string(kOpen) + "s dump Esc Esc" + kLeave);
  ASSERT_GE(s.size(), 1u);
  const std::string& box = s[0];
  EXPECT_TRUE(has(row_of(box, 8), " Quarn Disk Volume Summary ")) << box;

  // The totals of the records as the engine gives them back.
  VolumeTotals expect;
  ASSERT_TRUE(volume_totals(&expect));
  EXPECT_EQ(expect.volumes, 4);
  EXPECT_EQ(expect.files, 6u);
  EXPECT_EQ(expect.bytes_used, 900000u + 257664u + 1457564u);
  EXPECT_EQ(expect.free_bytes, 500000u + 1200000u + 100u + 1457664u);

  auto in_box = [&](int r) { return cells(row_of(box, r), 15, 61); };
  EXPECT_EQ(in_box(10), " Total Volumes  4     Disk Files             6") << box;
  EXPECT_EQ(in_box(11), "                      Bytes Used     2,615,228");
  EXPECT_EQ(in_box(12), "                      Free Space     3,157,764");
  EXPECT_EQ(in_box(13), "                      Total          5,772,992");
}

TEST_F(VolumeList, FilesOfAVolumeWithDetailsAndDescriptions) {
  // GAMES is last: its files in "bbscatvf" order (the root, then \PICS).
  auto s = screens(std::string(kOpen) + "Ctrl-End Enter dump Left dump Right dump Down Down d dump Esc Up d dump Esc Esc" +
                   " Ctrl-Home Down Enter Enter dump Esc Esc Up Enter d dump Esc Esc Esc" + kLeave);
  ASSERT_GE(s.size(), 7u);
  const std::string& files = s[0];
  EXPECT_TRUE(has(row_of(files, 2), "GAMES")) << files;
  EXPECT_TRUE(has(row_of(files, 0), "Browse   eXtract   Copy   View   Details"));
  // The window at the right side: columns 42 to 76.
  EXPECT_EQ(cells(row_of(files, 3), 43, 75), " DOOM.EXE       700000  12-10-93") << files;
  EXPECT_EQ(cells(row_of(files, 4), 43, 75), " PACMAN.ZIP     150000  05-01-92");
  EXPECT_EQ(cells(row_of(files, 5), 43, 75), " SPLASH.GIF      50000  06-11-93");
  EXPECT_EQ(cells(row_of(files, 6), 43, 75), "");  // another volume's files never show
  // Left and Right move the window to column 14 and back.
  EXPECT_EQ(col_of(row_of(s[1], 3), " DOOM.EXE"), 15) << s[1];
  EXPECT_EQ(col_of(row_of(s[2], 3), " DOOM.EXE"), 43) << s[2];

  // Details of the picture: the files window moved to the left, the size in
  // the details window on the right.
  EXPECT_TRUE(has(row_of(s[3], 4), " Resolution : 320x200x256")) << s[3];
  EXPECT_TRUE(has(row_of(s[3], 3), "SPLASH.GIF"));
  EXPECT_EQ(col_of(row_of(s[3], 3), " DOOM.EXE"), 15) << s[3];
  // Details of the ZIP: its own members, not those of PACMAN.ARJ.
  const std::string& members = s[4];
  EXPECT_TRUE(has(row_of(members, 3), "PACMAN.ZIP")) << members;
  EXPECT_EQ(cells(row_of(members, 4), 42, 74), " PACMAN.EXE      90000  04-30-92") << members;
  EXPECT_EQ(cells(row_of(members, 5), 42, 74), " PACMAN.DOC       5000  04-30-92");
  EXPECT_EQ(cells(row_of(members, 6), 42, 74), " LEVEL1.DAT      55000  04-29-92");
  EXPECT_EQ(cells(row_of(members, 7), 42, 74), "");

  // DOCS: README.TXT is in the file table, so its description is the browser's.
  EXPECT_TRUE(has(s[5], " Browse File Database ")) << s[5];
  EXPECT_TRUE(has(s[5], "Read this first"));
  // BACKUP 001's ALL.ARJ has no members in the archive table.
  EXPECT_TRUE(has(s[6], " No indexed files")) << s[6];
}

TEST_F(VolumeList, CopyingAFileOfAVolumeFromItsDisk) {
  // GAMES was catalogued from A:; PACMAN.ZIP is the second of its files. The
  // tables stay open while the list is shown, so the list goes on afterwards.
  write_file(app_test::home() + "/floppy-a/PACMAN.ZIP", "pacman bytes");
  auto s = screens(std::string(kOpen) + "Ctrl-End Enter Down c dump Enter dump Enter dump Down d dump Esc Esc" +
                   " e dump Esc Esc" + kLeave);
  ASSERT_GE(s.size(), 5u);
  EXPECT_TRUE(has(status_of(s[0]), "Copy file PACMAN.ZIP")) << s[0];
  EXPECT_TRUE(has(s[0], "Disk GAMES ready?"));
  EXPECT_TRUE(has(s[1], "Directory")) << s[1];
  EXPECT_TRUE(has(status_of(s[2]), "Copied")) << s[2];
  EXPECT_EQ(read_file(app_test::home() + "/work/PACMAN.ZIP"), "pacman bytes");
  EXPECT_TRUE(has(s[3], " Resolution : 320x200x256")) << s[3];
  EXPECT_EQ(form_key(s[4]), "GAMES      ");
}

TEST_F(VolumeList, EmptyVolumesAndMissingDescriptions) {
  // EMPTY has no files; SPLASH.GIF is not in the file table.
  auto s = screens(std::string(kOpen) + "Down Down Enter dump Esc Ctrl-End Enter Down Down b dump Esc Esc Esc" + kLeave);
  ASSERT_GE(s.size(), 2u);
  EXPECT_TRUE(has(row_of(s[0], 10), "Empty floppy")) << s[0];
  EXPECT_TRUE(has(row_of(s[1], 8), "SPLASH.GIF")) << s[1];
  EXPECT_TRUE(has(row_of(s[1], 9), " Description not in database"));
  EXPECT_TRUE(has(row_of(s[1], 10), " Resolution : 320x200x256"));

  // With no volumes at all the list does not open.
  tables_close();
  app_test::drop_home();
  make();
  s = screens(std::string(kOpen) + "dump" + kLeave);
  ASSERT_GE(s.size(), 1u);
  EXPECT_TRUE(has(status_of(s[0]), "No volumes cataloged")) << s[0];
}

TEST_F(VolumeList, ReportOfOneVolume) {
  auto s = screens(std::string(kOpen) + "Down r dump Enter dump Esc" + kLeave);
  ASSERT_GE(s.size(), 2u);
  EXPECT_TRUE(has(s[0], "Create report for this volume?")) << s[0];
  EXPECT_TRUE(has(status_of(s[1]), "Sorting by volume"));
  std::string text = read_file(app_test::home() + "/work/VOLUME.RPT");
  std::string plain;
  for (char c : text)
    if (c != '\r') plain += c;
  EXPECT_EQ(plain,
            "Quarn Catalog Report\n"
            "\nVolume label DOCS       \n"
            "\nDirectory   \\\n"
            "README.TXT       4000  01-02-94  Read this first\n"
            "\nDirectory   \\WORD\n"
            "MANUAL.DOC     253664  01-03-94  Catalog only\n");
  // The list went on at DOCS.
  s = screens(std::string(kOpen) + "Down r \"N\" e dump Esc Esc" + kLeave);
  ASSERT_GE(s.size(), 1u);
  EXPECT_EQ(form_key(s[0]), "DOCS       ");
}

// The report's options, set in the program's variables here (the form that edits
// them is another command's), with the report written in this process.
TEST_F(VolumeList, ReportOptionsShapeTheOneVolumeReport) {
  app_test::start_keys("");
  const std::string path = app_test::home() + "/work/VOLUME.RPT";
  auto report = [&]() {
    EXPECT_EQ(write_volume_catalog_report("GAMES      "), 1);
    std::string plain;
    for (char c : read_file(path))
      if (c != '\r') plain += c;
    return plain;
  };
  const std::string blanks(33, ' ');
  report_options.include_info[0] = 'Y';
  EXPECT_EQ(report(),
            "Quarn Catalog Report\n"
            "\nVolume Label GAMES        Free 500000     Cataloged 06-12-93\n"
            "Description  Arcade games\n"
            "\nDirectory   \\\n"
            "DOOM.EXE       700000  12-10-93  Quarn Source: Unknown\n" +
                blanks + "Cataloged   : GAMES      \\\n" + blanks + "Catalog only\n" +
                "PACMAN.ZIP     150000  05-01-92  Quarn Source: Unknown\n" + blanks +
                "Cataloged   : GAMES      \\\n" + blanks + "Catalog only\n" +
                "\nDirectory   \\PICS\n"
                "SPLASH.GIF      50000  06-11-93  Description Deleted\n" +
                blanks + "320x200x256\n");
  report_options_reset();
  report_options.quick[0] = 'Y';
  EXPECT_EQ(report(),
            "Quarn Catalog Report\n"
            "\nVolume label GAMES      \n"
            "\nDirectory   \\\n"
            "DOOM.EXE       700000  12-10-93  GAMES \\\n"
            "PACMAN.ZIP     150000  05-01-92  GAMES \\\n"
            "\nDirectory   \\PICS\n"
            "SPLASH.GIF      50000  06-11-93  GAMES \\PICS\n");
  report_options_reset();
}

}  // namespace
