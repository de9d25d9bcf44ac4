// DOS services: state, paths, handles, text mode, critical errors, directories.
#include "platform/dos/dos.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_hostdir.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/program_layout.h"

namespace {

constexpr size_t kMaxDosPath = 79;  // "C:\..." as DOS limits a full path

DosHandle* handle_of(int h) {
  DosState& s = dos_state();
  if (h < 0 || h >= kDosMaxHandles || !s.handles[static_cast<size_t>(h)].used) return nullptr;
  return &s.handles[static_cast<size_t>(h)];
}

// The component as the caller spelled it, cut and trimmed like its normalised form.
std::string keep_case(std::string_view in, const DosName& normal) {
  std::string out(normal.data());
  for (size_t i = 0, j = 0; i < out.size() && j < in.size(); ++i) {
    if (out[i] == '.') {
      j = in.find('.') + 1;
      continue;
    }
    out[i] = in[j++];
  }
  return out;
}

void set_standard_handles(DosState& s) {
  for (int i = 0; i < 5; ++i) {
    DosHandle& h = s.handles[static_cast<size_t>(i)];
    h = DosHandle{};
    h.used = true;
    h.device = i <= 2 ? DOS_DEV_CON : DOS_DEV_NUL;
    h.device_fd = i <= 2 ? i : -1;
    h.access = i == 0 ? DOS_READ : DOS_WRITE;
  }
}

void install(DosState& s, const DriveTable& t) {
  for (int d = 0; d < 26; ++d) {
    Drive& dr = s.drives[static_cast<size_t>(d)];
    dr = Drive{};
    dr.config = t.drives[d];
    switch (t.drives[d].kind) {
      case DRIVE_DIRECTORY: dr.ops = &kHostDirOps; break;
      case DRIVE_IMAGE: dr.ops = &kFatImageOps; break;
      default: dr.ops = nullptr; break;
    }
  }
  s.current = t.current >= 0 ? t.current : 2;
  for (size_t i = 0; i < s.printer_files.size(); ++i) s.printer_files[i] = t.printers[i];
}

std::string start_dir() {
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf)) return buf;
  return "/";
}

int new_handle(int drive, const DosFileRef& ref, unsigned access, bool text, int* handle) {
  DosState& s = dos_state();
  for (int i = 5; i < kDosMaxHandles; ++i) {
    DosHandle& h = s.handles[static_cast<size_t>(i)];
    if (h.used) continue;
    h = DosHandle{};
    h.used = true;
    h.drive = drive;
    h.ref = ref;
    h.access = access;
    h.text = text;
    *handle = i;
    return DOS_OK;
  }
  return DOSERR_TOO_MANY_FILES;
}

int open_common(const char* path, unsigned access, int disposition, unsigned attr, bool text, int* handle) {
  DosPath p;
  if (int rc = dos_parse_path(path, false, &p)) return rc;
  Drive* d = nullptr;
  if (int rc = dos_drive(p.drive, &d)) return rc;
  int device = DOS_DEV_NONE;
  if (int rc = dos_device_of_path(path, p, &device)) return rc;
  // Take a handle slot first so that a full table leaves no file created.
  int probe = -1;
  if (new_handle(p.drive, DosFileRef{}, access, text, &probe)) return DOSERR_TOO_MANY_FILES;
  if (device != DOS_DEV_NONE) {
    DosHandle& h = dos_state().handles[static_cast<size_t>(probe)];
    int rc = dos_device_open(device, &h);
    if (rc != DOS_OK) {
      h = DosHandle{};
      return rc;
    }
    *handle = probe;
    return DOS_OK;
  }
  DosFileRef ref;
  bool writing = disposition != DOS_OPEN_EXISTING;
  int rc = dos_with_retry(p.drive, writing, DOS_AREA_DIR, [&] {
    if (int r = d->ops->ready(*d)) return r;
    return d->ops->open(*d, p.path, access, disposition, attr, &ref);
  });
  DosHandle& h = dos_state().handles[static_cast<size_t>(probe)];
  if (rc != DOS_OK) {
    h = DosHandle{};
    return rc;
  }
  h.ref = ref;
  h.ref.ops = d->ops;
  h.written = writing;
  *handle = probe;
  return DOS_OK;
}

