// What a user gets from `cmake --install` and the Debian package: the installed
// program run from its own place on a new home (help from share/quarn, helpers
// from libexec/quarn, no environment variable), the manual pages as man shows
// them, quarn(1)'s exit codes against the program's own list, the package's
// contents and control fields, and --help / --version of the tools.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/quit.h"
#include "tests/e2e/program_run.h"

namespace {

const std::string kBin = QUARN_BIN_DIR;
const std::string kBuild = std::string(QUARN_BIN_DIR) + "/..";
const std::string kSource = QUARN_SOURCE_DIR;
const std::string kLists = kSource + "/tests/fixtures/lists/pcboard/";

// The environment of a user who has nothing of the build tree: no helper folder,
// a PATH of the system's folders only.
const std::vector<std::string> kUserEnv = {"QUARN_HELPERS=", "QUARN_DRIVES=", "PATH=/usr/bin:/bin",
                                           "PROMPT=$p$g", "QUARN_SOUND=off"};

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = make_temp_dir("install-prefix");
    install_ = run_program(QUARN_CMAKE, {"--install", kBuild, "--prefix", prefix_}, prefix_, {}, "");
  }
  static void TearDownTestSuite() { remove_tree(prefix_); }
  void SetUp() override {
    ASSERT_EQ(install_.status, 0) << install_.out << install_.err;
    home_ = make_temp_dir("install-home");
  }
  void TearDown() override { remove_tree(home_); }

  static std::string prefix_;
  static ProgramResult install_;
  std::string home_;
};
std::string Installed::prefix_;
ProgramResult Installed::install_;

TEST_F(Installed, FilesGoWhereTheHierarchyStandardPutsThem) {
  for (const char* f : {"/bin/quarn", "/bin/quarn-setup", "/bin/quarn-db", "/bin/quarn-help",
                        "/libexec/quarn/PKUNZIP.EXE", "/libexec/quarn/PKUNPAK.EXE", "/libexec/quarn/LHA.EXE",
                        "/libexec/quarn/ARJ.EXE", "/libexec/quarn/SCAN.EXE", "/share/quarn/QUARN.HLP",
                        "/share/quarn/QUSETUP.HLP", "/share/man/man1/quarn.1.gz", "/share/man/man1/quarn-setup.1.gz",
                        "/share/man/man1/quarn-db.1.gz", "/share/man/man1/quarn-help.1.gz",
                        "/share/doc/quarn/README.md", "/share/doc/quarn/copyright", "/share/doc/quarn/install.md"})
    EXPECT_TRUE(file_exists(prefix_ + f)) << f;
  // Nothing of Quarn's own beside the programs: no help file, no helper programs,
  // no test or benchmark.
  for (const char* f : {"/bin/QUARN.HLP", "/bin/PKUNZIP.EXE", "/bin/tests", "/bin/bench", "/bin/fuzz"})
    EXPECT_FALSE(file_exists(prefix_ + f)) << f;
}

