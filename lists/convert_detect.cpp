// Column detection (layouts A, B, C), the column fix-up and the date order scan.
#include <cstring>
#include <string_view>

#include "lists/convert.h"
#include "lists/list_fields.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_stream.h"

namespace {

constexpr size_t kDetectLine = 80;
constexpr int kDetectLineLimit = 200;

void status(const ConvertHooks* h, const char* text) {
  if (h && h->status) h->status(h->ctx, text);
}

// Reads the next line of at most kDetectLine characters: the line feed ends it,
// tabs and ESC become spaces.
bool next_line(DosStream* in, char* buf, size_t size) {
  if (!dos_stream_gets(buf, size, in)) return false;
  for (char* p = buf; *p; ++p) {
    if (*p == '\n') {
      *p = '\0';
      break;
    }
    if (*p == '\t' || *p == '\x1b') *p = ' ';
  }
  return true;
}

// next_line for a layout search that gives up, with the status message, once
// `lines` lines were read without finding the layout.
bool next_search_line(DosStream* in, char* buf, size_t size, int lines, const ConvertHooks* hooks) {
  if (lines == kDetectLineLimit) {
    status(hooks, "Error. Filename not found in first 200 lines");
    return false;
  }
  return next_line(in, buf, size);
}

bool contains_any(std::string_view line, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (contains(line, w)) return true;
  return false;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// A number as atoi reads it (blanks, a sign, digits), limited to a few digits.
long small_number(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = i < s.size() && s[i] == '-';
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  long v = 0;
  for (; i < s.size() && digit(s[i]) && v < 100000; ++i) v = v * 10 + (s[i] - '0');
  return negative ? -v : v;
}
void set(Columns* c, int field, int start, int end) {
  c->start[field] = start;
  c->end[field] = end;
}

int pos_of(const Token& t) { return static_cast<int>(t.pos); }

// Columns from the four tokens of a layout A or B line (1-based). Each field is
// placed at its own token, not at the first place its text occurs in the line:
// a size such as "100" also occurs inside the name "FILE100.ZIP".
void columns_from_tokens(const ConvertState* st, std::string_view line, const Token* t, std::string_view date,
                         bool fixed_date_width, Columns* c) {
  int p = pos_of(t[0]);
  set(c, COL_NAME, p + 1, p + 12);

  int size_end = pos_of(t[1]) + static_cast<int>(t[1].text.size());
  set(c, COL_SIZE, contains(t[1].text, "K") ? size_end - 4 : size_end - 6, size_end);

  // The date is the third token, or a placeholder that the line does not hold.
  int date_pos = date.data() == t[2].text.data() ? pos_of(t[2]) : -1;
  if (date_pos < 0) {
    set(c, COL_DATE, 0, 0);  // a placeholder date the line does not hold
  } else {
    if (!date.empty() && !digit(date.back())) date.remove_suffix(1);
    int n = static_cast<int>(date.size());
    int end = date_pos + n;
    bool short_form = !fixed_date_width && !date.empty() && date[0] > '7' && n != 8;
    set(c, COL_DATE, short_form ? end - 5 : end - 7, end);
  }

  int desc = static_cast<int>(t[3].pos) + st->mode + 1;
  if (desc >= 0 && bounded_ncmp(line, static_cast<size_t>(desc), line, static_cast<size_t>(desc) + 10, 8) == 0)
    desc += 10;
  set(c, COL_DESC, desc, 80);
}

}  // namespace

bool detect_columns(ConvertState* st, DosStream* in, Columns* c, const ConvertHooks* hooks) {
  if (st->mode == 5) {
    *c = Columns{{6, 20, 30, 41}, {17, 26, 37, 80}};
    return true;
  }
  dos_stream_seek(in, 0, DOS_SEEK_SET);
  char buf[kDetectLine + 1];
  for (int lines = 0;; ++lines) {
    if (!next_search_line(in, buf, sizeof buf, lines, hooks)) return false;
    if (std::strlen(buf) > 13 && buf[13] == '*') buf[13] = ' ';
    std::string_view line(buf);
    if (!contains_any(line, {"ZIP", "LZH", "GIF", "ARJ", "ARC", "EXE", "LST", "DOC"})) continue;
    Token t[4];
    if (split_tokens(line, t, 4) < 4) continue;
    if (t[0].text.size() < 3 || t[0].text.size() > 12 || t[1].text.size() > 7 || t[2].text.size() > 9) continue;
    std::string_view date = t[2].text;
    if (contains(t[1].text, "K")) {
      if (date.size() < 6) {
        if (contains(t[1].text, ".")) st->kilobytes = true;
        else date = "00-70-99";
      }
    } else if (date.size() < 6) {
      continue;
    }
    if (st->kilobytes) {
      *c = Columns{{1, 15, 29, 39}, {12, 21, 36, 80}};
      return true;
    }
    if (!digit(t[1].text[0]) || !digit(date[0])) continue;
    columns_from_tokens(st, line, t, date, false, c);
    return true;
  }
}

bool detect_dotted_columns(ConvertState* st, DosStream* in, Columns* c) {
  dos_stream_seek(in, 0, DOS_SEEK_SET);
  char buf[kDetectLine + 1];
  while (next_line(in, buf, sizeof buf)) {
    if (std::strlen(buf) > 20) buf[20] = '\0';
    std::string_view line(buf);
    if (!contains_any(line, {".ZIP", ".LZH", ".GIF", ".ARJ", ".ARC", ".EXE", ".LST", ".DOC"})) continue;
    if (line.size() > 13 && buf[13] == '*') buf[13] = ' ';
    if (buf[0] == '*') buf[0] = ' ';
    Token t[4];
    if (split_tokens(line, t, 4) < 4) continue;
    if (t[0].text.size() > 12 || t[1].text.size() > 7 || t[2].text.size() > 9) continue;
    columns_from_tokens(st, line, t, t[2].text, true, c);
    return true;
  }
  return false;
}

bool detect_split_columns(ConvertState* st, DosStream* in, Columns* c, const ConvertHooks* hooks) {
  dos_stream_seek(in, 0, DOS_SEEK_SET);
  char buf[kDetectLine + 1];
  for (int lines = 0;; ++lines) {
    if (!next_search_line(in, buf, sizeof buf, lines, hooks)) return false;
    std::string_view line(buf);
    if (!contains_any(line, {"ZIP", "LZH", "GIF", "ARJ", "EXE"})) continue;
    Token t[5];
    if (split_tokens(line, t, 5) < 5) continue;
    if (t[0].text.size() > 8 || t[1].text.size() > 3 || t[2].text.size() > 7 || t[3].text.size() > 9) continue;
    if (!digit(t[2].text[0]) || !digit(t[3].text[0])) continue;
    int size_end = pos_of(t[2]) + static_cast<int>(t[2].text.size());
    int date_end = pos_of(t[3]) + static_cast<int>(t[3].text.size());
    *c = Columns{{1, size_end - 6, date_end - 7, static_cast<int>(t[4].pos) + st->mode + 1},
                 {13, size_end, date_end, 120}};
    return true;
  }
}

void fix_columns(const ConvertState* st, Columns* c) {
  for (int f = COL_SIZE; f <= COL_DESC; ++f) {
    if (c->start[f] < c->end[f - 1] + 2) c->start[f] = c->end[f - 1] + 2;
    if (c->start[f] > c->end[f]) c->start[f] = c->end[f];
  }
  if (c->end[COL_SIZE] == c->end[COL_NAME]) {
    int end = c->end[COL_DATE];
    c->start[COL_SIZE] = c->start[COL_DATE];
    if (c->start[COL_NAME] == 2) end = 17;
    else if (end < c->start[COL_SIZE] + 2) end = end + 1;
    else end = c->start[COL_SIZE] + 6;
    c->end[COL_SIZE] = end;
    c->start[COL_DATE] = c->end[COL_DATE] = 0;
    c->start[COL_DESC] = st->nosize_desc_start;
  } else if (c->start[COL_NAME] == 2 && c->end[COL_DATE] == 6 && c->start[COL_SIZE] == 15) {
    c->end[COL_SIZE] = 17;
  }
}

char scan_date_order(DosStream* in) {
  dos_stream_seek(in, 0, DOS_SEEK_SET);
  char buf[kDetectLine + 1];
  while (next_line(in, buf, sizeof buf)) {
    std::string_view line(buf);
    if (!contains_any(line, {".ZIP", ".GIF", ".LZH", ".EXE"})) continue;
    Token t[4];
    if (split_tokens(line, t, 4) < 4) continue;
    if (t[0].text.size() > 12 || t[1].text.size() > 7 || t[2].text.size() > 9) continue;
    std::string_view date = t[2].text;
    long second = small_number(date.size() > 3 ? date.substr(3, 2) : std::string_view());
    if (second == 0) continue;
    if (second > 12) return 'N';
    long first = small_number(date.substr(0, 2));
    if (first == 0 || first <= 12) continue;
    return first <= 80 ? 'Y' : 'R';
  }
  return 'N';
}
