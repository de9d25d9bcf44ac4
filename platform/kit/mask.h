// Entry-field masks: what each position of an entry field accepts, and how a typed
// character is converted before it is stored. Pure functions; the form editor
// (platform/kit/form.h) is built on them.
//
// A mask has one character (or one set) per field position:
//
//   code  accepts
//   ----  -------------------------------------------------------------
//   #     a digit
//   9     a digit, "+", "-" or "."
//   %     a digit or a blank
//   *     any printable ASCII character (32 to 126)
//   ?     any character
//   A     a letter or a blank
//   L     a letter or a blank; stored in lower case
//   M     a letter or a blank; the first letter of a word is capitalised
//   U     a letter or a blank; stored in upper case
//   D     a digit, "-" or "/"
//   F     any character except '"' and *?;,=+<>|/[]      (path character)
//   V     as F, and also not ':', '.' or '\'             (volume-label character)
//   W     any character except '"' and ;,=+<>|/[]        (path with wildcards)
//   H     a hexadecimal digit
//   P, X  a letter, a digit or a blank
//   T     a digit, a blank, "(", ")" or "-"
//   Y     "Y", "N", "y" or "n"
//   <..>  exactly one of the characters listed (as in "<AaBb>", "<YNCP>")
//   [..]  any character not listed
//   !U!   (no position) what follows is converted to upper case; "!L!" lower
//         case. A '!' not followed by letters and a closing '!' is fixed.
//   else  a fixed character, shown in the field and skipped by the cursor
//
// Letters are the ASCII letters. An unterminated set runs to the end of the mask.
#pragma once

#include <cstddef>

// Upper bound on the positions of one mask (a field is at most one screen row).
constexpr int MASK_MAX_POSITIONS = 160;

enum MaskKind : unsigned char {
  MASK_CODE = 0,    // one of the code letters above, in `code`
  MASK_FIXED = 1,   // a fixed character, in `code`
  MASK_ONE_OF = 2,  // "<...>": set in set / set_len
  MASK_NONE_OF = 3, // "[...]": set in set / set_len
};

enum MaskCase : unsigned char { MASK_CASE_ASIS = 0, MASK_CASE_UPPER = 1, MASK_CASE_LOWER = 2 };

struct MaskPosition {
  MaskKind kind;
  char code;          // the code letter or the fixed character
  MaskCase force;     // a "!U!" / "!L!" directive in force at this position
  const char* set;    // points into the mask text (MASK_ONE_OF / MASK_NONE_OF)
  int set_len;
};

// Splits a mask into positions. Returns the number of positions (at most max;
// positions beyond max are dropped).
// Requires: mask is NUL-terminated; out holds max entries.
int mask_parse(const char* mask, MaskPosition* out, int max);

// Number of positions of a mask (the field's width).
int mask_width(const char* mask);

// True when the position is a fixed character (the cursor skips it).
bool mask_is_fixed(const MaskPosition& pos);

// True when the position accepts the character c (a CP437 byte, 1 to 255).
// Fixed positions accept nothing.
bool mask_accepts(const MaskPosition& pos, unsigned char c);

// The character to store for c at this position: the code's own conversion (U, L,
// M) or the directive's, then the field's conversion ('U' = upper case, else none).
// prev is the character stored just before this position (a blank at the start).
unsigned char mask_convert(const MaskPosition& pos, unsigned char c, unsigned char prev,
                           char field_conversion);
