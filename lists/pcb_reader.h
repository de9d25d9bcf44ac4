// The reader of BBS file lists in the PCBoard layout: decides line by line what is
// a file entry, a description continuation or noise, decodes name, size and date
// into a file stamp, joins the description lines and hands each complete entry to
// a sink (the import's submit_entry). The report lines the reader itself writes go
// to the sink too; it keeps the date and extension skip counts.
//
// Accepted input (columns count from 0):
//
//   | Columns | Content of a file line                                       |
//   |---------|--------------------------------------------------------------|
//   | 0-13    | the file name (first whitespace-separated token)             |
//   | 14-20   | the size: a number, nonzero or exactly "0"                   |
//   | 22-31   | ' ', mm-dd-yy (month digit 0 or 1), ' ' ('*' at 31 is ' ')   |
//   | 32-     | the description                                              |
//
//   Continuation lines: 32 or more leading spaces, or a '|' as first non-space
//   (a bar after fewer than 31 spaces switches the list to six-line mode).
//   Noise: "Master List of" from column 40, "FILELIST 2" at 34, ten 0xCD bytes,
//   "JTFOX ", a form feed at the start, lines of spaces and form feeds.
//
// Caps: a line is at most PCB_LINE_MAX characters (a longer one arrives in
// pieces); a description holds at most PCB_DESC_SIZE - 1 bytes; an entry is cut
// after 12 lines (6 in six-line mode), its description to 509 characters + "++".
// A line that cannot be read is reported or ignored; reading never stops early.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tables/values.h"

enum : int {
  PCB_LINE_MAX = 131,
  PCB_DESC_SIZE = 2000,
  PCB_NAME_SIZE = 13,  // a stored name: 12 characters and the NUL
  PCB_OVERLONG_CUT = 509,
  PCB_SKIP_EXTENSIONS = 10,
};

// One entry as the reader hands it on. The sink may change the description in
// place (it is normalised there).
struct PcbEntry {
  char name[PCB_NAME_SIZE];  // upper case; a coded extension is cut off (stamp.ext_code)
  char full_name[PCB_NAME_SIZE];  // upper case, with its extension
  FileStamp stamp;           // day, month, year, extension code, size; conference 0
  char description[PCB_DESC_SIZE];
};

// Import options the reader applies.
struct PcbOptions {
  uint8_t exclude_month;  // exclude-before date; exclude_year is the year minus 80
  uint8_t exclude_day;
  uint8_t exclude_year;
  char skip_extensions[PCB_SKIP_EXTENSIONS][4];  // excluded extensions, "" = none
};

enum : int { PCB_COUNT_DATE_SKIPS = 0, PCB_COUNT_EXTENSION_SKIPS = 1 };

struct PcbCounts {
  unsigned date_skips;
  unsigned extension_skips;
};

// Where the reader's results go. Any callback may be null.
struct PcbSink {
  void* ctx;
  // A complete entry (the role of submit_entry).
  void (*submit)(void* ctx, PcbEntry* entry);
  // A line for the discard files list, with its line end.
  void (*discard)(void* ctx, const char* line);
  // A message for the activity log.
  void (*log)(void* ctx, const char* message);
  // A skip count changed (PCB_COUNT_*), for the progress window.
  void (*counter)(void* ctx, int which, unsigned value);
};

// The line reader's state over one list. Plain data; start it with
// pcb_reader_start.
struct PcbReader {
  PcbOptions options;
  PcbSink sink;
  PcbCounts* counts;
  bool pending;
  int lines;  // lines of the pending entry, its file line counting 1
  int limit;  // 12, or 6 in six-line mode
  PcbEntry entry;
};

// Requires: options, sink and counts outlive the reader; counts is not reset.
void pcb_reader_start(PcbReader* r, const PcbOptions* options, const PcbSink* sink, PcbCounts* counts);
// One line as a line read gives it: at most PCB_LINE_MAX bytes, ending after its
// line feed when it has one; only the bytes before the first NUL count.
void pcb_reader_line(PcbReader* r, const char* line, size_t length);
// The end of the list: the pending entry is submitted.
void pcb_reader_finish(PcbReader* r);

// Reads a whole list held in memory, split into lines as read_pcb_list splits a
// file.
void pcb_read_buffer(const char* bytes, size_t size, const PcbOptions* options, const PcbSink* sink,
                     PcbCounts* counts);

// Reads the list file at a DOS path in binary mode. Returns 0, or the DOS error
// when the file cannot be opened (nothing is then read).
int read_pcb_list(const char* path, const PcbOptions* options, const PcbSink* sink, PcbCounts* counts);

// The exclude-before filter: true when a list date (month, day, two-digit year)
// is not before the exclude date.
bool passes_exclude_date(const PcbOptions& options, int month, int day, int yy);
