// Floppy filling benchmark: a directory of FILES files of mixed sizes (default 2,000)
// filled onto 1.44 MB disks with "Mark Filled Files", as the filler does it, in two
// ways:
//   1. the selection alone (catalog/fill_search.h): for each disk the estimate and
//      the choice of its files, lists of at most 500 files built again from the
//      files left as the filler builds them; timed per disk;
//   2. the whole Fill Floppy (catalog/floppy_fill.h) on folder drives, run headless
//      on a key script: listing, estimates, copies, CRC-32 checks, archive
//      attributes; each disk is measured by the drive's free space and emptied at
//      the next "Insert disk" box.
// Both print every disk's fill ratio (room used / 1,457,664 bytes), the disks used
// against the lower bound (total size / capacity, rounded up) and the times.
//   fill_bench [files] [seed]          both
//   fill_bench select [files] [seed]   the selection alone (no files are written)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/core/config.h"
#include "app/core/screen.h"
#include "bench/bench_home.h"
#include "catalog/drive_select.h"
#include "catalog/fill_search.h"
#include "catalog/floppy_fill.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_volume.h"
#include "platform/dos/drives.h"
#include "platform/dos/machine.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/kit.h"
#include "platform/kit/screen.h"
#include "tables/tables.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kCapacity = 1457664;
constexpr uint32_t kCluster = 512;

struct File {
  std::string name;
  uint32_t size;
};

// Sizes as an archive directory of a BBS holds them: many small and middling files,
// some large ones, a few that nearly fill a disk. None under 10 KB, so that no disk
// can need more than the 224 entries of its root directory.
std::vector<File> make_sizes(long count, unsigned seed) {
  std::mt19937 rng(seed);
  auto between = [&rng](uint32_t lo, uint32_t hi) { return lo + uint32_t(rng() % (hi - lo + 1)); };
  std::vector<File> files;
  for (long i = 0; i < count; ++i) {
    const unsigned kind = rng() % 100;
    uint32_t size = 0;
    if (kind < 35)
      size = between(10000, 50000);
    else if (kind < 80)
      size = between(50000, 250000);
    else if (kind < 95)
      size = between(250000, 700000);
    else
      size = between(700000, 1400000);
    char name[32];
    std::snprintf(name, sizeof name, "F%05ld.ZIP", i % 100000);
    files.push_back({name, size});
  }
  return files;
}

uint64_t lower_bound_disks(uint64_t bytes) {
  return (bytes + kCapacity - 1) / kCapacity;
}

struct Disk {
  int files = 0;
  uint64_t used = 0;  // bytes of the disk's clusters taken
  double seconds = 0;
};

void print_disks(const char* title, const std::vector<Disk>& disks, uint64_t total, double seconds,
                 bool timed_per_disk) {
  std::printf("%s\n", title);
  std::vector<double> ratios;
  for (size_t i = 0; i < disks.size(); ++i) {
    const double r = 100.0 * double(disks[i].used) / kCapacity;
    ratios.push_back(r);
    std::printf("  %3zu %3d %7llu %6.2f%%%s", i + 1, disks[i].files,
                static_cast<unsigned long long>(disks[i].used), r, i % 4 == 3 ? "\n" : "  ");
  }
  if (disks.size() % 4) std::printf("\n");
  std::vector<double> sorted = ratios;
  std::sort(sorted.begin(), sorted.end());
  const double mean = sorted.empty() ? 0 : [&] {
    double s = 0;
    for (double r : sorted) s += r;
    return s / double(sorted.size());
  }();
  const auto at_least = [&](double r) {
    return std::count_if(sorted.begin(), sorted.end(), [r](double x) { return x >= r; });
  };
  // The last disk takes what is left; the ratios without it say how full the search packs.
  std::vector<double> but_last(ratios.begin(), ratios.empty() ? ratios.end() : ratios.end() - 1);
  std::sort(but_last.begin(), but_last.end());
  std::printf("disks %zu, lower bound %llu (%llu bytes / %u, rounded up)\n", disks.size(),
              static_cast<unsigned long long>(lower_bound_disks(total)),
              static_cast<unsigned long long>(total), kCapacity);
  if (!sorted.empty())
    std::printf(
        "fill ratio: mean %.3f%%, lowest %.3f%% (without the last disk %.3f%%), median %.3f%%; "
        "disks at 99.9%% or more %ld, at 99%% or more %ld\n",
        mean, sorted.front(), but_last.empty() ? sorted.front() : but_last.front(),
        sorted[sorted.size() / 2], long(at_least(99.9)), long(at_least(99.0)));
  if (timed_per_disk && !disks.empty()) {
    double longest = 0;
    for (const Disk& d : disks) longest = std::max(longest, d.seconds);
    std::printf("time %.3f s, %.3f ms a disk on average, longest disk %.3f ms\n", seconds,
                1000.0 * seconds / double(disks.size()), 1000.0 * longest);
  } else {
    std::printf("time %.3f s, %.1f ms a disk\n", seconds,
                disks.empty() ? 0.0 : 1000.0 * seconds / double(disks.size()));
  }
}

