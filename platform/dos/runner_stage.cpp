// Host copies of files inside disk images for child programs.
#include "platform/dos/runner_stage.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/dos.h"

StagedFiles::~StagedFiles() {
  std::error_code ec;
  if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}

bool stage_dos_file(StagedFiles* staged, const char* dos_path, std::string* host) {
  std::string probe(4096, '\0');
  if (dos_host_path(dos_path, probe.data(), probe.size()) == DOS_OK) return false;  // the host reaches it
  unsigned attr = 0;
  if (dos_get_attr(dos_path, &attr) != DOS_OK || (attr & (DOS_ATTR_DIRECTORY | DOS_ATTR_VOLUME))) return false;
  char canon[128];
  if (dos_truename(dos_path, canon, sizeof canon) != DOS_OK) return false;
  std::string_view name(canon);
  name.remove_prefix(name.rfind('\\') + 1);
  if (name.empty() || name.find_first_of("*?") != std::string_view::npos) return false;
  if (staged->dir.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/quarn-run-XXXXXX";
    if (!::mkdtemp(tmpl.data())) return false;
    staged->dir = tmpl;
  }
  std::string folder = staged->dir + "/" + std::to_string(++staged->count);
  if (::mkdir(folder.c_str(), 0700) != 0) return false;
  std::string path = folder + "/" + std::string(name);
  int in = -1;
  if (dos_open(dos_path, DOS_READ, &in) != DOS_OK) return false;
  int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool ok = out >= 0;
  char buf[16384];
  size_t done = 0;
  while (ok) {
    if (dos_read(in, buf, sizeof buf, &done) != DOS_OK) {
      ok = false;
      break;
    }
    if (done == 0) break;
    for (size_t at = 0; ok && at < done;) {
      ssize_t n = ::write(out, buf + at, done - at);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) at += static_cast<size_t>(n);
    }
  }
  dos_close(in);
  if (out >= 0 && ::close(out) != 0) ok = false;
  if (!ok) {
    ::unlink(path.c_str());
    return false;
  }
  *host = path;
  return true;
}
