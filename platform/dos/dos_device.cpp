// DOS character devices: NUL, CON, the printer ports and the serial ports.
#include "platform/dos/dos_device.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/dos_internal.h"

namespace {

// The longest line CON gives, CR LF included, as DOS's buffered input holds it.
constexpr size_t kConLine = 128;

int write_all(int fd, const void* buf, size_t count, size_t* done) {
  *done = 0;
  while (*done < count) {
    ssize_t n = ::write(fd, static_cast<const char*>(buf) + *done, count - *done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return DOSERR_WRITE_FAULT;
    *done += static_cast<size_t>(n);
  }
  return DOS_OK;
}

// A new, empty host file for a print job, in TMPDIR (when absolute) or /tmp.
int make_spool(std::string* path) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp && tmp[0] == '/' ? tmp : "/tmp";
  std::string tmpl = dir + (dir.back() == '/' ? "" : "/") + "quarn-print-XXXXXX";
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd >= 0) *path = tmpl;
  return fd;
}

int printer_open(int port, DosHandle* h) {
  DosState& s = dos_state();
  if (s.printer && s.printer->available && s.printer->available()) {
    std::string spool;
    int fd = make_spool(&spool);
    if (fd >= 0) {
      h->device_fd = fd;
      h->owns_fd = true;
      h->spool = spool;
      return DOS_OK;
    }
  }
  const std::string& file = s.printer_files[static_cast<size_t>(port)];
  if (file.empty()) return DOSERR_NOT_READY;
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return DOSERR_NOT_READY;
  h->device_fd = fd;
  h->owns_fd = true;
  return DOS_OK;
}

int con_read(void* buf, size_t count, size_t* done) {
  DosState& s = dos_state();
  if (s.con_line.empty()) {
    if (!s.console) {
      ssize_t n;
      do {
        n = ::read(0, buf, count);
      } while (n < 0 && errno == EINTR);
      if (n < 0) return DOSERR_READ_FAULT;
      *done = static_cast<size_t>(n);
      return DOS_OK;
    }
    char line[kConLine];
    size_t len = 0;
    if (int rc = s.console->read_line(line, sizeof line, &len)) return rc;
    s.con_line.assign(line, std::min(len, sizeof line));
  }
  size_t n = std::min(count, s.con_line.size());
  std::memcpy(buf, s.con_line.data(), n);
  s.con_line.erase(0, n);
  *done = n;
  return DOS_OK;
}

}  // namespace

void dos_set_console(const DosConsole* console) {
  DosState& s = dos_state();
  s.console = console;
  s.con_line.clear();
}

void dos_set_printer(const DosPrinter* printer) { dos_state().printer = printer; }

int dos_device_of_path(const char* path, const DosPath& parsed, int* device) {
  std::string dir, name;
  dos_split(parsed.path, &dir, &name);
  *device = dos_device_number(name);
  if (*device == DOS_DEV_NONE || dir == "\\") return DOS_OK;
  // A bare name is the device wherever the current directory is; a name after a
  // directory needs the directory.
  std::string_view raw = path;
  if (raw.size() >= 2 && raw[1] == ':') raw.remove_prefix(2);
  if (raw.find_first_of("\\/") == std::string_view::npos) return DOS_OK;
  Drive* d = nullptr;
  if (int rc = dos_drive(parsed.drive, &d)) return rc;
  DosEntry e;
  int rc = dos_with_retry(parsed.drive, false, DOS_AREA_DIR, [&] {
    if (int r = d->ops->ready(*d)) return r;
    return d->ops->stat(*d, dir, &e);
  });
  if (rc == DOSERR_FILE_NOT_FOUND) return DOSERR_PATH_NOT_FOUND;
  if (rc) return rc;
  return (e.attr & DOS_ATTR_DIRECTORY) ? DOS_OK : DOSERR_PATH_NOT_FOUND;
}

int dos_device_open(int device, DosHandle* h) {
  h->drive = -1;
  h->device = device;
  switch (device) {
    case DOS_DEV_NUL:
      return DOS_OK;
    case DOS_DEV_CON:
      h->device_fd = 1;
      return DOS_OK;
    case DOS_DEV_LPT1:
    case DOS_DEV_LPT2:
    case DOS_DEV_LPT3:
      return printer_open(device - DOS_DEV_LPT1, h);
    default:
      return DOSERR_NOT_READY;  // no serial port
  }
}

int dos_device_read(DosHandle& h, void* buf, size_t count, size_t* done) {
  *done = 0;
  if (h.device == DOS_DEV_CON) return con_read(buf, count, done);
  return DOS_OK;  // NUL and the printers have nothing to read
}

int dos_device_write(DosHandle& h, const void* buf, size_t count, size_t* done) {
  *done = 0;
  if (h.device == DOS_DEV_CON) {
    const DosConsole* console = dos_state().console;
    if (console) {
      console->write(static_cast<const char*>(buf), count);
      *done = count;
      return DOS_OK;
    }
  }
  if (h.device_fd < 0) {
    *done = count;  // NUL
    return DOS_OK;
  }
  return write_all(h.device_fd, buf, count, done);
}

int dos_device_close(DosHandle& h) {
  int rc = DOS_OK;
  if (h.owns_fd && h.device_fd >= 0 && ::close(h.device_fd) != 0) rc = DOSERR_WRITE_FAULT;
  h.device_fd = -1;
  if (!h.spool.empty()) {
    struct stat st;
    const DosPrinter* printer = dos_state().printer;
    if (rc == DOS_OK && ::stat(h.spool.c_str(), &st) == 0 && st.st_size > 0) {
      rc = printer && printer->print && printer->print(h.spool.c_str()) == DOS_OK ? DOS_OK : DOSERR_WRITE_FAULT;
    }
    ::unlink(h.spool.c_str());
    h.spool.clear();
  }
  return rc;
}
