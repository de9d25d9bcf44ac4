// The file manager through the real program on key scripts: a home made by
// quarn-setup whose drives A: and B: are folders declared as 1.44 MB floppies,
// D: a drive whose folder is missing (not ready) and E: a second letter for
// C:\WORK. The screens are read back from the snapshots, the files from the
// folders, the attributes and the catalogue through the DOS layer and the tables
// in the test process.
#include "tools/manager/file_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <string>
#include <vector>

#include "engine/db.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_volume.h"
#include "platform/dos/drives.h"
#include "platform/kit/cp437.h"
#include "tables/tables.h"
#include "tests/e2e/program_run.h"

namespace {

const std::string kBin = QUARN_BIN_DIR;
const std::string kArchives = std::string(QUARN_SOURCE_DIR) + "/tests/fixtures/catalog/archives/";

// One snapshot as CP437 rows of 80 columns.
struct Shot {
  std::vector<std::string> rows;
  explicit Shot(const std::string& screen) {
    size_t at = 0;
    while (at < screen.size() && rows.size() < 25) {
      size_t nl = screen.find('\n', at);
      if (nl == std::string::npos) nl = screen.size();
      std::string out;
      for (size_t i = at; i < nl;) {
        char32_t cp = 0;
        i += static_cast<size_t>(utf8_decode(screen.data() + i, nl - i, &cp));
        const int c = cp437_from_unicode(cp);
        out.push_back(c < 0 ? '?' : static_cast<char>(c));
      }
      out.resize(80, ' ');
      rows.push_back(out);
      at = nl + 1;
    }
    rows.resize(25, std::string(80, ' '));
  }
  static std::string trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    size_t b = 0;
    while (b < s.size() && s[b] == ' ') ++b;
    return s.substr(b);
  }
  std::string status() const { return trim(rows[24].substr(18)); }
  std::string header() const { return trim(rows[1]); }
  // The list area (rows 4 to 21, columns 2 to 55), one trimmed line a row: in
  // the long display one entry a row.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (int r = 4; r <= 21; ++r) {
      std::string t = trim(rows[static_cast<size_t>(r)].substr(2, 54));
      if (!t.empty()) out.push_back(t);
    }
    return out;
  }
  // The entries of the short display in list order: three columns of 13 at
  // columns 6, 22 and 38 (the layout of entries of 13 characters).
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (int r = 4; r <= 21; ++r)
      for (int k = 0; k < 3; ++k) {
        std::string t =
            trim(rows[static_cast<size_t>(r)].substr(static_cast<size_t>(6 + 16 * k), 13));
        if (!t.empty()) out.push_back(t);
      }
    return out;
  }
  bool shows(const std::string& text) const {
    for (const std::string& r : rows)
      if (r.find(text) != std::string::npos) return true;
    return false;
  }
};

class FileManagerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    home = make_temp_dir("fm-run");
    ASSERT_EQ(run_program(kBin + "/quarn-setup", {"init", home}, home, {}, "").status, 0);
    write_file(home + "/quarn.drives",
               "C: .\nA: fa floppy=1.44M\nB: fb floppy=1.44M\nD: missing\nE: work\n");
    for (const char* d : {"/fa", "/fb", "/work/SUB", "/work/EMPTY"})
      ::mkdir((home + d).c_str(), 0755);
    set("completion_sound", "0");
    put("work/README.TXT", "read me\r\n");
    put("work/BIG.DAT", std::string(3000, 'b'));
    put("work/SUB/INNER.TXT", "inner\r\n");
  }
  void TearDown() override { remove_tree(home); }

  void set(const std::string& field, const std::string& value) {
    ASSERT_EQ(run_program(kBin + "/quarn-setup", {"set", field, value}, home, {}, "").status, 0)
        << field;
  }
  std::string host(const std::string& rel) const { return home + "/" + rel; }
  // A file dated 1994-03-07 12:00.
  void put(const std::string& rel, const std::string& bytes) {
    write_file(host(rel), bytes);
    std::tm t{};
    t.tm_year = 94;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 12;
    const std::time_t when = std::mktime(&t);
    utimbuf times{when, when};
    ::utime(host(rel).c_str(), &times);
  }
  // The home's drives in the test process.
  void dos() {
    DriveTable t;
    char err[200];
    ASSERT_EQ(drives_load(home, &t, err, sizeof err), 0) << err;
    ASSERT_EQ(dos_install_drives(t), 0);
  }
  unsigned attr(const char* path) {
    dos();
    unsigned a = 0xFFFF;
    EXPECT_EQ(dos_get_attr(path, &a), DOS_OK) << path;
    return a;
  }

  // Opens the file manager from the menu, runs the keys, leaves it and the
  // program; the snapshots taken at each "dump".
  std::vector<Shot> run(const std::string& keys, const std::string& leave = " Esc Ctrl-Q \"Y\"",
                        bool mouse = false) {
    std::vector<std::string> env = {"PROMPT=$p$g", "QUARN_SOUND=off", "QUARN_TERM_SIZE=80x25",
                                    "QUARN_CLOCK=1994-03-07 14:05:09", "QUARN_HELPERS=" + kBin};
    if (!mouse) env.push_back("QUARN_MOUSE=off");
    ProgramResult r = run_program(kBin + "/quarn", {}, home, env, "f m " + keys + leave);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<Shot> shots;
    for (const std::string& s : split_screens(r.screens)) shots.emplace_back(s);
    if (!shots.empty()) shots.pop_back();  // the one taken at the end
    return shots;
  }

  std::string home;
};

