// Fuzz target: the help file reader (index, then every category's text).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/kit/help_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<HelpIndexEntry> index;
  if (help_read_index(data, size, &index) != HELP_OK) return 0;
  int read = 0;
  for (const HelpIndexEntry& e : index) {
    if (++read > 64) break;
    HelpText text;
    if (help_read_text(data, size, e.offset, &text) != HELP_OK) continue;
    for (const HelpPage& page : text.pages) {
      for (const HelpXref& x : page.xrefs) {
        if (x.line < 0 || x.line >= static_cast<int>(page.lines.size())) __builtin_trap();
        if (x.col + x.len > static_cast<int>(page.lines[x.line].size())) __builtin_trap();
        help_find(index, 0, x.name.c_str());
      }
    }
  }
  return 0;
}
