// Search benchmark: a file database of N records (default 1,000,000) imported from
// a generated PCBoard list, one word ("widget") in about a fifth of the
// descriptions, searched in Output List mode (Search, "Output List", through the
// headless kit) into WORK\BENCH.LST. Beside the database it writes the same
// records as a text file, LISTS\TEXT.TXT ("NAME.EXT description" per line), for
// a text search tool to be timed on (bench/search_bench.sh runs ripgrep on it).
//   search_bench [records] [folder] [Y|N]
// The last argument is the output list's catalogue information option
// (info_output_list, default Y: three lines an entry; N: one). With a folder that already holds the database of that many records, only the
// search runs (so a whole-process timing measures the search alone).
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
#include "app/core/report_line.h"
#include "app/core/runstate.h"
#include "bench/bench_home.h"
#include "lists/import.h"
#include "lists/output_list.h"
#include "lists/search.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/kit/kit.h"
#include "tables/tables.h"

namespace {

namespace fs = std::filesystem;

void configure() {
  bench_configure([](SetupRecord& s, OptionsRecord&) {
    std::snprintf(s.added_list, sizeof s.added_list, "NUL");
    std::snprintf(s.discard_list, sizeof s.discard_list, "NUL");
    std::snprintf(s.duplicate_list, sizeof s.duplicate_list, "NUL");
    std::snprintf(s.output_list_name, sizeof s.output_list_name, "BENCH.LST");
    std::snprintf(s.source_names[0], sizeof s.source_names[0], "HOMEBBS");
    std::snprintf(s.source_list_format[1], sizeof s.source_list_format[1], "PCB");
    std::memcpy(s.source_list_options[1], "NN", 2);
  });
}

const char* const kWords[] = {"terminal", "program", "utility", "for", "the", "CP/M", "archive", "version",
                              "game", "disk", "editor", "with", "source", "code", "fast", "small"};

// The description of record i: seven to twelve words, "widget" in every fifth.
std::string description(long i) {
  std::string d;
  unsigned long x = static_cast<unsigned long>(i) * 2654435761u + 12345;
  const int n = 7 + static_cast<int>(x % 6);
  for (int k = 0; k < n; ++k) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    if (!d.empty()) d += ' ';
    d += kWords[(x >> 33) % 16];
    if (k == 2 && i % 5 == 0) d += " Widget";
  }
  return d;
}

void write_lists(const fs::path& dir, long n) {
  std::ofstream list(dir / "LISTS" / "BIG.LST", std::ios::binary);
  std::ofstream text(dir / "LISTS" / "TEXT.TXT", std::ios::binary);
  char line[256];
  for (long i = 0; i < n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "F%07ld.ZIP", i % 10000000);
    const std::string d = description(i);
    std::snprintf(line, sizeof line, "%-12s  %7ld  %02ld-%02ld-9%ld  %s\r\n", name, 1000 + i, 1 + i % 12, 1 + i % 28,
                  i % 10, d.c_str());
    list << line;
    text << name << ' ' << d << '\n';
  }
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const long records = argc > 1 ? std::atol(argv[1]) : 1000000;
  fs::path dir = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / ("search-bench-" + std::to_string(getpid()));
  const bool reuse = fs::exists(dir / "DATA" / "QUFILES.DB");
  for (const char* sub : {"DATA", "CATALOG", "LISTS", "WORK"}) fs::create_directories(dir / sub);
  if (!reuse) write_lists(dir, records);
  std::error_code ec;
  fs::remove(dir / "WORK" / "BENCH.LST", ec);

  DriveTable t;
  drives_default(dir.string(), &t);
  dos_install_drives(t);
  dos_chdir("C:\\WORK");
  // The output list's two forms: the file name (BENCH.LST as set), the word.
  static const char kKeys[] = "Enter \"widget\" Ctrl-Enter";
  char err[200] = "";
  if (kit_start_headless(kKeys, sizeof kKeys - 1, nullptr, err, sizeof err) != 0) {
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
  if (!reuse) {
    auto t0 = std::chrono::steady_clock::now();
    import_file_list(1, "Filespec", "C:\\LISTS", "BIG.LST");
    std::printf("import             %8ld records %7.3f s\n", records, seconds_since(t0));
  }
  if (argc > 3) info_output_list[0] = argv[3][0] == 'N' ? 'N' : 'Y';
  auto t0 = std::chrono::steady_clock::now();
  output_list();
  const double secs = seconds_since(t0);
  const auto size = fs::file_size(dir / "WORK" / "BENCH.LST", ec);
  std::printf("output list search %8d matches %7.3f s  (%ju bytes written, info %s)\n", search_match_count(), secs,
              static_cast<uintmax_t>(size), info_output_list);
  tables_close();
  kit_stop();
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("peak memory %.1f MB\n", ru.ru_maxrss / 1024.0);
  if (argc <= 2) fs::remove_all(dir);
  return 0;
}
