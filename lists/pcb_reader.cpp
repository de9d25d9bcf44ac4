#include "lists/pcb_reader.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "lists/list_fields.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_stream.h"

namespace {

constexpr size_t kLineBuf = PCB_LINE_MAX + 16;  // the line, "  missing" and the NUL

bool digit(char c) { return c >= '0' && c <= '9'; }
// Two digits at col of a line known to reach col + 1.
int two_digits(std::string_view s, size_t col) { return (s[col] - '0') * 10 + (s[col + 1] - '0'); }

void emit_discard(PcbReader* r, const char* text) {
  if (r->sink.discard) r->sink.discard(r->sink.ctx, text);
}

void bump(PcbReader* r, int which) {
  unsigned* c = which == PCB_COUNT_DATE_SKIPS ? &r->counts->date_skips : &r->counts->extension_skips;
  ++*c;
  if (r->sink.counter) r->sink.counter(r->sink.ctx, which, *c);
}

void submit_pending(PcbReader* r) {
  if (!r->pending) return;
  r->pending = false;
  if (r->sink.submit) r->sink.submit(r->sink.ctx, &r->entry);
}

// Appends " text" to the pending description, cut to the buffer.
void append_description(PcbReader* r, std::string_view text) {
  char* d = r->entry.description;
  size_t len = std::strlen(d);
  size_t room = PCB_DESC_SIZE - 1 - len;
  if (room == 0) return;
  d[len++] = ' ';
  --room;
  if (text.size() > room) text = text.substr(0, room);
  std::memcpy(d + len, text.data(), text.size());
  d[len + text.size()] = '\0';
}

void submit_overlong(PcbReader* r) {
  PcbEntry& e = r->entry;
  e.description[PCB_OVERLONG_CUT] = '\0';
  std::strcat(e.description, "++");
  int limit = r->limit;
  submit_pending(r);
  if (limit == 6) {
    std::string line = "*** Length error ";
    line += e.full_name;
    line += ' ';
    line += e.description;
    line += '\n';
    emit_discard(r, line.c_str());
  } else if (r->sink.log) {
    char msg[80];
    std::snprintf(msg, sizeof msg, "\x10\x10 Length of %s excedes %d lines", e.full_name, limit);
    r->sink.log(r->sink.ctx, msg);
  }
}

// The list tools' lines a description drops, wherever they stand in the line.
constexpr std::string_view kDropped[] = {"D/L  ", "U/L -", "Uploaded by:", "Latest filedate in .ZIP", "files - New:",
                                         "(Last Revised:"};

// Whether the text holds one of kDropped, found in one walk over the places
// where one of their first bytes stands.
bool holds_dropped(std::string_view text) {
  static const struct Firsts {
    bool is[256] = {};
    Firsts() {
      for (std::string_view d : kDropped) is[static_cast<unsigned char>(d[0])] = true;
    }
  } firsts;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!firsts.is[static_cast<unsigned char>(text[i])]) continue;
    for (std::string_view d : kDropped)
      if (d[0] == text[i] && text.substr(i, d.size()) == d) return true;
  }
  return false;
}

// A description line of the pending entry (the text after the indent or the bar).
void description_line(PcbReader* r, std::string_view text) {
  if (holds_dropped(text)) return;
  if (starts_at(text, 0, "-> DizIt")) return;
  ++r->lines;
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (!text.empty()) append_description(r, text);
}

// The configured extensions are compared as stored (the name is upper case
// already), so only an upper-case entry can match.
bool is_excluded(const PcbOptions& o, std::string_view ext) {
  if (ext.empty() || ext.size() > sizeof o.skip_extensions[0]) return false;
  // A configured extension ends at its NUL or at the end of its field.
  for (const auto& skip : o.skip_extensions)
    if (skip[0] == ext[0] && std::memcmp(skip, ext.data(), ext.size()) == 0 &&
        (ext.size() == sizeof skip || skip[ext.size()] == '\0'))
      return true;
  return false;
}

