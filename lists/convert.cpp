// The conversion driver, the first pass, the join of layout C and the conversion
// pass.
#include "lists/convert.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "lists/convert_more.h"
#include "lists/list_fields.h"
#include "lists/pcb_reader.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_stream.h"

namespace {

constexpr size_t kFirstPassLine = 161;
constexpr size_t kJoinLine = 80;
constexpr size_t kConvertLine = 131;
constexpr size_t kJoinBuffer = 3000;

void status(const ConvertHooks* h, const char* text) {
  if (h && h->status) h->status(h->ctx, text);
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
}

bool is_line_end(char c) { return c == '\r' || c == '\n' || c == '\f'; }

void strip_line_end(std::string& s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
}

// Replacements for the placeholder words of off-line files; a piece at the end of
// a file without a line end (or of an over-long line) gets a set of its own.
void replace_placeholders(std::string& piece, bool ended) {
  if (ended) {
    replace_all(piece, "STORED OFF-LINE", "     0 00-80-99");
    replace_all(piece, "OFF-LINE        ", "       0  00-99-99");
    replace_all(piece, "OFF-LINE", "00-99-99");
    replace_all(piece, "DELETED ", "00-81-99");
    replace_all(piece, "MISSING         ", "      0 00-80-99");
    replace_all(piece, "<MISSING>       ", "      0 00-80-99");
    replace_all(piece, "offline         ", "      0 00-80-99");
    replace_all(piece, " STORED ", "      0 ");
  } else {
    replace_all(piece, "OFF-LINE        ", "       0  00-99-99");
    replace_all(piece, "OFF-LINE", "00-99-99");
    replace_all(piece, "DELETED ", "00-81-99");
    replace_all(piece, " STORED ", "      0 ");
    replace_all(piece, "MISSING         ", "     0 00-80-99");
    replace_all(piece, "<MISSING>       ", "      0 00-80-99");
    replace_all(piece, "offline         ", "     0 00-80-99");
  }
}

void blank_columns(char* line, size_t from, size_t to) {
  size_t len = std::strlen(line);
  while (len > 0 && line[len - 1] == '\n') --len;
  for (size_t i = from; i <= to && i < len; ++i) line[i] = ' ';
}

void remove_prefix(char* text, size_t n) {
  size_t len = std::strlen(text);
  if (n > len) n = len;
  std::memmove(text, text + n, len - n + 1);
}

void remove_through_and_spaces(char* text, size_t pos) {
  size_t n = pos + 1;
  while (text[n] == ' ') ++n;
  remove_prefix(text, n);
}

// Download counters, "[12]" markers and the like at the start of a description.
void remove_leading_markers(char* d) {
  if (d[0] == '[' || d[0] == '<') {
    char close = d[0] == '[' ? ']' : '>';
    const char* p = static_cast<const char*>(std::memchr(d, close, strnlen(d, 6)));
    if (p) remove_through_and_spaces(d, static_cast<size_t>(p - d));
    else remove_prefix(d, 6);
  } else if (d[0] == '(' && (std::isdigit(static_cast<unsigned char>(d[1])) || d[1] == ' ')) {
    size_t n = strnlen(d, 6), i = 0;
    for (; i < n; ++i) {
      if (d[i] == 'x') {
        remove_prefix(d, 7);
        break;
      }
      if (d[i] == ')') {
        remove_through_and_spaces(d, i);
        break;
      }
    }
    if (i == n) remove_prefix(d, 6);
  }
  if (d[0] == '|') {
    size_t n = 1;
    while (d[n] == ' ') ++n;
    remove_prefix(d, n);
  }
}

bool write_ok(DosStream* s) { return s && dos_stream_error(s) == DOS_OK; }

// A message for the status line and the activity log.
void say(const ConvertHooks* h, const char* text) {
  status(h, text);
  if (h && h->log) {
    char line[200];
    std::snprintf(line, sizeof line, "\x10\x10 %s", text);
    h->log(h->ctx, line);
  }
}

// The file lines of a converted list as the import will read them: entries, and
// lines the date filter, the extension list or an unreadable size would skip.
unsigned converted_entries(const char* path) {
  struct Count {
    unsigned lines = 0;
  } count;
  PcbSink sink{&count, [](void* c, PcbEntry*) { ++static_cast<Count*>(c)->lines; },
               [](void* c, const char* line) {
                 if (starts_at(line, 0, "Skip 2*")) ++static_cast<Count*>(c)->lines;
               },
               nullptr, nullptr};
  PcbOptions options{};
  PcbCounts counts{};
  if (read_pcb_list(path, &options, &sink, &counts) != 0) return 0;
  return count.lines + counts.date_skips + counts.extension_skips;
}

// The further readers, for a list the columns could not read. no_layout: no
// layout was found at all (the message of that case comes first when the
// further readers find nothing either).
int read_other_layouts(const char* path, char date_order_letter, const ConvertHooks* hooks, bool no_layout) {
  MoreReport report{};
  int rc = convert_more(path, CONVERT_OUTPUT_FILE, date_order_letter, &report);
  if (rc == MORE_OPEN_FAILED) return CONVERT_OPEN_FAILED;
  if (rc == MORE_WRITE_FAILED) return CONVERT_WRITE_FAILED;
  char text[160];
  more_report_text(report, text, sizeof text);
  if (rc == MORE_OK) {
    say(hooks, text);
    return CONVERT_OK;
  }
  if (no_layout) say(hooks, "No ZIP, GIF, LZH, or EXE found");
  char why[200];
  std::snprintf(why, sizeof why, "No entries read: %s", text);
  say(hooks, why);
  return CONVERT_NO_LAYOUT;
}

}  // namespace

