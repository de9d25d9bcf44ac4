#include "tags/menu/request_files.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/activity_log.h"
#include "app/core/config.h"
#include "app/core/quit.h"
#include "app/core/runstate.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "lists/search.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_stream.h"
#include "tables/values.h"
#include "tags/menu/tag_records.h"
#include "tags/tag_set.h"

namespace {

constexpr int kRequestOpenFailed = 21;
constexpr int kUploadOpenFailed = 28;
constexpr int kLabelBytes = 5;

void append(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append(std::string* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n > 0) {
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, again);
    out->append(buf.data(), static_cast<size_t>(n));
  }
  va_end(again);
}

int copy_out(const std::string& text, char* out, size_t size) {
  if (size == 0) return 0;
  std::snprintf(out, size, "%s", text.c_str());
  return static_cast<int>(std::min(text.size(), size - 1));
}

// A fixed-width text of the configuration that need not end in a NUL.
std::string fixed_text(const char* p, size_t width) { return std::string(p, strnlen(p, width)); }

std::string list_type(int source) {
  if (source < 0 || source > 15) return "";
  return fixed_text(setup_record.source_list_format[source], sizeof setup_record.source_list_format[0]);
}

// The description broken at blanks into lines of at most first_width characters
// for the first line and width for the others; a word longer than a line is cut.
// At most max_lines lines; the rest of the text is dropped.
std::vector<std::string> break_lines(const std::string& text, int first_width, int width, int max_lines) {
  std::vector<std::string> lines;
  std::string line;
  const auto limit = [&] { return static_cast<size_t>(lines.empty() ? first_width : width); };
  const auto full = [&] { return static_cast<int>(lines.size()) >= max_lines; };
  size_t i = 0;
  while (i < text.size() && !full()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(i, end - i);
    i = end;
    while (!word.empty() && !full()) {
      if (line.empty()) {
        const size_t take = std::min(word.size(), limit());
        line = word.substr(0, take);
        word.erase(0, take);
        if (!word.empty()) {
          lines.push_back(line);
          line.clear();
        }
      } else if (line.size() + 1 + word.size() <= limit()) {
        line += ' ';
        line += word;
        word.clear();
      } else {
        lines.push_back(line);
        line.clear();
      }
    }
  }
  if (!line.empty() && !full()) lines.push_back(line);
  return lines;
}

bool exists(const char* path) {
  unsigned attr = 0;
  return dos_get_attr(path, &attr) == DOS_OK && !(attr & DOS_ATTR_DIRECTORY);
}

std::string without_line_end(const char* line) {
  std::string s(line);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// Style 'I': a split name ("GAME     ZIP") joined again with its dot.
std::string join_split_name(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  size_t gap = s.find(' ', b);
  if (gap == std::string::npos) return s;
  size_t second = s.find_first_not_of(' ', gap);
  if (s.find(' ', second) != std::string::npos) return s;  // more than two words
  return s.substr(b, gap - b) + "." + s.substr(second);
}

bool name_before(const RequestEntry& a, const RequestEntry& b) {
  if (a.conference != b.conference) return a.conference < b.conference;
  for (size_t i = 0;; ++i) {
    const char x = ascii_upper(a.name[i]), y = ascii_upper(b.name[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    if (x == '\0') return false;
  }
}

// The first line of the file, or "" when it cannot be read.
std::string first_line(const char* path) {
  DosStream* in = dos_stream_open(path, "r", nullptr);
  if (!in) return "";
  char line[REQUEST_LINE_MAX + 2] = "";
  if (!dos_stream_gets(line, sizeof line, in)) line[0] = '\0';
  dos_stream_close(in);
  return line;
}

// Opens the request file for appending on the first entry that goes into it. A
// file of style 'I' that does not begin with an area header is not one this
// program wrote: it is kept under the extension .GBB for the user to review, and
// a new file is started. Ends the program with 21 when it cannot be opened.
DosStream* open_request_file(const char* path, char style, bool* existed) {
  *existed = exists(path);
  if (*existed && style == 'I' && first_line(path).rfind("/Area", 0) != 0) {
    std::string kept = path;
    const size_t slash = kept.rfind('\\');
    const size_t dot = kept.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) kept.erase(dot);
    kept += ".GBB";
    // The file to review replaces an older one, as the reader's own .GBB does.
    if (exists(kept.c_str())) dos_delete(kept.c_str());
    if (dos_rename(path, kept.c_str()) == DOS_OK) {
      error_beep();
      show_status("Renamed .GET to .GBB");
      log_activity("Review .GBB file");
      *existed = false;
    }
  }
  DosStream* file = dos_stream_open(path, "a", nullptr);
  if (!file) quit_program(kRequestOpenFailed);
  return file;
}

// A file already fetched: in the download or the archive directory.
bool fetched(const std::string& full_name, char* found, size_t size) {
  for (const char* dir : {setup_record.download_dir, setup_record.archive_dir}) {
    std::snprintf(found, size, "%s\\%s", dir, full_name.c_str());
    if (exists(found)) return true;
  }
  return false;
}

// The first area label holds a PCBoard board's conference number for the time
// of one command when its option letters say so; it is put back afterwards.
struct BoardLabel {
  char saved[kLabelBytes];
  explicit BoardLabel(int source) {
    char* label = options_record->area_labels[0];
    std::memcpy(saved, label, kLabelBytes);
    const char* options = setup_record.source_list_options[source - 1];
    if (list_type(source) == "PCB" && options[0] == '\0') {
      const auto* b = reinterpret_cast<const uint8_t*>(options);
      char number[8];
      std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(b[1] | (b[2] << 8)));
      std::snprintf(label, kLabelBytes, "%.4s", number);  // a label holds 4 characters
    }
  }
  ~BoardLabel() { std::memcpy(options_record->area_labels[0], saved, kLabelBytes); }
  BoardLabel(const BoardLabel&) = delete;
  BoardLabel& operator=(const BoardLabel&) = delete;
};

std::string upper_first(std::string text) {
  if (!text.empty()) text[0] = ascii_upper(text[0]);
  return text;
}

}  // namespace

