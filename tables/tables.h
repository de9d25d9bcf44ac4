// The program's tables: the file database, the delete list, the catalogue, the
// volume table and the archive table. Owns their field and index definitions (the
// names are the strings stored in the files), the sequences that open or create
// them at start and again after other programs ran, and the program-wide handles
// every other part reads and writes through.
//
//   | Table         | Base path                              | Page size | Handle      |
//   |---------------|----------------------------------------|-----------|-------------|
//   | file database | filedb_dir \ filedb_name               | 2048      | file_db     |
//   | delete list   | the file database's base path + ".DEL" | 512       | delete_list |
//   | catalogue     | catalog_dir \ catalog_name             | 512       | catalog_db  |
//   | volume table  | catalog_dir \ volume_table_name        | 512       | volume_db   |
//   | archive table | catalog_dir \ archive_table_name       | 1024      | archive_db  |
//
// The delete list is a bare index file (case-insensitive keys, duplicates not
// allowed): one entry per deleted name as stored in "filename", record address 0.
//
// Open and create sequences end at their first failing step with that step's fatal
// exit code (the caller ends the program with it):
//
//   | Step                                   | Code    |
//   |----------------------------------------|---------|
//   | open / create file database            | 7 / 8   |
//   | index "bbsfiles" (open / create)       | 9 / 10  |
//   | open / create delete list              | 11 / 12 |
//   | open / create catalogue                | 13 / 14 |
//   | index "bbscatfn" / "bbscatvl"          | 15 / 16 |
//   | index "bbscatvf" (open / create)       | 65 / 50 |
//   | index "bbscatgr" (open / create)       | 66 / 51 |
//   | close new volume / archive table       | 52 / 53 |
//   | open (or create) volume table          | 54      |
//   | "disknondx" "serialndx" "volndx"       | 55 56 57|
//   | "Quarnndx" "catgndx" "freendx"         | 58 59 60|
//   | open (or create) archive table         | 61      |
//   | index "file index" / "disk index"      | 62 / 64 |
//
// Rules:
//   1. Between tables_start and tables_close (and outside tables_suspend /
//      tables_resume) every handle below is valid; while closed they are null.
//   2. The handles change only when the tables are opened again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/db.h"

struct BtCursor;

// ---- Definitions ----

// How a field's value is stored, for tools that show records.
enum FieldKind : uint8_t {
  FIELD_TEXT,        // plain text
  FIELD_STAMP,       // file stamp, packed
  FIELD_SOURCE_SET,  // source set, packed
  FIELD_VOLSTATS,    // volume statistics, packed
  FIELD_U32,         // u32, packed
  FIELD_SERIAL,      // volume serial number: u32 packed, or "?"
};

enum : int { TABLE_MAX_FIELDS = 8, TABLE_MAX_INDEXES = 6, TABLE_MAX_KEYS = 3 };

struct TableIndexDef {
  const char* name;
  const char* keys[TABLE_MAX_KEYS + 1];  // null-terminated
};

struct TableDef {
  const char* label;  // "file database", ...
  int page_size;      // index page size given to db_create
  const char* fields[TABLE_MAX_FIELDS + 1];  // null-terminated
  FieldKind kinds[TABLE_MAX_FIELDS];
  TableIndexDef indexes[TABLE_MAX_INDEXES];  // in creation order
  int index_count;
};

enum TableId : int { TABLE_FILES = 0, TABLE_CATALOG, TABLE_VOLUMES, TABLE_ARCHIVES, TABLE_COUNT };

const TableDef& table_def(TableId id);
// The table whose field names are exactly these (case-insensitively, in order), or
// -1.
int table_by_fields(const char* const* fields);

// ---- Program-wide handles ----

extern Database* file_db;
extern Database* catalog_db;
extern Database* volume_db;
extern Database* archive_db;
extern BtCursor* delete_list;

extern DbIndex* ix_bbsfiles;
extern DbIndex* ix_bbscatfn;
extern DbIndex* ix_bbscatvl;
extern DbIndex* ix_bbscatvf;
extern DbIndex* ix_bbscatgr;
extern DbIndex* ix_volndx;
extern DbIndex* ix_quarnndx;
extern DbIndex* ix_catgndx;
extern DbIndex* ix_freendx;
extern DbIndex* ix_disknondx;
extern DbIndex* ix_serialndx;
extern DbIndex* ix_file_index;
extern DbIndex* ix_disk_index;

// ---- Opening and closing ----