// The drive of a file handle, while the drive is of the kind that opened it (a
// table installed since may have made the letter another kind); null otherwise.
Drive* handle_drive(DosHandle& h) {
  Drive& d = dos_state().drives[static_cast<size_t>(h.drive)];
  return d.ops == h.ref.ops ? &d : nullptr;
}

// Raw position of a text handle: the host position less the read-ahead.
int logical_position(DosHandle& h, Drive& d, uint64_t* pos) {
  uint64_t p = 0;
  if (int rc = d.ops->seek(d, h.ref, 0, DOS_SEEK_CUR, &p)) return rc;
  *pos = p - (h.rlen - h.rpos);
  return DOS_OK;
}

// Drops a text handle's read-ahead, moving the host position back to where the
// program believes it is.
int drop_readahead(DosHandle& h, Drive& d) {
  if (h.rlen == h.rpos) {
    h.rlen = h.rpos = 0;
    return DOS_OK;
  }
  uint64_t pos = 0;
  if (int rc = logical_position(h, d, &pos)) return rc;
  h.rlen = h.rpos = 0;
  uint64_t dummy = 0;
  return d.ops->seek(d, h.ref, static_cast<int64_t>(pos), DOS_SEEK_SET, &dummy);
}

int raw_read(DosHandle& h, Drive& d, void* buf, size_t count, size_t* done) {
  return dos_with_retry(h.drive, false, DOS_AREA_DATA, [&] { return d.ops->read(d, h.ref, buf, count, done); });
}

int raw_write(DosHandle& h, Drive& d, const void* buf, size_t count, size_t* done) {
  size_t total = 0;
  int rc = dos_with_retry(h.drive, true, DOS_AREA_DATA, [&] {
    size_t n = 0;
    int r = d.ops->write(d, h.ref, static_cast<const char*>(buf) + total, count - total, &n);
    total += n;
    return r;
  });
  *done = total;
  return rc;
}

// Text-mode read: CR LF and lone LF arrive as LF, Ctrl-Z ends the file. raw
// reads bytes from the file or device: raw(buf, count, &done).
template <typename Raw>
int text_read(DosHandle& h, Raw raw, uint8_t* out, size_t count, size_t* done) {
  size_t n = 0;
  while (n < count && !h.ctrl_z) {
    if (h.rpos == h.rlen) {
      // A device gives what one read of it brings (CON: one line).
      if (h.drive < 0 && n > 0) break;
      h.rpos = h.rlen = 0;
      size_t got = 0;
      if (int rc = raw(h.rbuf.data(), h.rbuf.size(), &got)) {
        *done = n;
        return rc;
      }
      if (got == 0) break;
      h.rlen = got;
    }
    uint8_t c = h.rbuf[h.rpos];
    if (c == 0x1A) {
      h.ctrl_z = true;
      break;
    }
    if (c == '\r') {
      if (h.rpos + 1 == h.rlen && h.drive >= 0) {
        // The CR ends the read-ahead: fetch what follows it.
        h.rbuf[0] = '\r';
        h.rpos = 0;
        h.rlen = 1;
        size_t got = 0;
        if (int rc = raw(h.rbuf.data() + 1, h.rbuf.size() - 1, &got)) {
          *done = n;
          return rc;
        }
        h.rlen += got;
      }
      if (h.rpos + 1 < h.rlen && h.rbuf[h.rpos + 1] == '\n') {
        out[n++] = '\n';
        h.rpos += 2;
        continue;
      }
    }
    out[n++] = c;
    ++h.rpos;
  }
  *done = n;
  return DOS_OK;
}

