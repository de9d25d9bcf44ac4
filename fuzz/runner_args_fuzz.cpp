// Arguments as the runner and the helper programs receive them: one argument a line.
// Each is translated (into a roomy and a tight buffer), matched as a DOS wildcard
// against the others, and the whole list is split as an archive helper splits it.
#include <stdlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "helpers/helper_common.h"
#include "platform/dos.h"
#include "platform/drives.h"
#include "platform/runner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "runner-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return false;
    std::filesystem::create_directories(tmpl + "/work");
    DriveTable table;
    table.drives[2].kind = DRIVE_DIRECTORY;
    table.drives[2].host = tmpl;
    return dos_install_drives(table) == DOS_OK;
  }();
  if (!ready) return 0;
  std::vector<std::string> args;
  std::string cur;
  for (size_t i = 0; i < size && args.size() < 16; ++i) {
    char c = static_cast<char>(data[i]);
    if (c == '\n') {
      args.push_back(cur);
      cur.clear();
    } else if (c != '\0') {
      cur += c;
    }
  }
  args.push_back(cur);
  std::array<char, 4096> big{};
  std::array<char, 12> tight{};
  for (const std::string& a : args) {
    runner_translate_arg(a.c_str(), big.data(), big.size());
    runner_translate_arg(a.c_str(), tight.data(), tight.size());
    for (const std::string& b : args) dos_wild_match(a, b);
  }
  ExtractArgs split;
  split_extract_args("FUZZ", args, &split);
  return 0;
}
