// Fuzzes the export of quarn-db: the fuzzed bytes (after a first byte that
// chooses CSV or JSON Lines, and a record file or the delete list) are written as
// a table's file and exported whole, every field decoded, and read as a quarn.cfg
// image for the source names. Nothing may crash, read out of bounds or loop; a
// damaged file gives damaged rows, never more.
#include <cstdio>

#include "companions/db_export.h"
#include "fuzz/fuzz_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || fuzz_drive("quarn_export_fuzz").empty()) return 0;
  static FILE* sink = std::fopen("/dev/null", "w");
  if (!sink) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  const ExportFormat format = (mode & 1) ? ExportFormat::json : ExportFormat::csv;
  ExportSources sources;
  export_sources_from_config(data, size, &sources);
  ExportResult result;
  if (mode & 2) {
    if (!fuzz_put_file("C:\\FUZZ.DEL", data, size)) return 0;
    export_delete_list("C:\\FUZZ.DEL", format, sink, &result);
  } else {
    if (!fuzz_put_file("C:\\FUZZ.DB", data, size)) return 0;
    export_records("C:\\FUZZ", format, sources, sink, &result);
  }
  return 0;
}
