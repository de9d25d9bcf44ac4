// The field recognisers of the further list readers: dates with month names and
// in numeric forms, times, sizes, placeholder words, marks and counters, and file
// names. Each looks at the text from its first character only and never reads
// past the view it is given.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "lists/convert_more.h"
#include "lists/list_fields.h"
#include "platform/dos/ascii_case.h"

namespace {

using Text = std::string_view;

bool digit(char c) { return c >= '0' && c <= '9'; }
bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool lower(char c) { return c >= 'a' && c <= 'z'; }
char at(Text t, size_t i) { return i < t.size() ? t[i] : '\0'; }
bool in_set(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

// Marks that stand beside a field or stick to its end: new-file stars, the
// check mark 0xFB, the block 0xFE, the middle dots 0xF9 and 0xFA.
bool mark_char(char c) {
  switch (static_cast<unsigned char>(c)) {
    case '*': case '+': case '!': case '#': case 0xF9: case 0xFA: case 0xFB: case 0xFE: return true;
    default: return false;
  }
}

// The end of a field that reaches i: marks stuck to it are passed over, then a
// blank or the end of the text must follow. Returns npos when something else
// follows.
size_t field_end(Text t, size_t i) {
  while (i < t.size() && mark_char(t[i])) ++i;
  return i >= t.size() || t[i] == ' ' ? i : Text::npos;
}

// Digits from i: their value (capped) and their count.
size_t read_digits(Text t, size_t i, unsigned long long* value, size_t max_digits) {
  size_t n = 0;
  unsigned long long v = 0;
  while (i + n < t.size() && digit(t[i + n]) && n < max_digits) v = v * 10 + static_cast<unsigned>(t[i + n++] - '0');
  *value = v;
  return n;
}

// ---- Dates ----

// Month names: English names and abbreviations, and the Swedish and German
// spellings that differ in their first three letters.
int month_of(Text word) {
  static const char* const kNames[12] = {"january", "february", "march",     "april",   "may",      "june",
                                         "july",    "august",   "september", "october", "november", "december"};
  if (!word.empty() && word.back() == '.') word.remove_suffix(1);
  if (word.size() < 3 || word.size() > 9) return 0;
  char w[10] = {};
  for (size_t i = 0; i < word.size(); ++i) {
    if (!letter(word[i])) return 0;
    w[i] = ascii_lower(word[i]);
  }
  Text lw(w, word.size());
  for (int m = 0; m < 12; ++m) {
    Text full(kNames[m]);
    if (lw == full || (lw.size() == 3 && full.substr(0, 3) == lw)) return m + 1;
  }
  if (lw == "sept") return 9;
  if (lw == "maj" || lw == "mai") return 5;
  if (lw == "okt") return 10;
  if (lw == "dez") return 12;
  return 0;
}

bool valid_day(int month, int day) {
  static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month >= 1 && month <= 12 && day >= 1 && day <= kDays[month - 1];
}

// A year of two or four digits (1900-2099), or "'88". Returns the two-digit year
// or -1.
int year_of(Text t) {
  if (!t.empty() && t[0] == '\'') t.remove_prefix(1);
  unsigned long long v = 0;
  size_t n = read_digits(t, 0, &v, 5);
  if (n != t.size()) return -1;
  if (n == 2) return static_cast<int>(v);
  if (n == 4 && v >= 1900 && v <= 2099) return static_cast<int>(v % 100);
  return -1;
}

// A day of one or two digits, 1-31, with an optional ',' after it.
int day_of(Text t) {
  if (!t.empty() && t.back() == ',') t.remove_suffix(1);
  unsigned long long v = 0;
  size_t n = read_digits(t, 0, &v, 3);
  if (n == 0 || n > 2 || n != t.size() || v < 1 || v > 31) return 0;
  return static_cast<int>(v);
}

// The next token of a date from i (up to a blank), and where it ends.
Text token_at(Text t, size_t i, size_t* end) {
  size_t e = i;
  while (e < t.size() && t[e] != ' ' && !mark_char(t[e])) ++e;
  *end = e;
  return t.substr(i, e - i);
}

// The start of the next token after position i when one to two blanks separate
// them, else npos.
size_t next_token(Text t, size_t i) {
  size_t j = i;
  while (j < t.size() && t[j] == ' ' && j - i < 3) ++j;
  return j > i && j - i <= 2 && j < t.size() && t[j] != ' ' ? j : Text::npos;
}

bool set_date(MoreDate* d, int month, int day, int yy, bool name) {
  if (!valid_day(month, day)) return false;
  *d = MoreDate{month, day, yy, name, false, false};
  return true;
}

// The parts of a one-token date: separated by one kind of separator ('-', '/',
// '.'), or, with none, by the changes between letters and digits (21SEP92).
int date_parts(Text tok, Text part[3], char* sep) {
  *sep = 0;
  for (char c : tok) {
    if (c != '-' && c != '/' && c != '.') continue;
    if (*sep && *sep != c) return 0;
    *sep = c;
  }
  int parts = 0;
  size_t start = 0;
  for (size_t i = *sep ? 0 : 1; i <= tok.size(); ++i) {
    bool cut = i == tok.size() || (*sep ? tok[i] == *sep : letter(tok[i]) != letter(tok[i - 1]));
    if (!cut) continue;
    if (parts == 3 || i == start) return 0;
    part[parts++] = tok.substr(start, i - start);
    start = *sep ? i + 1 : i;
  }
  return parts;
}

// One token: 21-Sep-92, Sep-21-92, 21SEP92, and the numeric forms.
bool single_token_date(Text tok, bool day_first, MoreDate* d) {
  if (!tok.empty() && tok.back() == ',') tok.remove_suffix(1);
  Text part[3];
  char sep = 0;
  int parts = tok.empty() ? 0 : date_parts(tok, part, &sep);
  if (parts != 3) return false;
  int m0 = month_of(part[0]), m1 = month_of(part[1]);
  if (m1) return set_date(d, m1, day_of(part[0]), year_of(part[2]), true) && d->yy >= 0;
  if (m0) return set_date(d, m0, day_of(part[1]), year_of(part[2]), true) && d->yy >= 0;
  if (sep == 0) return false;
  unsigned long long n[3];
  for (int i = 0; i < 3; ++i)
    if (read_digits(part[i], 0, &n[i], 5) != part[i].size()) return false;
  size_t l0 = part[0].size(), l1 = part[1].size(), l2 = part[2].size();
  if (l1 > 2) return false;
  if (l0 == 4) {  // yyyy-mm-dd
    int yy = year_of(part[0]);
    return l2 <= 2 && yy >= 0 && set_date(d, static_cast<int>(n[1]), static_cast<int>(n[2]), yy, false);
  }
  if (l0 > 2 || (l2 != 2 && l2 != 4)) return false;
  int a = static_cast<int>(n[0]), b = static_cast<int>(n[1]);
  if (a > 31 && l2 == 2)  // yy-mm-dd
    return set_date(d, b, static_cast<int>(n[2]), a, false);
  int yy = year_of(part[2]);
  if (yy < 0) return false;
  bool ambiguous = a <= 12 && b <= 12;
  // Dates with dots are written day first where they are used.
  bool first_is_day = a > 12 || (ambiguous && (day_first || sep == '.'));
  bool ok = first_is_day ? set_date(d, b, a, yy, false) : set_date(d, a, b, yy, false);
  d->ambiguous = ambiguous;
  d->day_first = first_is_day;
  return ok;
}

}  // namespace

size_t more_date(Text t, bool day_first, MoreDate* out) {
  MoreDate d{};
  size_t e0 = 0;
  Text t0 = token_at(t, 0, &e0);
  if (t0.empty()) return 0;
  size_t used = 0;
  // Several tokens: "9 Jun 88", "Jun 9 88", "Sep 21, 1992", "Sep 14" (no year).
  size_t s1 = next_token(t, e0);
  if (s1 != Text::npos) {
    size_t e1 = 0;
    Text t1 = token_at(t, s1, &e1);
    int day = day_of(t0), month = day ? month_of(t1) : 0;
    if (!month) {
      month = month_of(t0);
      day = month ? day_of(t1) : 0;
    }
    if (month && valid_day(month, day)) {
      size_t s2 = next_token(t, e1);
      size_t e2 = 0;
      int yy = s2 != Text::npos ? year_of(token_at(t, s2, &e2)) : -1;
      if (yy >= 0 && field_end(t, e2) != Text::npos) {
        set_date(&d, month, day, yy, true);
        used = field_end(t, e2);
      } else if (field_end(t, e1) != Text::npos) {
        set_date(&d, month, day, -1, true);
        used = field_end(t, e1);
      }
    }
  }
  if (!used && field_end(t, e0) != Text::npos && single_token_date(t0, day_first, &d)) used = field_end(t, e0);
  if (used && out) *out = d;
  return used;
}

size_t more_time(Text t) {
  unsigned long long h = 0, m = 0;
  size_t i = read_digits(t, 0, &h, 3);
  char sep = at(t, i);
  if (i == 0 || i > 2 || h > 23 || (sep != ':' && sep != '.')) return 0;
  size_t n = read_digits(t, i + 1, &m, 3);
  if (n != 2 || m > 59) return 0;
  i += 1 + n;
  if (at(t, i) == sep) {
    n = read_digits(t, i + 1, &m, 3);
    if (n != 2 || m > 59) return 0;
    i += 1 + n;
  }
  char c = ascii_lower(at(t, i));
  if (c == 'a' || c == 'p') {
    ++i;
    if (ascii_lower(at(t, i)) == 'm') ++i;
  }
  size_t end = field_end(t, i);
  return end == Text::npos ? 0 : end;
}

size_t more_size(Text t, uint32_t* bytes, bool* plain) {
  unsigned long long whole = 0;
  size_t i = read_digits(t, 0, &whole, 11);
  if (i == 0 || i > 10) return 0;
  bool grouped = false;
  unsigned long long fraction = 0, scale = 1;
  // Thousands in groups of three after ',' or '.', one separator throughout.
  char sep = at(t, i);
  if ((sep == ',' || sep == '.') && i <= 3) {
    size_t j = i;
    unsigned long long v = whole, g = 0;
    while (at(t, j) == sep && read_digits(t, j + 1, &g, 4) == 3) {
      v = v * 1000 + g;
      j += 4;
    }
    if (j > i && v <= 0xFFFFFFFFull) {
      whole = v;
      i = j;
      grouped = true;
    }
  }
  // A fraction of a kilobyte or megabyte: "1.5k", "1,25M".
  if (!grouped && (at(t, i) == '.' || at(t, i) == ',')) {
    size_t n = read_digits(t, i + 1, &fraction, 4);
    if (n == 0 || n > 3) return 0;
    for (size_t k = 0; k < n; ++k) scale *= 10;
    i += 1 + n;
  }
  unsigned long long unit = 1;
  char u = ascii_lower(at(t, i));
  if (u == 'k' || u == 'm') {
    unit = u == 'k' ? 1024 : 1024 * 1024;
    ++i;
    if (ascii_lower(at(t, i)) == 'b') ++i;
  } else if (scale > 1) {
    return 0;  // a fraction needs a unit
  }
  size_t end = field_end(t, i);
  if (end == Text::npos) return 0;
  unsigned long long v = whole * unit + fraction * unit / scale;
  if (v > 0xFFFFFFFFull) return 0;
  if (bytes) *bytes = static_cast<uint32_t>(v);
  if (plain) *plain = !grouped && unit == 1;
  return end;
}

size_t more_placeholder(Text t, const char** date) {
  struct Word {
    const char* text;
    const char* date;
    bool strong;  // taken bare in lower case too; the others, or after dashes, in upper case only
  };
  static const Word kWords[] = {
      {"OFF-LINE", "00-99-99", true}, {"OFF LINE", "00-99-99", true}, {"OFFLINE", "00-99-99", true},
      {"MISSING", "00-80-99", true},  {"DELETED", "00-81-99", true},  {"REMOVED", "00-81-99", false},
      {"STORED", "00-80-99", false},  {"GONE", "00-80-99", false},    {"BORTA", "00-80-99", false},
  };
  static const char kOpen[] = "-*=~[(<{";
  static const char kClose[] = "-*=~!])>}.";
  size_t i = 0;
  bool dressed = false;
  // Dressed: brackets, stars and the like before the word; dashes alone are not.
  while (i < t.size() && i < 8 && (in_set(t[i], kOpen) || (t[i] == ' ' && i > 0))) {
    if (t[i] != '-' && t[i] != ' ') dressed = true;
    ++i;
  }
  for (const Word& w : kWords) {
    Text word(w.text);
    if (!starts_at_nocase(t, i, word) || letter(at(t, i + word.size()))) continue;
    Text as_written = t.substr(i, word.size());
    bool upper = true, all_lower = true;
    for (char c : as_written) {
      if (lower(c)) upper = false;
      if (c >= 'A' && c <= 'Z') all_lower = false;
    }
    if (!dressed && !upper && !(w.strong && all_lower && i == 0)) return 0;
    size_t k = i + word.size();
    for (int guard = 0; k < t.size() && guard < 12; ++guard) {
      if (in_set(t[k], kClose)) {
        ++k;
        continue;
      }
      size_t m = k;
      while (m < t.size() && t[m] == ' ' && m - k < 2) ++m;
      // Blanks inside the dress: "[ MISSING ]", "-*- MISSING -*-".
      if (m > k && m < t.size() && (in_set(t[m], "])>}") || (i > 0 && in_set(t[m], "-*=~")))) {
        k = m;
        continue;
      }
      break;
    }
    if (k < t.size() && t[k] != ' ') return 0;
    if (date) *date = w.date;
    return k;
  }
  return 0;
}

namespace {

// A counter or a mark in brackets at i: "[12]", "[ 0]", "(12)", "<NEW>", "[*]".
size_t bracketed_mark(Text t, size_t i) {
  static const char kOpen[] = "[(<{";
  static const char kClose[] = "])>}";
  if (!in_set(at(t, i), kOpen)) return 0;
  char close = kClose[std::strchr(kOpen, t[i]) - kOpen];
  size_t j = i + 1;
  for (size_t pad = 0; at(t, j) == ' ' && pad < 3; ++pad) ++j;
  unsigned long long v = 0;
  size_t n = read_digits(t, j, &v, 7);
  if (n == 0 && starts_at(t, j, "NEW")) n = 3;
  while (n == 0 && at(t, j + n) == '*') ++n;
  if (n == 0 || n > 6) return 0;
  j += n;
  for (size_t pad = 0; at(t, j) == ' ' && pad < 3; ++pad) ++j;
  return at(t, j) == close ? j + 1 - i : 0;
}

}  // namespace

size_t more_mark(Text t) {
  // Marks, counters and "NEW" may stick together: "*[12]", "[3]\xFB".
  size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    size_t j = i;
    while (j < t.size() && mark_char(t[j])) ++j;
    if (j == i) j = i + bracketed_mark(t, i);
    if (j == i && starts_at(t, i, "NEW") && !letter(at(t, i + 3))) j = i + 3;
    if (j == i) break;
    i = j;
  }
  return i > 0 && (i == t.size() || t[i] == ' ') ? i : 0;
}

