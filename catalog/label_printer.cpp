#include "catalog/label_printer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/core/config.h"
#include "app/core/quit.h"
#include "app/core/report_line.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "catalog/file_records.h"
#include "catalog/volume_record.h"
#include "engine/db.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_stream.h"
#include "platform/dos/runner.h"
#include "tables/tables.h"
#include "tables/values.h"

namespace {

enum : int { C_FILENAME, C_VOLUME, C_STAMP, C_RATING, C_GROUP, C_COMMENT, C_COUNT };

struct CatalogRow {
  std::string values[C_COUNT];
};

bool read_catalog_row(DbIndex* ix, CatalogRow* out) {
  return read_record_values(catalog_db, ix, out->values, C_COUNT);
}

// The volume heading: with the volume record's free space, date and comment when
// the report includes the program's information.
void write_heading(DosStream* out, const std::string& volume) {
  const std::string key = volume.substr(0, 11);
  if (report_options.include_info[0] != 'Y') {
    dos_stream_printf(out, "\nVolume label %-11.11s\n", key.c_str());
    return;
  }
  VolumeRecord rec;
  if (volume_record_find(key.c_str(), &rec) != 1) return;
  long stored = std::strtol(rec.values[3].c_str(), nullptr, 10);
  long free_bytes = stored != 0 ? 999999999L - stored : 0;
  VolumeStats stats{};
  volstats_unpack(rec.values[4], &stats);
  int yy = stats.year - 2000;
  if (yy < 0) yy += 100;
  dos_stream_printf(out, "\nVolume Label %-11.11s  Free %-9ld  Cataloged %2.2d-%2.2d-%2.2d\n",
                    key.c_str(), free_bytes, stats.month, stats.day, yy);
  const std::string& comment = rec.values[5];
  if (comment.find_first_not_of(' ') != std::string::npos)
    dos_stream_printf(out, "Description  %s\n", comment.c_str());
}

void write_file_line(DosStream* out, const CatalogRow& row) {
  FileStamp stamp{};
  stamp_unpack(row.values[C_STAMP], &stamp);
  const char info = report_options.include_info[0] == 'Y' ? 'Y' : 'N';
  if (report_options.quick[0] == 'Y') {
    write_report_line(out, row.values[C_FILENAME].c_str(), stamp, row.values[C_VOLUME].c_str(), 0,
                      "", 'N');
    return;
  }
  FileRecord rec;
  if (file_record_find(row.values[C_FILENAME].c_str(), &rec) == 1) {
    uint16_t sources = 0;
    unpack_source_set(rec.sources, &sources);
    write_report_line(out, rec.filename.c_str(), stamp, rec.description.c_str(), sources,
                      row.values[C_VOLUME].c_str(), info);
  } else {
    write_report_line(out, row.values[C_FILENAME].c_str(), stamp, "Description Deleted", 0, "",
                      'N');
  }
  if (stamp.ext_code == EXT_GIF && info == 'Y')
    dos_stream_printf(out, "%33s%s\n", "", row.values[C_COMMENT].c_str());
}

// Output of the label program is not shown: it would write over the screen.
void discard_output(void*, const char*, size_t) {}

}  // namespace

long write_volume_report(const char* key) {
  char path[80];
  std::snprintf(path, sizeof path, "%s\\%s", setup_record.work_dir, setup_record.rex_list_name);
  DosStream* out = dos_stream_open(path, "w", nullptr);
  if (!out) quit_program(25);
  dos_stream_puts("Quarn Catalog Report\n", out);
  show_status("Creating Quarn Catalog");
  long files = 0;
  const char* k[2] = {key, nullptr};
  std::string previous;
  const int found = db_find(catalog_db, ix_bbscatvf, k);
  for (int rc = found == 2 || found == 3 ? db_state(catalog_db, ix_bbscatvf) : -1; rc == 1;
       rc = db_next(catalog_db, ix_bbscatvf)) {
    CatalogRow row;
    if (!read_catalog_row(ix_bbscatvf, &row) || !volume_has_key(row.values[C_VOLUME].c_str(), key))
      break;
    const std::string& volume = row.values[C_VOLUME];
    if (volume != previous) {
      if (previous.compare(0, 11, volume, 0, 11) != 0 || previous.empty())
        write_heading(out, volume);
      dos_stream_printf(out, "\nDirectory   %s\n", volume.size() > 11 ? volume.c_str() + 11 : "");
      previous = volume;
    }
    write_file_line(out, row);
    ++files;
  }
  dos_stream_close(out);
  show_status("Catalog made");
  completion_tune();
  return files;
}

int print_volume_label(char drive, const char* key) {
  char program[48];
  std::snprintf(program, sizeof program, "%s\\2REX.EXE", setup_record.reader_dir);
  unsigned attr = 0;
  if (dos_get_attr(program, &attr) != DOS_OK) return -1;

  // The directories to come back to: the current one, and the reader drive's
  // own (which making reader_dir current changes).
  char saved[80] = "\\", reader_saved[80] = "\\";
  const int saved_drive = dos_get_drive();
  dos_getcwd(0, saved, sizeof saved);
  const char letter =
      setup_record.reader_dir[1] == ':' ? ascii_upper(setup_record.reader_dir[0]) : 0;
  const int reader_drive = letter >= 'A' && letter <= 'Z' ? letter - 'A' : saved_drive;
  dos_getcwd(reader_drive + 1, reader_saved, sizeof reader_saved);
  dos_set_drive(reader_drive, nullptr);
  auto come_back = [&] {
    dos_chdir(reader_saved);
    dos_set_drive(saved_drive, nullptr);
    dos_chdir(saved);
  };
  if (dos_chdir(setup_record.reader_dir) != DOS_OK) {
    critical_error = 0;
    come_back();
    return -1;
  }

  write_volume_report(key);
  char list[80];
  std::snprintf(list, sizeof list, "%s\\%s", setup_record.work_dir, setup_record.rex_list_name);
  tables_close();
  runner_set_capture(discard_output, nullptr);
  int rc = run_list(setup_record.work_dir, program, "2REX.EXE", list, nullptr);
  runner_set_capture(nullptr, nullptr);
  if (int code = tables_resume()) quit_program(code);

  come_back();
  dos_set_drive(drive - 'A', nullptr);
  return rc;
}
