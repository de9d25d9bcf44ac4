// 8.3 names, aliases, file searches and attributes over a real host tree, and
// over a disk image where the behaviour is the drive kind's.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <sys/xattr.h>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_hostdir.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_volume.h"
#include "tests/platform/dos/dos_fixture.h"

namespace {

struct Found {
  std::string name;
  unsigned attr;
};

std::vector<Found> search(const char* filespec, unsigned attr) {
  std::vector<Found> out;
  DosFind f;
  int rc = dos_find_first(filespec, attr, &f);
  while (rc == DOS_OK) {
    out.push_back({f.name, f.attr});
    rc = dos_find_next(&f);
  }
  return out;
}

std::string names(const std::vector<Found>& v) {
  std::string s;
  for (const Found& f : v) s += (s.empty() ? "" : " ") + f.name;
  return s;
}

TEST(DosNames, WildcardMatchTable) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "README", true},       {"*.*", "A.B", true},         {"*", "README", true},
      {"*", "READ.ME", false},       {"A*.B?", "ABC.B", true},     {"A*.B?", "ABC.BX", true},
      {"A*.B?", "ABC.BXY", false},   {"A*.B?", "XBC.BX", false},   {"?.TXT", "A.TXT", true},
      {"??.TXT", "A.TXT", true},     {"*.TXT", "a.txt", true},     {"FILE*.DB", "FILES.DB", true},
      {"*.", "NOEXT", true},         {"*.", "EXT.X", false},       {"*.*", "..", true},
  };
  for (const Case& c : cases) {
    char p[11], n[11];
    ASSERT_TRUE(dos_pattern_to_fcb(c.pattern, p)) << c.pattern;
    DosName up;
    ASSERT_TRUE(dos_normalize_component(c.name, false, &up));
    dos_name_to_fcb(up.data(), n);
    EXPECT_EQ(dos_fcb_match(p, n), c.match) << c.pattern << " vs " << c.name;
  }
}

TEST(DosNames, AliasesFollowSortedHostNames) {
  std::vector<std::string> host = {"README.TXT", "a.b.c", "long name 2.text", "long name.text",
                                   "readme.txt", "r\xC3\xA9sum\xC3\xA9.txt", ".profile", "LONGNA~1.TEX"};
  std::sort(host.begin(), host.end());
  std::vector<DosName> dos;
  dos_assign_names(host, &dos);
  std::map<std::string, std::string> m;
  for (size_t i = 0; i < host.size(); ++i) m[host[i]] = dos[i].data();
  EXPECT_EQ(m["README.TXT"], "README.TXT");
  EXPECT_EQ(m["readme.txt"], "README~1.TXT");  // the upper-case twin came first
  EXPECT_EQ(m["LONGNA~1.TEX"], "LONGNA~1.TEX");  // real 8.3 names win over aliases
  EXPECT_EQ(m["long name 2.text"], "LONGNA~2.TEX");
  EXPECT_EQ(m["long name.text"], "LONGNA~3.TEX");
  EXPECT_EQ(m["a.b.c"], "AB~1.C");
  EXPECT_EQ(m["r\xC3\xA9sum\xC3\xA9.txt"], "R_SUM_~1.TXT");
  EXPECT_EQ(m[".profile"], "PROFIL~1");
  std::set<std::string> unique;
  for (const DosName& n : dos) unique.insert(n.data());
  EXPECT_EQ(unique.size(), host.size());
}

TEST(DosNames, TenOrMoreAliasesShortenTheBasis) {
  std::vector<std::string> host;
  for (int i = 0; i < 12; ++i) host.push_back("verylongname" + std::to_string(100 + i) + ".txt");
  std::sort(host.begin(), host.end());
  std::vector<DosName> dos;
  dos_assign_names(host, &dos);
  EXPECT_STREQ(dos[8].data(), "VERYLO~9.TXT");
  EXPECT_STREQ(dos[9].data(), "VERYL~10.TXT");
}

class DosSearch : public DosTree {};
class DosKindSearch : public DosKinds {};

TEST_F(DosSearch, AliasesAreStableAndResolveBack) {
  host_write("long name.text", "L");
  host_write("other long.doc", "O");
  host_write("SHORT.TXT", "S");
  std::string first = names(search("*.*", 0));
  EXPECT_EQ(first, "SHORT.TXT LONGNA~1.TEX OTHERL~1.DOC");  // byte order of the host names
  // Reopening the drive table and forgetting every cached map gives the same aliases.
  DriveTable t;
  drives_default(root, &t);
  dos_install_drives(t);
  hostdir_forget_names();
  EXPECT_EQ(names(search("*.*", 0)), first);
  int h = -1;
  ASSERT_EQ(dos_open("longna~1.tex", DOS_READ, &h), DOS_OK);
  char c = 0;
  size_t done = 0;
  ASSERT_EQ(dos_read(h, &c, 1, &done), DOS_OK);
  EXPECT_EQ(c, 'L');
  dos_close(h);
  // A file created meanwhile in the directory is seen at once.
  ASSERT_EQ(dos_create("NEW.TXT", 0, 0, &h), DOS_OK);
  dos_close(h);
  EXPECT_EQ(names(search("*.TXT", 0)), "NEW.TXT SHORT.TXT");
}

