// Fuzz target: the text viewer's line index over any bytes of a file. The first
// byte picks the size of the pieces the rest is fed in; fed in pieces or whole
// the index must be the same, and every line must lie inside the bytes, in
// order, within the line buffer, its columns matching its laid-out text.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/manager/line_index.h"

namespace {

std::vector<LineNode> nodes_of(const char* bytes, size_t size, size_t piece) {
  LineIndex x;
  for (size_t at = 0; at < size; at += piece)
    if (!line_index_feed(&x, bytes + at, size - at < piece ? size - at : piece)) break;
  line_index_finish(&x);
  std::vector<LineNode> out;
  for (uint32_t i = 0; i < x.count; ++i) out.push_back(*line_index_node(&x, i));
  uint16_t longest = 0;
  for (const LineNode& n : out) longest = n.width > longest ? n.width : longest;
  if (longest != x.longest || line_index_node(&x, x.count) != nullptr) __builtin_trap();
  line_index_free(&x);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = data[0] % 64 + 1;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const size_t n = size - 1;
  const std::vector<LineNode> whole = nodes_of(bytes, n, n + 1);
  const std::vector<LineNode> pieces = nodes_of(bytes, n, piece);
  if (whole.size() != pieces.size()) __builtin_trap();
  uint32_t next = 0;
  std::vector<uint8_t> cells(LINE_MAX_BYTES * LINE_TAB_STOP);
  for (size_t i = 0; i < whole.size(); ++i) {
    const LineNode& a = whole[i];
    const LineNode& b = pieces[i];
    if (a.offset != b.offset || a.bytes != b.bytes || a.width != b.width) __builtin_trap();
    if (a.offset < next || a.bytes > LINE_MAX_BYTES || a.offset + a.bytes > n) __builtin_trap();
    next = a.offset + a.bytes;
    const int laid = line_layout(bytes + a.offset, a.bytes, 0, static_cast<int>(cells.size()), cells.data());
    if (laid != a.width || line_column(bytes + a.offset, a.bytes, a.bytes) != a.width) __builtin_trap();
    for (uint16_t k = 0; k < a.bytes; ++k)
      if (bytes[a.offset + k] == 0x1A) __builtin_trap();  // nothing from a Ctrl-Z on
  }
  return 0;
}
