// Fill Floppy on folder drives declared as floppies (A: 1.44 MB, B: 360 KB), run on
// key scripts in the headless kit with the tables the program opens: copies checked
// byte for byte, a copy spoilt between copying and checking, the archive attribute
// and a second run, disks swapped at the insert box by a wait hook (a full disk
// among them, a disk error in the middle of a disk), the 500-file limit, files too
// big, Change Drive, "Update Quarn Catalog" No, labels and the next-disk
// suggestions, the form's checks, and the list in expanded and in ordinary memory.
#include "catalog/floppy_fill.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/core/config.h"
#include "app/core/ems.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "catalog/archive_contents.h"
#include "catalog/catalog_disk.h"
#include "catalog/drive_select.h"
#include "catalog/file_records.h"
#include "catalog/labels.h"
#include "catalog/volume_record.h"
#include "engine/db.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_volume.h"
#include "platform/dos/machine.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/screen.h"
#include "platform/kit/window.h"
#include "tables/tables.h"
#include "tables/values.h"
#include "tests/app/app_harness.h"
#include "tests/e2e/program_run.h"

namespace {

// Box row r, column c of the fill box on the screen.
int box_row(int r) {
  return 9 + r;
}
int box_col(int c) {
  return 10 + c;
}

std::string status() {
  return app_test::row(scr_rows() - 1);
}

// Row r of a screen as app_test::screen_text gives it (one byte a column).
std::string row_of(const std::string& screen, int r) {
  size_t at = 0;
  for (int i = 0; i < r && at != std::string::npos; ++i) {
    at = screen.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return "";
  return screen.substr(at, screen.find('\n', at) - at) + std::string(100, ' ');
}

std::string bytes_of(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// The regular files of a host folder (the drive's own stores left out), by name.
std::map<std::string, std::string> folder(const std::string& path) {
  std::map<std::string, std::string> out;
  DIR* d = ::opendir(path.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || name.rfind(".quarn", 0) == 0) continue;
    out[name] = read_file(path + "/" + name);
  }
  ::closedir(d);
  return out;
}

// Screens at key waits and, through the idle routine (run after every block the
// copy and the check read), while the files are copied; optionally something done
// at those moments.
struct Watch {
  std::vector<std::string> waits, copying;
  void (*at_wait)(Watch*) = nullptr;
  void (*at_idle)(Watch*) = nullptr;
  void* user = nullptr;
  bool saw_wait(const std::string& t) const {
    for (const auto& s : waits)
      if (s.find(t) != std::string::npos) return true;
    return false;
  }
  bool saw_copying(const std::string& t) const {
    for (const auto& s : copying)
      if (s.find(t) != std::string::npos) return true;
    return false;
  }
  // The first screen at a key wait that shows t.
  std::string first(const std::string& t) const {
    for (const auto& s : waits)
      if (s.find(t) != std::string::npos) return s;
    return "";
  }
  int count_waits(const std::string& t) const {
    int n = 0;
    for (const auto& s : waits)
      if (s.find(t) != std::string::npos) ++n;
    return n;
  }
};
Watch* g_watch = nullptr;

void on_wait(void* w) {
  auto* watch = static_cast<Watch*>(w);
  watch->waits.push_back(app_test::screen_text());
  if (watch->at_wait) watch->at_wait(watch);
}
void on_idle() {
  if (!g_watch) return;
  g_watch->copying.push_back(app_test::screen_text());
  if (g_watch->at_idle) g_watch->at_idle(g_watch);
}

class FloppyFill : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }
  void TearDown() override {
    kb_set_idle(nullptr);
    g_watch = nullptr;
    tables_close();
    app_test::drop_home();
    ::unsetenv("QUARN_DRIVES");
    machine_reset();
    catalog_mode = 0;
    critical_error = 0;
    current_disk_number = 0;
  }

