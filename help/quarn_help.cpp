// quarn-help: the help compiler. Builds QUARN.HLP from the project's help text
// source.
//
//   quarn-help SOURCE OUTPUT
//   quarn-help --help | --version
//
// The source format (full description in help/README.md and help/help_compiler.h):
//
//   # comment
//   @category 10 Import Directory File
//   Text lines as they are shown, at most 79 characters.
//   A cross reference: see ^Modify Import Options^.  Two carets: ^^.
//   @page
//   The next page of the same category.
//
// Every fault of the source is reported as SOURCE:LINE: message, and then nothing
// is written. Exit status: 0 written, 1 faults in the source, 2 usage or file error.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "help/help_compiler.h"
#include "quarn_version.h"

namespace {

const char kUsage[] =
    "usage: quarn-help SOURCE OUTPUT\n"
    "Compiles the help text source SOURCE into the help file OUTPUT (QUARN.HLP).\n"
    "Exit status: 0 written, 1 faults in the source (each reported as\n"
    "SOURCE:LINE: message; nothing is written), 2 usage or file error.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("quarn-help (Quarn) %s\n", QUARN_VERSION);
    return 0;
  }
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  if (in == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  std::string source;
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) source.append(buf, n);
  bool read_failed = std::ferror(in) != 0;
  std::fclose(in);
  if (read_failed) {
    std::fprintf(stderr, "%s: read error\n", argv[1]);
    return 2;
  }
  std::vector<uint8_t> out;
  std::string errors;
  int faults = help_compile(source.data(), source.size(), &out, &errors);
  if (faults != 0) {
    size_t pos = 0;
    while (pos < errors.size()) {
      size_t nl = errors.find('\n', pos);
      if (nl == std::string::npos) nl = errors.size();
      std::fprintf(stderr, "%s:%s\n", argv[1], errors.substr(pos, nl - pos).c_str());
      pos = nl + 1;
    }
    std::fprintf(stderr, "%d error%s, %s not written\n", faults, faults == 1 ? "" : "s", argv[2]);
    return 1;
  }
  std::string tmp = std::string(argv[2]) + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) {
    std::perror(tmp.c_str());
    return 2;
  }
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(tmp.c_str(), argv[2]) != 0) {
    std::perror(argv[2]);
    std::remove(tmp.c_str());
    return 2;
  }
  return 0;
}
