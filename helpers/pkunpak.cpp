// PKUNPAK: unpacks ARC and PAK archives with the host's nomarch (or arc).
//   PKUNPAK archive [directory\] [filespec ...]
// ARC members carry no directories, so every file lands in the directory itself.
#include <string>
#include <vector>

#include "helpers/helper_common.h"

namespace {

std::vector<std::string> unarc_args(const std::string& program, const std::string& archive) {
  size_t slash = program.rfind('/');
  std::string base = program.substr(slash == std::string::npos ? 0 : slash + 1);
  if (base == "arc") return {program, "xo", archive};  // x: extract, o: overwrite
  return {program, archive};                            // nomarch extracts by default
}

}  // namespace

int main(int argc, char** argv) {
  const char* me = "PKUNPAK";
  ExtractArgs args;
  if (!parse_extract_args(me, argc, argv, 1, nullptr, &args)) return HELPER_USAGE;
  ExtractTool tool{{"nomarch", "arc"}, {"ARC", "PAK", "ARK"}, 0};
  return extract_archive(me, args, tool, unarc_args, false);
}