  void start(const std::vector<std::pair<std::string, std::string>>& settings,
             const std::string& drive_a = "floppy=1.44M") {
    ::setenv("QUARN_DRIVES",
             ("C:=.;A:=fa " + drive_a + ";B:=fb floppy=360K;D:=missing;current=C:").c_str(), 1);
    auto all = settings;
    all.push_back({"completion_sound", "0"});
    all.push_back({"extract_descriptions", "0"});
    app_test::make_home(all);
    ASSERT_EQ(::mkdir(host("fa").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(host("fb").c_str(), 0755), 0);
    TableNames names;
    table_names_set(&names, setup_record.filedb_dir, setup_record.filedb_name,
                    setup_record.catalog_dir, setup_record.catalog_name,
                    options_record->volume_table_name, options_record->archive_table_name);
    ASSERT_EQ(tables_start(names), 0);
    label_templates_reset();
    machine_set_floppies(4, 1);
    catalog_mode = 0;
    critical_error = 0;
    app_test::start_keys("");
  }
  void restart(const std::vector<std::pair<std::string, std::string>>& settings,
               const std::string& drive_a = "floppy=1.44M") {
    TearDown();
    start(settings, drive_a);
  }

  static std::string host(const std::string& rel) { return app_test::home() + "/" + rel; }
  // A file of the source directory (the archive directory, C:\ARCHIVE).
  static void source(const std::string& name, const std::string& bytes) {
    write_file(host("archive/" + name), bytes);
  }
  static unsigned attr_of(const std::string& dos_path) {
    unsigned attr = 0xFF;
    EXPECT_EQ(dos_get_attr(dos_path.c_str(), &attr), DOS_OK) << dos_path;
    return attr;
  }

  // Runs Fill Floppy on keys while watch looks on.
  void fill(const std::string& keys, Watch* watch) {
    app_test::start_keys(keys);
    g_watch = watch;
    kb_set_wait_hook(on_wait, watch);
    kb_set_idle(on_idle);
    fill_floppies();
    kb_set_idle(nullptr);
    kb_set_wait_hook(nullptr, nullptr);
    g_watch = nullptr;
  }

  static std::vector<std::vector<std::string>> volumes() {
    std::vector<std::vector<std::string>> out;
    for (int r = db_first(volume_db, ix_disknondx); r == 1; r = db_next(volume_db, ix_disknondx)) {
      std::vector<std::string> v(8);
      if (!read_record_values(volume_db, ix_disknondx, v.data(), 8)) break;
      out.push_back(v);
    }
    return out;
  }
  static long catalogued() { return tables_record_count(catalog_db); }
};

// A new disk at every insert box once the disk in A: holds files: the full disk
// goes to disk1, disk2, ... and an empty folder takes its place.
struct Swapper {
  std::string drive = "fa";
  int swaps = 0;
  std::string prepared;  // a folder to insert next instead of an empty one
};
void swap_disks(Watch* w) {
  auto* s = static_cast<Swapper*>(w->user);
  if (w->waits.back().find("Insert disk and continue?") == std::string::npos) return;
  const std::string path = app_test::home() + "/" + s->drive;
  if (folder(path).empty()) return;
  ++s->swaps;
  ASSERT_EQ(::rename(path.c_str(), (app_test::home() + "/disk" + std::to_string(s->swaps)).c_str()),
            0);
  if (!s->prepared.empty()) {
    ASSERT_EQ(::rename((app_test::home() + "/" + s->prepared).c_str(), path.c_str()), 0);
    s->prepared.clear();
  } else {
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  }
}

// Three files of 700,000, 700,000 and 50,000 bytes fill one 1.44 MB disk with
// 6,656 bytes to spare: the estimate is one disk, the copies are the files byte for
// byte with their dates, and the disk is labelled from the template and catalogued
// with the fill category.
TEST_F(FloppyFill, ThreeFilesOnOneDiskCopiedAndCatalogued) {
  const std::string one = bytes_of(700000, 1), two = bytes_of(700000, 2),
                    small = bytes_of(50000, 3);
  source("ONE.ZIP", one);
  source("TWO.ZIP", two);
  source("SMALL.TXT", small);
  Watch w;
  fill("Ctrl-Enter o", &w);

  ASSERT_TRUE(w.saw_wait("Insert disk and continue?"));
  const std::string& before = w.waits.back();
  EXPECT_NE(before.find("Total Bytes  1450000"), std::string::npos) << before;
  EXPECT_NE(before.find("Disks Remaining        01"), std::string::npos) << before;
  EXPECT_NE(before.find("Bytes Remaining   1450000"), std::string::npos) << before;
  EXPECT_NE(before.find("Next Disk by Category               No Disks"), std::string::npos)
      << before;
  EXPECT_TRUE(w.saw_copying("Space Left      6656 (last disk)"));
  EXPECT_TRUE(w.saw_copying("Current Disk DISK 001    \xAE"));
  EXPECT_TRUE(w.saw_copying("Current File    SMALL.TXT"));
  EXPECT_TRUE(w.saw_copying("Verifying"));

  EXPECT_EQ(folder(host("fa")), (std::map<std::string, std::string>{
                                    {"ONE.ZIP", one}, {"SMALL.TXT", small}, {"TWO.ZIP", two}}));
  struct stat a {
  }, b{};
  ASSERT_EQ(::stat(host("archive/ONE.ZIP").c_str(), &a), 0);
  ASSERT_EQ(::stat(host("fa/ONE.ZIP").c_str(), &b), 0);
  EXPECT_EQ(a.st_mtime / 2, b.st_mtime / 2);
  const auto vols = volumes();
  ASSERT_EQ(vols.size(), 1u);
  EXPECT_EQ(vols[0][0], "DISK 001   ");
  EXPECT_EQ(vols[0][2], "00001");
  EXPECT_EQ(catalogued(), 3);
  EXPECT_NE(status().find("Catalog of DISK 001 complete"), std::string::npos) << status();
  EXPECT_FALSE(floppy_filling);
  // Without "Mark Filled Files" the archive attributes stay.
  EXPECT_TRUE(attr_of("C:\\ARCHIVE\\ONE.ZIP") & DOS_ATTR_ARCHIVE);
}

// While the disk is catalogued the archives are read from the source directory:
// the copy on the disk is spoilt once it is written, and the members still come
// from the original.
TEST_F(FloppyFill, ArchiveContentsAreReadFromTheSource) {
  options_record->archive_catalog = ARCHIVE_MODE_Y;
  options_record->fill_verify = 0;
  source("ZLL117.ZIP",
         read_file(std::string(QUARN_SOURCE_DIR) + "/tests/fixtures/catalog/archives/ZLL117.ZIP"));
  Watch w;
  w.at_idle = [](Watch*) {
    if (status().find("Copying") != std::string::npos)
      write_file(app_test::home() + "/fa/ZLL117.ZIP", "PK damaged");
  };
  fill("Ctrl-Enter o", &w);
  EXPECT_EQ(read_file(host("fa/ZLL117.ZIP")), "PK damaged");
  EXPECT_EQ(tables_record_count(archive_db), 4);
  ASSERT_EQ(volumes().size(), 1u);
  EXPECT_EQ(volumes()[0][2], "00001");
  EXPECT_STREQ(fill_source_dir, "");
}

// copy_and_verify on its own: the copy, the check, the archive attribute (the
// other attributes are kept), a copy onto the file itself refused; and a copy that
// goes bad between copying and checking gives "CRC Error".
TEST_F(FloppyFill, CopyAndVerify) {
  source("GOOD.DAT", bytes_of(20000, 4));
  source("RO.DAT", bytes_of(3000, 5));
  ASSERT_EQ(dos_set_attr("C:\\ARCHIVE\\RO.DAT", DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE), DOS_OK);
  options_record->fill_drive = 'A';
  options_record->fill_verify = 1;
  options_record->fill_mark = 1;
  EXPECT_EQ(copy_and_verify("C:\\ARCHIVE\\GOOD.DAT"), 0);
  EXPECT_EQ(read_file(host("fa/GOOD.DAT")), read_file(host("archive/GOOD.DAT")));
  EXPECT_EQ(status().substr(18), "OK");
  EXPECT_EQ(attr_of("C:\\ARCHIVE\\GOOD.DAT") & DOS_ATTR_ARCHIVE, 0u);
  EXPECT_EQ(copy_and_verify("C:\\ARCHIVE\\RO.DAT"), 0);
  EXPECT_EQ(attr_of("C:\\ARCHIVE\\RO.DAT"), unsigned{DOS_ATTR_READONLY});

  // The disk's own file is not copied onto itself.
  EXPECT_EQ(copy_and_verify("A:\\GOOD.DAT"), 1);
  EXPECT_EQ(status().substr(18), "Copy failed");
  EXPECT_EQ(read_file(host("fa/GOOD.DAT")), read_file(host("archive/GOOD.DAT")));
  EXPECT_EQ(copy_and_verify("C:\\ARCHIVE\\NOSUCH.DAT"), 1);

  // The copy is changed on the disk while the original is being read for the check.
  Watch w;
  w.at_idle = [](Watch*) {
    static bool done = false;
    if (done || status().find("Verifying") == std::string::npos) return;
    done = true;
    std::string copy = read_file(app_test::home() + "/fa/GOOD.DAT");
    copy[12345] ^= 0x40;
    write_file(app_test::home() + "/fa/GOOD.DAT", copy);
  };
  g_watch = &w;
  kb_set_idle(on_idle);
  ASSERT_EQ(dos_set_attr("C:\\ARCHIVE\\GOOD.DAT", DOS_ATTR_ARCHIVE), DOS_OK);
  EXPECT_EQ(copy_and_verify("C:\\ARCHIVE\\GOOD.DAT"), -1);
  EXPECT_EQ(status().substr(18), "CRC Error");
  // A file that failed its check keeps its attribute for the next run.
  EXPECT_TRUE(attr_of("C:\\ARCHIVE\\GOOD.DAT") & DOS_ATTR_ARCHIVE);

  // No memory for the check.
  MachineProfile p = machine_profile();
  p.conv_free = 100;
  machine_set_profile(p);
  EXPECT_EQ(copy_and_verify("C:\\ARCHIVE\\GOOD.DAT"), -1);
  EXPECT_EQ(status().substr(18), "Not enough memory");
}

// In a fill, the spoilt copy leaves the disk uncatalogued and its files are
// offered with the next disk, which gets them all.
TEST_F(FloppyFill, ACopyThatFailsItsCheckIsOfferedAgain) {
  for (int i = 0; i < 3; ++i)
    source("F" + std::to_string(i) + ".DAT", bytes_of(100000, 10 + unsigned(i)));
  Swapper swapper;
  Watch w;
  w.user = &swapper;
  w.at_wait = swap_disks;
  w.at_idle = [](Watch*) {
    static bool done = false;
    if (done || status().find("Verifying") == std::string::npos) return;
    done = true;
    write_file(app_test::home() + "/fa/F0.DAT", "spoilt");
  };
  fill("Ctrl-Enter o o", &w);
  EXPECT_TRUE(w.saw_wait("CRC Error"));
  EXPECT_EQ(w.count_waits("Insert disk and continue?"), 2);
  EXPECT_EQ(swapper.swaps, 1);
  EXPECT_EQ(folder(host("disk1")).size(), 1u);  // the check failed on the first file
  EXPECT_EQ(folder(host("fa")).size(), 3u);
  const auto vols = volumes();
  ASSERT_EQ(vols.size(), 1u);
  EXPECT_EQ(catalogued(), 3);
}

// With "Mark Filled Files" each file copied loses its archive attribute; a run
// stopped after the first disk is taken up by a second run with the files left.
// The list lives in expanded memory (outside the options' page, which the fill must
// give back around everything that reads the options) or in ordinary memory.
TEST_F(FloppyFill, MarkFilledFilesAndASecondRun) {
  for (const bool ems : {true, false}) {
    SCOPED_TRACE(ems ? "expanded memory" : "ordinary memory");
    restart({{"fill_mark", "1"}, {"use_ems", ems ? "1" : "0"}});
    ASSERT_EQ(ems_in_use, ems);
    uint16_t spacer = 0;
    if (ems) {
      ASSERT_EQ(ems_alloc(10000, &spacer), 0);
    }
    // 11 files of 250,000 bytes: five to a disk.
    for (int i = 0; i < 11; ++i)
      source("PART" + std::to_string(i) + ".ARJ", bytes_of(250000, 20 + unsigned(i)));
    Swapper swapper;
    Watch w;
    w.user = &swapper;
    w.at_wait = swap_disks;
    fill("Ctrl-Enter o a", &w);
    const std::string first = w.first("Insert disk and continue?");
    EXPECT_NE(first.find("Disks Remaining        03"), std::string::npos) << first;
    EXPECT_EQ(w.count_waits("Insert disk and continue?"), 2);
    const std::string& second = w.waits.back();
    EXPECT_NE(second.find("Disks Used        01"), std::string::npos) << second;
    EXPECT_NE(second.find("Disks Remaining        02"), std::string::npos) << second;
    EXPECT_NE(second.find("Next Disk by Category               No Disks"), std::string::npos)
        << second;
    const auto first_disk = folder(host("disk1"));
    ASSERT_EQ(first_disk.size(), 5u);
    int marked = 0;
    for (int i = 0; i < 11; ++i) {
      const std::string name = "PART" + std::to_string(i) + ".ARJ";
      const bool copied = first_disk.count(name) != 0;
      EXPECT_EQ((attr_of("C:\\ARCHIVE\\" + name) & DOS_ATTR_ARCHIVE) == 0, copied) << name;
      if (copied) {
        EXPECT_EQ(first_disk.at(name), read_file(host("archive/" + name)));
      }
      marked += copied;
    }
    EXPECT_EQ(marked, 5);

    // The second run takes the six files left, onto DISK 002 and DISK 003.
    Watch w2;
    w2.user = &swapper;
    w2.at_wait = swap_disks;
    fill("Ctrl-Enter o o", &w2);
    const std::string again = w2.first("Insert disk and continue?");
    EXPECT_NE(again.find("Disks Remaining        02"), std::string::npos) << again;
    EXPECT_EQ(folder(host("disk2")).size(), 5u);
    EXPECT_EQ(folder(host("fa")).size(), 1u);
    for (int i = 0; i < 11; ++i)
      EXPECT_EQ(attr_of("C:\\ARCHIVE\\PART" + std::to_string(i) + ".ARJ") & DOS_ATTR_ARCHIVE, 0u)
          << i;
    const auto vols = volumes();
    ASSERT_EQ(vols.size(), 3u);
    EXPECT_EQ(vols[1][0], "DISK 002   ");
    EXPECT_EQ(vols[2][0], "DISK 003   ");
    EXPECT_EQ(catalogued(), 11);
    if (ems) {
      EXPECT_EQ(ems_free(spacer), 0);
      EXPECT_EQ(ems_store_info().context_depth, 0);
    }
  }
}

// A full disk put in among empty ones: "No space for smallest file" and the insert
// box again; the next disk goes on. Every file lands on exactly one disk.
TEST_F(FloppyFill, AFullDiskInTheMiddle) {
  std::map<std::string, std::string> files;
  for (int i = 0; i < 9; ++i) {
    const std::string name = "F" + std::to_string(i) + ".ZIP";
    files[name] = bytes_of(300000 + size_t(i) * 7000, 40 + unsigned(i));
    source(name, files[name]);
  }
  ASSERT_EQ(::mkdir(host("used").c_str(), 0755), 0);
  write_file(host("used/OLD.DAT"), std::string(1400000, 'x'));
  Swapper swapper;
  swapper.prepared = "used";
  Watch w;
  w.user = &swapper;
  w.at_wait = swap_disks;
  fill("Ctrl-Enter o o o o", &w);
  EXPECT_EQ(w.count_waits("Insert disk and continue?"), 4);
  EXPECT_TRUE(w.saw_wait("No space for smallest file"));
  // disk1: the first disk, disk2: the full one, put back untouched.
  EXPECT_EQ(folder(host("disk2")),
            (std::map<std::string, std::string>{{"OLD.DAT", std::string(1400000, 'x')}}));
  std::map<std::string, std::string> all;
  for (const char* d : {"disk1", "disk3", "fa"}) {
    const auto got = folder(host(d));
    EXPECT_FALSE(got.empty()) << d;
    uint64_t used = 0;
    for (const auto& [name, bytes] : got) {
      EXPECT_EQ(all.count(name), 0u) << name;
      all[name] = bytes;
      used += (bytes.size() + 511) / 512 * 512;
    }
    EXPECT_LE(used, 1457664u) << d;
  }
  EXPECT_EQ(all, files);
  EXPECT_EQ(volumes().size(), 3u);
}

// More files than the root directory of a 360 KB disk holds (112 entries, one of
// them the label): the disk takes 111 of them, is catalogued, and the rest is
// left for the next disk (before, every disk's copy failed at the 112th file and
// the same files were chosen again).
TEST_F(FloppyFill, MoreFilesThanTheRootDirectoryHolds) {
  options_record->fill_drive = 'B';
  for (int i = 0; i < 130; ++i) {
    char name[16], text[32];
    std::snprintf(name, sizeof name, "N%03d.TXT", i);
    std::snprintf(text, sizeof text, "small file %03d", i);
    source(name, text);
  }
  Watch w;
  fill("Ctrl-Enter o a", &w);
  EXPECT_EQ(w.count_waits("Insert disk and continue?"), 2);
  for (const std::string& text : w.waits) EXPECT_EQ(text.find("Copy failed"), std::string::npos);
  const auto on_disk = folder(host("fb"));
  EXPECT_EQ(on_disk.size(), 111u);
  EXPECT_EQ(volumes().size(), 1u);
  EXPECT_EQ(catalogued(), 111);
}

// A disk whose root directory already holds entries takes only as many files as
// are free; a disk with a full root takes none and says why.
TEST_F(FloppyFill, ARootDirectoryWithEntriesAlready) {
  options_record->fill_drive = 'B';
  for (int i = 0; i < 20; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "S%03d.TXT", i);
    source(name, "tiny");
  }
  for (int i = 0; i < 100; ++i) write_file(host("fb/OLD" + std::to_string(i) + ".TXT"), "old");
  Watch w;
  fill("Ctrl-Enter o a", &w);
  EXPECT_EQ(folder(host("fb")).size(), 111u);  // 100 old files and 11 new (the label is the 112th)
  EXPECT_EQ(catalogued(), 111);

