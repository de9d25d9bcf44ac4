// Cataloguing real folder drives declared as 1.44 MB floppies (A: and B:) into
// the tables the program opens: the records of a walk, known disks and their
// serial numbers, the update and the full recatalogue, uncataloguing with its
// "catalog only" rule and disk numbers, descript.ion, archive contents, the label
// printer, the unattended form and the Catalog Options form, on key scripts in
// the headless kit.
#include "catalog/catalog_disk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "app/core/config.h"
#include "app/core/screen.h"
#include "catalog/archive_contents.h"
#include "catalog/catalog_options.h"
#include "catalog/drive_select.h"
#include "catalog/file_records.h"
#include "catalog/labels.h"
#include "catalog/uncatalog.h"
#include "catalog/volume_record.h"
#include "engine/db.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_volume.h"
#include "platform/dos/machine.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/screen.h"
#include "tables/tables.h"
#include "tables/values.h"
#include "tests/app/app_harness.h"
#include "tests/e2e/program_run.h"

namespace {

struct Row {
  std::string filename, volume, comment;
  FileStamp stamp{};
};

struct Volume {
  std::string key, category, free, disk, serial;
  VolumeStats stats{};
};

std::string fixture(const std::string& rel) {
  return std::string(QUARN_SOURCE_DIR) + "/tests/fixtures/catalog/" + rel;
}

class Cataloguing : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }
  void TearDown() override {
    tables_close();
    app_test::drop_home();
    ::unsetenv("QUARN_DRIVES");
    ::unsetenv("QUARN_HELPERS");
    machine_reset();
    catalog_mode = 0;
    critical_error = 0;
    current_disk_number = 0;
  }

  // more_drives: further entries of the drive table ("E:=fe ...;"), whose
  // folder fe is made with a folder CAT in it.
  void start(const std::vector<std::pair<std::string, std::string>>& settings, const std::string& more_drives = "") {
    const std::string drives =
        "C:=.;A:=fa floppy=1.44M;B:=fb floppy=1.44M;D:=missing;LPT1:=printout.txt;" + more_drives + "current=C:";
    ::setenv("QUARN_DRIVES", drives.c_str(), 1);
    ::setenv("QUARN_HELPERS", QUARN_BIN_DIR, 1);
    auto all = settings;
    all.push_back({"completion_sound", "0"});
    all.push_back({"extract_descriptions", "0"});
    app_test::make_home(all);
    ASSERT_EQ(::mkdir(host("fa").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(host("fb").c_str(), 0755), 0);
    if (!more_drives.empty()) {
      ASSERT_EQ(::mkdir(host("fe").c_str(), 0755), 0);
      ASSERT_EQ(::mkdir(host("fe/CAT").c_str(), 0755), 0);
    }
    TableNames names;
    table_names_set(&names, setup_record.filedb_dir, setup_record.filedb_name,
                    setup_record.catalog_dir, setup_record.catalog_name,
                    options_record->volume_table_name, options_record->archive_table_name);
    ASSERT_EQ(tables_start(names), 0);
    label_templates_reset();
    machine_set_floppies(4, 4);
    catalog_mode = 0;
    critical_error = 0;
    app_test::start_keys("");
  }
  void restart(const std::vector<std::pair<std::string, std::string>>& settings, const std::string& more_drives = "") {
    TearDown();
    start(settings, more_drives);
  }

  static std::string host(const std::string& rel) { return app_test::home() + "/" + rel; }
  // A file on a drive's folder with a DOS date of 1994-03-07.
  static void put(const std::string& rel, const std::string& bytes) {
    const std::string path = host(rel);
    for (size_t slash = path.find('/', app_test::home().size() + 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
      ::mkdir(path.substr(0, slash).c_str(), 0755);
    write_file(path, bytes);
    std::tm t{};
    t.tm_year = 94;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 12;
    const std::time_t when = std::mktime(&t);
    utimbuf times{when, when};
    ::utime(path.c_str(), &times);
  }
  static void label(int drive, const char* text) { ASSERT_EQ(dos_set_label(drive, text), DOS_OK); }

  static std::vector<Row> rows() {
    std::vector<Row> out;
    DbIndex* phys = db_index(catalog_db, kPhysicalIndex);
    for (int r = db_first(catalog_db, phys); r == 1; r = db_next(catalog_db, phys)) {
      std::string v[6];
      if (!read_record_values(catalog_db, phys, v, 6)) break;
      Row row{v[0], v[1], v[5], {}};
      stamp_unpack(v[2], &row.stamp);
      out.push_back(row);
    }
    return out;
  }
  static std::vector<Volume> volumes() {
    std::vector<Volume> out;
    for (int r = db_first(volume_db, ix_disknondx); r == 1; r = db_next(volume_db, ix_disknondx)) {
      std::string v[8];
      if (!read_record_values(volume_db, ix_disknondx, v, 8)) break;
      Volume vol{v[0], v[2], v[3], v[6], v[7], {}};
      volstats_unpack(v[4], &vol.stats);
      out.push_back(vol);
    }
    return out;
  }
  static std::map<std::string, std::string> descriptions() {
    std::map<std::string, std::string> out;
    for (int r = db_first(file_db, ix_bbsfiles); r == 1; r = db_next(file_db, ix_bbsfiles)) {
      std::string v[4];
      if (!read_record_values(file_db, ix_bbsfiles, v, 4)) break;
      out[v[1]] = v[0];
    }
    return out;
  }
  static long archive_members() { return tables_record_count(archive_db); }
  static void add_file_record(const char* name, const char* description) {
    char stamp[PACKED_STAMP_SIZE], set[PACKED_SOURCE_SET_SIZE];
    stamp_pack(FileStamp{2, EXT_NONE, 3, 14, 0, 1234}, stamp, sizeof stamp);
    pack_source_set(source_bit(1), set, sizeof set);
    const char* values[4] = {description, name, stamp, set};
    ASSERT_EQ(db_add(file_db, nullptr, values), 1);
  }
  static std::string status() { return app_test::row(scr_rows() - 1); }
  static std::vector<std::string> log_lines() {
    std::vector<std::string> out;
    const std::string text = read_file(host("work/QUARN.USE"));
    for (size_t pos = 0; pos < text.size();) {
      size_t end = text.find("\r\n", pos);
      if (end == std::string::npos) end = text.size();
      out.push_back(text.substr(pos, end - pos).substr(std::min<size_t>(19, end - pos)));
      pos = end + 2;
    }
    return out;
  }
  // Catalogues A: under its label on a key script.
  static int catalog_a(const char* keys = "") {
    app_test::start_keys(keys);
    char key[12];
    if (!read_volume_label('A', key)) return -9;
    return catalog_volume('A', key);
  }
};

// One disk with a subdirectory below a subdirectory: the records, their order
// (subdirectories first), picture sizes, "catalog only" records and the volume
// record with its free space, statistics, disk number and serial number.
TEST_F(Cataloguing, WalkWritesTheRecordsOfADisk) {
  label(1, "GAMES 001");
  put("fa/FOO.ZIP", read_file(fixture("archives/BOOTDISK.ZIP")));
  put("fa/FOO.JPG", read_file(fixture("images/testorig.jpg")));
  put("fa/README.TXT", std::string(600, 'r'));
  put("fa/SUB/PIC.GIF", read_file(fixture("images/C64RS232.GIF")));
  put("fa/SUB/DEEP/KNOWN.EXE", "MZ");
  add_file_record("KNOWN", "A known program");
  EXPECT_EQ(catalog_a(), 1);

  const std::vector<Row> got = rows();
  ASSERT_EQ(got.size(), 5u);
  struct Want {
    const char* filename;
    const char* volume;
    int code;
    uint32_t size;
    const char* comment;
  };
  const Want want[] = {
      {"KNOWN", "GAMES 001  \\SUB\\DEEP", EXT_EXE, 2, " "},
      {"PIC", "GAMES 001  \\SUB", EXT_GIF, 1837, "320 X 200 X 16"},
      {"FOO.JPG", "GAMES 001  \\", EXT_NONE, 5770, "227 x 149"},
      {"FOO", "GAMES 001  \\", EXT_ZIP, 1910, " "},
      {"README", "GAMES 001  \\", EXT_TXT, 600, " "},
  };
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(want[i].filename);
    EXPECT_EQ(got[i].filename, want[i].filename);
    EXPECT_EQ(got[i].volume, want[i].volume);
    EXPECT_EQ(got[i].stamp.ext_code, want[i].code);
    EXPECT_EQ(got[i].stamp.size, want[i].size);
    EXPECT_EQ((FileStamp{7, got[i].stamp.ext_code, 3, 14, 0, want[i].size}), got[i].stamp);
    EXPECT_EQ(got[i].comment, want[i].comment);
  }
  const auto desc = descriptions();
  EXPECT_EQ(desc.at("FOO"), "catalog only");
  EXPECT_EQ(desc.at("FOO.JPG"), "catalog only");
  EXPECT_EQ(desc.at("KNOWN"), "A known program");
  FileRecord rec;
  ASSERT_EQ(file_record_find("PIC", &rec), 1);
  uint16_t set = 0;
  unpack_source_set(rec.sources, &set);
  EXPECT_EQ(set, SOURCE_SET_UNKNOWN);

  const std::vector<Volume> vols = volumes();
  ASSERT_EQ(vols.size(), 1u);
  DosFreeSpace fs{};
  ASSERT_EQ(dos_get_free_space(1, &fs), DOS_OK);
  const uint32_t free_bytes =
      uint32_t{fs.free_clusters} * fs.sectors_per_cluster * fs.bytes_per_sector;
  char free_text[12];
  std::snprintf(free_text, sizeof free_text, "%9.9u", 999999999u - free_bytes);
  EXPECT_EQ(vols[0].key, "GAMES 001  ");
  EXPECT_EQ(vols[0].free, free_text);
  EXPECT_EQ(vols[0].disk, "00001");
  EXPECT_EQ(vols[0].category, options_record->default_category);
  EXPECT_EQ(vols[0].stats.drive, 'A');
  EXPECT_EQ(vols[0].stats.files, 5u);
  EXPECT_EQ(vols[0].stats.bytes_used, 1457664u - free_bytes);
  DosMediaInfo info{};
  ASSERT_EQ(dos_get_media_info(1, &info), DOS_OK);
  char serial[PACKED_U32_SIZE];
  pack_u32(info.serial, serial, sizeof serial);
  EXPECT_EQ(vols[0].serial, serial);
  EXPECT_EQ(current_disk_number, 1u);
  EXPECT_NE(status().find("Catalog update complete"), std::string::npos) << status();
}

// A disk without files: a volume record with no files, no archive pass, and an
// uncatalogue that only drops the volume record. The free space of an empty 1.44
// MB disk is 999,999,999 - 1,457,664.
TEST_F(Cataloguing, DiskWithoutFiles) {
  label(1, "EMPTY");
  EXPECT_EQ(catalog_a(), 1);
  ASSERT_EQ(volumes().size(), 1u);
  EXPECT_EQ(volumes()[0].free, "998542335");
  EXPECT_EQ(volumes()[0].stats.files, 0u);
  EXPECT_TRUE(rows().empty());

  app_test::start_keys("A");
  EXPECT_EQ(uncatalog_disk(), 1);
  EXPECT_NE(status().find("Empty floppy removed"), std::string::npos) << status();
  EXPECT_TRUE(volumes().empty());
}

// The same disk twice: a matching serial number goes straight to the update; on
// DOS 3 (no serial numbers, "?" stored) the user is asked. A disk with the label
// of a catalogued disk but another serial number is refused and logged.
TEST_F(Cataloguing, KnownDisksAndSerialNumbers) {
  label(1, "WORK");
  put("fa/A.TXT", "a");
  ASSERT_EQ(catalog_a(), 1);
  put("fa/B.TXT", "b");
  app_test::WaitLog log;
  app_test::start_keys("");
  log.install();
  EXPECT_EQ(catalog_volume('A', "WORK"), 1);
  kb_set_wait_hook(nullptr, nullptr);
  EXPECT_FALSE(log.saw("Update catalog for this disk?"));
  EXPECT_EQ(rows().size(), 2u);
  EXPECT_EQ(volumes().size(), 1u);
  EXPECT_EQ(volumes()[0].stats.files, 2u);
  EXPECT_EQ(catalog_mode, 2);  // the update leaves it for its caller
  catalog_mode = 0;

  // Another disk labelled WORK.
  label(2, "WORK");
  put("fb/OTHER.TXT", "o");
  EXPECT_EQ(catalog_volume('B', "WORK"), 0);
  EXPECT_NE(status().find("Volume label does not match serial number"), std::string::npos)
      << status();
  EXPECT_EQ(rows().size(), 2u);
  DosMediaInfo a{}, b{};
  ASSERT_EQ(dos_get_media_info(1, &a), DOS_OK);
  ASSERT_EQ(dos_get_media_info(2, &b), DOS_OK);
  char line[80];
  std::snprintf(line, sizeof line, "Serial # - Quarn %.8X Disk %.8X Error code 0", a.serial,
                b.serial);
  EXPECT_EQ(log_lines().back(), line);

  // DOS 3.30: the stored "?" and the question.
  restart({});
  MachineProfile p = machine_profile();
  p.dos_major = 3;
  p.dos_minor = 30;
  machine_set_profile(p);
  machine_set_floppies(4, 4);
  label(1, "OLDDOS");
  put("fa/A.TXT", "a");
  ASSERT_EQ(catalog_a(), 1);
  EXPECT_EQ(volumes()[0].serial, "?");
  put("fa/B.TXT", "b");
  EXPECT_EQ(catalog_a("N"), 0);
  EXPECT_NE(status().find("Disk in drive A already indexed"), std::string::npos) << status();
  EXPECT_EQ(rows().size(), 1u);
  EXPECT_EQ(catalog_a("Y"), 1);
  EXPECT_EQ(rows().size(), 2u);
}

// The update: a file that is gone loses its catalogue record, its archive
// members and its "catalog only" record; a new file is added with its archive
// read at once; an unchanged disk is up to date.
TEST_F(Cataloguing, UpdateRemovesWhatIsGoneAndAddsWhatIsNew) {
  options_record->archive_catalog = ARCHIVE_MODE_Y;
  label(1, "UPD");
  put("fa/OLD.ZIP", read_file(fixture("archives/ZLL117.ZIP")));
  put("fa/KEEP.TXT", "k");
  ASSERT_EQ(catalog_a(), 1);
  const long members = archive_members();
  EXPECT_GT(members, 0);
  EXPECT_EQ(catalog_a(), 1);
  EXPECT_NE(status().find("Catalog is up-to-date"), std::string::npos) << status();

  ASSERT_EQ(std::remove(host("fa/OLD.ZIP").c_str()), 0);
  put("fa/NEW.ZIP", read_file(fixture("archives/BOOTDISK.ZIP")));
  EXPECT_EQ(catalog_a(), 1);
  EXPECT_NE(status().find("Catalog update complete"), std::string::npos) << status();
  std::vector<std::string> names;
  for (const Row& r : rows()) names.push_back(r.filename);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"KEEP", "NEW"}));
  EXPECT_EQ(descriptions().count("OLD"), 0u);
  EXPECT_EQ(archive_members(), 1);  // BOOTDISK.ZIP's one member
  EXPECT_EQ(volumes()[0].stats.files, 2u);
}