// The screen as it opens: row 1, the frame split for the panel, the panel with
// its commands from row 6, the list in columns.
TEST_F(FileManagerRun, OpensOnTheWorkDirectory) {
  auto s = run("dump");
  ASSERT_EQ(s.size(), 1u);
  const Shot& a = s[0];
  EXPECT_EQ(a.rows[1].substr(0, 20), "Directory : C:\\WORK ");
  EXPECT_EQ(a.rows[1].substr(49, 14), "Tagged:       ");
  EXPECT_EQ(a.rows[1].substr(63, 7), "0 Free:");
  EXPECT_EQ(static_cast<unsigned char>(a.rows[2][57]), 0xC2);  // the split joins the frame
  EXPECT_EQ(Shot::trim(a.rows[3].substr(59)), "Filespec: *.*       \xB3");
  EXPECT_EQ(Shot::trim(a.rows[5].substr(59, 20)), "Action Command");
  for (int i = 0; i < FM_COMMAND_COUNT; ++i)
    EXPECT_EQ(Shot::trim(a.rows[static_cast<size_t>(6 + i)].substr(60, 19)), fm_command_text(i))
        << i;
  // Filename order, three columns of the short display.
  EXPECT_EQ(a.entries(), (std::vector<std::string>{"\x18..",
                                                   "\x19"
                                                   "EMPTY",
                                                   "\x19SUB", "BIG     .DAT", "README  .TXT"}));
}

// A copy onto A: with "Perform Validity Check" and "Mark Filled Files": "OK",
// and the source, its archive bit cleared, shows in lower case after the
// re-read. Onto B: without them: no check, the bit stays.
TEST_F(FileManagerRun, CopiesOntoFloppiesWithTheFillOptions) {
  set("fill_verify", "1");
  set("fill_mark", "1");
  auto s = run("R c \"A:\\\" Enter dump");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].status(), "OK");
  EXPECT_EQ(s[0].entries().back(), "readme  .txt");
  EXPECT_EQ(read_file(host("fa/README.TXT")), "read me\r\n");
  struct stat a {
  }, b{};
  ASSERT_EQ(::stat(host("work/README.TXT").c_str(), &a), 0);
  ASSERT_EQ(::stat(host("fa/README.TXT").c_str(), &b), 0);
  EXPECT_EQ(a.st_mtime, b.st_mtime);
  EXPECT_EQ(attr("C:\\WORK\\README.TXT") & DOS_ATTR_ARCHIVE, 0u);
  EXPECT_NE(attr("A:\\README.TXT") & DOS_ATTR_ARCHIVE, 0u);

  set("fill_verify", "0");
  set("fill_mark", "0");
  s = run("B c \"B:\\\" Enter dump");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].status(), "");
  EXPECT_EQ(read_file(host("fb/BIG.DAT")), std::string(3000, 'b'));
  EXPECT_NE(attr("C:\\WORK\\BIG.DAT") & DOS_ATTR_ARCHIVE, 0u);
}

