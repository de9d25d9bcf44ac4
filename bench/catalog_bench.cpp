// Catalogue benchmark: a folder drive of FILES files in DIRS directories (default
// 100,000 in 1,000) catalogued into empty tables through catalog_volume, the whole
// routine (walk, records, volume record, archive pass, closing and opening the
// tables), in the same run as `find TREE -printf '%s %t\n'` over the same tree.
// Prints both rates, their ratio and the peak memory.
//   catalog_bench [files] [dirs]     make a tree, run find and the catalogue
//   catalog_bench make TREE [files] [dirs]
//   catalog_bench catalog TREE       the catalogue alone (for outside timers)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/core/config.h"
#include "app/core/runstate.h"
#include "bench/bench_home.h"
#include "catalog/catalog_disk.h"
#include "catalog/drive_select.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_volume.h"
#include "platform/dos/drives.h"
#include "platform/kit/kit.h"
#include "tables/tables.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

void configure() {
  bench_configure([](SetupRecord& s, OptionsRecord& o) {
    std::snprintf(s.reader_dir, sizeof s.reader_dir, "C:\\READER");
    std::snprintf(s.rex_list_name, sizeof s.rex_list_name, "VOLUME.RPT");
    s.after_catalog = 'N';
    s.use_2rex = 'N';
    std::snprintf(o.default_category, sizeof o.default_category, "00000");
    o.archive_catalog = 2;
  });
}

// DIRS directories of FILES / DIRS files each, every tenth an archive-looking
// name (the archive pass opens those; their bytes are no archive).
void make_tree(const fs::path& tree, long files, long dirs) {
  static const char* const kExt[10] = {"ZIP", "EXE", "TXT", "DOC", "COM",
                                       "DAT", "GIF", "BAT", "LST", "C"};
  fs::create_directories(tree);
  long per_dir = files / dirs;
  for (long d = 0; d < dirs; ++d) {
    char dir[64];
    std::snprintf(dir, sizeof dir, "D%03ld/S%04ld", d / 100, d);
    fs::create_directories(tree / dir);
    for (long f = 0; f < per_dir; ++f) {
      char name[64];
      std::snprintf(name, sizeof name, "F%03ld%04ld.%s", f, d, kExt[f % 10]);
      std::ofstream(tree / dir / name, std::ios::binary)
          << std::string(static_cast<size_t>(f % 200), 'x');
    }
  }
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// `find TREE -printf '%s %t\n'` with its output to /dev/null; returns seconds.
double run_find(const fs::path& tree) {
  const std::string dir = tree.string();
  const char* argv[] = {"find", dir.c_str(), "-printf", "%s %t\n", nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  auto t0 = std::chrono::steady_clock::now();
  if (posix_spawnp(&pid, "find", &fa, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&fa);
  return seconds_since(t0);
}

// Catalogues the tree as drive A: into the tables of a fresh home; returns
// seconds, or -1.
double run_catalog(const fs::path& tree, long* files) {
  fs::path home = fs::temp_directory_path() / ("catalog-bench-" + std::to_string(getpid()));
  fs::remove_all(home);
  for (const char* sub : {"DATA", "CATALOG", "WORK", "READER"}) fs::create_directories(home / sub);
  DriveTable t;
  drives_default(home.string(), &t);
  t.drives[0].kind = DRIVE_DIRECTORY;
  t.drives[0].host = fs::absolute(tree).string();
  dos_install_drives(t);
  dos_set_label(1, "BENCH");
  char err[200] = "";
  if (kit_start_headless("", 0, nullptr, err, sizeof err) != 0) {
    std::fprintf(stderr, "kit: %s\n", err);
    return -1;
  }
  configure();
  TableNames names;
  table_names_set(&names, setup_record.filedb_dir, setup_record.filedb_name,
                  setup_record.catalog_dir, setup_record.catalog_name, options_record->volume_table_name,
                  options_record->archive_table_name);
  if (int code = tables_start(names)) {
    std::fprintf(stderr, "tables: code %d\n", code);
    return -1;
  }
  catalog_mode = 0;
  auto t0 = std::chrono::steady_clock::now();
  int rc = catalog_volume('A', "BENCH");
  double secs = seconds_since(t0);
  *files = tables_record_count(catalog_db);
  tables_close();
  kit_stop();
  dos_set_label(1, nullptr);
  fs::remove_all(home);
  return rc == 1 ? secs : -1;
}

long peak_mb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "make") == 0) {
    make_tree(argv[2], argc > 3 ? std::atol(argv[3]) : 100000,
              argc > 4 ? std::atol(argv[4]) : 1000);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "catalog") == 0) {
    long files = 0;
    double secs = run_catalog(argv[2], &files);
    std::printf("catalogue %ld files %.3f s %.0f files/s\n", files, secs, files / secs);
    return secs < 0 ? 1 : 0;
  }
  const long files = argc > 1 ? std::atol(argv[1]) : 100000;
  const long dirs = argc > 2 ? std::atol(argv[2]) : 1000;
  fs::path tree = fs::temp_directory_path() / ("catalog-bench-tree-" + std::to_string(getpid()));
  make_tree(tree, files, dirs);
  run_find(tree);  // the page cache is warm for both
  double find_secs = run_find(tree);
  long catalogued = 0;
  double cat_secs = run_catalog(tree, &catalogued);
  double find_again = run_find(tree);
  fs::remove_all(tree);
  if (cat_secs < 0) return 1;
  const double find_best = find_secs < find_again ? find_secs : find_again;
  std::printf("find -printf   %7ld files %7.3f s %10.0f files/s\n", files, find_best,
              files / find_best);
  std::printf("catalogue      %7ld files %7.3f s %10.0f files/s\n", catalogued, cat_secs,
              catalogued / cat_secs);
  std::printf("ratio (catalogue rate / find rate) %.3f\n",
              (catalogued / cat_secs) / (files / find_best));
  std::printf("peak memory %ld MB\n", peak_mb());
  return 0;
}
