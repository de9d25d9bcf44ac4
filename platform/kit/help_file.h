// The help file QUARN.HLP: its byte layout, a defensive reader that works on the
// file's bytes in memory, and the writer the help compiler uses. The help window
// (platform/kit/help.h) shows what this module reads.
//
// Layout (binary; multi-byte numbers little-endian):
//
//   offset      size  field
//   ----------  ----  ------------------------------------------------------------
//   0           n     line 1: text beginning with "*I" (any case), ended by LF
//                     (CR LF as written); read with a limit of 79 characters
//   n + 36*k    2     index record k: category number
//               30    category name, NUL-terminated
//               4     file offset of the category's text
//   ...               the index ends at a record whose offset is FFFFFFFFh, or at
//                     the end of the file (a partial record counts as the end)
//   offset      ...   the category's text: lines ended by LF (CR LF as written),
//                     read with a limit of 79 characters (a longer line arrives
//                     as several); a line beginning "*P" starts a new page, a line
//                     beginning "*E" (or the end of the file) ends the category
//
// Inside a text line, ^name^ is a cross reference to the category of that name
// (compared without regard to case), shown without the carets; "^^" shows one
// caret. An unterminated reference runs to the end of its line.
//
// Bounds the reader applies to any input: line pieces of 79 characters; at most
// HELP_MAX_LINES lines and HELP_MAX_XREFS references per category; names of at
// most 29 characters (a 30th byte that is not NUL is cut off).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int HELP_LINE_LIMIT = 79;
constexpr int HELP_NAME_SIZE = 30;       // stored width of a name, NUL included
constexpr int HELP_RECORD_SIZE = 36;
constexpr uint32_t HELP_INDEX_END = 0xFFFFFFFFu;
constexpr int HELP_MAX_LINES = 4000;
constexpr int HELP_MAX_XREFS = 1000;

struct HelpIndexEntry {
  uint16_t number;
  char name[HELP_NAME_SIZE];
  uint32_t offset;
};

// A cross reference on a shown line: columns [col, col + len) of line `line` of
// the page, naming the category `name`.
struct HelpXref {
  int line;
  int col;
  int len;
  std::string name;
};

struct HelpPage {
  std::vector<std::string> lines;  // the text as shown (carets removed)
  std::vector<HelpXref> xrefs;     // in reading order
};

struct HelpText {
  std::vector<HelpPage> pages;     // at least one page once loaded
};

// Result codes of the reader.
enum : int {
  HELP_OK = 0,
  HELP_NOT_HELP_FILE = 1,  // line 1 does not begin with "*I"
  HELP_NOT_FOUND = 2,      // no such category in the index
  HELP_BAD_OFFSET = 3,     // the index points outside the file
};

// Reads the index. Returns HELP_OK or HELP_NOT_HELP_FILE.
int help_read_index(const uint8_t* data, size_t size, std::vector<HelpIndexEntry>* index);

// Finds a category by number (name == nullptr) or by name without regard to case.
// Returns the entry or nullptr.
const HelpIndexEntry* help_find(const std::vector<HelpIndexEntry>& index, int number,
                                const char* name);

// Reads the text at offset into pages. Returns HELP_OK or HELP_BAD_OFFSET.
int help_read_text(const uint8_t* data, size_t size, uint32_t offset, HelpText* text);

// Splits one stored line into what is shown and its cross references (appended to
// xrefs with the given line number).
std::string help_parse_line(const std::string& stored, int line, std::vector<HelpXref>* xrefs);

// One category for the writer: its stored lines, "*P" lines included.
struct HelpCategorySource {
  uint16_t number;
  std::string name;                // at most 29 characters
  std::vector<std::string> lines;  // each at most 79 characters
};

// Builds the bytes of a help file: the "*I" line, the index with its FFFFFFFFh
// record, then each category's lines and "*E", all lines ended by CR LF.
std::vector<uint8_t> help_write_file(const std::vector<HelpCategorySource>& categories);