// ---- 1. The selection alone ----

// The filler's disk loop over the sizes, with "Mark Filled Files": a list of the
// first 500 files left, built again when an estimate of one disk proved too
// hopeful or when the list is used up.
std::vector<Disk> select_disks(const std::vector<File>& all, double* seconds) {
  std::vector<bool> done(all.size(), false);
  std::array<uint8_t, FILL_ENTRIES_BYTES> entries{};
  std::array<uint8_t, FILL_FLAGS_BYTES> flags{};
  FillList list;
  list.entries = entries.data();
  list.flags = flags.data();
  FillSearch search;
  std::vector<std::string> copied;
  FillHooks hooks;
  hooks.ctx = &copied;
  hooks.copy = [](void* ctx, FillList* l, int i) {
    static_cast<std::vector<std::string>*>(ctx)->push_back(fill_name(*l, i));
    return 0;
  };
  std::vector<Disk> disks;
  double total = 0;
  auto build = [&] {
    list.count = list.pending = 0;
    for (size_t i = 0; i < all.size() && list.count < FILL_MAX_FILES; ++i)
      if (!done[i] && all[i].size <= kCapacity)
        fill_append(&list, all[i].size, kCluster, all[i].name.c_str());
    pack_disk(&list, &search, FILL_ESTIMATE, kCapacity, &hooks);
    fill_reallocate(&list, kCluster);
  };
  build();
  while (list.pending > 0) {
    const auto t0 = Clock::now();
    fill_reallocate(&list, kCluster);
    const int estimate = pack_disk(&list, &search, FILL_ESTIMATE, kCapacity, &hooks);
    fill_reallocate(&list, kCluster);
    copied.clear();
    if (pack_disk(&list, &search, FILL_COPY, kCapacity, &hooks) == 0) break;
    fill_sort(&list);
    list.pending = fill_live_count(list);
    for (int i = 0; i < list.pending; ++i) fill_set_in_use(&list, i, false);
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    total += secs;
    Disk d;
    d.files = int(copied.size());
    d.seconds = secs;
    for (const std::string& name : copied) {
      const size_t i = size_t(std::atol(name.c_str() + 1));
      done[i] = true;
      d.used += fill_allocation_for(all[i].size, kCluster);
    }
    disks.push_back(d);
    const bool left = std::find(done.begin(), done.end(), false) != done.end();
    if ((list.pending == 0 || estimate == 1) && left) {
      const auto t1 = Clock::now();
      build();
      total += std::chrono::duration<double>(Clock::now() - t1).count();
    }
  }
  *seconds = total;
  return disks;
}

// ---- 2. The whole Fill Floppy ----

struct Swap {
  fs::path floppy;
  std::vector<Disk>* disks;
};

uint64_t floppy_used() {
  DosFreeSpace f{};
  if (dos_get_free_space(1, &f) != DOS_OK) return 0;
  return kCapacity - uint64_t{f.free_clusters} * f.sectors_per_cluster * f.bytes_per_sector;
}

// At the insert box: the disk in A: is measured and emptied (a new disk).
void swap_disk(void* ctx) {
  auto* s = static_cast<Swap*>(ctx);
  char row[SCR_MAX_COLS + 1];
  scr_get_row_text(3, row, sizeof row);
  if (!std::strstr(row, "Insert disk and continue?")) return;
  int files = 0;
  for (const auto& e : fs::directory_iterator(s->floppy))
    if (e.path().filename().string().rfind(".quarn", 0) != 0) ++files;
  if (files == 0) return;
  Disk d;
  d.files = files;
  d.used = floppy_used();
  s->disks->push_back(d);
  fs::remove_all(s->floppy);
  fs::create_directories(s->floppy);
}

void configure_fill() {
  bench_configure([](SetupRecord& s, OptionsRecord& o) {
    std::snprintf(s.archive_dir, sizeof s.archive_dir, "C:\\SRC");
    std::snprintf(s.label_template, sizeof s.label_template, "DISK 001");
    s.floppy_drive = 'A';
    s.completion_sound = 0;
    o.fill_drive = 'A';
    o.fill_verify = 1;
    o.fill_mark = 1;
    o.fill_no_update = 1;
    o.fill_no_label = 0;
    std::snprintf(o.fill_category, sizeof o.fill_category, "00001");
    std::snprintf(o.default_category, sizeof o.default_category, "00000");
  });
}

