// 8.3 names as DOS sees them: validating and normalising path components, the
// 11-byte blank-padded FCB form, wildcard matching with DOS semantics, and the
// short aliases under which host names that are not 8.3 names appear.
//
// Rules for names (both directions):
//   1. A DOS name is NAME[.EXT]: 1-8 name characters, 0-3 extension characters,
//      upper case. Allowed characters: A-Z 0-9 ! # $ % & ' ( ) - @ ^ _ ` { } ~.
//      Bytes 80h and above are not accepted (host names are UTF-8, DOS names are
//      not), so such names are shown under an alias.
//   2. A name given to DOS is matched without regard to case; a longer name or
//      extension is cut to 8 / 3 characters, as DOS cuts it.
//   3. Aliases: the host names of one directory are taken in byte-sorted order.
//      First every name that is already a valid 8.3 name (ignoring case) takes its
//      upper-cased self, unless an earlier one took it; then every other name, in
//      the same order, gets BASIS~N.EXT with the lowest N not yet taken. BASIS is
//      the name before the last dot with blanks and dots dropped and every other
//      unusable character (one per UTF-8 sequence) turned into '_', cut so that
//      BASIS~N has at most 8 characters; EXT is the first three usable characters
//      after the last dot. A first listing of a directory therefore depends only
//      on the set of names in it.
//   4. Names given again (after the directory changed, or in a later run) keep
//      what was given before: every earlier name that still fits its host name
//      (rule 3 with any N, or its own 8.3 self) and is not taken by a wish of a
//      higher tier stays; then rule 3 runs for the rest, with the names retired
//      from files that are gone neither taken by an alias nor by an 8.3 self.
//   5. The names of DOS's character devices (NUL, CON, PRN, AUX, LPT1-LPT3,
//      COM1-COM4), with or without an extension, name the device in every
//      directory; a host file of such a name ("con", "aux.c") is shown under an
//      alias, as a name that is not usable, and no earlier name is ever a device.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

using DosName = std::array<char, 13>;  // "NAME.EXT" + NUL

// True for a character DOS accepts inside a name or an extension.
bool dos_name_char_ok(unsigned char c);

// Normalises one path component as given to DOS: upper case, cut to 8.3.
// With allow_wild, '*' and '?' are accepted. "." and ".." are returned as they are.
// Returns false for an empty or invalid component.
bool dos_normalize_component(std::string_view in, bool allow_wild, DosName* out);

// The device a name stands for (rule 5): the name before its first dot, without
// regard to case, trailing blanks ignored. 0 = no device.
enum : int {
  DOS_DEV_NONE = 0,
  DOS_DEV_NUL,
  DOS_DEV_CON,
  DOS_DEV_LPT1,  // also PRN
  DOS_DEV_LPT2,
  DOS_DEV_LPT3,
  DOS_DEV_COM1,  // also AUX
  DOS_DEV_COM2,
  DOS_DEV_COM3,
  DOS_DEV_COM4,
};
int dos_device_number(std::string_view name);

// True when the host name, upper-cased, is a valid 8.3 name (rule 1).
bool dos_host_name_is_83(std::string_view host);

// "NAME.EXT" <-> 11-byte FCB form ("NAME    EXT"). "." and ".." keep their dots.
void dos_name_to_fcb(const char* name, char fcb[11]);
void dos_fcb_to_name(const char fcb[11], DosName* out);

// Turns a search pattern ("*.*", "A*.B?", "FILE.TXT") into its FCB form, '*'
// filling the rest of its part with '?'. Returns false for an invalid pattern.
bool dos_pattern_to_fcb(std::string_view pattern, char fcb[11]);

// DOS wildcard match of two FCB forms: '?' matches any character, blank included.
bool dos_fcb_match(const char pattern[11], const char name[11]);

// Gives each host name of one directory its DOS name (rule 3).
// Requires: sorted_host is sorted by byte value and holds no duplicates.
void dos_assign_names(const std::vector<std::string>& sorted_host, std::vector<DosName>* out);

// A DOS name a host name had before: tier 0 for a name shown earlier in this run,
// tier 1 for one recorded in the directory's store; tier -1 for none.
struct DosNameWish {
  DosName name{};
  int tier = -1;
};

// True when dos is a name host can carry: its own upper-cased 8.3 self, or
// BASIS~N.EXT made from it by rule 3 for some N.
bool dos_name_fits(std::string_view host, std::string_view dos);

// Gives names by rule 4: wishes (aligned with sorted_host, may be empty) first,
// then rule 3 with the retired names left out.
// Requires: as above; wishes is empty or as long as sorted_host.
void dos_assign_names(const std::vector<std::string>& sorted_host, const std::vector<DosNameWish>& wishes,
                      const std::unordered_set<std::string>& retired, std::vector<DosName>* out);
