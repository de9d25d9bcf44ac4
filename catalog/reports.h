// Catalogue reports: the items of "Make Catalog Report" and the "Cross
// Reference" of the Describe menu. Each writes one plain-text file in `work_dir`
// in a single pass over an index and never changes a table. This module holds
// the catalogue report by name or by volume, the duplicate, archive and
// multi-column reports and the report options form; the version reports are in
// catalog/reports_versions.h, the reports through a sort file in
// catalog/reports_sorted.h, the cross reference in catalog/reports_xref.h.
//
//   | Item                | File            | Read                          | Header                                |
//   |---------------------|-----------------|-------------------------------|---------------------------------------|
//   | Filename Report     | `report_name`   | "bbscatfn"                    | "Quarn Catalog Report\n"              |
//   | Volume Report       | `rex_list_name` | "bbscatvf"                    | "Quarn Catalog Report\n"              |
//   | Duplicate Report    | MYQUARN.DUP     | "bbscatfn" (by volume:        | "Quarn Duplicate Report\n" (by        |
//   |                     |                 | "bbscatvf", then "bbscatfn")  | volume: a second "\n")                |
//   | Archive Report      | MYQUARN.ARC     | archive table, "file index"   | "Quarn Archive Catalog\n"             |
//   | Multi-Column Report | MYQUARN.COL     | "bbscatfn" or "bbscatvf"      | "Quarn Multi-column Catalog Report\n "|
//
// Lines (report line: app/core/report_line.h; file line: catalog/reports_common.h):
//
//   | Report      | Line                                                                    |
//   |-------------|-------------------------------------------------------------------------|
//   | catalogue   | the report line of the file table's record: its name and description,   |
//   |             | the catalogue's stamp, the sources and "volume" (include-info as set);  |
//   |             | a name the file table lacks: "Description Deleted", include-info N;     |
//   |             | a GIF with include-info Y: 33 blanks and the "user comment" after it;   |
//   |             | quick Y: the catalogue's name and stamp, "volume" as the description    |
//   | by volume   | a new volume key: with include-info Y and the key in "volndx"           |
//   |             | "\nVolume Label %-11.11s  Free %-9ld  Cataloged %2.2d-%2.2d-%2.2d\n"    |
//   |             | and "Description  %s\n" unless the comment is blank; include-info N     |
//   |             | "\nVolume label %-11.11s\n"; every new "volume" then                    |
//   |             | "\nDirectory   %s\n" with its directory (from the backslash)            |
//   | duplicate   | a run of equal names (extensions not compared): "\n", then a file line  |
//   |             | and "\n" for each of its records                                        |
//   | dup. by vol.| "Volume %11.11s\n" for a new key; each file with copies: the file lines |
//   |             | of all its copies joined by "\n", then "\n\n"                           |
//   | archive     | the report line of a member (include-info N): its name and extension,   |
//   |             | its stamp, "ARCHIVE.EXT " and its directory as the description          |
//   | multi-col.  | "%-12.12s %-11.11s  " name and volume key, one blank more with three or |
//   |             | fewer columns, "\n " after every last column                            |
//
// Free space in a volume heading: 999,999,999 minus the stored "free space"
// (0 stays 0); the date is month, day and year - 2000 (+100 before 2000).
//
// Status texts: "Creating Quarn Catalog" / "Catalog made"; "Creating duplicate
// report" / "Duplicate report created"; "Creating Quarn archive catalog" /
// "Archive catalog made"; "Creating multi-column report" / "Multi-column report
// created"; "No filenames cataloged" (empty catalogue), "No internal archives
// cataloged" (empty archive table). Every report ends with the completion tune.
//
// Rules:
//  1. The reports move the program-wide index handles they read ("bbscatfn",
//     "bbscatvf", "bbsfiles", "volndx", "file index"); a caller that needs its
//     own position on one of them keeps it itself.
#pragma once

enum : int {
  CATALOG_REPORT_BY_NAME = 0,    // "bbscatfn" into `report_name`
  CATALOG_REPORT_BY_VOLUME = 1,  // "bbscatvf" into `rex_list_name`
  CATALOG_REPORT_ONE_VOLUME = 2, // as 1, from where the caller left "bbscatvf"
};

// The catalogue report in one of the modes above. A non-empty volume key ends it
// at the first record whose "volume" does not begin with it (ignoring case).
// Requires (mode 2): "bbscatvf" stands on the volume's first record.
void write_catalog_report(int mode, const char* volume_key);

// Menu items of "Make Catalog Report".
void filename_report();
void volume_report();
void duplicate_report();
void archive_report();
void multi_column_report();
// The report options form: the seven options of app/core/report_line.h edited
// in place (Esc puts them back).
void report_options_form();
