// 8.3 names, FCB forms, wildcard matching and short aliases.
#include "platform/dos/dos_names.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/dos/ascii_case.h"

namespace {

bool wild(char c) { return c == '*' || c == '?'; }

// Splits at the first dot into name and extension, validating and cutting both.
bool split_83(std::string_view in, bool allow_wild, bool cut, DosName* out) {
  size_t dot = in.find('.');
  std::string_view name = in.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : in.substr(dot + 1);
  if (dot != std::string_view::npos && ext.find('.') != std::string_view::npos) return false;
  if (cut) {
    // DOS pads both parts with blanks, so trailing blanks given to it mean nothing.
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    while (!ext.empty() && ext.back() == ' ') ext.remove_suffix(1);
  }
  if (name.empty()) return false;
  if (!cut && (name.size() > 8 || ext.size() > 3)) return false;
  for (std::string_view part : {name, ext}) {
    for (char c : part) {
      if (!dos_name_char_ok(static_cast<unsigned char>(c)) && !(allow_wild && wild(c))) return false;
    }
  }
  if (name.size() > 8) name = name.substr(0, 8);
  if (ext.size() > 3) ext = ext.substr(0, 3);
  size_t n = 0;
  for (char c : name) (*out)[n++] = ascii_upper(c);
  if (!ext.empty()) {
    (*out)[n++] = '.';
    for (char c : ext) (*out)[n++] = ascii_upper(c);
  }
  (*out)[n] = '\0';
  return true;
}

// Appends the usable characters of a host name part in upper case; an unusable
// character (or one whole UTF-8 sequence) becomes '_', blanks and dots vanish.
std::string usable(std::string_view part) {
  std::string s;
  for (size_t i = 0; i < part.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(part[i]);
    if (c == ' ' || c == '.') continue;
    if (dos_name_char_ok(c)) {
      s += ascii_upper(static_cast<char>(c));
    } else {
      s += '_';
      if (c >= 0xC0) {
        while (i + 1 < part.size() && (static_cast<unsigned char>(part[i + 1]) & 0xC0) == 0x80) ++i;
      }
    }
  }
  return s;
}

// BASIS and EXT of the aliases of a host name (rule 3).
void alias_parts(std::string_view host, std::string* basis, std::string* ext) {
  std::string_view h = host;
  while (!h.empty() && h.front() == '.') h.remove_prefix(1);
  size_t dot = h.rfind('.');
  *basis = usable(dot == std::string_view::npos ? h : h.substr(0, dot));
  *ext = dot == std::string_view::npos ? std::string() : usable(h.substr(dot + 1));
  if (ext->size() > 3) ext->resize(3);
  if (basis->empty()) basis->push_back('_');
}

// BASIS~N.EXT, BASIS cut so that BASIS~N has at most 8 characters.
std::string alias_with(const std::string& basis, const std::string& ext, unsigned n) {
  char tail[12];
  int tl = std::snprintf(tail, sizeof tail, "~%u", n);
  size_t keep = tl < 8 ? 8 - static_cast<size_t>(tl) : 0;
  std::string cand(basis, 0, std::min(keep, basis.size()));
  cand.append(tail);
  if (!ext.empty()) {
    cand.push_back('.');
    cand.append(ext);
  }
  return cand;
}

// The alias with the lowest N that is neither taken nor retired; takes it.
// next (may be null) remembers where the search ended for each first six
// characters of BASIS and EXT (all that the candidates use), so that a
// directory of many such names is not searched from 1 each time (names are
// only added to taken while names are given).
DosName make_alias(std::string_view host, std::unordered_set<std::string>& taken,
                   const std::unordered_set<std::string>* retired,
                   std::unordered_map<std::string, unsigned>* next = nullptr) {
  std::string basis, ext;
  alias_parts(host, &basis, &ext);
  unsigned* from = next ? &(*next)[basis.substr(0, 6) + '.' + ext] : nullptr;
  DosName out{};
  for (unsigned n = from && *from ? *from : 1;; ++n) {
    std::string cand = alias_with(basis, ext, n);
    if (retired && retired->count(cand)) continue;
    if (taken.insert(cand).second) {
      if (from) *from = n + 1;
      std::snprintf(out.data(), out.size(), "%s", cand.c_str());
      return out;
    }
  }
}

}  // namespace

bool dos_name_char_ok(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != '\0';
}

bool dos_normalize_component(std::string_view in, bool allow_wild, DosName* out) {
  if (in == "." || in == "..") {
    std::snprintf(out->data(), out->size(), "%.*s", static_cast<int>(in.size()), in.data());
    return true;
  }
  return split_83(in, allow_wild, true, out);
}

int dos_device_number(std::string_view name) {
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  static constexpr struct {
    const char* name;
    int device;
  } kDevices[] = {
      {"NUL", DOS_DEV_NUL},   {"CON", DOS_DEV_CON},   {"PRN", DOS_DEV_LPT1},  {"AUX", DOS_DEV_COM1},
      {"LPT1", DOS_DEV_LPT1}, {"LPT2", DOS_DEV_LPT2}, {"LPT3", DOS_DEV_LPT3}, {"COM1", DOS_DEV_COM1},
      {"COM2", DOS_DEV_COM2}, {"COM3", DOS_DEV_COM3}, {"COM4", DOS_DEV_COM4},
  };
  for (const auto& d : kDevices) {
    if (ascii_iequal(base, d.name)) return d.device;
  }
  return DOS_DEV_NONE;
}

