// The file manager's entries: reading a directory, the sort orders, the display
// type and the tags.
#include "tools/manager/fm_entries.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/dos/ascii_case.h"
#include "platform/dos/dos.h"
#include "platform/dos/machine.h"
#include "tools/pick_list.h"

namespace {

constexpr char kPlaceholder[] = "<EMPTY>";
constexpr int kShortEnd = PICK_TAG_BYTE + 1;  // byte 13

using Text = std::array<char, FM_ENTRY_SIZE + 1>;

// The entry as the long display shows it, whatever the display is now.
Text long_text(const char* e) {
  Text t{};
  std::memcpy(t.data(), e, FM_ENTRY_SIZE);
  t[FM_ENTRY_SIZE] = '\0';
  if (fm_is_file(e) && t[kShortEnd] == '\0') t[kShortEnd] = ' ';
  return t;
}

int compare_nocase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const unsigned char x = static_cast<unsigned char>(ascii_upper(*a));
    const unsigned char y = static_cast<unsigned char>(ascii_upper(*b));
    if (x != y) return x < y ? -1 : 1;
    if (x == '\0') return 0;
  }
}

int compare_text(const char* a, const char* b) {
  return compare_nocase(long_text(a).data(), long_text(b).data());
}

// The dot of an entry's name: inside the name and extension of a file, anywhere
// in a directory's name.
const char* name_dot(const char* e) {
  const int end = fm_is_file(e) ? static_cast<int>(PICK_TAG_BYTE) : static_cast<int>(FM_ENTRY_SIZE);
  for (int i = 0; i < end && e[i] != '\0'; ++i)
    if (e[i] == '.') return e + i;
  return nullptr;
}

bool has_parent_dots(const char* e) {
  return std::strstr(long_text(e).data(), "..") != nullptr;
}

// Two-digit year, month, day of a file entry, as one number.
long entry_date(const char* e) {
  if (!fm_is_file(e)) return 0;
  const Text t = long_text(e);
  const char* d = t.data() + FM_DATE_OFFSET;
  int month = 0, day = 0, year = 0;
  if (std::sscanf(d, "%2d-%2d-%2d", &month, &day, &year) != 3) return 0;
  return (static_cast<long>(year) * 100 + month) * 100 + day;
}

// The rank of the parent, the directories and the files in the Date and Size
// orders.
int kind_rank(const char* e) {
  if (fm_is_parent(e)) return 0;
  if (fm_is_directory(e)) return 1;
  return 2;
}

bool before(const char* a, const char* b, int order) {
  switch (order) {
    case FM_SORT_FILENAME:
      return compare_text(a, b) < 0;
    case FM_SORT_EXTENSION: {
      const bool pa = has_parent_dots(a), pb = has_parent_dots(b);
      if (pa != pb) return pa;
      const char* da = name_dot(a);
      const char* db = name_dot(b);
      if ((da == nullptr) != (db == nullptr)) return da == nullptr;
      if (da != nullptr) {
        char xa[4] = {}, xb[4] = {};
        for (int i = 0; i < 3 && da[1 + i] != '\0'; ++i) xa[i] = da[1 + i];
        for (int i = 0; i < 3 && db[1 + i] != '\0'; ++i) xb[i] = db[1 + i];
        if (const int c = compare_nocase(xa, xb)) return c < 0;
      }
      return compare_text(a, b) < 0;
    }
    case FM_SORT_DATE:
    case FM_SORT_SIZE: {
      const int ra = kind_rank(a), rb = kind_rank(b);
      if (ra != rb) return ra < rb;
      if (ra == 2) {
        if (order == FM_SORT_DATE) {
          const long x = entry_date(a), y = entry_date(b);
          if (x != y) return x < y;
        } else {
          const unsigned long x = fm_entry_size(a), y = fm_entry_size(b);
          if (x != y) return x < y;
        }
      }
      return compare_text(a, b) < 0;
    }
    case FM_SORT_ARCHIVE:
      return std::strcmp(long_text(a).data(), long_text(b).data()) < 0;
    default:
      return false;
  }
}

char* new_entry() {
  return static_cast<char*>(machine_far_alloc(FM_ENTRY_SIZE));
}

}  // namespace

void fm_format_entry(const char* name, unsigned attr, unsigned long size, unsigned dos_date,
                     char* out) {
  std::memset(out, 0, FM_ENTRY_SIZE);
  if (attr & DOS_ATTR_DIRECTORY) {
    if (std::strcmp(name, "..") == 0) {
      std::snprintf(out, FM_ENTRY_SIZE, "%c..", 24);
    } else {
      std::snprintf(out, FM_ENTRY_SIZE, "%c%.12s", 25, name);
    }
    return;
  }
  char base[9] = "", ext[5] = "";
  const char* dot = std::strchr(name, '.');
  const size_t base_len = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
  std::snprintf(base, sizeof base, "%.*s", static_cast<int>(std::min<size_t>(base_len, 8)), name);
  if (dot) std::snprintf(ext, sizeof ext, "%.4s", dot);
  const unsigned month = (dos_date >> 5) & 15, day = dos_date & 31;
  const unsigned year = ((dos_date >> 9) + 80) % 100;
  if (size > 99999999UL) size = 99999999UL;  // eight columns
  std::snprintf(out, FM_ENTRY_SIZE, "%-8.8s%-4.4s  %8lu %.2u-%.2u-%.2u", base, ext, size, month,
                day, year);
  if (!(attr & DOS_ATTR_ARCHIVE))
    for (int i = 0; out[i] != '\0'; ++i) out[i] = ascii_lower(out[i]);
}