  for (const auto& [name, bytes] : folder(host("fb"))) ::unlink(host("fb/" + name).c_str());
  for (int i = 0; i < 111; ++i) write_file(host("fb/OLD" + std::to_string(i) + ".TXT"), "old");
  Watch full;
  fill("Ctrl-Enter o a", &full);
  EXPECT_EQ(folder(host("fb")).size(), 111u);
  bool said = false;
  for (const std::string& text : full.waits) said |= text.find("No space for smallest file") != std::string::npos;
  EXPECT_TRUE(said);
}

// A disk error while a disk is being written (the drive goes away after the first
// copy; the prompt is answered Cancel): "This floppy was not filled", the files of
// that disk get their archive attribute back and are offered again.
TEST_F(FloppyFill, ADiskErrorWhileCopying) {
  restart({{"fill_mark", "1"}});
  install_screen_handlers();
  for (int i = 0; i < 3; ++i)
    source("E" + std::to_string(i) + ".DAT", bytes_of(40000, 60 + unsigned(i)));
  Watch w;
  w.at_idle = [](Watch*) {
    static bool done = false;
    if (done || status().find("Copying") == std::string::npos ||
        app_test::screen_text().find("Current File       E1.DAT") == std::string::npos)
      return;
    done = true;
    ASSERT_EQ(::rename((app_test::home() + "/fa").c_str(), (app_test::home() + "/gone").c_str()),
              0);
  };
  fill("Ctrl-Enter o C a", &w);
  EXPECT_TRUE(w.saw_wait("Drive not ready"));
  EXPECT_EQ(w.count_waits("Insert disk and continue?"), 2);
  EXPECT_NE(w.waits.back().find("This floppy was not filled"), std::string::npos) << w.waits.back();
  EXPECT_FALSE(folder(host("gone")).empty());
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(attr_of("C:\\ARCHIVE\\E" + std::to_string(i) + ".DAT") & DOS_ATTR_ARCHIVE) << i;
  EXPECT_TRUE(volumes().empty());
  EXPECT_EQ(critical_error, 0);
}

