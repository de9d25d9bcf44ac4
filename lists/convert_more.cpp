// The further list readers: entry lines, continuation lines, the two passes over
// a list (a first look that decides the day order and whether the list is a list
// of names, then the pass that writes the entries) and the report in words.
#include "lists/convert_more.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "lists/list_fields.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_stream.h"

namespace {

using Text = std::string_view;

constexpr size_t kLineCap = 512;          // bytes of a line kept (the rest is passed over)
constexpr size_t kEntryIndent = 2;        // blanks before an entry's name
constexpr int kMaxFields = 16;            // fields (sizes, dates, marks) between name and description
constexpr int kMaxEntriesPerLine = 8;     // files on one line ("NAME .EXT 12k : NAME .EXT 4k : ")
constexpr int kMaxContinuations = 10;     // continuation lines kept per entry
constexpr size_t kDescCap = 1000;         // bytes of a description
constexpr size_t kWrapWidth = 90;         // description bytes per converted line (from column 33)
constexpr int kMaxOutputLines = 11;       // converted lines per entry (the import reads 12)
constexpr uint32_t kMaxSize = 9999999;    // the widest size of the seven-column size field

size_t skip_blanks(Text t, size_t i) {
  while (i < t.size() && t[i] == ' ') ++i;
  return i;
}

Text trimmed(Text t) {
  size_t a = skip_blanks(t, 0);
  size_t b = t.size();
  while (b > a && t[b - 1] == ' ') --b;
  return t.substr(a, b - a);
}

bool has_lower(Text t) {
  for (char c : t)
    if (c >= 'a' && c <= 'z') return true;
  return false;
}

// Characters that may stick to the front of a name as a new-file mark.
bool front_mark(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return c == '*' || c == '+' || u == 0xF9 || u == 0xFA || u == 0xFB || u == 0xFE;
}

// A line of dashes, equals signs, stars or box-drawing characters.
bool is_separator(Text t) {
  t = trimmed(t);
  if (t.size() < 3) return false;
  for (char c : t) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == ' ' || (u >= 0xB0 && u <= 0xDF)) continue;
    if (c == '\0' || !std::strchr("-=_*~+#.:|<>", c)) return false;
  }
  return true;
}

