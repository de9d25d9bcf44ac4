// "View Catalog": the volume table as a scrolling list, one line per catalogued
// disk, in one of four orders; from it a volume's own fields are edited, its
// category set with one key, its files opened (catalog/volume_files.h), the
// volumes searched, the catalogue report of one volume written
// (catalog/volume_report.h) and the summary of all volumes shown.
//
// Screen: a heading window (rows 1-3, full width) and the list window below it
// (row 3 to the last row, so a page is the screen height - 5 lines); the action
// line 1 on row 0; the sort order's message on the status line (over the list's
// lower frame) before every key.
//
// Volume line: " %-11.11s %9lu %5ld  %5s  %.2d-%.2d-%.2d %-s": key, free bytes
// (volume_free_bytes), files (statistics), category, cataloguing month, day and
// two-digit year (volume_yy), and the comment cut to at most width - 49 characters.
//
// Keys:
//   Up, Down, PgUp, PgDn, Ctrl-Home, Ctrl-End, a click   move (catalog/record_list.h)
//   E, e, d     edit the volume (form at rows 6-14, columns 13-70)
//   R, r        "Create report for this volume?"
//   O, o        next order: volume, space, disk number, category
//   Enter, b    the files of the volume
//   S, s        the summary box " Quarn Disk Volume Summary "
//   F, f        Find: a 14-character text typed on the bottom row
//   N, n        Next: search again from the next volume
//   F2 .. F9    category n x 10000; F10 back to the category before the last
//               function key (the two are swapped, so F10 toggles)
//   Esc         close
//
// Searching: from the current volume on, the first whose "comment", "volume" or
// "Quarn name" holds the text (case-insensitively); none: the position stays and
// the error signal sounds (also for Next at the last volume).
//
// Process-wide state kept here (for the program's run): the sort order, the last
// category (100000 = none) and the search text.
//
// Rules:
//  1. Every change is written at once (db_update) and the record found again
//     exactly, so the bar stays on it.
//  2. While the list is shown catalog_list_viewed is set: a child program run
//     from here (or from the browser, or a hot key) only flushes the tables.
#pragma once

#include <cstddef>
#include <cstdint>

enum : int { ORDER_VOLUME = 0, ORDER_SPACE = 1, ORDER_DISK_NUMBER = 2, ORDER_CATEGORY = -1 };
enum : long { NO_CATEGORY = 100000 };
enum : int { VOLUME_SEARCH_SIZE = 15 };

extern int volume_order;
extern long last_category;
extern char volume_search[VOLUME_SEARCH_SIZE];

// The menu item "View Catalog".
void view_catalog();

// A number with thousands separators: "%3.3ld,%3.3ld,%3.3ld" of millions,
// thousands and units, every leading "0" or "," then made a blank (1457664 gives
// "  1,457,664", 0 eleven blanks). Returns the length written.
int thousands_text(uint64_t n, char* out, size_t size);

// The totals of the summary: a walk of the volume table.
struct VolumeTotals {
  long volumes = 0;
  uint64_t files = 0;
  uint64_t bytes_used = 0;
  uint64_t free_bytes = 0;
};
// Adds up every volume record (free bytes as volume_free_bytes). False when the
// table cannot be read.
bool volume_totals(VolumeTotals* totals);

// The category a function key gives: F2 .. F9 the key's number x 10000; F10 the
// last category, when there is one (*last then gets the old one). Returns false
// for other keys and for F10 without a last category. old is the volume's
// category now.
bool function_key_category(int key, long old, long* last, long* category);
