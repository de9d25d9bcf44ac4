// The label printer: after a new disk was catalogued, its catalogue report is
// written to `work_dir` \ `rex_list_name` and the label program 2REX.EXE (found
// in `reader_dir`, helpers/rex.cpp) is run on it to print the disk's label.
//
// The report is the catalogue report in its one-volume mode, written by
// write_volume_catalog_report (catalog/volume_report.h), as the volume list's
// report for one volume is.
#pragma once

// The label-printer hook: when 2REX.EXE is in `reader_dir`, makes that directory
// current, writes the volume's report, runs 2REX.EXE there with the report's path
// (the tables closed around it and opened again, its console output kept off the
// screen) and returns to the directory that was current and to the catalogued
// drive. Returns 2REX's exit code, or -1 when it is not there or could not run.
// Requires: the tables are open.
int print_volume_label(char drive, const char* key);
