// "Show Catalog Files" and "Show Archive Files": every catalogued file in name
// order ("bbscatfn") with the volume that holds it, and every catalogued archive
// member in name order (the archive table's "file index") with the archive that
// holds it. Both can be searched by name (Find), scanned with a wildcard pattern
// (catalog/wildcard.h), and jumped through by a typed character.
//
//   | List      | Window (row 2 to three above the bottom)  | Action line | Empty table                     |
//   |-----------|-------------------------------------------|-------------|---------------------------------|
//   | catalogue | columns 14-60, "Quarn Catalog List"       | 0           | "No files cataloged"            |
//   | archive   | columns 14-62, "Quarn Archive List"       | 6           | "No archive contents cataloged" |
//
// Catalogue line: " %-12.12s %8lu  %.2d-%.2d-%.2d %-11.11s" (name with its
// extension, size, month, day, two-digit year, the first 11 characters of
// "volume"). Archive line: the member line of catalog/file_windows.h and
// "  %-12.12s" with the archive's name and extension.
//
// Keys (the commands are lower-case letters; with Caps Lock on, a typed letter's
// case is turned round first, so unshifted letters stay commands):
//   Up, Down, PgUp, PgDn, Ctrl-Home, Ctrl-End, a click   move (catalog/record_list.h)
//   Enter, b   the description: of the file / of the archive holding the member
//   d          details: the file's (with its volume's disk number) / the member
//              window of the archive holding the member
//   f          Find: a name typed on the bottom row; the list goes to it or the
//              next name ("Not found" and the signal when there is none)
//   s          Scan: a pattern of up to 20 characters (upper case), then as n
//   n          Next: the first record after the current one whose name and
//              extension match the pattern ("Scanning"); none: the signal
//   X/x, C/c, V/v   catalogue list only: extract, copy, view the file
//   other lower-case letters   nothing
//   other printable characters the first name at or after the character
//   Esc        close
//
// The find text and the pattern last while the list is open. The lists change no
// data; while one is shown catalog_list_viewed is set (a child program only
// flushes the tables).
#pragma once

// The menu items.
void show_catalog_files();
void show_archive_files();
