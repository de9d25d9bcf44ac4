// Database checker and index rebuilder: reads a database's record file and index
// file directly (not through an open Database) and says, one line per problem and
// in words, what is wrong where; or makes a new index file from the record file.
// Used by the database tool and by the tests.
//
// A sound database keeps these rules; check() reports every one that breaks:
//   1. The index file keeps the rules of engine/btree.h (through bt_check).
//   2. The catalogue holds one "Physical Index" entry (number 0, no key fields) and
//      one entry per named index, numbers 1-96 and names unique, every key field a
//      field of the record file.
//   3. The record area is a gapless run of blocks from the end of the field names
//      to the end of the file; a live record holds its fields with at most 2 slack
//      bytes.
//   4. Every live record has exactly one entry in every named index, whose key is
//      the one its values give; every index entry belongs to a live record.
//   5. The free-space register holds exactly one size entry and one offset entry
//      per free block, with the block's size and offset, and nothing else; no
//      register block overlaps a record.
//   6. No entry has a first key byte outside 0x00, 1-96, 0xFE and 0xFF.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct DbIndexDef {
  std::string name;
  std::vector<std::string> keys;
};

// Checks the database of a base path. Appends one line per problem to report
// (at most max_lines lines; the rest are counted). Returns the number of
// problems, 0 for a sound database.
// Requires: the engine (page cache) is started with buffers at least as large as
// the index file's pages; the database is not open.
int db_check(const char* base, std::string* report, int max_lines = 50);

// Makes a new index file for the database of a base path from its record file:
// the catalogue, every index filled from the records, the free-space register.
// The index definitions come from the old index file's catalogue when it can be
// read and is valid, else from `fallback` (numbered 1, 2, ... in its order; may be
// empty). page_size 0 keeps the old file's page size (512 when unreadable).
// Returns 1, or -1 when it could not be made (the old file is then left) or when
// the record area is damaged (the records before the damage are indexed). Lines
// saying what was done or went wrong are appended to report.
// Requires: as db_check.
int db_rebuild(const char* base, const std::vector<DbIndexDef>& fallback, int page_size,
               std::string* report);

// What db_repair did.
struct DbRepairResult {
  long records = 0;       // records in the new index file
  bool cut = false;       // a torn block was cut off the end of the record file
  uint32_t cut_at = 0;    // where the record file ends now
  uint32_t cut_bytes = 0; // the bytes cut off
};

// Repairs a database after an unclean end (its change marker was found, db.h): a
// torn block at the end of the record file (a length word cut off, a block
// running past the end of the file, or zero bytes only from a length word on,
// as a write cut short or a power cut leaves it) is cut off, then the index file
// is rebuilt from the record file as db_rebuild does, with the index definitions
// given (the old catalogue's when none are given: a catalogue read from a file
// left behind by a killed program may lack indexes made since it was last
// written, so the program gives its tables' own); when the new file cannot be
// written beside the old one (a full disk), the old one is deleted and the new
// one made in its place. Returns 1, or -1 when the index file could not be made
// or the record area is damaged other than at its end (nothing is cut then; the
// records before the damage are indexed). Lines saying what was done go to
// report. Requires: as db_check.
int db_repair(const char* base, const std::vector<DbIndexDef>& definitions, int page_size, DbRepairResult* out,
              std::string* report);
