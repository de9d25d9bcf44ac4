// 8.3 names, aliases, file searches and attributes over a real host tree.
#include <gtest/gtest.h>

#include <algorithm>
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

TEST_F(DosSearch, AttributeMasksDotsAndLabel) {
  host_mkdir("SUB");
  host_mkdir("SUB/INNER");
  host_write("SUB/A.TXT", "1");
  host_write("SUB/.hidden", "");
  host_write("SUB/SYS.BIN", "");
  ASSERT_EQ(dos_set_attr("SUB\\SYS.BIN", DOS_ATTR_SYSTEM), DOS_OK);
  host_write("ROOT.TXT", "");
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

TEST_F(DosSearch, NestedSearchesKeepTheirPlace) {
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

class DosAttrs : public DosTree, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    DosTree::SetUp();
    hostdir_force_attr_store(GetParam());
  }
  void TearDown() override {
    hostdir_force_attr_store(false);
    DosTree::TearDown();
  }
};

TEST_P(DosAttrs, StoredAndReadBack) {
  host_write("F.TXT", "");
  host_write(".dot", "");
  unsigned a = 0;
  ASSERT_EQ(dos_get_attr("F.TXT", &a), DOS_OK);
  EXPECT_EQ(a, DOS_ATTR_ARCHIVE);  // the default
  ASSERT_EQ(dos_get_attr("DOT~1", &a), DOS_OK);
  EXPECT_EQ(a, DOS_ATTR_ARCHIVE | DOS_ATTR_HIDDEN);

  ASSERT_EQ(dos_set_attr("F.TXT", DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_READONLY), DOS_OK);
  ASSERT_EQ(dos_get_attr("f.txt", &a), DOS_OK);
  EXPECT_EQ(a, DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_READONLY);
  struct stat st;
  ::stat(host("F.TXT").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0222, 0u);  // read-only is the host permission
  char x[32] = {};
  ssize_t n = ::getxattr(host("F.TXT").c_str(), "user.DOSATTRIB", x, sizeof x - 1);
  if (GetParam()) {
    EXPECT_LT(n, 0);
    EXPECT_NE(host_read(".quarn.attr").find("06 F.TXT"), std::string::npos);
    EXPECT_EQ(names(search("*.*", 0x16)), "DOT~1 F.TXT");  // the store stays unseen
  } else {
    EXPECT_STREQ(x, "0x6");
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
  ::stat(host("D").c_str(), &st);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  ASSERT_EQ(dos_create("D\\H.TXT", 0, 0, &h), DOS_OK);
  dos_close(h);
}

INSTANTIATE_TEST_SUITE_P(XattrOrStore, DosAttrs, ::testing::Values(false, true));

TEST_F(DosSearch, FileTimesInPackedLocalTime) {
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

TEST_F(DosSearch, DirectoriesRenameDelete) {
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

}  // namespace