// Text-mode write: LF goes out as CR LF. *done counts the caller's bytes. raw
// writes bytes to the file or device: raw(buf, count, &done).
template <typename Raw>
int text_write(Raw raw, const uint8_t* in, size_t count, size_t* done) {
  *done = 0;
  uint8_t chunk[1024];
  size_t i = 0;
  while (i < count) {
    size_t len = 0, start = i;
    while (i < count && len + 2 <= sizeof chunk) {
      if (in[i] == '\n') chunk[len++] = '\r';
      chunk[len++] = in[i++];
    }
    size_t wrote = 0;
    int rc = raw(chunk, len, &wrote);
    if (wrote < len) {
      // Count the source bytes whose translation reached the file.
      size_t k = 0, src = start;
      while (src < i) {
        size_t need = in[src] == '\n' ? 2 : 1;
        if (k + need > wrote) break;
        k += need;
        ++src;
      }
      *done = src;
      return rc != DOS_OK ? rc : DOSERR_DISK_FULL;
    }
    *done = i;
    if (rc) return rc;
  }
  return DOS_OK;
}

}  // namespace

// ---- state ------------------------------------------------------------------

DosState& dos_state() {
  static DosState s;
  if (!s.ready) {
    s.ready = true;
    DriveTable t;
    drives_default(start_dir(), &t);
    install(s, t);
    set_standard_handles(s);
  }
  return s;
}

int dos_drive(int drive, Drive** out) {
  DosState& s = dos_state();
  if (drive < 0 || drive >= 26 || !s.drives[static_cast<size_t>(drive)].ops) return DOSERR_BAD_DRIVE;
  *out = &s.drives[static_cast<size_t>(drive)];
  return DOS_OK;
}

int dos_install_drives(const DriveTable& table) {
  DosState& s = dos_state();
  install(s, table);
  return DOS_OK;
}

int dos_startup(const char* argv0, char* msg, size_t msg_size) {
  DosState& s = dos_state();
  DriveTable t;
  char err[300];
  if (drives_load(start_dir(), &t, err, sizeof err) != 0) {
    std::snprintf(msg, msg_size, "%s", err);
    return DOSERR_BAD_DATA;
  }
  // The program's own directory.
  std::string exe;
  char buf[PATH_MAX];
  if (argv0 && std::strchr(argv0, '/') && ::realpath(argv0, buf)) {
    exe = buf;
  } else {
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) exe.assign(buf, static_cast<size_t>(n));
  }
  std::string dir = exe.empty() ? start_dir() : exe.substr(0, std::max<size_t>(exe.rfind('/'), 1));
  // Installed, Z: is the folder of the help files (read-only: it belongs to the
  // system) and the program stands in its root by name.
  const ProgramLayout layout = exe.empty() ? ProgramLayout{} : program_layout(exe);
  const bool own_z = t.drives[25].kind == DRIVE_ABSENT;
  if (own_z) {
    t.drives[25].kind = DRIVE_DIRECTORY;
    t.drives[25].host = layout.installed ? layout.data_dir : dir;
    t.drives[25].readonly = layout.installed;
  }
  install(s, t);
  s.program_path.clear();
  if (own_z && layout.installed) {
    s.program_path = "Z:\\QUARN";
    if (msg_size) msg[0] = '\0';
    return DOS_OK;
  }
  // The program's name as DOS sees it: its host path below a drive's root, each
  // host name replaced by the DOS name it shows under. Z: is tried first.
  for (int d = 25; d >= 0 && !exe.empty(); --d) {
    Drive& dr = s.drives[static_cast<size_t>(d)];
    const std::string& root = dr.config.host;
    if (dr.config.kind != DRIVE_DIRECTORY || exe.size() <= root.size() || exe.compare(0, root.size(), root) != 0) continue;
    if (root != "/" && exe[root.size()] != '/') continue;
    std::string dos;
    std::string host = root;
    size_t pos = root.size();
    bool ok = true;
    while (ok && pos < exe.size()) {
      while (pos < exe.size() && exe[pos] == '/') ++pos;
      size_t end = exe.find('/', pos);
      if (end == std::string::npos) end = exe.size();
      std::string comp = exe.substr(pos, end - pos);
      DosName n;
      ok = hostdir_dos_name(host, comp, &n);
      if (ok) {
        dos += "\\";
        dos += n.data();
        host += (host == "/" ? "" : "/") + comp;
      }
      pos = end;
    }
    if (!ok || dos.size() + 2 > kMaxDosPath) continue;
    s.program_path = std::string(1, static_cast<char>('A' + d)) + ":" + dos;
    break;
  }
  if (msg_size) msg[0] = '\0';
  return DOS_OK;
}

