// Start-up's table step through the real program binary on a home made by
// quarn-setup: the first run creates every table; a catalogue without its volume
// table ends the next run with code 54.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/program_run.h"

namespace {

namespace fs = std::filesystem;
const std::string kQuarn = std::string(QUARN_BIN_DIR) + "/quarn";
const std::string kSetup = std::string(QUARN_BIN_DIR) + "/quarn-setup";

// The host file of a DOS name in a folder, matched without regard to case.
fs::path find_host(const fs::path& dir, const std::string& dos_name) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string n = e.path().filename().string();
    for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (n == dos_name) return e.path();
  }
  return {};
}

TEST(TablesProgram, FirstStartCreatesTablesAndMissingVolumeTableEndsWith54) {
  std::string home = make_temp_dir("tables");
  ASSERT_FALSE(home.empty());
  ASSERT_EQ(run_program(kSetup, {"init", home}, home, {}, "").status, 0);
  const std::vector<std::string> env = {"PROMPT=$p$g"};

  ProgramResult r = run_program(kQuarn, {}, home, env, "Esc \"Y\"");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const char* f : {"QUFILES.DB", "QUFILES.IDX", "QUFILES.DEL"})
    EXPECT_FALSE(find_host(fs::path(home) / "data", f).empty()) << f;
  for (const char* f : {"QUCAT.DB", "QUCAT.IDX", "QUVOL.DB", "QUVOL.IDX", "QUARC.DB", "QUARC.IDX"})
    EXPECT_FALSE(find_host(fs::path(home) / "catalog", f).empty()) << f;

  // A second run opens what the first made.
  r = run_program(kQuarn, {}, home, env, "Esc \"Y\"");
  EXPECT_EQ(r.status, 0) << r.out;

  fs::remove(find_host(fs::path(home) / "catalog", "QUVOL.DB"));
  r = run_program(kQuarn, {}, home, env, "Esc \"Y\"");
  EXPECT_EQ(r.status, 54);
  EXPECT_EQ(r.out, "Exiting Quarn due to error.  Code 54\n\n");
  EXPECT_NE(read_file(home + "/work/QUARN.USE").find("Exiting Quarn due to error.  Code 54"), std::string::npos);
  remove_tree(home);
}

}  // namespace
