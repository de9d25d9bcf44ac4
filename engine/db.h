// Engine interface: databases of named string fields with named indexes. A
// database is a base path; its records live in the record file BASE.DB
// (engine/record.h) and every one of its indexes, the catalogue of those indexes
// and the record file's free-space register live in one index file BASE.IDX
// (engine/btree.h). Every other part of the program stores and finds records
// through these calls, reading and changing records through index handles that
// each keep a position of their own.
//
// Contents of a database's index file, by the first key byte (stored on disk):
//
//   | First byte | Entry           | Key                                         | Record address | Dups |
//   |------------|-----------------|---------------------------------------------|----------------|------|
//   | 0x00       | catalogue entry | 0x00, index name, NUL, each key field name  | index number   | no   |
//   |            |                 | followed by NUL ("Physical Index": none)    |                |      |
//   | 1 .. 96    | index entry     | index number, each key field's value + NUL  | record address | yes  |
//   | 0xFE, 0xFF | free-space      | engine/free_space.h                         |                |      |
//
//   A new index file holds the one catalogue entry of "Physical Index" (number 0,
//   record-file order, all fields). Catalogue and index keys compare
//   case-insensitively (a-z onto A-Z), the register byte-wise. Index numbers stay
//   at most 96 so that no number folds onto another (0x61-0x7A fold) nor meets the
//   reserved first bytes 0x00, 0xFE and 0xFF.
//
// Paths. A base path is made canonical before use: '/' counts as '\'; the drive
// is the one letter before a colon or the current drive; the directory (up to and
// including the last '\', at most 64 characters once absolute) is made absolute
// against the drive's current directory with "." and ".." steps resolved (".."
// above the root is invalid); a final "." or ".." belongs to the directory; the
// base name (up to its last dot, at most 8 characters, possibly empty) and the
// extension (at most 4 characters with the dot) follow; everything is
// upper-cased and the extension replaced by ".DB" / ".IDX" (appended when there
// is none, so "c:\data\.." is C:\.DB). The result fits in 78 characters. Two
// databases are the same when their record-file paths are equal. "c:files" with
// C:'s current directory \DATA is C:\DATA\FILES.DB.
//
// Handles. A DbIndex has a state: 1 on a record, -2 before the first record, -3
// after the last (new handles start at -2). Rules kept by every call:
//   1. Every call checks that the database is open (error 1) and that the index
//      handle belongs to it (error 2).
//   2. A named handle's cursor moves over the whole index file; after every step or
//      search the first key byte at the cursor decides whether the handle is still
//      inside its index (state 1) or has left it (-3 forward, -2 backward).
//   3. After an update or a delete, every named handle takes its state from its
//      cursor, whatever its state was: 1 when the cursor stands on an entry of
//      its index, -3 when it stands on another index's entry, else the cursor's
//      own state (-2 or -3). A handle that stood on a changed or deleted entry
//      stands on the entry that followed it. "Physical Index" stands on the
//      rewritten record after an update and on the record that followed the
//      deleted one in file order after a delete (-3 when none follows). An add
//      leaves every other handle where it was.
//   4. A database opened without its index file has "Physical Index" only: records
//      can be read in file order and appended; deleting or moving records fails.
//
// Results: 1 success, -1 failure with db_error set, -2 before the first and -3
// after the last record of the index; finds return 2 (found) or 3 (not found,
// positioned on the next greater key). Calls returning a handle return null on
// failure. The program tests the results only; db_error is for tools and tests.
#pragma once

#include <cstddef>
#include <cstdint>

struct BtCursor;
struct Database;
struct DbIndex;

