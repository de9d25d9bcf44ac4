// Cataloguing a disk: the menu items "Catalog Disk" and "Pseudonym Catalog", the
// shared routine that catalogues a drive under a volume key (checking a known
// disk's serial number first), the unattended form that batch mode and the floppy
// filler use, and the filler's entry.
//
// A known volume (its key in "volndx"):
//
//   | DOS | 6900h   | stored serial vs the disk's | then                              |
//   |-----|---------|-----------------------------|-----------------------------------|
//   | 4+  | any     | different                   | logged, "Volume label does not    |
//   |     |         |                             | match serial number", nothing done |
//   | 4+  | fails   | equal (both "?")            | "Disk in drive A already indexed", |
//   |     |         |                             | "Update catalog for this disk?"    |
//   | 4+  | answers | equal                       | on without a question              |
//   | 3   |         |                             | the same question                  |
//
//   then with `full_recatalog` 1 the disk is uncatalogued (its volume record and
//   disk number kept) and catalogued afresh, otherwise its catalogue is brought up
//   to date (catalog/uncatalog.h).
//
// A catalogue run: the drive made current at its root, the walk (catalog/
// catalog_walk.h), the volume record (catalog/volume_record.h), the archive pass
// when a file was catalogued and archives are wanted, the tables closed and opened
// again, the drive that was current made current again.
//
// Messages (status line; * after the error signal):
//   "Disk in drive A not labelled.  Please wait." *, "Volume label required,
//   catalog cancelled" *, "Scanning files on A Drive Vol: LABEL",
//   "Select drive of Pseudonym NAME", "Scanning files on A: Pseudonym: NAME",
//   "Volume label does not match serial number" *, "Disk in drive A already
//   indexed", "Error on disk, cataloging aborted" *, "Disk error, cataloging
//   incomplete", "Catalog update complete", "Cataloging incomplete",
//   "Catalog of LABEL complete"
// Activity log: "Serial # - Quarn %.8lX Disk %.8lX Error code %d" (stored serial,
// the disk's or 0, the DOS error or 0).
#pragma once

// catalog_drive_unattended results.
enum : int {
  UNATTENDED_DONE = 1,         // catalogued (also when a disk error left it incomplete)
  UNATTENDED_DISK_ERROR = 0,   // gave up after a disk error
  UNATTENDED_NO_LABEL = -1,    // the label editor left `label_template` blank
  UNATTENDED_UNREADABLE = -2,  // the disk's label still cannot be read
};

// "Catalog Disk" (also the file manager's "Catalog Floppy").
void catalog_disk();
// "Pseudonym Catalog".
void catalog_pseudonym();

// Catalogues the disk in drive letter under the volume key (a label or a
// pseudonym, at most 11 characters). Returns 1 when the disk was catalogued or
// brought up to date, 0 when nothing was done.
// Requires: the tables are open.
int catalog_volume(char drive, const char* key);

// Catalogues the disk in drive letter without questions (batch mode, the floppy
// filler): an unlabelled disk gets `label_template` ("Create Volume Label" Yes)
// or the label editor; a known label is brought up to date at once. The label
// used is left in `label_template`. Returns UNATTENDED_*.
// Requires: the tables are open.
int catalog_drive_unattended(char drive);

// The floppy filler's entry: catalogues the disk it has just filled in drive
// letter, labelling an unlabelled disk with label (when not null; as
// `label_template`, which keeps it), reading archive contents from source_dir
// ("D:\PATH", where the disk's files were copied from; null for the disk itself)
// and giving a new volume `fill_category`. Returns UNATTENDED_*.
// Requires: the tables are open.
int catalog_filled_disk(char drive, const char* label, const char* source_dir);
