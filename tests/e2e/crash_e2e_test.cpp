// Whole-program runs of the /i batch job that do not end normally: killed with
// SIGKILL at seeded random moments and at moments of the tables' close, ended
// with SIGHUP, or stopped by a full disk (a drive with a declared capacity).
// After each, the next start must succeed and repair what the end left behind:
// every record that reached the record file whole is still there, at its place
// and with its bytes, the file table's index holds exactly those records, the
// database tool finds the table sound, and a second import adds what is missing.
//
// QUARN_CRASH_SEED=<n> replays a seed.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/db.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "tables/tables.h"
#include "tests/e2e/program_run.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kBin = QUARN_BIN_DIR;
const std::vector<std::string> kEnv = {"PROMPT=$p$g", "QUARN_SOUND=off"};
constexpr int kEntries = 25000;

// A board's list of `count` entries: unique names of a letter and four to seven
// letters or digits, descriptions of a few words, a third of them with
// continuation lines, as a PCBoard list has them.
std::string board_list(uint64_t seed, int count) {
  uint64_t x = seed | 1;
  auto next = [&](uint64_t n) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x % n;
  };
  static const char* const kWords[] = {"utility", "for", "the", "PC", "with", "source", "game", "DOS",
                                       "viewer", "editor", "VGA", "mouse", "driver", "new", "version"};
  static const char* const kExt[] = {"ZIP", "ARJ", "EXE", "LZH", "TXT", "LST"};
  std::string out = "Name           Size      Date    Description\r\n============ ========  ========  =====\r\n";
  for (int i = 0; i < count; ++i) {
    // The serial's digits in base 36 after a letter keep every name apart.
    std::string stem(1, static_cast<char>('A' + next(26)));
    for (int v = i, n = 0; n < 4 || v > 0; ++n, v /= 36) stem += "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[v % 36];
    std::string desc;
    for (int n = 2 + static_cast<int>(next(5)); n > 0; --n) desc += std::string(desc.empty() ? "" : " ") + kWords[next(15)];
    char line[160];
    std::snprintf(line, sizeof line, "%-12s  %7u  %02u-%02u-%02u  %s\r\n", (stem + "." + kExt[next(6)]).c_str(),
                  static_cast<unsigned>(1000 + next(900000)), static_cast<unsigned>(1 + next(12)),
                  static_cast<unsigned>(1 + next(28)), static_cast<unsigned>(88 + next(8)), desc.c_str());
    out += line;
    if (next(3) == 0) out += std::string(31, ' ') + "| and a line more of description\r\n";
  }
  return out;
}

// The live records of a record file that lie in it whole, by offset, with their
// bytes (length word included); *tail gets the bytes after the last whole block.
std::map<uint32_t, std::string> whole_records(const std::string& path, size_t* tail = nullptr) {
  std::map<uint32_t, std::string> out;
  std::string f = read_file(path);
  if (tail) *tail = 0;
  if (f.size() < 4) return out;
  size_t pos = 4 + (static_cast<uint8_t>(f[0]) | static_cast<uint8_t>(f[1]) << 8);
  while (pos + 2 <= f.size()) {
    auto l = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(f[pos]) | static_cast<uint8_t>(f[pos + 1]) << 8));
    size_t size = static_cast<size_t>(l < 0 ? -l : l) + 2;
    if (l == 0 || pos + size > f.size()) break;
    if (l > 0) out.emplace(static_cast<uint32_t>(pos), f.substr(pos, size));
    pos += size;
  }
  if (tail) *tail = f.size() - std::min(pos, f.size());
  return out;
}

// The records "bbsfiles" leads to, through the engine, in the folder holding
// the file table (installed as drive C:); -1 when the table cannot be read.
long indexed_records(const std::string& folder) {
  DriveTable t;
  drives_default(folder, &t);
  if (dos_install_drives(t) != 0 || db_init(8, 2048) != 1) return -1;
  long n = -1;
  if (Database* db = db_open("C:\\QUFILES")) {
    if (DbIndex* ix = db_index(db, "bbsfiles")) {
      n = 0;
      int r = db_first(db, ix);
      for (; r == 1; r = db_next(db, ix)) ++n;
      if (r != -3) n = -1;
    }
  }
  db_shutdown();
  return n;
}

