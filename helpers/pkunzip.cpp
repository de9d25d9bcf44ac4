// PKUNZIP: unpacks ZIP archives with the host's unzip.
//   PKUNZIP [-o] [-d] archive [directory] [filespec ...]
// -o (overwrite) is always in effect; -d keeps the members' directories, otherwise
// every file lands in the directory itself. unzip already accepts the ZIP variants
// of the era (stored, shrunk, reduced, imploded, deflated).
#include <cstdio>
#include <string>
#include <vector>

#include "helpers/helper_common.h"

namespace {

std::vector<std::string> unzip_args(const std::string& program, const std::string& archive) {
  // -o: no overwrite questions; -qq: quiet. The archive path is absolute, so it
  // never reads as a switch.
  return {program, "-o", "-qq", archive};
}

}  // namespace

int main(int argc, char** argv) {
  const char* me = "PKUNZIP";
  bool keep_paths = false;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.size() >= 2 && a[0] == '-') {
      for (size_t k = 1; k < a.size(); ++k) {
        char c = a[k];
        if (c == 'o' || c == 'O') continue;
        if (c == 'd' || c == 'D') {
          keep_paths = true;
          continue;
        }
        std::fprintf(stderr, "%s: unknown option -%c\n", me, c);
        return HELPER_USAGE;
      }
      continue;
    }
    positional.push_back(a);
  }
  ExtractArgs args;
  if (!split_extract_args(me, positional, &args)) return HELPER_USAGE;
  // unzip exits with 1 for warnings after which every file was still extracted
  // (for instance a "../" component it removed from a member name).
  ExtractTool tool{{"unzip"}, {"ZIP"}, 1};
  return extract_archive(me, args, tool, unzip_args, keep_paths);
}
