// Catalogue report benchmark: a catalogue of N files (default 100,000) on V
// volumes (default 1,000), its file table and an archive table of N members, put
// into the tables through the engine as cataloguing puts them there, then every
// report timed on it. The duplicate report is set beside `sort | uniq -d` over
// the same names (one stored name a line, WORK\NAMES.TXT), run by the shell in
// the same process run, and the number of duplicate names of both is printed.
//   report_bench [files] [volumes] [folder] [only]
// With a folder the home is kept there (a later run with the same folder and
// counts skips the filling); with a fourth argument only the reports whose label
// begins with it run (for profiling one report).
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/config.h"
#include "app/core/report_line.h"
#include "app/core/runstate.h"
#include "bench/bench_home.h"
#include "catalog/reports.h"
#include "catalog/reports_sorted.h"
#include "catalog/reports_versions.h"
#include "catalog/reports_xref.h"
#include "engine/db.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/kit/kit.h"
#include "tables/tables.h"
#include "tables/values.h"

namespace {

namespace fs = std::filesystem;

void configure() {
  bench_configure([](SetupRecord& s, OptionsRecord& o) {
    std::snprintf(s.download_dir, sizeof s.download_dir, "C:\\DOWNLOAD");
    std::snprintf(s.archive_dir, sizeof s.archive_dir, "C:\\ARCHIVE");
    std::snprintf(s.report_name, sizeof s.report_name, "FILENAME.RPT");
    std::snprintf(s.rex_list_name, sizeof s.rex_list_name, "VOLUME.RPT");
    std::snprintf(s.xref_ext, sizeof s.xref_ext, "XRF");
    std::snprintf(s.source_names[0], sizeof s.source_names[0], "HOMEBBS");
    std::snprintf(s.source_names[1], sizeof s.source_names[1], "SHAREBBS");
    std::snprintf(s.source_names[2], sizeof s.source_names[2], "CDROM");
    s.completion_sound = 0;
    std::snprintf(o.xref_dir, sizeof o.xref_dir, "C:\\UPLOAD");
  });
}

const char* const kExt[8] = {"ZIP", "ARJ", "LZH", "EXE", "TXT", "DOC", "GIF", "LST"};

unsigned long mix(unsigned long x) {
  x ^= x >> 17;
  x *= 0xed5ad4bbUL;
  x ^= x >> 11;
  x *= 0xac4c1b51UL;
  x ^= x >> 15;
  return x & 0xffffffffUL;
}

// The name of pool entry p: a stem of five letters and a one-digit version
// (four versions to a stem), so that the version reports find groups.
void pool_name(unsigned long p, char* out, size_t size) {
  unsigned long stem = p / 4;
  char letters[6];
  for (int i = 4; i >= 0; --i) {
    letters[i] = static_cast<char>('A' + stem % 26);
    stem /= 26;
  }
  letters[5] = '\0';
  std::snprintf(out, size, "%s%lu", letters, p % 4 + 1);
}

FileStamp stamp_for(unsigned long h, int code) {
  return FileStamp{static_cast<uint8_t>(1 + h % 28), static_cast<uint8_t>(code), static_cast<uint8_t>(1 + h % 12),
                   static_cast<uint8_t>(5 + h % 20), 0, static_cast<uint32_t>(1000 + h % 900000)};
}

// The catalogue, the volume table, the file table and the archive table. The
// pool holds 60 % as many names as there are files, so about a third of the
// files have another copy somewhere.
void fill(long files, long volumes, const fs::path& names_file) {
  std::ofstream names(names_file, std::ios::binary);
  const unsigned long pool = static_cast<unsigned long>(files) * 6 / 10 + 1;
  std::vector<bool> in_file_table(pool, false);
  const long per_volume = files / volumes + (files % volumes ? 1 : 0);
  for (long v = 0, f = 0; v < volumes; ++v) {
    char key[12], free_text[12], stats[PACKED_VOLSTATS_SIZE], disk[12];
    std::snprintf(key, sizeof key, "DISK %04ld", (v + 1) % 10000);
    free_space_text(static_cast<uint64_t>(mix(v) % 1457664), free_text, sizeof free_text);
    volstats_pack(VolumeStats{'A', 1000000, static_cast<uint32_t>(per_volume), 1994, 2, 3}, stats, sizeof stats);
    disk_number_text(static_cast<uint32_t>(v + 1), disk, sizeof disk);
    const char* vvalues[8] = {key, "", "00001", free_text, stats, "", disk, "?"};
    db_add(volume_db, nullptr, vvalues);
    for (long i = 0; i < per_volume && f < files; ++i, ++f) {
      const unsigned long h = mix(static_cast<unsigned long>(f) + 7);
      const unsigned long p = h % pool;
      char base[16], full[24], stored[24], volume[48], stamp[PACKED_STAMP_SIZE];
      pool_name(p, base, sizeof base);
      std::snprintf(full, sizeof full, "%s.%s", base, kExt[p % 8]);
      const int code = ext_split_name(full, stored, sizeof stored);
      std::snprintf(volume, sizeof volume, "%-11.11s%s", key, i % 2 ? "\\SUB" : "\\");
      stamp_pack(stamp_for(p, code), stamp, sizeof stamp);
      const char* cvalues[6] = {stored, volume, stamp, "", "", code == EXT_GIF ? "640 X 480 X 256" : " "};
      db_add(catalog_db, nullptr, cvalues);
      names << stored << '\n';
      if (in_file_table[p]) continue;
      in_file_table[p] = true;
      char set[PACKED_SOURCE_SET_SIZE];
      const bool listed = p % 3 != 0;
      const uint16_t sources = listed ? static_cast<uint16_t>(1u << (p % 2 ? 0 : 8)) : uint16_t{SOURCE_SET_UNKNOWN};
      pack_source_set(sources, set, sizeof set);
      const char* fvalues[4] = {listed ? "A program of the bench with a description of a few words" : "catalog only",
                                stored, stamp, set};
      db_add(file_db, nullptr, fvalues);
    }
  }
  // Newer versions on the boards: version 9 of every tenth stem.
  for (unsigned long stem = 0; stem < pool / 4; stem += 10) {
    char name[16], stamp[PACKED_STAMP_SIZE], set[PACKED_SOURCE_SET_SIZE];
    pool_name(stem * 4, name, sizeof name);
    name[std::strlen(name) - 1] = '9';
    stamp_pack(stamp_for(stem, EXT_ZIP), stamp, sizeof stamp);
    pack_source_set(1u << 8, set, sizeof set);
    const char* fvalues[4] = {"The newest version", name, stamp, set};
    db_add(file_db, nullptr, fvalues);
  }
  // Archive members: one record per file, ten to an archive.
  for (long m = 0; m < files; ++m) {
    const unsigned long h = mix(static_cast<unsigned long>(m) + 99);
    char name[24], stored[24], crc[16], stamp[PACKED_STAMP_SIZE], disk[PACKED_U32_SIZE], archive[12];
    std::snprintf(name, sizeof name, "%sM%05lu.%s", m % 5 == 0 ? "SRC\\" : "", h % 100000, kExt[h % 8]);
    const int code = ext_split_name(name, stored, sizeof stored);
    crc_text(static_cast<uint32_t>(h), crc, sizeof crc);
    stamp_pack(stamp_for(h, code), stamp, sizeof stamp);
    pack_u32(static_cast<uint32_t>(m / 100 + 1), disk, sizeof disk);
    std::snprintf(archive, sizeof archive, "ARC%05ld", m / 10 % 100000);
    const char* avalues[6] = {stored, crc, stamp, disk, archive, "1"};
    db_add(archive_db, nullptr, avalues);
  }
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

uintmax_t size_of(const fs::path& p) {
  std::error_code ec;
  const auto n = fs::file_size(p, ec);
  return ec ? 0 : n;
}

// Counts the runs of the Duplicate Report (an empty line starts each).
long duplicate_runs(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::string line;
  long runs = 0;
  while (std::getline(in, line))
    if (line == "\r" || line.empty()) ++runs;
  return runs;
}

long line_count(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::string line;
  long n = 0;
  while (std::getline(in, line)) ++n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const long files = argc > 1 ? std::atol(argv[1]) : 100000;
  const long volumes = argc > 2 ? std::atol(argv[2]) : 1000;
  if (files < 1 || volumes < 1) {
    std::fprintf(stderr, "usage: report_bench [files] [volumes] [folder]\n");
    return 2;
  }
  const fs::path dir =
      argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path() / ("report-bench-" + std::to_string(getpid()));
  const std::string stamp_name = "FILLED-" + std::to_string(files) + "-" + std::to_string(volumes);
  const bool reuse = fs::exists(dir / stamp_name);
  for (const char* sub : {"DATA", "CATALOG", "WORK", "DOWNLOAD", "ARCHIVE", "UPLOAD"}) fs::create_directories(dir / sub);

  DriveTable t;
  drives_default(dir.string(), &t);
  dos_install_drives(t);
  char err[200] = "";
  if (kit_start_headless("", 0, nullptr, err, sizeof err) != 0) {
    std::fprintf(stderr, "kit: %s\n", err);
    return 1;
  }
  configure();
  TableNames names;
  table_names_set(&names, setup_record.filedb_dir, setup_record.filedb_name, setup_record.catalog_dir,
                  setup_record.catalog_name, options_record->volume_table_name, options_record->archive_table_name);
  if (!reuse) {
    for (const char* sub : {"DATA", "CATALOG"}) {
      fs::remove_all(dir / sub);
      fs::create_directories(dir / sub);
    }
  }
  if (int code = tables_start(names)) {
    std::fprintf(stderr, "tables: code %d\n", code);
    return 1;
  }
  const fs::path names_file = dir / "WORK" / "NAMES.TXT";
  if (!reuse) {
    auto t0 = std::chrono::steady_clock::now();
    fill(files, volumes, names_file);
    tables_close();
    if (int code = tables_start(names)) {
      std::fprintf(stderr, "tables: code %d\n", code);
      return 1;
    }
    std::ofstream(dir / stamp_name) << "filled\n";
    std::printf("fill               %7ld files on %ld volumes, %ld members  %7.3f s\n", files, volumes, files,
                seconds_since(t0));
  }

  struct Run {
    const char* label;
    const char* file;
    void (*run)();
  } runs[] = {
      {"Filename Report", "FILENAME.RPT", filename_report},
      {"Filename Report, info Y", "FILENAME.RPT", [] { report_options.include_info[0] = 'Y'; filename_report(); }},
      {"Filename Report, quick", "FILENAME.RPT", [] { report_options.quick[0] = 'Y'; filename_report(); }},
      {"Volume Report, info Y", "VOLUME.RPT", [] { report_options.include_info[0] = 'Y'; volume_report(); }},
      {"Duplicate Report", "MYQUARN.DUP", duplicate_report},
      {"Duplicate Report by volume", "MYQUARN.DUP",
       [] { report_options.duplicates_by_volume[0] = 'Y'; duplicate_report(); }},
      {"New Version Report", "MYQUARN.NEW", new_version_report},
      {"BBS Version Report", "MYQUARN.BBS", bbs_version_report},
      {"Archive Report", "MYQUARN.ARC", archive_report},
      {"Multi-Column Report", "MYQUARN.COL", multi_column_report},
      {"Extension Report", "MYQUARN.EXT", extension_report},
      {"Date Report", "MYQUARN.DTE", date_report},
      {"Cross Reference", "HOMEBBS.XRF", [] { write_cross_reference(1, XrefFilter{0, 860101}); }},
  };
  long report_duplicates = 0;
  const char* only = argc > 4 ? argv[4] : "";
  for (const Run& r : runs) {
    if (std::strncmp(r.label, only, std::strlen(only)) != 0) continue;
    report_options_reset();
    auto t0 = std::chrono::steady_clock::now();
    r.run();
    const double secs = seconds_since(t0);
    const fs::path out = dir / "WORK" / r.file;
    std::printf("%-28s %7.3f s  %9ju bytes  %7ld lines\n", r.label, secs, size_of(out), line_count(out));
    if (std::strcmp(r.label, "Duplicate Report") == 0) {
      report_duplicates = duplicate_runs(out);
      fs::copy_file(out, dir / "WORK" / "DUPNAME.DUP", fs::copy_options::overwrite_existing);
    }
  }
  report_options_reset();

  if (!*only && fs::exists(names_file)) {
    const std::string cmd = "LC_ALL=C sort '" + names_file.string() + "' | LC_ALL=C uniq -d > '" +
                            (dir / "WORK" / "UNIQ.TXT").string() + "'";
    auto t0 = std::chrono::steady_clock::now();
    const int rc = std::system(cmd.c_str());
    const double secs = seconds_since(t0);
    std::printf("%-28s %7.3f s  (exit %d)\n", "sort | uniq -d", secs, rc);
    std::printf("duplicate names: report %ld, uniq -d %ld\n", report_duplicates, line_count(dir / "WORK" / "UNIQ.TXT"));
  }
  tables_close();
  kit_stop();
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("peak memory %.1f MB\n", ru.ru_maxrss / 1024.0);
  if (argc <= 3) fs::remove_all(dir);
  return 0;
}