// With full_recatalog the disk is catalogued afresh under its old number.
TEST_F(Cataloguing, FullRecatalogueKeepsTheDiskNumber) {
  label(1, "FIRST");
  put("fa/A.TXT", "a");
  ASSERT_EQ(catalog_a(), 1);
  label(1, "SECOND");
  ASSERT_EQ(catalog_a(), 1);
  options_record->full_recatalog = 1;
  put("fa/B.TXT", "b");
  ASSERT_EQ(catalog_a(), 1);
  const std::vector<Volume> vols = volumes();
  ASSERT_EQ(vols.size(), 2u);
  EXPECT_EQ(vols[1].key, "SECOND     ");
  EXPECT_EQ(vols[1].disk, "00002");
  EXPECT_EQ(vols[1].stats.files, 2u);
  EXPECT_EQ(rows().size(), 3u);
}

// Uncataloguing: a "catalog only" record goes with the last catalogued copy of its
// name, a record of the file table's own stays; disk numbers: the highest freed is
// given out again, a gap below stays.
TEST_F(Cataloguing, UncatalogueAndDiskNumbers) {
  add_file_record("KNOWN", "From a BBS list");
  const char* labels[] = {"D1", "D2", "D3", "D4", "D5"};
  for (const char* l : labels) {
    label(1, l);
    ASSERT_EQ(catalog_a(), 1);
    if (std::string(l) == "D1") {
      put("fa/SHARED.TXT", "s");
      put("fa/KNOWN.TXT", "k");
      put("fa/KNOWN", "k");
    }
  }
  // D1 is empty; D2 to D5 hold SHARED.TXT, KNOWN.TXT and KNOWN.
  ASSERT_EQ(volumes().size(), 5u);
  EXPECT_EQ(volumes()[4].disk, "00005");

  app_test::start_keys("L \"D5\" Enter");
  EXPECT_EQ(uncatalog_disk(), 1);
  EXPECT_NE(status().find("Files removed from catalog"), std::string::npos) << status();
  EXPECT_EQ(descriptions().at("SHARED"), "catalog only");
  label(1, "D6");
  ASSERT_EQ(catalog_a(), 1);
  EXPECT_EQ(volumes().back().disk, "00005");
  EXPECT_EQ(volumes().back().key, "D6         ");

  app_test::start_keys("L \"D3\" Enter");
  EXPECT_EQ(uncatalog_disk(), 1);
  label(1, "D7");
  ASSERT_EQ(catalog_a(), 1);
  EXPECT_EQ(volumes().back().disk, "00006");

  // Remove every disk holding SHARED.TXT: its record goes with the last.
  for (const char* l : {"D2", "D4", "D6"}) {
    app_test::start_keys(std::string("L \"") + l + "\" Enter");
    EXPECT_EQ(uncatalog_disk(), 1);
    EXPECT_EQ(descriptions().count("SHARED"), 1u) << l;
  }
  app_test::start_keys("A");  // the disk in A:, D7
  EXPECT_EQ(uncatalog_disk(), 1);
  const auto desc = descriptions();
  EXPECT_EQ(desc.count("SHARED"), 0u);
  EXPECT_EQ(desc.at("KNOWN"), "From a BBS list");
  EXPECT_EQ(volumes().size(), 1u);  // D1
  EXPECT_TRUE(rows().empty());

  app_test::start_keys("L \"NOSUCH\" Enter");
  EXPECT_EQ(uncatalog_disk(), 0);
  EXPECT_NE(status().find("Floppy volume not found"), std::string::npos) << status();
  label(1, "NOSUCH");
  app_test::start_keys("A");
  EXPECT_EQ(uncatalog_disk(), 0);
  EXPECT_NE(status().find("Disk in drive A not cataloged"), std::string::npos) << status();
}

