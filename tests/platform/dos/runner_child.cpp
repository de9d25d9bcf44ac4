// A tiny child for the runner tests: prints what it received and does what its
// switches ask.
//   -cwd          prints "cwd=" and the working directory
//   -env=NAME     prints "NAME=" and the variable's value, or "NAME unset"
//   -stdin        prints "stdin=eof" when standard input is at its end at once
//   -lines=N      writes N numbered lines, alternating standard output and error
//   -raise        raises SIGINT on itself
//   -killparent   sends SIGINT to its parent
//   -exit=N       ends with exit code N
//   -cat PATH     prints "cat=", PATH, a blank and the file's contents
// Every other argument is printed as "arg=" and the argument, in order.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void out(int fd, const std::string& s) {
  std::string line = s + "\n";
  if (write(fd, line.data(), line.size()) < 0) std::_Exit(99);
}

}  // namespace

int main(int argc, char** argv) {
  int code = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-cwd") {
      char buf[4096];
      out(1, std::string("cwd=") + (getcwd(buf, sizeof buf) ? buf : "?"));
    } else if (a.rfind("-env=", 0) == 0) {
      std::string name = a.substr(5);
      const char* v = std::getenv(name.c_str());
      out(1, v ? name + "=" + v : name + " unset");
    } else if (a == "-stdin") {
      char c;
      out(1, read(0, &c, 1) == 0 ? "stdin=eof" : "stdin=data");
    } else if (a.rfind("-lines=", 0) == 0) {
      int n = std::atoi(a.c_str() + 7);
      for (int k = 0; k < n; ++k) out(k % 2 ? 2 : 1, "line " + std::to_string(k));
    } else if (a == "-raise") {
      raise(SIGINT);
    } else if (a == "-killparent") {
      kill(getppid(), SIGINT);
    } else if (a == "-cat" && i + 1 < argc) {
      std::string path = argv[++i], text;
      if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[256];
        size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
      }
      out(1, "cat=" + path + " " + text);
    } else if (a.rfind("-exit=", 0) == 0) {
      code = std::atoi(a.c_str() + 6);
    } else {
      out(1, "arg=" + a);
    }
  }
  return code;
}
