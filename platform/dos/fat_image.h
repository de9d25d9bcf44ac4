// The disk-image drive kind: a DOS drive that is a FAT12 or FAT16 file system in
// a host file (a floppy image, .img / .ima, or an image of an old hard disk) or
// on a block device (a real floppy in a USB drive). The kind reads and writes
// the file system as DOS does: boot sector and BPB, both FAT copies, the root
// directory and subdirectories of 32-byte entries, cluster chains.
//
//   fat_image.h      this interface, the byte layout and the writer's rules
//   fat_internal.h   what the kind's files share
//   fat_volume.cpp   boot sector, mounting, medium changes, the FAT, clusters
//   fat_dir.cpp      directories: entries, names, long-name runs, paths, slots
//   fat_file.cpp     open files: read, write, seek, truncate, times
//   fat_ops.cpp      the operations table kFatImageOps (platform/dos/dos_internal.h)
//   fat_format.cpp   blank floppy images as FORMAT makes them
//
// All values are little-endian. Offsets in bytes.
//
// Boot sector (sector 0) with the BPB:
//
//   | offset | size | field                                                    |
//   |--------|------|----------------------------------------------------------|
//   | 0      | 3    | jump to the boot code (EB xx 90 or E9 xx xx)             |
//   | 3      | 8    | OEM name                                                 |
//   | 11     | 2    | bytes per sector: 512, 1024, 2048 or 4096                |
//   | 13     | 1    | sectors per cluster: 1, 2, 4, ... 128                    |
//   | 14     | 2    | reserved sectors before the first FAT (at least 1)       |
//   | 16     | 1    | number of FAT copies (1 to 4)                            |
//   | 17     | 2    | root directory entries                                   |
//   | 19     | 2    | total sectors (0: see offset 32)                         |
//   | 21     | 1    | media byte (F0, F8-FF)                                   |
//   | 22     | 2    | sectors per FAT copy (0 on FAT32: refused)               |
//   | 24     | 2    | sectors per track                                        |
//   | 26     | 2    | heads                                                    |
//   | 28     | 2/4  | hidden sectors (16-bit before DOS 3.31)                  |
//   | 32     | 4    | total sectors when offset 19 is 0 (DOS 3.31 on)          |
//   | 36     | 1    | drive number (extended boot record only)                 |
//   | 37     | 1    | reserved                                                 |
//   | 38     | 1    | extended boot signature: 29h (or 28h: serial only)       |
//   | 39     | 4    | volume serial number (with 28h or 29h)                   |
//   | 43     | 11   | volume label, blank padded (with 29h)                    |
//   | 54     | 8    | file-system type "FAT12   " / "FAT16   " (with 29h)      |
//   | 510    | 2    | 55h AAh                                                  |
//
// DOS 2.x and 3.x floppies have no extended boot record: bytes 30 on (or 32 on)
// are boot code, never read as fields. Without 28h / 29h at offset 38 the disk
// has no serial number. A boot sector whose BPB is not sound (the fields above
// out of range, or a layout that does not fit) is taken for a disk without a
// BPB (DOS 1.x): the media byte, the first byte of the FAT in sector 1, gives
// the format, with the image's size to tell formats of one media byte apart:
//
//   | media | format | sectors | sectors per cluster | root entries | sectors per FAT |
//   |-------|--------|---------|---------------------|--------------|-----------------|
//   | FE    | 160K   | 320     | 1                   | 64           | 1               |
//   | FC    | 180K   | 360     | 1                   | 64           | 2               |
//   | FF    | 320K   | 640     | 2                   | 112          | 1               |
//   | FD    | 360K   | 720     | 2                   | 112          | 2               |
//   | F9    | 720K   | 1440    | 2                   | 112          | 3               |
//   | F9    | 1.2M   | 2400    | 1                   | 224          | 7               |
//   | F0    | 1.44M  | 2880    | 1                   | 224          | 9               |
//   | F0    | 2.88M  | 5760    | 2                   | 240          | 9               |
//
// (512-byte sectors, 1 reserved sector, 2 FAT copies; the same formats a blank
// image is made in.) The FAT then starts with the media byte and FF FF.
//
// The image of a whole hard disk begins with a partition table instead (sector
// 0 holds no sound BPB and the disk no FAT at sector 1): the volume is the first
// primary partition of a FAT type, its offsets counted from the partition's
// first sector.
//
//   | offset        | size | field                                             |
//   |---------------|------|---------------------------------------------------|
//   | 446 + 16 * i  | 1    | boot flag of partition i (0-3): 00h or 80h          |
//   | 450 + 16 * i  | 1    | type: 01h FAT12, 04h, 06h, 0Eh FAT16 (+10h: hidden) |
//   | 454 + 16 * i  | 4    | first sector (512-byte sectors from the disk's start) |
//   | 458 + 16 * i  | 4    | sectors                                           |
//   | 510           | 2    | 55h AAh                                           |
//
// Layout of the volume, in sectors: the reserved sectors; the FAT copies, each
// of "sectors per FAT"; the root directory, root entries * 32 bytes rounded up
// to whole sectors; the data area, cluster 2 first. The number of data
// clusters, (total - data start) / sectors per cluster, gives the FAT type:
// below 4085 FAT12, below 65525 FAT16, more is FAT32 (refused).
//
// FAT entries (cluster n; entries 0 and 1 hold the media byte and flags):
//
//   | FAT12 (12 bits at byte n * 3 / 2; even n: low 12 bits of the 16-bit word,  |
//   |        odd n: its high 12 bits)   | FAT16 (16 bits at byte n * 2)            |
//   |-----------------------------------|------------------------------------------|
//   | 000        free                   | 0000        free                         |
//   | 002-FF6    next cluster           | 0002-FFF6   next cluster                 |
//   | FF7        bad cluster            | FFF7        bad cluster                  |
//   | FF8-FFF    last cluster of a file | FFF8-FFFF   last cluster                 |
//
// Directory entry (32 bytes; the root directory is a fixed area, a
// subdirectory a cluster chain that begins with "." and ".."):
//
//   | offset | size | field                                                    |
//   |--------|------|----------------------------------------------------------|
//   | 0      | 8    | name, blank padded; 00h: this and every later entry free; |
//   |        |      | E5h: deleted; 05h: the name begins with the byte E5h      |
//   | 8      | 3    | extension, blank padded                                  |
//   | 11     | 1    | attributes: 01 read-only, 02 hidden, 04 system, 08 volume |
//   |        |      | label, 10 directory, 20 archive; 0F: a long-name entry    |
//   | 12     | 10   | reserved (case flags, creation and access times, FAT32)   |
//   | 22     | 2    | time: hour << 11 | minute << 5 | second / 2               |
//   | 24     | 2    | date: (year - 1980) << 9 | month << 5 | day               |
//   | 26     | 2    | first cluster (0: no data; ".." of a child of the root)   |
//   | 28     | 4    | file size in bytes (0 for directories and labels)         |
//
// VFAT long-name entry (attribute 0F), stored before the 8.3 entry it belongs
// to, the last part of the name first:
//
//   | offset | size | field                                                    |
//   |--------|------|----------------------------------------------------------|
//   | 0      | 1    | sequence number 1-20, 40h on the entry of the last part   |
//   | 1      | 10   | characters 1-5 (UCS-2)                                   |
//   | 11     | 1    | attributes 0F                                            |
//   | 12     | 1    | type 0                                                   |
//   | 13     | 1    | checksum of the 8.3 name (below)                         |
//   | 14     | 12   | characters 6-11                                          |
//   | 26     | 2    | 0                                                        |
//   | 28     | 4    | characters 12-13                                         |
//
// The checksum runs over the 11 bytes of the 8.3 name:
// sum = ((sum & 1) << 7) + (sum >> 1) + byte, in 8 bits.
//
// Reading:
//   1. An entry is a file or directory unless it is free, deleted, a long-name
//      entry or a volume label. The label is the root directory's first label
//      entry; label entries elsewhere are ignored. Searches give the entries in
//      directory order.
//   2. Files are reached through their 8.3 names, matched without regard to
//      case (a name stored in lower case by another system shows in upper
//      case). A stored name DOS could not be given (bytes below 20h or from
//      80h, a blank inside, a character outside the 8.3 set, a device's name)
//      is shown under an alias BASIS~N.EXT made by the rules of dos_names.h from
//      the names of its directory; a second entry of the same stored name is not
//      shown.
//   3. Dates, times and attributes are the entry's bytes as they are.
//   4. A cluster chain ends at an end mark. A chain that reaches a free, bad or
//      reserved entry, a cluster out of range, or a cluster it passed before
//      (a loop) is sound up to there; so is a file whose chain ends before its
//      size. A directory entry whose cluster is out of range, or is a
//      directory the path already passes through, cannot be entered. Reading
//      the bad part, or looking up a name in a directory that is not sound to
//      its end, is a read fault (critical error 11); a search gives the sound
//      entries first. Bytes past the end of a short (truncated) image read as
//      zeros.
//   5. The medium is checked before every operation: an image file that is
//      gone is "Drive not ready"; another file (or the same one changed by
//      another program) is a new disk, read afresh. Handles opened on the disk
//      before fail with "General failure" (critical error 12). A block device
//      is a new disk when its boot sector changed.
//   6. An image file without write permission, a block device that refuses
//      writing, and a drive with readonly are write-protected: writes are the
//      critical error "Write protect". An image that is no FAT12/16 file
//      system is "General failure".
//
// Writing (each rule holds after every operation):
//   1. Every FAT copy holds the same bytes: a changed FAT sector is written to
//      each copy in the same operation (copies that differed at mount are all
//      written whole at the first change).
//   2. A file the program writes has a chain of exactly the clusters its size
//      needs, ending with an end mark; its directory entry (size, first
//      cluster, time, the archive bit) is written in the same operation as its
//      clusters. A gap left by writing past the end reads as zeros. Freed
//      clusters are marked free; a new cluster is searched from the one after
//      the cluster last taken, wrapping round, as DOS searches.
//   3. A new subdirectory gets a zeroed cluster with "." (itself) and ".." (its
//      parent, 0 for the root); a moved directory's ".." follows it. A
//      directory that needs a slot grows by one zeroed cluster; the root
//      directory never grows. A directory is removed only when it holds no
//      entry but "." and "..".
//   4. New entries get upper-case names, zeros in bytes 12-21 and the time of
//      their making; changed entries keep bytes 12-21. An entry taking a free
//      slot whose next slot is not free keeps the end mark: a slot taken from
//      the 00h area leaves 00h in the slot after it.
//   5. Long names are never broken or orphaned: deleting an entry deletes its
//      long-name entries; renaming it to another 8.3 name deletes them; moving
//      it under the same 8.3 name moves them with it when the new directory has
//      room for the run, and deletes them otherwise. A new entry never takes the
//      slot after a long-name entry whose checksum is the new name's.
//   6. The volume label is the root's label entry; the extended boot record's
//      label (29h) is kept the same ("NO NAME    " without a label). A label
//      holds none of * ? / \ | . , ; : + = [ ] < > " (access denied), as LABEL
//      refuses them. A disk
//      without an extended boot record gets no serial number: its bytes there
//      are boot code.
//   7. A file that is open cannot be deleted (access denied); a handle whose
//      disk was changed writes nothing.
//
// Differences from DOS: writes are written through at once (there are no
// buffers to lose); a file open through two handles shares one size and chain.
#pragma once

