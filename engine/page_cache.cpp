// Page cache: pool of page buffers on a use list, pins, victims, write-back.
#include "engine/page_cache.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/dos/dos.h"

int pc_error = 0;

namespace {

struct PageBuffer {
  PageBuffer* newer = nullptr;  // towards the most recently used end
  PageBuffer* older = nullptr;  // towards the least recently used end
  uint16_t pins = 0;
  PageFile* file = nullptr;  // null: empty
  uint32_t page = 0xFFFFFFFFu;
  uint32_t page_size = 0;
  bool changed = false;
  bool checked = false;  // pc_set_checked
  bool removed = false;  // taken out of the pool (its memory goes with its block)
  uint8_t* data = nullptr;
};

// The buffers added at one time: one zero-filled block of their data (fresh
// memory, which the system hands out zeroed as it is first used) and their
// records.
struct BufferBlock {
  uint8_t* data = nullptr;
  std::unique_ptr<PageBuffer[]> buffers;
  size_t count = 0;
  BufferBlock() = default;
  BufferBlock(const BufferBlock&) = delete;
  BufferBlock& operator=(const BufferBlock&) = delete;
  ~BufferBlock() { std::free(data); }
};

}  // namespace

struct PagePool {
  size_t buffer_size = 0;
  int count = 0;
  PageBuffer* mru = nullptr;
  PageBuffer* lru = nullptr;
  // The blocks of the buffers (which buffer owns a data pointer is found from
  // its block); the buffers handed out last are looked at first (a page is
  // mostly released right after it was taken).
  std::vector<std::unique_ptr<BufferBlock>> blocks;
  std::array<PageBuffer*, 4> recent{};
  size_t recent_next = 0;
  PcWriteHook hook = nullptr;
  void* hook_context = nullptr;
};

struct PageFile {
  int handle = -1;
  PagePool* pool = nullptr;
  uint32_t page_size = 0;
  // Which buffer holds each page of the file (null: not cached), by page number.
  std::vector<PageBuffer*> cached;
};