void convert_state_defaults(ConvertState* st) { *st = ConvertState{0, 23, false, false, false}; }

void first_pass(ConvertState* st, DosStream* in, DosStream* out) {
  char buf[kFirstPassLine + 1];
  while (dos_stream_gets(buf, sizeof buf, in)) {
    std::string line(buf);
    if (line.rfind("[Arrows & RETURN]", 0) == 0) line = line.size() > 72 ? line.substr(72) : std::string();
    if (st->bar_marking && line.rfind("  ", 0) == 0) line[0] = '|';
    if (line.size() > 13 && line[13] == '*') line[13] = ' ';

    st->lower_names = false;
    if (!line.empty() && line[0] >= 'a' && line[0] <= 'z') {
      bool dot = false;
      for (size_t i = 0; i < 12 && i < line.size(); ++i) {
        char c = line[i];
        if ((c >= 'A' && c <= 'Z') || (c == ' ' && !dot)) break;
        if (c == '.') dot = true;
        line[i] = ascii_upper(c);
      }
      st->lower_names = dot;
    }
    if (line.size() > 12 && line[12] == ':') {
      line[12] = ' ';
      st->nosize_desc_start = 22;
    }
    if (starts_at(line, 13, " A ") || starts_at(line, 13, " B ")) line[14] = ' ';

    std::string ahead;
    bool have_ahead = false;
    std::string_view v(line);
    if (starts_at(v, 0, " D/Ls:")) st->mode = 3;
    if (starts_at(v, 0, " DwnLds:")) st->mode = 2;
    if (starts_at_nocase(v, 0, "DwnLds:")) st->mode = 1;
    if (starts_at_nocase(v, 5, "DwnLds:")) st->mode = 5;
    if (starts_at_nocase(v, 16, "U/L on ")) {
      st->mode = 4;
      char next[kFirstPassLine + 1];
      if (dos_stream_gets(next, sizeof next, in)) {
        ahead = next;
        have_ahead = true;
        if (ahead.rfind("Sz = ", 0) == 0) {
          std::string size = ahead.substr(5);
          strip_line_end(size);
          char field[16];
          std::snprintf(field, sizeof field, "%7.7s  ", size.c_str());
          if (line.size() < 23) line.resize(23, ' ');
          line.replace(14, 9, field, 9);
        }
      }
    }

    bool any = false;
    size_t start = 0;
    while (start <= line.size()) {
      size_t end = start;
      while (end < line.size() && !is_line_end(line[end])) ++end;
      bool ended = end < line.size();
      if (end > start) {
        std::string piece = line.substr(start, end - start);
        replace_placeholders(piece, ended);
        dos_stream_printf(out, "%-35s\n", piece.c_str());
        any = true;
      }
      if (!ended) break;
      start = end + 1;
    }
    if (!any) dos_stream_printf(out, "%35s\n", "");
    if (st->mode == 4) {
      if (have_ahead) {
        strip_line_end(ahead);
        dos_stream_printf(out, "%s\n", ahead.c_str());
      }
      st->mode = 7;
    }
  }
}