// The entry-line reader. Accepts: up to two blanks, a mark, a name (the table
// in the header), then sizes, dates, times, placeholders, marks and counters in
// any order, each size and date once, then the description (a ':', '|' or "- "
// before it goes). Names with descriptions only must start in column 0; names
// without an extension need a date or a placeholder (or, in a list of names, a
// padded description in words); DIR-style names need a date. With chain, a ':'
// after the fields followed by another file with a size or a date ends this
// entry there (several files on one line). Caps: 16 fields between the name and
// the description; the views it gets are the reader's line, 512 bytes at most.
int parse_entry(Text line, const MoreStyle& style, MoreEntry* out, bool chain) {
  MoreEntry e{};
  size_t p = 0;
  while (p < line.size() && line[p] == ' ' && p < kEntryIndent) ++p;
  if (p < line.size() && line[p] == ' ') return MORE_NAME_NONE;
  const size_t indent = p;
  if (size_t m = more_mark(line.substr(p))) p = skip_blanks(line, p + m);
  else if (p + 1 < line.size() && front_mark(line[p])) ++p;
  const bool plain_start = p == 0;
  size_t n = more_name(line.substr(p), &e.name);
  if (n == 0 || (!e.name.dotted && e.name.lower_case)) return MORE_NAME_NONE;
  size_t q = p + n;
  const size_t first_gap = skip_blanks(line, q) - q;
  size_t size_pos = 0;
  bool date_first = false;
  for (int f = 0; f < kMaxFields; ++f) {
    size_t s = skip_blanks(line, q);
    if (s >= line.size()) break;
    Text rest = line.substr(s);
    size_t k = 0;
    const char* placeholder = nullptr;
    if (rest[0] == '|' && (rest.size() == 1 || rest[1] == ' ')) {
      k = 1;  // a column rule between fields
    } else if (!e.has_date && (k = more_date(rest, style.day_first, &e.date))) {
      e.has_date = true;
      date_first = !e.has_size;
      size_t t = skip_blanks(line, s + k);
      if (size_t tk = more_time(line.substr(t))) k = t + tk - s;
    } else if (!e.has_size && (k = more_size(rest, &e.size, &e.plain_size))) {
      e.has_size = true;
      size_pos = s;
    } else if (!e.placeholder_date && !(e.has_size && e.has_date) && (k = more_placeholder(rest, &placeholder))) {
      e.placeholder_date = placeholder;
    } else if (!(k = more_mark(rest))) {
      break;
    }
    q = s + k;
  }
  // In a list of names a bare number after the name starts the description.
  if (style.sizes_as_text && e.has_size && e.plain_size && !e.has_date && !e.placeholder_date) {
    e.has_size = false;
    q = size_pos;
  }
  const bool fields = e.has_size || e.has_date || e.placeholder_date;
  size_t d = skip_blanks(line, q);
  e.end = line.size();
  if (d < line.size() && line[d] == ':') {
    size_t r = skip_blanks(line, d + 1);
    MoreEntry next{};
    if (chain && fields && r < line.size() && parse_entry(line.substr(r), style, &next, false) != MORE_NAME_NONE &&
        (next.has_size || next.has_date || next.placeholder_date)) {
      d = e.end = r;
    } else {
      d = r;
    }
  } else if (d < line.size() && line[d] == '|') {
    d = skip_blanks(line, d + 1);
  } else if (starts_at(line, d, "- ")) {
    d = skip_blanks(line, d + 2);
  }
  e.desc = d;

  if (e.name.split && !e.has_date) return MORE_NAME_NONE;  // "NOTE     THE ...": words, no file
  if (!fields) {
    // Names with descriptions only: the name in column 0; a name in lower case
    // only in a list of names, and one without an extension there too, padded,
    // before a description in words.
    if (!plain_start || indent != 0) return MORE_NAME_NONE;
    if (e.name.lower_case && !style.names_list) return MORE_NAME_NONE;
    if (!e.name.dotted && (!style.names_list || first_gap < 2 || !has_lower(line.substr(d))))
      return MORE_NAME_NONE;
    e.form = MORE_FORM_NAME_ONLY;
  } else if (!e.name.dotted && !e.has_date && !e.placeholder_date && !style.sizes_as_text) {
    return MORE_NAME_NONE;  // "PAGE   12": a word and a number, no file
  } else if (e.placeholder_date && (!e.has_size || !e.has_date)) {
    e.form = MORE_FORM_PLACEHOLDER;
  } else if (e.has_size && e.has_date && date_first) {
    e.form = MORE_FORM_DATE_SIZE;
  } else if (e.has_date) {
    e.form = e.date.month_name ? MORE_FORM_MONTH_DATE : e.has_size ? MORE_FORM_SIZE_DATE : MORE_FORM_DATE_ONLY;
  } else {
    e.form = MORE_FORM_SIZE_ONLY;
  }
  *out = e;
  return e.name.kind;
}

// ---- Reading lines ----

// The line reader: the bytes of a list from a stream or from memory, cut into
// lines. CR LF, LF, a lone CR (and a doubled CR before LF) end a line; Ctrl-Z
// ends the list; tabs become blanks to the next multiple of 8; ANSI sequences
// (ESC [ ... letter, at most 32 bytes) and a lone ESC go; other control bytes
// become blanks and are counted (binary data). Caps: a line keeps size - 1
// bytes, the rest of it up to its line end is read and passed over.
struct LineSource {
  DosStream* stream = nullptr;
  const char* mem = nullptr;
  size_t mem_size = 0;
  size_t pos = 0;  // in mem, or in chunk
  char chunk[4096];
  size_t chunk_len = 0;
  int held = -1;
  bool done = false;
  unsigned long bytes = 0, odd = 0;