// "." and ".." are never entered; a directory that carries the hidden bit is
// catalogued as a file and not walked.
TEST_F(Cataloguing, DotEntriesAndHiddenDirectories) {
  label(1, "DIRS");
  put("fa/SUB/IN.TXT", "i");
  put("fa/HIDDEN/NOT.TXT", "n");
  ASSERT_EQ(dos_set_attr("A:\\HIDDEN", DOS_ATTR_HIDDEN), DOS_OK);
  put("fa/SECRET.SYS", "s");
  ASSERT_EQ(dos_set_attr("A:\\SECRET.SYS", DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM), DOS_OK);
  ASSERT_EQ(catalog_a(), 1);
  std::vector<std::string> got;
  for (const Row& r : rows()) got.push_back(r.volume.substr(11) + " " + r.filename);
  EXPECT_EQ(got, (std::vector<std::string>{"\\SUB IN", "\\ HIDDEN", "\\ SECRET"}));
  EXPECT_EQ(volumes()[0].stats.files, 3u);
}

// descript.ion lines give descriptions to the files the file table knows.
TEST_F(Cataloguing, DescriptIonImport) {
  restart({{"after_catalog", "Y"}});
  add_file_record("LONGER", "A description longer than the file's own");
  add_file_record("SHORT", "Short");
  label(1, "DESCS");
  put("fa/NEW.ZIP", "PK");
  put("fa/LONGER.ZIP", "PK");
  put("fa/SHORT.TXT", "s");
  put("fa/SUB/DEEP.EXE", "MZ");
  put("fa/descript.ion",
      "new.zip The new archive\r\nlonger.zip Brief\r\nshort.txt A much better text\r\n"
      "unknown.zip Nobody knows it\r\nnoblank\r\n" +
          std::string(300, 'x') + "\r\n");
  put("fa/SUB/DESCRIPT.ION", "deep.exe Found below the root");
  ASSERT_EQ(catalog_a(), 1);
  const auto desc = descriptions();
  EXPECT_EQ(desc.at("NEW"), "The new archive");
  EXPECT_EQ(desc.at("LONGER"), "A description longer than the file's own");
  EXPECT_EQ(desc.at("SHORT"), "A much better text");
  EXPECT_EQ(desc.at("DEEP"), "Found below the root");
  EXPECT_EQ(desc.count("UNKNOWN"), 0u);
}