int dos_program_path(char* out, size_t out_size) {
  const std::string& p = dos_state().program_path;
  if (p.empty()) return DOSERR_FILE_NOT_FOUND;
  if (p.size() + 1 > out_size) return DOSERR_BAD_DATA;
  std::snprintf(out, out_size, "%s", p.c_str());
  return DOS_OK;
}

void dos_set_critical_handler(DosCriticalHandler handler) { dos_state().critical = handler; }

int dos_critical_code(int err) {
  switch (err) {
    case DOSERR_WRITE_PROTECT: return 0;
    case DOSERR_NOT_READY: return 2;
    case DOSERR_WRITE_FAULT: return 10;
    case DOSERR_READ_FAULT: return 11;
    case DOSERR_GENERAL_FAILURE: return 12;
    default: return -1;
  }
}

bool dos_ask_critical(int err, int drive, bool writing, int area) {
  DosCriticalHandler h = dos_state().critical;
  if (!h) return false;
  unsigned ah = (writing ? 1u : 0u) | (static_cast<unsigned>(area & 3) << 1);
  return h(dos_critical_code(err), ah, drive < 0 ? 0 : drive) == DOS_CRIT_RETRY;
}

int dos_from_errno(int err, int missing) {
  switch (err) {
    case 0: return DOS_OK;
    case ENOENT: return missing;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return DOSERR_PATH_NOT_FOUND;
    case EACCES: case EPERM: case EISDIR: case ENOTEMPTY: case EBUSY: case ETXTBSY: return DOSERR_ACCESS_DENIED;
    case EEXIST: return DOSERR_FILE_EXISTS;
    case EMFILE: case ENFILE: return DOSERR_TOO_MANY_FILES;
    case EBADF: return DOSERR_BAD_HANDLE;
    case ENOMEM: return DOSERR_NO_MEMORY;
    case ENOSPC: case EDQUOT: case EFBIG: return DOSERR_DISK_FULL;
    case EROFS: return DOSERR_WRITE_PROTECT;
    case EXDEV: return DOSERR_NOT_SAME_DEVICE;
    case ESPIPE: case EINVAL: return DOSERR_SEEK;
    case ENXIO: case ENODEV: case ENOMEDIUM: return DOSERR_NOT_READY;
    default: return DOSERR_GENERAL_FAILURE;
  }
}

void dos_pack_time(int64_t host_seconds, uint16_t* time, uint16_t* date) {
  time_t t = static_cast<time_t>(host_seconds);
  struct tm tm;
  if (!::localtime_r(&t, &tm) || tm.tm_year < 80) {
    *time = 0;
    *date = (1 << 5) | 1;  // 1980-01-01
    return;
  }
  if (tm.tm_year > 207) {
    *time = (23 << 11) | (59 << 5) | 29;
    *date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    return;
  }
  *date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  *time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

int64_t dos_unpack_time(uint16_t time, uint16_t date) {
  struct tm tm {};
  tm.tm_year = 80 + (date >> 9);
  tm.tm_mon = ((date >> 5) & 15) - 1;
  tm.tm_mday = date & 31;
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time & 31) * 2;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(::mktime(&tm));
}

// ---- paths ------------------------------------------------------------------