int request_conference(int stamp_conference) {
  if (stamp_conference < 0 || stamp_conference > 15) return 0;
  const std::string label = fixed_text(options_record->area_labels[stamp_conference], kLabelBytes);
  return static_cast<int>(std::strtol(label.c_str(), nullptr, 10));
}

int format_request_header(char style, int conference, char* out, size_t size) {
  std::string line;
  switch (style) {
    case 'I': append(&line, "/Area:%d\n", conference); break;
    case 'L': append(&line, "/#%d\n", conference); break;
    case 'B': append(&line, "/%d\n", conference); break;
    case 'Q': append(&line, "Conference %d\n", conference); break;
    default: break;
  }
  return copy_out(line, out, size);
}

int format_request_entry(char style, int source, const char* full_name, char* out, size_t size) {
  std::string line = full_name;
  if (style == 'I' && source >= 1 && source <= 15) {
    const size_t indent = options_record->source_desc_indent[source - 1];
    const size_t width = options_record->source_desc_width[source - 1];
    const char* dot = std::strchr(full_name, '.');
    if (indent > 0 && dot) {
      line.assign(full_name, static_cast<size_t>(dot - full_name));
      line.append(indent > line.size() ? indent - line.size() : 1, ' ');
      line += dot + 1;
    }
    if (width > line.size()) line.append(width - line.size(), ' ');
  }
  line += '\n';
  return copy_out(line, out, size);
}

int parse_request_line(char style, const char* line, int* conference, char* name, size_t size) {
  std::string s = without_line_end(line);
  if (style == 'C' && (s == "d" || s == "--")) return REQUEST_LINE_SKIP;
  if (style == 'I') {
    if (s.rfind("/Area:", 0) == 0)
      s[5] = ' ';
    else
      s = join_split_name(s);
  } else if (style == 'L' && s.rfind("/#", 0) == 0) {
    s[1] = ' ';
  } else if (style == 'B' && !s.empty() && s[0] == '/') {
    s.insert(1, 1, ' ');
  }
  // Read as "%s %d": a word followed by a number is a header.
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return REQUEST_LINE_SKIP;
  size_t e = s.find_first_of(" \t", b);
  if (e == std::string::npos) e = s.size();
  const std::string word = s.substr(b, e - b);
  const std::string rest = s.substr(e);
  const char* start = rest.c_str();
  char* end = nullptr;
  long number = std::strtol(start, &end, 10);
  if (end != start) {
    *conference = static_cast<int>(std::clamp(number, static_cast<long>(INT_MIN), static_cast<long>(INT_MAX)));
    return REQUEST_LINE_HEADER;
  }
  if (size > 0) std::snprintf(name, size, "%s", word.c_str());
  return REQUEST_LINE_ENTRY;
}

