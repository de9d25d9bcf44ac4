// LHA: unpacks LZH archives with the host's lhasa.
//   LHA x archive [directory\] [filespec ...]   keeps the members' directories
//   LHA e archive [directory\] [filespec ...]   puts every file in the directory
#include <cstdio>
#include <string>
#include <vector>

#include "helpers/helper_common.h"

namespace {

std::vector<std::string> lhasa_args(const std::string& program, const std::string& archive) {
  // x: extract with paths, f: never ask before overwriting.
  return {program, "xf", archive};
}

}  // namespace

int main(int argc, char** argv) {
  const char* me = "LHA";
  if (argc < 2) {
    std::fprintf(stderr, "%s: usage: LHA x|e archive [directory\\] [filespec ...]\n", me);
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
      std::fprintf(stderr, "%s: unknown option %s\n", me, a.c_str());
      return HELPER_USAGE;
    }
    positional.push_back(a);
  }
  ExtractArgs args;
  if (!split_extract_args(me, positional, &args)) return HELPER_USAGE;
  // The Debian name of lhasa's command is "lhasa"; "lha" is the same program
  // installed through the alternatives system.
  ExtractTool tool{{"lhasa", "lha"}, {"LZH", "LHA"}, 0};
  return extract_archive(me, args, tool, lhasa_args, command == "X");
}