namespace {

// Engine-wide lists used to check handles.
std::vector<PagePool*> g_pools;
std::vector<PageFile*> g_files;

bool pool_valid(const PagePool* p) {
  return p && std::find(g_pools.begin(), g_pools.end(), p) != g_pools.end();
}
// The file checked last, looked at first (an operation works on one file).
const PageFile* g_file_seen = nullptr;

bool file_valid(const PageFile* f) {
  if (!f) return false;
  if (f == g_file_seen) return true;
  if (std::find(g_files.begin(), g_files.end(), f) == g_files.end()) return false;
  g_file_seen = f;
  return true;
}

void unlink(PagePool* pool, PageBuffer* b) {
  if (b->newer) b->newer->older = b->older; else pool->mru = b->older;
  if (b->older) b->older->newer = b->newer; else pool->lru = b->newer;
  b->newer = b->older = nullptr;
}
void push_mru(PagePool* pool, PageBuffer* b) {
  b->older = pool->mru;
  b->newer = nullptr;
  if (pool->mru) pool->mru->newer = b; else pool->lru = b;
  pool->mru = b;
}
void push_lru(PagePool* pool, PageBuffer* b) {
  b->newer = pool->lru;
  b->older = nullptr;
  if (pool->lru) pool->lru->older = b; else pool->mru = b;
  pool->lru = b;
}
void touch(PagePool* pool, PageBuffer* b) {
  if (pool->mru == b) return;
  unlink(pool, b);
  push_mru(pool, b);
}

// A block of n buffers, or null when the memory cannot be had.
std::unique_ptr<BufferBlock> make_block(size_t size, size_t n) {
  std::unique_ptr<BufferBlock> block(new (std::nothrow) BufferBlock);
  if (!block) return nullptr;
  block->data = static_cast<uint8_t*>(std::calloc(n, size));
  block->buffers.reset(new (std::nothrow) PageBuffer[n]);
  if (!block->data || !block->buffers) return nullptr;
  block->count = n;
  for (size_t i = 0; i < n; ++i) block->buffers[i].data = block->data + i * size;
  return block;
}

void empty_buffer(PagePool*, PageBuffer* b) {
  if (b->file && b->page < b->file->cached.size()) b->file->cached[b->page] = nullptr;
  b->file = nullptr;
  b->page = 0xFFFFFFFFu;
  b->page_size = 0;
  b->changed = false;
}

// The byte offset of a page in its file; false when it lies past the 2 GB a
// file can hold (a page number read from a damaged file can be anything, and
// the product must not wrap round to a page that exists).
bool page_offset(uint32_t page, uint32_t page_size, uint32_t* pos) {
  const uint64_t at = uint64_t{page} * page_size;
  if (at > 0x7FFFFFFFu) return false;
  *pos = static_cast<uint32_t>(at);
  return true;
}

// Writes the buffer's page to its file. 1 or -1 (code 4).
int write_buffer(PagePool* pool, PageBuffer* b) {
  PageFile* f = b->file;
  if (pool->hook && pool->hook(pool->hook_context, f, b->page) != 0) {
    pc_error = PC_IO;
    return -1;
  }
  uint32_t pos = 0;
  size_t done = 0;
  if (!page_offset(b->page, b->page_size, &pos) || dos_write_at(f->handle, pos, b->data, b->page_size, &done) != DOS_OK ||
      done != b->page_size) {
    pc_error = PC_IO;
    return -1;
  }
  return 1;
}

// Takes a buffer for reuse: the least recently used unpinned buffer whose page
// could be written back. A failed write-back sets code 4 and the next buffer is
// tried; when none can be taken the code is 3, whatever failed on the way.
PageBuffer* take_victim(PagePool* pool) {
  for (PageBuffer* b = pool->lru; b; b = b->newer) {
    if (b->pins) continue;
    if (b->file && b->changed && write_buffer(pool, b) < 0) continue;  // stays changed
    empty_buffer(pool, b);
    return b;
  }
  pc_error = PC_ALL_PINNED;
  return nullptr;
}

PageBuffer* lookup(PagePool*, const PageFile* f, uint32_t page) {
  return page < f->cached.size() ? f->cached[page] : nullptr;
}

void note_recent(PagePool* pool, PageBuffer* b) {
  for (PageBuffer* r : pool->recent)
    if (r == b) return;
  pool->recent[pool->recent_next] = b;
  pool->recent_next = (pool->recent_next + 1) % pool->recent.size();
}

void assign(PagePool* pool, PageBuffer* b, PageFile* f, uint32_t page) {
  if (page >= f->cached.size())
    f->cached.resize(std::max<size_t>(static_cast<size_t>(page) + 1, f->cached.size() * 2), nullptr);
  b->file = f;
  b->page = page;
  b->page_size = f->page_size;
  b->changed = false;
  b->checked = false;
  b->pins = 1;
  f->cached[page] = b;
  touch(pool, b);
  note_recent(pool, b);
}

PageBuffer* buffer_of(const uint8_t* data, PagePool** pool_out) {
  for (PagePool* p : g_pools) {
    for (PageBuffer* r : p->recent)
      if (r && r->data == data) {
        *pool_out = p;
        return r;
      }
    const size_t size = p->buffer_size;
    for (const auto& block : p->blocks) {
      if (data < block->data || data >= block->data + block->count * size) continue;
      size_t off = static_cast<size_t>(data - block->data);
      if (off % size != 0) return nullptr;
      PageBuffer* b = &block->buffers[off / size];
      if (b->removed) return nullptr;
      *pool_out = p;
      return b;
    }
  }
  return nullptr;
}

void free_buffer(PagePool* pool, PageBuffer* b) {
  for (PageBuffer*& r : pool->recent)
    if (r == b) r = nullptr;
  empty_buffer(pool, b);
  unlink(pool, b);
  b->removed = true;
  pool->count--;
}

}  // namespace

PagePool* pc_create_pool(size_t buffer_size, int count) {
  pc_error = PC_OK;
  auto* pool = new (std::nothrow) PagePool;
  if (!pool || buffer_size == 0 || count < 0) {
    delete pool;
    pc_error = PC_NO_MEMORY;
    return nullptr;
  }
  pool->buffer_size = buffer_size;
  g_pools.push_back(pool);
  if (pc_add_buffers(pool, count) != count) {
    pc_destroy_pool(pool);
    pc_error = PC_NO_MEMORY;
    return nullptr;
  }
  pc_error = PC_OK;
  return pool;
}

int pc_destroy_pool(PagePool* pool) {
  pc_error = PC_OK;
  if (!pool_valid(pool)) {
    pc_error = PC_BAD_POOL;
    return -1;
  }
  int result = 1;
  for (PageBuffer* b = pool->lru; b; b = b->newer)
    if (b->file && b->changed && write_buffer(pool, b) < 0) result = -1;
  while (pool->lru) free_buffer(pool, pool->lru);
  // Files still attached to the pool lose their pool; detaching them later only
  // closes them.
  for (PageFile* f : g_files)
    if (f->pool == pool) f->pool = nullptr;
  g_pools.erase(std::find(g_pools.begin(), g_pools.end(), pool));
  delete pool;
  if (result < 0) pc_error = PC_IO;
  return result;
}

