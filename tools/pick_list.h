// The multi-column pick list of the file tools: short text entries shown in as
// many columns as fit an area of the screen, moved through with the cursor keys,
// searched by first letter, with one tag mark per entry and a running count of
// the tagged entries. The file manager runs it in file mode, where most command
// keys go back to the caller; View Tags runs it in tag mode, where every change
// of a tag is reported at once.
//
// Entries are the caller's NUL-terminated strings, an array ended by a null
// pointer. Byte 12 of an entry is its tag mark:
//
//   | bytes  | file mode (the file manager's 35-byte entries)  | tag mode          |
//   |--------|--------------------------------------------------|-------------------|
//   | 0..11  | name and extension, or 24/25 + a directory name  | name              |
//   | 12     | tag mark: 4 tagged, 32 not tagged                | tag mark          |
//   | 13     | blank (long display) or NUL (short display)      | the rest of line  |
//   | 14..   | the size, read as a decimal number ("%lu")       |                   |
//
// In file mode an entry holding character 24 or 25 is a directory, and one
// holding "<" is the placeholder "<EMPTY>"; neither takes a tag.
//
// Process-wide state kept here: list_mode (set by the caller), tagged_count and
// tagged_bytes (shared with the caller, which sets them before a run and reads
// them after), pick_current (the current entry when pick_list returns).
//
// Rules:
//  1. Only entries of at least 13 characters carry a tag mark; shorter ones are
//     never written to.
//  2. Every tag change moves tagged_count by one; in file mode it also moves
//     tagged_bytes by the entry's size and redraws the total on row 1 at column
//     columns - 24 ("%8lu").
//  3. The first visible entry is always the first of a row, and the current entry
//     is always on the visible page.
//  4. Nothing is drawn outside the area, except the scroll arrows, the file-mode
//     total and the status line.
#pragma once

#include <cstdint>

enum : int {
  LIST_MODE_FILE = 0,
  LIST_MODE_TAG = 1,
  PICK_TAG_BYTE = 12,          // offset of the tag mark
  PICK_SIZE_OFFSET = 14,       // offset of the size in file mode
  PICK_FILE_ENTRY_SIZE = 35,   // bytes of a file-mode entry's buffer
  PICK_TAGGED = 4,             // the mark of a tagged entry
  PICK_UNTAGGED = 32,
  PICK_DIRECTORY_KEY = 0x6000, // Enter on a directory or the placeholder
  PICK_TAG_CHANGED = 1,        // tag mode: a tag changed
  PICK_LIST_ESC = -1,
};

extern int list_mode;
extern int tagged_count;
extern unsigned long tagged_bytes;
extern int pick_current;

// Where the entries go: the area after the file-mode inset, and its columns.
struct PickLayout {
  int top, left;      // screen position of the area's first cell
  int width, height;  // the area's size
  int count;          // entries
  int longest;        // length of the longest entry (every entry is padded to it)
  int columns;        // entries on a row
  int gap;            // blanks before each column
  int margin;         // extra blanks at the left
};

// Lays the entries out. right = -1 makes the area as wide as one column of the
// entries needs (the longest plus two), cut at the screen's edge. Returns 0, or
// -1 when the area is narrower than the longest entry, has no rows, or there are
// no entries.
int pick_layout(PickLayout* layout, int mode, int top, int left, int bottom, int right,
                char* const* entries);
// Column of entry column index ci, counted from the area's left edge.
int pick_column_x(const PickLayout& layout, int ci);

// The key as the list reads it: while Caps Lock (KB_SHIFT_CAPS_LOCK of the shift
// state, platform/kit/keyboard.h) is on, letters have their case swapped, so that
// commands are lower-case letters whatever the lock state.
int pick_caps_key(int key, unsigned shift_state);

// The function called once before the list is first drawn (may be null).
typedef void (*PickBeforeDraw)(void);

// Runs the list at the screen corners (file mode insets them by one on every side)
// in the normal and bar attributes, starting on entry `initial` (clamped into the
// list). Returns the key that ends it, PICK_LIST_ESC on Esc (and at once when the
// layout fails), PICK_DIRECTORY_KEY for Enter on a directory or the placeholder,
// or PICK_TAG_CHANGED in tag mode. pick_current holds the current entry.
// Requires: entries is ended by a null pointer; in file mode every entry lies in a
// buffer of at least PICK_FILE_ENTRY_SIZE bytes.
int pick_list(int top, int left, int bottom, int right, uint8_t normal_attr, uint8_t bar_attr,
              char* const* entries, int initial, PickBeforeDraw before_draw);
