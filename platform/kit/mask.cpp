// Entry-field masks: parsing a mask into positions and the per-position tests.
#include "platform/kit/mask.h"

#include <cstring>

#include "platform/dos/ascii_case.h"

namespace {

bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

bool in_list(const char* list, unsigned char c) {
  return c != 0 && std::strchr(list, c) != nullptr;
}

bool is_code(char c) { return c != 0 && std::strchr("#9%*?ALMUDFVWHPXTY", c) != nullptr; }

// Length of a "!U!"-style directive starting at s (0 when s does not start one).
int directive_length(const char* s, MaskCase* force) {
  if (s[0] != '!') return 0;
  int i = 1;
  while (is_letter(static_cast<unsigned char>(s[i]))) ++i;
  if (i == 1 || s[i] != '!') return 0;
  for (int k = 1; k < i; ++k) {
    char c = ascii_upper(s[k]);
    if (c == 'U') *force = MASK_CASE_UPPER;
    if (c == 'L') *force = MASK_CASE_LOWER;
  }
  return i + 1;
}

}  // namespace

int mask_parse(const char* mask, MaskPosition* out, int max) {
  int n = 0;
  MaskCase force = MASK_CASE_ASIS;
  const char* s = mask;
  while (*s != 0) {
    int d = directive_length(s, &force);
    if (d > 0) {
      s += d;
      continue;
    }
    MaskPosition pos{};
    pos.force = force;
    if (*s == '<' || *s == '[') {
      char close = (*s == '<') ? '>' : ']';
      pos.kind = (*s == '<') ? MASK_ONE_OF : MASK_NONE_OF;
      pos.code = *s;
      pos.set = s + 1;
      const char* end = std::strchr(s + 1, close);
      if (end == nullptr) end = s + std::strlen(s);
      pos.set_len = static_cast<int>(end - (s + 1));
      s = (*end != 0) ? end + 1 : end;
    } else {
      pos.kind = is_code(*s) ? MASK_CODE : MASK_FIXED;
      pos.code = *s;
      ++s;
    }
    if (n < max && out != nullptr) out[n] = pos;
    ++n;
    if (n >= max) break;
  }
  return n < max ? n : max;
}

int mask_width(const char* mask) {
  MaskPosition tmp[MASK_MAX_POSITIONS];
  return mask_parse(mask, tmp, MASK_MAX_POSITIONS);
}

bool mask_is_fixed(const MaskPosition& pos) { return pos.kind == MASK_FIXED; }

bool mask_accepts(const MaskPosition& pos, unsigned char c) {
  if (c == 0) return false;
  switch (pos.kind) {
    case MASK_FIXED:
      return false;
    case MASK_ONE_OF:
    case MASK_NONE_OF: {
      bool listed = std::memchr(pos.set, c, static_cast<size_t>(pos.set_len)) != nullptr;
      return pos.kind == MASK_ONE_OF ? listed : !listed;
    }
    case MASK_CODE:
      break;
  }
  switch (pos.code) {
    case '#': return is_digit(c);
    case '9': return is_digit(c) || c == '+' || c == '-' || c == '.';
    case '%': return is_digit(c) || c == ' ';
    case '*': return c >= 32 && c <= 126;
    case '?': return true;
    case 'A': case 'L': case 'M': case 'U': return is_letter(c) || c == ' ';
    case 'D': return is_digit(c) || c == '-' || c == '/';
    case 'F': return c != '"' && !in_list("*?;,=+<>|/[]", c);
    case 'V': return c != '"' && !in_list(":.\\*?;,=+<>|/[]", c);
    case 'W': return c != '"' && !in_list(";,=+<>|/[]", c);
    case 'H': return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    case 'P': case 'X': return is_letter(c) || is_digit(c) || c == ' ';
    case 'T': return is_digit(c) || c == ' ' || c == '(' || c == ')' || c == '-';
    case 'Y': return c == 'Y' || c == 'N' || c == 'y' || c == 'n';
    default: return false;
  }
}

unsigned char mask_convert(const MaskPosition& pos, unsigned char c, unsigned char prev,
                           char field_conversion) {
  if (pos.kind == MASK_CODE) {
    if (pos.code == 'U') c = ascii_upper(c);
    if (pos.code == 'L') c = ascii_lower(c);
    if (pos.code == 'M' && (prev == ' ' || prev == 0)) c = ascii_upper(c);
  }
  if (pos.force == MASK_CASE_UPPER) c = ascii_upper(c);
  if (pos.force == MASK_CASE_LOWER) c = ascii_lower(c);
  if (field_conversion == 'U') c = ascii_upper(c);
  return c;
}