// The archive pass records the members of every archive under the disk's number;
// uncataloguing removes them again.
TEST_F(Cataloguing, ArchiveContentsOfTheDisk) {
  options_record->archive_catalog = ARCHIVE_MODE_Y;
  label(1, "ARCS");
  put("fa/ZLL117.ZIP", read_file(fixture("archives/ZLL117.ZIP")));
  put("fa/SUB/PP.ARC", read_file(fixture("archives/PP.ARC")));
  put("fa/T.ARJ", read_file(fixture("archives/t.arj")));
  label(2, "OTHER");
  put("fb/DISKINFO.LZH", read_file(fixture("archives/DISKINFO.LZH")));
  app_test::start_keys("");
  ASSERT_EQ(catalog_volume('B', "OTHER"), 1);
  ASSERT_EQ(catalog_a(), 1);
  EXPECT_EQ(archive_members(), 4 + 7 + 1 + 5);
  std::map<uint32_t, int> per_disk;
  DbIndex* phys = db_index(archive_db, kPhysicalIndex);
  for (int r = db_first(archive_db, phys); r == 1; r = db_next(archive_db, phys)) {
    std::string v[6];
    read_record_values(archive_db, phys, v, 6);
    uint32_t disk = 0;
    unpack_u32(v[3], &disk);
    ++per_disk[disk];
  }
  EXPECT_EQ(per_disk, (std::map<uint32_t, int>{{1, 5}, {2, 12}}));
  app_test::start_keys("A");
  EXPECT_EQ(uncatalog_disk(), 1);
  EXPECT_EQ(archive_members(), 5);
}

