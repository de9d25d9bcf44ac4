// Fuzz target: reading back the lines of a request file an offline reader (or
// the user) may have changed, and the upload block of an arbitrary description.
// The first byte is the request style; the rest are lines. A name read back never
// passes its buffer, and an upload block is always NUL-terminated within its own.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "tags/menu/request_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char style = static_cast<char>(data[0]);
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  int conference = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // A line as the merge reads it: at most REQUEST_LINE_MAX characters.
    std::string line = text.substr(start, std::min(end - start, static_cast<size_t>(REQUEST_LINE_MAX)));
    line = line.c_str();  // a NUL inside ends the line, as for a C string
    char name[REQUEST_NAME_SIZE];
    std::memset(name, 'x', sizeof name);
    name[sizeof name - 1] = '\0';
    const int kind = parse_request_line(style, line.c_str(), &conference, name, sizeof name);
    if (kind < REQUEST_LINE_SKIP || kind > REQUEST_LINE_ENTRY) __builtin_trap();
    if (std::strlen(name) >= sizeof name) __builtin_trap();
    start = end + 1;
  }
  char block[UPLOAD_BLOCK_MAX];
  const std::string desc = text.c_str();
  for (bool wc3 : {false, true}) {
    const int n = format_upload_block(style, wc3, "FILE.ZIP", desc.c_str(), block, sizeof block);
    if (n < 0 || static_cast<size_t>(n) >= sizeof block || std::strlen(block) != static_cast<size_t>(n))
      __builtin_trap();
  }
  return 0;
}
