#include "catalog/wildcard.h"

#include <bitset>
#include <vector>

namespace {

// One element of a parsed pattern: a star, or one character position that
// accepts the characters of its set.
struct Token {
  bool star = false;
  std::bitset<256> accepts;
};

unsigned char byte_at(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }

// Parses the set whose "[" is at p[i]. On success adds the token and sets i past
// the "]"; false for a malformed set.
bool parse_set(std::string_view p, size_t* i, std::vector<Token>* out) {
  size_t k = *i + 1;
  bool negate = false;
  if (k < p.size() && (p[k] == '!' || p[k] == '^')) {
    negate = true;
    ++k;
  }
  Token t;
  bool any = false;
  for (;;) {
    if (k >= p.size()) return false;  // not closed
    if (p[k] == ']') break;
    if (p[k] == '\\') ++k;
    if (k >= p.size()) return false;
    unsigned char low = byte_at(p, k++);
    if (k < p.size() && p[k] == '-') {
      size_t h = k + 1;
      if (h >= p.size() || p[h] == ']') return false;  // a range without its end
      if (p[h] == '\\') ++h;
      if (h >= p.size()) return false;
      const unsigned char high = byte_at(p, h);
      for (unsigned c = low; c <= high; ++c) t.accepts.set(c);
      k = h + 1;
    } else {
      t.accepts.set(low);
    }
    any = true;
  }
  if (!any) return false;  // empty
  if (negate) t.accepts.flip();
  out->push_back(t);
  *i = k + 1;
  return true;
}

bool parse(std::string_view p, std::vector<Token>* out) {
  size_t i = 0;
  while (i < p.size()) {
    if (p[i] == '*') {
      if (out->empty() || !out->back().star) {
        Token t;
        t.star = true;
        out->push_back(t);
      }
      ++i;
    } else if (p[i] == '?') {
      Token t;
      t.accepts.set();
      out->push_back(t);
      ++i;
    } else if (p[i] == '[') {
      if (!parse_set(p, &i, out)) return false;
    } else {
      Token t;
      t.accepts.set(byte_at(p, i));
      out->push_back(t);
      ++i;
    }
  }
  return true;
}

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view name) {
  std::vector<Token> tokens;
  if (!parse(pattern, &tokens)) return false;
  // Every token but a star takes exactly one character, so the usual walk with
  // one way back (to just after the latest star) decides the match.
  size_t t = 0, n = 0;
  size_t star_t = tokens.size(), star_n = 0;
  while (n < name.size()) {
    if (t < tokens.size() && tokens[t].star) {
      star_t = t++;
      star_n = n;
    } else if (t < tokens.size() && tokens[t].accepts.test(byte_at(name, n))) {
      ++t;
      ++n;
    } else if (star_t < tokens.size()) {
      t = star_t + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (t < tokens.size() && tokens[t].star) ++t;
  return t == tokens.size();
}
