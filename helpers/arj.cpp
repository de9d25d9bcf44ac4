// ARJ: unpacks ARJ archives with the host's arj.
//   ARJ x archive [directory] [filespec ...] [-y]   keeps the members' directories
//   ARJ e archive [directory] [filespec ...] [-y]   puts every file in the directory
// -y (answer yes to every question) is accepted anywhere and always in effect: the
// host arj is run so that it can never wait for input.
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
  bool keep_paths = false;
  ExtractArgs args;
  if (!parse_xe_command(me, "ARJ x|e archive [directory] [filespec ...]", argc, argv, &keep_paths) ||
      !parse_extract_args(me, argc, argv, 2, "-Y", &args))
    return HELPER_USAGE;
  ExtractTool tool{{"arj"}, {"ARJ"}, 0};
  return extract_archive(me, args, tool, arj_args, keep_paths);
}
