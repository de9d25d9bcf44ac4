// Page cache: one shared pool of fixed-size page buffers through which every
// index file is read and written. It keeps recently used pages, pins the pages an
// operation works on, writes changed pages back when their buffer is reused, when
// their file is flushed or detached and when the pool is destroyed, and writes
// selected pages through at once. Files are reached through the DOS layer only.
//
// Page n of a file with page size P occupies bytes n*P .. n*P+P-1 (32-bit
// arithmetic). The first two bytes of every attached file hold P (u16,
// little-endian); the index file puts its header there.
//
// Rules:
//   1. The pool's buffers sit on one use list, most recently used first; every
//      get, new, release and release-unchanged moves the buffer to the front.
//   2. A page of a file is held by at most one buffer.
//   3. A pinned buffer is never chosen as a victim. A changed buffer is emptied
//      only after its page was written; a failed write-back leaves it changed and
//      in place, and the next unpinned buffer is tried.
//   4. An empty buffer has file -1 and page -1 and is not changed.
#pragma once

#include <cstddef>
#include <cstdint>

struct PagePool;
struct PageFile;

// Last cache error (0 after success).
enum : int {
  PC_OK = 0,
  PC_BAD_POOL = 1,
  PC_NO_MEMORY = 2,
  PC_ALL_PINNED = 3,
  PC_IO = 4,
  PC_PINNED_AT_CLOSE = 6,
  PC_PAGE_TOO_LARGE = 7,
  PC_BAD_FILE = 8,
};
extern int pc_error;

// Creates a pool of count buffers of buffer_size bytes (zero-filled). When not all
// can be allocated, the ones made are freed and the result is null (code 2).
PagePool* pc_create_pool(size_t buffer_size, int count);
// Writes back every changed buffer (a failed write sets code 4 and the
// destruction goes on), then frees the buffers and the pool. 1 or -1.
int pc_destroy_pool(PagePool* pool);
// Adds up to n buffers at the least-recently-used end; returns the number added
// (code 2 when fewer than n could be made), -1 for a bad pool.
int pc_add_buffers(PagePool* pool, int n);
// Takes up to n buffers as victims and frees them; returns the number removed.
// (Buffers are made in blocks, one per call of pc_add_buffers; the memory of a
// removed buffer goes back with the pool.)
int pc_remove_buffers(PagePool* pool, int n);
int pc_buffer_count(const PagePool* pool);
size_t pc_buffer_size(const PagePool* pool);

// Opens the file (read/write, binary) and reads its page size from its first two
// bytes (code 4 when that fails; code 7 when it exceeds the buffer size).
PageFile* pc_attach(const char* path, PagePool* pool);
// Flushes the file, empties its buffers (each still pinned: code 6, result -1)
// and closes it. The handle is invalid afterwards, also after a failure.
int pc_detach(PageFile* file);
uint32_t pc_page_size(const PageFile* file);

// Pins page n and returns its data, reading it when it is not cached; null on
// failure (code 3 no buffer can be taken: all pinned, or the write-back of every
// unpinned one failed; 4 read failed; 8 bad file).
uint8_t* pc_get_page(PageFile* file, uint32_t page);
// Pins a buffer for page n without reading it; its data is zero-filled.
uint8_t* pc_new_page(PageFile* file, uint32_t page);
// Unpins; with write_now the page is written at once and its changed flag
// cleared (a failed write: code 4, result -1, flag unchanged), otherwise it is
// marked changed.
int pc_release(uint8_t* data, bool write_now);
// Unpins without touching the page's state.
int pc_release_unchanged(uint8_t* data);
// Writes every changed page of the file; each failure sets code 4 and makes the
// result -1, the others are still written.
int pc_flush(PageFile* file);
// Asks the disk to hold what was written to the file (code 4 when it cannot).
int pc_commit(PageFile* file);

// A mark the index file layer keeps with a cached page: it has checked the
// page's layout, and only changes that keep that layout were made since. The
// cache clears it whenever the buffer takes other bytes (a page read, a new
// page). pc_checked is false for data of no buffer.
bool pc_checked(const uint8_t* data);
void pc_set_checked(const uint8_t* data, bool on);

// Test hook: called before every page write of the pool; a non-zero result makes
// the write fail as an I/O error would. Null removes the hook.
using PcWriteHook = int (*)(void* context, const PageFile* file, uint32_t page);
void pc_set_write_hook(PagePool* pool, PcWriteHook hook, void* context);

// Inspection for tests and tools: whether page n of the file is cached, changed,
// and its pin count (-1 when not cached).
int pc_pin_count(const PageFile* file, uint32_t page);
bool pc_is_changed(const PageFile* file, uint32_t page);
