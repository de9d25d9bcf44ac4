// Output lists: the entries a description search finds (Search, "Output List"),
// or the names of the tag set (Tags, "Output Tags to Disk"), written as catalogue
// report lines (app/core/report_line.h) into a text file in work_dir instead of
// being shown. Owns the output-file check that every such command (and the Save
// of View Tags) accepts its "Output Filename" through, and the entry writer.
//
// Status texts: "Invalid Filename", "File is one of Quarn's tables" and "Could
// not open file" (each after the error signal), the question "File exists.
// Append?", at the end the search's result line (lists/search.h), or "Output
// file created" for the tags.
//
// Rules:
//  1. The file is always work_dir \ the typed name: a name with a drive or a
//     directory is refused.
//  2. An existing file is only appended to, and only after "File exists. Append?"
//     was answered Yes; new entries always go after its content.
//  3. The output list does not apply the catalogue filter (Show Catalog / Show
//     Uncat'd); the active sources and the terms do apply.
//  4. A name that is one of the tables' own files (tables_own_file) is refused:
//     the entries are read from them while the file is written.
#pragma once

#include <cstdint>

struct DosStream;
struct FoundEntry;

enum : int {
  OUTPUT_OPENED = 0,   // *file is open for appending
  OUTPUT_REFUSED = 1,  // the field stays open (a bad name, or not Yes to appending)
  OUTPUT_FAILED = 2,   // the file cannot be opened: the command ends
};

// The output-file check of a typed 12-character name. Returns an OUTPUT_ code.
int open_output_file(const char* text, DosStream** file);

// The "Output Filename" window (screen rows top to top + 2, columns left to right)
// with its field on output_list_name, accepted only through open_output_file.
// Returns the open file with the window left open (the caller closes it), or null
// with the window closed (Esc, or a file that could not be opened).
DosStream* ask_output_file(int top, int left, int right, int help);

// Looks the stored name up in the file table ("bbsfiles") and writes its report
// line: with catalogue_option 'Y' the disk catalogue's size, date and volume when
// it holds the file, and the sources, area and volume lines of the entry. Returns
// 1 when the name is not in the table (nothing written), 0 otherwise.
int write_list_entry(DosStream* file, const char* name, char catalogue_option);
// The same for an entry already read: its record is not looked up again.
int write_found_entry(DosStream* file, const FoundEntry& entry, char catalogue_option);

// Search, "Output List".
void output_list();
// Tags, "Output Tags to Disk": every tagged name, sorted by name, with the option
// info_tag_output.
void output_tags();