int pc_add_buffers(PagePool* pool, int n) {
  pc_error = PC_OK;
  if (!pool_valid(pool)) {
    pc_error = PC_BAD_POOL;
    return -1;
  }
  if (n <= 0) return 0;
  // All in one block; when that memory cannot be had, one at a time until none can.
  std::unique_ptr<BufferBlock> block = make_block(pool->buffer_size, static_cast<size_t>(n));
  int added = 0;
  auto take = [&](std::unique_ptr<BufferBlock> b) {
    for (size_t i = 0; i < b->count; ++i) {
      push_lru(pool, &b->buffers[i]);
      pool->count++;
      ++added;
    }
    pool->blocks.push_back(std::move(b));
  };
  if (block) {
    take(std::move(block));
    return added;
  }
  while (added < n) {
    std::unique_ptr<BufferBlock> one = make_block(pool->buffer_size, 1);
    if (!one) {
      pc_error = PC_NO_MEMORY;
      break;
    }
    take(std::move(one));
  }
  return added;
}

int pc_remove_buffers(PagePool* pool, int n) {
  pc_error = PC_OK;
  if (!pool_valid(pool)) {
    pc_error = PC_BAD_POOL;
    return -1;
  }
  int removed = 0;
  while (removed < n) {
    PageBuffer* b = take_victim(pool);
    if (!b) break;
    free_buffer(pool, b);
    ++removed;
  }
  if (removed == n) pc_error = PC_OK;
  return removed;
}

int pc_buffer_count(const PagePool* pool) { return pool_valid(pool) ? pool->count : 0; }
size_t pc_buffer_size(const PagePool* pool) { return pool_valid(pool) ? pool->buffer_size : 0; }

PageFile* pc_attach(const char* path, PagePool* pool) {
  pc_error = PC_OK;
  if (!pool_valid(pool)) {
    pc_error = PC_BAD_POOL;
    return nullptr;
  }
  int h = -1;
  if (dos_open(path, DOS_READWRITE, &h) != DOS_OK) {
    pc_error = PC_IO;
    return nullptr;
  }
  uint8_t two[2] = {0, 0};
  size_t done = 0;
  if (dos_seek(h, 0, DOS_SEEK_SET, nullptr) != DOS_OK || dos_read(h, two, 2, &done) != DOS_OK ||
      done != 2) {
    dos_close(h);
    pc_error = PC_IO;
    return nullptr;
  }
  uint32_t p = two[0] | (two[1] << 8);
  if (p > pool->buffer_size) {
    dos_close(h);
    pc_error = PC_PAGE_TOO_LARGE;
    return nullptr;
  }
  auto* f = new (std::nothrow) PageFile;
  if (!f) {
    dos_close(h);
    pc_error = PC_NO_MEMORY;
    return nullptr;
  }
  f->handle = h;
  f->pool = pool;
  f->page_size = p;
  g_files.push_back(f);
  return f;
}

int pc_detach(PageFile* f) {
  pc_error = PC_OK;
  if (!file_valid(f)) {
    pc_error = PC_BAD_FILE;
    return -1;
  }
  int result = 1;
  PagePool* pool = f->pool;
  if (pool && pc_flush(f) < 0) {
    result = -1;
  } else if (pool) {
    for (PageBuffer* b = pool->lru; b; b = b->newer) {
      if (b->file != f) continue;
      if (b->pins) {
        pc_error = PC_PINNED_AT_CLOSE;
        result = -1;
      } else {
        empty_buffer(pool, b);
      }
    }
  }
  // Buffers still holding pages of the file (after a failure) are emptied so that
  // no buffer refers to a closed file; their pins are dropped with them.
  if (pool)
    for (PageBuffer* b = pool->lru; b; b = b->newer)
      if (b->file == f) {
        b->pins = 0;
        empty_buffer(pool, b);
      }
  dos_close(f->handle);
  g_files.erase(std::find(g_files.begin(), g_files.end(), f));
  if (g_file_seen == f) g_file_seen = nullptr;
  delete f;
  return result;
}

uint32_t pc_page_size(const PageFile* f) { return file_valid(f) ? f->page_size : 0; }

