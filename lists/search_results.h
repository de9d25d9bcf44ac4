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

// What results_window ended with. The last three come only from
// results_window_on_lines.
enum : int { RESULTS_NEXT = 0, RESULTS_STOP = 1, RESULTS_PREVIOUS = 2, RESULTS_FIRST = 3, RESULTS_LAST = 4 };
// Lets the user browse and tag the pages shown so far, starting on the latest.
// With more_to_come the scan can go on (PgDn or Down past the latest page returns
// RESULTS_NEXT). Esc returns RESULTS_STOP.
int results_window(bool more_to_come);

// The same keys over lines another screen has drawn (the text viewer's tag
// mode): each entry is one line of window `win`, named by the first 12
// characters of the line (name[]), which the bar covers from column 0; its tag
// mark goes to column 12 and, when untagged, the cell that was there comes back.
// The page is the entries given: past its first or last entry (Up, PgUp, Down,
// PgDn, T on the last), and Ctrl-Home / Ctrl-End, hand the move back to the
// caller, who draws the new page and calls again. *current is the entry to start
// on (-1 the last); after RESULTS_PREVIOUS it is -1 when the user went up from
// the first entry (the new page starts on its last), else 0. *tag_all is the
// Ctrl-T state, kept by the caller from page to page: while it is set every
// entry is tagged as its page comes (until the set is full). The colours are
// those of setup_record as the caller leaves them; the search's own pages, when
// a search is showing, are left as they were. Returns RESULTS_STOP for Esc,
// RESULTS_NEXT, RESULTS_PREVIOUS, RESULTS_FIRST or RESULTS_LAST.
// Requires: 1 <= count <= the window's rows; each entry's line is inside it.
struct ScreenEntry {
  char name[13];
  int line;
};
int results_window_on_lines(int win, const ScreenEntry* entries, int count, int* current, bool* tag_all);

// The screen rows of the results window, for tests.
int results_first_row();
int results_last_row();
