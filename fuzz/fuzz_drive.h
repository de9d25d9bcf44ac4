// Scratch drive C: for the fuzz targets that read files through the DOS layer: a
// temporary host folder of this process, installed as the only drive (current C:)
// on the first call and removed with everything in it when the process exits.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/drives.h"

// Returns the host folder of drive C:, or an empty string when it could not be
// made or installed. Every call after the first returns the same folder.
// Requires: name is a short word for the folder name (the fuzz target's name).
inline const std::string& fuzz_drive(const char* name) {
  struct Drive {
    std::string dir;
    explicit Drive(const char* prefix) {
      std::error_code ec;
      std::string tmpl = (std::filesystem::temp_directory_path(ec) / (std::string(prefix) + "-XXXXXX")).string();
      if (ec || !::mkdtemp(tmpl.data())) return;
      DriveTable table;
      drives_default(tmpl, &table);
      dir = tmpl;
      if (dos_install_drives(table) != DOS_OK) clear();
    }
    ~Drive() { clear(); }
    void clear() {
      std::error_code ec;
      if (!dir.empty()) std::filesystem::remove_all(dir, ec);
      dir.clear();
    }
  };
  static Drive drive(name);
  return drive.dir;
}

// Writes a whole file through the DOS layer. Returns false when the file cannot
// be made (what could be written is not checked: a short write is fuzz input too).
inline bool fuzz_put_file(const char* path, const void* data, size_t size) {
  int h = -1;
  if (dos_create(path, 0, 0, &h) != DOS_OK) return false;
  size_t done = 0;
  dos_write(h, data, size, &done);
  dos_close(h);
  return true;
}
