// Buffered streams over DOS handles.
#include "platform/dos/dos_stream.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/dos/dos.h"

struct DosStream {
  int handle = -1;
  bool text = true;
  bool append = false;
  bool can_read = false;
  bool can_write = false;
  bool eof = false;
  int error = DOS_OK;
  uint32_t base = 0;   // file offset of buf[0]
  size_t pos = 0;      // reading: next byte in buf
  size_t len = 0;      // reading: bytes in buf; writing: pending bytes
  bool writing = false;
  // One buffer for reading and writing, made at open and not cleared: a file's
  // lines and a report's lines pass in DOS_STREAM_BUFFER-byte reads and writes.
  std::unique_ptr<uint8_t[]> buf;
  static constexpr size_t size = DOS_STREAM_BUFFER;
};

namespace {

int fail(DosStream* s, int rc) {
  if (rc != DOS_OK && s->error == DOS_OK) s->error = rc;
  return rc;
}

int flush_out(DosStream* s) {
  if (!s->writing || s->len == 0) return DOS_OK;
  size_t done = 0;
  int rc = dos_write(s->handle, s->buf.get(), s->len, &done);
  s->base += static_cast<uint32_t>(done);
  s->len = 0;
  if (rc == DOS_OK && done == 0) rc = DOSERR_DISK_FULL;
  return fail(s, rc);
}

// Switches the buffer to reading, writing out what is pending.
int to_reading(DosStream* s) {
  if (!s->writing) return DOS_OK;
  if (int rc = flush_out(s)) return rc;
  s->writing = false;
  s->pos = s->len = 0;
  return DOS_OK;
}

// Switches the buffer to writing: the host position goes to where the program
// believes it is (or to the end when appending).
int to_writing(DosStream* s) {
  if (s->writing) return DOS_OK;
  uint32_t at = s->base + static_cast<uint32_t>(s->pos);
  uint32_t pos = 0;
  int rc = s->append ? dos_seek(s->handle, 0, DOS_SEEK_END, &pos) : dos_seek(s->handle, static_cast<int32_t>(at), DOS_SEEK_SET, &pos);
  if (rc) return fail(s, rc);
  s->base = pos;
  s->pos = s->len = 0;
  s->writing = true;
  return DOS_OK;
}

bool refill(DosStream* s) {
  s->base += static_cast<uint32_t>(s->len);
  s->pos = s->len = 0;
  size_t done = 0;
  int rc = dos_read(s->handle, s->buf.get(), DosStream::size, &done);
  if (rc) {
    fail(s, rc);
    return false;
  }
  s->len = done;
  if (done == 0) s->eof = true;
  return done > 0;
}

int raw_getc(DosStream* s) {
  if (s->pos == s->len && !refill(s)) return -1;
  return s->buf[s->pos++];
}

int put_byte(DosStream* s, uint8_t c) {
  if (s->len == DosStream::size) {
    if (int rc = flush_out(s)) return rc;
  }
  s->buf[s->len++] = c;
  return DOS_OK;
}

}  // namespace

DosStream* dos_stream_open(const char* path, const char* mode, int* error) {
  int dummy = 0;
  int& err = error ? *error : dummy;
  err = DOS_OK;
  if (!mode || !*mode) {
    err = DOSERR_BAD_ACCESS_CODE;
    return nullptr;
  }
  auto s = std::make_unique<DosStream>();
  s->buf.reset(new (std::nothrow) uint8_t[DosStream::size]);
  if (!s->buf) {
    err = DOSERR_NO_MEMORY;
    return nullptr;
  }
  char kind = mode[0];
  bool plus = false;
  for (const char* m = mode + 1; *m; ++m) {
    if (*m == '+') plus = true;
    else if (*m == 'b') s->text = false;
    else if (*m == 't') s->text = true;
    else {
      err = DOSERR_BAD_ACCESS_CODE;
      return nullptr;
    }
  }
  int rc = DOS_OK;
  if (kind == 'r') {
    rc = dos_open(path, plus ? DOS_READWRITE : DOS_READ, &s->handle);
    s->can_read = true;
    s->can_write = plus;
  } else if (kind == 'w') {
    rc = dos_create(path, 0, 0, &s->handle);
    s->can_write = true;
    s->can_read = plus;
  } else if (kind == 'a') {
    rc = dos_open(path, DOS_READWRITE, &s->handle);
    if (rc == DOSERR_FILE_NOT_FOUND) rc = dos_create(path, 0, 0, &s->handle);
    s->can_write = true;
    s->can_read = plus;
    s->append = true;
    if (rc == DOS_OK && s->text) {
      // A text file that ends in Ctrl-Z gets its new lines before the marker's place.
      uint32_t end = 0;
      uint8_t last = 0;
      size_t done = 0;
      if (dos_seek(s->handle, -1, DOS_SEEK_END, &end) == DOS_OK && dos_read(s->handle, &last, 1, &done) == DOS_OK &&
          done == 1 && last == 0x1A) {
        dos_seek(s->handle, -1, DOS_SEEK_END, &end);
        dos_write(s->handle, "", 0, &done);
      }
      dos_seek(s->handle, 0, DOS_SEEK_SET, nullptr);
    }
  } else {
    err = DOSERR_BAD_ACCESS_CODE;
    return nullptr;
  }
  if (rc) {
    err = rc;
    return nullptr;
  }
  return s.release();
}

int dos_stream_close(DosStream* s) {
  if (!s) return DOSERR_BAD_HANDLE;
  int rc = flush_out(s);
  int rc2 = dos_close(s->handle);
  delete s;
  return rc ? rc : rc2;
}