uint8_t* pc_get_page(PageFile* f, uint32_t page) {
  pc_error = PC_OK;
  if (!file_valid(f) || !f->pool) {
    pc_error = PC_BAD_FILE;
    return nullptr;
  }
  PagePool* pool = f->pool;
  if (PageBuffer* b = lookup(pool, f, page)) {
    b->pins++;
    touch(pool, b);
    note_recent(pool, b);
    return b->data;
  }
  PageBuffer* b = take_victim(pool);
  if (!b) return nullptr;
  uint32_t pos = 0;
  size_t done = 0;
  if (!page_offset(page, f->page_size, &pos) || dos_read_at(f->handle, pos, b->data, f->page_size, &done) != DOS_OK ||
      done != f->page_size) {
    pc_error = PC_IO;
    return nullptr;
  }
  assign(pool, b, f, page);
  return b->data;
}

uint8_t* pc_new_page(PageFile* f, uint32_t page) {
  pc_error = PC_OK;
  if (!file_valid(f) || !f->pool) {
    pc_error = PC_BAD_FILE;
    return nullptr;
  }
  PagePool* pool = f->pool;
  uint32_t pos = 0;
  if (!page_offset(page, f->page_size, &pos)) {
    pc_error = PC_IO;
    return nullptr;
  }
  PageBuffer* b = lookup(pool, f, page);
  if (b) {
    // The page is cached already: reuse its buffer (rule 2) unless it is in use.
    if (b->pins) {
      pc_error = PC_ALL_PINNED;
      return nullptr;
    }
    empty_buffer(pool, b);
  } else {
    b = take_victim(pool);
    if (!b) return nullptr;
  }
  assign(pool, b, f, page);
  std::memset(b->data, 0, pool->buffer_size);
  return b->data;
}

int pc_release(uint8_t* data, bool write_now) {
  pc_error = PC_OK;
  PagePool* pool = nullptr;
  PageBuffer* b = data ? buffer_of(data, &pool) : nullptr;
  if (!b || !b->file) {
    pc_error = PC_BAD_POOL;
    return -1;
  }
  if (b->pins) b->pins--;
  touch(pool, b);
  if (write_now) {
    if (write_buffer(pool, b) < 0) return -1;
    b->changed = false;
  } else {
    b->changed = true;
  }
  return 1;
}

int pc_release_unchanged(uint8_t* data) {
  pc_error = PC_OK;
  PagePool* pool = nullptr;
  PageBuffer* b = data ? buffer_of(data, &pool) : nullptr;
  if (!b || !b->file) {
    pc_error = PC_BAD_POOL;
    return -1;
  }
  if (b->pins) b->pins--;
  touch(pool, b);
  return 1;
}

int pc_flush(PageFile* f) {
  pc_error = PC_OK;
  if (!file_valid(f) || !f->pool) {
    pc_error = PC_BAD_FILE;
    return -1;
  }
  int result = 1;
  PagePool* pool = f->pool;
  for (PageBuffer* b = pool->lru; b; b = b->newer) {
    if (b->file != f || !b->changed) continue;
    if (write_buffer(pool, b) < 0) {
      result = -1;
      continue;
    }
    b->changed = false;
  }
  if (result < 0) pc_error = PC_IO;
  return result;
}

int pc_commit(PageFile* f) {
  pc_error = PC_OK;
  if (!file_valid(f)) {
    pc_error = PC_BAD_FILE;
    return -1;
  }
  if (dos_commit(f->handle) != DOS_OK) {
    pc_error = PC_IO;
    return -1;
  }
  return 1;
}

bool pc_checked(const uint8_t* data) {
  PagePool* pool = nullptr;
  PageBuffer* b = data ? buffer_of(data, &pool) : nullptr;
  return b && b->file && b->checked;
}

void pc_set_checked(const uint8_t* data, bool on) {
  PagePool* pool = nullptr;
  PageBuffer* b = data ? buffer_of(data, &pool) : nullptr;
  if (b && b->file) b->checked = on;
}

void pc_set_write_hook(PagePool* pool, PcWriteHook hook, void* context) {
  if (!pool_valid(pool)) return;
  pool->hook = hook;
  pool->hook_context = context;
}

int pc_pin_count(const PageFile* f, uint32_t page) {
  if (!file_valid(f) || !f->pool) return -1;
  PageBuffer* b = lookup(f->pool, f, page);
  return b ? b->pins : -1;
}

bool pc_is_changed(const PageFile* f, uint32_t page) {
  if (!file_valid(f) || !f->pool) return false;
  PageBuffer* b = lookup(f->pool, f, page);
  return b && b->changed;
}