// Error codes (db_error; 0 after a successful call).
enum : int {
  DB_OK = 0,
  DB_ERR_NOT_OPEN = 1,         // the database handle is not open
  DB_ERR_FOREIGN_INDEX = 2,    // the index handle does not belong to the database
  DB_ERR_ALREADY_OPEN = 3,     // a database with this path is already open
  DB_ERR_NO_RECORD = 4,        // no current record
  DB_ERR_MEMORY = 5,           // out of memory
  DB_ERR_NEEDS_NAMED = 6,      // "Physical Index" given where a named index is needed
  DB_ERR_RECORD_IO = 7,        // reading or writing the record file failed
  DB_ERR_NO_SUCH_INDEX = 8,    // no index of that name
  DB_ERR_INDEX_FILE = 9,       // the index file reported a failure
  DB_ERR_RECORD_OPEN = 10,     // the record file cannot be opened
  DB_ERR_KEY_LENGTH = 11,      // key longer than the key buffer
  DB_ERR_NO_INDEX_FILE = 12,   // index file cannot be opened / catalogue read, or none
  DB_ERR_NO_NUMBER = 13,       // no free index number
  DB_ERR_BAD_PATH = 16,        // invalid path
  DB_ERR_INDEX_EXISTS = 17,    // an index of that name exists
  DB_ERR_NOT_A_FIELD = 18,     // a key field is not a field of the database
  DB_ERR_PAGE_SIZE = 20,       // index page size larger than the cache buffer size
  DB_ERR_STARTED = 22,         // the engine is already started
};

extern int db_error;

enum : int {
  DB_PATH_MAX = 78,      // longest canonical record- or index-file path
  DB_DIR_MAX = 64,       // longest canonical directory
  DB_INDEX_MAX = 96,     // highest index number
};

extern const char kPhysicalIndex[];  // "Physical Index"

// ---- Paths ----

// The canonical record-file and index-file paths of a base path. Returns 1, or -1
// with db_error 16. Buffers of DB_PATH_MAX + 1 bytes are always enough (a smaller
// one that cannot hold the result also gives 16).
int db_paths(const char* base, char* record_path, size_t record_size, char* index_path,
             size_t index_size);

// ---- Start and end ----

// Starts the engine: the page cache with this many buffers of this size. Fails
// with 22 when the engine is started, 9 when the cache cannot be made. The first
// start arranges for db_shutdown to run at program exit.
int db_init(int buffer_count, int buffer_size);
// Closes every open database (the first failure is remembered), shuts the page
// cache down (which closes every bare index cursor too) and frees the key
// buffers. The engine may be started again afterwards. 1 or -1.
int db_shutdown();
bool db_started();

// ---- Databases ----

// Creates the record file with these fields (null-terminated array) and an index
// file of the given page size (0 = 512) holding the "Physical Index" entry, then
// opens the database. Starts the engine (5 buffers of 512) when needed.
// Errors: 3 open already, 16 path, 7 record file, 20 page size, 9 / 5 index
// file; a failed index file removes both files.
Database* db_create(const char* base, int page_size, const char* const* field_names);
// Opens a database. Errors: 3, 16, 10 record file cannot be opened, 7 header, 5.
// An index file that cannot be opened or whose catalogue is damaged leaves the
// database open with "Physical Index" only (rule 4).
Database* db_open(const char* base);
// Flushes and closes everything of the database; every step is done after a
// failure too (9 index side, 7 record file). 1 or -1.
int db_close(Database* db);
// Writes the index file's changed pages and header (9). 1 or -1.
int db_flush(Database* db);

// Change marker: a file outside the database's two files (the program keeps one
// beside each table) that exists while they may not agree with each other on
// the disk. With a marker path set, the file is made before the first change
// (add, update, delete, index made) after the database was opened or flushed,
// and deleted once db_flush or db_close has written both files and the disk was
// asked to hold them; a change that failed half way keeps it until the files
// are repaired (db_check.h, db_repair). A marker found where no program has the
// database open says that one ended while it changed the files (killed, a power
// cut, a full disk); one that is there when it is set stays until the files are
// repaired. A change whose marker cannot be made fails with 7 and changes
// nothing. While the marker is there the program holds it open with its first
// byte locked (dos_lock), so a marker whose byte another program holds locked
// is a change in progress, not one left unfinished. 1 or -1 (1).
int db_set_marker(Database* db, const char* path);