bool dos_host_name_is_83(std::string_view host) {
  DosName tmp;
  return split_83(host, false, false, &tmp);
}

void dos_name_to_fcb(const char* name, char fcb[11]) {
  std::memset(fcb, ' ', 11);
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
    std::memcpy(fcb, name, std::strlen(name));
    return;
  }
  size_t i = 0;
  for (; i < 8 && name[i] && name[i] != '.'; ++i) fcb[i] = name[i];
  const char* dot = std::strchr(name, '.');
  if (dot) {
    for (size_t j = 0; dot[1 + j] && j < 3; ++j) fcb[8 + j] = dot[1 + j];
  }
}

void dos_fcb_to_name(const char fcb[11], DosName* out) {
  size_t n = 0;
  if (fcb[0] == '.') {
    (*out)[n++] = '.';
    if (fcb[1] == '.') (*out)[n++] = '.';
    (*out)[n] = '\0';
    return;
  }
  for (size_t i = 0; i < 8 && fcb[i] != ' '; ++i) (*out)[n++] = fcb[i];
  if (fcb[8] != ' ') {
    (*out)[n++] = '.';
    for (size_t i = 8; i < 11 && fcb[i] != ' '; ++i) (*out)[n++] = fcb[i];
  }
  (*out)[n] = '\0';
}

bool dos_pattern_to_fcb(std::string_view pattern, char fcb[11]) {
  if (pattern.empty()) return false;
  std::memset(fcb, ' ', 11);
  if (pattern == "." || pattern == "..") {
    std::memcpy(fcb, pattern.data(), pattern.size());
    return true;
  }
  size_t dot = pattern.find('.');
  std::string_view parts[2] = {pattern.substr(0, dot),
                               dot == std::string_view::npos ? std::string_view() : pattern.substr(dot + 1)};
  if (dot != std::string_view::npos && parts[1].find('.') != std::string_view::npos) return false;
  const size_t base[2] = {0, 8}, width[2] = {8, 3};
  for (int p = 0; p < 2; ++p) {
    size_t k = 0;
    for (char c : parts[p]) {
      if (k >= width[p]) break;
      if (c == '*') {
        while (k < width[p]) fcb[base[p] + k++] = '?';
        break;
      }
      if (c != '?' && !dos_name_char_ok(static_cast<unsigned char>(c))) return false;
      fcb[base[p] + k++] = ascii_upper(c);
    }
  }
  return true;
}

bool dos_fcb_match(const char pattern[11], const char name[11]) {
  for (int i = 0; i < 11; ++i) {
    if (pattern[i] != '?' && ascii_upper(pattern[i]) != ascii_upper(name[i])) return false;
  }
  return true;
}

void dos_assign_names(const std::vector<std::string>& sorted_host, std::vector<DosName>* out) {
  dos_assign_names(sorted_host, {}, {}, out);
}

bool dos_name_fits(std::string_view host, std::string_view dos) {
  if (dos.empty() || dos.size() > 12) return false;
  if (dos_device_number(dos) != DOS_DEV_NONE) return false;  // a device is never a file
  DosName self;
  if (split_83(host, false, false, &self) && dos == self.data()) return true;
  // BASIS~N.EXT: N is the number after the last '~' of the name part.
  size_t dot = dos.find('.');
  std::string_view name = dos.substr(0, dot);
  size_t tilde = name.rfind('~');
  if (tilde == std::string_view::npos || tilde + 1 >= name.size() || name[tilde + 1] == '0') return false;
  unsigned n = 0;
  for (char c : name.substr(tilde + 1)) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  std::string basis, ext;
  alias_parts(host, &basis, &ext);
  return alias_with(basis, ext, n) == dos;
}

void dos_assign_names(const std::vector<std::string>& sorted_host, const std::vector<DosNameWish>& wishes,
                      const std::unordered_set<std::string>& retired, std::vector<DosName>* out) {
  out->assign(sorted_host.size(), DosName{});
  std::unordered_set<std::string> taken;
  taken.reserve(sorted_host.size());
  std::vector<bool> done(sorted_host.size(), false);
  // 1. Names given before, the higher tier first.
  for (int tier = 0; tier < 2 && !wishes.empty(); ++tier) {
    for (size_t i = 0; i < sorted_host.size() && i < wishes.size(); ++i) {
      const DosNameWish& w = wishes[i];
      if (done[i] || w.tier != tier || !dos_name_fits(sorted_host[i], w.name.data())) continue;
      if (!taken.insert(w.name.data()).second) continue;
      (*out)[i] = w.name;
      done[i] = true;
    }
  }
  // 2. 8.3 names take their upper-cased selves.
  for (size_t i = 0; i < sorted_host.size(); ++i) {
    DosName n;
    if (done[i] || !split_83(sorted_host[i], false, false, &n) || retired.count(n.data())) continue;
    if (dos_device_number(n.data()) != DOS_DEV_NONE) continue;  // "con" is no file CON
    if (taken.insert(n.data()).second) {
      (*out)[i] = n;
      done[i] = true;
    }
  }
  // 3. Aliases for the rest.
  std::unordered_map<std::string, unsigned> next;
  for (size_t i = 0; i < sorted_host.size(); ++i) {
    if (!done[i]) (*out)[i] = make_alias(sorted_host[i], taken, &retired, &next);
  }
}
