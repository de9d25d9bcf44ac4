#include "platform/dos/runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_device.h"
#include "tests/platform/dos/dos_fixture.h"

namespace fs = std::filesystem;

namespace {

const char* kChildDir = QUARN_BIN_DIR "/tests/runner";

void collect(void* ctx, const char* bytes, size_t count) {
  static_cast<std::string*>(ctx)->append(bytes, count);
}

// Drive C: is a fresh temporary directory; the test child is found in the helper
// directory; every run's output is captured.
class RunnerTest : public DosTree {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DosTree::SetUp());
    setenv("QUARN_HELPERS", kChildDir, 1);
    unsetenv("COMSPEC");
    setenv("SHELL", "/bin/sh", 1);
    runner_set_swap(true, true);
    runner_set_capture(collect, &output);
  }
  void TearDown() override {
    runner_set_capture(nullptr, nullptr);
    DosTree::TearDown();
  }
  void write_file(const std::string& rel, const std::string& text, bool exec = false) {
    fs::path p = fs::path(root) / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
    if (exec) chmod(p.c_str(), 0755);
  }
  // Output lines of the last run. Captured lines end in CR LF, as a DOS console
  // receives them; a line without its CR keeps a "<LF>" mark so it cannot match.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < output.size()) {
      size_t nl = output.find('\n', start);
      if (nl == std::string::npos) nl = output.size();
      std::string line = output.substr(start, nl - start);
      if (nl < output.size()) {
        if (!line.empty() && line.back() == '\r')
          line.pop_back();
        else
          line += "<LF>";
      }
      out.push_back(line);
      start = nl + 1;
    }
    return out;
  }
  std::string output;
};

TEST_F(RunnerTest, LooksUpProgramsByDosRules) {
  fs::create_directories(root + "/bin");
  fs::copy_file(std::string(kChildDir) + "/ECHOARGS.EXE", root + "/bin/tool.exe");
  fs::create_directories(root + "/path");
  fs::copy_file(std::string(kChildDir) + "/ECHOARGS.EXE", root + "/path/hosttool");
  write_file("plain.exe", "not executable");
  std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (root + "/path").c_str(), 1);

  struct Case {
    const char* name;
    bool searched;
    std::string found;  // empty: not found
  } cases[] = {
      {"ECHOARGS", true, std::string(kChildDir) + "/ECHOARGS.EXE"},
      {"echoargs.exe", true, std::string(kChildDir) + "/ECHOARGS.EXE"},
      {"ECHOARGS", false, ""},                      // the list form does not search
      {"C:\\BIN\\TOOL", false, root + "/bin/tool.exe"},
      {"c:/bin/Tool.Exe", true, root + "/bin/tool.exe"},
      {"C:\\TOOL", true, ""},                       // a path is not searched for
      {"HOSTTOOL.EXE", true, root + "/path/hosttool"},  // host program without extension
      {"plain", true, ""},                          // not executable
      {"NOSUCH", true, ""},
  };
  for (const Case& c : cases) {
    std::array<char, 4096> host{};
    int rc = runner_find_program(c.name, c.searched, host.data(), host.size());
    if (c.found.empty()) {
      EXPECT_EQ(rc, DOSERR_FILE_NOT_FOUND) << c.name << " found " << host.data();
    } else {
      EXPECT_EQ(rc, 0) << c.name;
      EXPECT_EQ(fs::weakly_canonical(host.data()), fs::weakly_canonical(c.found)) << c.name;
    }
  }
  setenv("PATH", old_path.c_str(), 1);
}

TEST_F(RunnerTest, MissingProgramGivesMinusOneAndNotFound) {
  EXPECT_EQ(run_list_searched(".", "NOSUCH", "NOSUCH", nullptr), -1);
  EXPECT_EQ(runner_error(), DOSERR_FILE_NOT_FOUND);
  EXPECT_EQ(run_list(".", "C:\\NOSUCH.EXE", "NOSUCH", nullptr), -1);
  EXPECT_EQ(runner_error(), DOSERR_FILE_NOT_FOUND);
  EXPECT_EQ(run_list_searched(".", "ECHOARGS", "ECHOARGS", "-exit=0", nullptr), 0);
  EXPECT_EQ(runner_error(), 0);
}

