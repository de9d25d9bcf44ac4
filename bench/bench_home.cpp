#include "bench/bench_home.h"

#include <cstdio>
#include <cstring>

#include "app/core/runstate.h"

void bench_configure(void (*extra)(SetupRecord& setup, OptionsRecord& options)) {
  static OptionsRecord options{};
  SetupRecord& s = setup_record;
  std::memset(&s, 0, sizeof s);
  std::memset(&options, 0, sizeof options);
  std::snprintf(s.filedb_name, sizeof s.filedb_name, "QUFILES");
  std::snprintf(s.filedb_dir, sizeof s.filedb_dir, "C:\\DATA");
  std::snprintf(s.catalog_name, sizeof s.catalog_name, "QUCAT");
  std::snprintf(s.catalog_dir, sizeof s.catalog_dir, "C:\\CATALOG");
  std::snprintf(s.list_dir, sizeof s.list_dir, "C:\\LISTS");
  std::snprintf(s.work_dir, sizeof s.work_dir, "C:\\WORK");
  s.exclude_month = 1;
  s.exclude_day = 1;
  s.usage_log = 'N';
  std::snprintf(options.volume_table_name, sizeof options.volume_table_name, "QUVOL");
  std::snprintf(options.archive_table_name, sizeof options.archive_table_name, "QUARC");
  options.dup_check_length = 4;
  if (extra) extra(s, options);
  options_record = &options;
  build_source_table(s.source_names);
}
