// Code page 437: the PC's character set, mapped to and from Unicode.
// Bytes 0-31 and 127 are the PC's display glyphs (smileys, arrows, the house),
// as a text screen shows them.
#pragma once

#include <cstddef>
#include <cstdint>

// Unicode code point shown for a CP437 byte.
char32_t cp437_to_unicode(uint8_t ch);
// The CP437 byte for a code point, or -1 when the set has none.
int cp437_from_unicode(char32_t cp);
// UTF-8 of a CP437 byte into out (at least 4 bytes); returns the length (1-3).
int cp437_to_utf8(uint8_t ch, char* out);
// Decodes one UTF-8 sequence at s (len bytes); returns its length (>= 1) and the
// code point in *cp (U+FFFD for a bad sequence, consuming one byte).
int utf8_decode(const char* s, size_t len, char32_t* cp);

// Stand-ins for terminals that cannot show a byte's Unicode character.
// The VT100 line-drawing character ('l' for a top-left corner, 'q' for a line,
// 'a' for a shade, '0' for a block ...) nearest to the byte's glyph, with double
// lines drawn single; 0 when the set has nothing like it.
char cp437_line_drawing(uint8_t ch);
// A printable ASCII character for the byte: itself below 128, '+' '-' '|' for
// frame pieces, '#' for shades and blocks, the plain letter for an accented one.
char cp437_to_ascii(uint8_t ch);
