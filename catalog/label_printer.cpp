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
#include "catalog/volume_report.h"
#include "catalog/volume_record.h"
#include "engine/db.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_stream.h"
#include "platform/dos/runner.h"
#include "tables/tables.h"
#include "tables/values.h"

namespace {

void discard_output(void*, const char*, size_t) {}

}  // namespace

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

  write_volume_catalog_report(key);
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
