// Fuzzes the further list readers over a list in memory: any bytes are read
// without reading or writing out of bounds, and every line written is one the
// import reads whole: an entry line with its name, size and date in their
// columns, or a continuation line of 33 blanks and text, at most 125 characters.
// The first byte picks the date-order letter; the field recognisers also look at
// the bytes from their start.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "lists/convert_more.h"

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

void check_line(void*, const char* line) {
  size_t n = std::strlen(line);
  if (n < 2 || n > 126 || line[n - 1] != '\n') std::abort();
  std::string_view s(line, n - 1);
  if (s.substr(0, 33).find_first_not_of(' ') == std::string_view::npos) {
    if (s.size() == 33 || s[33] == ' ') std::abort();
    return;
  }
  if (s.size() < 34 || s[0] == ' ' || s.substr(12, 2) != "  " || s.substr(21, 2) != "  " || s.substr(31, 2) != "  ")
    std::abort();
  if (!digit(s[20]) || s.substr(0, 12).find(' ') < s.substr(0, 12).find_last_not_of(' ')) std::abort();
  for (size_t i : {23u, 24u, 26u, 27u, 29u, 30u})
    if (!digit(s[i])) std::abort();
  if (s[25] != '-' || s[28] != '-') std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  char letter = size > 0 && (data[0] & 1) ? 'Y' : '-';
  MoreReport report{};
  unsigned entries = convert_more_buffer(bytes, size, letter, &report, check_line, nullptr);
  if (entries != report.entries) std::abort();
  char text[160];
  more_report_text(report, text, sizeof text);
  if (!text[0] || std::strlen(text) >= sizeof text) std::abort();

  std::string_view view(bytes, size);
  MoreDate date{};
  if (more_date(view, letter == 'Y', &date) > size) std::abort();
  if (more_date(view, false, &date) && (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31))
    std::abort();
  uint32_t value = 0;
  bool plain = false;
  const char* placeholder = nullptr;
  MoreName name{};
  if (more_size(view, &value, &plain) > size || more_time(view) > size || more_mark(view) > size ||
      more_placeholder(view, &placeholder) > size || more_name(view, &name) > size)
    std::abort();
  if (name.kind == MORE_NAME_OK && std::strlen(name.name) > 12) std::abort();
  MoreEntry entry{};
  if (more_entry(view, MoreStyle{letter == 'Y', size % 3 == 0, size % 3 == 0}, &entry) != MORE_NAME_NONE &&
      (entry.desc > size || entry.end > size || entry.desc > entry.end))
    std::abort();
  return 0;
}
