// The scrolling record lists of the disk catalogue's screens (the volume list,
// the files of a volume, the catalogue and archive lists, an archive's members):
// one line per record of an engine index, drawn in the active window, with a bar
// on the record the index stands on.
//
// A list may be limited to a run of its index (the files of one volume in
// "bbscatvf", the members of one archive in "disk index"): its belongs function
// says which records are in it, and the list never steps onto another.
//
// Keys (list_move_key):
//   Up, Down            one record; at the window's edge the window scrolls a line
//   PgUp, PgDn          a page of records (the window's lines); the bar keeps its line
//   Ctrl-Home, Ctrl-End first / last record (the last one drawn on the bottom line)
//   a click on a line   the bar moves to that line
//
// Rules:
//  1. Between calls the index stands on the bar's record, whose values the list
//     keeps (current). A screen run on top may move the index (the browser, the
//     catalogue file actions, a hot key): list_sync finds the record again.
//  2. A list draws only inside the active window; the caller opens it, makes it
//     active before every call, and closes it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "tables/tables.h"

struct Database;
struct DbIndex;

// The values of one record, in field order.
struct ListRecord {
  std::array<std::string, TABLE_MAX_FIELDS> v;
  int count = 0;
};

// Reads the current record of ix. False without one (or when it cannot be read).
bool read_list_record(Database* db, DbIndex* ix, ListRecord* out);

// Field pointers of a record, for db_find_record and db_update (count + 1 places,
// the last null).
std::array<const char*, TABLE_MAX_FIELDS + 1> record_values(const ListRecord& rec);

struct RecordList {
  Database* db = nullptr;
  DbIndex* ix = nullptr;
  // Whether a record is in the list; nullptr: every record of the index.
  bool (*belongs)(const ListRecord& rec, const void* ctx) = nullptr;
  // The text of a record's line (cut at the window's width when drawn).
  void (*format)(const ListRecord& rec, char* out, size_t size, const void* ctx) = nullptr;
  const void* ctx = nullptr;
  uint8_t text_attr = 0x07;
  uint8_t bar_attr = 0x70;
  // While shown:
  int bar = 0;          // window line of the bar
  int lines = 0;        // lines drawn
  ListRecord current;   // the bar's record
};

// Redraws the window with the index's current record on line bar_line (or as
// near as the records before it allow) and the bar on it. With fill, the record
// goes further down when too few records follow it to fill the window (a page
// near the end of the list shows the last records on the last lines). Returns
// false, with the window cleared, when the index stands on no record of the list.
bool list_draw(RecordList* list, int bar_line, bool fill = false);

// Handles a movement key (above). clicked is the window line of a mouse click
// (-1 for none). Returns true when the key was one of them.
bool list_move_key(RecordList* list, int key, int clicked);

// Moves the bar to window line `line` (a mouse click). False when no record is
// drawn there.
bool list_move_to_line(RecordList* list, int line);

// One record forward (dir 1) or back (-1) within the list, without drawing. At
// the edge the index is left on the record it stood on and the result is false.
bool list_step(RecordList* list, int dir);

// Puts the index back on the bar's record (found again by its values) after
// another screen moved it. False when the record is gone.
bool list_sync(RecordList* list);

// Re-reads the record the index stands on as the bar's record and redraws the
// bar's line (after the record was changed and found again).
void list_redraw_bar(RecordList* list);

// Draws the scroll arrows on the window's right frame (beside the first and the
// last line), as the mouse uses them.
void list_draw_arrows(uint8_t attr);

// An entry on the status line, as the lists' Find and Scan ask: the prompt and
// the character 10h on the status line, then a field of the mask's width after
// them in the entry colours; the status line is cleared afterwards. text is the
// field's buffer (its content is shown first). True when accepted; text then
// holds the entry without trailing blanks.
bool status_line_entry(const char* prompt, const char* mask, char* text, size_t size);