// Returns the seconds of the runs, or -1.
double fill_whole(const std::vector<File>& all, std::vector<Disk>* disks) {
  const fs::path home = fs::temp_directory_path() / ("fill-bench-" + std::to_string(getpid()));
  fs::remove_all(home);
  for (const char* sub : {"DATA", "CATALOG", "WORK", "SRC", "fa"})
    fs::create_directories(home / sub);
  for (const File& f : all) {
    std::ofstream out(home / "SRC" / f.name, std::ios::binary);
    std::string bytes(f.size, '\0');
    for (size_t i = 0; i < bytes.size(); i += 4096) bytes[i] = char(i / 4096);
    out << bytes;
  }
  DriveTable t;
  char err[200] = "";
  const std::string text =
      "C:=" + home.string() + ";A:=" + (home / "fa").string() + " floppy=1.44M;current=C:";
  if (drives_parse(text, ';', home.string(), &t, err, sizeof err) != 0 ||
      dos_install_drives(t) != DOS_OK) {
    std::fprintf(stderr, "drives: %s\n", err);
    return -1;
  }
  machine_set_floppies(4, 0);
  MachineProfile p = machine_profile();
  p.sound = MACHINE_SOUND_OFF;
  machine_set_profile(p);
  configure_fill();
  if (kit_start_headless("", 0, nullptr, err, sizeof err) != 0) {
    std::fprintf(stderr, "kit: %s\n", err);
    return -1;
  }
  TableNames names;
  table_names_set(&names, setup_record.filedb_dir, setup_record.filedb_name,
                  setup_record.catalog_dir, setup_record.catalog_name,
                  options_record->volume_table_name, options_record->archive_table_name);
  if (int code = tables_start(names)) {
    std::fprintf(stderr, "tables: code %d\n", code);
    return -1;
  }
  kit_stop();
  Swap swap{home / "fa", disks};
  double seconds = 0;
  // A run ends when its list is used up; the next run goes on with the files that
  // still carry the archive attribute.
  for (int run = 0; run < 50; ++run) {
    bool left = false;
    for (const File& f : all) {
      unsigned attr = 0;
      if (dos_get_attr(("C:\\SRC\\" + f.name).c_str(), &attr) == DOS_OK &&
          (attr & DOS_ATTR_ARCHIVE)) {
        left = true;
        break;
      }
    }
    if (!left) break;
    std::string keys = "Ctrl-Enter";
    for (size_t i = 0; i <= all.size(); ++i) keys += " o";
    if (kit_start_headless(keys.data(), keys.size(), nullptr, err, sizeof err) != 0) return -1;
    kb_set_wait_hook(swap_disk, &swap);
    const auto t0 = Clock::now();
    fill_floppies();
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    kb_set_wait_hook(nullptr, nullptr);
    swap_disk(&swap);  // the last disk of the run
    kit_stop();
  }
  // The last disk is still in the drive when the last run ends.
  int files = 0;
  for (const auto& e : fs::directory_iterator(home / "fa"))
    if (e.path().filename().string().rfind(".quarn", 0) != 0) ++files;
  if (files) disks->push_back({files, floppy_used(), 0});
  tables_close();
  fs::remove_all(home);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const bool select_only = argc > 1 && std::strcmp(argv[1], "select") == 0;
  const int first = select_only ? 2 : 1;
  const long count = std::clamp(argc > first ? std::atol(argv[first]) : 2000L, 1L, 99999L);
  const unsigned seed = argc > first + 1 ? unsigned(std::atol(argv[first + 1])) : 1994;
  const std::vector<File> files = make_sizes(count, seed);
  uint64_t total = 0, allocated = 0;
  for (const File& f : files) {
    total += f.size;
    allocated += fill_allocation_for(f.size, kCluster);
  }
  std::printf("%ld files, %llu bytes (%llu in 512-byte clusters), seed %u\n", count,
              static_cast<unsigned long long>(total), static_cast<unsigned long long>(allocated),
              seed);

  double select_secs = 0;
  const std::vector<Disk> chosen = select_disks(files, &select_secs);
  print_disks("-- selection (estimate and choice of each disk):", chosen, total, select_secs, true);
  if (select_only) return 0;

  std::vector<Disk> filled;
  const double fill_secs = fill_whole(files, &filled);
  if (fill_secs < 0) return 1;
  print_disks("-- Fill Floppy (list, estimates, copies with CRC-32 check, archive attributes):",
              filled, total, fill_secs, false);
  bool same = filled.size() == chosen.size();
  for (size_t i = 0; same && i < filled.size(); ++i)
    same = filled[i].files == chosen[i].files && filled[i].used == chosen[i].used;
  std::printf("the disks of the two are the same: %s\n", same ? "yes" : "no");
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("peak memory %ld MB\n", ru.ru_maxrss / 1024);
  return 0;
}
