#include "app/core/tables_seam.h"

// The tables module (tables/tables.h) is not in the tree yet; when it comes it
// installs its functions here with tables_install() right after opening the
// tables. Until then every call says the tables are not available.

namespace {
const TablesOps* installed = nullptr;
}  // namespace

bool catalog_list_viewed = false;
bool catalog_view_current = false;

void tables_install(const TablesOps* ops) { installed = ops; }
bool tables_available() { return installed != nullptr; }

long tables_file_record_count() {
  return installed && installed->file_record_count ? installed->file_record_count()
                                                   : TABLES_UNAVAILABLE;
}

long tables_catalog_record_count() {
  return installed && installed->catalog_record_count ? installed->catalog_record_count()
                                                      : TABLES_UNAVAILABLE;
}

void tables_shut_down(bool catalog_view) {
  if (installed && installed->shut_down) installed->shut_down(catalog_view);
}

void tables_reopen() {
  if (installed && installed->reopen) installed->reopen();
}

void tables_flush() {
  if (installed && installed->flush) installed->flush();
}

bool tables_current_catalog_file(CatalogFileInfo* out) {
  return installed && installed->current_catalog_file && installed->current_catalog_file(out);
}

bool tables_find_volume(const char* volume_key, VolumeInfo* out) {
  return installed && installed->find_volume && installed->find_volume(volume_key, out);
}