// The label printer: the disk's report in work_dir and 2REX.EXE printing it
// through LPT1, which the drive table sends to a file.
TEST_F(Cataloguing, LabelPrinterPrintsTheNewDisk) {
  restart({{"use_2rex", "Y"}});
  // 2REX runs in C:\READER and reads the drive table from the environment.
  ::setenv("QUARN_DRIVES", ("C:=" + app_test::home() + ";LPT1:=" + host("printout.txt")).c_str(),
           1);
  write_file(host("reader/2REX.EXE"), read_file(std::string(QUARN_BIN_DIR) + "/2REX.EXE"));
  ASSERT_EQ(::chmod(host("reader/2REX.EXE").c_str(), 0755), 0);
  label(1, "PRINTED");
  put("fa/ONE.TXT", "1");
  put("fa/SUB/TWO.EXE", "2");
  ASSERT_EQ(catalog_a(), 1);
  const std::string report = read_file(host("work/VOLUME.RPT"));
  EXPECT_EQ(report,
            "Quarn Catalog Report\r\n\r\nVolume label PRINTED    \r\n\r\nDirectory   \\\r\n"
            "ONE.TXT             1  03-07-94  Catalog only\r\n\r\nDirectory   \\SUB\r\n"
            "TWO.EXE             1  03-07-94  Catalog only\r\n");
  char cwd[80] = "";
  ASSERT_EQ(dos_getcwd(3, cwd, sizeof cwd), DOS_OK);
  EXPECT_STREQ(cwd, "\\");  // C: is back where it was
  EXPECT_EQ(dos_get_drive(), 2);
  const std::string printed =
      "Disk PRINTED                     2 files\r\nONE.TXT      TWO.EXE\r\n\r\n";
  EXPECT_EQ(read_file(host("printout.txt")), printed);
  // A known disk is not printed again.
  ASSERT_EQ(catalog_a(), 1);
  EXPECT_EQ(read_file(host("printout.txt")), printed);
}