// At most 500 files a run: the 501st is left for the next run (with "Mark Filled
// Files"); a file larger than the disk is skipped and counted. A: has no root
// directory limit here (a data area of its own size).
TEST_F(FloppyFill, FiveHundredFilesAndAFileTooBig) {
  restart({{"fill_mark", "1"}, {"fill_verify", "0"}, {"fill_no_update", "1"}},
          "capacity=1457152 cluster=512");
  source("HUGE.BIN", std::string(1500000, 'h'));
  for (int i = 0; i < 501; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "S%04d.TXT", i);
    source(name, std::to_string(i));
  }
  Watch w;
  fill("Ctrl-Enter o", &w);
  ASSERT_FALSE(w.waits.empty());
  const std::string& box = w.waits.back();
  // The count of files skipped is written over by the limit, on the same row.
  EXPECT_NE(box.find("Files Skipped  ** 500 file limit reached **"), std::string::npos) << box;
  EXPECT_NE(box.find("Total Bytes     1390"), std::string::npos) << box;  // 10 + 90x2 + 400x3
  EXPECT_EQ(folder(host("fa")).count("HUGE.BIN"), 0u);
  const auto disk = folder(host("fa"));
  EXPECT_EQ(disk.size(), 500u);
  EXPECT_EQ(disk.count("S0500.TXT"), 0u);
  EXPECT_EQ(disk.count("S0499.TXT"), 1u);
  EXPECT_TRUE(attr_of("C:\\ARCHIVE\\S0500.TXT") & DOS_ATTR_ARCHIVE);

  // The next run finds the 501st file alone (and the big one, skipped again).
  ASSERT_EQ(::rename(host("fa").c_str(), host("disk1").c_str()), 0);
  ASSERT_EQ(::mkdir(host("fa").c_str(), 0755), 0);
  Watch w2;
  fill("Ctrl-Enter o", &w2);
  EXPECT_EQ(folder(host("fa")), (std::map<std::string, std::string>{{"S0500.TXT", "500"}}));
  // "Update Quarn Catalog" No: neither labelled nor catalogued.
  EXPECT_TRUE(volumes().empty());
  char label[12];
  EXPECT_NE(dos_get_label(1, label), DOS_OK);
  EXPECT_EQ(status().substr(std::min<size_t>(18, status().size())), "");
}

