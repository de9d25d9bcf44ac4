// Name closeness: how alike two names are, used to preselect the source whose
// name is nearest to a packet's name.
//
// With L the longer name (length m) and S the shorter (length n): for every
// length i from 1 to n, each substring of L of length i is compared, ignoring
// case, with each substring of S of length i starting at j with i + j <= n; every
// equal pair scores 1, and 1 more is scored when the i-th characters of the two
// names are equal (exact case). The score is that sum plus n minus m.
#pragma once

#include <string_view>

enum : int { CLOSENESS_NAME_MAX = 64 };  // longer names are compared on this prefix

int closeness_of(std::string_view a, std::string_view b);

// The index of the name closest to base (the later one on a tie); names that are
// null are passed over. Returns -1 when there is none.
int closest_name(std::string_view base, const char* const* names, int count);
