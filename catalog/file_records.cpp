#include "catalog/file_records.h"

#include <vector>

#include "engine/db.h"
#include "platform/dos/ascii_case.h"
#include "tables/tables.h"

namespace {

// Reads the record under the index; false when there is none.
bool read_current(FileRecord* out) {
  std::string v[4];
  if (!read_record_values(file_db, ix_bbsfiles, v, 4)) return false;
  out->description = v[0];
  out->filename = v[1];
  out->stamp = v[2];
  out->sources = v[3];
  return true;
}

// Step 1 of the sequence, and back onto the record.
bool bells_and_back(const FileRecord& rec) {
  const std::string bells(rec.description.size(), '\x07');
  const char* first[4] = {bells.c_str(), rec.filename.c_str(), rec.stamp.c_str(), rec.sources.c_str()};
  if (db_update(file_db, ix_bbsfiles, first) != 1) return false;
  FileRecord back;
  bool on_it = db_prev(file_db, ix_bbsfiles) == 1 && read_current(&back) && back.description == bells &&
               ascii_iequal(back.filename, rec.filename);
  return on_it || db_find_record(file_db, ix_bbsfiles, first) == 2;
}

}  // namespace

bool read_record_values(Database* db, DbIndex* ix, std::string* values, int count) {
  int length = 0;
  if (db_record_length(db, ix, &length) != 1) return false;
  std::vector<char> buf(static_cast<size_t>(length) + 1);
  std::vector<const char*> f(static_cast<size_t>(count) + 1, nullptr);
  if (static_cast<int>(f.size()) < TABLE_MAX_FIELDS + 1) f.resize(TABLE_MAX_FIELDS + 1, nullptr);
  if (db_read(db, ix, f.data(), buf.data(), buf.size()) != 1) return false;
  for (int i = 0; i < count; ++i) values[i] = f[static_cast<size_t>(i)] ? f[static_cast<size_t>(i)] : "";
  return true;
}

int file_record_find(const char* name, FileRecord* out) {
  if (!file_db || !ix_bbsfiles) return -1;
  const char* key[2] = {name, nullptr};
  int rc = db_find(file_db, ix_bbsfiles, key);
  if (rc == 3) return 0;
  if (rc != 2) return -1;
  return read_current(out) ? 1 : -1;
}

int file_record_replace_description(const FileRecord& rec, const char* description) {
  if (!bells_and_back(rec)) return -1;
  const char* values[4] = {description, rec.filename.c_str(), rec.stamp.c_str(), rec.sources.c_str()};
  return db_update(file_db, ix_bbsfiles, values) == 1 ? 1 : -1;
}

int file_record_delete(const FileRecord& rec) {
  if (!bells_and_back(rec)) return -1;
  return db_delete(file_db, ix_bbsfiles) == 1 ? 1 : -1;
}

bool catalog_only(const std::string& description) { return description.compare(0, 12, "catalog only") == 0; }