// Change Drive: from A: (1.44 MB) to B: (360 KB), whose CMOS type sets the disk:
// the 400,000-byte file no longer fits and the rest needs two disks.
TEST_F(FloppyFill, ChangeDrive) {
  source("BIG.ZIP", bytes_of(400000, 70));
  source("MID.ZIP", bytes_of(300000, 71));
  source("LOW.ZIP", bytes_of(100000, 72));
  Swapper swapper;
  swapper.drive = "fb";
  Watch w;
  w.user = &swapper;
  w.at_wait = swap_disks;
  fill("Ctrl-Enter c o o", &w);
  ASSERT_GE(w.waits.size(), 3u);
  EXPECT_NE(w.waits[1].find("Disks Remaining        01"), std::string::npos) << w.waits[1];
  const std::string& b = w.waits[2];
  EXPECT_NE(b.find("Destination Drive      B"), std::string::npos) << b;
  EXPECT_NE(b.find("Disks Remaining        02"), std::string::npos) << b;
  EXPECT_NE(b.find("Files Skipped      1"), std::string::npos) << b;
  EXPECT_EQ(options_record->fill_drive, 'B');
  EXPECT_TRUE(folder(host("fa")).empty());
  EXPECT_EQ(folder(host("disk1")).count("MID.ZIP"), 1u);
  EXPECT_EQ(folder(host("fb")).count("LOW.ZIP"), 1u);
  EXPECT_EQ(volumes().size(), 2u);
}