// Opens (on) or ends a batch of the record file (engine/record.h, record_batch):
// records added in it reach the file in blocks of 64 KB, at the latest when the
// batch ends, at db_flush and at db_close. 1, or -1 with 7 (a block could not be
// written: the records after the last one written whole are lost) or 5.
int db_batch(Database* db, bool on);

// Whether the database was opened with its index file.
bool db_has_index_file(const Database* db);
// The canonical record-file and index-file paths of an open database ("" for a
// handle that is not open).
const char* db_record_path(const Database* db);
const char* db_index_path(const Database* db);

// ---- Indexes ----

// Creates a named index on the key fields (null-terminated array of field names)
// and fills it from the records. Errors, checked in this order: 17 name exists
// (case-insensitively), 18 not a field, 11 catalogue key too long, 13 no number;
// 9 index file; 12 no index file. The handle ends on the index's first record.
int db_create_index(Database* db, const char* name, const char* const* key_fields);
// The handle of an index by name, case-insensitively. Null with 8 (12 when the
// database has no index file).
DbIndex* db_index(Database* db, const char* name);
// Null-terminated arrays owned by the engine, valid until the next call of the
// same function: index names (in catalogue order), field names (field order), the
// key field names of an index (key order).
const char* const* db_index_names(Database* db);
const char* const* db_field_names(Database* db);
const char* const* db_key_fields(Database* db, DbIndex* ix);
// The name of an index handle (as stored in the catalogue), null for a bad handle.
const char* db_index_name(Database* db, DbIndex* ix);
// The index number of a handle (0 for "Physical Index"), -1 for a bad handle.
int db_index_number(Database* db, DbIndex* ix);
// The handle's state: 1, -2 or -3 (-1 for a bad handle).
int db_state(Database* db, DbIndex* ix);
// The record address of the handle's current record (1), or its state.
int db_record_address(Database* db, DbIndex* ix, uint32_t* address);

// ---- Positioning (each sets the handle's state to its result, except -1) ----

// Key values: one string per key field, in key order (a null ends the key).
// Requires a named index (6). 2 found (first equal record), 3 not found (on the
// next greater record, or state -3 when none follows), -1.
int db_find(Database* db, DbIndex* ix, const char* const* key_values);
// Values: one string per field. Finds the record whose every field equals the
// given value case-insensitively, among the records with an equal key: 2 found
// (standing on it), 3 not found.
int db_find_record(Database* db, DbIndex* ix, const char* const* values);
int db_first(Database* db, DbIndex* ix);   // 1, -3, -1
int db_last(Database* db, DbIndex* ix);    // 1, -2, -1 (named only)
int db_next(Database* db, DbIndex* ix);    // 1, -3, -1
int db_prev(Database* db, DbIndex* ix);    // 1, -2, -1 (named only)
int db_save_position(Database* db, DbIndex* ix);     // 1, -1 (named only)
int db_restore_position(Database* db, DbIndex* ix);  // 1, -2, -3, -1 (named only)

// ---- Records (on the handle's current record; a state other than 1 is returned
// as it is, except by db_delete, which fails with 4) ----

// The stored length L of the current record: the buffer size that reads it whole.
// *length is 0 without a current record.
int db_record_length(Database* db, DbIndex* ix, int* length);
// Reads the current record into buf and points fields[0..F-1] at its values
// (fields needs F + 1 places; values the buffer does not reach are null).
// Requires: buf_size >= 1.
int db_read(Database* db, DbIndex* ix, const char** fields, char* buf, size_t buf_size);
// Adds a record (values: one string per field) and its key to every named index.
// With ix given, the handle then stands on the new record.
int db_add(Database* db, DbIndex* ix, const char* const* values);
// Replaces the current record of ix by these values.
int db_update(Database* db, DbIndex* ix, const char* const* values);
// Deletes the current record of ix.
int db_delete(Database* db, DbIndex* ix);
