// Drive-level DOS services: free space (function 36h), volume labels through
// extended FCBs (functions 11h, 13h, 16h, 17h, 10h with the DTA of 1Ah / 2Fh),
// the volume serial number (function 6900h), and the drive's declared CMOS floppy
// type. Drive numbers here are as DOS takes them: 0 = default drive, 1 = A:.
//
// Extended FCB, as the label calls read and write it (offsets in bytes):
//
//   | offset | size | field                                           |
//   |--------|------|-------------------------------------------------|
//   | 0      | 1    | FFh: extended FCB                               |
//   | 1      | 5    | reserved, zero                                  |
//   | 6      | 1    | attribute (08h: volume label)                   |
//   | 7      | 1    | drive, 0 = default, 1 = A:                      |
//   | 8      | 11   | name, blank padded ("???????????" in a search)  |
//   | 19     | 5    | reserved                                        |
//   | 24     | 11   | rename: the new name (offset 11h of the FCB)    |
//   | 35     | 9    | reserved                                        |
//
// A successful search (11h) writes an extended FCB of 44 bytes to the DTA: the
// same header (FFh, zeros, attribute 08h, the drive number 1 = A:), the label at
// bytes 8-18, the rest zero. Only volume-label FCBs (attribute 08h) are served;
// others report "no match". FCB calls return AL: 0 = success, FFh = failure.
//
// A directory drive keeps its label and serial number in a store file in its
// root directory that file searches never show. A label created where none
// exists gives the drive a new serial number made from the date and time, as
// FORMAT makes one; renaming keeps the serial, deleting keeps it for a label
// created later. A drive that never had a label has no serial number: 6900h
// then fails with DOSERR_ACCESS_DENIED, as DOS fails on a disk without one.
//
// A disk-image drive keeps its label as DOS does, in the root directory's label
// entry (and the boot record's copy), and its serial number in the extended boot
// record; a disk without one (DOS 2.x-3.x) has no serial number, and a label
// does not give it one (platform/dos/fat_image.h).
#pragma once

#include <cstddef>
#include <cstdint>

struct DosFreeSpace {
  uint16_t sectors_per_cluster;
  uint16_t bytes_per_sector;
  uint16_t free_clusters;
  uint16_t total_clusters;
};

// Function 36h. Free space of a declared drive: total = capacity / cluster,
// used = every file's size rounded up to clusters plus one cluster per
// subdirectory. Host drives report the host's space, clamped to 2 GB as DOS does.
// A disk image reports its FAT: sector and cluster size, data clusters, free ones.
int dos_get_free_space(int drive, DosFreeSpace* out);

// Function 6900h: the serial number and the label and file-system type as the
// boot record holds them.
struct DosMediaInfo {
  uint16_t info_level;    // 0
  uint32_t serial;
  char label[12];         // 11 characters, blank padded ("NO NAME    " without label)
  char fs_type[9];        // "FAT12   " or "FAT16   "
};
int dos_get_media_info(int drive, DosMediaInfo* out);

// CMOS floppy type of a drive as declared in the drive table (cmos= or floppy=),
// else as its medium tells: a disk image the type of the drive its size was
// made for (platform/dos/fat_image.h); 0 when none, and for an image that is
// missing.
int dos_drive_cmos_type(int drive);

// DTA for FCB searches (functions 1Ah / 2Fh).
void dos_set_dta(void* dta);
void* dos_get_dta();

// Extended FCB calls (44-byte buffers as laid out above). Return AL.
uint8_t dos_fcb_find_first(const uint8_t* fcb);   // 11h, result in the DTA
uint8_t dos_fcb_delete(const uint8_t* fcb);       // 13h
uint8_t dos_fcb_create(uint8_t* fcb);             // 16h
uint8_t dos_fcb_rename(const uint8_t* fcb);       // 17h
uint8_t dos_fcb_close(uint8_t* fcb);              // 10h

// The last DOS error of a failed FCB call (DOSERR_NOT_READY after a critical
// error that was failed, DOSERR_FILE_NOT_FOUND for no match, ...).
int dos_fcb_error();

// Convenience over the same store: the label (11 blank-padded characters) or
// DOSERR_FILE_NOT_FOUND; set with a null or empty label deletes it.
int dos_get_label(int drive, char label[12]);
int dos_set_label(int drive, const char* label);
