// What the main menu and the shell functions need from the program's tables, as
// a table of functions that the tables module installs when it opens them:
// record counts of the file table and the catalogue, shutting the tables down
// around a child program and opening them again (finding the shown record
// again), flushing them while a catalogue list is viewed, the current record of
// the catalogue file table and the volume record of a volume name.
//
// Until a table set is installed every call reports that the tables are not
// available (TABLES_UNAVAILABLE, or false), and nothing is ever pretended: a
// caller shows the user that the function is not available rather than a made-up
// result.
#pragma once

#include <cstddef>
#include <cstdint>

enum : long { TABLES_UNAVAILABLE = -1 };

// The catalogue file record the shell functions work on: its "filename" (without
// the extension when the extension has a code), its "volume" (the 11-character
// volume key followed by the file's directory) and its file stamp's extension code.
struct CatalogFileInfo {
  char filename[13];
  char volume[80];
  int ext_code;
};

// The parts of a volume record the shell functions use: the drive letter the
// volume was catalogued from (byte 0 of its statistics).
struct VolumeInfo {
  char drive;
};

struct TablesOps {
  long (*file_record_count)();      // file table: 0 when empty, else > 0
  long (*catalog_record_count)();   // catalogue: 0 when empty, else > 0
  // Around a child program: remember the record shown (of the catalogue file
  // table when catalog_view is set, else of the file table) and shut the engine
  // down; afterwards open the tables again and go back to that record.
  void (*shut_down)(bool catalog_view);
  void (*reopen)();
  void (*flush)();                  // write every table's changes to disk
  // The current record of the catalogue file table; false when there is none.
  bool (*current_catalog_file)(CatalogFileInfo* out);
  // The volume record of a volume key (11 characters, blank-padded) by "volndx";
  // false when there is none.
  bool (*find_volume)(const char* volume_key, VolumeInfo* out);
};

// Installs the tables' functions (nullptr: none, every call unavailable).
void tables_install(const TablesOps* ops);
bool tables_available();

long tables_file_record_count();
long tables_catalog_record_count();
void tables_shut_down(bool catalog_view);
void tables_reopen();
void tables_flush();
bool tables_current_catalog_file(CatalogFileInfo* out);
bool tables_find_volume(const char* volume_key, VolumeInfo* out);

// Process-wide screen state that decides how the tables are treated around a
// child: set by the volume and catalogue lists while they are shown.
extern bool catalog_list_viewed;   // a catalogue or volume list is shown: flush only
extern bool catalog_view_current;  // the catalogue file table's record is the one shown
