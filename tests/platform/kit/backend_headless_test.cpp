// Headless backend: key-script parsing (names, text, clicks, errors), snapshots,
// and the program-facing switch run through the probe program (exit statuses).
#include "platform/kit/kit.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/kit/backend_script.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/screen.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

struct ProbeRun {
  int status;
  std::string err;
};

// Runs the probe headless with a script; returns its exit status and stderr.
ProbeRun run_probe(const std::string& dir, const std::string& script) {
  std::ofstream(dir + "/script.keys") << script;
  std::string cmd = "QUARN_KEYS='" + dir + "/script.keys' QUARN_SCREEN='" + dir +
                    "/screen.txt' " + QUARN_BIN_DIR + "/tests/kit_probe 2>'" + dir +
                    "/err.txt' >/dev/null";
  int st = system(cmd.c_str());
  return ProbeRun{WIFEXITED(st) ? WEXITSTATUS(st) : -1, slurp(dir + "/err.txt")};
}

}  // namespace

TEST(KeyScript, NamesBecomeBiosCodes) {
  struct Case {
    const char* token;
    int code;
  } cases[] = {
      {"Enter", 7181},          {"Esc", 0x011B},         {"Tab", 0x0F09},
      {"Shift-Tab", 0x0F00},    {"BS", 0x0E08},          {"Del", 0x5300},
      {"Ins", 0x5200},          {"Home", 0x4700},        {"End", 0x4F00},
      {"PgUp", 0x4900},         {"PgDn", 0x5100},        {"Up", 0x4800},
      {"Down", 0x5000},         {"Left", 0x4B00},        {"Right", 0x4D00},
      {"Space", 0x3920},        {"F1", 0x3B00},          {"F10", 0x4400},
      {"Shift-F1", 0x5400},     {"Ctrl-F1", 0x5E00},     {"Ctrl-F10", 0x6700},
      {"Alt-F1", 0x6800},       {"Alt-T", 0x1400},       {"alt-x", 0x2D00},
      {"Ctrl-Q", 0x1011},       {"Ctrl-U", 0x1615},      {"Ctrl-M", 0x320D},
      {"Ctrl-Home", 0x7700},    {"Ctrl-End", 0x7500},    {"Ctrl-Left", 0x7300},
      {"Ctrl-Right", 0x7400},   {"Ctrl-PgUp", 0x8400},   {"Ctrl-PgDn", 0x7600},
      {"Grey+", 0x4E2B},        {"Grey-", 0x4A2D},       {"Ctrl-Break", KEY_CTRL_BREAK},
      {"y", 0x1579},            {"Y", 0x1559},           {"Key(0x2064)", 8292},
      {"Key(7181)", 7181},
  };
  for (const Case& c : cases) {
    KsScript s{};
    char err[200];
    ASSERT_EQ(ks_parse(c.token, strlen(c.token), &s, err, sizeof err), 0) << c.token << ": " << err;
    ASSERT_EQ(s.count, 1) << c.token;
    EXPECT_EQ(s.steps[0].kind, KS_KEY) << c.token;
    EXPECT_EQ(s.steps[0].key, c.code) << c.token;
    ks_free(&s);
  }
}

TEST(KeyScript, TextClicksDumpsAndComments) {
  const std::string text =
      "# a comment line\n\"Ab c\" dump  Click(3,4)\tRightClick( 10 , 20 )\n\"\xC3\xA9\" Enter # tail\n";
  KsScript s{};
  char err[200];
  ASSERT_EQ(ks_parse(text.data(), text.size(), &s, err, sizeof err), 0) << err;
  ASSERT_EQ(s.count, 9);
  EXPECT_EQ(s.steps[0].key, 0x1E41);  // A
  EXPECT_EQ(s.steps[1].key, 0x3062);  // b
  EXPECT_EQ(s.steps[2].key, 0x3920);  // blank
  EXPECT_EQ(s.steps[3].key, 0x2E63);  // c
  EXPECT_EQ(s.steps[4].kind, KS_DUMP);
  EXPECT_EQ(s.steps[5].kind, KS_CLICK);
  EXPECT_EQ(s.steps[5].row, 3);
  EXPECT_EQ(s.steps[5].col, 4);
  EXPECT_EQ(s.steps[6].kind, KS_RIGHT_CLICK);
  EXPECT_EQ(s.steps[6].col, 20);
  EXPECT_EQ(s.steps[7].key, 0x82);  // UTF-8 e-acute typed as its CP437 byte
  EXPECT_EQ(s.steps[8].key, KEY_ENTER);
  ks_free(&s);
  // Lock tokens are steps of their own, not keys.
  const std::string locks = "CapsLock scrolllock NumLock";
  ASSERT_EQ(ks_parse(locks.data(), locks.size(), &s, err, sizeof err), 0) << err;
  ASSERT_EQ(s.count, 3);
  EXPECT_EQ(s.steps[0].kind, KS_LOCK);
  EXPECT_EQ(s.steps[0].key, static_cast<int>(KB_SHIFT_CAPS_LOCK));
  EXPECT_EQ(s.steps[1].key, static_cast<int>(KB_SHIFT_SCROLL_LOCK));
  EXPECT_EQ(s.steps[2].key, static_cast<int>(KB_SHIFT_NUM_LOCK));
  EXPECT_EQ(ks_key_of_name("CapsLock", 8), -1);
  ks_free(&s);
}

