// Fuzz target: the drive-table parser (file and variable forms), the parsers of
// the directory drive's store files, and the 8.3 name functions that host
// directory names go through (aliases never take a device's name), the names given
// again from a parsed name store included.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include <algorithm>
#include <map>
#include <unordered_set>

#include "platform/dos/dos_hoststore.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/drives.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  DriveTable t;
  char err[200];
  for (char sep : {'\n', ';'}) {
    if (drives_parse(text, sep, "/base", &t, err, sizeof err) != 0) continue;
    // A root directory limit belongs to a floppy, which has a size; an image
    // takes both from its disk.
    for (const DriveSpec& d : t.drives) {
      if (d.root_entries != 0 && d.capacity == 0) __builtin_trap();
      if (d.kind == DRIVE_IMAGE && (d.capacity != 0 || d.cluster != 0 || d.root_entries != 0)) __builtin_trap();
    }
  }
  LabelStore label = parse_label_store(text);
  if (label.label.size() > 11) __builtin_trap();
  std::map<std::string, unsigned> attrs;
  std::map<std::string, RawTime> times;
  parse_attr_store(text, &attrs, &times);
  std::vector<NameEntry> stored;
  parse_name_store(text, &stored);
  for (const NameEntry& e : stored) {
    // Only names their host names can carry, and the store reads back the same.
    if (e.host.empty() || !dos_name_fits(e.host, e.dos.data())) __builtin_trap();
  }
  std::vector<NameEntry> again;
  parse_name_store(format_name_store(stored), &again);
  if (again.size() != stored.size()) __builtin_trap();
  for (size_t i = 0; i < again.size(); ++i) {
    if (again[i].host != stored[i].host || std::string(again[i].dos.data()) != stored[i].dos.data()) __builtin_trap();
  }

  std::vector<std::string> names;
  size_t pos = 0;
  while (pos < text.size() && names.size() < 200) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    DosName n{};
    char fcb[11], pat[11];
    const bool valid = dos_normalize_component(line, true, &n);
    dos_device_number(line);
    if (valid && dos_pattern_to_fcb(line, pat)) {
      dos_name_to_fcb(n.data(), fcb);
      dos_fcb_match(pat, fcb);
    }
    if (!line.empty() && line.find('/') == std::string_view::npos) names.emplace_back(line);
    pos = end + 1;
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::vector<DosName> dos;
  dos_assign_names(names, &dos);
  // A host file is never shown under a device's name.
  for (const DosName& d : dos) {
    if (dos_device_number(d.data()) != DOS_DEV_NONE) __builtin_trap();
  }

  // The same names given again with the store's names as wishes (and every other
  // stored alias retired): each name fits its host name and no two are the same.
  std::map<std::string, DosName> wish_of;
  std::unordered_set<std::string> retired;
  for (const NameEntry& e : stored) {
    wish_of[e.host] = e.dos;
    retired.insert(e.dos.data());
  }
  std::vector<DosNameWish> wishes(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    auto it = wish_of.find(names[i]);
    if (it != wish_of.end()) wishes[i] = DosNameWish{it->second, static_cast<int>(i % 2)};
  }
  std::vector<DosName> kept;
  dos_assign_names(names, wishes, retired, &kept);
  std::unordered_set<std::string> seen;
  for (size_t i = 0; i < names.size(); ++i) {
    if (!dos_name_fits(names[i], kept[i].data()) || !seen.insert(kept[i].data()).second) __builtin_trap();
  }
  return 0;
}
