// Import benchmark: a PCBoard list of 100,000 entries (shaped as a board's list,
// about 12 MB) into an empty file database, the same list again (every entry a duplicate), and a 20,000-entry list
// in the split-column layout ("NAME  EXT  size  date  description", as a real
// board's list has it) through the conversion. Prints entries per second and the
// peak memory of the process. With a keep folder the temporary home is moved
// there instead of removed (to compare the files written by two builds).
//   import_bench [entries] [converted_entries] [keep_folder]
//   import_bench --list FILE ENTRIES [SEED]   writes only the list (and FILE.tsv)
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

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

// A list shaped as a board's list is: areas of 300 to 700 files, each with a
// heading of a few lines and its names in ascending order, so that the names of
// one area go into the middle of the index; names of three to eight letters and
// digits with the extensions boards carried; descriptions of a few words up to
// the 80th column with 0 to 5 continuation lines (about 120 bytes an entry). The
// same entries go to `tsv` (name, size, date, description with its lines
// joined), for a database's import tool.
void write_board_list(const fs::path& path, const fs::path& tsv, long n, unsigned seed) {
  static const char* const kExt[] = {"ZIP", "ZIP", "ZIP", "ZIP", "ZIP", "ZIP", "ARJ", "ARJ", "LZH",
                                     "EXE", "EXE", "TXT", "GIF", "DOC", "ARC", "LST", "PAK", "ZOO"};
  static const char* const kWords[] = {
      "utility", "for",      "the",     "PC",       "with",   "source",  "and",      "docs",     "v2.1",
      "shareware", "game",   "menu",    "driver",   "fast",   "new",     "version",  "of",       "a",
      "disk",    "file",     "manager", "viewer",   "DOS",    "Windows", "BBS",      "door",     "QWK",
      "reader",  "mail",     "packer",  "archive",  "tool",   "text",    "editor",   "graphics", "VGA",
      "sound",   "Blaster",  "support", "mouse",    "printer", "fonts",  "update",   "fixes",    "bugs",
      "in",      "release",  "registered", "players", "adventure", "puzzle", "cards", "chess",  "modem",
      "terminal", "protocol", "Zmodem", "scripts",  "batch",  "files",   "directory", "sort",    "search",
      "compression", "backup", "restore", "virus",  "scanner", "memory", "EMS",      "XMS",      "TSR",
      "hard",    "drive",    "cache",   "clock",    "calendar", "database", "spreadsheet", "word", "processor",
      "C",       "Pascal",   "assembler", "library", "routines", "tutorial", "examples", "demo",  "requires",
      "286",     "386",      "or",      "better",   "runs",   "under",   "OS/2",     "complete", "package"};
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto words_upto = [&](int width) {
    std::string s;
    int target = pick(width / 3, width);
    while (static_cast<int>(s.size()) < target) {
      const char* w = kWords[pick(0, static_cast<int>(sizeof kWords / sizeof kWords[0]) - 1)];
      if (s.size() + 1 + std::strlen(w) > static_cast<size_t>(width)) break;
      if (!s.empty()) s += ' ';
      s += w;
    }
    if (s.empty()) s = "file";
    return s;
  };
  std::set<std::string> used;
  std::ofstream out(path, std::ios::binary);
  std::ofstream tab(tsv, std::ios::binary);
  long made = 0;
  int area = 0;
  while (made < n) {
    ++area;
    long count = std::min<long>(n - made, pick(300, 700));
    std::vector<std::string> names;
    while (static_cast<long>(names.size()) < count) {
      static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
      std::string stem;
      int len = pick(3, 8);
      for (int i = 0; i < len; ++i) stem += kChars[pick(0, i == 0 ? 25 : 35)];
      std::string name = stem + "." + kExt[pick(0, static_cast<int>(sizeof kExt / sizeof kExt[0]) - 1)];
      if (used.insert(stem).second) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    out << "Area " << area << ": files of the board\r\n"
        << "--------------------------------------\r\n"
        << "Name           Size      Date    Description\r\n"
        << "============ ========  ========  =====\r\n";
    for (const std::string& name : names) {
      char line[200];
      long size = pick(1000, 2000000);
      int mm = pick(1, 12), dd = pick(1, 28), yy = pick(88, 96);
      std::string first = words_upto(45);
      std::snprintf(line, sizeof line, "%-12s  %7ld  %02d-%02d-%02d  %s\r\n", name.c_str(), size, mm, dd, yy,
                    first.c_str());
      out << line;
      std::string joined = first;
      int r = pick(0, 99);
      int extra = r < 50 ? 0 : r < 80 ? 1 : r < 93 ? 2 : r < 98 ? 3 : 5;
      for (int i = 0; i < extra; ++i) {
        std::string more = words_upto(45);
        out << "                               | " << more << "\r\n";
        joined += ' ';
        joined += more;
      }
      std::snprintf(line, sizeof line, "%02d-%02d-%02d", mm, dd, yy);
      tab << name << '\t' << size << '\t' << line << '\t' << joined << '\n';
    }
    made += count;
  }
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
  if (argc >= 4 && std::strcmp(argv[1], "--list") == 0) {
    // Only the list and its table of entries, for the whole-program benchmark.
    fs::path list = argv[2];
    write_board_list(list, fs::path(list.string() + ".tsv"), std::atol(argv[3]),
                     argc > 4 ? static_cast<unsigned>(std::atol(argv[4])) : 1994u);
    return 0;
  }
  long entries = argc > 1 ? std::atol(argv[1]) : 100000;
  long converted = argc > 2 ? std::atol(argv[2]) : 20000;
  const char* keep = argc > 3 ? argv[3] : nullptr;
  fs::path dir = fs::temp_directory_path() / ("import-bench-" + std::to_string(getpid()));
  for (const char* sub : {"DATA", "CATALOG", "LISTS", "WORK"}) fs::create_directories(dir / sub);
  write_board_list(dir / "LISTS" / "BIG.LST", dir / "BIG.TSV", entries, 1994u);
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
