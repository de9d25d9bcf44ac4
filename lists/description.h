// The description normaliser of the list import: cleans a description in place
// (control and graphics bytes, runs of spaces, trailing '.' and '!', the "L*" and
// " (CRS)" markers, list-tool trailers such as "Last revision date") and tests it
// against the user's three word lists, which gives the entry's skip code.
//
// Skip codes (stored nowhere; they name the reason in the discard list):
//   0          keep the entry
//   1 .. 20    exclude word k (in list order) occurs
//   26 + 2k    both words of pair k (k from 0) occur
//
// Words are matched ignoring case against a test copy of the description in which
// punctuation became spaces and every word has a space on each side; a word typed
// between double quotes (the quotes are removed) can thus carry a leading or
// trailing space and match whole words only.
#pragma once

#include <cstddef>

enum : int {
  DESC_WORD_SIZE = 10,       // 9 characters and the NUL
  DESC_EXCLUDE_WORDS = 20,   // keyword_list
  DESC_OVERRIDE_WORDS = 10,  // stop_words
  DESC_WORD_PAIRS = 5,       // keyword_pairs
  DESC_SKIP_PAIR_BASE = 26,
};

// The word lists as the import uses them: double quotes removed, each list cut at
// its first empty word (a pair at its first pair with an empty word).
struct DescriptionWords {
  char override_words[DESC_OVERRIDE_WORDS][DESC_WORD_SIZE];
  int override_count;
  char exclude_words[DESC_EXCLUDE_WORDS][DESC_WORD_SIZE];
  int exclude_count;
  char pairs[DESC_WORD_PAIRS][2][DESC_WORD_SIZE];
  int pair_count;
};

// Builds the lists from the configuration's slots (keyword_list, stop_words,
// keyword_pairs); slots need not hold a NUL.
// Requires: each non-null array has all its slots (20, 10 and 5).
void build_description_words(const char (*exclude)[DESC_WORD_SIZE], const char (*override_words)[DESC_WORD_SIZE],
                             const char (*pairs)[2][DESC_WORD_SIZE], DescriptionWords* out);

// Cleans desc in place and returns its skip code (always 0 in steal mode, where no
// word test is made). A description without any space gets one appended (when it
// fits in size). words may be null (no word lists).
// Requires: desc is NUL-terminated within size bytes.
int normalize_description(char* desc, size_t size, const DescriptionWords* words, bool steal_mode);
