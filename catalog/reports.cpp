#include "catalog/reports.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/core/config.h"
#include "app/core/report_line.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "catalog/reports_common.h"
#include "engine/db.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_stream.h"
#include "platform/kit/form.h"
#include "platform/kit/window.h"
#include "tables/tables.h"
#include "tables/values.h"

namespace {

// The first 11 characters of a "volume" value: the volume key.
bool same_volume_key(const char* a, const char* b) {
  for (int i = 0; i < VOLUME_KEY_LENGTH; ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    if (!a[i]) return true;
  }
  return true;
}

bool blank(const char* text) {
  for (; *text; ++text)
    if (*text != ' ') return false;
  return true;
}

// The heading of a volume in the report by volume: with the information option,
// the volume record's free space, cataloguing date and comment (nothing when the
// volume table lacks the key).
void write_volume_heading(DosStream* file, const char* volume, char info) {
  char key[VOLUME_KEY_LENGTH + 1];
  std::snprintf(key, sizeof key, "%.11s", volume);
  if (info != 'Y') {
    dos_stream_printf(file, "\nVolume label %-11.11s\n", key);
    return;
  }
  if (!volume_db || !ix_volndx) return;
  const char* find[2] = {key, nullptr};
  if (db_find(volume_db, ix_volndx, find) != 2) return;
  static RecordReader reader;
  if (read_record(volume_db, ix_volndx, &reader) != 1) return;
  // "free space" is 999,999,999 minus the free bytes; 0 is shown as it stands.
  long free_bytes = std::strtol(reader.f[3], nullptr, 10);
  if (free_bytes) free_bytes = 999999999L - free_bytes;
  VolumeStats stats{};
  volstats_unpack(reader.f[4], &stats);
  int yy = stats.year - 2000;
  if (stats.year < 2000) yy += 100;
  dos_stream_printf(file, "\nVolume Label %-11.11s  Free %-9ld  Cataloged %2.2d-%2.2d-%2.2d\n", reader.f[0],
                    free_bytes, stats.month, stats.day, yy);
  if (!blank(reader.f[5])) dos_stream_printf(file, "Description  %s\n", reader.f[5]);
}

// One catalogue entry of the report by name or by volume.
void write_catalog_entry(DosStream* file, const CatalogRecord& rec, char info, bool quick) {
  if (quick) {
    write_report_line(file, rec.filename, rec.stamp, rec.volume, 0, "", 'N');
    return;
  }
  static RecordReader reader;
  FileTableRecord known{};
  int written;
  if (find_file_table_record(rec.filename, &reader, &known) == 1) {
    written = write_report_line(file, known.filename, rec.stamp, known.description, known.sources, rec.volume, info);
  } else {
    written = write_report_line(file, rec.filename, rec.stamp, "Description Deleted", 0, "", 'N');
  }
  // A picture's size goes under its entry; an entry left out takes it along.
  if (written != 0 && info == 'Y' && rec.stamp.ext_code == EXT_GIF)
    dos_stream_printf(file, "%*s%s\n", REPORT_LINE_INDENT, "", rec.comment);
}

// The Duplicate Report in name order: every run of equal names (extensions not
// compared) with more than one record.
void write_duplicates_by_name(DosStream* file) {
  CatalogRecord head{}, rec{};
  bool have_head = false, head_written = false;
  for (int rc = db_state(catalog_db, ix_bbscatfn); rc == 1; rc = db_next(catalog_db, ix_bbscatfn)) {
    if (read_catalog_record(ix_bbscatfn, &rec) != 1) break;
    if (!have_head || !same_name(rec.filename, head.filename)) {
      head = rec;
      have_head = true;
      head_written = false;
      continue;
    }
    if (!head_written) {
      dos_stream_puts("\n", file);
      write_file_line(file, head.filename, head.stamp, head.volume);
      dos_stream_puts("\n", file);
      head_written = true;
    }
    write_file_line(file, rec.filename, rec.stamp, rec.volume);
    dos_stream_puts("\n", file);
  }
}

// The Duplicate Report volume by volume: under each volume every file of it that
// has more than one copy, with all the copies (from "bbscatfn").
void write_duplicates_by_volume(DosStream* file) {
  CatalogRecord rec{}, copy{}, first{};
  char key[VOLUME_KEY_LENGTH + 1] = "";
  bool have_key = false;
  for (int rc = db_state(catalog_db, ix_bbscatvf); rc == 1; rc = db_next(catalog_db, ix_bbscatvf)) {
    if (read_catalog_record(ix_bbscatvf, &rec) != 1) break;
    if (!have_key || !same_volume_key(rec.volume, key)) {
      std::snprintf(key, sizeof key, "%.11s", rec.volume);
      have_key = true;
      dos_stream_printf(file, "Volume %11.11s\n", rec.volume);
    }
    const char* find[2] = {rec.filename, nullptr};
    if (db_find(catalog_db, ix_bbscatfn, find) != 2 || read_catalog_record(ix_bbscatfn, &first) != 1) continue;
    int copies = 1;
    while (db_next(catalog_db, ix_bbscatfn) == 1 && read_catalog_record(ix_bbscatfn, &copy) == 1 &&
           same_name(copy.filename, rec.filename)) {
      if (++copies == 2) write_file_line(file, first.filename, first.stamp, first.volume);
      dos_stream_puts("\n", file);
      write_file_line(file, copy.filename, copy.stamp, copy.volume);
    }
    if (copies > 1) dos_stream_puts("\n\n", file);
  }
}

// An archive member's name split at its last directory separator.
void split_member_name(const char* stored, char* dir, size_t dir_size, const char** name) {
  const char* last = nullptr;
  for (const char* p = stored; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') last = p;
  *name = last ? last + 1 : stored;
  const size_t n = last ? static_cast<size_t>(last + 1 - stored) : 0;
  std::snprintf(dir, dir_size, "%.*s", static_cast<int>(n), stored);
}

}  // namespace

void write_catalog_report(int mode, const char* volume_key) {
  const bool by_volume = mode != CATALOG_REPORT_BY_NAME;
  DbIndex* ix = by_volume ? ix_bbscatvf : ix_bbscatfn;
  if (mode != CATALOG_REPORT_ONE_VOLUME && !catalog_index_has_records(ix)) {
    show_status("No filenames cataloged");
    return;
  }
  DosStream* file = open_report_file(by_volume ? setup_record.rex_list_name : setup_record.report_name,
                                     REPORT_FILE_FATAL);
  dos_stream_puts("Quarn Catalog Report\n", file);
  show_status("Creating Quarn Catalog");
  const char info = report_options.include_info[0] == 'Y' ? 'Y' : 'N';
  const bool quick = report_options.quick[0] == 'Y';
  const char* key = volume_key ? volume_key : "";
  CatalogRecord rec{};
  char previous[REPORT_VOLUME_SIZE] = "";
  bool first = true;
  for (int rc = catalog_db && ix ? db_state(catalog_db, ix) : -3; rc == 1; rc = db_next(catalog_db, ix)) {
    if (read_catalog_record(ix, &rec) != 1) break;
    if (*key && !begins_with_nocase(rec.volume, key)) break;
    if (by_volume && (first || !same_name(rec.volume, previous))) {
      if (first || !same_volume_key(rec.volume, previous)) write_volume_heading(file, rec.volume, info);
      const char* dir = std::strlen(rec.volume) > VOLUME_KEY_LENGTH ? rec.volume + VOLUME_KEY_LENGTH : "";
      dos_stream_printf(file, "\nDirectory   %s\n", dir);
      std::snprintf(previous, sizeof previous, "%s", rec.volume);
    }
    first = false;
    write_catalog_entry(file, rec, info, quick);
  }
  close_report_file(file);
  report_done("Catalog made");
}

void filename_report() { write_catalog_report(CATALOG_REPORT_BY_NAME, ""); }

void volume_report() { write_catalog_report(CATALOG_REPORT_BY_VOLUME, ""); }

void duplicate_report() {
  const bool by_volume = report_options.duplicates_by_volume[0] == 'Y';
  if (!catalog_index_has_records(by_volume ? ix_bbscatvf : ix_bbscatfn)) {
    show_status("No filenames cataloged");
    return;
  }
  DosStream* file = open_report_file("MYQUARN.DUP", REPORT_FILE_FATAL);
  show_status("Creating duplicate report");
  if (by_volume) {
    dos_stream_puts("Quarn Duplicate Report\n\n", file);
    write_duplicates_by_volume(file);
  } else {
    dos_stream_puts("Quarn Duplicate Report\n", file);
    write_duplicates_by_name(file);
  }
  close_report_file(file);
  report_done("Duplicate report created");
}

void archive_report() {
  if (!archive_db || !ix_file_index || db_first(archive_db, ix_file_index) != 1) {
    show_status("No internal archives cataloged");
    return;
  }
  DosStream* file = open_report_file("MYQUARN.ARC", REPORT_FILE_FATAL);
  dos_stream_puts("Quarn Archive Catalog\n", file);
  show_status("Creating Quarn archive catalog");
  RecordReader reader;
  for (int rc = 1; rc == 1; rc = db_next(archive_db, ix_file_index)) {
    // "filename", "crc", "statistics", "disk number", "archive", "extension"
    if (read_record(archive_db, ix_file_index, &reader) != 1) break;
    FileStamp stamp{};
    stamp_unpack(reader.f[2], &stamp);
    char dir[REPORT_NAME_SIZE];
    const char* name = nullptr;
    split_member_name(reader.f[0], dir, sizeof dir, &name);
    const char* ext = ext_name(std::atoi(reader.f[5]));
    char description[2 * REPORT_NAME_SIZE];
    std::snprintf(description, sizeof description, "%.12s%s%s %s", reader.f[4], *ext ? "." : "", ext, dir);
    write_report_line(file, name, stamp, description, 0, "", 'N');
  }
  close_report_file(file);
  report_done("Archive catalog made");
}

void multi_column_report() {
  DbIndex* ix = report_options.columns_by_volume[0] == 'Y' ? ix_bbscatvf : ix_bbscatfn;
  if (!catalog_index_has_records(ix)) {
    show_status("No filenames cataloged");
    return;
  }
  DosStream* file = open_report_file("MYQUARN.COL", REPORT_FILE_FATAL);
  show_status("Creating multi-column report");
  int columns = report_options.columns[0] - '0';
  if (columns < 1 || columns > 9) columns = 3;
  dos_stream_puts("Quarn Multi-column Catalog Report\n ", file);
  CatalogRecord rec{};
  long count = 0;
  for (int rc = 1; rc == 1; rc = db_next(catalog_db, ix)) {
    if (read_catalog_record(ix, &rec) != 1) break;
    char full[REPORT_NAME_SIZE];
    report_full_name(rec.filename, rec.stamp.ext_code, full, sizeof full);
    const char* backslash = std::strchr(rec.volume, '\\');
    const size_t key_length = backslash ? static_cast<size_t>(backslash - rec.volume) : std::strlen(rec.volume);
    dos_stream_printf(file, "%-12.12s %-11.*s  %s", full, static_cast<int>(std::min<size_t>(key_length, 11)),
                      rec.volume, columns <= 3 ? " " : "");
    if (++count % columns == 0) dos_stream_puts("\n ", file);
  }
  close_report_file(file);
  report_done("Multi-column report created");
}

void report_options_form() {
  const SetupRecord& s = setup_record;
  const int win = open_shadowed_window(6, 13, 14, 51, s.dialog_border_type, s.dialog_border_colour, s.dialog_text_colour);
  if (!win) return;
  struct Option {
    const char* label;
    char* value;
    const char* mask;
  };
  const Option options[] = {
      {"Include Quarn Information", report_options.include_info, "Y"},
      {"Quick Catalog Report", report_options.quick, "Y"},
      {"Include Catalog Only", report_options.include_catalog_only, "Y"},
      {"Multi-Column Report # Columns", report_options.columns, "<123456789>"},
      {"Multi-Column Report by Volume", report_options.columns_by_volume, "Y"},
      {"Duplicate by Volume", report_options.duplicates_by_volume, "Y"},
      {"Date Report Ascending/Descending", report_options.date_order, "<AD>"},
  };
  Form form;
  form_begin(&form, s.entry_colour, s.entry_active_colour);
  int row = 0;
  for (const Option& o : options) {
    win_put_string(row, 1, o.label, s.dialog_text_colour);
    form_field(&form, row, 34, o.value, 2, o.mask, 'U', nullptr, 135);
    ++row;
  }
  form_run(&form);
  win_close_handle(win);
}