int write_request_list(DosStream* file, char style, int source, RequestEntry* entries, int count, bool begin) {
  std::stable_sort(entries, entries + count,
                   [](const RequestEntry& a, const RequestEntry& b) { return a.conference < b.conference; });
  if (begin && style == 'C') dos_stream_puts("d\n", file);
  char line[400];
  for (int i = 0; i < count; ++i) {
    if (i == 0 || entries[i].conference != entries[i - 1].conference) {
      if (format_request_header(style, entries[i].conference, line, sizeof line) > 0) dos_stream_puts(line, file);
    }
    format_request_entry(style, source, entries[i].name, line, sizeof line);
    dos_stream_puts(line, file);
  }
  if (style == 'C') dos_stream_puts("--\n", file);
  return dos_stream_error(file) == 0 ? 0 : -1;
}

int merge_request_file(const char* path, char style, int source) {
  DosStream* in = dos_stream_open(path, "r", nullptr);
  if (!in) return -1;
  std::vector<RequestEntry> entries;
  int conference = 0;
  bool warned = false, reviewed = false;
  char line[REQUEST_LINE_MAX + 2];
  while (dos_stream_get_line(line, sizeof line, in)) {
    if (style == 'I' && without_line_end(line).find_first_not_of(' ') == std::string::npos) {
      if (!reviewed) {
        error_beep();
        log_activity("Review .GET file");
        reviewed = true;
      }
      continue;
    }
    RequestEntry e{conference, ""};
    if (parse_request_line(style, line, &conference, e.name, sizeof e.name) != REQUEST_LINE_ENTRY) continue;
    if (entries.size() >= static_cast<size_t>(REQUEST_LIMIT)) {
      if (!warned) show_status("Warning, too many downloads");
      warned = true;
      continue;
    }
    entries.push_back(e);
  }
  dos_stream_close(in);
  std::stable_sort(entries.begin(), entries.end(), name_before);
  entries.erase(std::unique(entries.begin(), entries.end(),
                            [](const RequestEntry& a, const RequestEntry& b) {
                              return a.conference == b.conference && ascii_iequal(a.name, b.name);
                            }),
                entries.end());
  DosStream* out = dos_stream_open(path, "w", nullptr);
  if (!out) return -1;
  const int rc = write_request_list(out, style, source, entries.data(), static_cast<int>(entries.size()), true);
  const int closed = dos_stream_close(out);
  return rc == 0 && closed == DOS_OK ? static_cast<int>(entries.size()) : -1;
}

int format_upload_block(char style, bool wc3_board, const char* full_name, const char* description, char* out,
                        size_t size) {
  const std::string desc = description ? description : "";
  std::string b;
  std::vector<std::string> lines;
  if (style == 'Q') {
    append(&b, "%-12.12s\n%-s\n", full_name, desc.c_str());
  } else if (style == 'W' || (style == 'B' && wc3_board)) {
    append(&b, "%s\n", full_name);
    lines = break_lines(desc, 60, 72, 7);
    if (style == 'W') {
      for (const std::string& l : lines) append(&b, "%s\n", l.c_str());
      for (size_t i = lines.size(); i < 7; ++i) b += '\n';
    } else {
      append(&b, "%s\n", lines.empty() ? "" : lines[0].c_str());
      if (lines.size() > 1) {
        b += "Y\n";
        for (size_t i = 1; i < lines.size(); ++i) append(&b, "%s\n", lines[i].c_str());
        b += "End_Detail\n";
      } else {
        b += "N\n";
      }
    }
  } else if (style == '2') {
    append(&b, "%s\n", full_name);
    lines = break_lines(desc, 40, 40, 2);
    for (const std::string& l : lines) append(&b, "%s\n", l.c_str());
    for (size_t i = lines.size(); i < 2; ++i) b += '\n';
  } else if (style == 'I') {
    append(&b, "%s\n", full_name);
    for (const std::string& l : break_lines(desc, 45, 45, 8)) append(&b, "\t%s\n", l.c_str());
  } else if (style == 'B') {
    append(&b, "%s\n", ascii_upper(std::string_view(full_name)).c_str());
    for (const std::string& l : break_lines(desc, 40, 40, 3)) append(&b, "%-.40s\n", l.c_str());
  } else if (style == 'S') {
    append(&b, "F:%s\n", full_name);
    for (const std::string& l : break_lines(desc, 45, 45, 8)) append(&b, "D:%s\n", l.c_str());
  } else if (style == 'C') {
    append(&b, "u\n%s\n", full_name);
    for (const std::string& l : break_lines(desc, 45, 45, 10)) append(&b, "%s\n", l.c_str());
    b += "--\n";
  } else if (style == 'A') {
    append(&b, "%-12.12s\n", full_name);
  } else {
    append(&b, "%-12.12s %-s\n", full_name, desc.c_str());
  }
  return copy_out(b, out, size);
}