// What Copy refuses, each leaving the source as it was and writing nothing: a
// file larger than the floppy's free space, the directory itself or the same
// folder under another drive letter, a destination that is no directory (the
// dialog stays open until Esc).
TEST_F(FileManagerRun, CopyRefusals) {
  put("work/HUGE.DAT", std::string(1500000, 'h'));
  struct Case {
    const char* keys;
    const char* status;
  } cases[] = {
      {"H c \"A:\\\" Enter dump", "Not enough free space on destination drive"},
      {"R c \"C:\\WORK\" Enter dump", "File cannot be copied to itself"},
      {"R c \"E:\\\" Enter dump", "File cannot be copied to itself"},
      {"R c \"C:\\NOPE\" Enter dump Esc dump", "Invalid destination"},
  };
  for (const Case& c : cases) {
    auto s = run(c.keys);
    ASSERT_GE(s.size(), 1u) << c.keys;
    EXPECT_EQ(s[0].status(), c.status) << c.keys;
    EXPECT_EQ(read_file(host("work/README.TXT")), "read me\r\n") << c.keys;
  }
  EXPECT_FALSE(file_exists(host("fa/HUGE.DAT")));
  EXPECT_FALSE(file_exists(host("NOPE/README.TXT")));
}

// Move: onto another drive it copies and deletes after "Delete NAME?"; a file
// that cannot be deleted stays in both places; on one drive it renames without
// a question; tagged files go after "Move tagged files?" with no question each.
TEST_F(FileManagerRun, MovesAcrossDrivesAndWithinOne) {
  auto s = run("R m \"A:\\\" Enter dump \"Y\" dump");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_TRUE(s[0].shows("Delete README.TXT?"));
  EXPECT_FALSE(file_exists(host("work/README.TXT")));
  EXPECT_EQ(read_file(host("fa/README.TXT")), "read me\r\n");
  EXPECT_EQ(s[1].entries(), (std::vector<std::string>{"\x18..",
                                                      "\x19"
                                                      "EMPTY",
                                                      "\x19SUB", "BIG     .DAT"}));

  put("work/LOCKED.TXT", "locked\r\n");
  dos();
  ASSERT_EQ(dos_set_attr("C:\\WORK\\LOCKED.TXT", DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE), DOS_OK);
  s = run("L m \"B:\\\" Enter \"Y\" dump");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].status(), "File not deleted");
  EXPECT_TRUE(file_exists(host("work/LOCKED.TXT")));
  EXPECT_EQ(read_file(host("fb/LOCKED.TXT")), "locked\r\n");

  s = run("B m \"C:\\WORK\\SUB\" Enter dump");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_FALSE(s[0].shows("Delete BIG.DAT?"));
  EXPECT_FALSE(file_exists(host("work/BIG.DAT")));
  EXPECT_EQ(read_file(host("work/SUB/BIG.DAT")), std::string(3000, 'b'));

  put("work/ONE.TXT", "1");
  put("work/TWO.TXT", "22");
  s = run("O Space T Space m dump \"Y\" \"B:\\\" Enter dump");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_TRUE(s[0].shows("Move tagged files?"));
  EXPECT_FALSE(s[1].shows("Delete ONE.TXT?"));
  EXPECT_FALSE(file_exists(host("work/ONE.TXT")));
  EXPECT_FALSE(file_exists(host("work/TWO.TXT")));
  EXPECT_EQ(read_file(host("fb/TWO.TXT")), "22");
  EXPECT_TRUE(file_exists(host("work/LOCKED.TXT")));  // not tagged: not moved
}

// Delete asks "Delete NAME?" for a single file; an empty directory goes without
// a question, one with files stays ("Could not remove directory"); tagged files
// go after one "Delete tagged files?".
TEST_F(FileManagerRun, DeletesAfterTheQuestion) {
  put("work/ONE.TXT", "1");
  put("work/TWO.TXT", "22");
  auto s = run("R d dump \"N\" dump R d \"Y\" dump");
  ASSERT_EQ(s.size(), 3u);
  EXPECT_TRUE(s[0].shows("Delete README.TXT?"));
  EXPECT_TRUE(s[1].shows("README  .TXT"));
  EXPECT_FALSE(s[2].shows("README  .TXT"));
  EXPECT_FALSE(file_exists(host("work/README.TXT")));

  s = run("Right d dump d dump");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_FALSE(
      s[0].shows("\x19"
                 "EMPTY"));
  EXPECT_EQ(s[1].status(), "Could not remove directory");
  EXPECT_TRUE(file_exists(host("work/SUB/INNER.TXT")));

  s = run("O Space T Space d dump \"Y\" dump");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_TRUE(s[0].shows("Delete tagged files?"));
  EXPECT_EQ(s[1].entries(), (std::vector<std::string>{"\x18..", "\x19SUB", "BIG     .DAT"}));
  EXPECT_EQ(s[1].header().find("Tagged:       0"), 49u - 0u);
}

