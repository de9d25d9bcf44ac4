// PKUNZIP: unpacks ZIP archives with the host's unzip.
//   PKUNZIP [-o] [-d] archive [directory] [filespec ...]
// -o (overwrite) is always in effect; -d keeps the members' directories, otherwise
// every file lands in the directory itself. unzip already accepts the ZIP variants
// of the era (stored, shrunk, reduced, imploded, deflated).
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "helpers/helper_common.h"

namespace {

std::vector<std::string> unzip_args(const std::string& program, const std::string& archive) {
  // -o: no overwrite questions; -qq: quiet. The archive path is absolute, so it
  // never reads as a switch.
  return {program, "-o", "-qq", archive};
}

// unzip (quiet) names a damaged member in one of these lines; the first two
// leave the damaged file behind, the third writes nothing for the member:
//   "NAME<blanks> bad CRC 1234abcd  (should be 5678ef01)"
//   "  error:  invalid compressed data to inflate NAME"
//   "file #2:  bad zipfile offset (local header sig):  1666"
void unzip_damage(const std::string&, std::string_view output, std::vector<DamagedMember>* out) {
  for (const std::string& line : output_lines(output)) {
    std::string_view l = line;
    size_t crc = l.find(" bad CRC ");
    if (crc != std::string_view::npos && l.find("(should be ", crc) != std::string_view::npos) {
      std::string name(trim(l.substr(0, crc)));
      if (!name.empty()) out->push_back({name, name, true});
      continue;
    }
    size_t err = l.find("error:");
    if (err != std::string_view::npos) {
      std::string_view rest = trim(l.substr(err + 6));
      for (const char* what : {"invalid compressed data to ", "not enough memory to "}) {
        size_t n = std::strlen(what);
        if (rest.substr(0, n) != what) continue;
        size_t blank = rest.find(' ', n);  // after the method word: "inflate", "explode" ...
        std::string name(blank == std::string_view::npos ? "" : trim(rest.substr(blank + 1)));
        if (!name.empty()) out->push_back({name, name, true});
      }
      continue;
    }
    if (l.substr(0, 6) == "file #" && l.find("bad zipfile offset") != std::string_view::npos) {
      size_t colon = l.find(':');
      out->push_back({"", std::string(l.substr(0, colon)), false});
    }
  }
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
  // (for instance a "../" component it removed from a member name), with 2 or 3
  // after damaged members, each of which it names.
  ExtractTool tool{{"unzip"}, {"ZIP"}, 1, unzip_damage, {2, 3}};
  return extract_archive(me, args, tool, unzip_args, keep_paths);
}
