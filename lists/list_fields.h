// Small text helpers shared by the list readers and the list conversion: the
// bounded column and token functions of fixed line buffers, and the field tests
// and rewrites of list entries (name test, date test, date and size rewrites,
// word wrapping).
//
// Every function here works on NUL-terminated text inside the buffer it is given
// and never writes past the size it is told; columns count from 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// ---- Columns and tokens ----

// The character at column col of text, or '\0' when the text is shorter.
char char_at(std::string_view text, size_t col);
// Compares like strncmp over views: characters past a view's end count as '\0'.
int bounded_ncmp(std::string_view a, size_t a_col, std::string_view b, size_t b_col, size_t n);
// True when text from column col starts with prefix (exact case, or ignoring case).
bool starts_at(std::string_view text, size_t col, std::string_view prefix);
bool starts_at_nocase(std::string_view text, size_t col, std::string_view prefix);
// True when needle occurs in text (exact case, or ignoring case).
bool contains(std::string_view text, std::string_view needle);
bool contains_nocase(std::string_view text, std::string_view needle);
// Position of needle in text ignoring case, or npos.
size_t find_nocase(std::string_view text, std::string_view needle);

// Up to max_tokens whitespace-separated tokens (space, tab, CR, LF, FF, VT) of text.
// Returns the number found (at most max_tokens).
struct Token {
  size_t pos;  // column of the token's first character
  std::string_view text;
};
int split_tokens(std::string_view text, Token* tokens, int max_tokens);

// Columns from..to (inclusive) of text into out, cut at the text's end and at
// out_size - 1 characters. An absent field (to < from) gives "".
void cut_field(std::string_view text, int from, int to, char* out, size_t out_size);
// Removes trailing spaces / leading spaces of a NUL-terminated string in place.
void trim_right(char* text);
void trim_left(char* text);
bool is_blank(std::string_view text);  // only spaces (or empty)

// Reads a decimal number as atol does (leading blanks, an optional sign, digits
// up to the first other character); the value wraps modulo 2^32 like a DOS long
// read into an unsigned long.
uint32_t decimal_value(std::string_view text);

// ---- Field tests and rewrites of list entries ----

// 1 when the field holds a lower-case letter a-z or is not a file name; -1 when it
// is blank; 0 for a name. Spaces inside the field are moved to its end in place
// (the other characters close up), so " FOO .ZIP" becomes "FOO.ZIP  ".
int is_list_name(char* field);
// Character 0 is '0' or '1' and characters 1, 3, 4, 6 and 7 are digits (the
// separators are not tested).
bool looks_like_date(std::string_view text);
// Six characters yymmdd become mm-dd-yy in place. Requires: size >= 9.
void yymmdd_to_date(char* text, size_t size);
// "w.f" kilobytes become bytes: w * 1024, plus f * 1024 / 10 when f is not 0,
// written back left-justified as "%-7lu". Requires: size >= 11.
void kilobytes_to_bytes(char* text, size_t size);
// Deletes the first ',' of text.
void remove_comma(char* text);
// Joins the space-separated words of text by single spaces into out, starting at
// 1-based column start_column: before a word that would pass column 78 a line
// feed and start_column - 1 spaces are inserted. A word longer than
// 80 - start_column ends the wrapping (what was built so far is kept). The last
// word keeps whatever line end the text had. Returns the length written.
size_t wrap_words(int start_column, std::string_view text, char* out, size_t out_size);
