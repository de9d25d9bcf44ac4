#include "catalog/reports_xref.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/core/config.h"
#include "app/core/report_line.h"
#include "app/core/runstate.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "catalog/reports_common.h"
#include "engine/db.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_stream.h"
#include "platform/kit/form.h"
#include "platform/kit/picklist.h"
#include "platform/kit/window.h"
#include "tables/tables.h"

namespace {

// The form's fields, kept for the rest of the run.
char g_minimum[9] = "0";
char g_month[3] = "01";
char g_day[3] = "01";
char g_year[3] = "86";

const char kIndent[] = "             ";  // 13 blanks before every heading

// The cross reference of the three directories: every ordinary file that passes
// and that the file table lacks or holds without the source's bit.
int write_directory(DosStream* file, const char* dir, const char* label, uint16_t bit, const XrefFilter& filter) {
  dos_stream_printf(file, "%sQuarn %s Directory Cross Reference\n\n", kIndent, label);
  if (!dir || !dir[0]) return 0;
  char pattern[48];
  const size_t n = std::strlen(dir);
  std::snprintf(pattern, sizeof pattern, "%s%s*.*", dir, dir[n - 1] == '\\' ? "" : "\\");
  int lines = 0;
  DosFind find{};
  static RecordReader reader;
  for (int rc = dos_find_first(pattern, 0, &find); rc == DOS_OK; rc = dos_find_next(&find)) {
    char stored[REPORT_NAME_SIZE];
    const std::string upper = ascii_upper(find.name);
    const int code = ext_split_name(upper, stored, sizeof stored);
    const FileStamp stamp = stamp_from_dos_date(find.date, code, 0, find.size);
    if (!xref_passes(filter, stamp)) continue;
    FileTableRecord known{};
    if (find_file_table_record(stored, &reader, &known) != 1) {
      dos_stream_printf(file, "%-12.12s  %7ld  %.2d-%.2d-%.2d  *Not Found*\n", upper.c_str(),
                        static_cast<long>(find.size), stamp.month, stamp.day, stamp_yy(stamp));
      ++lines;
    } else if (!(known.sources & bit)) {
      if (write_report_line(file, known.filename, known.stamp, known.description, known.sources, "", 'N') > 0)
        ++lines;
    }
  }
  // A directory on a drive without a disk ends its search, not the report.
  critical_error = 0;
  return lines;
}

// The form, left open for the pick list beside it: its window, or 0 after Esc.
int ask_filter(XrefFilter* filter) {
  const SetupRecord& s = setup_record;
  const int win = open_shadowed_window(9, 16, 14, 55, s.dialog_border_type, s.dialog_border_colour, s.dialog_text_colour);
  if (!win) return 0;
  const uint8_t label = s.dialog_text_colour;
  win_put_string(0, 1, "Minimum File Size", label);
  win_put_string(1, 1, "Exclude Files Before", label);
  win_put_string(1, 26, "  -  -", label);
  win_put_string(2, 26, "mm dd yr", label);
  win_put_string(3, 1, "Cross reference against", label);
  Form form;
  form_begin(&form, s.entry_colour, s.entry_active_colour);
  form_field(&form, 0, 26, g_minimum, sizeof g_minimum, "########", 0, nullptr, 54);
  form_field(&form, 1, 26, g_month, sizeof g_month, "##", 0, nullptr, 54);
  form_field(&form, 1, 29, g_day, sizeof g_day, "##", 0, nullptr, 54);
  form_field(&form, 1, 32, g_year, sizeof g_year, "##", 0, nullptr, 54);
  const int rc = form_run(&form);
  if (rc != FORM_ACCEPTED) {
    win_close_handle(win);
    return 0;
  }
  filter->minimum_size = static_cast<uint32_t>(std::strtoul(g_minimum, nullptr, 10));
  filter->threshold = std::atol(g_year) * 10000L + std::atol(g_month) * 100L + std::atol(g_day);
  return win;
}

// The pick list of source names 1 to 15 beside the form's last label; the
// source number, or -1 after Esc.
int ask_source() {
  const char* items[SOURCE_TABLE_SIZE] = {};
  const int count = board_names(items);
  if (count == 0) return -1;
  const SetupRecord& s = setup_record;
  const int top = 13, left = 42;
  int bottom = top + count + 1;
  if (bottom > status_row - 1) bottom = status_row - 1;
  PickBox box{top,  left, bottom, left + 11, s.pick_border_type, s.pick_border_colour, s.pick_text_colour,
              s.pick_bar_colour, nullptr, items, count, 0, 0};
  const int choice = pick_box(&box);
  return choice >= 0 ? choice + 1 : -1;
}

}  // namespace

