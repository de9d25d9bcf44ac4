// The emulated LIM 4.0 expanded-memory driver: the interrupt 67h functions the
// expanded-memory store uses, each returning the driver's status byte as AH would
// hold it (EMS_OK = 0). The driver is built from the machine profile
// (platform/dos/machine.h: ems_present, ems_pages, ems_frame_pages, ems_backfill_pages)
// on first use and again after ems_driver_reset.
//
// How the memory works. All logical pages of all handles live in one memfd of
// ems_pages x 16 KB; a handle's logical page k is some 16 KB slot of that file. The
// physical pages are one region of host memory reserved once with mmap; mapping
// logical page L of handle H into physical page p maps the file slot of (H, L) over
// p's 16 KB with MAP_SHARED | MAP_FIXED. So a write through a pointer into a
// physical page changes the logical page itself, and the data is there again when
// that page is mapped anywhere later. An unmapped physical page holds a private
// zero page: writes to it reach no logical page. Freed slots are punched out of the
// file, so a page handed out again reads as zeros.
//
// Segments. The program sees real-mode segments: the page frame starts at segment
// EMS_FRAME_SEGMENT (E000h) and physical page k of the frame is segment
// E000h + k x 400h; backfill pages (mappable conventional memory) lie from 4000h
// upwards and are numbered after the frame pages. The frame pages are contiguous in
// host memory, as in the PC's address space, so a pointer from ems_far_pointer may
// run on across the frame's pages. ems_far_pointer turns segment:offset into the
// host address.
//
// Handles: 255 (0 is the operating system's handle, always present with no pages).
//
// Partial page map (4F00h / 4F01h) save area, as this driver lays it out:
//   | offset    | size | field                                           |
//   |-----------|------|-------------------------------------------------|
//   | 0         | 2    | number of pages n                               |
//   | 2 + 6 i   | 2    | segment of page i                               |
//   | 4 + 6 i   | 2    | handle mapped there (FFFFh = unmapped)          |
//   | 6 + 6 i   | 2    | logical page mapped there                       |
// so its size is 2 + 6 n bytes (4F02h), n at most 42. Restoring an entry whose
// handle has since been freed or shrunk below that page leaves the page unmapped.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint8_t {
  EMS_OK = 0x00,
  EMS_ERR_INTERNAL = 0x80,        // software malfunction (also: driver absent)
  EMS_ERR_HARDWARE = 0x81,
  EMS_ERR_HANDLE = 0x83,          // invalid handle
  EMS_ERR_FUNCTION = 0x84,        // undefined function
  EMS_ERR_NO_HANDLES = 0x85,
  EMS_ERR_SAVE_RESTORE = 0x86,
  EMS_ERR_TOTAL_PAGES = 0x87,     // more pages than the driver has at all
  EMS_ERR_FREE_PAGES = 0x88,      // more pages than are unallocated
  EMS_ERR_ZERO_PAGES = 0x89,      // 43h asked for 0 pages
  EMS_ERR_LOGICAL_PAGE = 0x8A,
  EMS_ERR_PHYSICAL_PAGE = 0x8B,
  EMS_ERR_SUBFUNCTION = 0x8F,
  EMS_ERR_CORRUPT_MAP = 0xA3,     // a save area that is not a saved map
};

inline constexpr uint16_t EMS_PAGE_SIZE = 16384;
inline constexpr uint16_t EMS_FRAME_SEGMENT = 0xE000;
inline constexpr uint16_t EMS_PAGE_PARAGRAPHS = 0x400;
inline constexpr uint16_t EMS_UNMAP = 0xFFFF;  // logical page number that unmaps
inline constexpr uint16_t EMS_MAX_PARTIAL_PAGES = 42;

struct EmsMappable {  // one entry of the mappable physical address array
  uint16_t segment;
  uint16_t physical;
};

struct EmsMapEntry {  // one entry for map multiple (5000h)
  uint16_t logical;   // EMS_UNMAP unmaps the physical page
  uint16_t physical;
};

// Drops every handle and mapping and forgets the driver; the next call builds it
// again from the machine profile. Pointers into the old frame become invalid.
void ems_driver_reset();

// The 8 bytes at offset 10 of the interrupt 67h handler's segment: "EMMXXXX0" when
// the driver is present. Returns how many bytes were written to name: 8, or 0 when
// no driver is installed.
size_t ems_device_name(char name[8]);

// 40h: status.
uint8_t ems_get_status();
// 41h: segment of the page frame.
uint8_t ems_get_page_frame(uint16_t* segment);
// 42h: unallocated and total logical pages.
uint8_t ems_get_page_counts(uint16_t* unallocated, uint16_t* total);
// 43h: a new handle with `pages` pages; 0 pages gives EMS_ERR_ZERO_PAGES.
uint8_t ems_allocate_pages(uint16_t pages, uint16_t* handle);
// 44h: maps one logical page (EMS_UNMAP unmaps) into a physical page.
uint8_t ems_map_page(uint8_t physical, uint16_t logical, uint16_t handle);
// 45h: frees the handle and its pages; physical pages that showed them are unmapped.
// Handle 0 only loses its pages.
uint8_t ems_deallocate_pages(uint16_t handle);
// 46h: version, BCD (40h for 4.0).
uint8_t ems_get_version(uint8_t* version);
// 4Bh: number of open handles (handle 0 included).
uint8_t ems_get_handle_count(uint16_t* count);
// 4Ch: pages owned by a handle.
uint8_t ems_get_handle_pages(uint16_t handle, uint16_t* pages);
// 4F00h: saves the mapping of the listed physical pages (by segment) into save,
// which must hold the size 4F02h gives for count pages.
uint8_t ems_get_partial_map(const uint16_t* segments, uint16_t count, uint8_t* save);
// 4F01h: restores a mapping saved by 4F00h.
uint8_t ems_set_partial_map(const uint8_t* save);
// 4F02h: size in bytes of the save area for `pages` physical pages.
uint8_t ems_get_partial_map_size(uint16_t pages, uint8_t* size);
// 5000h: maps several logical pages of one handle by physical page number. Every
// entry is checked before any is mapped, so a failing call changes nothing.
uint8_t ems_map_multiple(uint16_t handle, const EmsMapEntry* entries, uint16_t count);
// 51h: resizes a handle to *pages pages (0 allowed); *pages gets the size the handle
// has afterwards. Physical pages that showed dropped pages are unmapped.
uint8_t ems_reallocate_pages(uint16_t handle, uint16_t* pages);
// 5800h: the mappable physical address array, in ascending segment order: copies at
// most max entries and gives the full number in *count.
uint8_t ems_get_mappable_array(EmsMappable* out, uint16_t max, uint16_t* count);
// 5801h: number of mappable physical pages.
uint8_t ems_get_mappable_count(uint16_t* count);

// Host address of segment:offset inside the mappable pages; null when the address
// is not in a mappable page or the driver is absent.
void* ems_far_pointer(uint16_t segment, uint16_t offset);