size_t more_name(Text t, MoreName* out) {
  MoreName n{};
  auto name_char = [](char c) {
    return digit(c) || letter(c) || in_set(c, "!#$%&'()-@^_`{}~");
  };
  char first = at(t, 0);
  if (!(digit(first) || letter(first) || in_set(first, "_$!#&@~^"))) return 0;
  size_t i = 0, dots = 0, last_dot = 0;
  while (i < t.size() && i < 64 && (name_char(t[i]) || t[i] == '.')) {
    if (t[i] == '.') {
      ++dots;
      last_dot = i;
    }
    ++i;
  }
  size_t end = i;
  char joined[16] = {};
  Text name = t.substr(0, i);
  // A name padded to its dot, as CP/M lists write them ("ANIHERB .HRB"), or to
  // its extension in column 9, as DOS's DIR writes them ("TELIX318 ZIP").
  if (dots == 0 && i <= 8) {
    bool dot = at(t, 8) == '.' && t.substr(i, 8 - i).find_first_not_of(' ') == Text::npos;
    bool apart = !dot && t.substr(i, 9 - i).find_first_not_of(' ') == Text::npos;
    size_t e = 9;
    while (e < t.size() && e < 13 && name_char(t[e])) ++e;
    if ((dot || apart) && e > 9 && e <= 12 && (dot || at(t, e) == ' ' || e == t.size())) {
      std::snprintf(joined, sizeof joined, "%.*s.%.*s", static_cast<int>(i), t.data(), static_cast<int>(e - 9),
                    t.data() + 9);
      name = joined;
      end = e;
      dots = 1;
      last_dot = i;
      n.split = apart;
    }
  }
  if (name.empty() || name.back() == '.' || i >= 64) return 0;
  bool any_letter = false;
  for (char c : name) {
    if (letter(c)) any_letter = true;
    if (lower(c)) n.lower_case = true;
  }
  if (!any_letter) return 0;
  // What may follow the name: a blank, the end, a ':' or marks.
  if (at(t, end) == ':') ++end;
  size_t after = field_end(t, end);
  if (after == Text::npos) return 0;
  size_t base = dots ? name.find('.') : name.size();
  size_t ext = dots ? name.size() - last_dot - 1 : 0;
  n.dotted = dots > 0;
  if (dots == 0) n.kind = base <= 8 ? MORE_NAME_OK : MORE_NAME_LONG;
  else if (ext > 4) return 0;  // prose ("Mr.Smith"), not a file name
  else n.kind = dots == 1 && base <= 8 && ext <= 3 ? MORE_NAME_OK : MORE_NAME_LONG;
  if (n.kind == MORE_NAME_OK) {
    for (size_t k = 0; k < name.size(); ++k) n.name[k] = ascii_upper(name[k]);
    n.name[name.size()] = '\0';
  }
  if (out) *out = n;
  return after;
}