void fm_free_entries(FmList* list) {
  for (int i = 0; i < list->count; ++i) machine_far_free(list->entries[i]);
  *list = FmList{};
}

int fm_read_entries(FmList* list, const char* directory) {
  fm_free_entries(list);
  char pattern[96];
  const size_t n = std::strlen(directory);
  const bool root = n > 0 && directory[n - 1] == '\\';
  std::snprintf(pattern, sizeof pattern, "%s%s*.*", directory, root ? "" : "\\");
  DosFind f{};
  int rc = dos_find_first(pattern, DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY, &f);
  if (rc != DOS_OK && rc != DOSERR_FILE_NOT_FOUND && rc != DOSERR_NO_MORE_FILES)
    return FM_READ_FAILED;
  int result = FM_READ_OK;
  for (; rc == DOS_OK; rc = dos_find_next(&f)) {
    if (std::strcmp(f.name, ".") == 0) continue;
    if (list->count == FM_MAX_ENTRIES) {
      result = FM_READ_FULL;
      break;
    }
    char* e = new_entry();
    if (!e) {
      fm_free_entries(list);
      return FM_READ_NO_MEMORY;
    }
    fm_format_entry(f.name, f.attr, f.size, f.date, e);
    list->entries[list->count++] = e;
  }
  if (list->count == 0) {
    char* e = new_entry();
    if (!e) return FM_READ_NO_MEMORY;
    std::snprintf(e, FM_ENTRY_SIZE, "%s", kPlaceholder);
    list->entries[list->count++] = e;
  }
  list->entries[list->count] = nullptr;
  return result;
}

void fm_sort_entries(FmList* list, int order) {
  if (order <= FM_SORT_UNSORTED || order >= FM_SORT_COUNT) return;
  std::stable_sort(list->entries, list->entries + list->count,
                   [order](const char* a, const char* b) { return before(a, b, order); });
}

void fm_set_display(FmList* list, bool long_display) {
  for (int i = 0; i < list->count; ++i) {
    char* e = list->entries[i];
    if (fm_is_file(e)) e[kShortEnd] = long_display ? ' ' : '\0';
  }
}

bool fm_is_directory(const char* e) {
  return e[0] == 24 || e[0] == 25;
}
bool fm_is_parent(const char* e) {
  return e[0] == 24;
}
bool fm_is_placeholder(const char* e) {
  return std::strcmp(e, kPlaceholder) == 0;
}
bool fm_is_file(const char* e) {
  return !fm_is_directory(e) && !fm_is_placeholder(e);
}
bool fm_is_tagged(const char* e) {
  return fm_is_file(e) && static_cast<unsigned char>(e[PICK_TAG_BYTE]) == PICK_TAGGED;
}

void fm_entry_name(const char* e, char* out, size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  if (fm_is_placeholder(e)) return;
  if (fm_is_directory(e)) {
    std::snprintf(out, size, "%.12s", e + 1);
    return;
  }
  size_t k = 0;
  for (int i = 0; i < PICK_TAG_BYTE && e[i] != '\0' && k + 1 < size; ++i)
    if (e[i] != ' ') out[k++] = e[i];
  out[k] = '\0';
}

unsigned long fm_entry_size(const char* e) {
  if (!fm_is_file(e)) return 0;
  unsigned long v = 0;
  int i = PICK_SIZE_OFFSET;
  while (i < FM_ENTRY_SIZE && e[i] == ' ') ++i;
  for (; i < FM_ENTRY_SIZE && e[i] >= '0' && e[i] <= '9'; ++i) {
    const unsigned d = static_cast<unsigned>(e[i] - '0');
    if (v > (ULONG_MAX - d) / 10) return ULONG_MAX;
    v = v * 10 + d;
  }
  return v;
}

int fm_find_directory(const FmList& list, const char* name) {
  char have[16];
  for (int i = 0; i < list.count; ++i) {
    if (!fm_is_directory(list.entries[i]) || fm_is_parent(list.entries[i])) continue;
    fm_entry_name(list.entries[i], have, sizeof have);
    if (compare_nocase(have, name) == 0) return i;
  }
  return -1;
}

void fm_set_tag(char* e, bool on) {
  if (!fm_is_file(e) || fm_is_tagged(e) == on) return;
  e[PICK_TAG_BYTE] = static_cast<char>(on ? PICK_TAGGED : PICK_UNTAGGED);
  const unsigned long size = fm_entry_size(e);
  if (on) {
    ++tagged_count;
    tagged_bytes = size > ULONG_MAX - tagged_bytes ? ULONG_MAX : tagged_bytes + size;
  } else {
    if (tagged_count > 0) --tagged_count;
    tagged_bytes = size > tagged_bytes ? 0 : tagged_bytes - size;
  }
}

void fm_tag_all(FmList* list) {
  for (int i = 0; i < list->count; ++i) fm_set_tag(list->entries[i], true);
  tagged_count = fm_tagged(*list);
}

void fm_untag_all(FmList* list) {
  for (int i = 0; i < list->count; ++i) fm_set_tag(list->entries[i], false);
  tagged_count = 0;
  tagged_bytes = 0;
}

int fm_tagged(const FmList& list) {
  int n = 0;
  for (int i = 0; i < list.count; ++i)
    if (fm_is_tagged(list.entries[i])) ++n;
  return n;
}