  int byte() {
    if (held >= 0) {
      int c = held;
      held = -1;
      return c;
    }
    if (!stream) return pos < mem_size ? static_cast<unsigned char>(mem[pos++]) : -1;
    if (pos == chunk_len) {
      chunk_len = dos_stream_read(chunk, sizeof chunk, stream);
      pos = 0;
      if (chunk_len == 0) return -1;
    }
    return static_cast<unsigned char>(chunk[pos++]);
  }

  void rewind() {
    if (stream) dos_stream_seek(stream, 0, DOS_SEEK_SET);
    pos = chunk_len = 0;
    held = -1;
    done = false;
    bytes = odd = 0;
  }

  // The next line into out (NUL-terminated, at most size - 1 bytes kept).
  bool next(char* out, size_t size, size_t* length) {
    size_t n = 0;
    bool any = false;
    auto put = [&](char c) {
      if (n + 1 < size) out[n++] = c;
    };
    while (!done) {
      int c = byte();
      if (c < 0 || c == 0x1A) {
        done = true;
        break;
      }
      any = true;
      ++bytes;
      if (c == '\n') break;
      if (c == '\r') {
        int d = byte();
        if (d == '\n') break;
        held = d;
        if (d == '\r') continue;
        break;
      }
      if (c == 0x1B) {
        int d = byte();
        if (d == '[') {
          for (int k = 0; k < 32; ++k) {
            int e = byte();
            if (e < 0 || (e >= 0x40 && e <= 0x7E)) break;
          }
        } else {
          held = d;
        }
        continue;
      }
      if (c == '\t') {
        do put(' ');
        while (n % 8 != 0 && n + 1 < size);
        continue;
      }
      if (c < 32 || c == 127) {
        if (c != '\f' && c != '\b') ++odd;
        c = ' ';
      }
      put(static_cast<char>(c));
    }
    out[n] = '\0';
    *length = n;
    return any;
  }
};

// ---- Reading a list ----

using WriteLine = void (*)(void* ctx, const char* line);

// The list reader: entries with their continuation lines, one at a time.
// Accepts as a continuation, right after an entry or another continuation: a
// line whose first non-blank is '|' or '+', or a line indented 8 columns or more
// (or as far as the entry's description when that starts before column 8) that
// is no separator. A blank line, a separator (dashes, equals signs, box
// characters) and any other line end the entry. Caps: 10 continuation lines
// (the rest are passed over), 1000 bytes of description, written as at most 11
// converted lines of 90 description bytes (the import reads 12 lines of 131).
struct ListReader {
  MoreStyle style{};
  bool survey = false;  // the first look: counts, writes nothing
  MoreReport* report = nullptr;
  WriteLine write = nullptr;
  void* ctx = nullptr;
  unsigned day_first_dates = 0, month_first_dates = 0, text_lines = 0;

  bool active = false, skipping = false;
  MoreEntry entry{};
  std::string desc;
  int continuations = 0;
  size_t desc_col = 0;

  void append(Text text) {
    text = trimmed(text);
    if (text.empty() || desc.size() >= kDescCap) return;
    if (!desc.empty()) desc += ' ';
    desc.append(text.substr(0, kDescCap - std::min(desc.size(), kDescCap)));
  }

  void begin(int kind, const MoreEntry& e, Text line, size_t base) {
    if (kind == MORE_NAME_LONG) {
      skipping = true;
      ++report->long_names;
      return;
    }
    active = true;
    entry = e;
    desc.clear();
    append(line.substr(e.desc, e.end - e.desc));
    continuations = 0;
    desc_col = base + e.desc;
  }

  // A continuation line's text; the phrases the import drops from continuation
  // lines are dropped here too.
  void continuation(Text text) {
    if (skipping || continuations >= kMaxContinuations) return;
    ++continuations;
    static const char* const kDropped[] = {"D/L  ", "U/L -", "Uploaded by:", "Latest filedate in .ZIP",
                                           "files - New:", "(Last Revised:"};
    text = trimmed(text);
    for (const char* d : kDropped)
      if (contains(text, d)) return;
    if (starts_at(text, 0, "-> DizIt")) return;
    append(text);
  }

