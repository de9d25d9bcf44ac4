#include "catalog/volume_report.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/core/config.h"
#include "app/core/quit.h"
#include "app/core/report_line.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "catalog/record_list.h"
#include "engine/db.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_stream.h"
#include "tables/tables.h"
#include "tables/values.h"

namespace {

constexpr int kReportFailed = 25;
constexpr size_t kKeyLength = 11;

// Catalogue fields: "filename", "volume", "category" (the stamp), "rating",
// "group", "user comment"; file table: "description", "filename",
// "Version 1.0 ID", "bbs".
enum : int { C_NAME = 0, C_VOLUME = 1, C_STAMP = 2, C_COMMENT = 5 };
enum : int { F_DESCRIPTION = 0, F_NAME = 1, F_SOURCES = 3 };

bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

void write_volume_heading(DosStream* out, const std::string& key, char info) {
  if (info != 'Y') {
    dos_stream_printf(out, "\nVolume label %-11.11s\n", key.c_str());
    return;
  }
  const char* find[2] = {key.c_str(), nullptr};
  ListRecord vol;
  if (!volume_db || !ix_volndx || db_find(volume_db, ix_volndx, find) != 2 ||
      !read_list_record(volume_db, ix_volndx, &vol))
    return;
  VolumeStats st{};
  volstats_unpack(vol.v[VOL_STATS], &st);
  dos_stream_printf(out, "\nVolume Label %-11.11s  Free %-9ld  Cataloged %2.2d-%2.2d-%2.2d\n", vol.v[VOL_KEY].c_str(),
                    static_cast<long>(volume_free_bytes(vol.v[VOL_FREE_SPACE].c_str())), st.month, st.day,
                    volume_yy(st.year));
  if (!blank(vol.v[VOL_COMMENT])) dos_stream_printf(out, "Description  %s\n", vol.v[VOL_COMMENT].c_str());
}

void write_file(DosStream* out, const ListRecord& cat, char info, bool quick) {
  FileStamp stamp{};
  stamp_unpack(cat.v[C_STAMP], &stamp);
  if (quick) {
    write_report_line(out, cat.v[C_NAME].c_str(), stamp, cat.v[C_VOLUME].c_str(), 0, "", 'N');
    return;
  }
  const char* find[2] = {cat.v[C_NAME].c_str(), nullptr};
  ListRecord file;
  if (file_db && ix_bbsfiles && db_find(file_db, ix_bbsfiles, find) == 2 && read_list_record(file_db, ix_bbsfiles, &file)) {
    uint16_t set = 0;
    unpack_source_set(file.v[F_SOURCES], &set);
    write_report_line(out, file.v[F_NAME].c_str(), stamp, file.v[F_DESCRIPTION].c_str(), set, cat.v[C_VOLUME].c_str(),
                      info);
  } else {
    write_report_line(out, cat.v[C_NAME].c_str(), stamp, "Description Deleted", 0, "", 'N');
  }
  if (stamp.ext_code == EXT_GIF && info == 'Y') dos_stream_printf(out, "%33s%s\n", "", cat.v[C_COMMENT].c_str());
}

}  // namespace

uint32_t volume_free_bytes(const char* free_space) {
  if (!free_space || !*free_space) return 0;
  char* end = nullptr;
  const unsigned long v = std::strtoul(free_space, &end, 10);
  if (end == free_space || v == 0 || v > 999999999UL) return 0;
  return static_cast<uint32_t>(999999999UL - v);
}

int volume_yy(unsigned year) {
  const int yy = static_cast<int>(year) - 2000;
  return year < 2000 ? yy + 100 : yy;
}

int write_volume_catalog_report(const char* volume_key) {
  const SetupRecord& s = setup_record;
  char path[80];
  std::snprintf(path, sizeof path, "%.30s\\%.12s", s.work_dir, s.rex_list_name);
  int error = 0;
  DosStream* out = dos_stream_open(path, "w", &error);
  if (!out) quit_program(kReportFailed);
  dos_stream_puts("Quarn Catalog Report\n", out);
  show_status("Creating Quarn Catalog");

  const char info = report_options.include_info[0];
  const bool quick = report_options.quick[0] == 'Y';
  const std::string key(volume_key ? volume_key : "");
  const char* find[3] = {key.c_str(), "", nullptr};
  std::string previous;
  bool first = true;
  if (catalog_db && ix_bbscatvf && db_find(catalog_db, ix_bbscatvf, find) != -1) {
    ListRecord cat;
    while (read_list_record(catalog_db, ix_bbscatvf, &cat)) {
      const std::string& volume = cat.v[C_VOLUME];
      if (!key.empty() && !ascii_iequal(std::string_view(volume).substr(0, key.size()), key)) break;
      if (first || volume != previous) {
        if (first || !ascii_iequal(std::string_view(volume).substr(0, kKeyLength),
                                   std::string_view(previous).substr(0, kKeyLength)))
          write_volume_heading(out, volume.substr(0, kKeyLength), info);
        dos_stream_printf(out, "\nDirectory   %s\n", volume.size() > kKeyLength ? volume.c_str() + kKeyLength : "");
        previous = volume;
        first = false;
      }
      write_file(out, cat, info, quick);
      if (db_next(catalog_db, ix_bbscatvf) != 1) break;
    }
  }
  dos_stream_close(out);
  show_status("Catalog made");
  completion_tune();
  return 1;
}