// How a run is ended.
enum class End {
  kill_at_time,      // SIGKILL after a delay
  hup_at_time,       // SIGHUP after a delay
  kill_lists_closed, // SIGKILL when the import has closed its report lists (the tables' close follows)
  kill_pages,        // SIGKILL at the first index page written after that (the close writes its pages)
  kill_marker_gone,  // SIGKILL when the file table's change marker is deleted (the close is done)
};

struct Outcome {
  int status = -1;
  double seconds = 0;
};

class CrashRun : public ::testing::Test {
 protected:
  void SetUp() override {
    seed = std::strtoull(std::getenv("QUARN_CRASH_SEED") ? std::getenv("QUARN_CRASH_SEED") : "20261221", nullptr, 0);
    root = make_temp_dir("crash-e2e");
    clean = root + "/clean";
    ASSERT_EQ(run_program(kBin + "/quarn-setup", {"init", clean}, root, {}, "").status, 0);
    write_file(clean + "/lists/BIG.LST", board_list(seed, kEntries));
    // The first start makes the tables; the runs below change only the file table.
    ASSERT_EQ(run_program(kBin + "/quarn", {}, clean, kEnv, "Esc \"Y\"").status, 0);
  }
  void TearDown() override { remove_tree(root); }

  // A fresh home made from the clean one.
  std::string fresh_home(const std::string& name) {
    std::string home = root + "/" + name;
    remove_tree(home);
    fs::copy(clean, home, fs::copy_options::recursive);
    return home;
  }

  // Runs the import in home and ends it as asked (after `delay` seconds for the
  // timed ends); returns its exit status (128 + signal when a signal ended it).
  Outcome import_and_end(const std::string& home, End end, double delay) {
    int in = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(in, (home + "/work").c_str(), IN_CLOSE_WRITE);
    inotify_add_watch(in, (home + "/data").c_str(), IN_MODIFY | IN_DELETE);
    auto t0 = Clock::now();
    StartedProgram p = start_program(kBin + "/quarn", {"/i", "BIG.LST", "HOMEBBS"}, home, kEnv, "Esc");
    Outcome o;
    if (p.pid <= 0) {
      close(in);
      return o;
    }
    bool lists_closed = false, signalled = false;
    for (;;) {
      int wstatus = 0;
      if (waitpid(p.pid, &wstatus, WNOHANG) == p.pid) {
        // Collected already: finish_program must not wait again.
        o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        break;
      }
      double now = std::chrono::duration<double>(Clock::now() - t0).count();
      if (!signalled && (end == End::kill_at_time || end == End::hup_at_time) && now >= delay) {
        kill(p.pid, end == End::kill_at_time ? SIGKILL : SIGHUP);
        signalled = true;
      }
      pollfd pfd{in, POLLIN, 0};
      if (poll(&pfd, 1, 1) > 0) {
        alignas(inotify_event) char buf[4096];
        ssize_t n = read(in, buf, sizeof buf);
        for (ssize_t at = 0; at < n;) {
          const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
          std::string name = ev->len ? ev->name : "";
          if ((ev->mask & IN_CLOSE_WRITE) && name == "DISCARD.LST") lists_closed = true;
          bool fire = (end == End::kill_lists_closed && lists_closed) ||
                      (end == End::kill_pages && lists_closed && (ev->mask & IN_MODIFY) && name == "QUFILES.IDX") ||
                      (end == End::kill_marker_gone && (ev->mask & IN_DELETE) && name == "QUFILES.OPN");
          if (fire && !signalled) {
            kill(p.pid, SIGKILL);
            signalled = true;
          }
          at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        }
      }
    }
    o.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    close(in);
    for (const char* f : {"/.run-stdout", "/.run-stderr", "/.run-keys", "/.run-screens"}) std::remove((home + f).c_str());
    return o;
  }

