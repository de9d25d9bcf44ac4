#include "tags/tag_set.h"

#include <cstring>

#include "app/core/config.h"
#include "app/core/runstate.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "platform/dos/ascii_case.h"
#include "tables/values.h"

namespace {

TagLimitFn limit_handler = nullptr;

char* slot(int i) { return reinterpret_cast<char*>(tag_table_block) + i * TAG_SLOT_SIZE; }

void limit_reached(bool refused) {
  if (limit_handler) limit_handler(refused);
}

}  // namespace

void normalize_tag_name(char* name, size_t size) {
  if (size == 0) return;
  char stored[TAG_SLOT_SIZE] = {};
  ext_split_name(std::string_view(name, strnlen(name, size)), stored, sizeof stored);
  for (char* p = stored; *p; ++p) *p = ascii_upper(*p);
  size_t n = strnlen(stored, sizeof stored);
  if (n >= size) n = size - 1;
  std::memcpy(name, stored, n);
  name[n] = '\0';
}

int find_tag(char* name, size_t size) {
  normalize_tag_name(name, size);
  if (tag_count == 0 || !tag_table_block) return 0;
  char key[TAG_SLOT_SIZE] = {};
  std::strncpy(key, name, TAG_SLOT_SIZE - 1);
  for (int i = 0; i < tag_count; ++i)
    if (std::memcmp(slot(i), key, TAG_SLOT_SIZE) == 0) return i + 1;
  return -1;
}

int add_tag(char* name, size_t size) {
  int at = find_tag(name, size);
  if (at > 0) return at;
  if (!tag_table_block) return 0;
  if (tag_count >= TAG_LIMIT) {
    error_beep();
    limit_reached(true);
    return 0;
  }
  char* s = slot(tag_count);
  std::memset(s, 0, TAG_SLOT_SIZE);
  std::strncpy(s, name, TAG_SLOT_SIZE - 1);
  ++tag_count;
  if (tag_count == TAG_LIMIT) limit_reached(false);
  return tag_count;
}

int remove_tag(char* name, size_t size) {
  int at = find_tag(name, size);
  if (at <= 0) return at;
  --tag_count;
  if (at - 1 != tag_count) std::memcpy(slot(at - 1), slot(tag_count), TAG_SLOT_SIZE);
  std::memset(slot(tag_count), 0, TAG_SLOT_SIZE);
  return at;
}

int no_tags() {
  if (tag_count != 0) return 0;
  show_status("No tags");
  return 1;
}

int tags_full() { return tag_count >= TAG_LIMIT ? 1 : 0; }

void clear_tags() { tag_count = 0; }

const char* tag_name(int i) {
  if (i < 0 || i >= tag_count || !tag_table_block) return nullptr;
  return slot(i);
}

void set_tag_limit_handler(TagLimitFn fn) { limit_handler = fn; }