// Labels: a labelled disk keeps its label; the next new disk gets the template's
// next free number; the catalogued disks with room are suggested by category and
// by the template's series. A label template that is no template stops the fill
// when a disk must be labelled.
TEST_F(FloppyFill, LabelsAndNextDiskSuggestions) {
  source("A.TXT", bytes_of(1000, 80));
  ASSERT_EQ(dos_set_label(1, "MINE"), DOS_OK);
  Watch w;
  fill("Ctrl-Enter o", &w);
  EXPECT_TRUE(w.saw_copying("Current Disk MINE"));
  ASSERT_EQ(volumes().size(), 1u);
  EXPECT_EQ(volumes()[0][0], "MINE       ");
  EXPECT_EQ(volumes()[0][2], "00001");

  // Two more disks: one of another category, one of the DISK series.
  source("B.TXT", bytes_of(2000, 81));
  ASSERT_EQ(::rename(host("fa").c_str(), host("disk1").c_str()), 0);
  ASSERT_EQ(::mkdir(host("fa").c_str(), 0755), 0);
  Watch w2;
  // The label template is now the label read last (MINE): F2 picks the series.
  fill(R"(Enter Enter Ctrl-U "7" Enter F2 Enter o)", &w2);
  EXPECT_TRUE(w2.saw_wait("Label Template         MINE"));
  EXPECT_TRUE(w2.saw_wait("Label Templates"));
  EXPECT_TRUE(w2.saw_copying("Current Disk DISK 001    \xAE"));
  EXPECT_EQ(volumes().back()[0], "DISK 001   ");
  EXPECT_EQ(volumes().back()[2], "00007");
  EXPECT_STREQ(options_record->fill_category, "00007");

  ASSERT_EQ(::rename(host("fa").c_str(), host("disk2").c_str()), 0);
  ASSERT_EQ(::mkdir(host("fa").c_str(), 0755), 0);
  Watch w3;
  fill(R"(Enter Enter Ctrl-U "1" Enter Enter a)", &w3);
  ASSERT_FALSE(w3.waits.empty());
  const std::string& box = w3.waits.back();
  const std::string by_category = row_of(box, box_row(2)).substr(size_t(box_col(37)), 18);
  const std::string by_template = row_of(box, box_row(3)).substr(size_t(box_col(37)), 18);
  // MINE holds A.TXT (two clusters), DISK 001 A.TXT and B.TXT (six).
  EXPECT_EQ(by_category, "MINE       1456640");
  EXPECT_EQ(by_template, "DISK 001   1454592");

  // "MYDISK" is no template.
  std::snprintf(setup_record.label_template, sizeof setup_record.label_template, "MYDISK");
  Watch w4;
  fill("Ctrl-Enter o", &w4);
  EXPECT_NE(status().find("Disk label error 1 - Disk not cataloged"), std::string::npos)
      << status();
  EXPECT_TRUE(folder(host("fa")).empty());
}

