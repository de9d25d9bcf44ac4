// The windows about one catalogued file that the volume list and the catalogue
// and archive lists share: its description (the file database browser, or a box
// when the file table does not hold the name), its details (the members of an
// archive, the size of a picture), and the member window of an archive.
//
//   | Window              | Screen place                                          |
//   |---------------------|-------------------------------------------------------|
//   | "not in database"   | rows 8-11, columns 15-55, titled with the name        |
//   | details, members    | row 3 to four rows above the bottom, columns          |
//   |                     | width - 39 to width - 5, titled with the name         |
//
// Member line: " %-12.12s %8lu  %.2d-%.2d-%.2d" (name and extension without the
// directory the member was stored with, size, month, day, two-digit year).
//
// Archive members are found in the archive table's "disk index" under (the disk
// number packed, the archive's extension code as decimal text, the archive's name).
#pragma once

#include <cstddef>
#include <cstdint>

struct ListRecord;

// Whether an extension code is one of the archives members are read from (ZIP,
// PAK, LZH, ARC, ARJ).
bool archive_ext_code(int code);
// Whether a stored name and code are a picture with a size in "user comment":
// a GIF, or a name holding ".JPG".
bool picture_name(const char* stored_name, int ext_code);

// The shown name of an archive member: its stored name after the last "\" or
// "/", with the extension of its code. Returns the length written.
int member_shown_name(const char* stored_name, int ext_code, char* out, size_t size);
// A member window line of an archive record (fields of the archive table).
void member_line(const ListRecord& rec, char* out, size_t size);

// The description of a file: the file database browser at the name when the
// file table holds it; otherwise a box " Description not in database", with
// " Resolution : " and the comment for a picture, until a key is pressed.
void show_file_description(const char* stored_name, int ext_code, const char* comment);

// The details of a file of disk number disk_number: an archive's members (or
// " No indexed files"), a picture's " Resolution : " line, otherwise " No further
// archive information"; the window waits for a key (Esc in the member window).
void show_file_details(uint32_t disk_number, const char* stored_name, int ext_code, const char* comment);

// The member window of the archive archive (stored name, without extension) with
// extension code ext_code on disk disk_number: Up, Down, PgUp and PgDn move within
// its members, Esc closes. " No indexed files" (until a key) when the archive
// table has none.
void show_archive_members(uint32_t disk_number, int ext_code, const char* archive);
