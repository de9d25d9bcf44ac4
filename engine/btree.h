// Index file: a B+-tree of variable-length keys in fixed-size pages, read and
// written through the page cache. Every entry is a key (bytes) plus a 32-bit
// record address; entries are ordered by the file's comparison function on the
// keys and then by the record address as a signed 32-bit number. Leaves hold all
// entries and are chained both ways; internal pages hold separators. Any number
// of cursors may be open on one file (found again by its path string), each with
// its own comparison function and position; a change made through one cursor
// keeps every other cursor (and every saved position) on its entry.
//
// All integers are little-endian. Page n lies at byte n * P. Link value 0 = none.
//
// Header (page 0; the rest of the page is zero):
//   | Offset | Size | Field                                                  |
//   |--------|------|--------------------------------------------------------|
//   | 0      | 2    | u16 page size P (37 .. buffer size)                    |
//   | 2      | 4    | root page (0 = empty tree)                             |
//   | 6      | 4    | highest page number ever allocated                     |
//   | 10     | 4    | first leaf                                             |
//   | 14     | 4    | last leaf                                              |
//   | 18     | 4    | head of the free-page list (0 = empty)                 |
//   | 22     | 2    | u16 height (0 empty, 1 = the root is a leaf)           |
//   | 24     | 2    | check word: XOR of the twelve u16 words at 0 .. 22     |
//
// Node page:
//   | Offset     | Size       | Field                                           |
//   |------------|------------|-------------------------------------------------|
//   | 0          | 4          | leftmost child; 0xFFFFFFFF marks a leaf         |
//   | 4          | 4          | previous page on the same level                 |
//   | 8          | 4          | next page on the same level                     |
//   | 12         | 2          | s16 entry count (-1: internal page, no child)   |
//   | 14         | 2          | u16 key heap start (P when no key)              |
//   | 16         | count * es | entry table (es = 8 leaf, 12 internal)          |
//   | ...        |            | free bytes (zero where a removal freed them)    |
//   | heap start | P - start  | key heap                                        |
// Leaf entry:     u16 key offset, u16 key length, u32 record address.
// Internal entry: u16 key offset, u16 key length, u32 record address, u32 child.
//
// Free page: bytes 0-3 are 0, bytes 4-7 hold the next free page.
//
// Rules (checked by engine/btree_check.h):
//   1. The header's check word matches; root, first and last leaf, free list head
//      and every link are 0 or at most the highest page.
//   2. All leaves are at depth height - 1; every level is a doubly linked list in
//      key order; the first and last leaf are the ends of the leaf level.
//   3. Entries are in strict entry order within a page and across a level.
//   4. Key bytes lie in the heap in entry order: entry 0's key starts at the heap
//      start, the last entry's key ends at P, with no gap. Adjacent entries that
//      carry the same offset and length (one shared copy) have equal keys.
//   5. Used size 16 + count * es + (P - heap start) is at most P.
//   6. The leftmost child holds every entry below separator 0; the child of
//      separator i holds the entries from separator i up to separator i + 1. A
//      separator is a lower bound of its child's subtree and above every entry of
//      the child before it.
//   7. The free list is acyclic and disjoint from the tree; every page from 1 to
//      the highest is either in the tree or on the free list.
//
// Comparison functions return exactly -1, 0 or 1. The built-in case-insensitive
// one maps a-z to A-Z (no other folding) and puts a shorter key with an equal
// prefix first. One database index file mixes key families: keys whose first byte
// is 0xFE or 0xFF belong to the free-space register and are compared byte-wise.
// So that a change made through a case-insensitive cursor never treats two
// different free-space keys as equal or misorders them, the built-in
// case-insensitive function compares two keys that both begin with 0xFE or 0xFF
// byte-wise (no other key begins with those bytes). Changes never place a
// separator by comparing keys of another family: separators go next to the page
// they follow on their level, and key copies are shared only between keys the
// working cursor's function calls equal.
//
// Changes and cursors. Insert, delete and replace never move the calling cursor
// to the entry they touch. Every cursor of the file, and every saved position,
// keeps standing on its entry while entries move: an entry shifted into a
// sibling, split off into a new page or merged into a neighbour takes its
// cursors along. A removed entry hands its cursors to the entry that followed it
// (after the last entry of the tree when there is none); so after a replace the
// cursors of the old entry stand on the entry that followed it, and a replace by
// an identical entry steps the calling cursor on when it stood there.
// Duplicate checks (duplicates not allowed) look at the neighbours of the
// insertion point, across the ends of the leaf too; a replace does not count the
// entry it replaces as a duplicate of the new one. Rejections (classes 17, 18,
// 19, 21, 23) change nothing.
//
// Results: 1 success, -1 failure (last error set), -2 before the first entry, -3
// after the last entry; finds return 2 (equal key found) or 3 (positioned on the
// next greater key). bt_create and bt_open return null on failure.
#pragma once

