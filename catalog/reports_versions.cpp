#include "catalog/reports_versions.h"

#include <algorithm>
#include <cstring>

#include "app/core/report_line.h"
#include "app/core/status.h"
#include "catalog/reports_common.h"
#include "engine/db.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_stream.h"
#include "tables/tables.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether the first s characters of two names are equal, ignoring case (a name
// that ends first matches only a name that ends there too).
bool same_stem(const char* a, const char* b, int s) {
  for (int i = 0; i < s; ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    if (!a[i]) return true;
  }
  return true;
}

// Newer versions in the file table of the catalogued record rec, the last name
// of its group.
void write_newer_versions(DosStream* file, const CatalogRecord& rec, int stem) {
  static RecordReader reader;
  FileTableRecord known{};
  if (find_file_table_record(rec.filename, &reader, &known) != 1) return;
  const bool digit_after_stem = static_cast<int>(std::strlen(rec.filename)) - stem > 1;
  bool first = true;
  while (db_next(file_db, ix_bbsfiles) == 1 && read_file_table_record(&reader, &known) == 1) {
    if (!same_stem(known.filename, rec.filename, stem)) break;
    if (digit_after_stem && !is_digit(known.filename[std::min<size_t>(stem, std::strlen(known.filename))])) break;
    if (first) {
      dos_stream_puts("\n", file);
      write_file_line(file, rec.filename, rec.stamp, rec.volume);
      dos_stream_puts("\n", file);
      first = false;
    }
    char sources[256];
    source_list_text(known.sources, sources, sizeof sources);
    write_file_line(file, known.filename, known.stamp, sources);
    dos_stream_puts("\n", file);
  }
}

}  // namespace

int version_stem_length(const char* name, int floor_rule) {
  const int n = static_cast<int>(strnlen(name, REPORT_NAME_SIZE));
  auto digit_at = [&](int i) { return i >= 0 && i < n && is_digit(name[i]); };
  int i = std::max(n - 1, 3);
  if (!digit_at(i) && digit_at(i - 1)) i -= 1;
  while (digit_at(i)) --i;
  int stem = i + 1;
  if (floor_rule == VERSION_STEM_BBS) {
    if (stem < 4) stem = 3;
  } else if (stem < 3) {
    stem = 2;
  }
  return stem;
}

void new_version_report() {
  if (!catalog_index_has_records(ix_bbscatfn)) {
    show_status("No filenames cataloged");
    return;
  }
  DosStream* file = open_report_file("MYQUARN.NEW", REPORT_FILE_FATAL);
  dos_stream_puts("Quarn New Version Report\n", file);
  show_status("Creating new version report");
  CatalogRecord head{}, rec{};
  int stem = 0, members = 0;
  for (int rc = 1; rc == 1; rc = db_next(catalog_db, ix_bbscatfn)) {
    if (read_catalog_record(ix_bbscatfn, &rec) != 1) break;
    if (members == 0 || !same_stem(rec.filename, head.filename, stem)) {
      if (members > 1) dos_stream_puts("\n", file);
      head = rec;
      stem = version_stem_length(rec.filename, VERSION_STEM_NEW);
      members = 1;
      continue;
    }
    if (++members == 2) {
      write_file_line(file, head.filename, head.stamp, head.volume);
      dos_stream_puts("\n", file);
    }
    write_file_line(file, rec.filename, rec.stamp, rec.volume);
    dos_stream_puts("\n", file);
  }
  if (members > 1) dos_stream_puts("\n", file);
  close_report_file(file);
  report_done("New version report created");
}

void bbs_version_report() {
  if (!catalog_index_has_records(ix_bbscatfn)) {
    show_status("No filenames cataloged");
    return;
  }
  DosStream* file = open_report_file("MYQUARN.BBS", REPORT_FILE_FATAL);
  dos_stream_puts("Quarn BBS New Version Report\n", file);
  show_status("Creating BBS new version report");
  // The group's remembered record is the latest one read: at the end of a group,
  // its last name in name order.
  CatalogRecord latest{}, rec{};
  int stem = 0;
  bool have = false;
  for (int rc = 1; rc == 1; rc = db_next(catalog_db, ix_bbscatfn)) {
    if (read_catalog_record(ix_bbscatfn, &rec) != 1) break;
    if (have && same_stem(rec.filename, latest.filename, stem)) {
      latest = rec;
      continue;
    }
    if (have) write_newer_versions(file, latest, stem);
    latest = rec;
    stem = version_stem_length(rec.filename, VERSION_STEM_BBS);
    have = true;
  }
  if (have) write_newer_versions(file, latest, stem);
  close_report_file(file);
  report_done("BBS new version report created");
}
