// "Fill Floppy": copies the files of one source directory onto floppies, each disk
// filled as fully as the bounded search of catalog/fill_search.h can manage, with an
// estimate of the disks before and during the run, an optional CRC-32 check of each
// copy, the archive attribute of every file copied cleared (so that a later run goes
// on with the rest) and each disk labelled and catalogued (catalog/catalog_disk.h).
// While it runs the filling flag is set: new volumes get `fill_category` and
// archive contents are read from the source directory (catalog/volume_record.h).
//
// The fill box (screen rows 8-16, columns 9-70, "  Fill Floppies  "; rows 8-19 once
// the run starts), positions inside it:
//
//   | row | label (column)            | value at column                       |
//   |-----|---------------------------|---------------------------------------|
//   | 0   | Source Directory (1)      | 24: the file pattern                  |
//   | 1   | Destination Drive (1)     | 24: A or B                            |
//   | 2   | Next Disk by Category (1) | 37: label, 48: free bytes "%7lu"      |
//   | 3   | Next Disk by Template (1) | 37: label, 48: free bytes "%7lu"      |
//   | 5   | Current Disk (1)          | 14: the label                         |
//   | 5   | Current File (34)         | 47: "%12.12s"                         |
//   | 6   | Total Bytes (1)           | 13: "%8lu"                            |
//   | 6   | Current Bytes (34)        | 51: "%8lu"                            |
//   | 7   | Files Skipped (1)         | 18: "%3u"                             |
//   | 8   | Disks Used (1)            | 13: "%8.2d"                           |
//   | 8   | Disks Remaining (34)      | 51: "%8.2d"                           |
//   | 9   | Space Left (1)            | 13: "%8.2lu", then " (last disk)"     |
//   | 9   | Bytes Remaining (34)      | 51: "%8lu"                            |
//
// Before the run the form holds rows 2-6: "Category", "Label Template" (F2: the
// template pick list) and the four fill options of "Catalog Options", read-only.
//
// Disk geometry before a disk is in the drive: the CMOS floppy type of the
// destination on a machine whose model byte is FCh, else type 1:
//
//   | type        | capacity  | cluster | root entries |
//   |-------------|-----------|---------|--------------|
//   | 1 (360 KB)  | 362,496   | 1,024   | 112          |
//   | 2 (1.2 MB)  | 1,213,952 | 512     | 224          |
//   | 3 (720 KB)  | 730,112   | 1,024   | 112          |
//   | 4 (1.44 MB) | 1,457,664 | 512     | 224          |
//   | 5 (2.88 MB) | 2,931,712 | 1,024   | 240          |
//
// Once a disk is in, its free space and cluster size from DOS take their place.
// A disk takes no more files than its root directory has free entries for (the
// entries of a format's table, or none counted for a disk of another size).
//
// The list (catalog/fill_search.h) lives in the expanded-memory store when it is in
// use (the program ends with exit code 47 when the store cannot give it), else in
// the far heap ("Not enough memory" ends the fill).
//
// Messages (status line; * after the error signal): "Invalid filespec" *, "No
// matching files found" *, "No files to copy", "Not enough memory", "%7.7lu %s too
// big", "Calculating estimate", "Re-calculating estimate", "Copying", "Copy failed",
// "Verifying", "OK", "CRC Error", "Not enough memory" * (no buffer for the check),
// "This floppy was not filled" *, "No space for smallest file" (* after a disk that
// took no file), "Disk label error 1 - Disk not cataloged", "Disk label error 2 -
// Disk not cataloged" *, "Disk labelling cancelled - Disk not cataloged" *, "Disk
// error - Disk not cataloged" *; in the box "** 500 file limit reached **".
#pragma once

#include <cstdint>

struct FillGeometry {
  uint32_t capacity;      // bytes of the data area
  uint32_t cluster;       // bytes a cluster
  uint16_t root_entries;  // entries the root directory holds
};

// The geometry of a disk in drive letter A or B before it is read (table above).
FillGeometry fill_geometry(char drive);

// "Fill Floppy" (catalogue menu).
// Requires: the tables are open.
void fill_floppies();

// Copies the file at source (a DOS path) to `fill_drive`:\ under its own name,
// checks the copy's CRC-32 against the source's with "Perform Validity Check" and
// clears the source's archive attribute with "Mark Filled Files" (its other
// attributes are kept). A copy onto the file itself is refused. Returns 0 when
// copied (and verified), 1 when the copy failed or a critical error occurred
// (critical_error is left set for the caller), -1 when the check failed or had no
// memory (the copy stays on the disk).
int copy_and_verify(const char* source);

// The box "Insert disk and continue?": OK, Change Drive, Abort. Returns 1, 2 or 3,
// or -1 for Escape.
enum : int { INSERT_OK = 1, INSERT_CHANGE_DRIVE = 2, INSERT_ABORT = 3 };
int insert_disk_box();
