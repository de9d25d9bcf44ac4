// Import benchmark: a PCBoard list of 100,000 entries into an empty file
// database, the same list again (every entry a duplicate), and a 20,000-entry list
// in the split-column layout ("NAME  EXT  size  date  description", as a real
// board's list has it) through the conversion. Prints entries per second and the
// peak memory of the process. With a keep folder the temporary home is moved
// there instead of removed (to compare the files written by two builds).
//   import_bench [entries] [converted_entries] [keep_folder]
#include <sys/resource.h>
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
#include "lists/import.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/kit/kit.h"
#include "tables/tables.h"

namespace {

namespace fs = std::filesystem;

void configure() {
  bench_configure([](SetupRecord& s, OptionsRecord&) {
    std::snprintf(s.added_list, sizeof s.added_list, "ADDED.LST");
    std::snprintf(s.discard_list, sizeof s.discard_list, "DISCARD.LST");
    std::snprintf(s.duplicate_list, sizeof s.duplicate_list, "DUPES.LST");
    std::snprintf(s.source_names[0], sizeof s.source_names[0], "HOMEBBS");
    std::snprintf(s.source_names[1], sizeof s.source_names[1], "AUTOLIST");
    std::snprintf(s.source_list_format[1], sizeof s.source_list_format[1], "PCB");
    std::snprintf(s.source_list_format[2], sizeof s.source_list_format[2], "AUT");
    std::memcpy(s.source_list_options[1], "NN", 2);
  });
}

void write_list(const fs::path& path, long n, bool pcb) {
  std::ofstream out(path, std::ios::binary);
  char line[160];
  // The split-column list starts with its heading line, as boards write it; its
  // names differ from the PCBoard list's, so that its entries are new.
  if (!pcb) out << "Name     Ext     Size     Date    Description\r\n";
  static const char* const kExt[4] = {"ZIP", "ARJ", "LZH", "EXE"};
  for (long i = 0; i < n; ++i) {
    char name[32];
    if (pcb) {
      std::snprintf(name, sizeof name, "F%07ld.ZIP", i % 10000000);
      std::snprintf(line, sizeof line, "%-12s  %7ld  %02ld-%02ld-9%ld  Description of file %ld for the bench\r\n", name,
                    1000 + i, 1 + i % 12, 1 + i % 28, i % 10, i);
    } else {
      std::snprintf(name, sizeof name, "C%07ld", i % 10000000);
      std::snprintf(line, sizeof line, "%-8s %s  %7ld   %02ld-%02ld-9%ld   Converted file %ld for the bench\r\n", name,
                    kExt[i % 4], 1000 + i, 1 + i % 12, 1 + i % 28, i % 10, i);
    }
    out << line;
  }
}

double run(const char* label, int source, const char* pattern, long entries) {
  auto t0 = std::chrono::steady_clock::now();
  int rc = import_file_list(source, "Filespec", "C:\\LISTS", pattern);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const ImportCounts& c = last_import_counts();
  std::printf("%-28s %8ld entries %7.3f s %10.0f entries/s  (added %u, unchanged %u, rc %d)\n", label, entries, secs,
              entries / secs, c.added, c.duplicate_skips, rc);
  return secs;
}

}  // namespace

int main(int argc, char** argv) {
  long entries = argc > 1 ? std::atol(argv[1]) : 100000;
  long converted = argc > 2 ? std::atol(argv[2]) : 20000;
  const char* keep = argc > 3 ? argv[3] : nullptr;
  fs::path dir = fs::temp_directory_path() / ("import-bench-" + std::to_string(getpid()));
  for (const char* sub : {"DATA", "CATALOG", "LISTS", "WORK"}) fs::create_directories(dir / sub);
  write_list(dir / "LISTS" / "BIG.LST", entries, true);
  write_list(dir / "LISTS" / "AUT.LST", converted, false);

  DriveTable t;
  drives_default(dir.string(), &t);
  dos_install_drives(t);
  dos_chdir("C:\\WORK");
  char err[200] = "";
  if (kit_start_headless("", 0, nullptr, err, sizeof err) != 0) {
    std::fprintf(stderr, "kit: %s\n", err);
    return 1;
  }
  configure();
  TableNames names;
  table_names_set(&names, setup_record.filedb_dir, setup_record.filedb_name, setup_record.catalog_dir,
                  setup_record.catalog_name, options_record->volume_table_name, options_record->archive_table_name);
  if (int code = tables_start(names)) {
    std::fprintf(stderr, "tables: code %d\n", code);
    return 1;
  }
  run("first import (empty table)", 1, "BIG.LST", entries);
  run("second import (duplicates)", 1, "BIG.LST", entries);
  run("converted list (AUT)", 2, "AUT.LST", converted);
  tables_close();
  kit_stop();
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("peak memory %.1f MB\n", ru.ru_maxrss / 1024.0);
  if (keep) {
    std::error_code ec;
    fs::remove_all(keep, ec);
    fs::rename(dir, keep, ec);
    if (ec) fs::copy(dir, keep, fs::copy_options::recursive, ec);
  }
  fs::remove_all(dir);
  return 0;
}
