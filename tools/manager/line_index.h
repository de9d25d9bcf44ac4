// The line index of the text viewer: where each line of a text file starts, how
// many bytes of text it has and how many columns it takes on the screen. It is
// built in one pass over the file's bytes (fed in blocks of any size) and kept in
// blocks of nodes taken from the far heap, so that the viewer holds no more of
// the file than a line at a time and re-reads any page with one seek.
//
// Lines (the file is read in binary):
//  1. A line is the bytes up to and including a line feed, but at most
//     LINE_MAX_BYTES bytes; the rest of a longer line goes on as the next line.
//  2. A line that is a line feed alone is not indexed (not shown). A DOS blank
//     line (carriage return and line feed) is.
//  3. A line's text is its bytes without the line feed and without a carriage
//     return that ends them.
//  4. The text of the file ends at its first Ctrl-Z (1Ah), as DOS's own text
//     readers end it: nothing from there on is indexed, so the Ctrl-Z padding
//     that file transfers leave at the end of a list is never shown.
//  5. Columns: a tab goes on to the next multiple of LINE_TAB_STOP; every other
//     byte takes one column (control bytes show as their CP437 characters).
//  6. Memory: nodes come in blocks of LINE_BLOCK_NODES from the far heap
//     (platform/dos/machine.h). When a block cannot be had, or fewer than
//     LINE_MIN_FREE bytes would stay free with it, the index is partial: the
//     lines indexed so far stay and nothing more is taken.
//  7. Offsets stay below 2^31 (the DOS seek limit); the rest of a larger file is
//     left out as in rule 6.
//
// Node (LineNode, 8 bytes):
//
//   | Offset | Size | Content                                          |
//   |--------|------|--------------------------------------------------|
//   | 0      | 4    | u32 file offset of the line's first byte         |
//   | 4      | 2    | u16 bytes of its text (rule 3), 0 to 540          |
//   | 6      | 2    | u16 columns its text takes (rule 5)               |
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum : int {
  LINE_MAX_BYTES = 540,
  LINE_BUFFER_SIZE = LINE_MAX_BYTES + 1,
  LINE_TAB_STOP = 8,
  LINE_BLOCK_NODES = 512,
  LINE_MIN_FREE = 20000,
};

struct LineNode {
  uint32_t offset;
  uint16_t bytes;
  uint16_t width;
};
static_assert(sizeof(LineNode) == 8);

struct LineIndex {
  std::vector<LineNode*> blocks;  // far-heap blocks of LINE_BLOCK_NODES nodes
  uint32_t count = 0;             // lines indexed
  uint16_t longest = 0;           // the widest line's columns
  bool partial = false;           // rule 6 or 7 stopped the index
  bool stopped = false;           // takes no more bytes (Ctrl-Z, or partial)
  // The pass: the next byte's offset and the line it is in.
  uint32_t pos = 0;
  uint32_t start = 0;
  uint16_t taken = 0;             // bytes of the open line so far
  uint16_t width = 0;
  bool cr_last = false;
};

// Feeds the next bytes of the file. Returns false once the index takes no more
// (rule 4, 6 or 7); the rest need not be fed.
bool line_index_feed(LineIndex* index, const char* bytes, size_t count);
// Ends the pass: a last line without a line feed is indexed.
void line_index_finish(LineIndex* index);
// Gives the blocks back and empties the index.
void line_index_free(LineIndex* index);

// Line i (from 0), or nullptr when there is none.
const LineNode* line_index_node(const LineIndex* index, uint32_t i);

// The columns of text, from `first` (a column of the text), laid out for the
// screen: tabs become blanks up to their stop. Writes at most `count` cells into
// out and returns how many it wrote.
int line_layout(const char* text, int bytes, int first, int count, uint8_t* out);
// The column at which byte `at` of the text starts.
int line_column(const char* text, int bytes, int at);
