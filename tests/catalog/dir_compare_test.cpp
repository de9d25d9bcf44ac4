// "Floppy Directory" and "Analyze Directory" through the real program: a file
// table filled through the engine, real files on the floppy folder of drive A:
// and in the download directory, the commands run headless, and their boxes and
// output files read back.
#include "catalog/dir_compare.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_volume.h"
#include "tests/catalog/catalog_home.h"

namespace {

using namespace catalog_test;

class DirCompare : public CatalogHome {
 protected:
  void SetUp() override { make(); }

  void put(const std::string& relative, size_t size = 10) {
    const std::string path = app_test::home() + "/" + relative;
    for (size_t at = path.find('/', app_test::home().size() + 1); at != std::string::npos; at = path.find('/', at + 1))
      ::mkdir(path.substr(0, at).c_str(), 0755);
    write_file(path, std::string(size, 'x'));
  }
  // Sets a file's time to a day at noon, local time (DOS dates are local).
  void date(const std::string& relative, int year, int month, int day) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    utimbuf times{std::mktime(&t), std::mktime(&t)};
    ASSERT_EQ(::utime((app_test::home() + "/" + relative).c_str(), &times), 0);
  }
  static std::string without_cr(const std::string& text) {
    std::string out;
    for (char c : text)
      if (c != '\r') out += c;
    return out;
  }
};

TEST_F(DirCompare, FloppyDirectorySortsTheFilesOfADiskIntoTwoBoxes) {
  add_file("GAME.ZIP", "a game", 1);
  add_file("TOOL.EXE", "a tool", 1);
  add_file("DEMO.ARJ", "a demo", 2);
  put("floppy-a/GAME.ZIP");
  put("floppy-a/README.TXT");
  put("floppy-a/UTILS/TOOL.EXE");
  put("floppy-a/ABCDEFGH/DEMO.ARJ");
  put("floppy-a/ABCDEFGH/IJKLMNOP/X.TXT");
  ASSERT_EQ(dos_set_label(1, "MYDISK"), DOS_OK);

  // Ctrl-F from the menu bar; A: is the drive offered first.
  auto s = screens("Ctrl-F Enter dump Esc dump" + std::string(kLeave));
  ASSERT_GE(s.size(), 2u);
  const std::string& boxes = s[0];
  EXPECT_TRUE(has(row_of(boxes, 2), " File(s) in Database ")) << boxes;
  EXPECT_TRUE(has(row_of(boxes, 2), " File(s) Not Found "));
  auto left = [&](int r) { return cells(row_of(boxes, r), 1, 38); };
  auto right = [&](int r) { return cells(row_of(boxes, r), 41, 78); };
  // Subdirectories come before the files of the directory that holds them.
  EXPECT_EQ(left(3), "\\ABCDEFGH\\DEMO.ARJ");
  EXPECT_EQ(left(4), "\\UTILS\\TOOL.EXE");
  EXPECT_EQ(left(5), "\\GAME.ZIP");
  EXPECT_EQ(left(6), "Total Files 3");
  EXPECT_EQ(right(3), "\\ABCDEFGH\\IJ...\\X.TXT");  // a directory of 16 characters or more
  EXPECT_EQ(right(4), "\\README.TXT");
  EXPECT_EQ(right(5), "Total Files 2");
  EXPECT_TRUE(has(status_of(boxes), "Volume MYDISK      - Hit any key to continue")) << boxes;
  // A key closes both boxes.
  EXPECT_FALSE(has(s[1], "File(s) in Database")) << s[1];
}

TEST_F(DirCompare, ADiskOfKnownFilesLeavesTheRightBoxEmpty) {
  add_file("GAME.ZIP", "a game", 1);
  put("floppy-a/GAME.ZIP");
  // Through the File menu this time, on a disk without a label.
  auto s = screens("f f Enter dump Esc" + std::string(kLeave));
  ASSERT_GE(s.size(), 1u);
  EXPECT_EQ(cells(row_of(s[0], 3), 1, 38), "\\GAME.ZIP") << s[0];
  EXPECT_EQ(cells(row_of(s[0], 4), 1, 38), "Total Files 1");
  EXPECT_EQ(cells(row_of(s[0], 3), 41, 78), "Total Files 0");
  EXPECT_TRUE(has(status_of(s[0]), "Volume No label - Hit any key to continue"));
  // Esc in "Select Drive" ends the command at once.
  s = screens("Ctrl-F Esc dump" + std::string(kLeave));
  ASSERT_GE(s.size(), 1u);
  EXPECT_FALSE(has(s[0], "File(s) in Database"));
}

TEST_F(DirCompare, AnalyzeDirectoryWritesCommandsForKnownFilesAndListsTheOthers) {
  add_file("GAME.ZIP", "a game", 1);  // GAME.ARJ has the same stored name
  put("download/GAME.ZIP");
  put("download/GAME.ARJ");
  put("download/NOTES.TXT", 123);
  date("download/NOTES.TXT", 1994, 3, 7);
  put("download/OLDER.DOC", 4567);
  date("download/OLDER.DOC", 1989, 12, 31);
  put("download/SUB/INNER.ZIP");  // not in the directory itself

  ProgramResult r = run_program(std::string(QUARN_BIN_DIR) + "/quarn-setup", {"set", "analyze_templates[2]", "pause"},
                                app_test::home(), {}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  auto s = screens("d a dump Enter dump" + std::string(kLeave));
  ASSERT_GE(s.size(), 2u);
  EXPECT_TRUE(has(s[0], "Analyze C:\\DOWNLOAD")) << s[0];
  EXPECT_TRUE(has(status_of(s[1]), "Analysis complete")) << s[1];
  EXPECT_EQ(without_cr(read_file(app_test::home() + "/work/ANALYZE.BAT")),
            "echo Checking GAME.ARJ\n"
            "copy C:\\DOWNLOAD\\GAME.ARJ C:\\ARCHIVE\n"
            "rem\n"
            "echo Checking GAME.ZIP\n"
            "C:\\UTILS\\pkunzip -t C:\\DOWNLOAD\\GAME.ZIP\n"
            "pause\n"
            "copy C:\\DOWNLOAD\\GAME.ZIP C:\\ARCHIVE\n"
            "rem\n");
  EXPECT_EQ(without_cr(read_file(app_test::home() + "/work/NOTFOUND.LST")),
            "NOTES.TXT         123  03-07-94  *Not Found*\n"
            "OLDER.DOC        4567  12-31-89  *Not Found*\n");
}

TEST_F(DirCompare, AnalyzeDirectoryAsksFirstAndRefusesWhatItCannotCreate) {
  add_file("GAME.ZIP", "a game", 1);
  put("download/GAME.ZIP");
  screens("d a \"N\"" + std::string(kLeave));
  EXPECT_FALSE(file_exists(app_test::home() + "/work/ANALYZE.BAT"));
  EXPECT_FALSE(file_exists(app_test::home() + "/work/NOTFOUND.LST"));

  // A directory where the not-found list should go: nothing is written.
  ASSERT_EQ(::mkdir((app_test::home() + "/work/NOTFOUND.LST").c_str(), 0755), 0);
  auto s = screens("d a Enter dump" + std::string(kLeave));
  ASSERT_GE(s.size(), 1u);
  EXPECT_TRUE(has(status_of(s[0]), "Could not create NOTFOUND.LST")) << s[0];
  EXPECT_EQ(read_file(app_test::home() + "/work/ANALYZE.BAT"), "");
}

}  // namespace