int dos_parse_path(const char* path, bool allow_wild, DosPath* out) {
  if (!path) return DOSERR_PATH_NOT_FOUND;
  DosState& s = dos_state();
  std::string_view p = path;
  int drive = s.current;
  if (p.size() >= 2 && p[1] == ':') {
    char c = p[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return DOSERR_BAD_DRIVE;
    drive = c - 'A';
    p.remove_prefix(2);
  }
  Drive* d = nullptr;
  if (int rc = dos_drive(drive, &d)) return rc;
  std::string full;
  if (!p.empty() && (p[0] == '\\' || p[0] == '/')) {
    full = std::string(p);
  } else {
    full = d->cwd;
    if (!p.empty()) {
      full += '\\';
      full.append(p);
    }
  }
  std::vector<std::string> comps;
  size_t pos = 0;
  while (pos <= full.size()) {
    size_t end = full.find_first_of("\\/", pos);
    if (end == std::string::npos) end = full.size();
    std::string_view c(full.data() + pos, end - pos);
    bool last = full.find_first_not_of("\\/", end) == std::string::npos;
    pos = end + 1;
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (comps.empty()) return DOSERR_PATH_NOT_FOUND;
      comps.pop_back();
      continue;
    }
    DosName n;
    if (!dos_normalize_component(c, allow_wild && last, &n)) {
      return last ? DOSERR_FILE_NOT_FOUND : DOSERR_PATH_NOT_FOUND;
    }
    comps.push_back(keep_case(c, n));
  }
  std::string canon;
  for (const std::string& c : comps) canon += "\\" + c;
  if (canon.empty()) canon = "\\";
  if (canon.size() + 2 > kMaxDosPath) return DOSERR_PATH_NOT_FOUND;
  out->drive = drive;
  out->path = canon;
  return DOS_OK;
}

void dos_split(const std::string& path, std::string* dir, std::string* name) {
  size_t s = path.rfind('\\');
  *dir = s == 0 ? "\\" : path.substr(0, s);
  *name = path.substr(s + 1);
}

int dos_truename(const char* path, char* out, size_t out_size) {
  DosPath p;
  if (int rc = dos_parse_path(path, true, &p)) return rc;
  std::string t = std::string(1, static_cast<char>('A' + p.drive)) + ":" + ascii_upper(p.path);
  if (t.size() + 1 > out_size) return DOSERR_PATH_NOT_FOUND;
  std::snprintf(out, out_size, "%s", t.c_str());
  return DOS_OK;
}

int dos_host_path(const char* dos_path, char* host, size_t host_size) {
  DosPath p;
  if (int rc = dos_parse_path(dos_path, false, &p)) return rc;
  Drive* d = nullptr;
  if (int rc = dos_drive(p.drive, &d)) return rc;
  std::string h;
  int rc = dos_with_retry(p.drive, false, DOS_AREA_DIR, [&] {
    if (int r = d->ops->ready(*d)) return r;
    return d->ops->host_path(*d, p.path, &h);
  });
  if (rc) return rc;
  if (h.size() + 1 > host_size) return DOSERR_PATH_NOT_FOUND;
  std::snprintf(host, host_size, "%s", h.c_str());
  return DOS_OK;
}

int dos_same_file(const char* a, const char* b, bool* same) {
  *same = false;
  char host_a[PATH_MAX], host_b[PATH_MAX];
  if (int rc = dos_host_path(a, host_a, sizeof host_a)) return rc;
  if (int rc = dos_host_path(b, host_b, sizeof host_b)) return rc;
  struct stat sa {}, sb {};
  if (::stat(host_a, &sa) != 0 || ::stat(host_b, &sb) != 0) return DOS_OK;
  *same = sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return DOS_OK;
}

// ---- handles ----------------------------------------------------------------

int dos_open(const char* path, unsigned mode, int* handle) {
  unsigned access = mode & 3;
  if (access == 3) return DOSERR_BAD_ACCESS_CODE;
  int rc = open_common(path, access, DOS_OPEN_EXISTING, 0, (mode & DOS_TEXT) != 0, handle);
  if (rc == DOS_OK) dos_state().handles[static_cast<size_t>(*handle)].written = false;
  return rc;
}

int dos_create(const char* path, unsigned attr, unsigned flags, int* handle) {
  if (attr & (DOS_ATTR_VOLUME | DOS_ATTR_DIRECTORY)) return DOSERR_ACCESS_DENIED;
  return open_common(path, DOS_READWRITE, DOS_OPEN_CREATE, attr, (flags & DOS_TEXT) != 0, handle);
}

int dos_create_new(const char* path, unsigned attr, unsigned flags, int* handle) {
  if (attr & (DOS_ATTR_VOLUME | DOS_ATTR_DIRECTORY)) return DOSERR_ACCESS_DENIED;
  return open_common(path, DOS_READWRITE, DOS_OPEN_CREATE_NEW, attr, (flags & DOS_TEXT) != 0, handle);
}

