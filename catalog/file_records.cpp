#include "catalog/file_records.h"

#include <vector>

#include "engine/db.h"
#include "platform/dos/ascii_case.h"
#include "tables/tables.h"

namespace {

// Reads the record under the index; false when there is none.
bool read_current(FileRecord* out) {
  int length = 0;
  if (db_record_length(file_db, ix_bbsfiles, &length) != 1) return false;
  std::vector<char> buf(static_cast<size_t>(length) + 1);
  const char* f[5] = {};
  if (db_read(file_db, ix_bbsfiles, f, buf.data(), buf.size()) != 1) return false;
  out->description = f[0] ? f[0] : "";
  out->filename = f[1] ? f[1] : "";
  out->stamp = f[2] ? f[2] : "";
  out->sources = f[3] ? f[3] : "";
  return true;
}

}  // namespace

int file_record_find(const char* name, FileRecord* out) {
  if (!file_db || !ix_bbsfiles) return -1;
  const char* key[2] = {name, nullptr};
  int rc = db_find(file_db, ix_bbsfiles, key);
  if (rc == 3) return 0;
  if (rc != 2) return -1;
  return read_current(out) ? 1 : -1;
}

int file_record_replace_description(const FileRecord& rec, const char* description) {
  const std::string bells(rec.description.size(), '\x07');
  const char* first[4] = {bells.c_str(), rec.filename.c_str(), rec.stamp.c_str(), rec.sources.c_str()};
  if (db_update(file_db, ix_bbsfiles, first) != 1) return -1;
  FileRecord back;
  bool on_it = db_prev(file_db, ix_bbsfiles) == 1 && read_current(&back) && back.description == bells &&
               ascii_iequal(back.filename, rec.filename);
  if (!on_it && db_find_record(file_db, ix_bbsfiles, first) != 2) return -1;
  const char* values[4] = {description, rec.filename.c_str(), rec.stamp.c_str(), rec.sources.c_str()};
  return db_update(file_db, ix_bbsfiles, values) == 1 ? 1 : -1;
}
