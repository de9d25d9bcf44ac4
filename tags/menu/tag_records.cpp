#include "tags/menu/tag_records.h"

#include "app/core/config.h"
#include "app/core/runstate.h"
#include "engine/db.h"
#include "platform/kit/picklist.h"
#include "tables/tables.h"
#include "tags/tag_set.h"

std::string TaggedRecord::full_name() const {
  char out[TAG_SLOT_SIZE + 8];
  ext_join_name(name, stamp.ext_code, out, sizeof out);
  return out;
}

std::vector<std::string> tagged_names() {
  std::vector<std::string> names;
  for (int i = 0; i < tag_count; ++i)
    if (const char* n = tag_name(i)) names.emplace_back(n);
  return names;
}

bool read_tagged_record(const std::string& stored_name, TaggedRecord* out) {
  if (!file_db || !ix_bbsfiles) return false;
  const char* key[2] = {stored_name.c_str(), nullptr};
  if (db_find(file_db, ix_bbsfiles, key) != 2) return false;
  int length = 0;
  if (db_record_length(file_db, ix_bbsfiles, &length) != 1 || length < 0) return false;
  std::string buf(static_cast<size_t>(length) + 1, '\0');
  const char* f[5] = {};
  if (db_read(file_db, ix_bbsfiles, f, buf.data(), buf.size()) != 1) return false;
  out->description = f[0] ? f[0] : "";
  out->name = f[1] ? f[1] : "";
  out->stamp_text = f[2] ? f[2] : "";
  out->set_text = f[3] ? f[3] : "";
  out->stamp = FileStamp{};
  stamp_unpack(out->stamp_text, &out->stamp);
  out->set = 0;
  unpack_source_set(out->set_text, &out->set);
  return true;
}

int choose_board() {
  const char* items[SOURCE_TABLE_SIZE] = {};
  int count = 0;
  while (count + 1 < SOURCE_TABLE_SIZE && source_table[count + 1]) {
    items[count] = source_table[count + 1];
    ++count;
  }
  if (count == 0) return -1;
  const SetupRecord& s = setup_record;
  PickBox box{7, 26, 16, 55, s.pick_border_type, s.pick_border_colour, s.pick_text_colour, s.pick_bar_colour,
              "Select BBS", items, count, 0, 0};
  const int choice = pick_box(&box);
  return choice >= 0 ? choice + 1 : -1;
}

std::string board_name(int source) {
  if (source < 0 || source >= SOURCE_TABLE_SIZE || !source_table[source]) return "";
  std::string name = source_table[source];
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}