  // The checks after an end that may have left the tables open: the next start
  // (the main menu, left at once) succeeds and says that it repaired exactly when
  // the change marker was there; the records are those that were in the file
  // whole, indexed; the tool finds the table sound; a second import completes it.
  void check_next_start(const std::string& home, const std::string& data, bool complete_after) {
    const std::string db = data + "/QUFILES.DB";
    size_t tail = 0;
    std::map<uint32_t, std::string> before = whole_records(db, &tail);
    const bool marked = file_exists(data + "/QUFILES.OPN");
    if (!marked) {
      EXPECT_EQ(tail, 0u) << "bytes after the last whole record without a marker";
    }

    ProgramResult r = run_program(kBin + "/quarn", {}, home, kEnv, "Esc \"Y\"");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string log = read_file(home + "/work/QUARN.USE");
    const bool said = r.out.find("Quarn did not end normally; index rebuilt: QUFILES (") != std::string::npos;
    EXPECT_EQ(said, marked) << r.out;
    EXPECT_EQ(log.find("Quarn did not end normally; index rebuilt: QUFILES (") != std::string::npos, marked) << log;
    if (marked) {
      std::string count = "QUFILES (" + std::to_string(before.size()) + " records";
      EXPECT_NE(r.out.find(count), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("an unfinished one at the end removed") != std::string::npos, tail > 0) << r.out;
    }
    EXPECT_FALSE(file_exists(data + "/QUFILES.OPN"));

    size_t tail_after = 0;
    EXPECT_EQ(whole_records(db, &tail_after), before);
    EXPECT_EQ(tail_after, 0u);
    ProgramResult check = run_program(kBin + "/quarn-db", {"check", data + "/QUFILES"}, home, {}, "");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(indexed_records(data), static_cast<long>(before.size()));

    if (!complete_after) return;
    ProgramResult again = run_program(kBin + "/quarn", {"/i", "BIG.LST", "HOMEBBS"}, home, kEnv, "Esc");
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(indexed_records(data), kEntries);
    std::map<uint32_t, std::string> after = whole_records(db);
    for (const auto& [offset, bytes] : before) {
      auto it = after.find(offset);
      EXPECT_TRUE(it != after.end() && it->second == bytes) << "record at " << offset;
    }
    check = run_program(kBin + "/quarn-db", {"check", data + "/QUFILES"}, home, {}, "");
    EXPECT_EQ(check.status, 0) << check.out;
  }

  uint64_t seed = 0;
  std::string root, clean;
};

TEST_F(CrashRun, KilledOrHungUpAnywhereTheNextStartRepairsAndKeepsEveryRecord) {
  SCOPED_TRACE("QUARN_CRASH_SEED=" + std::to_string(seed));
  // How long a whole import takes here: the times to end it are spread over it.
  std::string home = fresh_home("whole");
  Outcome whole = import_and_end(home, End::kill_marker_gone, 1e9);
  ASSERT_GT(whole.seconds, 0.0);
  remove_tree(home);

  struct Case {
    End end;
    double delay;
  };
  std::vector<Case> cases;
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 3;
  auto uniform = [&]() {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return static_cast<double>(x % 1000000) / 1e6;
  };
  for (int i = 0; i < 20; ++i) cases.push_back({End::kill_at_time, uniform() * whole.seconds * 1.05});
  for (End e : {End::kill_lists_closed, End::kill_pages, End::kill_pages, End::kill_marker_gone})
    cases.push_back({e, 0});
  for (int i = 0; i < 4; ++i) cases.push_back({End::hup_at_time, uniform() * whole.seconds});

  int repaired = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i) + ", end " + std::to_string(static_cast<int>(c.end)) + " after " +
                 std::to_string(c.delay) + " s");
    home = fresh_home("case" + std::to_string(i));
    Outcome o = import_and_end(home, c.end, c.delay);
    if (c.end == End::hup_at_time) {
      // The request ends the run through the exit routine, which closes the
      // tables; a signal before the handler is in place ends it at once.
      EXPECT_TRUE(o.status == 0 || o.status == 128 + SIGHUP) << o.status;
      if (o.status == 0) {
        EXPECT_FALSE(file_exists(home + "/data/QUFILES.OPN"));
      }
    } else {
      EXPECT_TRUE(o.status == 128 + SIGKILL || o.status == 0) << o.status;
    }
    repaired += file_exists(home + "/data/QUFILES.OPN") ? 1 : 0;
    check_next_start(home, home + "/data", i % 3 == 0);
    remove_tree(home);
    if (::testing::Test::HasFatalFailure()) return;
  }
  // Most ends fall inside the import, where the table is marked.
  EXPECT_GE(repaired, 12);
}

