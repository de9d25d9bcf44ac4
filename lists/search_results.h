// The results window of the description search: the entries the scan accepts,
// shown page by page between the menu row and the bottom rows, with their tags;
// pages already shown kept in QuScreen.tmp in the data directory so that the user
// can page back; the detail window of one entry; tagging every result still to
// come (Ctrl-T).
//
// Screen: the results window from row 1 to list_bottom_row (bordered, list
// colours), the page number (" Page %d ", from the second page on) on its lower
// frame; below it, to the row above the status line, the bottom rows with the
// detail window when it is open; the action line 5 on row 0; the scan's progress
// ("%3d% Read" and a bar) on the status line. An entry is its result text
// (format_result) from column 1 of its first line, column 0 holding its tag mark
// (the byte 4 when tagged, else a blank).
//
// QuScreen.tmp (binary, created for each search, deleted at its end): page n
// (from 1) is the record at (n - 1) x R, R = 2 + rows x 26 + rows x cols x 2 for
// the window's inside of rows x cols:
//
//   | Offset        | Size       | Content                                         |
//   |---------------|------------|-------------------------------------------------|
//   | 0             | 2          | u16 number of entries on the page               |
//   | 2             | rows x 26  | the entries' slots (ResultSlot), unused ones 0  |
//   | 2 + rows x 26 | rows x cols x 2 | the page's cells, row by row: character, attribute |
//
// Keys of the results window (the current entry is highlighted):
//   Up, Down          previous / next entry; past the page's first or last, the
//                     previous page (from QuScreen.tmp) or the next one (a page
//                     shown before, else the scan goes on)
//   PgUp, PgDn        previous page / next page (as above)
//   Ctrl-Home/End     first / last page shown
//   Enter, Space      toggle the current entry's tag
//   T, t, grey +      tag it and move to the next entry
//   U, u, grey -      untag it
//   Alt-T / Alt-U     tag / untag every entry of the page
//   Ctrl-T            tag every entry of the page and every result still to come
//   D, d              the detail window for the current entry; Enter there
//                     toggles the tag and moves on, any other key is taken as
//                     typed in the results window
//   L, l              keep the detail window open while moving (toggles
//                     result_detail_pane for the rest of the run)
//   X, C, V           extract, copy or view the file through the disk catalogue
//                     when the catalogue holds it, else the error signal
//   Esc               stop the search
// The mouse as in every list window (app/core/screen.h list_mouse_wait). Tagging
// with 300 names tagged only sounds the error signal.
//
// Fatal exits: 46 QuScreen.tmp cannot be created.
#pragma once

#include <cstdint>

struct FoundEntry;

// One entry of a page (26 bytes).
struct ResultSlot {
  char name[13];        // the full name, extension rebuilt
  uint8_t lines;        // screen lines the entry takes
  uint8_t reserved[10];
  uint8_t mark;         // 4 when tagged, else a blank
  uint8_t row;          // first line of the entry on the page
};
static_assert(sizeof(ResultSlot) == 26);

// Opens the results window, the bottom rows and QuScreen.tmp for a search.
// Returns false when a window cannot be opened (nothing is left open then).
bool results_begin();
// The screen handler: adds the entry to the page; a full page is saved and shown
// first (results_window). Returns non-zero when the user stopped the search.
int show_result(const FoundEntry& entry);
// After the scan: unless it was stopped, the unfinished page ("No more
// filenames") is numbered, saved and shown once more; then the windows close and
// QuScreen.tmp is deleted.
void results_end(bool stopped);

// What results_window ended with.
enum : int { RESULTS_NEXT = 0, RESULTS_STOP = 1 };
// Lets the user browse and tag the pages shown so far, starting on the latest.
// With more_to_come the scan can go on (PgDn or Down past the latest page returns
// RESULTS_NEXT). Esc returns RESULTS_STOP.
int results_window(bool more_to_come);

// The screen rows of the results window, for tests.
int results_first_row();
int results_last_row();
