// ARJ: unpacks ARJ archives with the host's arj.
//   ARJ x archive [directory] [filespec ...] [-y]   keeps the members' directories
//   ARJ e archive [directory] [filespec ...] [-y]   puts every file in the directory
// -y (answer yes to every question) is accepted anywhere and always in effect: the
// host arj is run so that it can never wait for input.
#include <cstdio>
#include <string>
#include <vector>

#include "helpers/helper_common.h"

namespace {

std::vector<std::string> arj_args(const std::string& program, const std::string& archive) {
  // -y: yes to every query (overwrite, next volume); -+: ignore the ARJ_SW variable.
  return {program, "x", "-y", "-+", archive};
}

}  // namespace

int main(int argc, char** argv) {
  const char* me = "ARJ";
  if (argc < 2) {
    std::fprintf(stderr, "%s: usage: ARJ x|e archive [directory] [filespec ...]\n", me);
    return HELPER_USAGE;
  }
  std::string command = dos_upper(argv[1]);
  if (command != "X" && command != "E") {
    std::fprintf(stderr, "%s: unsupported command %s\n", me, argv[1]);
    return HELPER_USAGE;
  }
  std::vector<std::string> positional;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a.size() >= 2 && a[0] == '-') {
      if (dos_upper(a) == "-Y") continue;
      std::fprintf(stderr, "%s: unknown option %s\n", me, a.c_str());
      return HELPER_USAGE;
    }
    positional.push_back(a);
  }
  ExtractArgs args;
  if (!split_extract_args(me, positional, &args)) return HELPER_USAGE;
  ExtractTool tool{{"arj"}, {"ARJ"}, 0};
  return extract_archive(me, args, tool, arj_args, command == "X");
}