TEST_F(RunnerTest, TranslatesDosPathArgumentsOnly) {
  write_file("work/newfiles.dat", "x");
  write_file("x.txt", "x");
  fs::create_directories(root + "/in");
  struct Case {
    const char* arg;
    std::string want;
  } cases[] = {
      {"-o", "-o"},
      {"/REPORT", "/REPORT"},
      {"x", "x"},                                  // a command letter, no such file
      {"*.*", "*.*"},
      {"X.TXT", "x.txt"},                          // existing name: its host name
      {"C:\\WORK\\NEWFILES.DAT", root + "/work/newfiles.dat"},
      {"C:\\WORK\\", root + "/work/"},             // directory form keeps its slash
      {"WORK\\", root + "/work/"},
      {"C:\\IN\\*.ZIP", root + "/in/*.ZIP"},
      {"a;b", "a;b"},
      {"$(touch pwned)", "$(touch pwned)"},
      {"C:\\IN\\NUL", "/dev/null"},               // devices are never host files
      {"nul.txt", "/dev/null"},
      {"C:\\IN\\CON", "CON"},
      {"PRN", "PRN"},
  };
  for (const Case& c : cases) {
    std::array<char, 4096> host{};
    ASSERT_EQ(runner_translate_arg(c.arg, host.data(), host.size()), 0) << c.arg;
    EXPECT_EQ(std::string(host.data()), c.want) << c.arg;
  }
}

// A file inside a disk image has no host path: the child gets a copy of it,
// under its DOS name, which is gone when the child has ended.
TEST_F(RunnerTest, ChildReadsFilesOfDiskImagesFromCopies) {
  if (!fat_tools_present()) GTEST_SKIP() << "dosfstools and mtools are not installed";
  std::string img = root + "/floppy.img";
  ASSERT_TRUE(fat_mkfs(img, "720K"));
  ASSERT_TRUE(fat_mkdir(img, "GAMES"));
  ASSERT_TRUE(fat_put(img, "GAMES/Echo.zip", "the archive"));
  DriveTable t;
  char err[200];
  ASSERT_EQ(drives_parse("C: .\nA: floppy.img image\n", '\n', root, &t, err, sizeof err), 0) << err;
  ASSERT_EQ(dos_install_drives(t), DOS_OK);
  ASSERT_EQ(dos_chdir("A:\\GAMES"), DOS_OK);
  ASSERT_EQ(run_list_searched(".", "ECHOARGS", "ECHOARGS", "-cat", "A:\\GAMES\\ECHO.ZIP", "A:\\GAMES\\NONE.ZIP",
                              "A:\\GAMES", nullptr),
            0);
  std::vector<std::string> got = lines();
  ASSERT_GE(got.size(), 3u) << output;
  std::string copy = got[0].substr(4, got[0].find(' ') - 4);
  EXPECT_EQ(got[0], "cat=" + copy + " the archive");
  EXPECT_EQ(fs::path(copy).filename(), "ECHO.ZIP");
  EXPECT_FALSE(fs::exists(fs::path(copy).parent_path().parent_path()));  // the run's folder is gone
  EXPECT_EQ(got[1], "arg=A:\\GAMES\\NONE.ZIP");  // no such file: as given
  EXPECT_EQ(got[2], "arg=A:\\GAMES");             // a directory is not copied
  output.clear();
  ASSERT_EQ(dos_set_drive(0, nullptr), DOS_OK);
  ASSERT_EQ(run_list_searched(".", "ECHOARGS", "ECHOARGS", "-cat", "echo.zip", nullptr), 0);
  EXPECT_NE(output.find("/ECHO.ZIP the archive"), std::string::npos) << output;  // a bare name too
  std::array<char, 4096> host{};
  ASSERT_EQ(runner_translate_arg("A:\\GAMES\\ECHO.ZIP", host.data(), host.size()), 0);
  EXPECT_STREQ(host.data(), "A:\\GAMES\\ECHO.ZIP");  // the translation alone copies nothing
}

TEST_F(RunnerTest, ChildGetsArgumentsUnchangedThroughNoShell) {
  write_file("work/newfiles.dat", "x");
  ASSERT_EQ(dos_chdir("C:\\WORK"), DOS_OK);
  const char* argv[] = {"ECHOARGS",  "-cwd",        "C:\\WORK\\NEWFILES.DAT", "; rm -rf /",
                        "$(id)",     "`id`",        "two words",              "'q' \"dq\"",
                        "-exit=42",  nullptr};
  EXPECT_EQ(run_vector_env_searched(".", "ECHOARGS", argv, nullptr), 42);
  std::vector<std::string> want = {
      "cwd=" + fs::canonical(root + "/work").string(),
      "arg=" + root + "/work/newfiles.dat",
      "arg=; rm -rf /",
      "arg=$(id)",
      "arg=`id`",
      "arg=two words",
      "arg='q' \"dq\"",
  };
  EXPECT_EQ(lines(), want);
  EXPECT_FALSE(fs::exists(root + "/work/pwned"));
}