// The directories and base names from the configuration.
struct TableNames {
  char filedb_dir[32];
  char filedb_name[9];
  char catalog_dir[32];
  char catalog_name[9];
  char volume_table_name[9];
  char archive_table_name[9];
};

// Fills names from the configuration strings (each cut to its width).
void table_names_set(TableNames* names, const char* filedb_dir, const char* filedb_name, const char* catalog_dir,
                     const char* catalog_name, const char* volume_table_name, const char* archive_table_name);

// The base paths ("dir\name") of the tables and the delete list's file path.
// Return the length written (cut to fit).
int table_base_path(const TableNames& names, TableId id, char* out, size_t out_size);
int table_delete_list_path(const TableNames& names, char* out, size_t out_size);
// The change marker of a table (engine/db.h, db_set_marker): its base path with
// ".OPN". It exists while the program changes the table's files and has not yet
// closed or flushed them.
int table_marker_path(const TableNames& names, TableId id, char* out, size_t out_size);

// At start: first repairs every table whose change marker is there (the program
// ended while it changed that table's files, without closing them: killed, a
// power cut, a full disk): a torn record at the end of its record file is cut
// off and its index file rebuilt from the record file (engine/db_check.h,
// db_repair), before anything else opens the tables. Then opens the file tables
// when filedb_dir\filedb_name.db exists, else creates them; then the catalogue
// tables the same way (creating the catalogue creates the volume and archive
// tables; opening it opens them). The names are kept for tables_resume. Returns
// 0, or the fatal exit code of the failing step; a table that cannot be repaired
// gives the code of its open step (7, 13, 54, 61).
int tables_start(const TableNames& names);
// What the repairs of this run did, as one line for the user and the activity
// log ("Quarn did not end normally; index rebuilt: QUFILES (35012 records)"), or
// "" when nothing was repaired.
const char* tables_repair_notice();

// The sequences themselves (0 or the step's code).
int open_file_tables(const TableNames& names);
int create_file_tables(const TableNames& names);
int open_catalog_tables(const TableNames& names);
int create_catalog_tables(const TableNames& names);
int create_volume_table(const TableNames& names);
int create_archive_table(const TableNames& names);
int open_volume_table(const TableNames& names);
int open_archive_table(const TableNames& names);

// Writes every table's changed index pages and header (db_flush of the four
// databases and bt_flush of the delete list). 1, or -1 when one failed.
int tables_flush_all();
// The number of records of a database (a walk in file order), -1 on failure.
long tables_record_count(Database* db);
// Whether a database holds a record: 1 yes, 0 no, -1 when it cannot be read. One
// step into its record order, for checks that only need to know whether a table is
// empty (a count walks every record).
int tables_has_records(Database* db);
// Whether a DOS path names one of the files of the tables given to tables_start
// (a record file, an index file or the delete list), compared as files through
// the DOS layer (platform/dos/dos.h, dos_same_file), not as texts. A listing
// must never be written into the tables it reads. False before tables_start.
bool tables_own_file(const char* path);
// Shuts the engine down (db_shutdown, then bt_shutdown) and clears every handle.
// Safe to call when nothing is open; this is the exit routine's close step.
void tables_close();

// ---- File table records ----

// Rewrites the current record of "bbsfiles" with these values (description,
// filename, file stamp, source set). With two_step, first with the stored
// description's characters all replaced by the byte 7 (same length), then, standing
// on that record again, with the values given. Afterwards the index stands on the
// entry after the record, as after any update. Returns 1, or -1 when a step failed.
int file_record_rewrite(const char* const* values, const char* stored_description, bool two_step);

// ---- Around other programs ----

// Where a screen stood before the tables were closed: its table, the index it used
// (by name), and the record (every value), or that it was at the end.
struct TablePosition {
  TableId table = TABLE_FILES;
  std::string index;
  bool at_end = false;
  bool valid = false;
  std::string values[TABLE_MAX_FIELDS];
};

// Notes the position of ix in db (one of the four program databases). Returns 1,
// or -1 when db is none of them.
int tables_note_position(Database* db, DbIndex* ix, TablePosition* pos);
// Closes the tables (tables_close) for another program to run.
void tables_suspend();
// Opens the tables again with the names given to tables_start (open file tables,
// open catalogue tables), repairing first any table left marked (a change that
// failed in this run). Returns 0 or the fatal code of the failing step.
int tables_resume();
// Finds the noted record again through its index (db_find_record), or goes to the
// last record when it was at the end. *ix gets the index handle. Returns the find
// result (2 found, 3 not found, 1 / -2 for the end) or -1.
int tables_return_to(const TablePosition& pos, DbIndex** ix);
