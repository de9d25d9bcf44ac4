// The file table's records as the disk catalogue changes them: a name looked up
// in "bbsfiles", and a description replaced, or a "catalog only" record deleted,
// by the two-step sequence that every such change of the catalogue uses:
//   1. the stored description is overwritten with as many BEL characters (7) and
//      the record updated through "bbsfiles";
//   2. the index, which an update leaves on the entry after the record, is stepped
//      back onto the record (found again by its values if the step lands
//      elsewhere), and the record is updated with the new description, or
//      deleted.
#pragma once

#include <string>

struct Database;
struct DbIndex;

// Reads the record under ix into values[0 .. count - 1] (fields the record lacks
// are ""). Returns false without a current record or when it cannot be read.
bool read_record_values(Database* db, DbIndex* ix, std::string* values, int count);

struct FileRecord {
  std::string description;
  std::string filename;
  std::string stamp;    // packed file stamp
  std::string sources;  // packed source set
};

// Finds name exactly in "bbsfiles" and reads the record, leaving the index on it.
// Returns 1 found, 0 not found, -1 when the table cannot be read.
int file_record_find(const char* name, FileRecord* out);

// Replaces the description of the record file_record_find just read (the index
// still on it). Returns 1, or -1 when an update failed.
int file_record_replace_description(const FileRecord& rec, const char* description);

// Deletes the record file_record_find just read (the index still on it). Returns
// 1, or -1 when a step failed.
int file_record_delete(const FileRecord& rec);

// Whether a description marks a record the file table holds only because the
// catalogue holds the name (it begins with "catalog only").
bool catalog_only(const std::string& description);