// The installed program on a new home: F1 shows the help file from share/quarn,
// and the /u job runs the PKUNZIP helper from libexec/quarn; its records come back
// through the installed quarn-db, with the home's source names.
TEST_F(Installed, ProgramFindsItsHelpAndHelpersFromItsOwnPlace) {
  ProgramResult r = run_program(prefix_ + "/bin/quarn-setup", {"init", home_}, home_, kUserEnv, "");
  ASSERT_EQ(r.status, 0) << r.err;
  r = run_program(prefix_ + "/bin/quarn", {}, home_, kUserEnv, "F1 dump Esc Esc \"Y\"");
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> screens = split_screens(r.screens);
  ASSERT_FALSE(screens.empty());
  EXPECT_TRUE(contains(screens[0], "[ Help ]")) << screens[0];
  EXPECT_TRUE(contains(screens[0], "FILE MENU")) << screens[0];
  EXPECT_FALSE(contains(screens[0], "Help file not found")) << screens[0];

  const std::string scratch = home_ + "/scratch";
  ASSERT_EQ(mkdir(scratch.c_str(), 0755), 0);
  write_file(scratch + "/NEWFILES.DAT", read_file(kLists + "DIR10"));
  ASSERT_EQ(run_program("/usr/bin/zip", {"-q", home_ + "/qwk/HOMEBBS.QWK", "NEWFILES.DAT"}, scratch, {}, "").status, 0);
  r = run_program(prefix_ + "/bin/quarn", {"/u", "HOMEBBS"}, home_, kUserEnv, "Esc");
  std::string log = read_file(home_ + "/work/QUARN.USE");
  ASSERT_EQ(r.status, 0) << r.out << log;
  EXPECT_TRUE(contains(log, "Unzipping from C:\\QWK\\HOMEBBS.QWK")) << log;

  r = run_program(prefix_ + "/bin/quarn-db", {"export", home_ + "/data/QUFILES", "--csv"}, home_, kUserEnv, "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "\r\nMYZ80111,") || contains(r.out, ",MYZ80111,")) << r.out.substr(0, 400);
  EXPECT_TRUE(contains(r.out, ",HOMEBBS\r\n")) << r.out.substr(0, 400);
}

// Without the helper folder beside it (a program copied alone), the helpers are
// not found and the job says so; the build tree's own layout is untouched by the
// installed one.
TEST_F(Installed, HelpersComeFromTheLayoutNotFromThePrograms) {
  ProgramResult r = run_program(prefix_ + "/bin/quarn-setup", {"init", home_}, home_, kUserEnv, "");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string lone = make_temp_dir("install-lone");
  ASSERT_EQ(run_program("/bin/cp", {prefix_ + "/bin/quarn", lone + "/quarn"}, lone, {}, "").status, 0);
  const std::string scratch = home_ + "/scratch";
  ASSERT_EQ(mkdir(scratch.c_str(), 0755), 0);
  write_file(scratch + "/NEWFILES.DAT", read_file(kLists + "DIR10"));
  ASSERT_EQ(run_program("/usr/bin/zip", {"-q", home_ + "/qwk/HOMEBBS.QWK", "NEWFILES.DAT"}, scratch, {}, "").status, 0);
  r = run_program(lone + "/quarn", {"/u", "HOMEBBS"}, home_, kUserEnv, "Esc");
  EXPECT_EQ(r.status, 71) << r.out;
  r = run_program(lone + "/quarn", {}, home_, kUserEnv, "F1 dump Esc Esc Esc \"Y\"");
  EXPECT_TRUE(contains(split_screens(r.screens).at(0), "Help file not found")) << r.screens;
  remove_tree(lone);
}

// ---- Manual pages -------------------------------------------------------------

const char* const kPages[] = {"quarn", "quarn-setup", "quarn-db", "quarn-help"};

TEST(ManPages, ManShowsEveryPageWithoutWarnings) {
  const std::string dir = make_temp_dir("man");
  for (const char* page : kPages) {
    const std::string path = kBuild + "/man/" + page + ".1";
    ProgramResult r = run_program("/usr/bin/man", {"--warnings", "-l", path}, dir,
                                  {"MANPAGER=cat", "PAGER=cat", "MANWIDTH=80", "LANG=C.UTF-8"}, "");
    EXPECT_EQ(r.status, 0) << page << r.err;
    EXPECT_EQ(r.err, "") << page;
    EXPECT_TRUE(contains(r.out, "NAME")) << page;
    EXPECT_TRUE(contains(r.out, std::string(page) + " - ") || contains(r.out, std::string(page) + " \u2010 "))
        << page << r.out.substr(0, 300);
    EXPECT_TRUE(contains(r.out, "Quarn " QUARN_PROJECT_VERSION)) << page;
    r = run_program("/usr/bin/groff", {"-man", "-ww", "-z", path}, dir, {}, "");
    EXPECT_EQ(r.status, 0) << page;
    EXPECT_EQ(r.err, "") << page;
    // The installed form is the same page compressed.
    r = run_program("/bin/sh", {"-c", "gzip -dc '" + path + ".gz' | cmp - '" + path + "'"}, dir, {}, "");
    EXPECT_EQ(r.status, 0) << page << r.out;
  }
  remove_tree(dir);
}

// The roff source's text with the escapes the exit-status list uses undone.
std::string unroff(std::string s) {
  const std::pair<const char*, const char*> kEscapes[] = {{"\\-", "-"}, {"\\(lq", "\""}, {"\\(rq", "\""},
                                                          {"\\(dq", "\""}, {"\\e", "\\"}, {"\\&", ""}};
  for (const auto& [from, to] : kEscapes) {
    size_t at = 0;
    while ((at = s.find(from, at)) != std::string::npos) {
      s.replace(at, std::string(from).size(), to);
      at += std::string(to).size();
    }
  }
  return s;
}

struct ManExit {
  int code;
  std::string message;    // the lines between .nf and .fi, joined by "\n"
  std::string situation;  // the line after .fi
};

// The entries of quarn(1)'s EXIT STATUS section up to "Other statuses".
std::vector<ManExit> man_exit_codes(const std::string& roff) {
  std::vector<ManExit> out;
  std::istringstream in(roff);
  std::string line;
  bool inside = false;
  std::vector<std::string> lines;
  while (std::getline(in, line)) {
    if (line.rfind(".SH", 0) == 0) {
      if (inside) break;
      inside = line == ".SH EXIT STATUS";
      continue;
    }
    if (inside) {
      if (contains(line, "Other statuses")) break;
      lines.push_back(line);
    }
  }
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != ".TP" || lines[i + 1].rfind(".B ", 0) != 0) continue;
    ManExit e{std::stoi(lines[i + 1].substr(3)), "", ""};
    size_t j = i + 2;
    if (j < lines.size() && lines[j] == ".nf") {
      for (++j; j < lines.size() && lines[j] != ".fi"; ++j) e.message += (e.message.empty() ? "" : "\n") + lines[j];
      ++j;
    }
    if (j < lines.size()) e.situation = unroff(lines[j]);
    e.message = unroff(e.message);
    out.push_back(e);
  }
  return out;
}

