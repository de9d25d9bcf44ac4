// The text file viewer: shows a text file in a window, scrolls it both ways and
// sideways, finds text, zooms to the full screen, and in the zoomed state offers
// a tag mode in which the file names on the screen (the first 12 characters of
// each line, as in a BBS file list) are tagged with the keys of the search
// results window (lists/search_results.h) into the tag set (tags/tag_set.h).
//
// The file is read once to build its line index (tools/manager/line_index.h);
// afterwards only the lines on the screen are read back, one line buffer of
// LINE_BUFFER_SIZE bytes at a time, so a file of any size takes no more memory
// than its index.
//
// Screen: the window given, its title (when there is one) in
// `list_title_colour`; zoomed, the whole width from row 1 to the row above the
// status line, or to `list_bottom_row` when `viewer_tag_window` is 1 (the rows
// below stay free for the tag window, which shows the entry under the bar in
// the tag-window colours). Action line 8 in the window, 9 zoomed, 10 in tag
// mode. The text is drawn from the window's first column; a found text is shown
// in `list_bar_colour` until the next key.
//
// Keys:
//   Esc                 close the window and the file
//   Home, End           first page ("Top of file" when there already), last page
//                       ("End of file")
//   Up, Down            one line ("Top of file" / "End of file" at the ends, where
//                       the page does not move)
//   PgUp; PgDn, Space   one page ("Top of file" / "End of file" at the ends); the
//                       last page is always a full one
//   Left, Right         one column sideways; Right stops when the end of the
//                       longest line reaches the window's right edge
//   Ctrl-Left/Right     all the way left / as far right as Right goes
//   F                   "Find \x10" on the status line, a field of 14: the text,
//                       trimmed, is looked for (ignoring case) from the first line
//                       on the screen on; the line found becomes the first shown
//                       (or the last page shows it) and the view moves sideways
//                       when the text lies outside it. "Not found" when absent,
//                       "End of file" when nothing is left to search.
//   N, F3               "Next \x10text": the same text again, from the line after
//                       the one found last while that line is on the screen, else
//                       from the first line on the screen (so "End of file" after
//                       a find on the last line). Without a text nothing happens.
//   Z                   zoom to the full screen and back; the page is drawn again
//                       from the same first line
//   T (zoomed)          tag mode: "Tag mode - select files"; the view goes fully
//                       left and every line on the screen that does not begin
//                       with a blank is an entry named by its first 12 characters
//                       (up to a blank); the results window's keys tag them, and
//                       moving past the page's ends, PgUp, PgDn, Ctrl-Home and
//                       Ctrl-End page the viewer and go on there. Esc leaves tag
//                       mode; the colours, the detail-window setting and the
//                       status line are put back.
// The mouse as in every list window (app/core/screen.h list_mouse_wait): the
// action line's words, and PgUp / PgDn on the right frame beside the first and
// last lines.
//
// Status texts: "Reading %s" while the index is built; "Error opening %s",
// "Error reading %s"; "Out of memory loading file" when the index could not take
// the whole file (the part indexed is shown).
#pragma once

#include <cstdint>

enum : int {
  VIEW_FIND_SIZE = 15,      // 14 characters and the NUL
  VIEW_HELP_CATEGORY = 119,
  // The file manager's window for List and List/Tag (and for a waiting file).
  VIEW_LIST_TOP = 3,
  VIEW_LIST_LEFT = 5,
  VIEW_LIST_BOTTOM = 18,
  VIEW_LIST_RIGHT = 75,
};

// Shows the file (a DOS path) in a window at the corners given, with the border
// style and attributes given; title may be null or empty for none. Returns 1
// when the file cannot be read (the message shown, no window opened) or the
// window cannot be opened ("Not enough memory"), 0 after the user leaves.
int view_text_file(const char* path, const char* title, int top, int left, int bottom, int right,
                   int border, uint8_t border_attr, uint8_t text_attr);

// The file manager's List and List/Tag: the file in the window at rows 3 to 18,
// columns 5 to 75 in the list colours, titled with its path; with tag_mode the
// viewer starts zoomed in tag mode (the keys Z and T go into the keyboard buffer
// first). Returns what view_text_file returns.
int view_listed_file(const char* path, bool tag_mode);

// The file waiting for the viewer (view_file, app/core/shell.h): shown as List
// shows a file, with help category 119, and view_file is cleared. Returns 1 when
// no file waits, else what view_text_file returns. Start-up installs it as the
// viewer of the catalogue's View (shell_set_file_viewer).
int view_waiting_file();