// Stands for a new run of the program over the same drive table.
void new_run(DosTree* tree) {
  tree->install_c();
  hostdir_forget_names();
}

TEST_F(DosSearch, AliasesStayWithTheirFilesWhileOthersChange) {
  host_write("long name one.txt", "one");
  host_write("long name two.txt", "two");
  host_write("long name three.txt", "three");
  // Byte order: one, three, two.
  EXPECT_EQ(names(search("*.*", 0)), "LONGNA~1.TXT LONGNA~2.TXT LONGNA~3.TXT");
  ASSERT_EQ(dos_delete("LONGNA~1.TXT"), DOS_OK);
  ASSERT_EQ(dos_delete("LONGNA~2.TXT"), DOS_OK);
  EXPECT_FALSE(host_exists("long name three.txt"));
  EXPECT_TRUE(host_exists("long name two.txt"));
  EXPECT_EQ(names(search("*.*", 0)), "LONGNA~3.TXT");

  // Files added, renamed and removed beside it leave its alias alone, and a new
  // file never takes an alias a file of the folder had earlier in this run.
  host_write("long name a.txt", "a");
  host_write("long name z.txt", "z");
  EXPECT_EQ(names(search("*.*", 0)), "LONGNA~4.TXT LONGNA~3.TXT LONGNA~5.TXT");
  ASSERT_EQ(::rename(host("long name a.txt").c_str(), host("long name b.txt").c_str()), 0);
  EXPECT_EQ(names(search("*.*", 0)), "LONGNA~6.TXT LONGNA~3.TXT LONGNA~5.TXT");
  ASSERT_EQ(dos_rename("LONGNA~5.TXT", "Short.Txt"), DOS_OK);
  host_write("LONGNA~1.TXT", "an 8.3 name made outside");  // was an alias: it gets one itself
  EXPECT_EQ(names(search("*.*", 0)), "LONGNA~7.TXT SHORT.TXT LONGNA~6.TXT LONGNA~3.TXT");
  // A file the program creates gets the name it gives, an alias of a gone file or not.
  ASSERT_EQ(dos_delete("LONGNA~7.TXT"), DOS_OK);
  int h = -1;
  ASSERT_EQ(dos_create("LONGNA~2.TXT", 0, 0, &h), DOS_OK);
  dos_close(h);
  EXPECT_EQ(names(search("LONGNA~2.TXT", 0)), "LONGNA~2.TXT");

  // The next run gives every file the name it had.
  std::string before = names(search("*.*", 0));
  new_run(this);
  EXPECT_EQ(names(search("*.*", 0)), before);
  host_write("long name c.txt", "c");
  host_write("long name 0.txt", "0");
  EXPECT_EQ(names(search("LONGNA~3.TXT", 0)), "LONGNA~3.TXT");
  int two = -1;
  ASSERT_EQ(dos_open("LONGNA~3.TXT", DOS_READ, &two), DOS_OK);
  char buf[8] = {};
  size_t done = 0;
  ASSERT_EQ(dos_read(two, buf, sizeof buf, &done), DOS_OK);
  EXPECT_EQ(std::string(buf, done), "two");
  dos_close(two);
}

TEST_F(DosSearch, NamesDifferingOnlyInCaseKeepTheirNames) {
  host_write("readme.txt", "lower");
  EXPECT_EQ(names(search("*.*", 0)), "README.TXT");
  host_write("README.TXT", "upper");  // first in byte order, but came second
  EXPECT_EQ(names(search("*.*", 0)), "README~1.TXT README.TXT");
  new_run(this);
  EXPECT_EQ(names(search("*.*", 0)), "README~1.TXT README.TXT");
  int h = -1;
  ASSERT_EQ(dos_open("README.TXT", DOS_READ, &h), DOS_OK);
  char buf[8] = {};
  size_t done = 0;
  ASSERT_EQ(dos_read(h, buf, sizeof buf, &done), DOS_OK);
  EXPECT_EQ(std::string(buf, done), "lower");
  dos_close(h);
}

