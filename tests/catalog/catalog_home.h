// A home made by quarn-setup with the catalogue tables filled through the engine
// as the cataloguing fills them (volume statistics, disk numbers, free space,
// serial numbers and file stamps in their stored formats), and the program run
// headless on key scripts in it. For the tests of the volume list, the
// catalogue and archive lists and the directory comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/core/config.h"
#include "catalog/record_list.h"
#include "engine/db.h"
#include "tables/tables.h"
#include "tables/values.h"
#include "tests/app/app_harness.h"
#include "tests/e2e/program_run.h"

namespace catalog_test {

inline const std::string kQuarn = std::string(QUARN_BIN_DIR) + "/quarn";

// A volume record's contents.
struct Volume {
  const char* key;         // padded to 11
  uint32_t disk;           // "disk number"
  const char* category;    // 5 digits
  uint32_t free_bytes;     // "free space" = 999,999,999 - free bytes
  uint32_t bytes_used;     // statistics
  uint32_t files;
  uint16_t year;
  uint8_t month, day;
  const char* comment = "";
  const char* quarn_name = "";
  uint32_t serial = 0;     // 0: "?"
  char drive = 'A';
};

// A catalogued file: name as on the disk (the extension is split off as stored).
struct CatFile {
  const char* name;
  const char* volume;      // the "volume" value: padded key + directory
  uint32_t size;
  uint8_t month, day;
  uint16_t year;
  const char* comment = " ";
};

class CatalogHome : public ::testing::Test {
 protected:
  void TearDown() override {
    tables_close();
    app_test::drop_home();
  }

  void make(const std::vector<std::pair<std::string, std::string>>& settings = {}) {
    auto all = settings;
    all.push_back({"completion_sound", "0"});
    all.push_back({"use_mouse", "0"});
    app_test::make_home(all);
    open_tables();
  }

  void open_tables() {
    TableNames names;
    table_names_set(&names, setup_record.filedb_dir, setup_record.filedb_name, setup_record.catalog_dir,
                    setup_record.catalog_name, options_record->volume_table_name, options_record->archive_table_name);
    ASSERT_EQ(tables_start(names), 0);
  }

  static std::string padded(const char* key) {
    char k[12];
    std::snprintf(k, sizeof k, "%-11.11s", key);
    return k;
  }

  void add_volume(const Volume& v) {
    char free_text[12], disk[8], stats[PACKED_VOLSTATS_SIZE], serial[PACKED_U32_SIZE] = "?";
    free_space_text(v.free_bytes, free_text, sizeof free_text);
    disk_number_text(v.disk, disk, sizeof disk);
    volstats_pack(VolumeStats{v.drive, v.bytes_used, v.files, v.year, v.day, v.month}, stats, sizeof stats);
    if (v.serial) pack_u32(v.serial, serial, sizeof serial);
    const std::string key = padded(v.key);
    const char* values[8] = {key.c_str(), v.quarn_name, v.category, free_text, stats, v.comment, disk, serial};
    ASSERT_EQ(db_add(volume_db, nullptr, values), 1);
  }

  // A catalogue record, and the "catalog only" file record when the file table
  // does not know the name yet.
  void add_catalog(const CatFile& f, bool file_record = true) {
    char stored[16], stamp[PACKED_STAMP_SIZE];
    const int year = f.year >= 1980 ? f.year - 1980 : 0;
    FileStamp st = stamp_for_file(static_cast<uint16_t>(f.day | (f.month << 5) | (year << 9)), f.name, 0, f.size,
                                  stored, sizeof stored);
    stamp_pack(st, stamp, sizeof stamp);
    const char* values[6] = {stored, f.volume, stamp, "", "", f.comment};
    ASSERT_EQ(db_add(catalog_db, nullptr, values), 1);
    const char* key[2] = {stored, nullptr};
    if (file_record && db_find(file_db, ix_bbsfiles, key) != 2) add_file(f.name, "catalog only", 0, f.size);
  }

