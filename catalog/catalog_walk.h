// The walk over a disk being catalogued: every directory from the current one
// down, its subdirectories first (in directory order), then its files; one
// catalogue record per file and a "catalog only" file record for every name the
// file table does not know; the directory's descript.ion read into the file
// table; the archive pass that hands the disk's files to the archive reader; and
// the progress box the walks show.
//
// Catalogue record (catalogue table, field order of tables/tables.h):
//
//   | Field          | Value                                                      |
//   |----------------|------------------------------------------------------------|
//   | "filename"     | the name in upper case, a known extension cut off          |
//   | "volume"       | the volume key, then the directory without the drive ("\", |
//   |                | "\GAMES\OLD"): the 12th character is always the backslash  |
//   | "category"     | file stamp, packed: the DOS date (year - 1980 in five      |
//   |                | bits), the extension code, conference 0, the size          |
//   | "rating"       | ""                                                         |
//   | "group"        | ""                                                         |
//   | "user comment" | the picture size of a GIF (code 8) or of a name holding    |
//   |                | ".JPG" without a known extension (catalog/picture_size.h), |
//   |                | else " "                                                   |
//
// File record added for a new name: "catalog only", the name, the same stamp, the
// source set 0x8000.
//
// Rules of the walk:
//  1. A subdirectory is an entry whose attribute byte is exactly 10h and whose name
//     does not begin with "."; it is entered and walked before the files.
//  2. Every other entry of a search with the hidden, system and directory bits
//     (16h) is a file: "." and ".." are skipped, and a directory carrying another
//     attribute bit (hidden, read-only) is catalogued as a file. The picture
//     readers are not run on such an entry.
//  3. A critical error ends the whole walk; what was written stays, and the count
//     says how many files were catalogued.
//  4. Skipped extensions of the list import are not applied.
//  5. descript.ion (when `after_catalog` is 'Y'): lines of at most 137 characters
//     and the newline (the rest of a longer line is passed over); the first
//     blank-delimited word is the file name, the text after it and one separator
//     the description. A name the file table knows gets the description when its
//     own is shorter or is exactly "catalog only"; an empty text replaces nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/volume_record.h"

// One walk over the current drive.
struct CatalogWalk {
  char key[VOLUME_KEY_SIZE];  // the volume key
  char drive;                 // the drive letter walked (current)
  bool only_new;              // the update: a file gets records only when "bbscatvf" has no record
                              // of its "volume" and name; its archive contents are read at once
  long files = 0;             // files catalogued (the update: files found)
  bool changed = false;       // a record was added
  // The archives the walk found (ZIP, PAK, LZH, ARC, ARJ by name), in walk order,
  // for the archive pass: their directories, and each name with its directory.
  struct Archive {
    uint32_t dir;
    char name[13];
  };
  std::vector<std::string> dirs;
  std::vector<Archive> archives;
};

// Whether archives are read: "Catalog Within Archives" is not N or "Extract
// Descriptions" is on.
bool archives_wanted();

// Walks from the current directory of the current drive, which is w->drive.
// Returns w->files.
// Requires: the tables are open and the progress box is open.
long walk_disk(CatalogWalk* w);
// The archive pass: every archive the walk found handed to
// catalog_archive_contents with the archive mode of the options, in walk order
// (the other files are not archives to it, and the disk is not listed a second
// time); stops at the first critical error.
void walk_archives(const CatalogWalk& w);

// Reads descript.ion of the current directory into the file table (rule 5).
void import_descriptions();

// The progress box with the lines "Dir" and "Filename", and "Content" when asked
// (the update, and the archive pass, titled "Catalog inside archive"). The
// archive reader writes its lines through it.
void progress_open(bool content, const char* title = "Catalog files");
void progress_set_title(const char* title);
void progress_close();
