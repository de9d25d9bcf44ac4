// Shared by the files of the disk-image drive kind (platform/dos/fat_*.cpp): the
// mounted volume, its FAT and clusters, directories and the open files. The
// byte layout and the rules are in platform/dos/fat_image.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/dos/dos_internal.h"
#include "platform/dos/fat_image.h"

// ---- little-endian fields ---------------------------------------------------

inline uint32_t fat_get16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }
inline uint32_t fat_get32(const uint8_t* p) { return fat_get16(p) | (fat_get16(p + 2) << 16); }
inline void fat_put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void fat_put32(uint8_t* p, uint32_t v) {
  fat_put16(p, v & 0xFFFF);
  fat_put16(p + 2, v >> 16);
}

// ---- the volume (fat_volume.cpp) --------------------------------------------

// The floppy formats of platform/dos/fat_image.h (fat_format.cpp).
extern const FatFloppyFormat kFatFloppyFormats[];
extern const size_t kFatFloppyFormatCount;

struct FatGeometry {
  uint32_t sector = 512;      // bytes per sector
  uint32_t per_cluster = 1;   // sectors per cluster
  uint32_t reserved = 1;      // sectors before the first FAT
  uint32_t fats = 2;          // FAT copies
  uint32_t fat_sectors = 0;   // sectors of each copy
  uint32_t root_entries = 0;
  uint32_t total_sectors = 0;
  uint8_t media = 0;
  bool fat16 = false;
  bool has_bpb = true;        // false: the format of the media byte
  uint8_t ext_signature = 0;  // 0, 28h or 29h
  uint32_t serial = 0;        // with ext_signature
  // Where the parts lie.
  uint32_t root_sector = 0;
  uint32_t root_sectors = 0;
  uint32_t data_sector = 0;
  uint32_t clusters = 0;       // data clusters, numbered 2 .. clusters + 1
  uint32_t cluster_bytes = 0;
};

// Reads a volume's geometry from its boot sector and the start of sector 1 (the
// FAT of a disk without a BPB) for an image of the given size. False when it is
// no FAT12 or FAT16 volume.
bool fat_geometry(const uint8_t* boot, size_t boot_size, const uint8_t* sector1, size_t sector1_size,
                  uint64_t image_bytes, FatGeometry* g);
// A hard-disk image: the first primary partition of a FAT12/16 type in the
// partition table of sector 0 (bytes 446-509, signature 55h AAh), as the first
// byte and length of its volume. False when sector 0 holds no such table.
bool fat_partition(const uint8_t* sector0, size_t size, uint64_t image_bytes, uint64_t* first, uint64_t* length);

struct FatNode;
struct FatListing;

// A mounted image: the open image, its geometry and the first FAT copy.
struct FatVolume {
  int fd = -1;
  bool readonly = false;
  bool device = false;          // a block device: changes are seen in its boot sector
  dev_t dev = 0;                // the image file as last seen (a change is a new disk)
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{}, ctime{};
  uint64_t base = 0;            // where the volume begins: 0, or its partition's first byte
  uint64_t bytes = 0;           // size of the image or device
  std::vector<uint8_t> boot;    // sector 0 as on the disk
  FatGeometry g;
  std::vector<uint8_t> fat;     // FAT copy 1, as far as the clusters reach
  std::vector<uint8_t> dirty;   // per FAT sector: to be written to every copy
  bool rewrite_fats = false;    // the copies differed at mount
  uint32_t next_free = 2;       // where the search for a free cluster starts
  std::map<uint64_t, std::weak_ptr<FatNode>> open;  // open files by their entry's offset
  uint64_t changes = 0;         // counts writes and FAT changes
  uint64_t listed_at = 0;       // the count the listings were read at
  std::map<uint32_t, std::shared_ptr<const FatListing>> listings;  // directories read, by cluster

  FatVolume() = default;
  FatVolume(const FatVolume&) = delete;
  FatVolume& operator=(const FatVolume&) = delete;
  ~FatVolume();
};

