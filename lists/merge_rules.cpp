#include "lists/merge_rules.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "lists/list_fields.h"

namespace {

// Bits in the order the rank test looks at them (sources 1, 2, 3, 4, 5, ... 15),
// with the mask of the sources that outrank each.
struct Rank {
  int bit;
  uint16_t mask;
};
constexpr Rank kRanks[] = {
    {0, 0x0000},  {8, 0x0001},  {9, 0x0101},  {10, 0x0301}, {1, 0x0701},
    {2, 0x0703},  {3, 0x0707},  {4, 0x070F},  {5, 0x071F},  {6, 0x073F},
    {7, 0x077F},  {11, 0x07FF}, {12, 0x0FFF}, {13, 0x1FFF}, {14, 0x3FFF},
};

bool equal_nocase(const char* a, const char* b) {
  std::string_view x(a ? a : ""), y(b ? b : "");
  return x.size() == y.size() && starts_at_nocase(x, 0, y);
}

int clip(int n, size_t size) {
  if (n < 0) return 0;
  return static_cast<size_t>(n) < size ? n : static_cast<int>(size) - 1;
}

}  // namespace

uint16_t outrank_mask(uint16_t stored_set) {
  for (const Rank& r : kRanks)
    if (stored_set & (1u << r.bit)) return r.mask;
  return 0x7FFF;
}

int source_of_set(uint16_t set) {
  // Indexed by the highest set bit plus one. Bit 14 (source 15) has its own slot
  // here, so every bit of a source set names its source.
  static const int kSourceOfIndex[16] = {0, 1, 5, 6, 7, 8, 9, 10, 11, 2, 3, 4, 12, 13, 14, 15};
  if (set == 0 || (set & 0x8000)) return 0;
  int high = 15;
  while (!(set & (1u << high))) --high;
  return kSourceOfIndex[high + 1];
}

bool is_catalog_only(const char* description) { return description && equal_nocase(description, "catalog only"); }

bool entry_in_catalog(const char* stored_description, bool check_catalog, const char* added_list_name,
                      bool catalog_holds_name) {
  if (is_catalog_only(stored_description)) return true;
  return check_catalog && !equal_nocase(added_list_name, "NUL") && catalog_holds_name;
}

void decide_merge(const MergeInput& in, MergeDecision* out) {
  std::memset(out, 0, sizeof *out);
  out->set = in.stored_set;
  uint16_t bit = source_bit(in.source);
  auto dup = [&](char mark, bool new_text) { out->dup[out->dup_count++] = DupLine{mark, new_text}; };

  if (bit & outrank_mask(in.stored_set)) {
    out->replace_stamp = true;
    out->stamp = in.new_stamp;
    out->stamp.conference = static_cast<uint8_t>(in.conference & 15);
    out->added_line = !in.in_catalog;
    char packed[PACKED_STAMP_SIZE];
    int len = stamp_pack(out->stamp, packed, sizeof packed);
    if (len > 0 && static_cast<size_t>(len) > in.stored_stamp_packed_len) out->grows = true;
  }
  if (!(in.stored_set & bit) && in.source != 0) {
    out->set = static_cast<uint16_t>((in.stored_set & 0x7FFF) | bit);
    out->set_changed = true;
    char packed[PACKED_SOURCE_SET_SIZE];
    int len = pack_source_set(out->set, packed, sizeof packed);
    if (len > 0 && static_cast<size_t>(len) > in.stored_set_packed_len) out->grows = true;
  }

  const char* stored = in.stored_description ? in.stored_description : "";
  const char* fresh = in.new_description ? in.new_description : "";
  size_t stored_len = std::strlen(stored), new_len = std::strlen(fresh);
  if (in.in_catalog) {
    dup(DUP_MARK_PLAIN, false);
    dup(DUP_MARK_TAKEN, true);
    out->take_description = true;
  } else if (stored_len != new_len && !in.unconditional) {
    dup(DUP_MARK_PLAIN, false);
    size_t name_len = in.stored_name ? std::strlen(in.stored_name) : 0;
    if (static_cast<long>(name_len) > in.dup_check_length && new_len > stored_len) {
      dup(DUP_MARK_TAKEN, true);
      out->take_description = true;
    } else {
      dup(DUP_MARK_KEPT, true);
    }
  } else if (in.unconditional) {
    if (!equal_nocase(stored, fresh)) {
      dup(DUP_MARK_PLAIN, false);
      dup(DUP_MARK_TAKEN, true);
      out->take_description = true;
    }
  } else {
    dup(DUP_MARK_TAKEN, true);
  }

  out->changed = out->replace_stamp || out->set_changed || out->take_description;
  out->two_step = out->take_description || out->grows;
}

void decide_steal(const char* stored_name, const char* stored_description, const char* new_description,
                  int dup_check_length, StealDecision* out) {
  std::memset(out, 0, sizeof *out);
  const char* stored = stored_description ? stored_description : "";
  const char* fresh = new_description ? new_description : "";
  auto dup = [&](char mark, bool new_text) { out->dup[out->dup_count++] = DupLine{mark, new_text}; };
  if (is_catalog_only(stored)) {
    dup(DUP_MARK_PLAIN, false);
    out->take_description = true;
  } else if (std::strlen(stored) == std::strlen(fresh)) {
    out->duplicate_skip = true;
    return;
  } else {
    dup(DUP_MARK_PLAIN, false);
    size_t name_len = stored_name ? std::strlen(stored_name) : 0;
    if (static_cast<long>(name_len) > dup_check_length && std::strlen(fresh) > std::strlen(stored)) {
      out->take_description = true;
    } else {
      dup(DUP_MARK_PLAIN, true);
      out->duplicate_skip = true;
      return;
    }
  }
  dup(DUP_MARK_TAKEN, true);
}

int format_dup_line(const DupLine& line, bool steal_format, const char* name, const char* stored_description,
                    const char* new_description, char* out, size_t out_size) {
  if (out_size == 0) return 0;
  const char* text = line.new_text ? new_description : stored_description;
  if (!text) text = "";
  if (!name) name = "";
  int n;
  if (steal_format)
    n = line.mark == DUP_MARK_TAKEN ? std::snprintf(out, out_size, "\x10 %-8.8s  %s\n", name, text)
                                    : std::snprintf(out, out_size, "  %-8.8s  %s\n", name, text);
  else if (line.mark == DUP_MARK_PLAIN)
    n = std::snprintf(out, out_size, "%-12s  %s\n", name, text);
  else
    n = std::snprintf(out, out_size, "%-12s%c %s\n", name, line.mark, text);
  return clip(n, out_size);
}

int format_added_line(const char* name, const char* description, bool updated, char* out, size_t out_size) {
  if (out_size == 0) return 0;
  // "%-12s %s\n" (or with \x10 before the description), put together by hand:
  // one line for every entry added.
  size_t pos = 0;
  auto put = [&](const char* s, size_t n) {
    size_t room = out_size - 1 - pos;
    if (n > room) n = room;
    std::memcpy(out + pos, s, n);
    pos += n;
  };
  const char* nm = name ? name : "";
  size_t len = std::strlen(nm);
  put(nm, len);
  static const char kBlanks[] = "            ";
  if (len < 12) put(kBlanks, 12 - len);
  put(updated ? " \x10" : " ", updated ? 2 : 1);
  if (description) put(description, std::strlen(description));
  put("\n", 1);
  out[pos] = '\0';
  return static_cast<int>(pos);
}
