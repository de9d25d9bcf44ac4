// Case folding as DOS does it for names, switches and keywords: only the ASCII
// letters a-z and A-Z change case; every other byte (the CP437 letters above 127
// included) stays as it is, whatever the host's locale. Header only, so that every
// layer and the helper programs use the same functions without a library.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text with its ASCII letters in upper case, as DOS shows a name.
inline std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

// Whether a and b are the same but for the case of ASCII letters.
constexpr bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}
