// Fuzzes the list conversion: any list converts (or finds no layout) without
// reading or writing out of bounds, over a scratch drive C:. The first byte picks
// the conversion and date-order letters.
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "lists/convert.h"
#include "platform/dos.h"
#include "platform/drives.h"

namespace {

bool setup_drive() {
  static bool done = false;
  if (done) return true;
  char tmpl[] = "/tmp/convert_fuzz.XXXXXX";
  if (!::mkdtemp(tmpl)) return false;
  DriveTable t;
  drives_default(tmpl, &t);
  if (dos_install_drives(t) != DOS_OK) return false;
  done = true;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!setup_drive()) std::abort();
  int handle = -1;
  if (dos_create("C:\\LIST.TXT", 0, 0, &handle) != DOS_OK) std::abort();
  size_t done = 0;
  dos_write(handle, data, size, &done);
  dos_close(handle);
  static const char conversion[] = {'-', '2', 'C'};
  static const char order[] = {'-', 'Y', 'C'};
  uint8_t pick = size > 0 ? data[0] : 0;
  int rc = convert_list("C:\\LIST.TXT", conversion[pick % 3], order[(pick / 3) % 3], nullptr);
  if (rc != CONVERT_OK && rc != CONVERT_NO_LAYOUT) std::abort();
  dos_delete(CONVERT_OUTPUT_FILE);
  dos_delete("C:\\LIST.TXT");
  return 0;
}
