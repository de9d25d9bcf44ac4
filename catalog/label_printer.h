// The label printer: after a new disk was catalogued, its catalogue report is
// written to `work_dir` \ `rex_list_name` and the label program 2REX.EXE (found
// in `reader_dir`, helpers/rex.cpp) is run on it to print the disk's label.
//
// The report is the one-volume form of the Volume Report (the catalogue report
// in "bbscatvf" order, from the volume key to the first record of another
// volume), as the report options (app/core/report_line.h) shape it:
//
//   | Line                                      | When                               |
//   |-------------------------------------------|------------------------------------|
//   | "Quarn Catalog Report"                    | first                              |
//   | "" "Volume label %-11.11s"                | the volume, info N                 |
//   | "" "Volume Label %-11.11s  Free %-9ld     | the volume, info Y, from its       |
//   |  Cataloged %2.2d-%2.2d-%2.2d"             | volume record (month, day, yy)     |
//   | "Description  %s"                         | info Y and the comment not blank   |
//   | "" "Directory   %s"                       | each directory of the volume       |
//   | the catalogue report line of each file    | quick N: the file table's name,    |
//   |                                           | description and sources ("Descrip- |
//   |                                           | tion Deleted" when it has none);   |
//   |                                           | quick Y: the "volume" value as the |
//   |                                           | description                        |
//   | 33 blanks and the "user comment"          | a GIF, quick N and info Y          |
#pragma once

// Writes the report of the volume key into `work_dir` \ `rex_list_name` ("Creating
// Quarn Catalog", then "Catalog made" and the completion tune). A report file that
// cannot be created ends the program with exit code 25. Returns the number of
// files written.
// Requires: the tables are open; key is a volume key (11 characters).
long write_volume_report(const char* key);

// The label-printer hook: when 2REX.EXE is in `reader_dir`, makes that directory
// current, writes the volume's report, runs 2REX.EXE there with the report's path
// (the tables closed around it and opened again, its console output kept off the
// screen) and returns to the directory that was current and to the catalogued
// drive. Returns 2REX's exit code, or -1 when it is not there or could not run.
// Requires: the tables are open.
int print_volume_label(char drive, const char* key);
