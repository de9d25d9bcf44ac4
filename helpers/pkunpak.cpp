// PKUNPAK: unpacks ARC and PAK archives with the host's nomarch (or arc).
//   PKUNPAK archive [directory\] [filespec ...]
// ARC members carry no directories, so every file lands in the directory itself.
#include <string>
#include <string_view>
#include <vector>

#include "helpers/helper_common.h"

namespace {

bool is_arc(const std::string& program) {
  size_t slash = program.rfind('/');
  return program.substr(slash == std::string::npos ? 0 : slash + 1) == "arc";
}

std::vector<std::string> unarc_args(const std::string& program, const std::string& archive) {
  if (is_arc(program)) return {program, "xo", archive};  // x: extract, o: overwrite
  return {program, archive};                              // nomarch extracts by default
}

// nomarch gives every member a line "NAME<blanks>\tok"; another status is a
// damaged member ("warning, bad CRC" keeps the file, others write none). It
// stores a name's slashes as underscores. arc reports only the damaged ones:
// "WARNING: File NAME fails CRC check", keeping the file.
void unarc_damage(const std::string& program, std::string_view output, std::vector<DamagedMember>* out) {
  for (const std::string& line : output_lines(output)) {
    std::string_view l = line;
    if (is_arc(program)) {
      const std::string_view head = "WARNING: File ", tail = " fails CRC check";
      if (l.size() > head.size() + tail.size() && l.substr(0, head.size()) == head &&
          l.substr(l.size() - tail.size()) == tail) {
        std::string name(l.substr(head.size(), l.size() - head.size() - tail.size()));
        out->push_back({name, name, true});
      }
      continue;
    }
    size_t tab = l.rfind('\t');
    if (tab == std::string_view::npos) continue;
    std::string_view status = trim(l.substr(tab + 1));
    std::string shown(trim(l.substr(0, tab)));
    if (status == "ok" || shown.empty()) continue;
    std::string name = shown;
    for (char& c : name)
      if (c == '/') c = '_';
    out->push_back({name, shown, status.find("bad CRC") != std::string_view::npos});
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* me = "PKUNPAK";
  ExtractArgs args;
  if (!parse_extract_args(me, argc, argv, 1, nullptr, &args)) return HELPER_USAGE;
  ExtractTool tool{{"nomarch", "arc"}, {"ARC", "PAK", "ARK"}, 0, unarc_damage, {1}};
  return extract_archive(me, args, tool, unarc_args, false);
}