int dos_read(int handle, void* buf, size_t count, size_t* done) {
  *done = 0;
  DosHandle* h = handle_of(handle);
  if (!h) return DOSERR_BAD_HANDLE;
  if (h->access == DOS_WRITE) return DOSERR_ACCESS_DENIED;
  if (count == 0) return DOS_OK;
  if (h->drive < 0) {
    auto raw = [h](void* b, size_t c, size_t* n) { return dos_device_read(*h, b, c, n); };
    if (h->text) return text_read(*h, raw, static_cast<uint8_t*>(buf), count, done);
    return raw(buf, count, done);
  }
  Drive* dp = handle_drive(*h);
  if (!dp) return DOSERR_BAD_HANDLE;
  Drive& d = *dp;
  auto raw = [h, &d](void* b, size_t c, size_t* n) { return raw_read(*h, d, b, c, n); };
  if (h->text) return text_read(*h, raw, static_cast<uint8_t*>(buf), count, done);
  return raw(buf, count, done);
}

int dos_write(int handle, const void* buf, size_t count, size_t* done) {
  *done = 0;
  DosHandle* h = handle_of(handle);
  if (!h) return DOSERR_BAD_HANDLE;
  if (h->access == DOS_READ) return DOSERR_ACCESS_DENIED;
  if (h->drive < 0) {
    if (count == 0) return DOS_OK;
    auto raw = [h](const void* b, size_t c, size_t* n) { return dos_device_write(*h, b, c, n); };
    if (h->text) return text_write(raw, static_cast<const uint8_t*>(buf), count, done);
    return raw(buf, count, done);
  }
  Drive* dp = handle_drive(*h);
  if (!dp) return DOSERR_BAD_HANDLE;
  Drive& d = *dp;
  if (h->text) {
    if (int rc = drop_readahead(*h, d)) return rc;
    h->ctrl_z = false;
  }
  h->written = true;
  if (count == 0) {
    return dos_with_retry(h->drive, true, DOS_AREA_DATA, [&] { return d.ops->truncate(d, h->ref); });
  }
  auto raw = [h, &d](const void* b, size_t c, size_t* n) { return raw_write(*h, d, b, c, n); };
  if (h->text) return text_write(raw, static_cast<const uint8_t*>(buf), count, done);
  return raw(buf, count, done);
}

int dos_seek(int handle, int32_t offset, int origin, uint32_t* position) {
  DosHandle* h = handle_of(handle);
  if (!h) return DOSERR_BAD_HANDLE;
  if (origin < DOS_SEEK_SET || origin > DOS_SEEK_END) return DOSERR_BAD_FUNCTION;
  if (h->drive < 0) {
    if (position) *position = 0;
    return DOS_OK;
  }
  Drive* dp = handle_drive(*h);
  if (!dp) return DOSERR_BAD_HANDLE;
  Drive& d = *dp;
  int64_t off = offset;
  if (origin == DOS_SEEK_CUR) {
    uint64_t cur = 0;
    if (int rc = logical_position(*h, d, &cur)) return rc;
    off += static_cast<int64_t>(cur);
    origin = DOS_SEEK_SET;
  }
  if (origin == DOS_SEEK_SET && off < 0) return DOSERR_SEEK;
  h->rpos = h->rlen = 0;
  h->ctrl_z = false;
  uint64_t pos = 0;
  if (int rc = d.ops->seek(d, h->ref, off, origin, &pos)) return rc;
  if (pos > 0xFFFFFFFFu) return DOSERR_SEEK;
  if (position) *position = static_cast<uint32_t>(pos);
  return DOS_OK;
}

int dos_read_at(int handle, uint32_t offset, void* buf, size_t count, size_t* done) {
  *done = 0;
  DosHandle* h = handle_of(handle);
  if (!h) return DOSERR_BAD_HANDLE;
  if (h->drive >= 0 && !h->text && h->access != DOS_WRITE && count > 0 &&
      dos_state().drives[static_cast<size_t>(h->drive)].ops == &kHostDirOps) {
    Drive& d = dos_state().drives[static_cast<size_t>(h->drive)];
    return dos_with_retry(h->drive, false, DOS_AREA_DATA,
                          [&] { return hostdir_read_at(d, h->ref, offset, buf, count, done); });
  }
  if (offset > 0x7FFFFFFFu) return DOSERR_SEEK;
  if (int rc = dos_seek(handle, static_cast<int32_t>(offset), DOS_SEEK_SET, nullptr)) return rc;
  return dos_read(handle, buf, count, done);
}