// Reads the name and size tokens of a file line; false when they cannot be read.
bool read_name_size(std::string_view line, char* name, uint32_t* size) {
  Token t[2];
  if (split_tokens(line, t, 2) < 2 || t[0].text.size() >= PCB_NAME_SIZE) return false;
  std::string_view s = t[1].text;
  if (s.empty() || !digit(s[0])) return false;
  uint64_t v = 0;
  for (size_t i = 0; i < s.size() && digit(s[i]); ++i) {
    v = v * 10 + static_cast<uint64_t>(s[i] - '0');
    if (v > 0xFFFFFFFFull) return false;
  }
  for (size_t i = 0; i < t[0].text.size(); ++i) name[i] = ascii_upper(t[0].text[i]);
  name[t[0].text.size()] = '\0';
  *size = static_cast<uint32_t>(v);
  return true;
}

void file_line(PcbReader* r, std::string_view line, int month, int day, int yy) {
  char name[PCB_NAME_SIZE];
  uint32_t size = 0;
  if (!read_name_size(line, name, &size)) {
    submit_pending(r);
    std::string out = "Skip 2* ";
    out += line;
    out += '\n';
    emit_discard(r, out.c_str());
    return;
  }
  submit_pending(r);
  std::string_view rest = line.size() > 32 ? line.substr(32) : std::string_view();
  std::string_view n(name);
  size_t dot = n.find('.');
  if (dot != std::string_view::npos && is_excluded(r->options, n.substr(dot + 1))) {
    std::string out = "+99 ";
    out += n;
    out += ' ';
    out += rest;
    out += '\n';
    emit_discard(r, out.c_str());
    bump(r, PCB_COUNT_EXTENSION_SKIPS);
    return;
  }
  PcbEntry& e = r->entry;
  std::memcpy(e.full_name, name, sizeof name);
  int code = ext_split_name(n, e.name, sizeof e.name);
  int year = yy < 80 ? yy + 20 : yy - 80;
  e.stamp = FileStamp{static_cast<uint8_t>(day & 31), static_cast<uint8_t>(code), static_cast<uint8_t>(month & 15),
                      static_cast<uint8_t>(year & 31), 0, size};
  size_t keep = rest.size() < PCB_DESC_SIZE - 1 ? rest.size() : PCB_DESC_SIZE - 1;
  if (keep) std::memcpy(e.description, rest.data(), keep);
  e.description[keep] = '\0';
  r->pending = true;
  r->lines = 1;
}

bool is_noise(std::string_view s) {
  if (s.size() > 40 && contains(s.substr(40), "Master List of")) return true;
  if (starts_at(s, 34, "FILELIST 2")) return true;
  if (s.size() >= 10 && s.substr(0, 10).find_first_not_of('\xCD') == std::string_view::npos) return true;
  return starts_at(s, 0, "JTFOX ") || char_at(s, 0) == '\f';
}

}  // namespace

bool passes_exclude_date(const PcbOptions& o, int month, int day, int yy) {
  int year = o.exclude_year + 80;
  if (yy != year) return yy > year;
  if (month != o.exclude_month) return month > o.exclude_month;
  return day >= o.exclude_day;
}

void pcb_reader_start(PcbReader* r, const PcbOptions* options, const PcbSink* sink, PcbCounts* counts) {
  std::memset(r, 0, sizeof *r);
  r->options = *options;
  if (sink) r->sink = *sink;
  r->counts = counts;
  r->limit = 12;
}