  void finish() {
    if (active) {
      ++report->entries;
      ++report->forms[entry.form];
      if (survey) {
        const MoreDate& d = entry.date;
        if (entry.has_date && !d.month_name && !d.ambiguous) ++(d.day_first ? day_first_dates : month_first_dates);
      } else {
        put_entry();
      }
    }
    active = skipping = false;
  }

  void put_entry() {
    char size[16], date[40];
    uint32_t bytes = entry.has_size ? std::min(entry.size, kMaxSize) : 0;
    std::snprintf(size, sizeof size, "%u", static_cast<unsigned>(bytes));
    if (entry.has_date && entry.date.yy >= 0)
      std::snprintf(date, sizeof date, "%02d-%02d-%02d", entry.date.month, entry.date.day, entry.date.yy);
    else
      std::snprintf(date, sizeof date, "%s", entry.placeholder_date ? entry.placeholder_date : "00-00-99");
    Text text = desc.empty() ? Text("unknown") : Text(desc);
    char line[kWrapWidth + 64];
    for (int lines = 0; !text.empty() && lines < kMaxOutputLines; ++lines) {
      size_t cut = text.size();
      if (cut > kWrapWidth) {
        cut = text.rfind(' ', kWrapWidth);
        if (cut == Text::npos || cut == 0) cut = kWrapWidth;
      }
      Text piece = trimmed(text.substr(0, cut));
      if (lines == 0)
        std::snprintf(line, sizeof line, "%-12.12s  %7.7s  %-8.8s  %.*s\n", entry.name.name, size, date,
                      static_cast<int>(piece.size()), piece.data());
      else
        std::snprintf(line, sizeof line, "%33s%.*s\n", "", static_cast<int>(piece.size()), piece.data());
      write(ctx, line);
      text = trimmed(text.substr(cut));
    }
  }

  void line(Text t) {
    ++report->lines;
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    if (t.empty()) {
      finish();
      return;
    }
    ++text_lines;
    size_t indent = skip_blanks(t, 0);
    if (indent <= kEntryIndent) {
      MoreEntry e{};
      int kind = parse_entry(t, style, &e, true);
      if (kind != MORE_NAME_NONE) {
        ++report->name_lines;
        finish();
        size_t base = 0;
        for (int k = 0; k < kMaxEntriesPerLine && kind != MORE_NAME_NONE; ++k) {
          begin(kind, e, t.substr(base), base);
          if (base + e.end >= t.size()) break;
          finish();
          base += e.end;
          kind = parse_entry(t.substr(base), style, &e, true);
        }
        return;
      }
      MoreName name{};
      if (more_name(t.substr(indent), &name) && name.dotted) ++report->name_lines;
    }
    if (active || skipping) {
      if (is_separator(t)) {
        finish();
        return;
      }
      char first = t[indent];
      if (first == '|' || first == '+') {
        continuation(t.substr(indent + 1));
        return;
      }
      if (indent >= std::min<size_t>(8, std::max<size_t>(2, desc_col))) {
        continuation(t.substr(indent));
        return;
      }
    }
    finish();
  }

  void read(LineSource& src) {
    char buf[kLineCap + 1];
    size_t n = 0;
    while (src.next(buf, sizeof buf, &n)) line(Text(buf, n));
    finish();
    report->binary = src.odd * 16 > src.bytes;
  }
};

// Both passes over a list. The first look takes every name that might be an
// entry; the list is a list of names when at least four in five of its entries
// are names with descriptions only and they fill a quarter of its lines.
void read_list(LineSource& src, char date_order_letter, MoreReport* report, WriteLine write, void* ctx) {
  MoreReport first{};
  ListReader look;
  look.survey = true;
  look.style.names_list = true;
  look.report = &first;
  look.read(src);
  unsigned names = first.forms[MORE_FORM_NAME_ONLY];
  ListReader pass;
  pass.style.names_list = names >= 2 && names >= 4 * (first.entries - names) && 4 * names >= look.text_lines;
  pass.style.sizes_as_text = pass.style.names_list;
  pass.style.day_first = date_order_letter == 'Y' || look.day_first_dates > look.month_first_dates;
  *report = MoreReport{};
  pass.report = report;
  pass.write = write;
  pass.ctx = ctx;
  src.rewind();
  pass.read(src);
}

