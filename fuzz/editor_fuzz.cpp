// Fuzz target: the description editor's buffer machine. The input is a
// description (up to the first NUL byte) and then keys, two bytes each (scan code,
// character code), the last byte's low bit standing for Scroll Lock. Every step
// must keep the cursor inside the buffer and the cells after the 12 rows blank.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/editor.h"

namespace {

void check(const EditBuffer& b) {
  if (b.row < 0 || b.row >= EDIT_ROWS || b.col < 0 || b.col >= EDIT_COLS) __builtin_trap();
  for (int i = EDIT_CELLS; i < EDIT_BUFFER_SIZE; ++i)
    if (b.cells[i] != ' ') __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t n = 0;
  while (n < size && data[n] != 0) ++n;
  std::string description(reinterpret_cast<const char*>(data), n);
  EditBuffer b;
  edit_fill(&b, description.c_str());
  check(b);
  const bool scroll_lock = size > 0 && (data[size - 1] & 1);
  for (size_t i = n + 1; i + 1 < size; i += 2) {
    edit_key(&b, data[i] << 8 | data[i + 1], scroll_lock);
    check(b);
    if (i % 16 == 1) edit_tidy_rows(&b);
  }
  char text[EDIT_BUFFER_SIZE];
  if (edit_text(&b, text, sizeof text) > EDIT_CELLS) __builtin_trap();
  edit_unchanged_text(description.c_str(), text, sizeof text);
  return 0;
}