// A second copy of the program started on the same home while the first one is
// in the middle of its import (held still with SIGSTOP, so the moment is sure):
// the second refuses with the file table's code and says why, touching nothing;
// the first then finishes as if alone.
TEST_F(CrashRun, SecondCopyDuringAnImportLeavesTheTablesAlone) {
  std::string home = fresh_home("two");
  StartedProgram first = start_program(kBin + "/quarn", {"/i", "BIG.LST", "HOMEBBS"}, home, kEnv, "Esc");
  ASSERT_GT(first.pid, 0);
  const auto t0 = Clock::now();
  while (!file_exists(home + "/data/QUFILES.OPN") && Clock::now() - t0 < std::chrono::seconds(30))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  kill(first.pid, SIGSTOP);
  const bool marked = file_exists(home + "/data/QUFILES.OPN");
  ProgramResult second = run_program(kBin + "/quarn", {}, home, kEnv, "Esc \"Y\"");
  kill(first.pid, SIGCONT);
  ProgramResult done = finish_program(first);
  ASSERT_TRUE(marked);
  EXPECT_EQ(second.status, 7) << second.out << second.err;
  EXPECT_NE(second.out.find("QUFILES is being changed by another Quarn; start this one when it has ended"),
            std::string::npos)
      << second.out;
  EXPECT_EQ(done.status, 0) << done.out;
  EXPECT_FALSE(file_exists(home + "/data/QUFILES.OPN"));
  EXPECT_EQ(indexed_records(home + "/data"), kEntries);
  ProgramResult check = run_program(kBin + "/quarn-db", {"check", home + "/data/QUFILES"}, home, {}, "");
  EXPECT_EQ(check.status, 0) << check.out << check.err;
}

// The disk holding the file table fills up in the middle of the import: the job
// ends with code 41, and the next start on the same full disk repairs the table
// in place; with room again a second import completes it.
TEST_F(CrashRun, FullDiskInTheMiddleLeavesARepairableTable) {
  // The size a whole import gives the file table's files.
  std::string home = fresh_home("whole");
  ASSERT_EQ(run_program(kBin + "/quarn", {"/i", "BIG.LST", "HOMEBBS"}, home, kEnv, "Esc").status, 0);
  uint64_t full = 0;
  for (const char* f : {"QUFILES.DB", "QUFILES.IDX", "QUFILES.DEL"}) full += fs::file_size(home + "/data/" + f);
  remove_tree(home);

  for (double share : {0.45, 0.8}) {
    SCOPED_TRACE("capacity " + std::to_string(share) + " of the table's size");
    home = fresh_home(share < 0.5 ? "half" : "most");
    // The file table on drive D:, a folder with a declared capacity.
    const std::string data = home + "/ddrive/DATA";
    fs::create_directories(data);
    ASSERT_EQ(run_program(kBin + "/quarn-setup", {"-f", home + "/quarn.cfg", "set", "filedb_dir", "D:\\DATA"}, home,
                          {}, "")
                  .status,
              0);
    const std::string drives = read_file(home + "/quarn.drives");
    auto capacity = [&](uint64_t bytes) {
      write_file(home + "/quarn.drives", drives + "D: ddrive capacity=" + std::to_string(bytes) + "\n");
    };
    capacity(static_cast<uint64_t>(static_cast<double>(full) * share));
    ProgramResult r = run_program(kBin + "/quarn", {"/i", "BIG.LST", "HOMEBBS"}, home, kEnv, "Esc");
    ASSERT_EQ(r.status, 41) << r.out;
    EXPECT_NE(read_file(home + "/work/QUARN.USE").find("Error adding"), std::string::npos);
    EXPECT_TRUE(file_exists(data + "/QUFILES.OPN"));
    EXPECT_GT(whole_records(data + "/QUFILES.DB").size(), 100u);
    check_next_start(home, data, false);
    capacity(full * 4);
    ProgramResult again = run_program(kBin + "/quarn", {"/i", "BIG.LST", "HOMEBBS"}, home, kEnv, "Esc");
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(indexed_records(data), kEntries);
    ProgramResult check = run_program(kBin + "/quarn-db", {"check", data + "/QUFILES"}, home, {}, "");
    EXPECT_EQ(check.status, 0) << check.out;
    remove_tree(home);
  }
}

}  // namespace
