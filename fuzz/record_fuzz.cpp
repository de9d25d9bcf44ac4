// Fuzzes the record file reader: a fuzzed file is opened as a record file, scanned
// in file order, every record found is read whole and into a small buffer, and the
// file is checked.
// Nothing may crash, read out of bounds or loop.
#include "engine/record.h"

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/drives.h"

namespace {

// Drive C: is a temporary directory of this process, removed at exit.
struct FuzzDrive {
  std::filesystem::path dir;
  bool ok = false;
  FuzzDrive() {
    std::error_code ec;
    dir = std::filesystem::temp_directory_path(ec) / ("quarn_record_fuzz_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir, ec);
    DriveTable table;
    drives_default(dir.string(), &table);
    ok = !ec && dos_install_drives(table) == DOS_OK;
  }
  ~FuzzDrive() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

bool install_drive() {
  static FuzzDrive drive;
  return drive.ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!install_drive()) return 0;
  int h = -1;
  if (dos_create("C:\\FUZZ.DB", 0, 0, &h) != DOS_OK) return 0;
  size_t done = 0;
  dos_write(h, data, size, &done);
  dos_close(h);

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
