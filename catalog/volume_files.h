// The files of one volume, opened from the volume list: the catalogue records of
// the volume (every directory of the disk) in "bbscatvf" order, in a window at
// the right side of the screen (row 2 to three rows above the bottom, columns
// width - 38 to width - 4) titled with the volume key; the action line 2.
//
// File line: " %-12.12s %8lu  %.2d-%.2d-%.2d" (name with its extension, size,
// month, day, two-digit year).
//
// Keys:
//   Up, Down, PgUp, PgDn, a click   move within the volume's records only
//   Left / Right     the window to column 14 (width - 76 on wider screens) / back
//   Enter, b         the file's description (catalog/file_windows.h)
//   X/x, C/c, V/v    extract, copy, view the file from its disk (app/core/shell.h)
//   D, d             the window to the left, then the file's details
//   Esc              close
//
// A volume with no files shows "Empty floppy" in a small box (rows 8-12, columns
// 33-48) until a key is pressed.
#pragma once

struct ListRecord;

// Shows the files of the volume record vol (volume table fields).
void show_volume_files(const ListRecord& vol);
