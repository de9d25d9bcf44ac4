// The volume record of a catalogued disk: its serial number, free space and
// statistics as the volume table stores them, disk numbers, and the state one
// cataloguing run shares with the archive reader and the floppy filler.
//
// Volume record (volume table, field order of tables/tables.h):
//
//   | Field           | Value written                                            |
//   |-----------------|----------------------------------------------------------|
//   | "volume"        | the volume key: label or pseudonym, 11 characters,       |
//   |                 | blank padded                                             |
//   | "Quarn name"    | "" when created                                          |
//   | "category"      | `fill_category` while the floppy filler runs, else       |
//   |                 | `default_category`                                       |
//   | "free space"    | 999999999 - free bytes, "%9.9lu"                         |
//   | "statistics"    | packed: drive letter, bytes in use ((total - free        |
//   |                 | clusters) x sectors x bytes per sector), files, the date |
//   | "comment"       | "" when created                                          |
//   | "disk number"   | "%5.5lu": the last number in "disknondx" order + 1, or 1 |
//   | "serial number" | packed u32 from function 6900h (DOS 4 or later), or "?"  |
//
// A known volume keeps "volume", "Quarn name", "comment", "disk number" and
// "serial number"; "free space" and "statistics" are replaced, and while the
// floppy filler runs a category equal to `default_category` (and not to
// `fill_category`) becomes `fill_category`. Numbers freed by an uncatalogue are
// given out again only when they were the highest.
//
// Process-wide state kept here (the cataloguing run's, for the whole program run):
//   current_disk_number  the disk number of the volume found or written last; the
//                        archive member records carry it
//   floppy_filling       set by the floppy filler while it runs
//   fill_source_dir      the filler's source directory ("D:\PATH"), where archive
//                        contents are read from while it runs ("" = the disk)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern uint32_t current_disk_number;
extern bool floppy_filling;
extern char fill_source_dir[80];

enum : int { VOLUME_KEY_SIZE = 12 };  // 11 characters and the NUL

// The volume key of a label or pseudonym: cut to 11 characters, blank padded.
void make_volume_key(const char* text, char key[VOLUME_KEY_SIZE]);
// Whether a catalogue "volume" value begins with the key (case-insensitively,
// over the key's 11 characters).
bool volume_has_key(const char* volume, const char* key);

// The serial number of the disk in drive letter as the volume table stores it:
// the packed u32 when DOS is version 4 or later and function 6900h answers,
// else "?". *serial gets the number (0 without one), *error the DOS error of a
// failed call (0 otherwise). Returns true when the number was read.
// Requires: packed holds PACKED_U32_SIZE bytes (tables/values.h).
bool disk_serial(char drive, char* packed, uint32_t* serial, int* error);

// The fields of a volume record, as stored.
struct VolumeRecord {
  std::string values[8];  // "volume" ... "serial number"
};
// Finds the key exactly in "volndx" and reads the record (the index stays on it).
// Returns 1, 0 when the key is not there, -1 when the table cannot be read.
int volume_record_find(const char* key, VolumeRecord* out);
// The record's disk number (0 when its text is not a number).
uint32_t volume_disk_number(const VolumeRecord& rec);
// The record's file count from its statistics.
uint32_t volume_file_count(const VolumeRecord& rec);

// The number a new volume gets: the last record's in "disknondx" order + 1, or 1.
uint32_t next_disk_number();

// Writes the volume record of the disk in drive letter under key with the file
// count: with catalog_mode not 0 the known volume's record is updated (the
// program ends with exit code 70 when it is not in "volndx"), with 0 a new one is
// added ("Volume record not added" when that fails) and, when `use_2rex` is 'Y',
// the label printer is run for it (catalog/label_printer.h). Returns the disk
// number, which becomes current_disk_number; 0 when no record was written.
// Requires: the tables are open.
uint32_t write_volume_record(char drive, const char* key, long files);

// Writes the catalogue to disk as a finished cataloguing does: every table closed
// and opened again (the program ends with the open sequence's exit code when
// that fails).
void flush_catalog_tables();