void join_split_columns(DosStream* in, DosStream* out, int description_start) {
  char buf[kJoinLine + 1];
  std::string gathered, waiting;
  bool is_waiting = false;
  int d = description_start;
  // Ends the waiting entry with the description lines gathered for it. Lines
  // gathered while no entry waited (a banner before the first entry, the lines
  // after an entry line that was dropped) belong to no entry and go.
  auto finish = [&]() {
    if (!is_waiting) {
      gathered.clear();
      return;
    }
    if (!gathered.empty()) {
      char wrapped[kJoinBuffer];
      wrap_words(d, gathered, wrapped, sizeof wrapped);
      if (wrapped[0]) {
        size_t col = d > 1 ? static_cast<size_t>(d - 1) : 0;
        if (waiting.size() < col) waiting.resize(col, ' ');
        else if (!waiting.empty() && waiting.back() != ' ') waiting += ' ';
        waiting += wrapped;
      }
    }
    dos_stream_printf(out, "%s\n", waiting.c_str());
    gathered.clear();
    is_waiting = false;
  };
  while (dos_stream_gets(buf, sizeof buf, in)) {
    std::string line(buf);
    strip_line_end(line);
    if (!line.empty() && line[0] == '|') {
      finish();
      dos_stream_printf(out, "%s\n", line.c_str());
      continue;
    }
    for (char& c : line)
      if (c == '\t' || c == '\x1b') c = ' ';
    if (line.rfind("         ", 0) == 0) {
      if (!starts_at(line, 20, "\xCD\xCD\xCD\xCD\xCD") && gathered.size() < kJoinBuffer - 1) {
        gathered += line.substr(9);
        gathered += ' ';
        if (gathered.size() > kJoinBuffer - 1) gathered.resize(kJoinBuffer - 1);
      }
      continue;
    }
    finish();
    Token t[5];
    if (split_tokens(line, t, 5) < 5) continue;
    if (t[0].text.size() > 8 || t[1].text.size() > 3 || t[2].text.size() > 7 || t[3].text.size() > 9) continue;
    if (t[3].text.size() == 7 && line.size() > 21) line[21] = '0';
    char name[13];
    std::snprintf(name, sizeof name, "%-12.12s",
                  (std::string(t[0].text) + "." + std::string(t[1].text)).c_str());
    if (line.size() < 12) line.resize(12, ' ');
    line.replace(0, 12, name, 12);
    if (d >= 1 && starts_at(line, static_cast<size_t>(d) + 2, "Uploaded by ")) line.resize(static_cast<size_t>(d - 1));
    waiting = line;
    is_waiting = true;
  }
  finish();
}

