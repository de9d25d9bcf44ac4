// Test harness for the program's own screens run in the test process: a home
// made by quarn-setup (drive C: is the home), the configuration loaded from it,
// the headless kit on a key script, and a table set of the test's own installed
// through the tables seam.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/core/tables_seam.h"
#include "tests/platform/kit/kit2_harness.h"

namespace app_test {

// The home folder of the current test (a host path).
const std::string& home();

// Makes a fresh home, enters it, starts the DOS layer and loads quarn.cfg. Extra
// quarn-setup "set" pairs are applied before loading.
void make_home(const std::vector<std::pair<std::string, std::string>>& settings = {});
// Removes the home and releases the configuration.
void drop_home();

// Starts a headless run on the key script. When the script runs out the program
// sees Esc keys and quit_requested is set, so every loop ends.
void start_keys(const std::string& script, bool mouse = false);
bool script_exhausted();

// Screen row as text (CP437 bytes), trailing blanks removed; part of a row.
using kit2::row;
using kit2::text_at;
// The whole screen, rows joined by '\n'.
std::string screen_text();

// Screens seen at each key wait.
struct WaitLog {
  std::vector<std::string> screens;
  void install();
  bool saw(const std::string& text) const;
};

// A table set of the test's own: counts and records it holds.
struct FakeTables {
  long file_records = 0;
  long catalog_records = 0;
  bool has_current = false;
  CatalogFileInfo current{};
  bool has_volume = false;
  std::string volume_key;
  VolumeInfo volume{};
  int shut_downs = 0, reopens = 0, flushes = 0;
};
// Installs the fake (nullptr: none).
void install_tables(FakeTables* fake);

}  // namespace app_test
