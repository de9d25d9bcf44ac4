#include "lists/description.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "lists/list_fields.h"

namespace {

enum CharClass { DROPPED, SPACE, KEPT };

constexpr CharClass class_of(unsigned char c) {
  if (c < 32 || c == 127 || c >= 176) return DROPPED;
  return c == ' ' ? SPACE : KEPT;
}

// class_of for every byte, looked up in the walk over a description.
struct ClassTable {
  uint8_t of[256];
  constexpr ClassTable() : of() {
    for (int c = 0; c < 256; ++c) of[c] = static_cast<uint8_t>(class_of(static_cast<unsigned char>(c)));
  }
};
constexpr ClassTable kClasses;

// Copies a configured word without its double quotes.
void copy_word(const char* slot, char* out) {
  size_t w = 0;
  for (size_t i = 0; i < DESC_WORD_SIZE && slot[i] != '\0'; ++i)
    if (slot[i] != '"' && w < DESC_WORD_SIZE - 1) out[w++] = slot[i];
  out[w] = '\0';
}

// The first place of each trailer word in the text (npos where it is not), found
// case-blind in one walk: the words start with the letters of kTrailerFirst.
constexpr const char* kTrailers[] = {"last revision date", "latest file date in zip", "oldest:", "zcs"};
constexpr int kTrailerCount = 4;

// The bytes a trailer word starts with, in either case.
struct FirstLetters {
  bool is[256];
  constexpr FirstLetters() : is() {
    for (const char* t : kTrailers) {
      is[static_cast<unsigned char>(t[0])] = true;
      is[static_cast<unsigned char>(t[0] - 'a' + 'A')] = true;
    }
  }
};
constexpr FirstLetters kFirstLetters;

// The first two letters of the trailer words ("la", "ol", "zc"), in either
// case, as bits: a place where first[c1] & second[c2] is not zero may start one.
struct TrailerPairs {
  uint8_t first[256], second[256];
  constexpr TrailerPairs() : first(), second() {
    constexpr const char* kPairs[] = {"la", "ol", "zc"};
    for (int p = 0; p < 3; ++p) {
      for (int up = 0; up < 2; ++up) {
        first[static_cast<unsigned char>(kPairs[p][0] - (up ? 'a' - 'A' : 0))] |= static_cast<uint8_t>(1 << p);
        second[static_cast<unsigned char>(kPairs[p][1] - (up ? 'a' - 'A' : 0))] |= static_cast<uint8_t>(1 << p);
      }
    }
  }
};
constexpr TrailerPairs kTrailerPairs;

// The places the cleaning walk saw the start of a trailer word, in text order;
// when there were more than it holds, the whole text is searched instead.
struct TrailerPlaces {
  size_t at[16];
  int count = 0;
  bool overflow = false;
  void note(size_t i) {
    if (count < 16) at[count++] = i;
    else overflow = true;
  }
};

void find_trailers(std::string_view d, size_t (&at)[kTrailerCount]) {
  for (size_t& a : at) a = std::string_view::npos;
  int left = kTrailerCount;
  const size_t n = d.size();
  for (size_t i = 0; i < n && left > 0; ++i) {
    while (i < n && !kFirstLetters.is[static_cast<unsigned char>(d[i])]) ++i;
    if (i == n) break;
    // Each word's first two letters: "la", "ol" and "zc".
    char c = d[i] | 0x20, c2 = i + 1 < d.size() ? (d[i + 1] | 0x20) : '\0';
    if (!((c == 'l' && c2 == 'a') || (c == 'o' && c2 == 'l') || (c == 'z' && c2 == 'c'))) continue;
    for (int t = 0; t < kTrailerCount; ++t) {
      if (at[t] != std::string_view::npos || kTrailers[t][0] != c) continue;
      if (starts_at_nocase(d, i, kTrailers[t])) {
        at[t] = i;
        --left;
      }
    }
  }
}

// find_trailers over the places the walk noted.
void find_trailers_at(std::string_view d, const TrailerPlaces& places, size_t (&at)[kTrailerCount]) {
  if (places.overflow) return find_trailers(d, at);
  for (size_t& a : at) a = std::string_view::npos;
  for (int p = 0; p < places.count; ++p) {
    const size_t i = places.at[p];
    for (int t = 0; t < kTrailerCount; ++t)
      if (at[t] == std::string_view::npos && starts_at_nocase(d, i, kTrailers[t])) at[t] = i;
  }
}

// Cuts a list-tool trailer off the cleaned description (at most once).
void remove_trailer(char* desc, size_t len, const TrailerPlaces& places) {
  std::string_view d(desc, len);
  size_t found[kTrailerCount];
  find_trailers_at(d, places, found);
  size_t point = std::string_view::npos;
  for (int t = 0; t < 2 && point == std::string_view::npos; ++t) point = found[t];
  if (point == std::string_view::npos) {
    size_t p = found[2];
    if (p != std::string_view::npos) {
      if (p < 7) return;
      p -= 7;
      while (p > 0 && desc[p] != 'f' && desc[p] != 'F') --p;
      if (p == 0) return;
      point = p;
    } else {
      point = found[3];
    }
  }
  if (point == std::string_view::npos || point == 0) return;
  char before = desc[point - 1];
  if (before != ' ' && before != '.' && before != '!') return;
  size_t cut = point;
  while (cut > 0 && desc[cut - 1] == ' ') --cut;
  if (cut > 0 && (desc[cut - 1] == '.' || desc[cut - 1] == '!')) --cut;
  desc[cut] = '\0';
}

int word_code(const std::string& test, const DescriptionWords& w) {
  for (int i = 0; i < w.override_count; ++i)
    if (contains_nocase(test, w.override_words[i])) return 0;
  for (int i = 0; i < w.exclude_count; ++i)
    if (contains_nocase(test, w.exclude_words[i])) return i + 1;
  for (int k = 0; k < w.pair_count; ++k)
    if (contains_nocase(test, w.pairs[k][0]) && contains_nocase(test, w.pairs[k][1])) return DESC_SKIP_PAIR_BASE + 2 * k;
  return -1;
}

}  // namespace