// The unattended form: an unlabelled disk gets the template ("Create Volume
// Label" Yes) or the editor (No); a known label is updated at once; the filler's
// entry gives new volumes the fill category and reads archives from its source.
TEST_F(Cataloguing, UnattendedAndTheFillersEntry) {
  std::snprintf(setup_record.label_template, sizeof setup_record.label_template, "BATCH 01");
  options_record->fill_no_label = 0;
  put("fa/A.TXT", "a");
  EXPECT_EQ(catalog_drive_unattended('A'), UNATTENDED_DONE);
  EXPECT_EQ(volumes().at(0).key, "BATCH 01   ");
  EXPECT_STREQ(setup_record.label_template, "BATCH 01   ");
  EXPECT_NE(status().find("Catalog of BATCH 01 complete"), std::string::npos) << status();
  put("fa/B.TXT", "b");
  EXPECT_EQ(catalog_drive_unattended('A'), UNATTENDED_DONE);
  EXPECT_EQ(rows().size(), 2u);

  options_record->fill_no_label = 1;
  app_test::start_keys("Ctrl-U Esc");
  setup_record.label_template[0] = '\0';
  EXPECT_EQ(catalog_drive_unattended('B'), UNATTENDED_NO_LABEL);
  std::snprintf(setup_record.label_template, sizeof setup_record.label_template, "X");
  app_test::start_keys("Esc");
  EXPECT_EQ(catalog_drive_unattended('B'), UNATTENDED_UNREADABLE);
  install_screen_handlers();
  app_test::start_keys("C");
  EXPECT_EQ(catalog_drive_unattended('D'), UNATTENDED_DISK_ERROR);
  EXPECT_EQ(critical_error, 0);
  EXPECT_EQ(catalog_mode, 0);

  // The filler copied ARCHIVE.ZIP from C:\SOURCE; the disk's copy is damaged.
  options_record->fill_no_label = 0;
  std::snprintf(options_record->fill_category, sizeof options_record->fill_category, "00042");
  options_record->archive_catalog = ARCHIVE_MODE_Y;
  put("source/ARCHIVE.ZIP", read_file(fixture("archives/ZLL117.ZIP")));
  put("fb/ARCHIVE.ZIP", "PK damaged");
  app_test::start_keys("");
  EXPECT_EQ(catalog_filled_disk('B', "FILL 001", "C:\\SOURCE"), UNATTENDED_DONE);
  EXPECT_EQ(volumes().back().key, "FILL 001   ");
  EXPECT_EQ(volumes().back().category, "00042");
  EXPECT_EQ(archive_members(), 4);
  EXPECT_FALSE(floppy_filling);
  EXPECT_STREQ(fill_source_dir, "");
}