TEST_P(DosKindSearch, FindLoopThatDeletesAsItGoesDeletesWhatItListed) {
  for (int i = 0; i < 12; ++i) host_write("report number " + std::to_string(i) + ".txt", std::string(static_cast<size_t>(i), 'x'));
  DosFind f;
  int deleted = 0;
  for (int rc = dos_find_first("*.TXT", 0, &f); rc == DOS_OK; rc = dos_find_next(&f)) {
    if (f.size % 2 != 0) continue;
    ASSERT_EQ(dos_delete(f.name), DOS_OK) << f.name;
    ++deleted;
  }
  EXPECT_EQ(deleted, 6);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(host_exists("report number " + std::to_string(i) + ".txt"), i % 2 == 1) << i;
}

TEST_F(DosSearch, NameStoreWrittenByHandOrDamagedNamesNoFileWrongly) {
  host_write("long name one.txt", "1");
  host_write("long name two.txt", "2");
  host_write("other file.doc", "3");
  host_write("OTHERF~1.DOC", "4");
  host_write("x\nl.txt", "5");
  struct Case {
    const char* store;
    const char* listing;  // OTHERF~1.DOC, one, two, other file.doc, x\nl.txt in byte order
  };
  const Case cases[] = {
      // No store: the names a first listing has always given.
      {"", "OTHERF~1.DOC LONGNA~1.TXT LONGNA~2.TXT OTHERF~2.DOC X_L~1.TXT"},
      // Kept aliases, an escaped host name; the alias of a file that is gone is
      // taken by no new file in this run.
      {"LONGNA~7.TXT long name one.txt\nLONGNA~1.TXT long name gone.txt\nX_L~4.TXT x%0Al.txt\n",
       "OTHERF~1.DOC LONGNA~7.TXT LONGNA~2.TXT OTHERF~2.DOC X_L~4.TXT"},
      // An alias that does not fit its host name, a name given twice, a second line for
      // one host name, a line cut short at the end of the file: all ignored.
      {"AUTOEXEC.BAT long name one.txt\nLONGNA~5.TXT long name two.txt\nLONGNA~5.TXT long name one.txt\n"
       "LONGNA~9.TXT long name two.txt\nOTHERF~4.DOC other file.doc",
       "OTHERF~1.DOC LONGNA~1.TXT LONGNA~5.TXT OTHERF~2.DOC X_L~1.TXT"},
      // A recorded alias wins over an 8.3 host name that came later; bad escapes,
      // control bytes and junk are ignored.
      {"OTHERF~1.DOC other file.doc\nLONGNA~2.TXT long name %zz.txt\n\x01\xff junk\n LONGNA~3.TXT x\n~ \n\n",
       "OTHERF~2.DOC LONGNA~1.TXT LONGNA~2.TXT OTHERF~1.DOC X_L~1.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.store);
    host_write(".quarn.names", c.store);
    new_run(this);
    std::vector<Found> found = search("*.*", 0);
    EXPECT_EQ(names(found), c.listing);
    std::set<std::string> unique;
    for (const Found& e : found) unique.insert(e.name);
    EXPECT_EQ(unique.size(), found.size());
  }
}

TEST_F(DosSearch, ReadOnlyDriveKeepsItsAliasesWhileTheProgramRuns) {
  host_mkdir("ro");
  host_write("ro/long name one.txt", "1");
  host_write("ro/long name two.txt", "2");
  DriveTable t;
  char err[200];
  ASSERT_EQ(drives_parse("A: ro readonly\nC: .\n", '\n', root, &t, err, sizeof err), 0) << err;
  dos_install_drives(t);
  hostdir_forget_names();
  EXPECT_EQ(names(search("A:\\*.*", 0)), "LONGNA~1.TXT LONGNA~2.TXT");
  ASSERT_EQ(::unlink(host("ro/long name one.txt").c_str()), 0);
  host_write("ro/long name a.txt", "a");
  EXPECT_EQ(names(search("A:\\*.*", 0)), "LONGNA~3.TXT LONGNA~2.TXT");
  EXPECT_FALSE(host_exists("ro/.quarn.names"));  // nothing is written to a write-protected drive
}

TEST_F(DosSearch, FolderThatTakesNoStoreKeepsItsAliasesWhileTheProgramRuns) {
  if (!as_ordinary_user([&] {
        host_mkdir("ro");
        host_write("ro/long name one.txt", "1");
        host_write("ro/long name two.txt", "2");
        ASSERT_EQ(::chmod(host("ro").c_str(), 0555), 0);
        EXPECT_EQ(names(search("RO\\*.*", 0)), "LONGNA~1.TXT LONGNA~2.TXT");
        ASSERT_EQ(::chmod(host("ro").c_str(), 0755), 0);
        ASSERT_EQ(::unlink(host("ro/long name one.txt").c_str()), 0);
        host_write("ro/long name a.txt", "a");
        ASSERT_EQ(::chmod(host("ro").c_str(), 0555), 0);
        EXPECT_EQ(names(search("RO\\*.*", 0)), "LONGNA~3.TXT LONGNA~2.TXT");
        EXPECT_FALSE(host_exists("ro/.quarn.names"));
        ASSERT_EQ(::chmod(host("ro").c_str(), 0755), 0);
      }))
    GTEST_SKIP() << "cannot drop privileges to the user nobody (65534) here";
}

TEST_P(DosKindSearch, AttributeMasksDotsAndLabel) {
  // Made in sorted order, so that a folder (sorted names) and a FAT directory
  // (the order of making) list them alike.
  host_write("ROOT.TXT", "");
  host_mkdir("SUB");
  host_write("SUB/.hidden", "");
  if (image()) {
    // A folder hides a dot name by itself; on a disk the attribute does it.
    EXPECT_EQ(fat_run({"mattrib", "-i", images_[""], "+h", "::/SUB/.hidden"}), 0);
  }
  host_write("SUB/A.TXT", "1");
  host_mkdir("SUB/INNER");
  host_write("SUB/SYS.BIN", "");
  ASSERT_EQ(dos_set_attr("SUB\\SYS.BIN", DOS_ATTR_SYSTEM), DOS_OK);
  ASSERT_EQ(dos_set_label(0, "MY DISK"), DOS_OK);

  EXPECT_EQ(names(search("SUB\\*.*", 0)), "A.TXT");
  EXPECT_EQ(names(search("SUB\\*.*", 0x10)), ". .. A.TXT INNER");
  EXPECT_EQ(names(search("SUB\\*.*", 0x16)), ". .. HIDDEN~1 A.TXT INNER SYS.BIN");
  EXPECT_EQ(names(search("*.*", 0x10)), "ROOT.TXT SUB");  // no dots in the root
  EXPECT_EQ(names(search("*.*", 0x08)), "MY DISK");        // the label alone
  EXPECT_EQ(names(search("*.*", 0x18)), "MY DISK ROOT.TXT SUB");
  EXPECT_EQ(names(search("SUB\\*.*", 0x08)), "");
  auto dirs = search("SUB\\*.*", 0x16);
  EXPECT_EQ(dirs[0].attr, DOS_ATTR_DIRECTORY);
  EXPECT_EQ(dirs[2].attr, DOS_ATTR_HIDDEN | DOS_ATTR_ARCHIVE);

  DosFind f;
  EXPECT_EQ(dos_find_first("NOPE.*", 0, &f), DOSERR_FILE_NOT_FOUND);
  EXPECT_EQ(dos_find_first("NODIR\\*.*", 0, &f), DOSERR_PATH_NOT_FOUND);
  ASSERT_EQ(dos_find_first("ROOT.TXT", 0, &f), DOS_OK);
  EXPECT_EQ(dos_find_next(&f), DOSERR_NO_MORE_FILES);
}

TEST_P(DosKindSearch, NestedSearchesKeepTheirPlace) {
  // A walk as the cataloguer does it: search directories, descend, come back.
  for (const char* d : {"D1", "D2", "D3"}) {
    host_mkdir(d);
    for (int i = 0; i < 20; ++i) host_write(std::string(d) + "/F" + std::to_string(i), "");
  }
  int files = 0, dirs = 0;
  DosFind outer;
  for (int rc = dos_find_first("*.*", 0x10, &outer); rc == DOS_OK; rc = dos_find_next(&outer)) {
    ++dirs;
    std::string filespec = std::string(outer.name) + "\\*.*";
    files += static_cast<int>(search(filespec.c_str(), 0).size());
  }
  EXPECT_EQ(dirs, 3);
  EXPECT_EQ(files, 60);
}

// Every file a walk of the tree meets, as the cataloguer walks it: directories
// first found, then descended into.
void walk(const std::string& dir, std::vector<std::string>* files, int depth) {
  ASSERT_LT(depth, 12) << dir;
  DosFind f;
  for (int rc = dos_find_first((dir + "\\*.*").c_str(), DOS_ATTR_DIRECTORY, &f); rc == DOS_OK; rc = dos_find_next(&f)) {
    std::string name = f.name;
    if (name == "." || name == "..") continue;
    if (f.attr & DOS_ATTR_DIRECTORY) {
      walk(dir + "\\" + name, files, depth + 1);
    } else {
      files->push_back(dir + "\\" + name);
    }
  }
}

TEST_F(DosSearch, SymbolicLinksStayInsideTheDrive) {
  char tmpl[] = "/tmp/dosout.XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string out = tmpl;
  struct RemoveAtEnd {
    std::string dir;
    ~RemoveAtEnd() {
      if (std::system(("rm -rf '" + dir + "'").c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir;
    }
  } remove_at_end{out};
  std::ofstream(out + "/SECRET.TXT") << "outside";
  host_mkdir("SUB");
  host_write("SUB/IN.TXT", "inside");
  host_write("FILE.TXT", "file");
  const std::pair<const char*, std::string> links[] = {
      {"ETCLINK", out},           {"OUTFILE.TXT", out + "/SECRET.TXT"},
      {"UPLINK", root + "/.."},   {"RELOUT", "../" + out.substr(out.rfind('/') + 1)},
      {"loop", "."},              {"SUB/BACK", ".."},
      {"SUB/SELF", "."},          {"INDIR", "SUB"},
      {"INFILE.TXT", "FILE.TXT"},
  };
  for (const auto& [name, target] : links) ASSERT_EQ(::symlink(target.c_str(), host(name).c_str()), 0) << name;

  // Links that lead out of the drive, or to a directory the path already passes
  // through, are not shown; links to other places inside it are followed.
  EXPECT_EQ(names(search("*.*", 0x16)), "FILE.TXT INDIR INFILE.TXT SUB");
  EXPECT_EQ(names(search("SUB\\*.*", 0x16)), ". .. IN.TXT");
  EXPECT_EQ(names(search("INDIR\\*.*", 0x16)), ". .. IN.TXT");
  std::vector<std::string> files;
  walk("C:", &files, 0);
  EXPECT_EQ(files, (std::vector<std::string>{"C:\\FILE.TXT", "C:\\INDIR\\IN.TXT", "C:\\INFILE.TXT", "C:\\SUB\\IN.TXT"}));
  int h = -1;
  ASSERT_EQ(dos_open("INDIR\\IN.TXT", DOS_READ, &h), DOS_OK);
  dos_close(h);

  // Nothing outside is read, made, changed or removed through them.
  char hp[4096];
  EXPECT_NE(dos_create("ETCLINK\\ESCAPED.TXT", 0, 0, &h), DOS_OK);
  EXPECT_NE(dos_mkdir("ETCLINK\\NEWDIR"), DOS_OK);
  EXPECT_NE(dos_open("OUTFILE.TXT", DOS_READ, &h), DOS_OK);
  EXPECT_NE(dos_create("OUTFILE.TXT", 0, 0, &h), DOS_OK);
  EXPECT_NE(dos_set_attr("OUTFILE.TXT", DOS_ATTR_READONLY | DOS_ATTR_HIDDEN), DOS_OK);
  EXPECT_NE(dos_set_attr("ETCLINK\\SECRET.TXT", DOS_ATTR_READONLY), DOS_OK);
  EXPECT_NE(dos_delete("ETCLINK\\SECRET.TXT"), DOS_OK);
  EXPECT_NE(dos_rename("FILE.TXT", "ETCLINK\\MOVED.TXT"), DOS_OK);
  EXPECT_NE(dos_rename("RELOUT\\SECRET.TXT", "STOLEN.TXT"), DOS_OK);
  EXPECT_NE(dos_chdir("ETCLINK"), DOS_OK);
  EXPECT_NE(dos_host_path("ETCLINK\\SECRET.TXT", hp, sizeof hp), DOS_OK);
  std::ifstream in(out + "/SECRET.TXT");
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "outside");
  struct stat st;
  ASSERT_EQ(::stat((out + "/SECRET.TXT").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  EXPECT_LT(::getxattr((out + "/SECRET.TXT").c_str(), "user.DOSATTRIB", hp, sizeof hp), 0);
  std::vector<std::string> outside;
  if (DIR* d = ::opendir(out.c_str())) {
    while (dirent* e = ::readdir(d)) outside.emplace_back(e->d_name);
    ::closedir(d);
  }
  std::sort(outside.begin(), outside.end());
  EXPECT_EQ(outside, (std::vector<std::string>{".", "..", "SECRET.TXT"}));
}

// The attribute tests run with attributes in extended attributes and in the
// folder store, each as the user running the tests and as an ordinary user
// (the tests run as root in CI, and root passes every permission check), and on
// a disk image, where they live in the directory entry.
struct AttrMode {
  bool store;
  bool ordinary;
  bool image = false;
};

class DosAttrs : public DosTree, public ::testing::WithParamInterface<AttrMode> {
 protected:
  void SetUp() override {
    if (GetParam().image) drive_kind = TestKind::Image;
    DosTree::SetUp();
    hostdir_force_attr_store(GetParam().store);
  }
  void TearDown() override {
    hostdir_force_attr_store(false);
    DosTree::TearDown();
  }
  // Runs body as the mode says; false when it cannot run as an ordinary user.
  bool run(const std::function<void()>& body) {
    if (!GetParam().ordinary) {
      body();
      return true;
    }
    return as_ordinary_user(body);
  }
};

constexpr const char* kNoOrdinaryUser = "cannot drop privileges to the user nobody (65534) here";

TEST_P(DosAttrs, StoredAndReadBack) {
  if (!run([&] {
    host_write("F.TXT", "");
    host_write(".dot", "");
    unsigned a = 0;
    ASSERT_EQ(dos_get_attr("F.TXT", &a), DOS_OK);
    EXPECT_EQ(a, DOS_ATTR_ARCHIVE);  // the default
    ASSERT_EQ(dos_get_attr("DOT~1", &a), DOS_OK);
    EXPECT_EQ(a, DOS_ATTR_ARCHIVE | (image() ? 0u : unsigned{DOS_ATTR_HIDDEN}));  // a folder hides dot names

    ASSERT_EQ(dos_set_attr("F.TXT", DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_READONLY), DOS_OK);
    ASSERT_EQ(dos_get_attr("f.txt", &a), DOS_OK);
    EXPECT_EQ(a, DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_READONLY);
    struct stat st;
    if (image()) {
      EXPECT_EQ(fat_attr_letters(images_[""], "F.TXT"), "SHR");  // the entry's byte, as mattrib sees it
    } else {
      ::stat(host("F.TXT").c_str(), &st);
      EXPECT_EQ(st.st_mode & 0222, 0u);  // read-only is the host permission
      char x[32] = {};
      ssize_t n = ::getxattr(host("F.TXT").c_str(), "user.DOSATTRIB", x, sizeof x - 1);
      if (GetParam().store) {
        EXPECT_LT(n, 0);
        EXPECT_NE(host_read(".quarn.attr").find("06 F.TXT"), std::string::npos);
        EXPECT_EQ(names(search("*.*", 0x16)), "DOT~1 F.TXT");  // the store stays unseen
      } else {
        EXPECT_STREQ(x, "0x6");
      }
    }
    int h = -1;
    EXPECT_EQ(dos_open("F.TXT", DOS_WRITE, &h), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_delete("F.TXT"), DOSERR_ACCESS_DENIED);
    // Clearing read-only and writing sets the archive bit again.
    ASSERT_EQ(dos_set_attr("F.TXT", 0), DOS_OK);
    ASSERT_EQ(dos_open("F.TXT", DOS_WRITE, &h), DOS_OK);
    size_t done = 0;
    dos_write(h, "x", 1, &done);
    dos_close(h);
    ASSERT_EQ(dos_get_attr("F.TXT", &a), DOS_OK);
    EXPECT_EQ(a, DOS_ATTR_ARCHIVE);
    // Attributes follow a rename and go with a delete.
    ASSERT_EQ(dos_set_attr("F.TXT", DOS_ATTR_HIDDEN), DOS_OK);
    host_mkdir("D");
    ASSERT_EQ(dos_rename("F.TXT", "D\\G.TXT"), DOS_OK);
    ASSERT_EQ(dos_get_attr("D\\G.TXT", &a), DOS_OK);
    EXPECT_EQ(a, DOS_ATTR_HIDDEN);
    ASSERT_EQ(dos_delete("D\\G.TXT"), DOS_OK);
    ASSERT_EQ(dos_create("D\\G.TXT", 0, 0, &h), DOS_OK);
    dos_close(h);
    ASSERT_EQ(dos_get_attr("D\\G.TXT", &a), DOS_OK);
    EXPECT_EQ(a, DOS_ATTR_ARCHIVE);
    // A read-only directory keeps taking files; its host permission is untouched.
    ASSERT_EQ(dos_set_attr("D", DOS_ATTR_READONLY | DOS_ATTR_HIDDEN), DOS_OK);
    ASSERT_EQ(dos_get_attr("D", &a), DOS_OK);
    EXPECT_EQ(a, DOS_ATTR_DIRECTORY | DOS_ATTR_READONLY | DOS_ATTR_HIDDEN);
    if (!image()) {
      ::stat(host("D").c_str(), &st);
      EXPECT_NE(st.st_mode & S_IWUSR, 0u);
    }
    ASSERT_EQ(dos_create("D\\H.TXT", 0, 0, &h), DOS_OK);
    dos_close(h);
  }))
    GTEST_SKIP() << kNoOrdinaryUser;
}

TEST_P(DosAttrs, ChangesToReadOnlyFilesAreWholeOrNotMade) {
  if (!run([&] {
    const unsigned RO = DOS_ATTR_READONLY, H = DOS_ATTR_HIDDEN, S = DOS_ATTR_SYSTEM, A = DOS_ATTR_ARCHIVE;
    host_write("R.TXT", "");
    unsigned a = 0;
    struct Step {
      unsigned set;
      bool writable;
    } steps[] = {{RO, false}, {RO | H, false}, {RO | H | S | A, false}, {H, true}, {RO | S, false}, {A, true}};
    for (const Step& step : steps) {
      SCOPED_TRACE(step.set);
      EXPECT_EQ(dos_set_attr("R.TXT", step.set), DOS_OK);
      ASSERT_EQ(dos_get_attr("R.TXT", &a), DOS_OK);
      EXPECT_EQ(a, step.set);
      int h = -1;
      EXPECT_EQ(dos_open("R.TXT", DOS_WRITE, &h), step.writable ? DOS_OK : DOSERR_ACCESS_DENIED);
      if (h >= 0) dos_close(h);
      if (image()) continue;
      struct stat st;
      ASSERT_EQ(::stat(host("R.TXT").c_str(), &st), 0);
      EXPECT_EQ((st.st_mode & S_IWUSR) != 0, step.writable);
    }
    if (::geteuid() == 0 || image()) return;  // root writes into a folder without write permission
    // In a folder that takes no new store: what cannot be stored is not changed.
    host_mkdir("LOCKED");
    host_write("LOCKED/P.TXT", "");
    host_write("LOCKED/Q.TXT", "");
    ASSERT_EQ(dos_set_attr("LOCKED\\Q.TXT", RO | H), DOS_OK);
    ASSERT_EQ(::chmod(host("LOCKED").c_str(), 0555), 0);
    const bool store = GetParam().store;
    EXPECT_EQ(dos_set_attr("LOCKED\\P.TXT", RO | H), store ? DOSERR_ACCESS_DENIED : DOS_OK);
    ASSERT_EQ(dos_get_attr("LOCKED\\P.TXT", &a), DOS_OK);
    EXPECT_EQ(a, store ? A : RO | H);
    EXPECT_EQ(dos_set_attr("LOCKED\\Q.TXT", RO | H | S), DOSERR_ACCESS_DENIED);
    ASSERT_EQ(dos_get_attr("LOCKED\\Q.TXT", &a), DOS_OK);
    EXPECT_EQ(a, RO | H);
    EXPECT_EQ(dos_set_attr("LOCKED\\Q.TXT", A), store ? DOSERR_ACCESS_DENIED : DOS_OK);
    ASSERT_EQ(dos_get_attr("LOCKED\\Q.TXT", &a), DOS_OK);
    EXPECT_EQ(a, store ? RO | H : A);
    ASSERT_EQ(::chmod(host("LOCKED").c_str(), 0755), 0);
  }))
    GTEST_SKIP() << kNoOrdinaryUser;
}

// Packed dates and times DOS would store as they are, valid or not, read back as
// they were given, in this run and the next, until the file is written again.
TEST_P(DosAttrs, InvalidPackedTimesAreKeptAsGiven) {
  if (!run([&] {
    const uint16_t noon = 12 << 11, day = ((1994 - 1980) << 9) | (7 << 5) | 14;
    struct Case {
      uint16_t time, date;
    } cases[] = {
        {noon, ((1994 - 1980) << 9) | (13 << 5) | 1},  // month 13
        {noon, ((1994 - 1980) << 9) | (0 << 5) | 1},   // month 0
        {noon, ((1994 - 1980) << 9) | (2 << 5) | 30},  // 30 February
        {noon, ((1994 - 1980) << 9) | (1 << 5) | 0},   // day 0
        {(12 << 11) | (30 << 5) | 30, day},             // second 60
        {(12 << 11) | (60 << 5), day},                  // minute 60
        {24 << 11, day},                                // hour 24
        {0xFFFF, 0xFFFF},
        {(13 << 11) | (45 << 5) | 15, day},             // a valid one
    };
    auto name = [](size_t i) { return "T" + std::to_string(i) + ".TXT"; };
    for (size_t i = 0; i < std::size(cases); ++i) {
      int h = -1;
      ASSERT_EQ(dos_create(name(i).c_str(), i == 1 ? unsigned{DOS_ATTR_READONLY} : 0u, 0, &h), DOS_OK);
      ASSERT_EQ(dos_set_ftime(h, cases[i].time, cases[i].date), DOS_OK) << i;
      uint16_t t = 0, d = 0;
      ASSERT_EQ(dos_get_ftime(h, &t, &d), DOS_OK);
      EXPECT_EQ(t, cases[i].time) << i;
      EXPECT_EQ(d, cases[i].date) << i;
      dos_close(h);
    }
    for (int pass = 0; pass < 2; ++pass) {
      for (size_t i = 0; i < std::size(cases); ++i) {
        DosFind f;
        ASSERT_EQ(dos_find_first(name(i).c_str(), 0, &f), DOS_OK);
        EXPECT_EQ(f.time, cases[i].time) << i << " pass " << pass;
        EXPECT_EQ(f.date, cases[i].date) << i << " pass " << pass;
        int h = -1;
        ASSERT_EQ(dos_open(name(i).c_str(), DOS_READ, &h), DOS_OK);
        uint16_t t = 0, d = 0;
        ASSERT_EQ(dos_get_ftime(h, &t, &d), DOS_OK);
        EXPECT_EQ(t, cases[i].time) << i;
        EXPECT_EQ(d, cases[i].date) << i;
        dos_close(h);
      }
      new_run(this);
    }
    // Written again, a file shows its host time.
    int h = -1;
    ASSERT_EQ(dos_open(name(0).c_str(), DOS_WRITE, &h), DOS_OK);
    size_t done = 0;
    ASSERT_EQ(dos_write(h, "x", 1, &done), DOS_OK);
    dos_close(h);
    DosFind f;
    ASSERT_EQ(dos_find_first(name(0).c_str(), 0, &f), DOS_OK);
    EXPECT_NE(f.date, cases[0].date);
    EXPECT_GE(f.date >> 9, 2024 - 1980);
  }))
    GTEST_SKIP() << kNoOrdinaryUser;
}

INSTANTIATE_TEST_SUITE_P(XattrOrStore, DosAttrs,
                         ::testing::Values(AttrMode{false, false}, AttrMode{true, false}, AttrMode{false, true},
                                           AttrMode{true, true}, AttrMode{false, false, true}),
                         [](const ::testing::TestParamInfo<AttrMode>& p) {
                           if (p.param.image) return std::string("Image");
                           return std::string(p.param.store ? "Store" : "Xattr") + (p.param.ordinary ? "AsUser" : "");
                         });

TEST_P(DosKindSearch, FileTimesInPackedLocalTime) {
  int h = -1;
  ASSERT_EQ(dos_create("T.TXT", 0, 0, &h), DOS_OK);
  uint16_t time = (13 << 11) | (45 << 5) | (30 / 2), date = ((1994 - 1980) << 9) | (7 << 5) | 14;
  ASSERT_EQ(dos_set_ftime(h, time, date), DOS_OK);
  dos_close(h);
  DosFind f;
  ASSERT_EQ(dos_find_first("T.TXT", 0, &f), DOS_OK);
  EXPECT_EQ(f.time, time);
  EXPECT_EQ(f.date, date);
  ASSERT_EQ(dos_open("T.TXT", DOS_READ, &h), DOS_OK);
  uint16_t t2 = 0, d2 = 0;
  ASSERT_EQ(dos_get_ftime(h, &t2, &d2), DOS_OK);
  EXPECT_EQ(t2, time);
  EXPECT_EQ(d2, date);
  dos_close(h);
}

TEST_P(DosKindSearch, DirectoriesRenameDelete) {
  ASSERT_EQ(dos_mkdir("NEWDIR"), DOS_OK);
  EXPECT_EQ(dos_mkdir("newdir"), DOSERR_ACCESS_DENIED);
  EXPECT_EQ(dos_mkdir("NO\\SUCH"), DOSERR_PATH_NOT_FOUND);
  host_write("NEWDIR/F.TXT", "");
  EXPECT_EQ(dos_rmdir("NEWDIR"), DOSERR_ACCESS_DENIED);  // not empty
  ASSERT_EQ(dos_chdir("NEWDIR"), DOS_OK);
  EXPECT_EQ(dos_rmdir("\\NEWDIR"), DOSERR_CURRENT_DIR);
  ASSERT_EQ(dos_chdir("\\"), DOS_OK);
  host_write("OTHER.TXT", "");
  EXPECT_EQ(dos_rename("OTHER.TXT", "NEWDIR\\F.TXT"), DOSERR_ACCESS_DENIED);  // target exists
  EXPECT_EQ(dos_rename("MISSING.TXT", "X.TXT"), DOSERR_FILE_NOT_FOUND);
  EXPECT_EQ(dos_rename("OTHER.TXT", "D:\\X.TXT"), DOSERR_BAD_DRIVE);
  ASSERT_EQ(dos_rename("OTHER.TXT", "NEWDIR\\Moved.Txt"), DOS_OK);
  EXPECT_TRUE(host_exists("NEWDIR/Moved.Txt"));
  EXPECT_EQ(dos_delete("NEWDIR\\F.TXT"), DOS_OK);
  EXPECT_EQ(dos_delete("NEWDIR\\F.TXT"), DOSERR_FILE_NOT_FOUND);
  EXPECT_EQ(dos_delete("NEWDIR"), DOSERR_ACCESS_DENIED);
  EXPECT_EQ(dos_delete("NEWDIR\\MOVED.TXT"), DOS_OK);
  EXPECT_EQ(dos_rmdir("NEWDIR"), DOS_OK);
  EXPECT_FALSE(host_exists("NEWDIR"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, DosKindSearch, kDriveKinds, drive_kind_name);

}  // namespace