// 501 files: 500 entries (the parent is one of them) and the message; the
// rest is not shown.
TEST_F(FileManagerRun, FiveHundredEntries) {
  ::mkdir(host("work/MANY").c_str(), 0755);
  for (int i = 1; i <= 501; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "work/MANY/F%04d.DAT", i);
    write_file(host(name), "");
  }
  auto s = run("Right Right Enter dump End dump");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].status(), "Maximum directory size 500 entries");
  EXPECT_EQ(s[0].header().substr(0, 24), "Directory : C:\\WORK\\MANY");
  EXPECT_EQ(s[1].entries().back(), "F0499   .DAT");
  EXPECT_FALSE(s[1].shows("F0500"));
}

// A directory that cannot be read: the list stays empty and the path prompt
// opens by itself; Esc there goes back to the current directory. A drive that
// is not ready asks Retry or Cancel; Cancel says so. An empty root shows
// "<EMPTY>", where Enter reads it again and other commands are refused.
TEST_F(FileManagerRun, DirectoriesThatCannotBeRead) {
  auto s = run("Alt-P \"C:\\NOPE\" Enter dump Esc dump");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].status(), "Choose Drive:[\\Directory]");
  EXPECT_TRUE(s[0].entries().empty());
  EXPECT_EQ(s[1].header().substr(0, 19), "Directory : C:\\WORK");
  EXPECT_EQ(s[1].entries().size(), 5u);

  s = run("Alt-P \"D:\\\" Enter dump \"C\" dump Esc dump");
  ASSERT_EQ(s.size(), 3u);
  EXPECT_TRUE(s[0].shows("Drive not ready")) << s[0].status();
  EXPECT_EQ(s[1].status(), "Choose Drive:[\\Directory]");
  EXPECT_EQ(s[2].header().substr(0, 19), "Directory : C:\\WORK");

  s = run("Alt-P \"A:\" Enter dump c dump Enter dump");
  ASSERT_EQ(s.size(), 3u);
  EXPECT_TRUE(s[0].shows("<EMPTY>"));
  EXPECT_EQ(s[1].status(), "Invalid option");
  EXPECT_TRUE(s[2].shows("<EMPTY>"));
  EXPECT_EQ(s[2].header().substr(0, 15), "Directory : A:\\");
}

// Space toggles a tag, t tags and moves on, a directory refuses one; the total
// on row 1 follows; Alt-T tags every file, Alt-U none.
TEST_F(FileManagerRun, TagsAndTheTaggedBytes) {
  auto s =
      run("R Space dump Space dump B t t dump Home Right Right Space dump Alt-T dump Alt-U dump");
  ASSERT_EQ(s.size(), 6u);
  auto total = [](const Shot& x) { return Shot::trim(x.rows[1].substr(56, 8)); };
  EXPECT_EQ(total(s[0]), "9");
  EXPECT_TRUE(s[0].shows("README  .TXT\x04"));
  EXPECT_EQ(total(s[1]), "0");
  EXPECT_EQ(total(s[2]), "3009");  // BIG, then README after it
  EXPECT_EQ(s[3].status(), "File is a directory");
  EXPECT_EQ(total(s[3]), "3009");
  EXPECT_EQ(total(s[4]), "3009");
  EXPECT_TRUE(s[4].shows("BIG     .DAT\x04"));
  EXPECT_EQ(total(s[5]), "0");
  EXPECT_FALSE(s[5].shows("\x04"));
}

