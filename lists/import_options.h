// The "Modify Import Options" form: the conference of the next import (with an F2
// pick list of the conference names), the exclude-before date, the names of the
// three report lists, the duplicate check length and unconditional import. The
// values are taken for the rest of the run and never written to quarn.cfg.
//
// Window: screen rows 8-16, columns 20-60.
//
//   | Field                | Position | Mask           | Accepts                    |
//   |----------------------|----------|----------------|----------------------------|
//   | conference           | (0,14)   | "##"           | 0-15 (16 up: two tones)    |
//   | month, day, year     | (1,24..) | "##" each      | 1-12, 1-31, 80-99          |
//   | added, discard, dupl.| (2..4,24)| "FFFFFFFFFFFF" | a file name in work_dir    |
//   | dup check length     | (5,24)   | "#"            | 0-9                        |
//   | unconditional import | (6,24)   | "Y"            | Y or N                     |
#pragma once

// Runs the form; Esc leaves every setting as it was.
void edit_import_options();

// The conference field's test: true for 0-15.
bool conference_allowed(int number);
