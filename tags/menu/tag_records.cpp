#include "tags/menu/tag_records.h"

#include "app/core/config.h"
#include "app/core/runstate.h"
#include "catalog/file_records.h"
#include "platform/kit/picklist.h"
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
  FileRecord rec;
  if (file_record_find(stored_name.c_str(), &rec) != 1) return false;
  out->description = rec.description;
  out->name = rec.filename;
  out->stamp_text = rec.stamp;
  out->set_text = rec.sources;
  out->stamp = FileStamp{};
  stamp_unpack(out->stamp_text, &out->stamp);
  out->set = 0;
  unpack_source_set(out->set_text, &out->set);
  return true;
}

int choose_board() {
  const char* items[SOURCE_TABLE_SIZE] = {};
  const int count = board_names(items);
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
