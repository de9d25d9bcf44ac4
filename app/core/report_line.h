// The catalogue report line: the entry layout that the catalogue reports, the
// output lists and the description listings all write for one file, and the
// report option variables these writers read. The options are program variables
// (not in quarn.cfg): they hold their defaults at the start of every run and the
// option forms edit them in place (each is one letter and a NUL, the buffer a
// one-letter form field edits).
//
// Line layout (a text stream, so "\n" is CR LF on disk):
//
//   | Part                | Text                                                    |
//   |---------------------|---------------------------------------------------------|
//   | file line start     | "%-12.12s  %7ld  %.2d-%.2d-%.2d  " name with its        |
//   |                     | extension rebuilt from the stamp's code, size, month,   |
//   |                     | day, two-digit year ((year field + 80) mod 100): 33     |
//   |                     | characters                                              |
//   | with info 'Y'       | "Quarn Source: " and "Unknown" when the set holds       |
//   |                     | source 0 (bit 15), else every source name of the set in |
//   |                     | source order 1 to 15, each followed by a blank          |
//   |                     | " Area: " and the conference's 5-character area label,  |
//   |                     | when the stamp's conference is not 0                    |
//   |                     | "\n" 33 blanks "Cataloged   : " and the volume text,    |
//   |                     | when the volume text is not empty                       |
//   |                     | "\n" and 33 blanks                                      |
//   | description         | its words (split at blanks, first letter upper case),   |
//   |                     | wrapped: see write_report_line                          |
//   | end                 | "\n"                                                    |
//
// Rules:
//  1. With include_catalog_only 'N', an entry whose description is exactly
//     "catalog only" writes nothing.
//  2. A description word of more than 48 characters ends the description with
//     " ++".
#pragma once

#include <cstddef>
#include <cstdint>

struct DosStream;
struct FileStamp;

// The catalogue report options ("Report Options" of Make Catalog Report).
struct CatalogReportOptions {
  char include_info[2];          // "Include Quarn Information"       Y/N, default N
  char quick[2];                 // "Quick Catalog Report"            Y/N, default N
  char include_catalog_only[2];  // "Include Catalog Only"            Y/N, default Y
  char columns[2];               // "Multi-Column Report # Columns"   1-9, default 3
  char columns_by_volume[2];     // "Multi-Column Report by Volume"   Y/N, default N
  char duplicates_by_volume[2];  // "Duplicate by Volume"             Y/N, default N
  char date_order[2];            // "Date Report Ascending/Descending" A/D, default D
};
extern CatalogReportOptions report_options;

// The report information options ("Report Options" of the Describe menu): whether
// each listing writes the catalogue information (sources, area, volume).
extern char info_output_list[2];  // the output list (Search, Output List), default Y
extern char info_tag_output[2];   // Output Tags to Disk, default Y
extern char info_floppy[2];       // Describe Floppy, default N
extern char info_input_list[2];   // Input File List and the -o switch, default N

// Puts every option back to its default (as at the start of a run).
void report_options_reset();

enum : int { REPORT_LINE_INDENT = 33, REPORT_LINE_MAX = 1024 };

// Builds the report line of one file (layout above) into out, the final newline
// included. name is the stored name (without its extension when the stamp's
// extension code gives it); source_set is the packed set's value; volume may be
// empty or null; include_info is 'Y' or anything else. Description wrapping: the
// column starts at 34; a word of length l > 48 appends " ++" and ends the text;
// when column + l > 78 the word goes on a new line of 33 blanks and the column
// becomes 34; otherwise a blank (none while the column is 34, which then stays)
// and the word are appended, the blank adding 1 to the column; then l is added
// to the column. Lines therefore end by column 78. Returns the
// length of the text, 0 when rule 1 leaves the entry out (out holds ""), or -1
// when out_size cannot hold it (out then holds what fitted). REPORT_LINE_MAX plus
// three times the description's length is always enough.
int format_report_line(const char* name, const FileStamp& stamp, const char* description,
                       uint16_t source_set, const char* volume, char include_info, char* out,
                       size_t out_size);

// Writes the report line of one file to a text stream. Returns 1 when written, 0
// when rule 1 leaves it out, -1 when the stream reported an error.
int write_report_line(DosStream* file, const char* name, const FileStamp& stamp,
                      const char* description, uint16_t source_set, const char* volume,
                      char include_info);

// The source list text: "Quarn Source: " followed by "Unknown" or the names of
// the set's sources 1 to 15 each with a blank. Returns the length (cut to fit).
int source_list_text(uint16_t source_set, char* out, size_t out_size);