// The insert box: the bar (no wrap), the letters, Escape, the mouse.
TEST_F(FloppyFill, InsertBox) {
  struct Case {
    const char* keys;
    int choice;
  };
  const Case cases[] = {
      {"Enter", INSERT_OK},
      {"Down Enter", INSERT_CHANGE_DRIVE},
      {"Down Down Down Enter", INSERT_ABORT},
      {"Up Enter", INSERT_OK},
      {"x O A o", INSERT_OK},  // only these letters count
      {"C", INSERT_CHANGE_DRIVE},
      {"c", INSERT_CHANGE_DRIVE},
      {"a", INSERT_ABORT},
      {"Esc", -1},
      {"Click(5,40)", INSERT_CHANGE_DRIVE},
      {"Click(6,34)", INSERT_ABORT},
      {"Click(1,40) Click(4,30)", INSERT_OK},  // outside the box, then on OK
      {"RightClick(5,40)", -1},
  };
  for (const Case& c : cases) {
    app_test::start_keys(c.keys, true);
    show_status("Before");
    EXPECT_EQ(insert_disk_box(), c.choice) << c.keys;
    EXPECT_EQ(status().find("Before"), std::string::npos) << c.keys;  // cleared
    EXPECT_EQ(win_count(), 0) << c.keys;
  }
}

