// The helper programs, run the way the program runs them: through the runner, with
// DOS paths on drive C:, so that lookup and argument translation take part.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "helpers/helper_common.h"
#include "platform/dos/dos.h"
#include "platform/dos/runner.h"
#include "tests/platform/dos/dos_fixture.h"

namespace fs = std::filesystem;

namespace {

const char* kFixtures = QUARN_SOURCE_DIR "/tests/fixtures/runner";

void collect(void* ctx, const char* bytes, size_t count) {
  static_cast<std::string*>(ctx)->append(bytes, count);
}

// C: is a temporary directory with SRC (files to pack), IN (archives) and OUT (the
// target). Archives are made by the real tools, run through the runner too.
class HelpersTest : public DosTree {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DosTree::SetUp());
    setenv("QUARN_HELPERS", QUARN_BIN_DIR, 1);
    runner_set_capture(collect, &output);
    for (const char* d : {"src/sub", "in", "out"}) fs::create_directories(root + "/" + d);
    host_write("src/NEWFILES.DAT", "NEWFILE1.ZIP  1234 01-02-94 A new file\r\n");
    host_write("src/OTHER.TXT", "other\n");
    host_write("src/sub/DEEP.TXT", "deep\n");
    for (const fs::directory_entry& e : fs::directory_iterator(kFixtures))
      fs::copy_file(e.path(), root + "/in/" + e.path().filename().string());
  }
  void TearDown() override {
    runner_set_capture(nullptr, nullptr);
    DosTree::TearDown();
  }
  // Runs a host archiver in C:\SRC to make a test archive. The tool is named by its
  // host path: as a DOS name "arj" would be our own ARJ.EXE.
  void make_archive(std::vector<const char*> argv) {
    std::string tool = find_tool({argv[0]});
    ASSERT_FALSE(tool.empty()) << argv[0] << " is not installed";
    ASSERT_EQ(dos_chdir("C:\\SRC"), DOS_OK);
    argv.push_back(nullptr);
    int rc = run_vector_env_searched(".", tool.c_str(), argv.data(), nullptr);
    ASSERT_EQ(dos_chdir("C:\\"), DOS_OK);
    ASSERT_EQ(rc, 0) << argv[0] << ": " << output;
    output.clear();
  }
  // Every file and directory below OUT, as relative paths.
  std::set<std::string> out_tree() const {
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root + "/out"))
      names.insert(fs::relative(e.path(), root + "/out").string());
    return names;
  }
  std::set<std::string> root_entries() const {
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(root))
      names.insert(e.path().filename().string());
    return names;
  }
  std::string output;
};

struct ExtractCase {
  std::vector<const char*> argv;  // program first; DOS arguments
  int exit_code;
  std::set<std::string> out;      // what OUT holds afterwards
};

