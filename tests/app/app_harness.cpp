#include "tests/app/app_harness.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "app/core/config.h"
#include "app/core/screen.h"
#include "platform/dos/dos.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/kit.h"
#include "platform/kit/screen.h"
#include "platform/kit/window.h"
#include "tests/e2e/program_run.h"

namespace app_test {
namespace {

std::string g_home;
FakeTables* g_fake = nullptr;

void on_script_end(int code) {
  kit2::on_script_end(code);
  quit_requested = 1;
}

long fake_files() { return g_fake->file_records; }
long fake_catalog() { return g_fake->catalog_records; }
void fake_shut(bool) { ++g_fake->shut_downs; }
void fake_reopen() { ++g_fake->reopens; }
void fake_flush() { ++g_fake->flushes; }
bool fake_current(CatalogFileInfo* out) {
  if (!g_fake->has_current) return false;
  *out = g_fake->current;
  return true;
}
bool fake_volume(const char* key, VolumeInfo* out) {
  if (!g_fake->has_volume || g_fake->volume_key != key) return false;
  *out = g_fake->volume;
  return true;
}
const TablesOps kFakeOps{fake_files, fake_catalog, fake_shut,   fake_reopen,
                         fake_flush, fake_current, fake_volume};

}  // namespace

const std::string& home() { return g_home; }

void make_home(const std::vector<std::pair<std::string, std::string>>& settings) {
  g_home = make_temp_dir("app");
  ASSERT_FALSE(g_home.empty());
  const std::string setup = std::string(QUARN_BIN_DIR) + "/quarn-setup";
  ProgramResult r = run_program(setup, {"init", g_home}, g_home, {}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const auto& [field, value] : settings) {
    r = run_program(setup, {"set", field, value}, g_home, {}, "");
    ASSERT_EQ(r.status, 0) << field << ": " << r.err;
  }
  ASSERT_EQ(chdir(g_home.c_str()), 0);
  char msg[200] = "";
  const std::string argv0 = std::string(QUARN_BIN_DIR) + "/quarn";
  ASSERT_EQ(dos_startup(argv0.c_str(), msg, sizeof msg), DOS_OK) << msg;
  char program[80] = "";
  dos_program_path(program, sizeof program);
  ASSERT_EQ(load_config("quarn.cfg", program), CONFIG_LOADED);
  quit_requested = 0;
  critical_error = 0;
}

void drop_home() {
  install_tables(nullptr);
  kit_stop();
  win_close_all();
  if (options_record) release_config();
  if (chdir("/") != 0) return;
  if (!g_home.empty()) remove_tree(g_home);
  g_home.clear();
}

void start_keys(const std::string& script, bool mouse) { kit2::start(script, mouse, on_script_end); }

bool script_exhausted() { return kit2::exhausted(); }

std::string screen_text() {
  std::string s;
  for (int r = 0; r < scr_rows(); ++r) s += row(r) + "\n";
  return s;
}

namespace {
void wait_hook(void* self) { static_cast<WaitLog*>(self)->screens.push_back(screen_text()); }
}  // namespace

void WaitLog::install() { kb_set_wait_hook(wait_hook, this); }

bool WaitLog::saw(const std::string& text) const {
  for (const auto& s : screens)
    if (s.find(text) != std::string::npos) return true;
  return false;
}

void install_tables(FakeTables* fake) {
  g_fake = fake;
  tables_install(fake ? &kFakeOps : nullptr);
}

}  // namespace app_test