  void add_file(const char* name, const char* description, int source, uint32_t size = 1000) {
    char stored[16], stamp[PACKED_STAMP_SIZE], set[PACKED_SOURCE_SET_SIZE];
    FileStamp st = stamp_for_file(static_cast<uint16_t>(15 | (3 << 5) | (14 << 9)), name, 0, size, stored, sizeof stored);
    stamp_pack(st, stamp, sizeof stamp);
    pack_source_set(source == 0 ? static_cast<uint16_t>(SOURCE_SET_UNKNOWN) : source_bit(source), set, sizeof set);
    const char* values[4] = {description, stored, stamp, set};
    ASSERT_EQ(db_add(file_db, nullptr, values), 1);
  }

  // An archive member of archive (a full name such as "GAMES.ZIP") on disk.
  void add_member(const char* member, const char* archive, uint32_t disk, uint32_t size, uint8_t month, uint8_t day,
                  uint16_t year) {
    char stored[80], archive_stored[16], stamp[PACKED_STAMP_SIZE], packed_disk[PACKED_U32_SIZE], crc[16];
    const int code = ext_split_name(archive, archive_stored, sizeof archive_stored);
    FileStamp st = stamp_for_file(static_cast<uint16_t>(day | (month << 5) | ((year - 1980) << 9)), member, 0, size,
                                  stored, sizeof stored);
    stamp_pack(st, stamp, sizeof stamp);
    pack_u32(disk, packed_disk, sizeof packed_disk);
    crc_text(0x1234u + size, crc, sizeof crc);
    const std::string ext = std::to_string(code);
    const char* values[6] = {stored, crc, stamp, packed_disk, archive_stored, ext.c_str()};
    ASSERT_EQ(db_add(archive_db, nullptr, values), 1);
  }

  // The volume record of a key, read back through "volndx".
  ListRecord volume_record(const char* key) {
    ListRecord rec;
    const std::string k = padded(key);
    const char* find[2] = {k.c_str(), nullptr};
    EXPECT_EQ(db_find(volume_db, ix_volndx, find), 2) << key;
    EXPECT_TRUE(read_list_record(volume_db, ix_volndx, &rec));
    return rec;
  }

  // Runs the program on keys (the tables are closed for the run and opened
  // again afterwards); the script should leave it with Ctrl-Q "Y". With mouse,
  // the program has its mouse (use_mouse is set for the run's home).
  ProgramResult quarn(const std::string& keys, const std::vector<std::string>& env = {}, bool mouse = false) {
    tables_close();
    std::vector<std::string> all = {"PROMPT=$p$g", "QUARN_CLOCK=1994-03-07 14:05:09", "QUARN_TERM_SIZE=80x25",
                                    "QUARN_SOUND=off"};
    if (!mouse) all.push_back("QUARN_MOUSE=off");
    const std::string setup = std::string(QUARN_BIN_DIR) + "/quarn-setup";
    EXPECT_EQ(run_program(setup, {"set", "use_mouse", mouse ? "1" : "0"}, app_test::home(), {}, "").status, 0);
    all.insert(all.end(), env.begin(), env.end());
    ProgramResult r = run_program(kQuarn, {}, app_test::home(), all, keys);
    open_tables();
    return r;
  }
  std::vector<std::string> screens(const std::string& keys, const std::vector<std::string>& env = {}) {
    ProgramResult r = quarn(keys, env);
    EXPECT_EQ(r.status, 0) << r.err;
    return split_screens(r.screens);
  }
};

// Row r of a snapshot (rows end in '\n').
inline std::string row_of(const std::string& screen, int r) {
  size_t at = 0;
  for (int i = 0; i < r && at != std::string::npos; ++i) {
    at = screen.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return "";
  return screen.substr(at, screen.find('\n', at) - at);
}
inline std::string status_of(const std::string& screen) { return row_of(screen, 24); }
inline bool has(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

// Columns first to last of a snapshot row (UTF-8, one character a column), with
// the blanks at the end removed.
inline std::string cells(const std::string& row, int first, int last) {
  std::string out;
  int col = -1;
  for (unsigned char c : row) {
    if ((c & 0xC0) != 0x80) ++col;
    if (col > last) break;
    if (col >= first) out += static_cast<char>(c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}
// The column where text starts in a snapshot row, or -1.
inline int col_of(const std::string& row, const std::string& text) {
  const size_t at = row.find(text);
  if (at == std::string::npos) return -1;
  int col = 0;
  for (size_t i = 0; i < at; ++i)
    if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) ++col;
  return col;
}

inline const char kLeave[] = " Ctrl-Q \"Y\"";

}  // namespace catalog_test
