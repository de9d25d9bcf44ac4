// What the catalogue reports share: the report file in `work_dir` (a file that
// cannot be created ends the program), the file line most reports write, and
// the records of the catalogue, the file table and the volume table as the
// reports read them through an index.
//
// File line (no line end; the caller adds what its layout wants):
//
//   "%-12.12s  %7ld  %.2d-%.2d-%.2d  %s"   the name with its extension rebuilt
//                                          from the stamp's code, the size,
//                                          month, day, two-digit year
//                                          ((year field + 80) mod 100), a text
//                                          (mostly the catalogue's "volume")
//
// Fatal exit codes: 25 a report file, 26 the cross reference, 77 a sort file.
//
// Rules:
//  1. Reports only read the tables; every record is read through an index
//     handle whose position the report owns for the time it runs.
//  2. A record that cannot be read ends the walk that reads it, as the end of
//     the index would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tables/values.h"

struct Database;
struct DbIndex;
struct DosStream;

enum : int {
  REPORT_FILE_FATAL = 25,  // a report file cannot be created
  XREF_FILE_FATAL = 26,    // the cross reference cannot be created
  SORT_FILE_FATAL = 77,    // a report's sort file cannot be created
};

enum : int {
  VOLUME_KEY_LENGTH = 11,  // the volume key at the start of the catalogue's "volume"
  REPORT_NAME_SIZE = 80,   // a stored name (member names may carry a path)
  REPORT_VOLUME_SIZE = 96, // a "volume" value: key and directory
};

// Opens work_dir \ name as a new text file. When it cannot be created the
// program ends with fatal_code (before anything is written).
DosStream* open_report_file(const char* name, int fatal_code);
// Closes a report file. When a write failed: the error signal and "Could not
// write file", false.
bool close_report_file(DosStream* file);

// The full name of a stored name and extension code ("FOO" + 1: "FOO.ZIP").
void report_full_name(const char* stored, int ext_code, char* out, size_t out_size);
// Writes a file line (layout above) without a line end.
void write_file_line(DosStream* file, const char* stored, const FileStamp& stamp, const char* text);
// The same with the name printed as given (its extension not rebuilt).
void write_file_line_as(DosStream* file, const char* printed_name, const FileStamp& stamp, const char* text);

// A record read under an index: every field pointer is valid (an absent value
// reads ""), until the next read with the same reader.
struct RecordReader {
  std::vector<char> buf;
  const char* f[9] = {};
};
// Reads the current record of ix. Returns 1, or -1 when there is none or it
// cannot be read.
int read_record(Database* db, DbIndex* ix, RecordReader* r);

// A catalogue record: "filename", "volume", "category" (the file stamp, packed,
// and its text as stored), "user comment".
struct CatalogRecord {
  char filename[REPORT_NAME_SIZE];
  char volume[REPORT_VOLUME_SIZE];
  char category[PACKED_STAMP_SIZE];
  FileStamp stamp;
  char comment[REPORT_NAME_SIZE];
};
// Reads the current catalogue record under ix (one of the catalogue indexes).
// Returns 1 or -1.
int read_catalog_record(DbIndex* ix, CatalogRecord* out);

// A file table record: "description", "filename", "Version 1.0 ID" (the stamp),
// "bbs" (the source set). The description points into the reader.
struct FileTableRecord {
  const char* description;
  char filename[REPORT_NAME_SIZE];
  FileStamp stamp;
  uint16_t sources;
};
// Reads the current record of "bbsfiles". Returns 1 or -1.
int read_file_table_record(RecordReader* r, FileTableRecord* out);
// Finds name in "bbsfiles" (an equal key) and reads it; the index stays on it.
// Returns 1 found, 0 not found (or the table is not open), -1 when it cannot be
// read.
int find_file_table_record(const char* name, RecordReader* r, FileTableRecord* out);

// Whether the catalogue index holds a record (positions it on the first one).
bool catalog_index_has_records(DbIndex* ix);

// Whether text begins with prefix, ignoring case (the indexes' order).
bool begins_with_nocase(const char* text, const char* prefix);
// Whether two stored names are the same name, ignoring case.
bool same_name(const char* a, const char* b);

// Plays the completion tune and shows the text on the status line (the last
// steps of every report).
void report_done(const char* status);