// Checks the medium of an image drive, mounting it when it is new: afterwards
// d.image is the volume on it. DOSERR_NOT_READY when the image is absent,
// DOSERR_GENERAL_FAILURE when it holds no FAT12/16 volume, DOSERR_READ_FAULT on
// a host read error.
int fat_medium(Drive& d);

// Ends a writing operation: writes the changed FAT sectors to every copy and
// takes the image's new time stamps as its own. Returns rc, or the error of
// writing the FAT when rc is DOS_OK.
int fat_finish(FatVolume& v, int rc);

// Reads bytes of the volume, offset from its first byte (zeros past the end of
// the image); DOSERR_READ_FAULT on a host error.
int fat_read_at(FatVolume& v, uint64_t offset, void* buf, size_t n);
// Writes bytes of the volume: DOSERR_WRITE_PROTECT, DOSERR_WRITE_FAULT.
int fat_write_at(FatVolume& v, uint64_t offset, const void* buf, size_t n);
// Writes n zero bytes.
int fat_zero_at(FatVolume& v, uint64_t offset, uint64_t n);

inline bool fat_cluster_ok(const FatVolume& v, uint32_t c) { return c >= 2 && c < v.g.clusters + 2; }
inline uint64_t fat_cluster_offset(const FatVolume& v, uint32_t c) {
  return (uint64_t{v.g.data_sector} + uint64_t{c - 2} * v.g.per_cluster) * v.g.sector;
}

// FAT entries, FAT12 values widened to FAT16's: FFF7 bad, FFF8 and up the end.
constexpr uint32_t kFatBad = 0xFFF7;
constexpr uint32_t kFatEnd = 0xFFFF;
inline bool fat_is_end(uint32_t value) { return value >= 0xFFF8; }
uint32_t fat_get(const FatVolume& v, uint32_t cluster);
void fat_set(FatVolume& v, uint32_t cluster, uint32_t value);

// The chain that begins at first, to its end mark. *sound is false when it
// breaks before (rule 4 of reading); out then holds the sound part. A first
// cluster of 0 is an empty, sound chain.
void fat_chain(const FatVolume& v, uint32_t first, std::vector<uint32_t>* out, bool* sound);
uint32_t fat_free_count(const FatVolume& v);
// Takes a free cluster, marked as the end of a chain; DOSERR_DISK_FULL when none.
int fat_take(FatVolume& v, uint32_t* cluster);
// Marks the clusters from index from of chain free.
void fat_release(FatVolume& v, const std::vector<uint32_t>& chain, size_t from);

// ---- directories (fat_dir.cpp) ----------------------------------------------

using FatSlot = std::array<uint8_t, 32>;

// A directory's slots as read.
struct FatDir {
  uint32_t cluster = 0;          // first cluster; 0 = the root
  std::vector<uint32_t> chain;   // a subdirectory's clusters
  std::vector<FatSlot> slots;
  bool sound = true;             // false: the chain broke, slots hold the sound part
};

int fat_read_dir(FatVolume& v, uint32_t cluster, FatDir* out);
uint64_t fat_slot_offset(const FatVolume& v, const FatDir& d, size_t slot);

// An entry a directory shows and the name it shows under.
struct FatItem {
  size_t slot;
  DosName name;
};

// The entries a directory shows, in order (rules 1 and 2 of reading); *label
// gets the slot of the root's label entry, or SIZE_MAX.
void fat_items(const FatDir& d, std::vector<FatItem>* out, size_t* label);

