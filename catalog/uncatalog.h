// Taking a disk out of the catalogue, and bringing the catalogue of a known disk
// up to date.
//
// Uncatalogue: the archive member records of the disk's number ("disk index"),
// the volume record (kept when a known disk is catalogued again from scratch),
// every catalogue record whose "volume" begins with the key ("bbscatvl"), and the
// "catalog only" file record of each name no other catalogue record holds.
//
// Update: a catalogue record whose file is gone loses its archive member records
// (the disk's number, the file's extension code as text, its name) and its
// "catalog only" file record (whether or not another disk holds a file of that
// name); then the disk is walked and only files the catalogue lacks are added.
//
// Messages (status line; * after the error signal):
//   "No filenames cataloged"            the volume table is empty
//   "Disk in drive A not cataloged" *   no label, or a label the table lacks
//   "Floppy volume not found" *         a typed label the table lacks
//   "Empty floppy removed"              the volume had no files
//   "Deleting archive files from database", "Deleting Cataloged Label KEY",
//   "Files removed from catalog"        the steps of an uncatalogue
//   "Getting information", "Volume not cataloged", "Updating catalog database",
//   "Updating archives database", "Catalog update complete",
//   "Catalog is up-to-date"             the steps of an update
//   "Error on disk, cataloging aborted" *, "Disk error, cataloging incomplete"
// Activity log: "Corrupt floppy database" and the "volume" value found, when the
// volume has files but "bbscatvl" has none of them.
// Fatal: exit code 68 when the archive table cannot be positioned.
#pragma once

// The "Uncatalog Disk" menu item (catalog_mode 0): the disk in a floppy drive or
// a typed label. Returns 1 when a volume was removed, 0 otherwise.
int uncatalog_disk();

// Removes the volume of the key from the catalogue; with catalog_mode not 0 its
// volume record is kept and its disk number becomes current_disk_number. Returns
// 1 when the volume was there, 0 when it was not (the error signal and
// not_found_message), -1 when the catalogue was inconsistent.
// Requires: the tables are open; key is a volume key (11 characters).
int uncatalog_volume(const char* key, const char* not_found_message);

// Brings the catalogue of the volume in drive letter up to date. The key is the
// volume key, or null for the drive's label. Sets catalog_mode to 2 (the caller
// resets it). Returns 1 when the volume is known (up to date or updated), 0
// otherwise.
// Requires: the tables are open.
int update_volume_catalog(char drive, const char* key);