TEST(ManPages, ExitCodesOfQuarnAreTheProgramsOwn) {
  const std::vector<ManExit> man = man_exit_codes(read_file(kSource + "/man/quarn.1.in"));
  const auto program = quit_exit_codes();
  ASSERT_EQ(man.size(), program.size());
  std::set<int> seen;
  for (size_t i = 0; i < man.size(); ++i) {
    SCOPED_TRACE("code " + std::to_string(program[i].code));
    EXPECT_EQ(man[i].code, program[i].code);
    EXPECT_TRUE(seen.insert(program[i].code).second);
    char text[200];
    quit_message(program[i].code, text, sizeof text, nullptr);
    std::string message = text;
    while (!message.empty() && message.back() == '\n') message.pop_back();
    EXPECT_EQ(man[i].message, message);
    EXPECT_EQ(man[i].situation, program[i].situation);
  }
}

// ---- The Debian package ---------------------------------------------------------

TEST(DebianPackage, HoldsTheInstalledTreeAndNamesItsDependencies) {
  const std::string dir = make_temp_dir("deb");
  ProgramResult r = run_program(QUARN_CPACK, {"-G", "DEB", "--config", kBuild + "/CPackConfig.cmake", "-B", dir},
                                dir, {}, "");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string deb = dir + "/quarn_" QUARN_PROJECT_VERSION "_amd64.deb";
  ASSERT_TRUE(file_exists(deb)) << r.out;

  r = run_program("/usr/bin/dpkg-deb", {"-I", deb}, dir, {}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* want : {"Package: quarn", "Version: " QUARN_PROJECT_VERSION, "Architecture: amd64",
                           "Section: utils", "libncursesw6", "libc6", "Maintainer: "})
    EXPECT_TRUE(contains(r.out, want)) << want << "\n" << r.out;
  std::string recommends;
  std::istringstream info(r.out);
  for (std::string line; std::getline(info, line);)
    if (contains(line, "Recommends:")) recommends = line;
  for (const char* tool : {"unzip", "nomarch", "arc", "lhasa", "arj"}) EXPECT_TRUE(contains(recommends, tool)) << tool;
  EXPECT_TRUE(contains(r.out, "Suggests: clamav")) << r.out;

  r = run_program("/usr/bin/dpkg-deb", {"-c", deb}, dir, {}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* f : {"./usr/bin/quarn\n", "./usr/bin/quarn-setup\n", "./usr/bin/quarn-db\n", "./usr/bin/quarn-help\n",
                        "./usr/libexec/quarn/PKUNZIP.EXE\n", "./usr/libexec/quarn/SCAN.EXE\n",
                        "./usr/share/quarn/QUARN.HLP\n", "./usr/share/quarn/QUSETUP.HLP\n",
                        "./usr/share/man/man1/quarn.1.gz\n", "./usr/share/man/man1/quarn-db.1.gz\n",
                        "./usr/share/doc/quarn/copyright\n"})
    EXPECT_TRUE(contains(r.out, f)) << f << r.out;
  EXPECT_FALSE(contains(r.out, "./usr/bin/PKUNZIP.EXE"));
  EXPECT_FALSE(contains(r.out, "/tests/"));
  remove_tree(dir);
}

// ---- --help and --version ---------------------------------------------------------

TEST(Tools, AnswerHelpAndVersion) {
  const std::string dir = make_temp_dir("tools");
  for (const char* tool : {"quarn-setup", "quarn-db", "quarn-help"}) {
    ProgramResult r = run_program(kBin + "/" + tool, {"--version"}, dir, {}, "");
    EXPECT_EQ(r.status, 0) << tool;
    EXPECT_EQ(r.out, std::string(tool) + " (Quarn) " QUARN_PROJECT_VERSION "\n");
    r = run_program(kBin + "/" + tool, {"--help"}, dir, {}, "");
    EXPECT_EQ(r.status, 0) << tool;
    EXPECT_EQ(r.out.rfind(std::string("usage: ") + tool, 0), 0u) << r.out;
    EXPECT_EQ(r.err, "") << tool;
  }
  remove_tree(dir);
}

}  // namespace
