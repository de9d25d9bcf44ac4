// The files the Tags menu writes for an offline mail reader: the download request
// file ("Create Download File": the tagged files one board offers, grouped by the
// board's conference numbers) and the upload file ("Create Upload File": the
// tagged files with their descriptions). Both lie in reader_dir and are named
// after the board; request_format chooses the reader's style.
//
// Request file: reader_dir \ source name (trailing blanks removed) . request_ext.
//
//   | Style | File starts | Before each conference | Entry line      | File ends |
//   |-------|-------------|------------------------|-----------------|-----------|
//   | 'I'   |             | "/Area:%d"             | the split name  |           |
//   | 'L'   |             | "/#%d"                 | the name        |           |
//   | 'B'   |             | "/%d"                  | the name        |           |
//   | 'Q'   |             | "Conference %d"        | the name        |           |
//   | 'C'   | "d"         |                        | the name        | "--"      |
//   | other |             |                        | the name        |           |
//
//   The name is the full name with its extension. The conference number of an
//   entry is the numeric value of its conference's area label (area_labels; a
//   label that is no number gives 0).
//
//   Style 'I' splits the name by the board's settings: with indent =
//   source_desc_indent and width = source_desc_width of the board, a name with an
//   extension is written as its part before the dot, blanks up to column indent
//   (at least one), and the extension; indent 0 (or a name without extension)
//   keeps the name whole. The line is then padded with blanks to width columns
//   (0: no padding). Read back, a line of two words is joined again with a dot.
//
//   An existing file is merged: its lines (and the ones just appended) are read
//   back, adjusted by style ('I': "/Area:" loses its colon, other lines are joined;
//   'L': "/#" loses the '#'; 'B': a blank after a leading '/'; 'C': the lines "d"
//   and "--" are skipped) and read as "%s %d": a word and a number are a header
//   that sets the conference, anything else an entry named by its first word. The
//   file is then written again, sorted by conference and name (ignoring case),
//   without duplicates, at most REQUEST_LIMIT entries.
//
// Upload file: reader_dir \ source name . the 4 characters of
// source_list_format[0]. Per tagged file (description with its first letter
// upper case), when the board already offers it:
//   "// Tagged file already on %s \x10 %-12.12s %-s\n" (board, name, description)
// else a block (lines of the description broken at blanks; a longer word is cut):
//
//   | Style          | Block                                                        |
//   |----------------|--------------------------------------------------------------|
//   | 'Q'            | "%-12.12s\n%-s\n" name, description                          |
//   | 'W'            | name; up to 7 lines (60 characters, then 72); empty lines    |
//   |                | up to 7                                                      |
//   | 'B', WC3 board | name; line 1 (60); then "Y", the further lines (72, 7 in     |
//   |                | all) and "End_Detail"; or "N" when line 1 was all            |
//   | '2'            | name; up to 2 lines of 40; an empty line when one was enough |
//   | 'I'            | name; up to 8 lines of 45, each "\t%s"                       |
//   | 'B'            | name in upper case; up to 3 lines of 40                      |
//   | 'S'            | "F:%s" name; up to 8 lines "D:%s" of 45                      |
//   | 'C'            | "u", name; up to 10 lines of 45; "--"                        |
//   | 'A'            | "%-12.12s" the name only                                     |
//   | other          | "%-12.12s %-s" name, description                             |
//
//   With style 'B', a file that exists already for a board whose list type is
//   not "WC3" first gets the line "+".
//
// Status texts: "Creating %s", "Renamed .GET to .GBB", "Warning, too many
// downloads", "Added %d file(s) but Quarn found %d tagged file(s)", "Quarn found
// %d tagged file(s)", "Added %d file(s) to %s", "No tagged files located on %s".
// Activity log: "File %s is cataloged", "Found %s", "Review .GBB file", "Review
// .GET file". Fatal exits: 21 the request file, 28 the upload file cannot be
// opened for appending.
#pragma once

#include <cstddef>

struct DosStream;

enum : int {
  REQUEST_LIMIT = 300,     // entries of one request file
  REQUEST_LINE_MAX = 80,   // characters of a line read back
  REQUEST_NAME_SIZE = 13,
  UPLOAD_BLOCK_MAX = 1200, // bytes of the longest upload block
};

struct RequestEntry {
  int conference;
  char name[REQUEST_NAME_SIZE];  // full name with extension
};

// The conference number of a stamp's conference (0-15): the numeric value of its
// area label in options_record->area_labels.
int request_conference(int stamp_conference);

// The header line before a conference's entries ("" for styles without one).
// Returns its length (the newline included).
int format_request_header(char style, int conference, char* out, size_t size);
// The entry line of a name for the board (style 'I' splits it; see above).
// Returns its length (the newline included).
int format_request_entry(char style, int source, const char* full_name, char* out, size_t size);

enum : int { REQUEST_LINE_SKIP = 0, REQUEST_LINE_HEADER = 1, REQUEST_LINE_ENTRY = 2 };
// Reads one line of an existing request file (its newline may be there or not):
// a header sets *conference; an entry gets its name (cut to size - 1). Blank
// lines and 'C' framing lines give REQUEST_LINE_SKIP.
int parse_request_line(char style, const char* line, int* conference, char* name, size_t size);

// Writes entries (sorted by conference first, keeping their order within one)
// with their headers, after "d" for a new file of style 'C' when begin is set;
// style 'C' ends with "--". Returns 0, or -1 when the stream failed.
int write_request_list(DosStream* file, char style, int source, RequestEntry* entries, int count, bool begin);

// Merges an existing request file as described above. Returns the number of
// entries it holds afterwards, or -1 when it cannot be read or written.
int merge_request_file(const char* path, char style, int source);

// The upload block of one file (the table above). Returns its length.
int format_upload_block(char style, bool wc3_board, const char* full_name, const char* description, char* out,
                        size_t size);

// Tags, "Create Download File" and "Create Upload File".
void create_download_file();
void create_upload_file();