TEST_F(RunnerTest, EnvironmentIsOursOrTheOneGiven) {
  ASSERT_EQ(runner_put_env("PROMPT=[Quarn] $p$g"), 0);
  EXPECT_EQ(run_list_searched(".", "ECHOARGS", "ECHOARGS", "-env=PROMPT", nullptr), 0);
  const char* env[] = {"PROMPT=given", nullptr};
  EXPECT_EQ(run_list_env_searched(".", "ECHOARGS", "ECHOARGS", "-env=PROMPT", "-env=HOME",
                                  nullptr, env),
            0);
  ASSERT_EQ(runner_put_env("PROMPT="), 0);
  EXPECT_EQ(run_list_searched(".", "ECHOARGS", "ECHOARGS", "-env=PROMPT", nullptr), 0);
  std::vector<std::string> want = {"PROMPT=[Quarn] $p$g", "PROMPT=given", "HOME unset",
                                   "PROMPT unset"};
  EXPECT_EQ(lines(), want);

  std::array<char, 8> small{};
  ASSERT_EQ(runner_put_env("QTEST=longer than eight"), 0);
  EXPECT_EQ(runner_get_env("QTEST", small.data(), small.size()), DOSERR_NO_MEMORY);
  EXPECT_EQ(runner_get_env("QTEST_UNSET", small.data(), small.size()), DOSERR_FILE_NOT_FOUND);
  EXPECT_EQ(runner_put_env("=x"), DOSERR_BAD_FUNCTION);
  EXPECT_EQ(runner_put_env("noequals"), DOSERR_BAD_FUNCTION);
}

TEST_F(RunnerTest, BatchFilesRunThroughTheInterpreterAsAFile) {
  // The script prints its own path and its arguments, one a line.
  write_file("bats/hello.bat", "for a in \"$0\" \"$@\"; do echo \"bat=$a\"; done\n");
  write_file("work/f.txt", "x");
  std::vector<std::string> want = {"bat=" + root + "/bats/hello.bat",
                                   "bat=" + root + "/work/f.txt", "bat=$(echo hacked); x"};
  // The program is the batch file itself...
  EXPECT_EQ(run_list_searched(".", "C:\\BATS\\HELLO", "HELLO", "C:\\WORK\\F.TXT",
                              "$(echo hacked); x", nullptr),
            0);
  EXPECT_EQ(lines(), want);
  // ...or the DOS form: the interpreter with "/c" and the script.
  std::array<char, 4096> shell{};
  ASSERT_EQ(runner_command_interpreter(shell.data(), shell.size()), 0);
  EXPECT_STREQ(shell.data(), "/bin/sh");
  output.clear();
  EXPECT_EQ(run_list_env_searched(".", shell.data(), shell.data(), "/c", "C:\\BATS\\HELLO.BAT",
                                  "C:\\WORK\\F.TXT", "$(echo hacked); x", nullptr, nullptr),
            0);
  EXPECT_EQ(lines(), want);
  // COMSPEC, when set, names the interpreter.
  setenv("COMSPEC", "C:\\NOSUCH.COM", 1);
  EXPECT_EQ(run_list_searched(".", "C:\\BATS\\HELLO.BAT", "HELLO", nullptr), -1);
  EXPECT_EQ(runner_error(), DOSERR_FILE_NOT_FOUND);
}

TEST_F(RunnerTest, CaptureDeliversOutputInOrderWithNoInput) {
  EXPECT_EQ(run_list_searched(".", "ECHOARGS", "ECHOARGS", "-stdin", "-lines=400", nullptr), 0);
  std::vector<std::string> want = {"stdin=eof"};
  for (int k = 0; k < 400; ++k) want.push_back("line " + std::to_string(k));
  EXPECT_EQ(lines(), want);
}

