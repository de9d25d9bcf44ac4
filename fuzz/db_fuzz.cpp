// Fuzzes the database reader: the input is split into a record file and an index
// file (the first two bytes give the record file's length), the database is opened
// and every index walked both ways with every record read, a search is made, and
// the checker runs over the pair. Nothing may crash, read out of bounds or loop.
#include <string>
#include <vector>

#include "engine/btree.h"
#include "engine/db.h"
#include "engine/db_check.h"
#include "fuzz/fuzz_drive.h"

namespace {

void walk(Database* db, DbIndex* ix, bool forward) {
  std::vector<char> buf(256);
  std::vector<const char*> fields(64);
  int field_count = 0;
  for (const char* const* f = db_field_names(db); f && *f; ++f) ++field_count;
  if (static_cast<size_t>(field_count) + 1 > fields.size()) fields.resize(static_cast<size_t>(field_count) + 1);
  int r = forward ? db_first(db, ix) : db_last(db, ix);
  for (int guard = 0; r == 1 && guard < 5000; ++guard) {
    int length = 0;
    db_record_length(db, ix, &length);
    db_read(db, ix, fields.data(), buf.data(), buf.size());
    r = forward ? db_next(db, ix) : db_prev(db, ix);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (fuzz_drive("quarn_db_fuzz").empty() || size < 2) return 0;
  size_t split = static_cast<size_t>(data[0] | (data[1] << 8));
  if (split > size - 2) split = size - 2;
  fuzz_put_file("C:\\FUZZ.DB", data + 2, split);
  fuzz_put_file("C:\\FUZZ.IDX", data + 2 + split, size - 2 - split);

  db_init(4, 2048);
  Database* db = db_open("C:\\FUZZ");
  if (db) {
    for (const char* const* n = db_index_names(db); n && *n; ++n) {
      DbIndex* ix = db_index(db, *n);
      if (!ix) continue;
      walk(db, ix, true);
      if (db_index_number(db, ix) > 0) {
        walk(db, ix, false);
        const char* key[2] = {"M", nullptr};
        db_find(db, ix, key);
      }
    }
    db_close(db);
  }
  std::string report;
  db_check("C:\\FUZZ", &report, 10);
  db_shutdown();
  return 0;
}
