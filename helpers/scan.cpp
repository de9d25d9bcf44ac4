// SCAN: virus scan of a directory with the host's clamscan.
//   SCAN directory [/REPORT file] [/NOMEM] [/SUB]
// The scanner's output goes to standard output and, with /REPORT, into the report
// file (created or replaced). /NOMEM and /SUB are accepted; the scan always covers
// the subdirectories. Exit codes: 0 nothing found, 13 a virus was found, 1 bad
// arguments, 2 no scanner installed or the scan failed.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "helpers/helper_common.h"
#include "platform/dos/ascii_case.h"

namespace {

enum : int { SCAN_CLEAN = 0, SCAN_USAGE = 1, SCAN_ERROR = 2, SCAN_FOUND = 13 };

struct Tee {
  int report = -1;
};

void write_all(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = write(fd, bytes, count);
    if (n <= 0) return;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
}

void tee_output(void* ctx, const char* bytes, size_t count) {
  auto* tee = static_cast<Tee*>(ctx);
  write_all(1, bytes, count);
  if (tee->report >= 0) write_all(tee->report, bytes, count);
}

}  // namespace

int main(int argc, char** argv) {
  const char* me = "SCAN";
  std::string directory, report;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string up = ascii_upper(a);
    if (up == "/REPORT") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s: /REPORT needs a file name\n", me);
        return SCAN_USAGE;
      }
      report = argv[++i];
    } else if (up == "/NOMEM" || up == "/SUB") {
      continue;
    } else if (directory.empty()) {
      directory = a;
    } else {
      std::fprintf(stderr, "%s: unexpected argument %s\n", me, a.c_str());
      return SCAN_USAGE;
    }
  }
  if (directory.empty()) {
    std::fprintf(stderr, "%s: usage: SCAN directory [/REPORT file] [/NOMEM]\n", me);
    return SCAN_USAGE;
  }
  while (directory.size() > 1 && (directory.back() == '\\' || directory.back() == '/'))
    directory.pop_back();
  std::error_code ec;
  if (!std::filesystem::is_directory(directory, ec)) {
    std::fprintf(stderr, "%s: directory not found: %s\n", me, directory.c_str());
    return SCAN_ERROR;
  }
  std::string scanner = find_tool({"clamscan"});
  if (scanner.empty()) {
    std::fprintf(stderr, "%s: no virus scanner is installed (clamscan not found)\n", me);
    return SCAN_ERROR;
  }
  Tee tee;
  if (!report.empty()) {
    tee.report = open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (tee.report < 0) {
      std::fprintf(stderr, "%s: cannot write the report %s\n", me, report.c_str());
      return SCAN_ERROR;
    }
  }
  std::string abs_dir = std::filesystem::absolute(directory, ec).string();
  std::fflush(stdout);
  int rc = run_tool({scanner, "-r", abs_dir}, std::string(), tee_output, &tee);
  if (tee.report >= 0) close(tee.report);
  if (rc == 0) return SCAN_CLEAN;
  if (rc == 1) {
    std::fprintf(stderr, "%s: virus found in %s\n", me, directory.c_str());
    return SCAN_FOUND;
  }
  std::fprintf(stderr, "%s: the scan of %s failed (clamscan exit code %d)\n", me,
               directory.c_str(), rc);
  return SCAN_ERROR;
}
