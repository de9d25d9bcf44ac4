// The floppy filler's file list and the bounded search that picks the files of one
// disk, without screens or disks: what is shown and what is copied goes through the
// caller's hooks, so the search can be tested and timed on its own.
//
// File list: at most FILL_MAX_FILES entries of FILL_ENTRY_SIZE bytes, and a
// parallel array of 16-bit in-use marks (both in the caller's memory: the
// expanded-memory store or the far heap):
//
//   | offset | size | field       | meaning                                          |
//   |--------|------|-------------|--------------------------------------------------|
//   | 0      | 4    | size        | the file's size in bytes (little-endian)         |
//   | 4      | 4    | allocation  | the room it takes on the disk: size rounded up   |
//   |        |      |             | to whole clusters, at least one; 0 = chosen for  |
//   |        |      |             | (or copied to) the disk being filled             |
//   | 8      | 13   | name        | the 8.3 name, NUL-terminated                     |
//
//   in-use mark (2 bytes a file): 1 while the search has taken the file tentatively.
//
// Entries [0, pending) are the files not yet on a finished disk; the entries behind
// them are done and never touched again. Sorting (before every search) orders
// [0, pending) by allocation descending, then size descending, keeping the order of
// equal entries, so the chosen files (allocation 0) go last; the entries with a
// nonzero allocation at the front are the live range of a search.
//
// The search for one disk of capacity C with tolerance T (the unused room accepted):
//   - first file: from the first entry that fits C; the file that fills the disk to
//     C - T exactly is taken at once; otherwise the deeper search runs with the
//     room left; when it fails the next file of another allocation is tried, unless
//     a remainder of 0 was met;
//   - deeper search from entry p with room R: R = T succeeds; the smallest R seen
//     is kept as the best gap B; only the first entry after p that fits R is tried
//     (entries too big are passed over with every entry of their allocation): if
//     it leaves at most T it is taken, else the deeper search goes on from it with
//     what it leaves, and a failure there fails this level too.
// A search that fails makes its best gap the new tolerance and is run again (the
// estimate counts disks that way until the rest fits one disk). The tolerance of
// the estimate's first fill that succeeded is kept (saved) for the copying.
// A disk whose root directory has room for only so many entries (max_files) takes
// at most that many files: a search level that would take one more fails there,
// after counting its room toward the best gap, and the rest of the files counts
// as fitting on one disk only when it is that few.
#pragma once

#include <cstddef>
#include <cstdint>

enum : int {
  FILL_MAX_FILES = 500,
  FILL_ENTRY_SIZE = 21,
  FILL_FLAG_SIZE = 2,
  FILL_NAME_SIZE = 13,
  FILL_ENTRIES_BYTES = FILL_MAX_FILES * FILL_ENTRY_SIZE,  // 10,500
  FILL_FLAGS_BYTES = FILL_MAX_FILES * FILL_FLAG_SIZE,     // 1,000
};

inline constexpr uint32_t FILL_NO_GAP = 3000000;  // the best gap before a search

// pack_disk modes.
enum : int { FILL_ESTIMATE = 0, FILL_COPY = 1 };

struct FillList {
  uint8_t* entries = nullptr;  // FILL_ENTRIES_BYTES
  uint8_t* flags = nullptr;    // FILL_FLAGS_BYTES
  int count = 0;               // entries held
  int pending = 0;             // entries not yet on a finished disk
};

// The search state of one run of the filler.
struct FillSearch {
  uint32_t best = FILL_NO_GAP;  // B: the smallest room left seen by the search
  uint32_t tolerance = 0;       // T: the unused room accepted on a disk
  uint32_t saved = 0;           // S: the tolerance carried from the estimate to the copying
  bool saved_mark = false;      // S has been set by this estimate
  uint32_t total = 0;           // bytes of the files still to copy (pack_disk's total)
  int max_files = 0;            // files the disk's root directory takes; 0 = no limit
};

// What pack_disk shows and copies. Any function may be null. copy runs for each
// file of the disk in turn and returns 0 when it was copied; it may map the list
// elsewhere (the list's pointers are read again afterwards).
struct FillHooks {
  void* ctx = nullptr;
  void (*space_left)(void* ctx, uint32_t bytes, bool last_disk) = nullptr;
  void (*bytes_remaining)(void* ctx, uint32_t bytes) = nullptr;
  int (*copy)(void* ctx, FillList* list, int index) = nullptr;
};

// Fields of entry i.
uint32_t fill_size(const FillList& list, int i);
uint32_t fill_allocation(const FillList& list, int i);
void fill_set_allocation(FillList* list, int i, uint32_t allocation);
const char* fill_name(const FillList& list, int i);
bool fill_in_use(const FillList& list, int i);
void fill_set_in_use(FillList* list, int i, bool in_use);

// The room size takes with clusters of cluster bytes: whole clusters, at least one.
uint32_t fill_allocation_for(uint32_t size, uint32_t cluster);

// Appends a file (not in use, allocation for cluster); every entry is pending
// afterwards, so a list is built from empty. Returns false when the list is full.
bool fill_append(FillList* list, uint32_t size, uint32_t cluster, const char* name);
// Gives every pending entry its allocation for cluster again and takes it out of
// use (the estimate's choices and a failed disk's files become live again).
void fill_reallocate(FillList* list, uint32_t cluster);
// Sorts the pending entries (allocation descending, then size descending, stable).
void fill_sort(FillList* list);
// The number of pending entries with a nonzero allocation (after fill_sort: the
// live range).
int fill_live_count(const FillList& list);

// Packs one disk of capacity bytes. FILL_ESTIMATE: returns the number of disks the
// pending files need (0 when none fits); the files counted get allocation 0, which
// fill_reallocate undoes. FILL_COPY: chooses this disk's files and copies each
// through hooks->copy (allocation 0 and in use once copied); returns 1 when the
// disk was filled, 0 when no file fits or a copy failed.
int pack_disk(FillList* list, FillSearch* search, int mode, uint32_t capacity,
              const FillHooks* hooks);
