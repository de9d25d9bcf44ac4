// The helper programs, run the way the program runs them: through the runner, with
// DOS paths on drive C:, so that lookup and argument translation take part.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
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
  // Runs a host archiver in C:\SRC (or dir) to make a test archive. The tool is
  // named by its host path: as a DOS name "arj" would be our own ARJ.EXE.
  void make_archive(std::vector<const char*> argv, const char* dir = "C:\\SRC") {
    std::string tool = find_tool({argv[0]});
    ASSERT_FALSE(tool.empty()) << argv[0] << " is not installed";
    ASSERT_EQ(dos_chdir(dir), DOS_OK);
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
      // nomarch turns the slashes of an ARC member name into underscores
      // (".._evila.txt", "_tmp_absa.tx"), which are then stored under DOS names.
      {"PKUNPAK", nullptr, "C:\\IN\\TRAVERSE.ARC", {"deep", "deep/___EVILA.TXT", "deep/_TMP_ABS.TX"}},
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

// Where the packed data of the member `name` lies in an archive, read from its
// headers: ZIP local headers, ARJ file headers after the main header, ARC
// headers, LZH level-0 headers. {0, 0} when there is no such member.
struct Span {
  size_t at = 0, size = 0;
};
Span member_data(const std::vector<uint8_t>& b, const std::string& kind, const std::string& name) {
  auto u16 = [&](size_t at) { return at + 2 <= b.size() ? size_t{b[at]} | size_t{b[at + 1]} << 8 : 0; };
  auto u32 = [&](size_t at) { return at + 4 <= b.size() ? u16(at) | u16(at + 2) << 16 : 0; };
  auto text = [&](size_t at, size_t max) {
    std::string t;
    for (size_t i = at; i < b.size() && i < at + max && b[i]; ++i) t += static_cast<char>(std::toupper(b[i]));
    return t;
  };
  size_t off = 0;
  if (kind == "ARJ") {  // main header: id, size, basic header, CRC, extended headers
    off = 4 + u16(2) + 4;
    while (size_t ext = u16(off)) off += 2 + ext + 4;
    off += 2;
  }
  while (off < b.size()) {
    Span data;
    std::string member;
    if (kind == "ZIP") {
      if (u32(off) != 0x04034B50) break;
      member = text(off + 30, u16(off + 26));
      data = {off + 30 + u16(off + 26) + u16(off + 28), u32(off + 18)};
    } else if (kind == "ARJ") {
      size_t basic = u16(off + 2);
      if (u16(off) != 0xEA60 || basic == 0 || off + 4 >= b.size()) break;
      member = text(off + 4 + b[off + 4], basic);
      size_t at = off + 4 + basic + 4;
      while (size_t ext = u16(at)) at += 2 + ext + 4;
      data = {at + 2, u32(off + 4 + 12)};
    } else if (kind == "ARC") {
      if (b[off] != 0x1A || off + 1 >= b.size() || b[off + 1] == 0) break;
      member = text(off + 2, 13);
      data = {off + (b[off + 1] == 1 ? 25 : 29), u32(off + 15)};
    } else {  // LZH
      if (b[off] == 0 || off + 22 > b.size()) break;
      member = text(off + 22, b[off + 21]);
      data = {off + b[off] + 2, u32(off + 7)};
    }
    if (member == name) return data;
    off = data.at + data.size;
  }
  return {};
}

TEST_F(HelpersTest, SoundMembersOfADamagedArchiveAreExtractedAndTheDamagedOneNamed) {
  // BIG.TXT (FLOPPY.FMT in the LZH archive) is damaged in the middle of its data.
  std::string big;
  for (uint32_t x = 1; big.size() < 3000;) {
    x = x * 1103515245u + 12345u;
    big += "abcdefghij \n"[(x >> 16) % 12];
  }
  host_write("src/BIG.TXT", big);
  make_archive({"zip", "-q", "C:\\IN\\DAMAGED.ZIP", "NEWFILES.DAT", "BIG.TXT", "OTHER.TXT"});
  make_archive({"arj", "a", "-y", "C:\\IN\\DAMAGED.ARJ", "NEWFILES.DAT", "BIG.TXT", "OTHER.TXT"});
  make_archive({"arc", "a", "C:\\IN\\DAMAGED.ARC", "NEWFILES.DAT", "BIG.TXT", "OTHER.TXT"});
  fs::copy_file(root + "/in/DISKINFO.LZH", root + "/in/DAMAGED.LZH");
  for (const char* kind : {"ZIP", "ARJ", "ARC", "LZH"}) {
    std::string name = std::string("in/DAMAGED.") + kind;
    std::string bytes = host_read(name);
    std::vector<uint8_t> b(bytes.begin(), bytes.end());
    Span data = member_data(b, kind, std::string(kind) == "LZH" ? "FLOPPY.FMT" : "BIG.TXT");
    ASSERT_GT(data.size, 64u) << kind;
    ASSERT_LE(data.at + data.size, b.size()) << kind;
    for (size_t k = data.at + data.size / 3; k < data.at + data.size / 3 + 8; ++k) b[k] ^= 0x5A;
    host_write(name, std::string(b.begin(), b.end()));
  }

  const std::set<std::string> zip_sound = {"NEWFILES.DAT", "OTHER.TXT"};
  const std::set<std::string> lzh_sound = {"DSKINFO.MSG", "HZ-CDR.INF", "KP4-DSDD.INF", "MB-DSK.INF"};
  struct Case {
    std::vector<const char*> argv;
    int exit_code;
    std::set<std::string> out;
    const char* named;  // the damaged member the report names, or null
  } cases[] = {
      {{"PKUNZIP", "-o", "C:\\IN\\DAMAGED.ZIP", "C:\\OUT", "*.*"}, HELPER_DAMAGED, zip_sound, "BIG.TXT"},
      {{"ARJ", "x", "C:\\IN\\DAMAGED.ARJ", "C:\\OUT", "*.*"}, HELPER_DAMAGED, zip_sound, "BIG.TXT"},
      {{"PKUNPAK", "C:\\IN\\DAMAGED.ARC", "C:\\OUT\\", "*.*"}, HELPER_DAMAGED, zip_sound, "big.txt"},
      {{"LHA", "x", "C:\\IN\\DAMAGED.LZH", "C:\\OUT\\", "*.*"}, HELPER_DAMAGED, lzh_sound, "floppy.fmt"},
      // Only sound members asked for: the damage does not matter.
      {{"PKUNZIP", "-o", "C:\\IN\\DAMAGED.ZIP", "C:\\OUT", "NEWFILES.DAT"}, 0, {"NEWFILES.DAT"}, nullptr},
      {{"LHA", "e", "C:\\IN\\DAMAGED.LZH", "C:\\OUT\\", "*.INF"}, 0,
       {"HZ-CDR.INF", "KP4-DSDD.INF", "MB-DSK.INF"}, nullptr},
      // Only the damaged member asked for: nothing is extracted.
      {{"ARJ", "e", "C:\\IN\\DAMAGED.ARJ", "C:\\OUT", "BIG.TXT"}, HELPER_DAMAGED, {}, "BIG.TXT"},
  };
  const std::set<std::string> before = root_entries();
  for (const Case& c : cases) {
    std::vector<const char*> argv = c.argv;
    argv.push_back(nullptr);
    output.clear();
    int rc = run_vector_env_searched(".", argv[0], argv.data(), nullptr);
    std::string what = std::string(c.argv[0]) + " " + c.argv[2] + " " + c.argv.back();
    EXPECT_EQ(rc, c.exit_code) << what << "\n" << output;
    EXPECT_EQ(out_tree(), c.out) << what << "\n" << output;
    EXPECT_EQ(root_entries(), before) << what;
    if (c.named) {
      std::string line = std::string(c.argv[0]) + ": " + c.named + " is damaged";
      EXPECT_NE(output.find(line), std::string::npos) << what << "\n" << output;
    } else {
      EXPECT_EQ(output.find("is damaged"), std::string::npos) << what << "\n" << output;
    }
    for (const std::string& f : c.out)
      if (f == "NEWFILES.DAT" || f == "OTHER.TXT") {
        EXPECT_EQ(host_read("out/" + f), host_read("src/" + f)) << f;
      }
    fs::remove_all(root + "/out");
    fs::create_directories(root + "/out");
  }
}

TEST_F(HelpersTest, LongMemberNamesAreStoredUnderDosNames) {
  fs::create_directories(root + "/src/long/a very long directory");
  host_write("src/long/long name with spaces.text", "one\n");
  host_write("src/long/archive.tar.gz", "two\n");
  host_write("src/long/a very long directory/inner file.txt", "four\n");
  host_write("src/long/README", "five\n");
  make_archive({"arj", "a", "-r", "-y", "C:\\IN\\LONG.ARJ", "*"}, "C:\\SRC\\LONG");
  host_write("src/long/.profile", "three\n");  // the host arj cannot pack it
  make_archive({"zip", "-q", "-r", "C:\\IN\\LONG.ZIP", "long name with spaces.text", "archive.tar.gz",
                "a very long directory", "README", ".profile"},
               "C:\\SRC\\LONG");
  const std::set<std::string> flat = {"LONG_NAM.TEX", "ARCHIVE_.GZ", "INNER_FI.TXT", "README"};
  const std::set<std::string> tree = {"LONG_NAM.TEX", "ARCHIVE_.GZ", "A_VERY_L", "A_VERY_L/INNER_FI.TXT",
                                      "README"};
  auto with_profile = [](std::set<std::string> names) {
    names.insert("_PROFILE");
    return names;
  };
  struct Case {
    std::vector<const char*> argv;
    std::set<std::string> out;
  } cases[] = {
      {{"PKUNZIP", "-o", "C:\\IN\\LONG.ZIP", "C:\\OUT", "*.*"}, with_profile(flat)},
      {{"PKUNZIP", "-o", "-d", "C:\\IN\\LONG.ZIP", "C:\\OUT", "*.*"}, with_profile(tree)},
      {{"ARJ", "x", "C:\\IN\\LONG.ARJ", "C:\\OUT", "*.*"}, tree},
      {{"ARJ", "e", "C:\\IN\\LONG.ARJ", "C:\\OUT", "*.*"}, flat},
      // A file pattern matches a member's own name or its DOS name.
      {{"PKUNZIP", "-o", "C:\\IN\\LONG.ZIP", "C:\\OUT", "*.text", "ARCHIVE_.GZ"}, {"LONG_NAM.TEX", "ARCHIVE_.GZ"}},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = c.argv;
    argv.push_back(nullptr);
    output.clear();
    std::string what = std::string(c.argv[0]) + " " + c.argv[1] + " " + c.argv[2];
    EXPECT_EQ(run_vector_env_searched(".", argv[0], argv.data(), nullptr), 0) << what << "\n" << output;
    EXPECT_EQ(out_tree(), c.out) << what << "\n" << output;
    fs::remove_all(root + "/out");
    fs::create_directories(root + "/out");
  }
}

TEST(DosShortName, CutsAndReplacesLikeDos) {
  struct Case {
    const char* name;
    const char* dos;
  } cases[] = {
      {"NEWFILES.DAT", "NEWFILES.DAT"}, {"file_id.diz", "FILE_ID.DIZ"}, {"README", "README"},
      {"verylongname.text", "VERYLONG.TEX"}, {"x.tar.gz", "X_TAR.GZ"}, {".profile", "_PROFILE"},
      {"a b+c.t t", "A_B_C.T_T"}, {"name.", "NAME"}, {".", "_"}, {"caf\xc3\xa9.txt", "CAF_.TXT"},
      {"\xe6\x97\xa5\xe6\x9c\xac.doc", "__.DOC"},
  };
  for (const Case& c : cases) EXPECT_EQ(dos_short_name(c.name), c.dos) << c.name;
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
