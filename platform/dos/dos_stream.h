// Buffered streams over DOS handles for the program's text files (lists,
// reports, logs), in the manner of C's stdio: open, gets, puts, printf, read,
// write, seek, close.
//
// Modes: "r", "w", "a", "r+", "w+", "a+", each optionally followed by 't'
// (text, the default) or 'b' (binary). A text stream writes LF as CR LF and reads
// CR LF (or a lone LF) as LF; Ctrl-Z ends the text. Opening a text stream for
// appending drops a Ctrl-Z that ends the file, so that appended lines stay
// readable. Positions (tell / seek) are byte offsets in the file.
//
// Rules:
//   1. Every call that fails records the DOS error in the stream
//      (dos_stream_error); a failed write is not retried by later calls.
//   2. Pending output reaches the file on flush, seek, reading, and close; close
//      reports an error of the last flush.
#pragma once

#include <cstddef>
#include <cstdint>

struct DosStream;

// Bytes a stream reads or writes at a time (one system call each).
inline constexpr size_t DOS_STREAM_BUFFER = 32768;

// Opens a stream; null on failure with the DOS error in *error (may be null).
DosStream* dos_stream_open(const char* path, const char* mode, int* error);
// Flushes, closes the handle and frees the stream. Returns a DOS error.
int dos_stream_close(DosStream* s);

// Reads a line as fgets does: at most size - 1 bytes, up to and including the
// line end; buf is NUL-terminated. Null at end of file (or on an error) when
// nothing was read.
// Requires: size >= 2.
char* dos_stream_gets(char* buf, size_t size, DosStream* s);
// Reads a line as dos_stream_gets does, and passes over the rest of a line longer
// than the buffer, so that its tail is never read as a line of its own. False at
// the end of the file.
// Requires: size >= 2.
bool dos_stream_get_line(char* buf, size_t size, DosStream* s);
// Next byte, or -1 at end of file or on an error.
int dos_stream_getc(DosStream* s);
// Writes a string; returns a DOS error.
int dos_stream_puts(const char* text, DosStream* s);
// Formatted output; returns the number of bytes formatted, -1 on failure.
int dos_stream_printf(DosStream* s, const char* format, ...) __attribute__((format(printf, 2, 3)));

size_t dos_stream_read(void* buf, size_t count, DosStream* s);
size_t dos_stream_write(const void* buf, size_t count, DosStream* s);

int dos_stream_seek(DosStream* s, int32_t offset, int origin);  // DOS_SEEK_* origins
uint32_t dos_stream_tell(DosStream* s);
int dos_stream_flush(DosStream* s);
bool dos_stream_eof(const DosStream* s);
int dos_stream_error(const DosStream* s);  // 0 when no call failed
// The DOS handle under the stream (for dos_get_ftime and the like).
int dos_stream_handle(const DosStream* s);
