#include "catalog/reports_sorted.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app/core/config.h"
#include "app/core/quit.h"
#include "app/core/report_line.h"
#include "app/core/status.h"
#include "catalog/reports_common.h"
#include "engine/btree.h"
#include "engine/db.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_stream.h"
#include "tables/tables.h"
#include "tables/values.h"

namespace {

enum : int { SORT_PAGE_SIZE = 2048, SORT_KEY_READ = 30 };

// A key's text: its bytes up to the terminating NUL (or its length).
std::string_view key_text(const void* key, int length) {
  const char* p = static_cast<const char*>(key);
  return std::string_view(p, strnlen(p, static_cast<size_t>(length > 0 ? length : 0)));
}

int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Case-blind order of two texts, as the catalogue's indexes order names.
int compare_nocase(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(ascii_upper(a[i]));
    const auto cb = static_cast<unsigned char>(ascii_upper(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The leading number of a date key and the name after its blank.
long date_number(std::string_view key, std::string_view* name) {
  long number = 0;
  size_t i = 0;
  for (; i < key.size() && key[i] >= '0' && key[i] <= '9'; ++i) number = number * 10 + (key[i] - '0');
  *name = key.substr(i < key.size() ? i + 1 : i);
  return number;
}

int date_compare(const void* a, int a_length, const void* b, int b_length, bool descending) {
  std::string_view name_a, name_b;
  const long na = date_number(key_text(a, a_length), &name_a);
  const long nb = date_number(key_text(b, b_length), &name_b);
  if (na != nb) return (na < nb) == descending ? 1 : -1;
  return compare_nocase(name_a, name_b);
}

long stamp_date_number(const FileStamp& s) { return s.year * 10000L + s.month * 100L + s.day; }

// The catalogue records of one extension-report key.
void write_extension_key(DosStream* file, const char* key) {
  char stored[REPORT_NAME_SIZE];
  const int code = ext_split_name(key, stored, sizeof stored);
  char printed[REPORT_NAME_SIZE];
  if (const char* dot = std::strchr(key, '.'))
    std::snprintf(printed, sizeof printed, "%-8.8s.%s", std::string(key, dot).c_str(), dot + 1);
  else
    std::snprintf(printed, sizeof printed, "%s", key);
  const char* find[2] = {stored, nullptr};
  if (db_find(catalog_db, ix_bbscatfn, find) != 2) return;
  CatalogRecord rec{};
  do {
    if (read_catalog_record(ix_bbscatfn, &rec) != 1 || !same_name(rec.filename, stored)) return;
    if (rec.stamp.ext_code != code) continue;
    write_file_line_as(file, printed, rec.stamp, rec.volume);
    dos_stream_puts("\n", file);
  } while (db_next(catalog_db, ix_bbscatfn) == 1);
}

// The catalogue records of one date-report key.
void write_date_key(DosStream* file, const char* key) {
  std::string_view name_view;
  const long number = date_number(key, &name_view);
  const std::string name(name_view);
  const char* find[2] = {name.c_str(), nullptr};
  if (db_find(catalog_db, ix_bbscatfn, find) != 2) return;
  CatalogRecord rec{};
  do {
    if (read_catalog_record(ix_bbscatfn, &rec) != 1 || !same_name(rec.filename, name.c_str())) return;
    if (stamp_date_number(rec.stamp) != number) continue;
    write_file_line(file, rec.filename, rec.stamp, rec.volume);
    dos_stream_puts("\n", file);
  } while (db_next(catalog_db, ix_bbscatfn) == 1);
}

struct SortedReport {
  const char* file_name;
  BtCompare compare;
  bool by_date;
  const char* creating;
  const char* done;
};

void run_sorted_report(const SortedReport& r) {
  if (!catalog_index_has_records(ix_bbscatfn)) return;
  DosStream* file = open_report_file(r.file_name, REPORT_FILE_FATAL);
  char path[96];
  std::snprintf(path, sizeof path, "%.30s\\@QUARN@.TMP", setup_record.work_dir);
  BtCursor* sort = bt_create(path, r.compare, SORT_PAGE_SIZE);
  if (!sort) quit_program(SORT_FILE_FATAL);
  show_status("Sorting filenames - Please wait");

  CatalogRecord rec{};
  char key[REPORT_NAME_SIZE + 16];
  for (int rc = 1; rc == 1; rc = db_next(catalog_db, ix_bbscatfn)) {
    if (read_catalog_record(ix_bbscatfn, &rec) != 1) break;
    if (r.by_date)
      std::snprintf(key, sizeof key, "%2.2d%2.2d%2.2d %s", rec.stamp.year, rec.stamp.month, rec.stamp.day,
                    rec.filename);
    else
      report_full_name(rec.filename, rec.stamp.ext_code, key, sizeof key);
    const int length = static_cast<int>(std::strlen(key)) + 1;  // the NUL is part of the key
    uint32_t address = 0;
    if (bt_find(sort, key, length, &address) != 2) bt_insert(sort, key, length, 0, false);
  }

  show_status(r.creating);
  uint32_t address = 0;
  for (int rc = bt_first(sort, &address); rc == 1; rc = bt_next(sort, &address)) {
    char read_back[SORT_KEY_READ + 1] = {};
    if (bt_key(sort, read_back, SORT_KEY_READ) < 0) break;
    if (r.by_date)
      write_date_key(file, read_back);
    else
      write_extension_key(file, read_back);
  }
  bt_close(sort);
  dos_delete(path);
  close_report_file(file);
  report_done(r.done);
}

}  // namespace

int extension_key_compare(const void* a, int a_length, const void* b, int b_length) {
  const std::string_view ka = key_text(a, a_length), kb = key_text(b, b_length);
  const size_t dot_a = ka.find('.'), dot_b = kb.find('.');
  const bool has_a = dot_a != std::string_view::npos, has_b = dot_b != std::string_view::npos;
  if (has_a != has_b) return has_a ? 1 : -1;
  if (has_a) {
    if (int c = compare_nocase(ka.substr(dot_a + 1), kb.substr(dot_b + 1))) return sign(c);
  }
  return compare_nocase(ka, kb);
}

int date_key_compare_descending(const void* a, int a_length, const void* b, int b_length) {
  return date_compare(a, a_length, b, b_length, true);
}

int date_key_compare_ascending(const void* a, int a_length, const void* b, int b_length) {
  return date_compare(a, a_length, b, b_length, false);
}

void extension_report() {
  run_sorted_report({"MYQUARN.EXT", extension_key_compare, false, "Creating extension report",
                     "Extension report created"});
}

void date_report() {
  const bool ascending = report_options.date_order[0] == 'A';
  run_sorted_report({"MYQUARN.DTE", ascending ? date_key_compare_ascending : date_key_compare_descending, true,
                     "Creating catalog date report", "Catalog date report created"});
}
