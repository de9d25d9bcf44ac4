// A small catalogue for the report tests, put into the open tables through the
// engine as cataloguing puts it there: four volumes with their volume records
// (one volume without), catalogue records with their stamps and picture sizes,
// the file table's records (catalogued names the lists never offered as
// "catalog only"), and the archive table filled by the member routine from real
// archives of the era (copied to C:\ARCS and read with its headers).
//
// What it holds (volume key, directory: files):
//   DISK 001    \      PKZ110.ZIP GAME12A.ZIP FOO.ZIP README BOOTDISK.ZIP PICTURE.GIF
//   DISK 001    \DOCS  NOTES.LST README.TXT
//   DISK 002    \      PKZ204.ZIP GAME13.ARJ FOO.ARJ PP.ARC CATONLY.ZIP GONE.COM
//   HARDDISK    \UTIL  PKZ110.ZIP DISKINFO.LZH LHSUB.LZH NEWTOOL.EXE
//   LOST DISK   \      X.BAT            (no volume record)
// The file table adds PKZ250, PKZIPFIX, GAME14 and ZZTOP, which no disk holds,
// and lacks GONE.COM.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/core/config.h"
#include "app/core/runstate.h"
#include "catalog/archive_contents.h"
#include "engine/db.h"
#include "tables/tables.h"
#include "tables/values.h"
#include "tests/app/app_harness.h"
#include "tests/e2e/program_run.h"

