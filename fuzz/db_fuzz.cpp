// Fuzzes the database reader: the input is split into a record file and an index
// file (the first two bytes give the record file's length), the database is opened
// and every index walked both ways with every record read, a search is made, and
// the checker runs over the pair. Nothing may crash, read out of bounds or loop.
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/btree.h"
#include "engine/db.h"
#include "engine/db_check.h"
#include "platform/dos.h"
#include "platform/drives.h"

namespace {

// Drive C: is a temporary directory of this process, removed at exit.
struct FuzzDrive {
  std::filesystem::path dir;
  bool ok = false;
  FuzzDrive() {
    std::error_code ec;
    dir = std::filesystem::temp_directory_path(ec) / ("quarn_db_fuzz_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir, ec);
    DriveTable table;
    drives_default(dir.string(), &table);
    ok = !ec && dos_install_drives(table) == DOS_OK;
  }
  ~FuzzDrive() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

bool install_drive() {
  static FuzzDrive drive;
  return drive.ok;
}

void put(const char* path, const uint8_t* data, size_t size) {
  int h = -1;
  if (dos_create(path, 0, 0, &h) != DOS_OK) return;
  size_t done = 0;
  dos_write(h, data, size, &done);
  dos_close(h);
}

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
  if (!install_drive() || size < 2) return 0;
  size_t split = static_cast<size_t>(data[0] | (data[1] << 8));
  if (split > size - 2) split = size - 2;
  put("C:\\FUZZ.DB", data + 2, split);
  put("C:\\FUZZ.IDX", data + 2 + split, size - 2 - split);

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