void build_description_words(const char (*exclude)[DESC_WORD_SIZE], const char (*override_words)[DESC_WORD_SIZE],
                             const char (*pairs)[2][DESC_WORD_SIZE], DescriptionWords* out) {
  std::memset(out, 0, sizeof *out);
  for (int i = 0; exclude && i < DESC_EXCLUDE_WORDS; ++i) {
    copy_word(exclude[i], out->exclude_words[i]);
    if (out->exclude_words[i][0] == '\0') break;
    out->exclude_count = i + 1;
  }
  for (int i = 0; override_words && i < DESC_OVERRIDE_WORDS; ++i) {
    copy_word(override_words[i], out->override_words[i]);
    if (out->override_words[i][0] == '\0') break;
    out->override_count = i + 1;
  }
  for (int k = 0; pairs && k < DESC_WORD_PAIRS; ++k) {
    copy_word(pairs[k][0], out->pairs[k][0]);
    copy_word(pairs[k][1], out->pairs[k][1]);
    if (out->pairs[k][0][0] == '\0' || out->pairs[k][1][0] == '\0') break;
    out->pair_count = k + 1;
  }
}

int normalize_description(char* desc, size_t size, const DescriptionWords* words, bool steal_mode) {
  if (size == 0) return 0;
  size_t len = strnlen(desc, size - 1);
  desc[len] = '\0';

  if (len >= 3 && desc[1] == 'L' && desc[2] == '*') desc[1] = desc[2] = ' ';
  if (std::strncmp(desc, " (CRS)", 6) == 0) {
    std::memmove(desc, desc + 6, len - 6 + 1);
    len -= 6;
  }

  // One walk rewrites the description and builds the test copy. Dropped bytes are
  // transparent: a space after them counts as following what came before them, so
  // "word\r more" keeps its space. Both copies follow the classes of the text
  // itself: punctuation is a kept character, so in the test copy a dot becomes a
  // space and the blank after it is kept as well ("a. b" tests as " a  b ").
  // The test copy is made only when there are words to look for.
  const bool testing = !steal_mode && words &&
                       (words->override_count > 0 || words->exclude_count > 0 || words->pair_count > 0);
  std::string test = " ";
  if (testing) test.reserve(len + 2);
  size_t w = 0;
  CharClass last = SPACE;  // class of the last character of the text that was not dropped
  // The walk also notes where the cleaned text may start a trailer word (two
  // kept letters in a row), so that the trailer search need not walk it again.
  TrailerPlaces places;
  unsigned char written = ' ';  // the last byte written to the cleaned text
  auto keep = [&](unsigned char c) {
    if (kTrailerPairs.first[written] & kTrailerPairs.second[c]) places.note(w - 1);
    desc[w++] = static_cast<char>(c);
    written = c;
  };
  if (testing) {
    for (size_t i = 0; i < len; ++i) {
      unsigned char c = static_cast<unsigned char>(desc[i]);
      auto k = static_cast<CharClass>(kClasses.of[c]);
      if (k == DROPPED) continue;
      if (k == KEPT) {
        keep(c);
        if (!std::ispunct(c)) test += static_cast<char>(c);
        else if (last == KEPT) test += ' ';
      } else if (last == KEPT) {
        desc[w++] = ' ';
        written = ' ';
        test += ' ';
      }
      last = k;
    }
  } else {
    // The same walk without the test copy.
    for (size_t i = 0; i < len; ++i) {
      unsigned char c = static_cast<unsigned char>(desc[i]);
      auto k = static_cast<CharClass>(kClasses.of[c]);
      if (k == DROPPED) continue;
      if (k == KEPT) {
        keep(c);
      } else if (last == KEPT) {
        desc[w++] = ' ';
        written = ' ';
      }
      last = k;
    }
  }
  desc[w] = '\0';
  if (last == KEPT) {
    while (w > 0 && (desc[w - 1] == '.' || desc[w - 1] == '!')) desc[--w] = '\0';
    if (testing) test += ' ';
  }

  remove_trailer(desc, w, places);
  if (steal_mode) return 0;

  int code = testing ? word_code(test, *words) : -1;
  if (code >= 0) return code;
  len = std::strlen(desc);
  if (std::strchr(desc, ' ') == nullptr && len + 1 < size) {
    desc[len] = ' ';
    desc[len + 1] = '\0';
  }
  return 0;
}