namespace report_test {

inline std::string fixture(const std::string& rel) {
  return std::string(QUARN_SOURCE_DIR) + "/tests/fixtures/catalog/" + rel;
}

// Settings of the home the catalogue is made for (quarn-setup "set" pairs).
inline std::vector<std::pair<std::string, std::string>> home_settings() {
  return {{"completion_sound", "0"}, {"area_labels[3]", "UTIL"}, {"xref_dir", "C:\\UPLOAD"}};
}

inline FileStamp stamp_of(int code, int year, int month, int day, uint32_t size, int conference = 0) {
  return FileStamp{static_cast<uint8_t>(day), static_cast<uint8_t>(code), static_cast<uint8_t>(month),
                   static_cast<uint8_t>(year - 1980), static_cast<uint8_t>(conference), size};
}

inline void add_catalog_file(const char* full, const char* key, const char* dir, int year, int month, int day,
                             uint32_t size, const char* comment = " ") {
  char stored[16], volume[96], stamp[PACKED_STAMP_SIZE];
  const int code = ext_split_name(full, stored, sizeof stored);
  std::snprintf(volume, sizeof volume, "%-11.11s%s", key, dir);
  stamp_pack(stamp_of(code, year, month, day, size), stamp, sizeof stamp);
  const char* values[6] = {stored, volume, stamp, "", "", comment};
  ASSERT_EQ(db_add(catalog_db, nullptr, values), 1) << full;
}

inline void add_file_record(const char* full, const char* description, int year, int month, int day, uint32_t size,
                            uint16_t sources, int conference = 0) {
  char stored[16], stamp[PACKED_STAMP_SIZE], set[PACKED_SOURCE_SET_SIZE];
  const int code = ext_split_name(full, stored, sizeof stored);
  stamp_pack(stamp_of(code, year, month, day, size, conference), stamp, sizeof stamp);
  pack_source_set(sources, set, sizeof set);
  const char* values[4] = {description, stored, stamp, set};
  ASSERT_EQ(db_add(file_db, nullptr, values), 1) << full;
}

inline void add_volume(const char* key, uint32_t disk, uint64_t free_bytes, const VolumeStats& stats,
                       const char* comment) {
  char label[12], free_text[12], stats_text[PACKED_VOLSTATS_SIZE], disk_text[12], serial[PACKED_U32_SIZE];
  std::snprintf(label, sizeof label, "%-11.11s", key);
  free_space_text(free_bytes, free_text, sizeof free_text);
  volstats_pack(stats, stats_text, sizeof stats_text);
  disk_number_text(disk, disk_text, sizeof disk_text);
  pack_u32(0x1A2B3C00u + disk, serial, sizeof serial);
  const char* values[8] = {label, "", "00001", free_text, stats_text, comment, disk_text, serial};
  ASSERT_EQ(db_add(volume_db, nullptr, values), 1) << key;
}

// The members of a real archive, read by the member routine (all members).
inline void add_archive(const std::string& host_fixture, const char* name, uint32_t disk) {
  ::mkdir((app_test::home() + "/ARCS").c_str(), 0755);
  const std::string host = app_test::home() + "/ARCS/" + name;
  write_file(host, read_file(fixture(host_fixture)));
  const std::string path = std::string("C:\\ARCS\\") + name;
  ASSERT_GT(catalog_archive_contents(path.c_str(), name, disk, ARCHIVE_MODE_Y), 0) << name;
}

const uint16_t HOMEBBS = 1 << 0, SHAREBBS = 1 << 8, CDROM = 1 << 9;

// Fills the open tables. Requires: the configuration is loaded, the tables are
// open and empty, the current directory of the process is the home.
inline void build_report_catalog() {
  build_source_table(setup_record.source_names);
  std::memcpy(area_label_copy, options_record->area_labels, sizeof area_label_copy);
  options_record->extract_descriptions = 0;

  add_volume("DISK 001", 1, 1457664 - 421888, VolumeStats{'A', 421888, 8, 1994, 2, 3}, "");
  add_volume("DISK 002", 2, 362496, VolumeStats{'A', 1095168, 6, 1999, 31, 12}, "Games and utilities");
  add_volume("HARDDISK", 3, 2000000000ull, VolumeStats{'C', 360000, 4, 2005, 7, 6}, "   ");

  add_catalog_file("PKZ110.ZIP", "DISK 001", "\\", 1990, 5, 1, 148992);
  add_catalog_file("GAME12A.ZIP", "DISK 001", "\\", 1993, 3, 15, 250000);
  add_catalog_file("FOO.ZIP", "DISK 001", "\\", 1991, 2, 3, 1000);
  add_catalog_file("README", "DISK 001", "\\", 1994, 3, 2, 512);
  add_catalog_file("BOOTDISK.ZIP", "DISK 001", "\\", 1994, 1, 27, 1910);
  add_catalog_file("PICTURE.GIF", "DISK 001", "\\", 1992, 8, 9, 65432, "640 X 480 X 256");
  add_catalog_file("NOTES.LST", "DISK 001", "\\DOCS", 1993, 3, 15, 2048);
  add_catalog_file("README.TXT", "DISK 001", "\\DOCS", 1994, 3, 2, 600);
  add_catalog_file("PKZ204.ZIP", "DISK 002", "\\", 1993, 2, 1, 202574);
  add_catalog_file("GAME13.ARJ", "DISK 002", "\\", 1993, 7, 4, 260000);
  add_catalog_file("FOO.ARJ", "DISK 002", "\\", 1991, 2, 3, 1100);
  add_catalog_file("PP.ARC", "DISK 002", "\\", 1987, 10, 31, 4480);
  add_catalog_file("CATONLY.ZIP", "DISK 002", "\\", 1995, 1, 1, 777);
  add_catalog_file("GONE.COM", "DISK 002", "\\", 1989, 11, 11, 4096);
  add_catalog_file("PKZ110.ZIP", "HARDDISK", "\\UTIL", 1990, 5, 1, 148992);
  add_catalog_file("DISKINFO.LZH", "HARDDISK", "\\UTIL", 1991, 1, 16, 3968);
  add_catalog_file("LHSUB.LZH", "HARDDISK", "\\UTIL", 2010, 1, 1, 410);
  add_catalog_file("NEWTOOL.EXE", "HARDDISK", "\\UTIL", 2005, 6, 7, 31000);
  add_catalog_file("X.BAT", "LOST DISK", "\\", 1986, 1, 1, 10);

  add_file_record("PKZ110.ZIP", "PKZIP archiver version 1.10", 1990, 5, 1, 148992, HOMEBBS);
  add_file_record("PKZ204.ZIP",
                  "PKZIP 2.04g, the file compression utility of the year, with a description long enough "
                  "to need a second line",
                  1993, 2, 1, 202574, HOMEBBS | SHAREBBS);
  add_file_record("PKZ250.ZIP", "PKZIP 2.50 for DOS", 1996, 3, 1, 300000, SHAREBBS);
  add_file_record("PKZIPFIX.ZIP", "A fix for PKZIP", 1993, 4, 4, 5000, HOMEBBS);
  add_file_record("GAME12A.ZIP", "space game", 1993, 3, 15, 250000, CDROM, 3);
  add_file_record("GAME13.ARJ", "Space game, next version", 1993, 7, 4, 260000, HOMEBBS);
  add_file_record("GAME14.ZIP", "Space game 1.4", 1994, 1, 1, 270000, SHAREBBS | CDROM, 3);
  add_file_record("FOO.ZIP", "Foo utility", 1991, 2, 3, 1000, HOMEBBS);
  add_file_record("README", "catalog only", 1994, 3, 2, 512, SOURCE_SET_UNKNOWN);
  add_file_record("BOOTDISK.ZIP", "How to make a boot disk", 1994, 1, 27, 1910, SHAREBBS);
  add_file_record("PICTURE.GIF", "catalog only", 1992, 8, 9, 65432, SOURCE_SET_UNKNOWN);
  add_file_record("NOTES.LST", "Notes", 1993, 3, 15, 2048, CDROM);
  add_file_record("PP.ARC", "Pretty printer for CP/M", 1987, 10, 31, 4480, HOMEBBS);
  add_file_record("CATONLY.ZIP", "catalog only", 1995, 1, 1, 777, SOURCE_SET_UNKNOWN);
  add_file_record("DISKINFO.LZH", "Disk information", 1991, 1, 16, 3968, SHAREBBS);
  add_file_record("LHSUB.LZH", "catalog only", 2010, 1, 1, 410, SOURCE_SET_UNKNOWN);
  add_file_record("NEWTOOL.EXE",
                  "a tool from 2005 with averyveryverylongwordthatislongerthanfortyeightcharacters inside", 2005, 6,
                  7, 31000, CDROM);
  add_file_record("X.BAT", "catalog only", 1986, 1, 1, 10, SOURCE_SET_UNKNOWN);
  add_file_record("ZZTOP.ZIP", "Not on any disk", 1994, 5, 5, 123, HOMEBBS);

  add_archive("archives/BOOTDISK.ZIP", "BOOTDISK.ZIP", 1);
  add_archive("archives/PP.ARC", "PP.ARC", 2);
  add_archive("archives/DISKINFO.LZH", "DISKINFO.LZH", 3);
  add_archive("archives/lharc113-subdir.lzh", "LHSUB.LZH", 3);
}

}  // namespace report_test
