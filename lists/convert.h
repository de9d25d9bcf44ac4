// Conversion of BBS file lists in other column layouts into the PCBoard layout
// the list reader understands. Up to four passes over a list: an optional first
// pass that repairs known quirks line by line, a detection pass that finds the
// columns (layouts A, B, C; layout C lists have the extension in its own column
// and are joined first), an optional scan for the order of day and month, and the
// conversion pass that writes the entries. When no layout is found, or the
// layout found gives no entry, the further readers (lists/convert_more.h) read
// the list line by line and write the same output.
//
// Messages, each on the status line and, after the bytes 0x10 0x10 and a space,
// in the activity log:
//
//   | Message                                          | When                        |
//   |--------------------------------------------------|-----------------------------|
//   | "%u entries read in the columns of layout %c"    | the columns read the list   |
//   | "The columns of layout %c gave no entries"       | before the further readers  |
//   | "%u entries read: FORM n, ...[; %u names not 8.3 | the further readers read it |
//   |   skipped]"                                      |                             |
//   | "No ZIP, GIF, LZH, or EXE found"                 | no layout, and no entry     |
//   | "No entries read: WHY"                           | no reader found an entry    |
//
//   ("entry" for one.) The detectors' "Error. Filename not found in first 200
//   lines" goes to the status line only.
//
// Output layout (one entry a line, columns from 0):
//
//   | Columns | Content                                             |
//   |---------|-----------------------------------------------------|
//   | 0-11    | name, left-justified                                |
//   | 14-20   | size in bytes, right-justified                      |
//   | 23-30   | date mm-dd-yy                                       |
//   | 33-     | description; a continuation line has 33 spaces first |
//
//   Placeholder dates (month 00): "00-99-99" off-line, "00-81-99" deleted,
//   "00-80-99" missing or stored off-line, "00-70-99" kilobytes without a date,
//   "00-00-99" a list without a date column.
//
// Temporary files, in the current directory of the DOS layer: ZID2PASS.TM! (first
// pass), QUCAUNT.TM! (joined layout C), QUCBOARD.TM! (the result, which the
// import reads and deletes).
//
// Caps: lines are read in pieces of at most 161 characters (first pass), 80
// (detection and joining) and 131 (conversion); joined descriptions hold at most
// 3000 bytes. Lines that do not fit are dropped; the conversion never stops on
// bad input.
#pragma once

#include <cstddef>

struct DosStream;

#define CONVERT_FIRST_PASS_FILE "ZID2PASS.TM!"
#define CONVERT_JOINED_FILE "QUCAUNT.TM!"
#define CONVERT_OUTPUT_FILE "QUCBOARD.TM!"

enum : int {
  CONVERT_OK = 1,            // entries were read; QUCBOARD.TM! holds the list
  CONVERT_NO_LAYOUT = 0,     // no reader found an entry (said why); no QUCBOARD.TM!
  CONVERT_OPEN_FAILED = -1,  // the list cannot be opened
  CONVERT_WRITE_FAILED = -2, // a temporary file could not be written; none is left
};

// Where the conversion's messages go (either may be null).
struct ConvertHooks {
  void* ctx;
  void (*status)(void* ctx, const char* text);  // the status line
  void (*log)(void* ctx, const char* text);     // the activity log
};

// Values the passes hand on to each other, set to the defaults for each list.
struct ConvertState {
  int mode;               // download-count mode 0-7 (the first pass's markers)
  int nosize_desc_start;  // description start when there is no size column
  bool lower_names;       // the last line started with a lower-case name
  bool kilobytes;         // sizes are "w.f" kilobytes (set by layout A)
  bool bar_marking;       // the first pass marks indented lines with '|'
};

void convert_state_defaults(ConvertState* st);

enum : int { COL_NAME = 0, COL_SIZE = 1, COL_DATE = 2, COL_DESC = 3, COL_COUNT = 4 };

// Field columns, inclusive. The detectors give them counted from 1, a field with
// start and end 0 being absent; convert_entries takes them counted from 0, an
// absent field having start and end -1.
struct Columns {
  int start[COL_COUNT];
  int end[COL_COUNT];
};

// The passes. Detectors and the scan read their input from its start.
// Requires: in is open for reading; out for writing in text mode.
void first_pass(ConvertState* st, DosStream* in, DosStream* out);
bool detect_columns(ConvertState* st, DosStream* in, Columns* c, const ConvertHooks* hooks);         // layout A
bool detect_dotted_columns(ConvertState* st, DosStream* in, Columns* c);                             // layout B
bool detect_split_columns(ConvertState* st, DosStream* in, Columns* c, const ConvertHooks* hooks);   // layout C
void join_split_columns(DosStream* in, DosStream* out, int description_start);
void fix_columns(const ConvertState* st, Columns* c);
char scan_date_order(DosStream* in);  // 'N' month first, 'Y' day first, 'R' year first
void convert_entries(ConvertState* st, DosStream* in, DosStream* out, char date_order, const Columns& c);

// Converts the list at a DOS path with a source's option letters (conversion
// letter: 'C' first pass with bar marking, '2' first pass, other none; date-order
// letter: 'C' scan, 'Y' day first, other month first) into QUCBOARD.TM!. The
// further readers read the list itself (not the first pass's output); 'Y' makes
// their ambiguous numeric dates day first.
int convert_list(const char* path, char conversion_letter, char date_order_letter, const ConvertHooks* hooks);
