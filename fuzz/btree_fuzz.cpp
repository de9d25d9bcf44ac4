// Opens a fuzzed index file and walks, searches and checks it; then makes a few
// changes. The engine must report damage, never crash, read out of bounds or
// loop forever.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/btree.h"
#include "engine/btree_check.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"

namespace {

std::string& drive_dir() {
  static std::string dir;
  return dir;
}

void remove_drive() {
  std::error_code ec;
  if (!drive_dir().empty()) std::filesystem::remove_all(drive_dir(), ec);
}

std::string setup_drive() {
  std::string& dir = drive_dir();
  if (dir.empty()) {
    char tmpl[] = "/tmp/quarn-btfuzz-XXXXXX";
    if (!mkdtemp(tmpl)) return "";
    dir = tmpl;
    std::atexit(remove_drive);
    DriveTable table;
    drives_default(dir, &table);
    dos_install_drives(table);
  }
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string dir = setup_drive();
  if (dir.empty()) return 0;
  {
    std::ofstream out(dir + "/FUZZ.IDX", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  if (bt_init(6, 2048) != 1) return 0;
  BtCursor* c = bt_open("FUZZ.IDX", nullptr);
  BtCursor* b = c ? bt_open("FUZZ.IDX", bt_compare_bytes) : nullptr;
  if (c) {
    uint32_t rec = 0;
    int steps = 0;
    for (int r = bt_first(c, &rec); r == 1 && steps < 5000; r = bt_next(c, &rec)) ++steps;
    steps = 0;
    for (int r = bt_last(c, &rec); r == 1 && steps < 5000; r = bt_prev(c, &rec)) ++steps;
    char key[64];
    bt_find(c, "M", 1, &rec);
    bt_key(c, key, sizeof key);
    char report[2048];
    BtCheckStats st;
    int problems = bt_check(c, nullptr, report, sizeof report, &st);
    // Changes: many on files the checker finds sound, a few on damaged ones
    // (which must fail cleanly or go through, never crash).
    int changes = problems == 0 ? 40 : 6;
    {
      for (int i = 0; i < changes; ++i) {
        char k[16];
        int n = std::snprintf(k, sizeof k, "F%03d", (i * 37) % 101);
        bt_insert(c, k, n, static_cast<uint32_t>(i), true);
      }
      const uint8_t fs[] = {0xFF, 0x01, 0x02};
      if (b) bt_insert(b, fs, 3, 9, true);
      for (int i = 0; i < changes; i += 2) {
        char k[16];
        int n = std::snprintf(k, sizeof k, "F%03d", (i * 37) % 101);
        bt_delete(c, k, n, static_cast<uint32_t>(i));
      }
      bt_check(c, nullptr, report, sizeof report, &st);
    }
  }
  bt_shutdown();
  return 0;
}