void pcb_reader_line(PcbReader* r, const char* line, size_t length) {
  char buf[kLineBuf];
  size_t n = strnlen(line, length < size_t{PCB_LINE_MAX} ? length : size_t{PCB_LINE_MAX});
  std::memcpy(buf, line, n);
  buf[n] = '\0';
  char* lf = static_cast<char*>(std::memchr(buf, '\n', n));
  if (lf) {
    n = static_cast<size_t>(lf - buf) + 1;
    buf[n] = '\0';
  }
  std::string_view s(buf, n);

  // 1-2: noise and blank lines leave the pending entry alone.
  if (is_noise(s)) return;
  size_t end = lf ? static_cast<size_t>(lf - buf) : n;
  size_t lead = 0;
  while (lead < end && (buf[lead] == ' ' || buf[lead] == '\f')) ++lead;
  if (lead == end) return;
  if (n > 31 && buf[31] == '*') buf[31] = ' ';

  // 4: an entry that ran over its line limit is cut and this line is lost.
  if (r->pending && r->lines > r->limit) {
    submit_overlong(r);
    return;
  }

  // 5: cut the line feed and the blanks before it; a carriage return stops the
  // cut, so the length of a DOS line is the count before its carriage return.
  int len = static_cast<int>(n);
  size_t text_len = n;  // the bytes of buf before its NUL
  if (lf) {
    size_t i = end;
    auto cut = [](char c) { return c == ' ' || c == '\n' || c == '\f' || c == '\x1b'; };
    while (i > 0 && cut(buf[i - 1])) --i;
    buf[i] = '\0';
    text_len = i;
    len = i > 0 ? static_cast<int>(i) - 1 : 0;
  }

  // 6: short lines end the pending entry.
  if (r->limit == 12 && len < 34) {
    submit_pending(r);
    if (len == 0) return;
    if (len < 29) {
      std::string out = "Skip 1* ";
      out += buf;
      out += '\n';
      emit_discard(r, out.c_str());
      return;
    }
    static constexpr std::string_view kMissing = "  missing";
    std::memcpy(buf + text_len, kMissing.data(), kMissing.size() + 1);
    text_len += kMissing.size();
  }
  s = std::string_view(buf, text_len);

  // 7: the file line test.
  // Columns 22-31 hold " MM-DD-YY " (a shorter line has none).
  bool date_form = s.size() > 31 && s[22] == ' ' && (s[23] == '0' || s[23] == '1') && digit(s[24]) &&
                   s[25] == '-' && digit(s[26]) && digit(s[27]) && s[28] == '-' && digit(s[29]) &&
                   digit(s[30]) && s[31] == ' ';
  // The date filter comes before the size test: an old line counts as a date
  // skip whatever its size column holds (OFFLINE, DELETED, ...).
  if (date_form) {
    int month = two_digits(s, 23), day = two_digits(s, 26), yy = two_digits(s, 29);
    if (!passes_exclude_date(r->options, month, day, yy)) {
      bump(r, PCB_COUNT_DATE_SKIPS);
    } else {
      char size_field[8];
      cut_field(s, 14, 20, size_field, sizeof size_field);
      trim_right(size_field);
      trim_left(size_field);
      if (decimal_value(size_field) != 0 || std::strcmp(size_field, "0") == 0) {
        file_line(r, s, month, day, yy);
        return;
      }
    }
  }

  // 8: any other line continues or ends the pending entry.
  if (!r->pending) return;
  size_t spaces = s.find_first_not_of(' ');
  if (spaces == std::string_view::npos) spaces = s.size();
  if (char_at(s, spaces) == '|') {
    r->limit = spaces < 31 ? 6 : 12;
    description_line(r, s.substr(spaces + 1));
  } else if (spaces < 32) {
    submit_pending(r);
  } else {
    description_line(r, s.substr(spaces));
  }
}

void pcb_reader_finish(PcbReader* r) { submit_pending(r); }

void pcb_read_buffer(const char* bytes, size_t size, const PcbOptions* options, const PcbSink* sink,
                     PcbCounts* counts) {
  PcbReader r;
  pcb_reader_start(&r, options, sink, counts);
  size_t pos = 0;
  while (pos < size) {
    size_t n = 0;
    while (pos + n < size && n < PCB_LINE_MAX) {
      if (bytes[pos + n++] == '\n') break;
    }
    pcb_reader_line(&r, bytes + pos, n);
    pos += n;
  }
  pcb_reader_finish(&r);
}

int read_pcb_list(const char* path, const PcbOptions* options, const PcbSink* sink, PcbCounts* counts) {
  int err = 0;
  DosStream* in = dos_stream_open(path, "rb", &err);
  if (!in) return err ? err : DOSERR_FILE_NOT_FOUND;
  PcbReader r;
  pcb_reader_start(&r, options, sink, counts);
  char line[PCB_LINE_MAX + 1];
  while (dos_stream_gets(line, sizeof line, in)) pcb_reader_line(&r, line, std::strlen(line));
  pcb_reader_finish(&r);
  dos_stream_close(in);
  return 0;
}