#include <cstddef>
#include <cstdint>

// Comparison function: -1 when A sorts first, 0 equal, 1 when B sorts first.
using BtCompare = int (*)(const void* a, int a_len, const void* b, int b_len);

int bt_compare_nocase(const void* a, int a_len, const void* b, int b_len);
int bt_compare_bytes(const void* a, int a_len, const void* b, int b_len);

struct BtFile;
struct BtCursor;

// Operation numbers (bt_error_op).
enum : uint16_t {
  BT_OP_INIT = 1, BT_OP_SHUTDOWN, BT_OP_CLOSE, BT_OP_CREATE, BT_OP_FLUSH, BT_OP_OPEN,
  BT_OP_FIRST, BT_OP_LAST, BT_OP_NEXT, BT_OP_PREV, BT_OP_CURRENT, BT_OP_KEY,
  BT_OP_KEY_LENGTH, BT_OP_INSERT, BT_OP_DELETE, BT_OP_REPLACE, BT_OP_FIND,
  BT_OP_FIND_EXACT, BT_OP_SAVE_POSITION, BT_OP_RESTORE_POSITION, BT_OP_BUFFER_COUNT,
  BT_OP_BUFFER_SIZE, BT_OP_ADD_BUFFERS, BT_OP_REMOVE_BUFFERS,
};

// Error classes (bt_error_class).
enum : uint16_t {
  BT_ERR_CREATE = 1,        // the file cannot be created
  BT_ERR_OPEN = 2,          // the file cannot be opened
  BT_ERR_NO_CACHE = 3,      // bt_init not called
  BT_ERR_CACHE = 4,         // cache exists already, or destroying it failed
  BT_ERR_MEMORY = 5,        // out of memory (also: fewer buffers than asked)
  BT_ERR_READ = 6,          // reading a page failed
  BT_ERR_ALLOCATE = 7,      // no page could be allocated
  BT_ERR_WRITE = 8,         // writing or releasing a changed page failed
  BT_ERR_RELEASE = 9,       // releasing an unchanged page failed
  BT_ERR_FLUSH = 10,        // flushing changed pages failed
  BT_ERR_DETACH = 11,       // detaching the file at close failed
  BT_ERR_CHECK_WORD = 12,   // header check word wrong
  BT_ERR_PAGE_SIZE = 13,    // page size larger than the cache buffer size
  BT_ERR_FILE = 14,         // the file handle is not open
  BT_ERR_CURSOR = 15,       // the cursor is not open
  BT_ERR_SLOT = 16,         // the cursor's slot lies outside its page
  BT_ERR_DUPLICATE = 17,    // duplicate key where duplicates are not allowed
  BT_ERR_EXISTS = 18,       // the entry (key and record address) already exists
  BT_ERR_EMPTY = 19,        // the tree is empty
  BT_ERR_STRUCTURE = 20,    // the structure is inconsistent (a link leads nowhere)
  BT_ERR_NOT_FOUND = 21,    // the entry to delete or replace does not exist
  BT_ERR_NO_SAVED = 22,     // no saved position to restore
  BT_ERR_KEY_LENGTH = 23,   // key longer than the limit, or a negative length
};

