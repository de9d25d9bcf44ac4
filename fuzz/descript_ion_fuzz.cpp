// Fuzzes the descript.ion import of the cataloguing walk: any bytes as the
// directory's descript.ion, read into a file table that holds a few names. Every
// stored description stays a string the file table can hold, and the names it
// knows stay there.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catalog/catalog_walk.h"
#include "catalog/file_records.h"
#include "engine/db.h"
#include "fuzz/fuzz_drive.h"
#include "tables/tables.h"
#include "tables/values.h"

namespace {

const char* const kNames[] = {"6502DIS", "README", "FOO", "LONG"};

bool start_tables() {
  if (fuzz_drive("descript-ion").empty()) return false;
  TableNames names;
  table_names_set(&names, "C:\\", "FILES", "C:\\", "CAT", "VOL", "ARC");
  if (tables_start(names) != 0) return false;
  char stamp[PACKED_STAMP_SIZE], set[PACKED_SOURCE_SET_SIZE];
  stamp_pack(FileStamp{1, EXT_NONE, 1, 14, 0, 100}, stamp, sizeof stamp);
  pack_source_set(SOURCE_SET_UNKNOWN, set, sizeof set);
  for (const char* name : kNames) {
    const char* values[4] = {"catalog only", name, stamp, set};
    if (db_add(file_db, nullptr, values) != 1) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = start_tables();
  if (!ready) std::abort();
  if (!fuzz_put_file("C:\\DESCRIPT.ION", data, size)) return 0;
  import_descriptions();
  for (const char* name : kNames) {
    FileRecord rec;
    if (file_record_find(name, &rec) != 1 || rec.description.find('\0') != std::string::npos)
      std::abort();
    // The next input starts from "catalog only" again.
    if (rec.description != "catalog only" &&
        file_record_replace_description(rec, "catalog only") != 1)
      std::abort();
  }
  return 0;
}