void put_stream(void* ctx, const char* line) { dos_stream_puts(line, static_cast<DosStream*>(ctx)); }

// Appends to a report text of `size` bytes of which *n are used.
__attribute__((format(printf, 4, 5))) void appendf(char* out, size_t size, size_t* n, const char* format, ...) {
  if (*n + 1 >= size) return;
  va_list args;
  va_start(args, format);
  int k = std::vsnprintf(out + *n, size - *n, format, args);
  va_end(args);
  if (k > 0) *n = std::min(size - 1, *n + static_cast<size_t>(k));
}

}  // namespace

const char* more_form_name(int form) {
  static const char* const kNames[MORE_FORM_COUNT] = {
      "placeholder for size or date", "date before size", "month-name date",     "size and date",
      "size without date",            "date without size", "name and description"};
  return form >= 0 && form < MORE_FORM_COUNT ? kNames[form] : "";
}

int more_entry(Text line, const MoreStyle& style, MoreEntry* out) {
  MoreEntry e{};
  int kind = parse_entry(line, style, &e, true);
  if (out) *out = e;
  return kind;
}

int convert_more(const char* path, const char* out_path, char date_order_letter, MoreReport* report) {
  MoreReport local{};
  if (!report) report = &local;
  *report = MoreReport{};
  int err = 0;
  DosStream* in = dos_stream_open(path, "rb", &err);
  if (!in) return MORE_OPEN_FAILED;
  DosStream* out = dos_stream_open(out_path, "w", &err);
  if (!out) {
    dos_stream_close(in);
    return MORE_WRITE_FAILED;
  }
  LineSource src;
  src.stream = in;
  read_list(src, date_order_letter, report, put_stream, out);
  dos_stream_close(in);
  bool ok = dos_stream_error(out) == DOS_OK;
  ok = dos_stream_close(out) == DOS_OK && ok;
  if (!ok || report->entries == 0) dos_delete(out_path);
  if (!ok) return MORE_WRITE_FAILED;
  return report->entries ? MORE_OK : MORE_NO_ENTRY;
}

unsigned convert_more_buffer(const char* bytes, size_t size, char date_order_letter, MoreReport* report,
                             void (*write)(void* ctx, const char* line), void* ctx) {
  MoreReport local{};
  if (!report) report = &local;
  LineSource src;
  src.mem = bytes;
  src.mem_size = bytes ? size : 0;
  read_list(src, date_order_letter, report, write, ctx);
  return report->entries;
}

void more_report_text(const MoreReport& r, char* out, size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  size_t n = 0;
  if (r.entries == 0) {
    if (r.binary) appendf(out, size, &n, "The list holds binary data, not text");
    else if (r.lines == 0) appendf(out, size, &n, "The list is empty");
    else if (r.long_names) appendf(out, size, &n, "Only names that are not 8.3 names found (%u skipped)", r.long_names);
    else if (r.name_lines == 0) appendf(out, size, &n, "No file names found in the %u lines of the list", r.lines);
    else
      appendf(out, size, &n, "%u %s with a file name, but none reads as an entry", r.name_lines,
              r.name_lines == 1 ? "line starts" : "lines start");
    return;
  }
  appendf(out, size, &n, "%u %s read:", r.entries, r.entries == 1 ? "entry" : "entries");
  bool done[MORE_FORM_COUNT] = {};
  for (int shown = 0; shown < MORE_FORM_COUNT; ++shown) {
    int best = -1;
    for (int f = 0; f < MORE_FORM_COUNT; ++f)
      if (!done[f] && r.forms[f] && (best < 0 || r.forms[f] > r.forms[best])) best = f;
    if (best < 0) break;
    done[best] = true;
    appendf(out, size, &n, "%s %s %u", shown ? "," : "", more_form_name(best), r.forms[best]);
  }
  if (r.long_names) appendf(out, size, &n, "; %u %s not 8.3 skipped", r.long_names, r.long_names == 1 ? "name" : "names");
}