TEST_F(RunnerTest, ExitCodesAndSignals) {
  EXPECT_EQ(run_list_searched(".", "ECHOARGS", "ECHOARGS", "-exit=255", nullptr), 255);
  EXPECT_EQ(run_list_searched(".", "ECHOARGS", "ECHOARGS", "-exit=3", nullptr), 3);

  // Ctrl-C goes to the child: we ignore SIGINT while it runs, it does not (even when
  // we ignored SIGINT before), and our own disposition comes back afterwards.
  struct sigaction ign {}, before {}, after {};
  ign.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ign, &before);
  EXPECT_EQ(run_list_searched(".", "ECHOARGS", "ECHOARGS", "-raise", nullptr), 128 + SIGINT);
  sigaction(SIGINT, &before, nullptr);
  EXPECT_EQ(run_list_searched(".", "ECHOARGS", "ECHOARGS", "-killparent", "-exit=0", nullptr), 0);
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST_F(RunnerTest, SwapDirectoryIsValidated) {
  EXPECT_EQ(run_list_searched(nullptr, "ECHOARGS", "ECHOARGS", nullptr), -1);
  EXPECT_EQ(runner_error(), DOSERR_BAD_FUNCTION);
  // With swapping to memory allowed, no swap file is needed.
  EXPECT_EQ(run_list_searched("C:\\NOSUCH", "ECHOARGS", "ECHOARGS", nullptr), 0);
  runner_set_swap(false, false);
  EXPECT_FALSE(runner_swap_expanded());
  EXPECT_FALSE(runner_swap_extended());
  EXPECT_EQ(run_list_searched("C:\\NOSUCH", "ECHOARGS", "ECHOARGS", nullptr), -1);
  EXPECT_EQ(runner_error(), DOSERR_PATH_NOT_FOUND);
  fs::create_directories(root + "/work");
  EXPECT_EQ(run_list_searched("C:\\WORK", "ECHOARGS", "ECHOARGS", nullptr), 0);
  runner_set_swap(true, true);
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Prints a job through DOS: the port's name, the bytes, and the result of the close.
int print_job(const char* port, const std::string& bytes) {
  int h = -1;
  size_t done = 0;
  if (int rc = dos_create(port, 0, 0, &h)) return rc;
  if (!bytes.empty() && dos_write(h, bytes.data(), bytes.size(), &done) != DOS_OK) ADD_FAILURE() << port;
  return dos_close(h);
}

// The printer ports through the host's lp: each handle's output is one job, given
// to lp as a file that is gone afterwards; lp is looked for in the absolute
// directories of PATH only; an lp that fails or never ends fails the job.
TEST_F(RunnerTest, PrinterPortsPrintThroughLp) {
  const std::string log = root + "/lp.log", jobs = root + "/lp.jobs";
  write_file("host/lp",
             "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" + log + "'\ncat \"$1\" >> '" + jobs +
                 "'\necho 'request id is quarn-1'\necho 'from lp' >&2\n",
             true);
  write_file("relative/lp", "#!/bin/sh\necho wrong >> '" + log + "'\n", true);
  std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(chdir(root.c_str()), 0);
  setenv("PATH", ("relative:" + root + "/host:/usr/bin:/bin").c_str(), 1);
  runner_install_printer();
  EXPECT_TRUE(runner_printer_available());

  int h = -1;
  size_t done = 0;
  ASSERT_EQ(dos_create("PRN", 0, DOS_TEXT, &h), DOS_OK);
  ASSERT_EQ(dos_write(h, "page one\n", 9, &done), DOS_OK);
  ASSERT_EQ(dos_close(h), DOS_OK);
  EXPECT_EQ(print_job("C:\\LPT2.TXT", "two\f"), DOS_OK);
  EXPECT_EQ(print_job("LPT3", ""), DOS_OK);  // nothing written: no job
  EXPECT_EQ(read_text(jobs), "page one\r\ntwo\f");
  std::string calls = read_text(log);
  std::vector<std::string> spools;
  for (size_t pos = 0; pos < calls.size();) {
    size_t nl = calls.find('\n', pos);
    std::string line = calls.substr(pos, nl - pos);
    ASSERT_EQ(line.substr(0, 2), "1|") << calls;  // one argument: the job's file
    spools.push_back(line.substr(2));
    pos = nl + 1;
  }
  ASSERT_EQ(spools.size(), 2u) << calls;
  for (const std::string& spool : spools) {
    ASSERT_FALSE(spool.empty());
    EXPECT_EQ(spool[0], '/');
    EXPECT_FALSE(fs::exists(spool)) << spool;
  }

  write_file("host/lp", "#!/bin/sh\nexit 3\n", true);
  EXPECT_EQ(print_job("PRN", "x"), DOSERR_WRITE_FAULT);
  write_file("host/lp", "#!/bin/sh\nexec sleep 60\n", true);
  runner_set_print_timeout(300);
  EXPECT_EQ(print_job("LPT1", "x"), DOSERR_WRITE_FAULT);
  runner_set_print_timeout(0);

  // No lp (a relative PATH entry does not count): the port is not ready, as the
  // table names no file for it.
  setenv("PATH", "relative", 1);
  EXPECT_FALSE(runner_printer_available());
  EXPECT_EQ(print_job("PRN", "x"), DOSERR_NOT_READY);
  EXPECT_EQ(runner_print((root + "/lp.jobs").c_str()), DOSERR_NOT_READY);
  setenv("PATH", old_path.c_str(), 1);
  ASSERT_EQ(chdir(old_cwd), 0);
  dos_set_printer(nullptr);
}

}  // namespace