// The form: the source must name a directory that can be searched and a file in
// it; Escape ends with the status line cleared; a directory of empty files has
// nothing to copy.
TEST_F(FloppyFill, TheFormChecksTheSource) {
  ASSERT_EQ(::mkdir(host("empty").c_str(), 0755), 0);
  write_file(host("empty/ZERO.TXT"), "");
  Watch w;
  fill(R"(Ctrl-U "C:\NOSUCH\*.*" Enter Ctrl-U "C:\ARCHIVE\*.ZIP" Enter Esc)", &w);
  EXPECT_TRUE(w.saw_wait("Invalid filespec"));
  EXPECT_TRUE(w.saw_wait("No matching files found"));
  EXPECT_TRUE(w.saw_wait("Fill Floppies"));
  EXPECT_TRUE(w.saw_wait("Perform Validity Check  Yes   Mark Filled Files     No"));
  EXPECT_EQ(status().substr(std::min<size_t>(18, status().size())), "");
  EXPECT_FALSE(floppy_filling);

  Watch w2;
  fill(R"(Ctrl-U "C:\EMPTY\*.*" Ctrl-Enter)", &w2);
  EXPECT_NE(status().find("No files to copy"), std::string::npos) << status();
}

// The expanded-memory store that cannot give the list ends the program with exit
// code 47.
TEST_F(FloppyFill, NoExpandedMemoryForTheList) {
  ASSERT_TRUE(ems_in_use);
  source("A.TXT", "a");
  uint16_t h = 0;
  for (uint32_t size = 65535; size > 0; size /= 2)
    while (ems_alloc(uint16_t(size), &h) == 0) {
    }
  app_test::start_keys("Ctrl-Enter");
  EXPECT_EXIT(fill_floppies(), ::testing::ExitedWithCode(47), "");
}

}  // namespace
