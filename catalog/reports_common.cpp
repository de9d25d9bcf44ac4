#include "catalog/reports_common.h"

#include <cstdio>
#include <cstring>

#include "app/core/config.h"
#include "app/core/quit.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "engine/db.h"
#include "engine/record.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_stream.h"
#include "tables/tables.h"

namespace {

void copy_text(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text ? text : ""); }

}  // namespace

DosStream* open_report_file(const char* name, int fatal_code) {
  char path[96];
  std::snprintf(path, sizeof path, "%.30s\\%.40s", setup_record.work_dir, name);
  DosStream* file = dos_stream_open(path, "w", nullptr);
  if (!file) quit_program(fatal_code);
  return file;
}

bool close_report_file(DosStream* file) {
  const bool failed = dos_stream_error(file) != 0;
  const bool closed = dos_stream_close(file) == DOS_OK;
  if (failed || !closed) {
    error_beep();
    show_status("Could not write file");
    return false;
  }
  return true;
}

void report_full_name(const char* stored, int ext_code, char* out, size_t out_size) {
  ext_join_name(stored ? stored : "", ext_code, out, out_size);
}

void write_file_line(DosStream* file, const char* stored, const FileStamp& stamp, const char* text) {
  char full[REPORT_NAME_SIZE];
  report_full_name(stored, stamp.ext_code, full, sizeof full);
  write_file_line_as(file, full, stamp, text);
}

void write_file_line_as(DosStream* file, const char* printed_name, const FileStamp& stamp, const char* text) {
  dos_stream_printf(file, "%-12.12s  %7ld  %.2d-%.2d-%.2d  %s", printed_name, static_cast<long>(stamp.size),
                    stamp.month, stamp.day, stamp_yy(stamp), text ? text : "");
}

int read_record(Database* db, DbIndex* ix, RecordReader* r) {
  // A buffer for the longest record there can be, so that a record is read in
  // one call, without asking for its length first.
  if (!db || !ix) return -1;
  if (r->buf.size() < REC_MAX_BLOCK + 1u) r->buf.resize(REC_MAX_BLOCK + 1u);
  const char* fields[9] = {};
  if (db_read(db, ix, fields, r->buf.data(), r->buf.size()) != 1) return -1;
  for (int i = 0; i < 9; ++i) r->f[i] = fields[i] ? fields[i] : "";
  return 1;
}

int read_catalog_record(DbIndex* ix, CatalogRecord* out) {
  static RecordReader reader;
  if (read_record(catalog_db, ix, &reader) != 1) return -1;
  copy_text(out->filename, sizeof out->filename, reader.f[0]);
  copy_text(out->volume, sizeof out->volume, reader.f[1]);
  copy_text(out->category, sizeof out->category, reader.f[2]);
  out->stamp = FileStamp{};
  stamp_unpack(reader.f[2], &out->stamp);
  copy_text(out->comment, sizeof out->comment, reader.f[5]);
  return 1;
}

int read_file_table_record(RecordReader* r, FileTableRecord* out) {
  if (read_record(file_db, ix_bbsfiles, r) != 1) return -1;
  out->description = r->f[0];
  copy_text(out->filename, sizeof out->filename, r->f[1]);
  out->stamp = FileStamp{};
  stamp_unpack(r->f[2], &out->stamp);
  out->sources = 0;
  unpack_source_set(r->f[3], &out->sources);
  return 1;
}

int find_file_table_record(const char* name, RecordReader* r, FileTableRecord* out) {
  if (!file_db || !ix_bbsfiles) return 0;
  const char* key[2] = {name, nullptr};
  const int rc = db_find(file_db, ix_bbsfiles, key);
  if (rc == 3) return 0;
  if (rc != 2) return -1;
  return read_file_table_record(r, out);
}

bool catalog_index_has_records(DbIndex* ix) { return catalog_db && ix && db_first(catalog_db, ix) == 1; }

bool begins_with_nocase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (ascii_upper(*text) != ascii_upper(*prefix)) return false;
  return true;
}

bool same_name(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (ascii_upper(*a) != ascii_upper(*b)) return false;
  return *a == *b;
}

void report_done(const char* status) {
  show_status(status);
  completion_tune();
}