// Enter runs the Enter command, List at first: the file in the viewer. Tab opens
// the command panel; the choice lasts while the program runs (the next file
// manager's Enter deletes), Esc there keeps the command. A click on a command of
// the panel runs it as its letter does; a click on an entry is Enter on it.
TEST_F(FileManagerRun, EnterCommandAndTheCommandPanel) {
  auto s =
      run("R Enter dump Esc Tab dump Down Esc R Enter dump Esc Tab d R Enter dump \"N\" Esc Ctrl-M "
          "R Enter dump \"N\"");
  ASSERT_EQ(s.size(), 5u);
  EXPECT_TRUE(s[0].shows(" C:\\WORK\\README.TXT "));
  EXPECT_TRUE(s[0].shows("read me"));
  EXPECT_EQ(s[1].status(), "Choose 'Enter' command");
  EXPECT_TRUE(s[2].shows("read me"));  // Esc kept List
  EXPECT_TRUE(s[3].shows("Delete README.TXT?"));
  EXPECT_TRUE(s[4].shows("Delete README.TXT?"));  // kept for the next time
  EXPECT_TRUE(file_exists(host("work/README.TXT")));

  // List/Tag: the viewer zoomed, in its tag mode.
  s = run("R g dump Esc Esc");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].status(), "Tag mode - select files");

  // Rows 6 on: List, List/Tag, Copy ... (the panel from column 59).
  s = run("R Click(8,62) dump Esc Click(6,70) dump Esc Click(4,24) dump", " Esc Esc Ctrl-Q \"Y\"",
          true);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_TRUE(s[0].shows(" Directory ")) << "Copy's dialog";
  EXPECT_TRUE(s[1].shows("read me")) << "List";
  // Enter on the directory EMPTY.
  EXPECT_EQ(s[2].header().substr(0, 25), "Directory : C:\\WORK\\EMPTY");
  EXPECT_FALSE(s[2].shows("README"));
}

// Enter on a directory goes into it; on ".." back up, with the bar on the
// directory just left (so Enter goes into it again). p offers the configured
// directories (work, download, archive, ...) and goes to the one chosen.
TEST_F(FileManagerRun, DirectoriesUpAndDown) {
  auto s = run("Right Right Enter dump Enter dump Enter dump p dump Down Down Enter dump");
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[0].header().substr(0, 23), "Directory : C:\\WORK\\SUB");
  EXPECT_EQ(s[0].entries(), (std::vector<std::string>{"\x18..", "INNER   .TXT"}));
  EXPECT_EQ(s[1].header().substr(0, 20), "Directory : C:\\WORK ");
  EXPECT_EQ(s[2].header().substr(0, 23), "Directory : C:\\WORK\\SUB");
  EXPECT_EQ(s[3].status(), "Choose a directory");
  EXPECT_TRUE(s[3].shows("C:\\DOWNLOAD"));
  EXPECT_EQ(s[4].header().substr(0, 23), "Directory : C:\\ARCHIVE ");
}

// s and r clear and set the archive bit of the file under the bar, or of every
// tagged file (which the re-read shows in lower and upper case).
TEST_F(FileManagerRun, ArchiveAttribute) {
  auto s = run("R s dump r dump B Space R Space s dump");
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].entries().back(), "readme  .txt");
  EXPECT_EQ(s[1].entries().back(), "README  .TXT");
  EXPECT_EQ(s[2].entries(), (std::vector<std::string>{"\x18..",
                                                      "\x19"
                                                      "EMPTY",
                                                      "\x19SUB", "big     .dat", "readme  .txt"}));
  EXPECT_EQ(attr("C:\\WORK\\BIG.DAT") & DOS_ATTR_ARCHIVE, 0u);
}

// F1 shows the file manager's help, and in the command panel the panel's.
TEST_F(FileManagerRun, HelpOfTheScreenAndThePanel) {
  auto s = run("F1 dump Esc Tab F1 dump Esc Esc");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_TRUE(s[0].shows("FILE MANAGER SCREEN"));
  EXPECT_TRUE(s[1].shows("ENTER COMMAND PANEL"));
}

// Sort by Size: the parent, the directories, then the files from the smallest;
// y shows sizes and dates. With Caps Lock on, Shift and a letter still moves to
// that letter and the plain letter is still the command.
TEST_F(FileManagerRun, SortOrderDisplayTypeAndCapsLock) {
  put("work/ZERO.TXT", "");
  auto s = run("o dump Down Down Down Enter y dump y CapsLock Shift-Z l dump Esc CapsLock");
  ASSERT_EQ(s.size(), 3u);
  EXPECT_TRUE(s[0].shows("Extension"));
  EXPECT_EQ(s[1].lines(), (std::vector<std::string>{"\x18..",
                                                    "\x19"
                                                    "EMPTY",
                                                    "\x19SUB", "ZERO    .TXT         0 03-07-94",
                                                    "README  .TXT         9 03-07-94",
                                                    "BIG     .DAT      3000 03-07-94"}));
  EXPECT_TRUE(s[2].shows(" C:\\WORK\\ZERO.TXT "));
}

