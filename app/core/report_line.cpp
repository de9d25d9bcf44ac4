#include "app/core/report_line.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/core/runstate.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_stream.h"
#include "tables/values.h"

CatalogReportOptions report_options = {{'N', 0}, {'N', 0}, {'Y', 0}, {'3', 0},
                                       {'N', 0}, {'N', 0}, {'D', 0}};
char info_output_list[2] = {'Y', 0};
char info_tag_output[2] = {'Y', 0};
char info_floppy[2] = {'N', 0};
char info_input_list[2] = {'N', 0};

void report_options_reset() {
  report_options = CatalogReportOptions{{'N', 0}, {'N', 0}, {'Y', 0}, {'3', 0},
                                        {'N', 0}, {'N', 0}, {'D', 0}};
  info_output_list[0] = 'Y';
  info_tag_output[0] = 'Y';
  info_floppy[0] = 'N';
  info_input_list[0] = 'N';
}

namespace {

// A text built in a caller's buffer; once it does not fit, it stays cut and
// remembers that.
struct Out {
  char* buf;
  size_t size;
  size_t len = 0;
  bool overflow = false;

  void add(std::string_view s) {
    if (overflow) return;
    if (len + s.size() + 1 > size) {
      size_t room = size > len + 1 ? size - len - 1 : 0;
      std::memcpy(buf + len, s.data(), room);
      len += room;
      buf[len] = '\0';
      overflow = true;
      return;
    }
    std::memcpy(buf + len, s.data(), s.size());
    len += s.size();
    buf[len] = '\0';
  }
  void blanks(int n) {
    static const char kBlanks[] = "                                        ";
    add(std::string_view(kBlanks, static_cast<size_t>(n)));
  }
};

// "%-12.12s  %7ld  %.2d-%.2d-%.2d  " written out by hand: every report line
// starts with it, and an output list writes hundreds of thousands. Returns 33
// (more when the size has more than seven digits).
size_t file_line_head(const char* full, const FileStamp& stamp, char* out) {
  size_t n = 0;
  for (; n < 12 && full[n]; ++n) out[n] = full[n];
  for (; n < 12; ++n) out[n] = ' ';
  out[n++] = ' ';
  out[n++] = ' ';
  char digits[12];
  int d = 0;
  uint32_t size = stamp.size;
  do {
    digits[d++] = static_cast<char>('0' + size % 10);
    size /= 10;
  } while (size);
  for (int pad = 7 - d; pad > 0; --pad) out[n++] = ' ';
  while (d) out[n++] = digits[--d];
  auto two = [&](int v) {
    if (v < 0 || v > 99) {  // as %.2d would print it
      n += static_cast<size_t>(std::snprintf(out + n, 12, "%.2d", v));
      return;
    }
    out[n++] = static_cast<char>('0' + v / 10);
    out[n++] = static_cast<char>('0' + v % 10);
  };
  out[n++] = ' ';
  out[n++] = ' ';
  two(stamp.month);
  out[n++] = '-';
  two(stamp.day);
  out[n++] = '-';
  two(stamp_yy(stamp));
  out[n++] = ' ';
  out[n++] = ' ';
  return n;
}

}  // namespace

int source_list_text(uint16_t source_set, char* out, size_t out_size) {
  if (out_size == 0) return 0;
  Out o{out, out_size};
  out[0] = '\0';
  o.add("Quarn Source: ");
  if (source_set & SOURCE_SET_UNKNOWN) {
    o.add("Unknown");
  } else {
    for (int n = 1; n < SOURCE_TABLE_SIZE && source_table[n]; ++n) {
      if (!(source_set & source_bit(n))) continue;
      o.add(source_table[n]);
      o.add(" ");
    }
  }
  return static_cast<int>(o.len);
}

int format_report_line(const char* name, const FileStamp& stamp, const char* description,
                       uint16_t source_set, const char* volume, char include_info, char* out,
                       size_t out_size) {
  if (out_size == 0) return -1;
  out[0] = '\0';
  if (!description) description = "";
  if (report_options.include_catalog_only[0] == 'N' && std::strcmp(description, "catalog only") == 0)
    return 0;
  Out o{out, out_size};

  char full[16];
  ext_join_name(name ? name : "", stamp.ext_code, full, sizeof full);
  char head[48];
  o.add(std::string_view(head, file_line_head(full, stamp, head)));

  if (include_info == 'Y') {
    char sources[256];
    source_list_text(source_set, sources, sizeof sources);
    o.add(sources);
    if (stamp.conference != 0) {
      o.add(" Area: ");
      const char* label = reinterpret_cast<const char*>(area_label_copy) + 5 * (stamp.conference & 15);
      o.add(std::string_view(label, strnlen(label, 5)));
    }
    if (volume && volume[0]) {
      o.add("\n");
      o.blanks(REPORT_LINE_INDENT);
      o.add("Cataloged   : ");
      o.add(volume);
    }
    o.add("\n");
    o.blanks(REPORT_LINE_INDENT);
  }

  // The description's words, wrapped from column 34. The column is where the
  // next character goes: a blank before a word moves it on by one, so a line
  // ends by column 78.
  int column = REPORT_LINE_INDENT + 1;
  bool first_letter = true;
  const char* p = description;
  for (;;) {
    while (*p == ' ') ++p;
    if (!*p) break;
    const char* start = p;
    while (*p && *p != ' ') ++p;
    const int l = static_cast<int>(p - start);
    if (l > 48) {
      o.add(" ++");
      break;
    }
    char word[64];
    std::memcpy(word, start, static_cast<size_t>(l));
    word[l] = '\0';
    if (first_letter) {
      word[0] = ascii_upper(word[0]);
      first_letter = false;
    }
    if (column + l > 78) {
      o.add("\n");
      o.blanks(REPORT_LINE_INDENT);
      column = REPORT_LINE_INDENT + 1;
    } else if (column != REPORT_LINE_INDENT + 1) {
      o.add(" ");
      ++column;
    }
    o.add(std::string_view(word, static_cast<size_t>(l)));
    column += l;
  }
  o.add("\n");
  return o.overflow ? -1 : static_cast<int>(o.len);
}

int write_report_line(DosStream* file, const char* name, const FileStamp& stamp,
                      const char* description, uint16_t source_set, const char* volume,
                      char include_info) {
  // Room for the head, the information lines and the description with a blank
  // per word and a new line's indent for every few words.
  const size_t desc_len = description ? std::strlen(description) : 0;
  static std::vector<char> line;
  // Grown only (a resize after a shorter line would fill the new part again).
  if (line.size() < REPORT_LINE_MAX + 3 * desc_len) line.resize(REPORT_LINE_MAX + 3 * desc_len);
  int n = format_report_line(name, stamp, description, source_set, volume, include_info, line.data(),
                             line.size());
  if (n <= 0) return n;
  if (!file) return -1;
  if (dos_stream_write(line.data(), static_cast<size_t>(n), file) != static_cast<size_t>(n)) return -1;
  return 1;
}