void create_download_file() {
  if (no_tags()) return;
  const int source = choose_board();
  if (source < 0) return;
  const BoardLabel label(source);
  const char style = setup_record.request_format;
  const std::string board = board_name(source);
  char path[96];
  std::snprintf(path, sizeof path, "%s\\%s.%.3s", setup_record.reader_dir, board.c_str(), setup_record.request_ext);
  char text[160];
  std::snprintf(text, sizeof text, "Creating %s", path);
  show_status(text);

  const uint16_t bit = source_bit(source);
  std::vector<RequestEntry> requests;
  int added = 0, found = 0;
  DosStream* file = nullptr;
  bool existed = false;
  for (const std::string& stored : tagged_names()) {
    TaggedRecord r;
    if (!read_tagged_record(stored, &r) || !(r.set & bit)) continue;
    if (!file) file = open_request_file(path, style, &existed);
    const std::string full = r.full_name();
    char where[96];
    if (catalogue_holds(r.name.c_str(), r.stamp.ext_code, nullptr, nullptr)) {
      std::snprintf(text, sizeof text, "File %s is cataloged", full.c_str());
      log_activity(text);
      ++found;
    } else if (fetched(full, where, sizeof where)) {
      std::snprintf(text, sizeof text, "Found %s", where);
      log_activity(text);
      ++found;
    } else if (requests.size() < static_cast<size_t>(REQUEST_LIMIT)) {
      RequestEntry e{request_conference(r.stamp.conference), ""};
      std::snprintf(e.name, sizeof e.name, "%s", full.c_str());
      requests.push_back(e);
      ++added;
    } else {
      show_status("Warning, too many downloads");
    }
    char tag[TAG_SLOT_SIZE];
    std::snprintf(tag, sizeof tag, "%s", stored.c_str());
    remove_tag(tag, sizeof tag);
  }
  if (file) {
    write_request_list(file, style, source, requests.data(), static_cast<int>(requests.size()), !existed);
    dos_stream_close(file);
    if (existed) merge_request_file(path, style, source);
  }
  if (found > 0) error_beep();
  if (added > 0 && found > 0)
    std::snprintf(text, sizeof text, "Added %d file(s) but Quarn found %d tagged file(s)", added, found);
  else if (found > 0)
    std::snprintf(text, sizeof text, "Quarn found %d tagged file(s)", found);
  else if (added > 0)
    std::snprintf(text, sizeof text, "Added %d file(s) to %s", added, path);
  else
    std::snprintf(text, sizeof text, "No tagged files located on %s", board.c_str());
  show_status(text);
}

void create_upload_file() {
  if (no_tags()) return;
  const int source = choose_board();
  if (source < 0) return;
  const char style = setup_record.request_format;
  const std::string board = board_name(source);
  const std::string ext = fixed_text(setup_record.source_list_format[0], sizeof setup_record.source_list_format[0]);
  char path[96];
  std::snprintf(path, sizeof path, "%s\\%s.%s", setup_record.reader_dir, board.c_str(), ext.c_str());
  char text[160];
  std::snprintf(text, sizeof text, "Creating %s", path);
  show_status(text);
  const bool existed = exists(path);
  DosStream* file = dos_stream_open(path, "a", nullptr);
  if (!file) quit_program(kUploadOpenFailed);
  const bool wc3 = list_type(source) == "WC3";
  if (style == 'B' && existed && !wc3) dos_stream_puts("+\n", file);
  const uint16_t bit = source_bit(source);
  char block[UPLOAD_BLOCK_MAX];
  for (const std::string& stored : tagged_names()) {
    TaggedRecord r;
    if (!read_tagged_record(stored, &r)) continue;
    const std::string full = r.full_name();
    const std::string desc = upper_first(r.description);
    if (r.set & bit) {
      dos_stream_printf(file, "// Tagged file already on %s \x10 %-12.12s %-s\n", board.c_str(), full.c_str(),
                        desc.c_str());
    } else {
      format_upload_block(style, wc3, full.c_str(), desc.c_str(), block, sizeof block);
      dos_stream_puts(block, file);
    }
  }
  dos_stream_close(file);
  clear_tags();
}
