// The catalogue report of one volume ("Create report for this volume?" in the
// volume list), and the values of a volume record that the volume list and the
// report show.
//
// The report is the catalogue report in its one-volume mode (catalog/reports.h,
// write_catalog_report with CATALOG_REPORT_ONE_VOLUME): the file `rex_list_name`
// in work_dir, the volume's heading, a heading at each directory and the
// catalogue report line of each file, with the report options.
#pragma once

#include <cstdint>

// Volume table fields, in field order.
enum : int {
  VOL_KEY = 0,
  VOL_QUARN_NAME = 1,
  VOL_CATEGORY = 2,
  VOL_FREE_SPACE = 3,
  VOL_STATS = 4,
  VOL_COMMENT = 5,
  VOL_DISK_NUMBER = 6,
  VOL_SERIAL = 7,
  VOL_FIELDS = 8,
};

// Free bytes of a stored "free space" text: 999,999,999 minus its value, or 0
// when the value is 0 (or the text no number).
uint32_t volume_free_bytes(const char* free_space);
// The two-digit year of a cataloguing date: year - 2000, plus 100 before 2000.
int volume_yy(unsigned year);

// Writes the report of the volume with this key (11 characters, blank-padded).
// Returns 1 when the report was written.
int write_volume_catalog_report(const char* volume_key);
