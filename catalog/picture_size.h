// The picture size of a GIF or JPEG file, read from its header, as the text the
// catalogue keeps in a file's "user comment".
//
// GIF (little-endian):
//
//   | Off        | Size | Field                                                  |
//   |------------|------|--------------------------------------------------------|
//   | 0          | 3    | "GIF" (then the version, "87a" or "89a")               |
//   | 6          | 2    | width                                                  |
//   | 8          | 2    | height                                                 |
//   | 10         | 1    | flags: colours = 2 ^ ((flags AND 7) + 1)               |
//   | 13         | 3 x colours | the global colour table, taken as present       |
//   | 13 + 3 x c | 20   | the next block; "GIFL" at its bytes 3-6 is an          |
//   |            |      | application extension naming GIFLITE                   |
//
//   Text: "%u X %u X %lu" (width, height, colours), with lower-case x after a
//   GIFLITE block; "%s Missing GIF signature" (the base name) when the file does
//   not begin with "GIF" or is shorter than its 13-byte screen descriptor. The
//   colour table is skipped even when the flags say there is none, so a GIFLITE
//   block right after the screen descriptor of such a file is not seen.
//
// JPEG (big-endian): FFh D8h, then segments of a marker FFh xx and a length L
// that counts itself. The baseline frame header (marker C0h) holds the precision
// (1 byte), the height (2) and the width (2). Every other segment is passed over
// by its length. Text: "%d x %d" (width, height), or "Invalid JPEG format" when
// the file does not begin with FFh D8h, a marker does not begin with FFh, the file
// ends, a length is below 2, or the frame header gives a zero width or height.
// Other frame kinds (progressive C2h and the like) are not measured.
#pragma once

#include <cstddef>

#include "catalog/byte_source.h"

enum : int { PICTURE_TEXT_SIZE = 48 };

// From bytes: 1 when the text is a size, 0 when it is the missing-signature or
// invalid text. out always gets the text (cut to fit out_size).
int gif_size_of(const ByteSource& src, const char* base_name, char* out, size_t out_size);
int jpeg_size_of(const ByteSource& src, char* out, size_t out_size);

// The GIF file base_name + ".GIF" through the DOS layer. An unreadable file or a
// missing signature gives the missing-signature text, which also goes to the
// status line and the activity log. Returns as gif_size_of.
int gif_size_text(const char* base_name, char* out, size_t out_size);
// The JPEG file of that name through the DOS layer. A file that cannot be opened
// ends the program with exit code 68. Returns as jpeg_size_of.
int jpeg_size_text(const char* file_name, char* out, size_t out_size);
