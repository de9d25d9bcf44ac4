// View Tags: the tag set one name a line in the multi-column pick list in tag mode
// (tools/pick_list.h), with the totals of what is still tagged, three orders, the
// browser at a line's name, and saving the lines to a file.
//
// Window: screen rows 2 to rows - 4, the whole width, in the list colours; the
// headings on its first row, the lines from screen row 4 to rows - 5. With the
// inside width w:
//
//   | Column  | Content                                                        |
//   |---------|----------------------------------------------------------------|
//   | 0       | "%-12.12s" the name with its extension                         |
//   | 12      | the tag mark (4 tagged, blank untagged)                        |
//   | 13      | " %7ld  %.2d-%.2d-%.2d  " size, month, day, two-digit year     |
//   | 33      | the names of the sources offering it (source order), or        |
//   |         | "Unknown" when none of sources 1 to 15 does                    |
//   | w - 19  | the area label of its conference (conference 0: none)          |
//   | w - 13  | the catalogue's "volume" when the disk catalogue holds it      |
//
//   A tagged name the file table does not hold shows "%-12s  Not Found": its
//   mark is a blank, so the name leaves the set with the view.
//
// Status line: "Tagged files - %3d Total bytes %7lu  Download time (%dcps)
// %d:%2.2d:%2.2d" (tagged lines, their total size, modem_cps, the time the total
// takes at that speed; a speed of 0 gives no time). That is 70 characters, more
// than an 80-column status line holds from its column 18: there the totals are
// shown without "Tagged files - ", so that the time is never cut off.
//
// Keys (beside the pick list's own): b / d the browser at the line's name; s save
// the lines still tagged ("Output Filename", the check of lists/output_list.h), as
// shown with a blank for the mark and without trailing blanks, then "Output file
// created"; r the view again from the tag set; o the next order: "Sorted by
// filename", "Sorted by source priority" (the first source listed, by its number;
// lines listing none last; then by the whole line), "Sorted by catalog" (by the
// text from the catalogue column; lines without one last; then by the whole line).
//
// Rule: when the view is left, redrawn or the browser opened, every name whose
// line is untagged leaves the tag set; an empty set ends View Tags.
#pragma once

#include <cstddef>
#include <string>

enum : int {
  VIEW_ORDER_NAME = 0,
  VIEW_ORDER_SOURCE = 1,
  VIEW_ORDER_CATALOG = 2,
  VIEW_ORDER_COUNT = 3,
};

// One line of the view for a stored name at inside width w.
struct ViewLine {
  std::string text;       // exactly w characters
  std::string name;       // the stored name (the tag)
  int first_source = 99;  // number of the first source listed, 99 for none
  unsigned long size = 0;
};

// Builds the line of a tagged name (the file table and the catalogue are read).
ViewLine view_tags_line(const std::string& stored_name, int width);

// The status text of the totals for a status line with room for that many
// characters.
void view_tags_totals(int count, unsigned long bytes, int room, char* out, size_t size);

// Tags, "View Tags".
void view_tags();
