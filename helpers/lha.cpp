// LHA: unpacks LZH archives with the host's lhasa.
//   LHA x archive [directory\] [filespec ...]   keeps the members' directories
//   LHA e archive [directory\] [filespec ...]   puts every file in the directory
#include <string>
#include <string_view>
#include <vector>

#include "helpers/helper_common.h"

namespace {

std::vector<std::string> lhasa_args(const std::string& program, const std::string& archive) {
  // x: extract with paths, f: never ask before overwriting.
  return {program, "xf", archive};
}

// lhasa ends each member's line with its status after a tab ("NAME\t- Melted",
// redrawn over its progress); any other final status ("- Failure") is a damaged
// member, whose file lhasa leaves behind.
void lhasa_damage(const std::string&, std::string_view output, std::vector<DamagedMember>* out) {
  for (const std::string& line : output_lines(output)) {
    size_t tab = line.rfind("\t- ");
    if (tab == std::string::npos || tab == 0) continue;
    if (trim(std::string_view(line).substr(tab + 3)) == "Melted") continue;
    std::string name = line.substr(0, tab);
    out->push_back({name, name, true});
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* me = "LHA";
  bool keep_paths = false;
  ExtractArgs args;
  if (!parse_xe_command(me, "LHA x|e archive [directory\\] [filespec ...]", argc, argv, &keep_paths) ||
      !parse_extract_args(me, argc, argv, 2, nullptr, &args))
    return HELPER_USAGE;
  // The Debian name of lhasa's command is "lhasa"; "lha" is the same program
  // installed through the alternatives system.
  ExtractTool tool{{"lhasa", "lha"}, {"LZH", "LHA"}, 0, lhasa_damage, {1}};
  return extract_archive(me, args, tool, lhasa_args, keep_paths);
}