void convert_entries(ConvertState* st, DosStream* in, DosStream* out, char date_order, const Columns& cols) {
  Columns c = cols;
  auto present = [&](int f) { return !(c.start[f] < 0 && c.end[f] < 0); };
  auto from_column = [](std::string_view s, int col) { return s.substr(std::min(s.size(), static_cast<size_t>(col > 0 ? col : 0))); };
  bool before_first_entry = true, unknown_pending = false;
  long line_no = 0, last_file_line = -1000;
  char buf[kConvertLine + 16];

  while (dos_stream_gets(buf, kConvertLine + 1, in)) {
    ++line_no;
    std::string_view raw(buf);
    int desc_start = c.start[COL_DESC] > 0 ? c.start[COL_DESC] : 0;

    // 1: a bar continuation supplies or extends a description.
    bool date_here = present(COL_DATE) && looks_like_date(from_column(raw, c.start[COL_DATE]));
    if (!before_first_entry && !date_here) {
      size_t bar = raw.find_first_not_of(' ');
      if (bar != std::string_view::npos && raw[bar] == '|') {
        size_t text = raw.find_first_not_of(' ', bar + 1);
        if (text == std::string_view::npos) text = raw.size();
        if (static_cast<int>(text) <= desc_start) {
          std::string t(raw.substr(text));
          strip_line_end(t);
          char wrapped[kJoinBuffer];
          wrap_words(34, t, wrapped, sizeof wrapped);
          dos_stream_printf(out, "%s%s\n", unknown_pending ? "" : "                                 ", wrapped);
          unknown_pending = false;
          continue;
        }
      }
    }

    // 2: download counters and uploader columns are blanked.
    std::string_view v(buf);
    if (starts_at_nocase(v, 0, " D/Ls:")) blank_columns(buf, 1, 35);
    if (starts_at(v, 0, " DwnLds:")) blank_columns(buf, 1, 35);
    if (starts_at_nocase(v, 5, "DwnLds:")) blank_columns(buf, 5, 36);
    if (starts_at_nocase(v, 0, "DwnLds:")) blank_columns(buf, 0, 33);
    if (starts_at_nocase(v, 0, " Upldr:")) blank_columns(buf, 1, 35);
    if (starts_at_nocase(v, 0, "Sz = ")) blank_columns(buf, 0, 36);

    // 3
    for (char* p = buf; *p; ++p) {
      if (*p == '\n') {
        *p = '\0';
        break;
      }
      if (*p == '\t' || *p == '\x1b') *p = ' ';
    }
    if (std::strlen(buf) < 30 || is_blank(buf)) continue;

    // 4: the name decides between an entry and a continuation.
    char name[kConvertLine + 1], size[kConvertLine + 16], date[kConvertLine + 1], desc[kConvertLine + 1];
    cut_field(buf, c.start[COL_NAME], c.end[COL_NAME], name, sizeof name);
    int kind = is_list_name(name);
    if (kind == 1 || (kind == -1 && before_first_entry)) continue;
    bool is_name = kind == 0;
    if (is_name) before_first_entry = false;

    // 5: size.
    if (!present(COL_SIZE)) {
      std::snprintf(size, sizeof size, "%s", is_name ? "      0" : "");
    } else {
      cut_field(buf, c.start[COL_SIZE], c.end[COL_SIZE], size, 16);
      if (st->kilobytes && !is_blank(size)) kilobytes_to_bytes(size, 16);
      if (is_name == is_blank(size)) continue;
      trim_right(size);
      trim_left(size);
      // Kilobytes: a 'k', or a 'K' in a column too narrow for a size in bytes. A
      // plain number stays bytes even in a narrow column ("975" after a name
      // that ends right before it).
      if (std::strchr(size, 'k') || (c.end[COL_SIZE] - c.start[COL_SIZE] < 5 && std::strchr(size, 'K'))) {
        if (char* k = std::strchr(size, 'K')) *k = '\0';
        if (char* k = std::strchr(size, 'k')) *k = '\0';
        std::strcat(size, "000");
      }
      if (st->mode == 2) remove_comma(size);
      if (std::strchr(size, ',')) remove_comma(size);
    }

    // 6: a date standing at the description start is removed.
    if (looks_like_date(from_column(buf, desc_start)))
      remove_prefix(buf + desc_start, 9);

    // 7: date.
    if (!present(COL_DATE)) {
      std::snprintf(date, sizeof date, "%s", is_name ? "00-00-99" : "");
    } else {
      cut_field(buf, c.start[COL_DATE], c.end[COL_DATE], date, sizeof date);
      trim_right(date);
      if (std::strlen(date) == 6) yymmdd_to_date(date, sizeof date);
      if (is_name == is_blank(date)) continue;
      if (is_name) {
        size_t n = std::strlen(date);
        while (n < 8) date[n++] = ' ';
        date[8] = '\0';
        if (date[0] == ' ') date[0] = '0';
        date[2] = date[5] = '-';
        if (date_order == 'Y') {
          std::swap(date[0], date[3]);
          std::swap(date[1], date[4]);
        } else if (date_order == 'R') {
          char old[9];
          std::memcpy(old, date, sizeof old);
          std::memcpy(date, old + 3, 5);
          date[6] = old[0];
          date[7] = old[1];
        }
        if (!looks_like_date(date)) {
          if (!st->lower_names) continue;
          c.start[COL_DESC] = c.start[COL_DATE];
          desc_start = c.start[COL_DESC] > 0 ? c.start[COL_DESC] : 0;
          c.start[COL_DATE] = c.end[COL_DATE] = -1;
          std::snprintf(date, sizeof date, "00-00-99");
        }
      }
    }

    // 8: description.
    cut_field(buf, c.start[COL_DESC], c.end[COL_DESC], desc, sizeof desc);
    std::string_view dv(desc);
    if (!is_name && contains(dv, "Page - ")) continue;
    if (contains(dv, "No description given") || contains(dv, "No Description Avail"))
      std::snprintf(desc, sizeof desc, "unknown");
    if (contains(std::string_view(desc), "Uploaded by:")) continue;

    // 9-11
    if (is_name) remove_leading_markers(desc);
    if (unknown_pending) {
      dos_stream_puts("Unknown\n", out);
      unknown_pending = false;
    }
    if (is_blank(desc)) {
      if (!is_name) continue;
      if (st->mode != 0) {
        std::snprintf(desc, sizeof desc, "\xFF");
      } else {
        std::snprintf(desc, sizeof desc, "unknown");
        unknown_pending = true;
      }
    } else {
      trim_left(desc);
    }

    // 12-13
    if (st->lower_names && size[0] && decimal_value(size) == 0) continue;
    if (!is_name && line_no - last_file_line > 17) continue;
    if (is_name) last_file_line = line_no;

    // 14
    if (unknown_pending)
      dos_stream_printf(out, "%-12.12s  %7.7s  %-8.8s  ", name, size, date);
    else
      dos_stream_printf(out, "%-12.12s  %7.7s  %-8.8s  %-s\n", name, size, date, desc);
  }
  if (unknown_pending) dos_stream_puts("Unknown\n", out);
}