int dos_stream_getc(DosStream* s) {
  if (!s->can_read) {
    fail(s, DOSERR_ACCESS_DENIED);
    return -1;
  }
  if (to_reading(s)) return -1;
  if (s->eof) return -1;
  int c = raw_getc(s);
  if (c < 0 || !s->text) return c;
  if (c == 0x1A) {
    --s->pos;  // stays at the marker
    s->eof = true;
    return -1;
  }
  if (c == '\r') {
    int next = raw_getc(s);
    if (next == '\n') return '\n';
    if (next >= 0) --s->pos;
    s->eof = false;
    return '\r';
  }
  return c;
}

char* dos_stream_gets(char* buf, size_t size, DosStream* s) {
  size_t n = 0;
  while (n + 1 < size) {
    // Plain bytes already in the buffer are copied in one run; the line end,
    // CR and the Ctrl-Z marker go through dos_stream_getc.
    if (s->can_read && !s->writing && !s->eof && s->pos < s->len) {
      const uint8_t* start = s->buf.get() + s->pos;
      size_t avail = std::min(s->len - s->pos, size - 1 - n), run = avail;
      if (!s->text) {
        if (const void* nl = std::memchr(start, '\n', avail)) run = static_cast<size_t>(static_cast<const uint8_t*>(nl) - start);
      } else {
        for (run = 0; run < avail; ++run) {
          uint8_t b = start[run];
          if (b == '\n' || b == '\r' || b == 0x1A) break;
        }
      }
      std::memcpy(buf + n, start, run);
      n += run;
      s->pos += run;
      if (n + 1 >= size) break;
    }
    int c = dos_stream_getc(s);
    if (c < 0) break;
    buf[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buf[n] = '\0';
  return n == 0 ? nullptr : buf;
}

size_t dos_stream_read(void* buf, size_t count, DosStream* s) {
  auto* out = static_cast<uint8_t*>(buf);
  size_t n = 0;
  while (n < count) {
    int c = dos_stream_getc(s);
    if (c < 0) break;
    out[n++] = static_cast<uint8_t>(c);
  }
  return n;
}

size_t dos_stream_write(const void* buf, size_t count, DosStream* s) {
  if (!s->can_write) {
    fail(s, DOSERR_ACCESS_DENIED);
    return 0;
  }
  if (s->error || to_writing(s)) return 0;
  const auto* in = static_cast<const uint8_t*>(buf);
  size_t i = 0;
  while (i < count) {
    // The bytes up to the next line end (all of them in binary mode) go in as
    // one run; a line end in text mode becomes CR LF.
    size_t run = count - i;
    if (s->text) {
      if (const void* nl = std::memchr(in + i, '\n', run)) run = static_cast<size_t>(static_cast<const uint8_t*>(nl) - (in + i));
    }
    while (run > 0) {
      if (s->len == DosStream::size && flush_out(s)) return i;
      const size_t n = std::min(run, DosStream::size - s->len);
      std::memcpy(s->buf.get() + s->len, in + i, n);
      s->len += n;
      i += n;
      run -= n;
    }
    if (i < count) {
      if (put_byte(s, '\r') || put_byte(s, '\n')) return i;
      ++i;
    }
  }
  return count;
}

int dos_stream_puts(const char* text, DosStream* s) {
  size_t n = std::strlen(text);
  if (dos_stream_write(text, n, s) != n) return s->error ? s->error : DOSERR_WRITE_FAULT;
  return DOS_OK;
}

int dos_stream_printf(DosStream* s, const char* format, ...) {
  char small[512];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(small, sizeof small, format, ap);
  va_end(ap);
  if (n < 0) return -1;
  if (static_cast<size_t>(n) < sizeof small) {
    return dos_stream_write(small, static_cast<size_t>(n), s) == static_cast<size_t>(n) ? n : -1;
  }
  std::vector<char> big(static_cast<size_t>(n) + 1);
  va_start(ap, format);
  std::vsnprintf(big.data(), big.size(), format, ap);
  va_end(ap);
  return dos_stream_write(big.data(), static_cast<size_t>(n), s) == static_cast<size_t>(n) ? n : -1;
}

int dos_stream_flush(DosStream* s) { return flush_out(s); }

int dos_stream_seek(DosStream* s, int32_t offset, int origin) {
  if (int rc = flush_out(s)) return rc;
  int64_t target = offset;
  if (origin == DOS_SEEK_CUR) {
    target += dos_stream_tell(s);
    origin = DOS_SEEK_SET;
  }
  if (target < 0 || target > INT32_MAX) return fail(s, DOSERR_SEEK);
  uint32_t pos = 0;
  if (int rc = dos_seek(s->handle, static_cast<int32_t>(target), origin, &pos)) return fail(s, rc);
  s->writing = false;
  s->base = pos;
  s->pos = s->len = 0;
  s->eof = false;
  return DOS_OK;
}

uint32_t dos_stream_tell(DosStream* s) {
  return s->writing ? s->base + static_cast<uint32_t>(s->len) : s->base + static_cast<uint32_t>(s->pos);
}

bool dos_stream_eof(const DosStream* s) { return s->eof; }

int dos_stream_error(const DosStream* s) { return s->error; }

int dos_stream_handle(const DosStream* s) { return s->handle; }

bool dos_stream_get_line(char* buf, size_t size, DosStream* s) {
  if (!dos_stream_gets(buf, size, s)) return false;
  const size_t n = std::strlen(buf);
  if (n > 0 && buf[n - 1] != '\n') {
    int c = 0;
    while ((c = dos_stream_getc(s)) != -1 && c != '\n') {
    }
  }
  return true;
}
