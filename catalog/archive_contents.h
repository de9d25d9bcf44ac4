// Archive contents in the catalogue: for every ZIP, PAK, LZH, ARC and ARJ file of
// a disk being catalogued, the members read from the archive's own headers
// (catalog/archive_headers.h) become records of the archive table, and the
// description file inside it (FILE_ID.DIZ or DESC.SDI), extracted with the
// archiver for its type, becomes the description of the archive's record in the
// file table.
//
// Archive member record (archive table, field order of tables/tables.h):
//
//   | Field         | Value                                                        |
//   |---------------|--------------------------------------------------------------|
//   | "filename"    | the member's name, upper case, a known extension cut off     |
//   | "crc"         | the header's CRC as 32 bits in base 26 (crc_text); ARC and   |
//   |               | PAK CRC-16 sign-extended, LZH CRC-16 zero-extended           |
//   | "statistics"  | file stamp, packed: day, the name's extension code, month,   |
//   |               | year - 1980 (five bits), conference 0, uncompressed size     |
//   | "disk number" | the disk's number, packed u32                                |
//   | "archive"     | the archive's name without its extension                     |
//   | "extension"   | the archive's extension code as decimal text: "1" ZIP,       |
//   |               | "2" PAK, "4" LZH, "6" ARC, "9" ARJ                           |
//
// Archive modes (`archive_catalog`):
//
//   | Mode | Key | Members recorded                                               |
//   |------|-----|----------------------------------------------------------------|
//   | 0    | N   | none; with `extract_descriptions` the archive is read up to    |
//   |      |     | its first description file                                     |
//   | 1    | C   | names not beginning with "READM" (case as stored) whose        |
//   |      |     | extension (after the first dot, at most three characters, as   |
//   |      |     | stored) is one of the non-empty `custom_extensions` (used when |
//   |      |     | the first is not empty), or, failing that, whose extension     |
//   |      |     | code is 1 to 9 when `archive_by_extension` is set              |
//   | 2    | Y   | all, the description files included                            |
//   | 3    | P   | asked for each archive: N (mode 0, or the archive skipped      |
//   |      |     | without `extract_descriptions`), Y (all), O (mode 1)           |
//
// The P prompt: a box at rows 12-17, columns 31-62 titled with the archive's path,
// three lines "No skip this archive", "Yes catalog archive contents", "Only
// customized contents", each key letter in the highlight colour. Up and Down move
// the bar (no wrap), Enter or a click takes a line; N, n or Home take line 1, Y or
// y line 2, O, o or End line 3; Esc (and the right button) count as line 1. The
// choice lasts for that archive only.
//
// Description files: with `extract_descriptions` on, a member named FILE_ID.DIZ
// or DESC.SDI (compared ignoring case) is extracted into `work_dir` with
// `scan_archives` switched off for the extraction. Its text, CR LF pairs made
// blanks, cut to 511 characters when longer than 512 and cleaned as list
// descriptions are (without word tests), replaces the description of the
// archive's record in the file table when that is shorter; an archive the file
// table does not know gains nothing. A file of that name left in `work_dir` before
// the extraction is removed first, so a failed extraction changes nothing; the
// extracted file is removed afterwards. At most DESC_FILE_READ bytes of the file
// are read.
//
// Process-wide state kept here: the progress writer the cataloguing walk installs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "catalog/archive_headers.h"

enum : int { ARCHIVE_MODE_N = 0, ARCHIVE_MODE_C = 1, ARCHIVE_MODE_Y = 2, ARCHIVE_MODE_P = 3 };

enum : int {
  DESC_TEXT_MAX = 512,   // longer texts are cut to DESC_TEXT_MAX - 1
  DESC_FILE_READ = 4096, // bytes read from a description file (ample for 512 characters)
};

// The lines of the cataloguing walk's progress box written here.
enum : int { PROGRESS_FILENAME = 1, PROGRESS_CONTENT = 2 };
using ProgressWriter = void (*)(int line, const char* text);
// Installs the writer (nullptr: nothing is shown).
void archive_set_progress_writer(ProgressWriter writer);

// Reads the archive at path, whose directory-entry name is name (its extension
// decides the type; other files are left alone), into the archive table with the
// disk number and the archive mode. The path is where the bytes are read and what
// the archiver extracts from (the walk passes the floppy filler's source copy when
// there is one). Shows the path on the "Filename" line and clears the "Content"
// line. Returns the number of member records added.
// Requires: the configuration is loaded and the tables are open.
int catalog_archive_contents(const char* path, const char* name, uint32_t disk_number, int mode);

// One archive being read, as the member routine sees it.
struct ArchiveRun {
  const char* path;      // the archive as the DOS layer reads it
  char base[13];         // the archive's name without its extension
  int ext_code;          // 1, 2, 4, 6 or 9
  char ext_text[3];      // the code as decimal text
  uint32_t disk_number;
  int mode;              // ARCHIVE_MODE_*
  int recorded;          // member records added so far
};
// Fills a run for the archive; false when the name's extension is no archive type.
bool archive_run_init(ArchiveRun* run, const char* path, const char* name, uint32_t disk_number, int mode);

// The member routine: 1 member recorded, 0 skipped (also when the record cannot be
// added), -1 stop reading this archive.
// Requires: the configuration is loaded and the tables are open.
int catalog_member(ArchiveRun* run, const ArchiveMember& m);

// The P prompt for the archive at path: 1 (N), 2 (Y) or 3 (O).
int ask_archive_mode(const char* path);

// The description a description file's bytes give (up to the first NUL or n):
// CR LF pairs made blanks, cut to 511 characters when longer than 512, cleaned.
// Returns its length.
// Requires: out_size > DESC_TEXT_MAX.
size_t description_file_text(const uint8_t* bytes, size_t n, char* out, size_t out_size);
