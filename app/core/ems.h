// The expanded-memory store: a small heap of numbered blocks of 1 to 65,535 bytes
// kept in LIM expanded memory (platform/dos/ems_driver.h) and reached by mapping them
// into the page frame on demand. Used for the options record and the tag table,
// the search buffers and result list, and the Fill Floppies tables, when
// `ems_in_use` is set; otherwise those users take far-heap memory and the store is
// never started.
//
// The store owns two driver handles:
//   - the data handle, whose logical pages hold the blocks; it starts with 0 pages
//     and grows page by page (reallocate, 51h), and never shrinks;
//   - the table handle, whose pages hold the block descriptors, 1170 of 14 bytes a
//     page (16,380 bytes), at most 56 pages; it starts with 1 page.
// Block handle h is descriptor h % 1170 of table page h / 1170. Table pages are
// reached by mapping them into physical page 0.
//
// Descriptor, in expanded memory (all fields 16-bit little-endian):
//   | offset | size | used descriptor                  | free descriptor               |
//   |--------|------|----------------------------------|-------------------------------|
//   | 0      | 2    | id = h                           | FFFFh                         |
//   | 2      | 2    | block size in bytes              | 0 = empty slot, else the size |
//   |        |      |                                  | of a free fragment            |
//   | 4      | 8    | pages[4]: the data pages that    | pages[]: the pages that hold  |
//   |        |      | hold the block, in order         | the fragment, in order        |
//   | 12     | 2    | offset of the block in pages[0]  | offset of the fragment        |
//
// Rules:
//   1. A block or fragment covers bytes offset .. offset + size - 1 of the
//      concatenation of its pages; it spans ceil((offset + size) / 16384) <= 4 pages.
//   2. Every byte of every data page belongs to exactly one block or fragment.
//   3. No descriptor below the search hint is free; none at or above the highest
//      used mark has ever been used.
//   4. After every operation each data physical page shows exactly what the current
//      mapping records (the data page placed there, or nothing); descriptor access in
//      between puts physical page 0 back.
//
// All operations return 0, one of the store's error codes below, or the driver's
// status byte. Every operation except ems_free, ems_size, the map calls and
// ems_pop_context starts the store when it is not started (those have nothing to
// work on then, and give EMS_INVALID_HANDLE or EMS_CONTEXT_EMPTY at once).
//
// Contract for users: pointers from ems_map1/2/3 stay valid until the next map call,
// ems_pop_context or ems_release_all. A user pushes the context, allocates and maps
// its blocks (with any earlier block it still needs), works, frees its blocks and
// pops the context, which maps back what was mapped before.
#pragma once

#include <cstdint>

enum : int {
  EMS_INVALID_HANDLE = 208,
  EMS_NO_MEMORY = 209,       // not enough expanded memory, or handles cannot resize
  EMS_NO_DESCRIPTOR = 210,
  EMS_ZERO_SIZE = 211,
  EMS_CANNOT_MAP = 212,      // the blocks do not fit in the frame together
  EMS_CONTEXT_FULL = 213,
  EMS_CONTEXT_NO_MEMORY = 214,
  EMS_CONTEXT_EMPTY = 215,
};

inline constexpr int EMS_CONTEXT_DEPTH = 10;

// Free space in bytes: unallocated driver pages x 16384 plus all free fragments.
int ems_total_free(uint32_t* bytes);
// The largest block that can be had: 0xFFFF with at least 4 unallocated driver
// pages, else unallocated pages x 16384, or the largest free fragment when bigger.
int ems_largest_free(uint16_t* bytes);
// A new block of `size` bytes (0 gives EMS_ZERO_SIZE); *handle gets its number.
int ems_alloc(uint16_t size, uint16_t* handle);
// Frees a block; freeing the last block releases the whole store.
int ems_free(uint16_t handle);
int ems_size(uint16_t handle, uint16_t* size);
// Maps the blocks at the same time and gives a pointer to each (an error leaves
// the earlier mapping in place).
int ems_map1(uint16_t h1, void** p1);
int ems_map2(uint16_t h1, uint16_t h2, void** p1, void** p2);
int ems_map3(uint16_t h1, uint16_t h2, uint16_t h3, void** p1, void** p2, void** p3);
// Saves the mapping of the data pages (a far-heap buffer each; at most 10 deep).
int ems_push_context();
// Restores the latest saved mapping and drops it.
int ems_pop_context();
// Unmaps, frees both handles and the saved contexts; the store is not started
// afterwards. Returns 0 when it was not started.
int ems_release_all();

// For checks and tests: whether the store is started, and its two driver handles
// and page counts (zeros when not started).
struct EmsStoreInfo {
  bool started;
  uint16_t data_handle, table_handle;
  uint16_t data_pages, table_pages;
  uint16_t physical_pages;  // n, the data pages the frame can show at once
  int context_depth;
};
EmsStoreInfo ems_store_info();
