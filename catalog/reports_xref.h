// The cross reference (Describe menu, "Cross Reference"): the files the user has
// that one BBS does not offer, from the catalogue and from three directories,
// written to `work_dir` \ the source's name + "." + `xref_ext`.
//
// Form (screen rows 9-14, columns 16-55; rows and columns below inside it):
//
//   | Row | Label                     | Field                                        |
//   |-----|---------------------------|----------------------------------------------|
//   | 0   | "Minimum File Size"       | 8 digits at column 26, "0" at first          |
//   | 1   | "Exclude Files Before"    | month, day, year "##" at columns 26, 29, 32  |
//   |     |                           | ("  -  -"), 1, 1, 86 at first                |
//   | 2   |                           | the hint "mm dd yr" at column 26             |
//   | 3   | "Cross reference against" | a pick list of the source names 1-15 at      |
//   |     |                           | screen row 13, column 42                     |
//
//   The fields keep what was typed for the rest of the run. Esc in the form or
//   the pick list ends the command.
//
// A file passes when its size is at least the minimum and its date number
// (80 + year - 1980) * 10000 + month * 100 + day is greater than year * 10000 +
// month * 100 + day of the form.
//
// Report:
//
//   | Piece                    | Text                                                   |
//   |--------------------------|--------------------------------------------------------|
//   | header                   | 13 blanks "Quarn Catalog Cross Reference\n\n"          |
//   | a new "volume"           | 13 blanks "Volume: %s\n\n"                             |
//   | a passing catalogue file | the file table knows it, without the source: its       |
//   |                          | report line (its name and description, the catalogue's |
//   |                          | stamp, include-info N); unknown: "%-12.12s Deleted     |
//   |                          | Description\n" (the name without its extension when    |
//   |                          | the stored stamp text begins with '?' or '@')          |
//   | each directory           | 13 blanks "Quarn %s Directory Cross Reference\n\n",    |
//   |                          | Download (`download_dir`), Upload (`xref_dir`),        |
//   |                          | Archive (`archive_dir`)                                |
//   | a passing ordinary file  | unknown: "%-12.12s  %7ld  %.2d-%.2d-%.2d  *Not         |
//   |                          | Found*\n"; known without the source: the file record's |
//   |                          | report line (include-info N); with the source: nothing |
//   | nothing written at all   | "//No files found" (headings do not count)             |
//
// Status texts: "No filenames cataloged" (empty catalogue, before the form),
// "Creating Quarn cross reference", "Cross reference complete". A file that
// cannot be created ends the program (fatal exit code 26).
#pragma once

#include <cstdint>

#include "tables/values.h"

// The size and date test of the form's values.
struct XrefFilter {
  uint32_t minimum_size;
  long threshold;  // year * 10000 + month * 100 + day as typed
};
bool xref_passes(const XrefFilter& filter, const FileStamp& stamp);

// Writes the cross reference against one source (1-15) with a filter, without
// the form. Returns the number of file lines written.
int write_cross_reference(int source, const XrefFilter& filter);

// The menu item: the form, then the report.
void cross_reference();
