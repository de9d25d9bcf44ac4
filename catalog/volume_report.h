// The catalogue report of one volume ("Create report for this volume?" in the
// volume list), and the values of a volume record that the volume list and the
// report show.
//
// The report: the text file work_dir \ `rex_list_name`, created anew:
//
//   | Part                 | Text                                                    |
//   |----------------------|---------------------------------------------------------|
//   | header               | "Quarn Catalog Report\n"                                |
//   | volume heading       | include info 'Y': "\nVolume Label %-11.11s  Free %-9ld  |
//   |                      | Cataloged %2.2d-%2.2d-%2.2d\n" (key, free bytes, month, |
//   |                      | day, two-digit year) and "Description  %s\n" with the   |
//   |                      | comment unless it is blank; else "\nVolume label        |
//   |                      | %-11.11s\n"                                             |
//   | directory heading    | "\nDirectory   %s\n", the directory part of "volume",   |
//   |                      | at each change of directory                             |
//   | file                 | the catalogue report line (app/core/report_line.h):     |
//   |                      | quick 'N': the file table's name, description and       |
//   |                      | sources with the catalogue's stamp and "volume" (not in |
//   |                      | the file table: "Description Deleted", no sources, no   |
//   |                      | volume, info 'N'), and for a GIF with info 'Y' a line   |
//   |                      | of 33 blanks and the picture size; quick 'Y': the       |
//   |                      | catalogue's name and stamp with "volume" as the text    |
//
// The options are report_options (include_info, quick, include_catalog_only). The
// files are read from "bbscatvf" from the volume key on, while "volume" begins
// with the key. Status "Creating Quarn Catalog", then "Catalog made" and the
// completion tune.
//
// Fatal exits: 25 the report file cannot be created.
#pragma once

#include <cstdint>

// Volume table fields, in field order.
enum : int {
  VOL_KEY = 0,
  VOL_QUARN_NAME = 1,
  VOL_CATEGORY = 2,
  VOL_FREE_SPACE = 3,
  VOL_STATS = 4,
  VOL_COMMENT = 5,
  VOL_DISK_NUMBER = 6,
  VOL_SERIAL = 7,
  VOL_FIELDS = 8,
};

// Free bytes of a stored "free space" text: 999,999,999 minus its value, or 0
// when the value is 0 (or the text no number).
uint32_t volume_free_bytes(const char* free_space);
// The two-digit year of a cataloguing date: year - 2000, plus 100 before 2000.
int volume_yy(unsigned year);

// Writes the report of the volume with this key (11 characters, blank-padded).
// Returns 1 when the report was written.
int write_volume_catalog_report(const char* volume_key);