// eXtract unpacks a real archive of each type with the helper for it into the
// work directory, into a directory of the archive's name, which the list then
// shows; a file that is no archive is refused and leaves no directory.
TEST_F(FileManagerRun, ExtractsRealArchives) {
  for (const char* a : {"ZLL117.ZIP", "DISKINFO.LZH", "PP.ARC"})
    write_file(host("work/") + a, read_file(kArchives + a));
  write_file(host("work/T.ARJ"), read_file(kArchives + "t.arj"));
  auto s = run("Z x D x P x T x R x dump");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].status(), "Invalid archive type");
  EXPECT_TRUE(file_exists(host("work/ZLL117/LIBRARY.DOC")));
  EXPECT_TRUE(file_exists(host("work/DISKINFO/MB-DSK.INF")));
  EXPECT_TRUE(file_exists(host("work/PP/PP.COM")));
  EXPECT_EQ(read_file(host("work/T/T/T.TXT")).size(), 2u);  // a directory kept from the archive
  EXPECT_FALSE(file_exists(host("work/README")));
  for (const char* d : {"\x19"
                        "DISKINFO",
                        "\x19PP", "\x19T", "\x19ZLL117"})
    EXPECT_TRUE(s[0].shows(d)) << d + 1;
}

// Catalog Floppy catalogues the disk in the drive chosen ("Select Drive").
TEST_F(FileManagerRun, CataloguesAFloppy) {
  put("fa/GAME.ZIP", read_file(kArchives + "ZLL117.ZIP"));
  put("fa/NOTES.TXT", "notes\r\n");
  dos();
  ASSERT_EQ(dos_set_label(1, "FMDISK"), DOS_OK);
  auto s = run("f dump Enter dump");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_TRUE(s[0].shows("Select Drive"));
  EXPECT_EQ(s[1].status(), "Catalog update complete");
  EXPECT_TRUE(s[1].shows("Action Command"));  // back in the file manager

  DriveTable t;
  drives_default(home, &t);
  ASSERT_EQ(dos_install_drives(t), 0);
  ASSERT_EQ(db_init(8, 2048), 1);
  std::vector<long> n;
  for (const char* base : {"C:\\CATALOG\\QUCAT", "C:\\CATALOG\\QUVOL"}) {
    Database* db = db_open(base);
    n.push_back(db ? tables_record_count(db) : -1);
  }
  db_shutdown();
  EXPECT_EQ(n, (std::vector<long>{2, 1}));
}

// View File with `viewer_mode` N: the viewer's output in the text viewer, the
// capture file gone afterwards; a viewer that cannot run says so. With Y the
// viewer runs full-screen with the file.
TEST_F(FileManagerRun, ViewsThroughTheViewerProgram) {
  write_file(host("viewer/VIEW.BAT"),
             "echo \"viewer saw $(basename \"$1\")\"\ncat \"$1\"\necho \"$1\" > \"$(dirname "
             "\"$0\")/seen.txt\"\n");
  set("viewer_name", "VIEW.BAT");
  set("viewer_mode", "N");
  auto s = run("R v dump");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_TRUE(s[0].shows("viewer saw README.TXT"));
  EXPECT_TRUE(s[0].shows("read me"));
  EXPECT_TRUE(s[0].shows(" C:\\WORK\\README.TXT "));
  EXPECT_FALSE(file_exists(host("work/QuccQucc.ZID")));

  set("viewer_name", "NOVIEWER");
  s = run("R v dump");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].status(), "Viewer not found, or invalid archive");

  set("viewer_name", "VIEW.BAT");
  set("viewer_mode", "Y");
  ::remove(host("viewer/seen.txt").c_str());
  s = run("B v Space dump");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_NE(read_file(host("viewer/seen.txt")).find("BIG.DAT"), std::string::npos);
  EXPECT_TRUE(s[0].shows("Action Command"));
}

}  // namespace
