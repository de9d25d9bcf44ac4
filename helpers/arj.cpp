// ARJ: unpacks ARJ archives with the host's arj.
//   ARJ x archive [directory] [filespec ...] [-y]   keeps the members' directories
//   ARJ e archive [directory] [filespec ...] [-y]   puts every file in the directory
// -y (answer yes to every question) is accepted anywhere and always in effect: the
// host arj is run so that it can never wait for input.
#include <string>
#include <string_view>
#include <vector>

#include "helpers/helper_common.h"

namespace {

std::vector<std::string> arj_args(const std::string& program, const std::string& archive) {
  // -y: yes to every query (overwrite, next volume); -+: ignore the ARJ_SW variable.
  return {program, "x", "-y", "-+", archive};
}

// arj reports each member on a line "Extracting NAME<blanks>[to OUT<blanks>]"
// followed by its progress (drawn with backspaces) and its status: "OK", or an
// error such as "CRC error!" for a damaged member, whose file arj deletes.
void arj_damage(const std::string&, std::string_view output, std::vector<DamagedMember>* out) {
  const std::string_view head = "Extracting ";
  for (const std::string& line : output_lines(output)) {
    std::string_view l = line;
    if (l.substr(0, head.size()) != head) continue;
    l.remove_prefix(head.size());
    size_t bs = l.find('\b');
    std::string_view names = trim(l.substr(0, bs));
    std::string_view status = trim(bs == std::string_view::npos ? l : l.substr(l.rfind('\b') + 1));
    if (status.size() >= 2 && status.substr(status.size() - 2) == "OK") continue;
    size_t to = names.rfind(" to ");
    std::string shown(trim(names.substr(0, to)));
    std::string path(to == std::string_view::npos ? shown : trim(names.substr(to + 4)));
    out->push_back({path, shown, false});
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* me = "ARJ";
  bool keep_paths = false;
  ExtractArgs args;
  if (!parse_xe_command(me, "ARJ x|e archive [directory] [filespec ...]", argc, argv, &keep_paths) ||
      !parse_extract_args(me, argc, argv, 2, "-Y", &args))
    return HELPER_USAGE;
  // arj exits with 3 after CRC errors.
  ExtractTool tool{{"arj"}, {"ARJ"}, 0, arj_damage, {3}};
  return extract_archive(me, args, tool, arj_args, keep_paths);
}
