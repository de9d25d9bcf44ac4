// Appending dated lines to QUARN.USE through the DOS layer.
#include "app/core/activity_log.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "app/core/config.h"
#include "platform/dos/dos.h"
#include "platform/kit/kit_text.h"

namespace {

constexpr int kMessageMax = 255;

// Installed once by start-up; part of the process-wide screen set-up.
LogStatusWriter status_writer = nullptr;

struct DosFile {
  int handle = -1;
  ~DosFile() {
    if (handle >= 0) dos_close(handle);
  }
};

}  // namespace

void log_set_status_writer(LogStatusWriter writer) {
  status_writer = writer;
}

size_t format_log_line(const char* date, const char* time, const char* message, char* out,
                       size_t out_size) {
  if (out_size == 0) return 0;
  int n = std::snprintf(out, out_size, "%s %s  %.*s\n", date, time, kMessageMax, message);
  if (n < 0) {
    out[0] = '\0';
    return 0;
  }
  size_t len = size_t(n);
  if (len >= out_size) {  // cut: keep the line end
    len = out_size - 1;
    if (len > 0) out[len - 1] = '\n';
    out[len] = '\0';
  }
  return len;
}

int log_activity(const char* message) {
  if (setup_record.usage_log == 'N') return LOG_OFF;
  std::array<char, 48> path{};
  std::snprintf(path.data(), path.size(), "%.*s\\QUARN.USE",
                int(strnlen(setup_record.work_dir, sizeof setup_record.work_dir)),
                setup_record.work_dir);
  DosFile file;
  int rc = dos_open(path.data(), DOS_WRITE | DOS_TEXT, &file.handle);
  if (rc == DOS_OK) {
    rc = dos_seek(file.handle, 0, DOS_SEEK_END, nullptr);
  } else {
    file.handle = -1;
    if (rc == DOSERR_FILE_NOT_FOUND) rc = dos_create(path.data(), 0, DOS_TEXT, &file.handle);
    if (rc != DOS_OK) file.handle = -1;
  }
  if (rc != DOS_OK || file.handle < 0) {
    if (status_writer != nullptr) status_writer("Error opening QUARN.USE");
    return LOG_OPEN_FAILED;
  }
  std::array<char, 12> date{};
  std::array<char, 12> time{};
  kit_date_time_text(date.data(), date.size(), time.data(), time.size());
  std::array<char, 320> line{};
  size_t len =
      format_log_line(date.data(), time.data(), message ? message : "", line.data(), line.size());
  size_t done = 0;
  if (dos_write(file.handle, line.data(), len, &done) != DOS_OK || done != len)
    return LOG_WRITE_FAILED;
  return LOG_WRITTEN;
}
