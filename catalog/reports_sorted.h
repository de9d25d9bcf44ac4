// The catalogue reports in an order no index holds: by extension (Extension
// Report, MYQUARN.EXT) and by date (Date Report, MYQUARN.DTE). Each first sorts
// the catalogue's names into a sort file, a bare index file "@QUARN@.TMP" in
// `work_dir` (page size 2048, its own comparison function, keys with their
// terminating NUL, record address 0, each key once), then reads the sort file in
// order and writes, for each key, the catalogue records of that name from
// "bbscatfn" that match it. The sort file is removed at the end.
//
//   | Report    | Sort key                      | Key order                                    |
//   |-----------|-------------------------------|----------------------------------------------|
//   | Extension | the full name (extension      | names without a period first; two names with |
//   |           | rebuilt from the code)        | periods by the text after the first period,  |
//   |           |                               | then by the whole name; two without by the   |
//   |           |                               | whole name                                   |
//   | Date      | "%2.2d%2.2d%2.2d %s": year -  | the number descending (date order D) or      |
//   |           | 1980, month, day, the stored  | ascending (A); equal numbers by name         |
//   |           | name                          |                                              |
//
// Names compare ignoring case, as the catalogue's indexes do. Keys are read back
// at most 30 characters long.
//
// Lines: the file line of every catalogue record of the key's name whose
// extension code (Extension) or date (Date) is the key's, with its "volume". The
// Extension Report prints a name with a period as "%-8.8s.%s" (the part before
// the period padded to eight).
//
// Status texts: "Sorting filenames - Please wait", then "Creating extension
// report" / "Extension report created", or "Creating catalog date report" /
// "Catalog date report created". An empty catalogue writes nothing and says
// nothing.
#pragma once

// The sort files' comparison functions (BtCompare): -1, 0 or 1.
int extension_key_compare(const void* a, int a_length, const void* b, int b_length);
int date_key_compare_descending(const void* a, int a_length, const void* b, int b_length);
int date_key_compare_ascending(const void* a, int a_length, const void* b, int b_length);

void extension_report();
void date_report();