// A directory read and sorted out.
struct FatListing {
  FatDir dir;
  std::vector<FatItem> items;
  size_t label = SIZE_MAX;
};
// The directory at cluster (0: the root), read again only when the volume was
// written or its FAT changed since it was last read.
int fat_listing(FatVolume& v, uint32_t cluster, std::shared_ptr<const FatListing>* out);
DosEntry fat_entry_of(const FatItem& item, const FatSlot& e);
inline uint32_t fat_entry_cluster(const uint8_t* e) { return fat_get16(e + 26); }
inline uint32_t fat_entry_size(const uint8_t* e) { return fat_get32(e + 28); }
inline bool fat_entry_is_dir(const uint8_t* e) { return (e[11] & DOS_ATTR_DIRECTORY) != 0; }

// Where a canonical drive-relative path lies.
struct FatPlace {
  bool root = false;     // the path is "\"
  FatDir dir;            // the directory that holds, or would hold, the entry
  bool exists = false;
  size_t slot = 0;       // the entry's slot when it exists
  std::string name;      // the last component as given
  std::vector<uint32_t> passed;  // clusters of the directories on the way, the root (0) first
};

// Looks a path up. Errors: DOSERR_PATH_NOT_FOUND (a directory on the way is
// missing or a file), DOSERR_READ_FAULT (a directory on the way is damaged, or
// the name is not in the sound part of a damaged one).
int fat_lookup(FatVolume& v, const std::string& path, FatPlace* out);
// The first cluster of the directory a place names (0 for the root):
// DOSERR_PATH_NOT_FOUND for a file, DOSERR_READ_FAULT for a cluster out of range
// or one of a directory the path passes through.
int fat_enterable(const FatVolume& v, const FatPlace& p, uint32_t* cluster);

// A character a volume label may hold: 20h-7Eh, none of * ? / \ | . , ; : + = [ ] < > ".
bool fat_label_char_ok(unsigned char c);

// "Name.Ext" -> "NAME    EXT".
void fat_name11(const std::string& name, uint8_t out[11]);
uint8_t fat_lfn_checksum(const uint8_t name11[11]);
// A new entry: name, attributes, the current time, no cluster (rule 4).
FatSlot fat_new_entry(const uint8_t name11[11], uint8_t attr);
void fat_stamp(uint8_t* e);  // the current date and time

// Writes a slot to the image and into d.
int fat_put_slot(FatVolume& v, FatDir& d, size_t slot, const FatSlot& e);
// Finds n adjacent free slots for a new entry named name11, growing a
// subdirectory by a zeroed cluster when it has none; DOSERR_ACCESS_DENIED when
// the directory has no room (writing rules 3-5).
int fat_free_slots(FatVolume& v, FatDir& d, size_t n, const uint8_t name11[11], size_t* first);
// The first slot of the long name of the entry at slot (slot itself when none).
size_t fat_long_name_start(const FatDir& d, size_t slot);
// Marks the entry at slot and its long name deleted.
int fat_delete_slot(FatVolume& v, FatDir& d, size_t slot);

// ---- open files (fat_file.cpp) ----------------------------------------------

// Handle operations of the kind; see DriveOps.
int fat_op_open(Drive& d, const std::string& path, unsigned access, int disposition, unsigned attr,
                DosFileRef* f);
int fat_op_read(Drive& d, DosFileRef& f, void* buf, size_t count, size_t* done);
int fat_op_write(Drive& d, DosFileRef& f, const void* buf, size_t count, size_t* done);
int fat_op_seek(Drive& d, DosFileRef& f, int64_t offset, int origin, uint64_t* position);
int fat_op_truncate(Drive& d, DosFileRef& f);
int fat_op_commit(Drive& d, DosFileRef& f);
int fat_op_close(Drive& d, DosFileRef& f, bool written);
int fat_op_get_time(Drive& d, DosFileRef& f, uint16_t* time, uint16_t* date);
int fat_op_set_time(Drive& d, DosFileRef& f, uint16_t time, uint16_t date);

// True when the file whose entry lies at offset is open.
bool fat_is_open(FatVolume& v, uint64_t entry);
// An open file's entry moved to another slot.
void fat_entry_moved(FatVolume& v, uint64_t from, uint64_t to);