TEST(KeyScript, MalformedTokensAreNamed) {
  struct Case {
    const char* script;
    const char* named;
  } cases[] = {
      {"Enter Bogus", "\"Bogus\""},          {"F11", "\"F11\""},
      {"Ctrl-", "\"Ctrl-\""},                {"Shift-Alt-X", "\"Shift-Alt-X\""},
      {"\"open text", "unterminated"},       {"Click(1)", "\"Click(1)\""},
      {"Click(1,2", "unclosed"},             {"Click(1,2)x", "\"Click(1,2)x\""},
      {"Key(0x10000)", "\"Key(0x10000)\""},  {"Key(0)", "\"Key(0)\""},
      {"Enter\n\nNope", "line 3"},           {"Ctrl-Break Alt-Break", "\"Alt-Break\""},
      {"Shift-CapsLock", "\"Shift-CapsLock\""},
  };
  for (const Case& c : cases) {
    KsScript s{};
    char err[200];
    EXPECT_EQ(ks_parse(c.script, strlen(c.script), &s, err, sizeof err), -1) << c.script;
    EXPECT_NE(std::string(err).find(c.named), std::string::npos) << c.script << " -> " << err;
    EXPECT_EQ(s.steps, nullptr);
  }
}

TEST(Headless, ScreenTextAndGeometryLimits) {
  char err[200];
  setenv("QUARN_TERM_SIZE", "80x43", 1);
  ASSERT_EQ(kit_start_headless("", 0, nullptr, err, sizeof err), 0);
  unsetenv("QUARN_TERM_SIZE");
  EXPECT_EQ(scr_set_geometry(43, 80), 0);
  EXPECT_EQ(scr_set_geometry(50, 80), -1);  // the pretended terminal is too small
  EXPECT_EQ(scr_set_geometry(25, 90), -1);
  EXPECT_EQ(scr_rows(), 43);
  EXPECT_EQ(scr_set_geometry(25, 80), 0);
  scr_put_string(0, 0, "\xC9\xCD\xBB x", 0x1F);
  char buf[4096];
  size_t n = kit_screen_text(buf, sizeof buf);
  std::string text(buf, n);
  EXPECT_EQ(text.substr(0, text.find('\n')), "╔═╗ x" + std::string(75, ' '));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
  EXPECT_GT(kit_screen_text(buf, 10), 10u);  // too small: reports the size needed
  EXPECT_EQ(strlen(buf), 9u);
  kit_stop();
}

