// The description editor: a word-wrapping editor of 12 lines of 57 columns over
// a fixed buffer, used to edit a file's description (the browser's Edit command,
// Edit Tags). The description is laid out into lines when the editor opens and
// the lines are joined into one text again when it closes.
//
// Edit buffer (EDIT_BUFFER_SIZE bytes, blank-filled):
//
//   | Bytes     | Content                                                  |
//   |-----------|----------------------------------------------------------|
//   | 0 .. 683  | 12 rows of 57 cells: row r, column c at 57 * r + c       |
//   | 684 .. 695| always blank                                             |
//
// The end of text is the position after the last non-blank cell. A paragraph is
// a run of non-blank rows, ended by a blank row or the end of the buffer.
//
// The editing is a machine over the buffer alone (edit_fill, edit_key, edit_text,
// edit_tidy_rows); edit_description runs it in its window.
//
// Rules:
//  1. Rows laid out by the editor (the opening layout, a paragraph reflow) carry
//     at most EDIT_ROW_TEXT characters, so that the last column stays blank.
//  2. The cursor is always inside the buffer: row 0-11, column 0-56.
//  3. Nothing is written outside the buffer; text pushed past a row's last column
//     or past the last row is lost.
//  4. Pull-up (after Del, Backspace, Ctrl-Backspace, Enter and word wrap): while
//     Scroll Lock is off and the row is not the last, when the first word of the
//     next row is shorter than the run of blanks that ends this row, the
//     paragraph is reflowed from the given column of this row.
//  5. Reflow: the words from the given column of the row to the end of its
//     paragraph are packed again with single blanks into rows of at most
//     EDIT_ROW_TEXT characters (a word that does not fit starts the next row; a
//     word longer than a row is broken); text before that column stays. The rest
//     of the buffer moves up (or down) to meet the new paragraph.
#pragma once

#include <cstddef>

enum : int {
  EDIT_ROWS = 12,
  EDIT_COLS = 57,
  EDIT_CELLS = EDIT_ROWS * EDIT_COLS,  // 684
  EDIT_BUFFER_SIZE = 696,
  EDIT_ROW_TEXT = 56,
  EDIT_KEEP = 510,                     // a saved text is cut here and "++" follows
  EDIT_HELP_CATEGORY = 127,
};

struct EditBuffer {
  char cells[EDIT_BUFFER_SIZE];
  int row, col;         // the cursor
  bool insert;          // insert mode (on when the editor opens)
  // The rows of the latest paragraph reflow, drawn in the entry colour while it
  // happens; -1 when the latest key reflowed nothing.
  int reflow_top, reflow_bottom;
};

// What a key did.
enum : int {
  EDIT_GOING = 0,      // the key was taken (or ignored); editing goes on
  EDIT_SAVE = 1,       // Ctrl-Enter or F7
  EDIT_CANCEL = 2,     // Esc
  EDIT_FULL = 3,       // a character was refused: " End of Buffer "
};

// Lays the description out: word by word, each word with the blank that follows
// it, into rows of 57; a word that does not fit with its blank into the rest of a
// row starts the next row; further blanks between words are kept. What does not
// fit into the 12 rows is dropped. The cursor goes to the start, insert mode on.
void edit_fill(EditBuffer* b, const char* description);

// Applies one key (a BIOS key code) to the buffer; scroll_lock stops the pull-up.
// Returns EDIT_GOING, EDIT_SAVE, EDIT_CANCEL or EDIT_FULL.
int edit_key(EditBuffer* b, int key, bool scroll_lock);

// The text: the rows joined end to end, the blanks padding each row included, up
// to the end of text. Returns its length; out gets at most size - 1 characters.
int edit_text(const EditBuffer* b, char* out, size_t size);

// The drawing rule: every row other than the cursor's that begins with a blank
// moves one column left (a blank enters at its end). edit_description applies it
// each time it draws the buffer, so leading blanks of other rows go one per
// redraw.
void edit_tidy_rows(EditBuffer* b);

// The text edit_description gives back when the description is saved without a
// change: its layout joined again, cut by the EDIT_KEEP rule. A caller compares
// it with the edited text to know whether the user changed anything. Returns its
// length; out gets at most size - 1 characters.
int edit_unchanged_text(const char* description, char* out, size_t size);

// Edits a description in the editor window (screen rows 5-18, columns 9-68,
// titled " Edit %s " with title). Returns 1 when the user saved, 0 when he left
// with Esc. The text comes back in description: when saved, the editor's text
// (edit_text); in either case a text longer than EDIT_KEEP characters is cut
// there and followed by "++".
// Requires: size >= EDIT_BUFFER_SIZE; description is NUL-terminated within size.
int edit_description(char* description, size_t size, const char* title);