// Last error: operation, class, and the failing step inside the engine.
extern uint16_t bt_error_op;
extern uint16_t bt_error_class;
extern uint16_t bt_error_step;

// Creates the page cache: count 0 means 5, below 4 is raised to 4; size 0 or
// below 26 means 512. Class 4 when a cache exists, 5 when it cannot be made.
int bt_init(int buffer_count, int buffer_size);
// Closes every cursor (remembering the first failure) and destroys the cache.
int bt_shutdown();

// A new empty file (truncating) and a cursor on it. Page size 0 means 512, below
// 37 means 37; above the cache buffer size: class 13. Null compare: case-insensitive.
BtCursor* bt_create(const char* path, BtCompare compare, int page_size);
// A cursor on an existing file (shared with cursors opened by the same path).
BtCursor* bt_open(const char* path, BtCompare compare);
// Flushes, closes the cursor, detaches the file after its last cursor.
int bt_close(BtCursor* cursor);
// Writes the file's changed pages, then its header (check word recomputed).
int bt_flush(BtCursor* cursor);
// As bt_flush, then asks the disk to hold the file (class 10 when it cannot).
int bt_commit(BtCursor* cursor);

int bt_first(BtCursor* cursor, uint32_t* record);
int bt_last(BtCursor* cursor, uint32_t* record);
int bt_next(BtCursor* cursor, uint32_t* record);
int bt_prev(BtCursor* cursor, uint32_t* record);
// The record address at the cursor, or the cursor's state (-2 / -3).
int bt_current(BtCursor* cursor, uint32_t* record);
// Copies min(length, max) key bytes; a NUL follows only when the key is shorter
// than max. Returns 1 or the cursor's state.
int bt_key(BtCursor* cursor, void* buffer, int max);
int bt_key_length(BtCursor* cursor, int* length);
// bt_current and the key's first byte (0 for an empty key) in one look at the
// page. Returns 1, or the cursor's state.
int bt_current_first_byte(BtCursor* cursor, uint32_t* record, uint8_t* first);

// Longest key the file accepts: min(cache buffer size, P) - 28.
int bt_key_limit(BtCursor* cursor);

int bt_insert(BtCursor* cursor, const void* key, int length, uint32_t record, bool duplicates);
int bt_delete(BtCursor* cursor, const void* key, int length, uint32_t record);
int bt_replace(BtCursor* cursor, const void* old_key, int old_length, uint32_t old_record,
               const void* new_key, int new_length, uint32_t new_record, bool duplicates);

// Searches for (key, record 0): 2 when the entry found has an equal key, 3 when
// the cursor stands on the next greater key, -3 when nothing is greater.
int bt_find(BtCursor* cursor, const void* key, int length, uint32_t* record);
// bt_find, also giving the first key byte (0 for an empty key) of the entry it
// lands on when it returns 2 or 3.
int bt_find_first_byte(BtCursor* cursor, const void* key, int length, uint32_t* record, uint8_t* first);
// As bt_find for (key, *record): 2 only for that exact entry, else 3 or -3.
int bt_find_exact(BtCursor* cursor, const void* key, int length, uint32_t* record);

int bt_save_position(BtCursor* cursor);
int bt_restore_position(BtCursor* cursor, uint32_t* record);

int bt_buffer_count();
int bt_buffer_size();
int bt_add_buffers(int count);
int bt_remove_buffers(int count);

// For tests: turns off (and on again) the shortcuts the updates take on the page
// bytes where the general procedure decodes and encodes whole pages. Both ways
// leave the same bytes in the file and every cursor on the same entry.
void bt_set_shortcuts(bool on);

// For tests and tools: the file of a cursor, its page size, and the cursor's
// position (state 1, -2 or -3; page and slot when on an entry).
BtFile* bt_cursor_file(const BtCursor* cursor);
int bt_page_size(const BtCursor* cursor);
void bt_cursor_position(const BtCursor* cursor, int* state, uint32_t* page, int* slot);