bool xref_passes(const XrefFilter& filter, const FileStamp& stamp) {
  const long date = (80L + stamp.year) * 10000L + stamp.month * 100L + stamp.day;
  return stamp.size >= filter.minimum_size && date > filter.threshold;
}

int write_cross_reference(int source, const XrefFilter& filter) {
  if (source < 1 || source >= SOURCE_TABLE_SIZE || !source_table[source]) return 0;
  char name[16];
  std::snprintf(name, sizeof name, "%.8s", source_table[source]);
  for (size_t n = std::strlen(name); n > 0 && name[n - 1] == ' '; --n) name[n - 1] = '\0';
  char file_name[24];
  std::snprintf(file_name, sizeof file_name, "%s.%.3s", name, setup_record.xref_ext);
  DosStream* file = open_report_file(file_name, XREF_FILE_FATAL);
  dos_stream_printf(file, "%sQuarn Catalog Cross Reference\n\n", kIndent);
  show_status("Creating Quarn cross reference");
  const uint16_t bit = source_bit(source);
  int lines = 0;

  CatalogRecord rec{};
  char previous[REPORT_VOLUME_SIZE] = "";
  bool first = true;
  static RecordReader reader;
  for (int rc = catalog_index_has_records(ix_bbscatvf) ? 1 : -3; rc == 1; rc = db_next(catalog_db, ix_bbscatvf)) {
    if (read_catalog_record(ix_bbscatvf, &rec) != 1) break;
    if (first || !same_name(rec.volume, previous)) {
      dos_stream_printf(file, "%sVolume: %s\n\n", kIndent, rec.volume);
      std::snprintf(previous, sizeof previous, "%s", rec.volume);
      first = false;
    }
    if (!xref_passes(filter, rec.stamp)) continue;
    FileTableRecord known{};
    if (find_file_table_record(rec.filename, &reader, &known) == 1) {
      if (known.sources & bit) continue;
      if (write_report_line(file, known.filename, rec.stamp, known.description, known.sources, "", 'N') > 0) ++lines;
    } else {
      char printed[REPORT_NAME_SIZE];
      if (rec.category[0] == '?' || rec.category[0] == '@')
        std::snprintf(printed, sizeof printed, "%s", rec.filename);
      else
        report_full_name(rec.filename, rec.stamp.ext_code, printed, sizeof printed);
      dos_stream_printf(file, "%-12.12s Deleted Description\n", printed);
      ++lines;
    }
  }

  lines += write_directory(file, setup_record.download_dir, "Download", bit, filter);
  lines += write_directory(file, options_record ? options_record->xref_dir : "", "Upload", bit, filter);
  lines += write_directory(file, setup_record.archive_dir, "Archive", bit, filter);
  if (lines == 0) dos_stream_puts("//No files found", file);
  close_report_file(file);
  report_done("Cross reference complete");
  return lines;
}

void cross_reference() {
  if (!catalog_index_has_records(ix_bbscatvf)) {
    show_status("No filenames cataloged");
    return;
  }
  XrefFilter filter{};
  const int win = ask_filter(&filter);
  if (!win) return;
  const int source = ask_source();
  win_close_handle(win);
  if (source < 0) return;
  write_cross_reference(source, filter);
}
