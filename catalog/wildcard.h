// The wildcard patterns the catalogue lists scan names with ("Scan" in Show
// Catalog Files and Show Archive Files).
//
//   | Pattern   | Matches                                                        |
//   |-----------|----------------------------------------------------------------|
//   | *         | any run of characters, also none                               |
//   | ?         | any one character                                              |
//   | [...]     | one character of the set: characters and ranges (A-F)          |
//   | [!...]    | one character not in the set ([^...] is the same)              |
//   | \c        | inside a set: the character c itself (\] \- \! \\)             |
//   | other     | that character                                                 |
//
// Rules:
//  1. A malformed set (not closed, empty, or a range without its end, as in
//     [A-]) makes the whole pattern match nothing.
//  2. Characters compare exactly: the lists upper-case the pattern and the names
//     they are given are stored in upper case.
//  3. The match takes time in proportion to the pattern's and the name's lengths
//     multiplied, at worst; it never recurses.
#pragma once

#include <string_view>

enum : int { WILDCARD_MAX = 20 };  // characters the Scan field takes

// Whether name matches pattern as a whole.
bool wildcard_match(std::string_view pattern, std::string_view name);
