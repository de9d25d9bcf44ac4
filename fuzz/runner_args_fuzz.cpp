// Arguments as the runner and the helper programs receive them: one argument a line.
// Each is translated (into a roomy and a tight buffer), matched as a DOS wildcard
// against the others, and the whole list is split as an archive helper splits it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_drive.h"
#include "helpers/helper_common.h"
#include "platform/dos/runner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    const std::string& dir = fuzz_drive("runner-fuzz");
    if (dir.empty()) return false;
    std::filesystem::create_directories(dir + "/work");
    return true;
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
