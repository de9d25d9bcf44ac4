// The drive table: which DOS drive letters exist and what host location each
// stands for. Read from the text file quarn.drives in the start directory or from
// the environment variable QUARN_DRIVES, which overrides the file.
//
// File format (one entry a line; '#' outside double quotes starts a comment):
//
//   LETTER: HOSTPATH [key=value ...]      a drive
//   LETTER:=HOSTPATH [key=value ...]      the same
//   current=LETTER:                       the drive that is current at start
//   PORT: HOSTPATH  (or PORT:=HOSTPATH)   the file a printer port writes to when
//                                         the host has no lp; PORT is LPT1, LPT2,
//                                         LPT3 or PRN (the same port as LPT1)
//
//   HOSTPATH  relative to the folder of the file (of the start directory for
//             QUARN_DRIVES) unless it begins with '/'; in double quotes when it
//             holds blanks (a path cannot hold a double quote).
//   capacity=BYTES  declared size of the drive's data area (1 .. 2147483647)
//   cluster=BYTES   cluster size with capacity: 512 .. 65536, a power of two
//                   (default 512)
//   cmos=N          CMOS floppy type: 0 none, 1 360K, 2 1.2M, 3 720K, 4 1.44M, 5 2.88M
//   floppy=FORMAT   the drive is a floppy disk of FORMAT (360K, 720K, 1.2M, 1.44M,
//                   2.88M): its capacity, cluster size and root directory size,
//                   and its CMOS type unless cmos= is given; not with capacity=
//                   or cluster=
//   readonly        the drive is write-protected
//   image           HOSTPATH is a disk image (a file holding a FAT12/16 file
//                   system, such as a floppy image) or a block device rather
//                   than a folder; the disk says its size, so not with
//                   capacity=, cluster= or floppy=
//
// QUARN_DRIVES holds the same entries separated by ';', for instance
//   C:=/home/me/q;A:=/home/me/fa capacity=1457664 cluster=512 cmos=4;current=C:
//
// Rules of a parsed table:
//   1. A letter appears at most once.
//   2. current, when given, names a drive of the table; otherwise C: is current
//      when present, else the first drive of the table.
//   3. A table with no drive at all is refused.
//   4. A drive is a floppy, with the root directory size of its format (112
//      entries for 360K and 720K, 224 for 1.2M and 1.44M, 240 for 2.88M), when it
//      has floppy=, when capacity= and cluster= are those of a format, or when it
//      has capacity= and a CMOS type 1-5 (the format of that type).
//   5. A printer port is named at most once (PRN and LPT1 are one port).
//   6. An image drive has neither capacity nor cluster size nor root directory
//      limit in the table: they come from the disk (platform/dos/fat_image.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum DriveKind : uint8_t {
  DRIVE_ABSENT = 0,
  DRIVE_DIRECTORY = 1,  // a host directory
  DRIVE_IMAGE = 2,      // a FAT12/16 disk image file or block device
};

struct DriveSpec {
  DriveKind kind = DRIVE_ABSENT;
  std::string host;       // absolute host path: the folder, or the image or device
  uint32_t capacity = 0;  // 0 = free space from the host
  uint32_t cluster = 0;   // with capacity: cluster size in bytes
  int cmos = 0;           // CMOS floppy type 0-5
  uint16_t root_entries = 0;  // floppy: entries its root directory holds; 0 = no limit
  bool readonly = false;
};

struct DriveTable {
  DriveSpec drives[26];   // 0 = A:
  int current = -1;       // start drive, -1 = by rule 2
  std::string printers[3];  // host files of LPT1-LPT3, "" = none
};

// Parses drive entries. sep is '\n' for the file and ';' for QUARN_DRIVES;
// base_dir is the folder relative host paths start from. On success returns 0;
// on a malformed entry returns its number (line or entry, from 1) and writes a
// message such as "line 3: unknown key 'foo'" into err.
int drives_parse(std::string_view text, char sep, std::string_view base_dir, DriveTable* table,
                 char* err, size_t err_size);

// The table with neither file nor variable: C: = start_dir, current C:.
void drives_default(std::string_view start_dir, DriveTable* table);

// Loads the table as the program does at start: QUARN_DRIVES when set and not
// empty, else start_dir/quarn.drives when it exists, else the default. Returns 0,
// or -1 with a message naming the source and the line in err.
int drives_load(std::string_view start_dir, DriveTable* table, char* err, size_t err_size);