TEST_F(HelpersTest, ExtractsRealArchivesThroughTheRunner) {
  make_archive({"zip", "-q", "-r", "C:\\IN\\TEST.ZIP", "NEWFILES.DAT", "OTHER.TXT", "sub"});
  make_archive({"arj", "a", "-r", "-y", "C:\\IN\\TEST.ARJ", "NEWFILES.DAT", "OTHER.TXT", "sub"});
  make_archive({"arc", "a", "C:\\IN\\TEST.ARC", "NEWFILES.DAT", "OTHER.TXT"});

  const std::vector<ExtractCase> cases = {
      {{"PKUNZIP", "-o", "C:\\IN\\TEST.ZIP", "C:\\OUT", "newfiles.dat"}, 0, {"NEWFILES.DAT"}},
      {{"PKUNZIP", "-o", "C:\\IN\\TEST.ZIP", "C:\\OUT", "*.*"},
       0,
       {"NEWFILES.DAT", "OTHER.TXT", "DEEP.TXT"}},
      {{"PKUNZIP", "-o", "C:\\IN\\TEST.ZIP", "C:\\OUT\\", "*.txt"}, 0, {"OTHER.TXT", "DEEP.TXT"}},
      {{"PKUNPAK", "C:\\IN\\TEST.ARC", "C:\\OUT\\", "NewFiles.Dat"}, 0, {"NEWFILES.DAT"}},
      {{"PKUNPAK", "C:\\IN\\TEST.ARC", "C:\\OUT\\", "*.*"}, 0, {"NEWFILES.DAT", "OTHER.TXT"}},
      {{"ARJ", "x", "C:\\IN\\TEST.ARJ", "C:\\OUT", "*.*"},
       0,
       {"NEWFILES.DAT", "OTHER.TXT", "SUB", "SUB/DEEP.TXT"}},
      {{"ARJ", "x", "C:\\IN\\TEST.ARJ", "C:\\OUT", "NEWFILES.DAT", "-y"}, 0, {"NEWFILES.DAT"}},
      {{"LHA", "x", "C:\\IN\\DISKINFO.LZH", "C:\\OUT\\", "*.INF"},
       0,
       {"HZ-CDR.INF", "KP4-DSDD.INF", "MB-DSK.INF"}},
      {{"LHA", "x", "C:\\IN\\SUBDIR.LZH", "C:\\OUT\\", "*.*"},
       0,
       {"SUBDIR", "SUBDIR/SUBDIR2", "SUBDIR/SUBDIR2/HELLO.TXT"}},
      {{"LHA", "e", "C:\\IN\\SUBDIR.LZH", "C:\\OUT\\", "hello.txt"}, 0, {"HELLO.TXT"}},
      // Failures leave OUT empty.
      {{"PKUNPAK", "C:\\IN\\LADDER.ARK", "C:\\OUT\\", "*.*"}, HELPER_DAMAGED, {}},
      {{"PKUNZIP", "-o", "C:\\IN\\NOSUCH.ZIP", "C:\\OUT", "*.*"}, HELPER_NO_ARCHIVE, {}},
      {{"PKUNZIP", "-o", "C:\\IN\\TEST.ZIP", "C:\\OUT", "NOPE.DAT"}, HELPER_NO_MATCH, {}},
      {{"PKUNZIP", "-o", "C:\\IN\\TEST.ZIP", "C:\\NOSUCH\\", "*.*"}, HELPER_BAD_TARGET, {}},
      {{"PKUNZIP", "-o", "C:\\IN\\DISKINFO.LZH", "C:\\OUT", "*.*"}, HELPER_DAMAGED, {}},
      {{"LHA", "l", "C:\\IN\\DISKINFO.LZH"}, HELPER_USAGE, {}},
      {{"ARJ", "x", "-v", "C:\\IN\\TEST.ARJ", "C:\\OUT"}, HELPER_USAGE, {}},
  };
  const std::set<std::string> before = root_entries();
  for (const ExtractCase& c : cases) {
    std::vector<const char*> argv = c.argv;
    argv.push_back(nullptr);
    output.clear();
    int rc = run_vector_env_searched(".", argv[0], argv.data(), nullptr);
    std::string what = std::string(c.argv[0]) + " " + c.argv[1] + " " + c.argv[2];
    EXPECT_EQ(rc, c.exit_code) << what << "\n" << output;
    EXPECT_EQ(out_tree(), c.out) << what << "\n" << output;
    EXPECT_EQ(root_entries(), before) << what;
    if (c.exit_code != 0) {
      EXPECT_NE(output.find(c.argv[0]), std::string::npos) << "no message from " << what;
    }
    fs::remove_all(root + "/out");
    fs::create_directories(root + "/out");
  }
}

TEST_F(HelpersTest, ExtractedFilesAreWholeAndReplaceOldOnes) {
  make_archive({"zip", "-q", "C:\\IN\\TEST.ZIP", "NEWFILES.DAT"});
  host_write("out/NEWFILES.DAT", "old contents");
  EXPECT_EQ(run_list_searched(".", "PKUNZIP", "PKUNZIP", "-o", "C:\\IN\\TEST.ZIP", "C:\\OUT",
                              "NEWFILES.DAT", nullptr),
            0)
      << output;
  EXPECT_EQ(host_read("out/NEWFILES.DAT"), host_read("src/NEWFILES.DAT"));
}