TEST(Headless, ProgramSwitchSnapshotsAndExitStatuses) {
  char tmpl[] = "/tmp/quarn_headless_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  // A dump, then the script runs out while the probe waits: status 125, the final
  // snapshot appended after the dump.
  ProbeRun r = run_probe(dir, "F1 dump \"z\"");
  EXPECT_EQ(r.status, KIT_EXIT_SCRIPT_DONE);
  EXPECT_NE(r.err.find("key script exhausted"), std::string::npos) << r.err;
  std::string snaps = slurp(dir + "/screen.txt");
  std::string rule = std::string(80, '=') + "\n";
  size_t first = snaps.find(rule);
  ASSERT_NE(first, std::string::npos) << snaps;
  size_t second = snaps.find(rule, first + rule.size());
  ASSERT_NE(second, std::string::npos) << snaps;
  EXPECT_EQ(snaps.size(), second + rule.size());
  std::string one = snaps.substr(0, first), two = snaps.substr(first + rule.size());
  EXPECT_NE(one.find("KEY 3B00 n=1\n"), std::string::npos) << one;
  EXPECT_NE(two.find("KEY 2C7A n=2\n"), std::string::npos) << two;
  EXPECT_NE(one.find(" ╔══════╗"), std::string::npos);
  EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), 25);
  // The program ends on its own: one final snapshot, status 0.
  remove((dir + "/screen.txt").c_str());
  r = run_probe(dir, "\"q\"");
  EXPECT_EQ(r.status, 0);
  snaps = slurp(dir + "/screen.txt");
  EXPECT_EQ(snaps.find(rule), snaps.size() - rule.size());
  EXPECT_NE(snaps.find("KEY 1071 n=1"), std::string::npos);
  // A malformed script: status 2 and the token named.
  r = run_probe(dir, "Enter Ctrl-Nothing");
  EXPECT_EQ(r.status, KIT_EXIT_BAD_SCRIPT);
  EXPECT_NE(r.err.find("Ctrl-Nothing"), std::string::npos) << r.err;
  (void)!system(("rm -rf '" + dir + "'").c_str());
}

// A screen row as text without its trailing blanks.
std::string row_text(int row) {
  char buf[SCR_MAX_COLS + 1];
  scr_get_row_text(row, buf, sizeof buf);
  std::string s(buf);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// While the kit runs, DOS's CON is its screen and keyboard: what is written shows
// at the cursor as the teletype shows it, a read gives one typed line as DOS's
// buffered input gives it.
TEST(Headless, ConIsTheScreenAndKeyboard) {
  const char* keys = "\"dir  a\" BS BS \"b\" Enter \"x\" Esc \"second\" Enter";
  char err[200];
  ASSERT_EQ(kit_start_headless(keys, strlen(keys), nullptr, err, sizeof err), 0) << err;
  scr_clear(0x07);
  scr_fill_attr(0, 0, 0, 79, 0x1F);
  scr_cursor_place(0, 0);
  int h = -1;
  size_t done = 0;
  ASSERT_EQ(dos_open("CON", DOS_READWRITE, &h), DOS_OK);
  const char out[] = "Hello\r\nA\tB\bC\r\n";
  ASSERT_EQ(dos_write(h, out, sizeof out - 1, &done), DOS_OK);
  EXPECT_EQ(done, sizeof out - 1);
  EXPECT_EQ(row_text(0), "Hello");
  EXPECT_EQ(scr_get_cell(0, 0).attr, 0x1F);  // the cell's attribute stays
  EXPECT_EQ(row_text(1), "A       C");
  char line[200];
  ASSERT_EQ(dos_read(h, line, sizeof line, &done), DOS_OK);
  EXPECT_EQ(std::string(line, done), "dir b\r\n");
  EXPECT_EQ(row_text(2), "dir b");  // echoed, the taken-back characters gone
  dos_close(h);
  // A text handle reads the line with LF; Esc threw away what came before it.
  ASSERT_EQ(dos_open("c:\\con.txt", DOS_READ | DOS_TEXT, &h), DOS_OK);
  ASSERT_EQ(dos_read(h, line, sizeof line, &done), DOS_OK);
  EXPECT_EQ(std::string(line, done), "second\n");
  dos_close(h);
  EXPECT_EQ(row_text(3), "x\\");
  EXPECT_EQ(row_text(4), "second");
  // Standard output is CON too; past the bottom row the screen scrolls up.
  ASSERT_EQ(dos_write(1, "std\r\n", 5, &done), DOS_OK);
  EXPECT_EQ(row_text(5), "std");
  scr_cursor_place(24, 0);
  ASSERT_EQ(dos_write(1, "bottom\r\nnext", 12, &done), DOS_OK);
  EXPECT_EQ(row_text(0), "A       C");
  EXPECT_EQ(row_text(23), "bottom");
  EXPECT_EQ(row_text(24), "next");
  int row = 0, col = 0;
  scr_cursor_get(&row, &col);
  EXPECT_EQ(row, 24);
  EXPECT_EQ(col, 4);
  kit_stop();
}
