#include "lists/list_fields.h"

#include <cstdio>
#include <cstring>

#include "platform/dos/ascii_case.h"

namespace {

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

}  // namespace

char char_at(std::string_view text, size_t col) { return col < text.size() ? text[col] : '\0'; }

int bounded_ncmp(std::string_view a, size_t a_col, std::string_view b, size_t b_col, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char ca = static_cast<unsigned char>(char_at(a, a_col + i));
    unsigned char cb = static_cast<unsigned char>(char_at(b, b_col + i));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == '\0') return 0;
  }
  return 0;
}

bool starts_at(std::string_view text, size_t col, std::string_view prefix) {
  // The first byte decides most tests before the whole prefix is compared.
  if (col > text.size() || text.size() - col < prefix.size()) return false;
  return prefix.empty() || (text[col] == prefix[0] && text.substr(col, prefix.size()) == prefix);
}

bool starts_at_nocase(std::string_view text, size_t col, std::string_view prefix) {
  if (col > text.size() || text.size() - col < prefix.size()) return false;
  return ascii_iequal(text.substr(col, prefix.size()), prefix);
}

bool contains(std::string_view text, std::string_view needle) {
  return text.find(needle) != std::string_view::npos;
}

size_t find_nocase(std::string_view text, std::string_view needle) {
  if (needle.size() > text.size()) return std::string_view::npos;
  if (needle.empty()) return 0;
  // Candidates are the places where the first byte matches in either case,
  // found with memchr for each case.
  const char first_upper = ascii_upper(needle[0]);
  const char first_lower = ascii_lower(needle[0]);
  std::string_view rest = needle.substr(1);
  const size_t last = text.size() - needle.size();
  auto find = [&](char c, size_t from) {
    if (from > last) return last + 1;
    const void* p = std::memchr(text.data() + from, c, last + 1 - from);
    return p ? static_cast<size_t>(static_cast<const char*>(p) - text.data()) : last + 1;
  };
  size_t next_upper = find(first_upper, 0);
  size_t next_lower = first_lower == first_upper ? last + 1 : find(first_lower, 0);
  for (;;) {
    const size_t i = next_upper < next_lower ? next_upper : next_lower;
    if (i > last) return std::string_view::npos;
    if (ascii_iequal(text.substr(i + 1, rest.size()), rest)) return i;
    if (next_upper == i) next_upper = find(first_upper, i + 1);
    if (next_lower == i) next_lower = find(first_lower, i + 1);
  }
}

bool contains_nocase(std::string_view text, std::string_view needle) {
  return find_nocase(text, needle) != std::string_view::npos;
}

int split_tokens(std::string_view text, Token* tokens, int max_tokens) {
  int count = 0;
  size_t i = 0;
  while (count < max_tokens) {
    while (i < text.size() && is_white(text[i])) ++i;
    if (i >= text.size()) break;
    size_t start = i;
    while (i < text.size() && !is_white(text[i])) ++i;
    tokens[count++] = Token{start, text.substr(start, i - start)};
  }
  return count;
}

void cut_field(std::string_view text, int from, int to, char* out, size_t out_size) {
  if (out_size == 0) return;
  out[0] = '\0';
  if (from < 0) from = 0;
  if (to < from || static_cast<size_t>(from) >= text.size()) return;
  size_t n = static_cast<size_t>(to - from) + 1;
  std::string_view f = text.substr(static_cast<size_t>(from), n);
  if (f.size() > out_size - 1) f = f.substr(0, out_size - 1);
  std::memcpy(out, f.data(), f.size());
  out[f.size()] = '\0';
}

void trim_right(char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') --n;
  text[n] = '\0';
}

void trim_left(char* text) {
  size_t i = 0;
  while (text[i] == ' ') ++i;
  if (i > 0) std::memmove(text, text + i, std::strlen(text + i) + 1);
}

bool is_blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

uint32_t decimal_value(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_white(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint32_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10u + static_cast<uint32_t>(text[i] - '0');
  return negative ? 0u - v : v;
}

int is_list_name(char* field) {
  size_t len = std::strlen(field);
  for (size_t i = 0; i < len; ++i)
    if (field[i] >= 'a' && field[i] <= 'z') return 1;
  if (is_blank(std::string_view(field, len))) return -1;
  // Close up the characters; the spaces go to the end.
  size_t w = 0;
  for (size_t i = 0; i < len; ++i)
    if (field[i] != ' ') field[w++] = field[i];
  for (size_t i = w; i < len; ++i) field[i] = ' ';

  std::string_view name(field, len < 12 ? len : 12);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  size_t dots = 0;
  bool all_dashes = true;
  for (char c : name) {
    if (c == ' ' || c == '*' || c == '?' || c == ':') return 1;
    if (c == '.') ++dots;
    if (c != '-') all_dashes = false;
  }
  if (dots > 1 || (dots == 0 && name.size() > 8) || all_dashes) return 1;
  return 0;
}

bool looks_like_date(std::string_view text) {
  auto digit = [&](size_t i) { return char_at(text, i) >= '0' && char_at(text, i) <= '9'; };
  char c0 = char_at(text, 0);
  return (c0 == '0' || c0 == '1') && digit(1) && digit(3) && digit(4) && digit(6) && digit(7);
}

void yymmdd_to_date(char* text, size_t size) {
  char in[7] = {};
  std::snprintf(in, sizeof in, "%s", text);
  std::snprintf(text, size, "%2.2s-%2.2s-%2.2s", in + 2, in + 4, in);
}

void kilobytes_to_bytes(char* text, size_t size) {
  std::string_view t(text);
  size_t dot = t.find('.');
  uint32_t whole = decimal_value(t.substr(0, dot));
  uint32_t bytes = whole * 1024u;
  if (dot != std::string_view::npos) {
    uint32_t f = decimal_value(t.substr(dot + 1));
    if (f != 0) bytes += f * 1024u / 10u;
  }
  std::snprintf(text, size, "%-7lu", static_cast<unsigned long>(bytes));
}

void remove_comma(char* text) {
  char* c = std::strchr(text, ',');
  if (c) std::memmove(c, c + 1, std::strlen(c + 1) + 1);
}

size_t wrap_words(int start_column, std::string_view text, char* out, size_t out_size) {
  if (out_size == 0) return 0;
  size_t w = 0;
  bool full = false;
  auto put = [&](std::string_view s) {
    if (full || w + s.size() > out_size - 1) {
      full = true;
      return;
    }
    std::memcpy(out + w, s.data(), s.size());
    w += s.size();
  };
  int indent = start_column > 1 ? start_column - 1 : 0;
  int col = indent;
  bool line_empty = true;
  size_t i = 0;
  while (i < text.size() && !full) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    std::string_view word = text.substr(start, i - start);
    std::string_view shown = word;
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.remove_suffix(1);
    int len = static_cast<int>(shown.size());
    if (len > 80 - start_column) break;
    int sep = line_empty ? 0 : 1;
    if (!line_empty && col + sep + len - 1 > 78) {
      put("\n");
      for (int k = 0; k < indent; ++k) put(" ");
      col = indent;
      sep = 0;
    }
    if (sep) put(" ");
    put(word);
    col += sep + len;
    line_empty = false;
  }
  out[w] = '\0';
  return w;
}
