#include "app/core/tables_link.h"

#include <cstdio>
#include <cstring>

#include "app/core/quit.h"
#include "app/core/tables_seam.h"
#include "engine/db.h"
#include "tables/tables.h"
#include "tables/values.h"

namespace {

// The record a screen showed before a child program ran, found again afterwards.
TablePosition shown;
bool shown_noted = false;

// The menu and the Show toggle only ask whether a table is empty: one step into it
// answers that, where a count would read every record each time a pull-down opens.
long file_count() { return tables_has_records(file_db); }
long catalog_count() { return tables_has_records(catalog_db); }

void shut_down(bool catalog_view) {
  Database* db = catalog_view ? catalog_db : file_db;
  DbIndex* ix = catalog_view ? ix_bbscatfn : ix_bbsfiles;
  shown_noted = db && ix && tables_note_position(db, ix, &shown) == 1;
  tables_suspend();
}

void reopen() {
  if (int code = tables_resume()) quit_program(code);
  if (shown_noted) {
    DbIndex* ix = nullptr;
    tables_return_to(shown, &ix);
    shown_noted = false;
  }
}

void flush() { tables_flush_all(); }

// Field values of the current record of ix (false without one).
bool read_current(Database* db, DbIndex* ix, const char** fields, char* buf, size_t size) {
  return db && ix && db_read(db, ix, fields, buf, size) == 1;
}

void copy_field(char* out, size_t size, const char* value) {
  std::snprintf(out, size, "%s", value ? value : "");
}

// Catalogue fields: "filename", "volume", "category" (the file stamp), ...
bool current_catalog_file(CatalogFileInfo* out) {
  const char* fields[8] = {};
  char buf[512];
  if (!read_current(catalog_db, ix_bbscatfn, fields, buf, sizeof buf)) return false;
  copy_field(out->filename, sizeof out->filename, fields[0]);
  copy_field(out->volume, sizeof out->volume, fields[1]);
  FileStamp stamp{};
  out->ext_code = fields[2] && stamp_unpack(fields[2], &stamp) == 1 ? stamp.ext_code : 0;
  return true;
}

// Volume fields: "volume", "Quarn name", "category", "free space", "statistics", ...
bool find_volume(const char* volume_key, VolumeInfo* out) {
  if (!volume_db || !ix_volndx) return false;
  const char* key[] = {volume_key, nullptr};
  if (db_find(volume_db, ix_volndx, key) != 2) return false;
  const char* fields[12] = {};
  char buf[512];
  if (!read_current(volume_db, ix_volndx, fields, buf, sizeof buf)) return false;
  VolumeStats stats{};
  if (!fields[4] || volstats_unpack(fields[4], &stats) != 1) return false;
  out->drive = stats.drive;
  return true;
}

const TablesOps kOps = {file_count,  catalog_count,        shut_down, reopen,
                        flush,       current_catalog_file, find_volume};

}  // namespace

void tables_link_install() { tables_install(&kOps); }