int dos_write_at(int handle, uint32_t offset, const void* buf, size_t count, size_t* done) {
  *done = 0;
  DosHandle* h = handle_of(handle);
  if (!h) return DOSERR_BAD_HANDLE;
  if (h->drive >= 0 && !h->text && h->access != DOS_READ && count > 0 &&
      dos_state().drives[static_cast<size_t>(h->drive)].ops == &kHostDirOps) {
    Drive& d = dos_state().drives[static_cast<size_t>(h->drive)];
    h->written = true;
    size_t total = 0;
    int rc = dos_with_retry(h->drive, true, DOS_AREA_DATA, [&] {
      size_t n = 0;
      int r = hostdir_write_at(d, h->ref, offset + total, static_cast<const char*>(buf) + total, count - total, &n);
      total += n;
      return r;
    });
    *done = total;
    return rc;
  }
  if (offset > 0x7FFFFFFFu) return DOSERR_SEEK;
  if (int rc = dos_seek(handle, static_cast<int32_t>(offset), DOS_SEEK_SET, nullptr)) return rc;
  return dos_write(handle, buf, count, done);
}

int dos_lock(int handle, uint32_t offset, uint32_t count, bool lock) {
  DosHandle* h = handle_of(handle);
  if (!h) return DOSERR_BAD_HANDLE;
  if (h->drive < 0) return DOS_OK;
  Drive& d = dos_state().drives[static_cast<size_t>(h->drive)];
  if (d.ops != &kHostDirOps || h->ref.ops != &kHostDirOps) return DOS_OK;
  return hostdir_lock(d, h->ref, offset, count, lock);
}

int dos_commit(int handle) {
  DosHandle* h = handle_of(handle);
  if (!h) return DOSERR_BAD_HANDLE;
  if (h->drive < 0) return DOS_OK;
  Drive* dp = handle_drive(*h);
  if (!dp) return DOSERR_BAD_HANDLE;
  Drive& d = *dp;
  return dos_with_retry(h->drive, true, DOS_AREA_DATA, [&] { return d.ops->commit(d, h->ref); });
}

int dos_close(int handle) {
  DosHandle* h = handle_of(handle);
  if (!h) return DOSERR_BAD_HANDLE;
  int rc = DOS_OK;
  if (h->drive >= 0) {
    // A handle of a kind the drive no longer is still closes by its own kind.
    Drive& d = dos_state().drives[static_cast<size_t>(h->drive)];
    bool same = d.ops == h->ref.ops;
    rc = h->ref.ops->close(d, h->ref, h->written && same);
  } else {
    rc = dos_device_close(*h);
  }
  *h = DosHandle{};
  return rc;
}

int dos_get_ftime(int handle, uint16_t* time, uint16_t* date) {
  DosHandle* h = handle_of(handle);
  if (!h) return DOSERR_BAD_HANDLE;
  if (h->drive < 0) {
    dos_pack_time(static_cast<int64_t>(::time(nullptr)), time, date);
    return DOS_OK;
  }
  Drive* dp = handle_drive(*h);
  if (!dp) return DOSERR_BAD_HANDLE;
  return dp->ops->get_time(*dp, h->ref, time, date);
}

int dos_set_ftime(int handle, uint16_t time, uint16_t date) {
  DosHandle* h = handle_of(handle);
  if (!h) return DOSERR_BAD_HANDLE;
  if (h->drive < 0) return DOS_OK;
  Drive* dp = handle_drive(*h);
  if (!dp) return DOSERR_BAD_HANDLE;
  Drive& d = *dp;
  return dos_with_retry(h->drive, true, DOS_AREA_DIR, [&] { return d.ops->set_time(d, h->ref, time, date); });
}