int convert_list(const char* path, char conversion_letter, char date_order_letter, const ConvertHooks* hooks) {
  ConvertState st;
  convert_state_defaults(&st);
  st.bar_marking = conversion_letter == 'C';
  bool first = conversion_letter == 'C' || conversion_letter == '2';
  int err = 0;
  DosStream* in = nullptr;
  if (first) {
    status(hooks, "Automatic conversion first pass");
    DosStream* list = dos_stream_open(path, "rb", &err);
    if (!list) return CONVERT_OPEN_FAILED;
    DosStream* pass = dos_stream_open(CONVERT_FIRST_PASS_FILE, "w", &err);
    if (pass) first_pass(&st, list, pass);
    dos_stream_close(list);
    bool ok = write_ok(pass) && dos_stream_close(pass) == DOS_OK;
    if (ok) in = dos_stream_open(CONVERT_FIRST_PASS_FILE, "r", &err);
    if (!in) {
      dos_delete(CONVERT_FIRST_PASS_FILE);
      return CONVERT_WRITE_FAILED;
    }
  } else {
    in = dos_stream_open(path, "r", &err);
    if (!in) return CONVERT_OPEN_FAILED;
  }
  auto cleanup = [&](bool output_too) {
    if (in) dos_stream_close(in);
    in = nullptr;
    dos_delete(CONVERT_JOINED_FILE);
    if (first) dos_delete(CONVERT_FIRST_PASS_FILE);
    if (output_too) dos_delete(CONVERT_OUTPUT_FILE);
  };

  Columns c{};
  char layout = 0;
  if (detect_columns(&st, in, &c, hooks)) layout = 'A';
  else if (detect_dotted_columns(&st, in, &c)) layout = 'B';
  if (!layout && detect_split_columns(&st, in, &c, hooks)) {
    layout = 'C';
    dos_stream_seek(in, 0, DOS_SEEK_SET);
    DosStream* joined = dos_stream_open(CONVERT_JOINED_FILE, "w", &err);
    if (joined) join_split_columns(in, joined, c.start[COL_DESC]);
    bool ok = write_ok(joined) && dos_stream_close(joined) == DOS_OK;
    dos_stream_close(in);
    in = ok ? dos_stream_open(CONVERT_JOINED_FILE, "r", &err) : nullptr;
    if (!in) {
      cleanup(false);
      return CONVERT_WRITE_FAILED;
    }
  }
  if (!layout) {
    cleanup(false);
    return read_other_layouts(path, date_order_letter, hooks, true);
  }

  fix_columns(&st, &c);
  char order = 'N';
  if (date_order_letter == 'C') {
    status(hooks, "Scanning date and month format");
    order = scan_date_order(in);
  } else if (date_order_letter == 'Y') {
    order = 'Y';
  }
  for (int f = 0; f < COL_COUNT; ++f) {
    --c.start[f];
    --c.end[f];
  }

  status(hooks, "Converting to PCBoard format");
  dos_stream_seek(in, 0, DOS_SEEK_SET);
  DosStream* out = dos_stream_open(CONVERT_OUTPUT_FILE, "w", &err);
  if (out) convert_entries(&st, in, out, order, c);
  bool ok = write_ok(out) && dos_stream_close(out) == DOS_OK;
  cleanup(!ok);
  if (!ok) return CONVERT_WRITE_FAILED;
  // A layout whose columns give no entry (dates with month names in the date
  // column, say) leaves the list to the further readers.
  char text[80];
  unsigned entries = converted_entries(CONVERT_OUTPUT_FILE);
  if (entries == 0) {
    dos_delete(CONVERT_OUTPUT_FILE);
    std::snprintf(text, sizeof text, "The columns of layout %c gave no entries", layout);
    say(hooks, text);
    return read_other_layouts(path, date_order_letter, hooks, false);
  }
  std::snprintf(text, sizeof text, "%u %s read in the columns of layout %c", entries,
                entries == 1 ? "entry" : "entries", layout);
  say(hooks, text);
  return CONVERT_OK;
}