TEST_F(HelpersTest, MembersNeverLandOutsideTheTarget) {
  // The host tools strip "../" and leading "/"; the symbolic link is not moved.
  fs::create_directories(root + "/out/deep");
  struct Case {
    const char* program;
    const char* command;  // null: none
    const char* archive;
    std::set<std::string> out;
  } cases[] = {
      {"PKUNZIP", "-o", "C:\\IN\\TRAVERSE.ZIP", {"deep", "deep/EVIL1.TXT", "deep/ABS.TXT"}},
      {"LHA", "x", "C:\\IN\\TRAVERSE.LZH", {"deep", "deep/EVILL.TXT", "deep/ABSL.TXT"}},
      {"ARJ", "x", "C:\\IN\\TRAVERSE.ARJ", {"deep", "deep/EVILJ.TXT", "deep/ABSJ.TXT"}},
      // nomarch turns the slashes of an ARC member name into underscores.
      {"PKUNPAK", nullptr, "C:\\IN\\TRAVERSE.ARC", {"deep", "deep/.._EVILA.TXT", "deep/_TMP_ABSA.TX"}},
  };
  const std::set<std::string> before = root_entries();
  for (const Case& c : cases) {
    output.clear();
    std::vector<const char*> argv = {c.program};
    if (c.command) argv.push_back(c.command);
    for (const char* a : {c.archive, "C:\\OUT\\DEEP\\", "*.*"}) argv.push_back(a);
    argv.push_back(nullptr);
    EXPECT_EQ(run_vector_env_searched(".", c.program, argv.data(), nullptr), 0) << output;
    EXPECT_EQ(out_tree(), c.out) << c.program << "\n" << output;
    EXPECT_EQ(root_entries(), before);
    for (const char* p : {"/ABS.TXT", "/ABSL.TXT", "/ABSJ.TXT", "/tmp/absa.tx", "/tmp/ABSA.TX"})
      EXPECT_FALSE(fs::exists(p)) << p;
    fs::remove_all(root + "/out/deep");
    fs::create_directories(root + "/out/deep");
  }
}