// Catalog Disk on an unlabelled disk runs the label editor first; Escape there
// cancels. Pseudonym Catalog raises a template's number.
TEST_F(Cataloguing, MenuItems) {
  put("fa/A.TXT", "a");
  app_test::start_keys("Enter Esc");
  catalog_disk();
  EXPECT_NE(status().find("Volume label required, catalog cancelled"), std::string::npos)
      << status();
  EXPECT_TRUE(volumes().empty());
  EXPECT_EQ(catalog_mode, 0);

  app_test::start_keys(R"(Enter Ctrl-U "FRESH" Enter)");
  catalog_disk();
  EXPECT_NE(status().find("Catalog update complete"), std::string::npos) << status();
  EXPECT_EQ(volumes().at(0).key, "FRESH      ");

  std::snprintf(setup_record.label_template, sizeof setup_record.label_template, "KEEP ME");
  label(2, "DISK 001");
  put("fb/B.TXT", "b");
  app_test::start_keys("");
  ASSERT_EQ(catalog_volume('B', "DISK 001"), 1);
  app_test::start_keys(R"(F2 Enter Down Enter)");  // the first template, DISK 001
  catalog_pseudonym();
  EXPECT_EQ(volumes().back().key, "DISK 002   ");
  EXPECT_EQ(rows().back().volume, "DISK 002   \\");
  EXPECT_STREQ(setup_record.label_template, "KEEP ME");
  EXPECT_EQ(catalog_mode, 0);
  app_test::start_keys("Esc");
  catalog_pseudonym();
  EXPECT_EQ(volumes().size(), 3u);
}

