#include "catalog/volume_report.h"

#include "catalog/reports.h"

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
  // The catalogue report in its one-volume mode, with "bbscatvf" put on the
  // volume's first file first, as that mode expects.
  const std::string key(volume_key ? volume_key : "");
  const char* find[3] = {key.c_str(), "", nullptr};
  if (catalog_db && ix_bbscatvf) db_find(catalog_db, ix_bbscatvf, find);
  write_catalog_report(CATALOG_REPORT_ONE_VOLUME, key.c_str());
  return 1;
}
