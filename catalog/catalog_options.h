// The "Catalog Options" form (the catalogue menu's "Modify Options"): how archives
// are read while cataloguing and the floppy filler's options. Enter keeps the
// values for the rest of the run (quarn.cfg is never written), Esc discards them.
//
// Window: screen rows 7-17, columns 21-58, dialog colours; one-letter fields at
// column 27.
//
//   | Row | Label                     | Mask     | Stored                                  |
//   |-----|---------------------------|----------|-----------------------------------------|
//   | 0   | "Catalog Within Archives" | "<YNCP>" | `archive_catalog`: N 0, C 1, Y 2, P 3;  |
//   |     |                           |          | any other letter counts as C            |
//   | 1   | "Extract Descriptions"    | "Y"      | `extract_descriptions` 1 unless N        |
//   | 3   | "Fill Options" (heading)  |          |                                         |
//   | 4   | "Update Quarn Catalog"    | "Y"      | `fill_no_update` 0 only for Y            |
//   | 5   | "Create Volume Label"     | "Y"      | `fill_no_label` 0 only for Y             |
//   | 6   | "Perform Validity Check"  | "Y"      | `fill_verify` 1 unless N                 |
//   | 7   | "Mark Filled Files"       | "Y"      | `fill_mark` 1 unless N                   |
#pragma once

// Runs the form. Returns 1 when the values were taken, 0 on Esc.
int catalog_options();

// The letter shown for an `archive_catalog` value, and the value of a letter.
char archive_mode_letter(int mode);
int archive_mode_of(char letter);