TEST_F(HelpersTest, MissingHostToolsAreReported) {
  const char* env[] = {"PATH=/nonexistent", nullptr};
  EXPECT_EQ(run_list_env_searched(".", "PKUNZIP", "PKUNZIP", "-o", "C:\\IN\\DISKINFO.LZH",
                                  "C:\\OUT", "*.*", nullptr, env),
            HELPER_NO_TOOL);
  EXPECT_NE(output.find("unzip is not installed"), std::string::npos) << output;
  output.clear();
  EXPECT_EQ(run_list_env_searched(".", "SCAN", "SCAN", "C:\\OUT", "/REPORT", "C:\\SCANNED",
                                  "/NOMEM", nullptr, env),
            2);
  EXPECT_NE(output.find("no virus scanner is installed"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(root + "/SCANNED"));
}

TEST_F(HelpersTest, ScanWritesAReportWhenAScannerIsInstalled) {
  if (find_tool({"clamscan"}).empty()) GTEST_SKIP() << "clamscan is not installed";
  host_write("out/CLEAN.TXT", "nothing to see\n");
  EXPECT_EQ(run_list_searched(".", "SCAN", "SCAN", "C:\\OUT", "/REPORT", "C:\\SCANNED",
                              "/NOMEM", nullptr),
            0)
      << output;
  EXPECT_FALSE(host_read("SCANNED").empty());
}

// 2REX prints a label for every volume of a report: to a file, or to a printer
// port that the drive table of its environment sends to a file.
TEST_F(HelpersTest, LabelProgramPrintsEveryVolumeOfAReport) {
  std::string report = "Quarn Catalog Report\r\n\r\nVolume Label GAMES 001    Free 1200      Cataloged 03-07-94\r\n"
                       "Description  Arcade games\r\n\r\nDirectory   \\\r\n";
  for (int i = 0; i < 20; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "GAME%02d.ZIP        100  03-07-94  Game %d\r\n", i, i);
    report += line;
    if (i == 0) report += "                                 continued description\r\n";
  }
  report += "\r\nVolume label TOOLS      \r\n\r\nDirectory   \\UTIL\r\nLIST.COM           10  01-02-93  Lister\r\n";
  host_write("VOLUME.RPT", report);
  const std::string labels =
      "Disk GAMES 001                  20 files\r\n"
      "Free 1200      Cataloged 03-07-94\r\n"
      "Arcade games\r\n"
      "GAME00.ZIP   GAME01.ZIP   GAME02.ZIP\r\nGAME03.ZIP   GAME04.ZIP   GAME05.ZIP\r\n"
      "GAME06.ZIP   GAME07.ZIP   GAME08.ZIP\r\nGAME09.ZIP   GAME10.ZIP   GAME11.ZIP\r\n"
      "GAME12.ZIP   GAME13.ZIP   GAME14.ZIP\r\nGAME15.ZIP   GAME16.ZIP\r\n... and 3 more\r\n\r\n"
      "Disk TOOLS                        1 file\r\nLIST.COM\r\n\r\n";
  EXPECT_EQ(run_list_searched(".", "2REX", "2REX.EXE", "C:\\VOLUME.RPT", "C:\\OUT\\LABELS.TXT", nullptr), 0)
      << output;
  EXPECT_EQ(host_read("out/LABELS.TXT"), labels);

  const std::string drives = "QUARN_DRIVES=C:=" + root + ";LPT1:=" + host("lpt1.txt");
  const char* env[] = {drives.c_str(), "PATH=/nonexistent", nullptr};
  EXPECT_EQ(run_list_env_searched(".", "2REX", "2REX.EXE", "C:\\VOLUME.RPT", nullptr, env), 0) << output;
  EXPECT_EQ(host_read("lpt1.txt"), labels);
  const std::string no_port = "QUARN_DRIVES=C:=" + root;
  const char* env2[] = {no_port.c_str(), "PATH=/nonexistent", nullptr};
  EXPECT_EQ(run_list_env_searched(".", "2REX", "2REX.EXE", "C:\\VOLUME.RPT", "LPT2", nullptr, env2), 3);
  EXPECT_NE(output.find("2REX: printer LPT2 not ready"), std::string::npos) << output;
  EXPECT_EQ(run_list_searched(".", "2REX", "2REX.EXE", "C:\\MISSING.RPT", nullptr), 2);
  host_write("EMPTY.RPT", "Quarn Catalog Report\r\n");
  EXPECT_EQ(run_list_searched(".", "2REX", "2REX.EXE", "C:\\EMPTY.RPT", nullptr), 2);
  EXPECT_EQ(run_list_searched(".", "2REX", "2REX.EXE", nullptr), 1);
}

TEST(DosWildMatch, FollowsDosRules) {
  struct Case {
    const char* filespec;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "NEWFILES.DAT", true},  {"*.*", "README", true},
      {"newfiles.dat", "NEWFILES.DAT", true}, {"NEWFILES.DAT", "newfiles.dat", true},
      {"NEWFILES.DAT", "NEWFILES.DA", false}, {"NEWFILES.DAT", "NEWFILES.DATA", false},
      {"*.TXT", "a.txt", true},       {"*.TXT", "a.txt.gz", false},
      {"*", "README", true},          {"*", "README.TXT", false},
      {"A?C.*", "ABC.X", true},       {"A?C.*", "AC.X", false},
      {"AB??.*", "AB.X", true},       {"FILE_ID.DIZ", "file_id.diz", true},
      {"*.", "README", true},         {"?.?", "A.B", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dos_wild_match(c.filespec, c.name), c.match) << c.filespec << " vs " << c.name;
}

}  // namespace