#include <cstddef>
#include <cstdint>

// A blank floppy format as FORMAT makes it (the table above).
struct FatFloppyFormat {
  const char* name;        // "160K", "180K", "320K", "360K", "720K", "1.2M", "1.44M", "2.88M"
  uint32_t sectors;        // of 512 bytes
  uint16_t sectors_per_track;
  uint16_t heads;
  uint8_t media;
  uint8_t per_cluster;     // sectors per cluster
  uint16_t root_entries;
  uint16_t fat_sectors;
  int cmos;                // CMOS type of the drive that takes it
};

// The format of a name ("1.44M", "1440K", "720k", any case); null when none.
const FatFloppyFormat* fat_floppy_format(const char* name);

// The format an image of this many bytes is; null when none.
const FatFloppyFormat* fat_floppy_format_of_size(uint64_t bytes);

// The CMOS floppy type of the drive an image of this many bytes was made in:
// 1 for 160K-360K, 2 for 1.2M, 3 for 720K, 4 for 1.44M (and the 1.68M and
// 1.72M formats), 5 for 2.88M; 0 for any other size (a hard-disk image).
int fat_cmos_type_of_size(uint64_t bytes);

// Writes a blank image of the format to the host file path (made or replaced):
// boot sector with BPB and extended boot record (label, serial number), both
// FATs, an empty root directory holding the label entry, zeroed data area.
// label: up to 11 characters (upper-cased; null or empty for none). Returns 0,
// or an errno value.
int fat_format_image(const char* path, const FatFloppyFormat& format, const char* label, uint32_t serial);

// A serial number as FORMAT makes one from the date and time.
uint32_t fat_format_serial();

