// Fuzzes the record file reader: a fuzzed file is opened as a record file, scanned
// in file order, every record found is read whole and into a small buffer, and the
// file is checked.
// Nothing may crash, read out of bounds or loop.
#include "engine/record.h"

#include <vector>

#include "fuzz/fuzz_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (fuzz_drive("quarn_record_fuzz").empty()) return 0;
  if (!fuzz_put_file("C:\\FUZZ.DB", data, size)) return 0;

  RecordFile rf;
  if (record_open(&rf, "C:\\FUZZ.DB") != 1) return 0;
  int guard = 0;
  for (uint32_t off = record_first(&rf); off != 0 && guard < 100000; off = record_next(&rf, off), ++guard) {
    RecordCopy copy;
    if (record_read_copy(&rf, off, &copy) == 1) {
      for (size_t i = 0; i < rf.field_count && copy.fields[i]; ++i) (void)copy.fields[i][0];
    }
    char small[7];
    std::vector<const char*> fields(rf.field_count + 1u);
    record_read(&rf, off, small, sizeof small, fields.data());
  }
  char msg[160];
  record_check(&rf, msg, sizeof msg);
  // Without a register, writes append and frees are refused.
  const char* values[1] = {"x"};
  if (rf.field_count == 1) record_write_new(&rf, values);
  record_close(&rf);
  return 0;
}
