#include "tools/manager/line_index.h"

#include "platform/dos/machine.h"

namespace {

constexpr uint8_t kCtrlZ = 0x1A;
constexpr uint32_t kOffsetLimit = 0x7FFFFFFFu;

int next_column(int col, uint8_t c) { return c == '\t' ? (col / LINE_TAB_STOP + 1) * LINE_TAB_STOP : col + 1; }

// Stores the open line (its text `bytes` long, `width` columns). False when the
// index is full (rule 6).
bool add_line(LineIndex* x, uint16_t bytes, uint16_t width) {
  const uint32_t slot = x->count % LINE_BLOCK_NODES;
  if (slot == 0 && x->count / LINE_BLOCK_NODES == x->blocks.size()) {
    void* block = machine_far_alloc(sizeof(LineNode) * LINE_BLOCK_NODES);
    if (block && machine_free_conventional() < static_cast<uint32_t>(LINE_MIN_FREE)) {
      machine_far_free(block);
      block = nullptr;
    }
    if (!block) {
      x->partial = true;
      x->stopped = true;
      return false;
    }
    x->blocks.push_back(static_cast<LineNode*>(block));
  }
  x->blocks[x->count / LINE_BLOCK_NODES][slot] = LineNode{x->start, bytes, width};
  ++x->count;
  if (width > x->longest) x->longest = width;
  return true;
}

// Ends the open line with its bytes so far (the line feed, when there is one,
// not among them) and starts the next at `next`.
bool close_line(LineIndex* x, uint32_t next) {
  const uint16_t strip = x->cr_last ? 1 : 0;
  const bool ok = add_line(x, static_cast<uint16_t>(x->taken - strip), static_cast<uint16_t>(x->width - strip));
  x->start = next;
  x->taken = 0;
  x->width = 0;
  x->cr_last = false;
  return ok;
}

}  // namespace

bool line_index_feed(LineIndex* x, const char* bytes, size_t count) {
  for (size_t i = 0; i < count && !x->stopped; ++i) {
    const uint8_t c = static_cast<uint8_t>(bytes[i]);
    if (c == kCtrlZ) {
      if (x->taken > 0) close_line(x, x->pos);
      x->stopped = true;
      break;
    }
    if (x->pos >= kOffsetLimit) {
      x->partial = true;
      x->stopped = true;
      break;
    }
    ++x->pos;
    if (c == '\n') {
      if (x->taken == 0) {
        x->start = x->pos;  // a line feed alone is no line
        continue;
      }
      close_line(x, x->pos);
      continue;
    }
    ++x->taken;
    x->width = static_cast<uint16_t>(next_column(x->width, c));
    x->cr_last = c == '\r';
    if (x->taken == LINE_MAX_BYTES) {
      // A full line buffer: the line ends here and its rest is the next line.
      // When only its line feed follows, that is a line feed alone.
      close_line(x, x->pos);
    }
  }
  return !x->stopped;
}

void line_index_finish(LineIndex* x) {
  if (!x->stopped && x->taken > 0) close_line(x, x->pos);
  x->stopped = true;
}

void line_index_free(LineIndex* x) {
  for (LineNode* block : x->blocks) machine_far_free(block);
  *x = LineIndex{};
}

const LineNode* line_index_node(const LineIndex* x, uint32_t i) {
  if (i >= x->count) return nullptr;
  return &x->blocks[i / LINE_BLOCK_NODES][i % LINE_BLOCK_NODES];
}

int line_layout(const char* text, int bytes, int first, int count, uint8_t* out) {
  int col = 0, put = 0;
  for (int i = 0; i < bytes && put < count; ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    const int next = next_column(col, c);
    for (; col < next && put < count; ++col)
      if (col >= first) out[put++] = c == '\t' ? ' ' : c;
    col = next;
  }
  return put;
}

int line_column(const char* text, int bytes, int at) {
  int col = 0;
  for (int i = 0; i < bytes && i < at; ++i) col = next_column(col, static_cast<uint8_t>(text[i]));
  return col;
}