TEST_F(Cataloguing, CatalogOptionsForm) {
  options_record->archive_catalog = ARCHIVE_MODE_Y;
  options_record->extract_descriptions = 1;
  options_record->fill_no_update = 0;
  options_record->fill_no_label = 1;
  options_record->fill_verify = 1;
  options_record->fill_mark = 0;
  app_test::WaitLog log;
  app_test::start_keys("Esc");
  log.install();
  EXPECT_EQ(catalog_options(), 0);
  kb_set_wait_hook(nullptr, nullptr);
  EXPECT_TRUE(log.saw("Catalog Options"));
  EXPECT_TRUE(log.saw("Fill Options"));
  EXPECT_EQ(options_record->archive_catalog, ARCHIVE_MODE_Y);

  app_test::start_keys(R"("P" Enter "n" Enter "n" Enter "y" Enter "n" Enter "y" Enter)");
  EXPECT_EQ(catalog_options(), 1);
  EXPECT_EQ(options_record->archive_catalog, ARCHIVE_MODE_P);
  EXPECT_EQ(options_record->extract_descriptions, 0);
  EXPECT_EQ(options_record->fill_no_update, 1);
  EXPECT_EQ(options_record->fill_no_label, 0);
  EXPECT_EQ(options_record->fill_verify, 0);
  EXPECT_EQ(options_record->fill_mark, 1);
  app_test::start_keys(R"("C" Ctrl-Enter)");
  EXPECT_EQ(catalog_options(), 1);
  EXPECT_EQ(options_record->archive_catalog, ARCHIVE_MODE_C);
  EXPECT_EQ(archive_mode_of('x'), ARCHIVE_MODE_C);
}

// A drive that is not ready: the critical-error prompt is answered Cancel and
// nothing is written.
TEST_F(Cataloguing, DriveNotReady) {
  install_screen_handlers();
  app_test::start_keys("C");
  EXPECT_EQ(catalog_volume('D', "NOWHERE"), 0);
  EXPECT_EQ(critical_error, 0);
  EXPECT_TRUE(volumes().empty());
  EXPECT_FALSE(drive_ready('D'));
  EXPECT_FALSE(drive_ready('Q'));
  EXPECT_TRUE(drive_ready('A'));
  EXPECT_EQ(critical_error, 0);
}

// The disk that holds the catalogue fills up while a disk's records are
// written: the user hears and reads that they could not all be written (the
// activity log keeps the line), and the catalogue keeps the records that were.
TEST_F(Cataloguing, FullDiskForTheCatalogueIsReported) {
  restart({{"catalog_dir", "E:\\CAT"}}, "E:=fe capacity=60000;");
  label(1, "MANY 001");
  for (int d = 0; d < 10; ++d)
    for (int f = 0; f < 150; ++f) put("fa/D" + std::to_string(d) + "/F" + std::to_string(f) + ".TXT", "x");
  EXPECT_EQ(catalog_a(), 1);
  const std::vector<std::string> log = log_lines();
  EXPECT_NE(std::find(log.begin(), log.end(), "Error adding records: the catalogue cannot be written"), log.end());
  const size_t kept = rows().size();
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, 1510u);
}

}  // namespace
