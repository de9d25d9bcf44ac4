// Host-side stores of the directory drive kind: attributes and labels.
#include "platform/dos/dos_hoststore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/dos/dos.h"
#include "platform/dos/dos_hostdir.h"

namespace {

constexpr const char* kXattr = "user.DOSATTRIB";
constexpr size_t kStoreLimit = 1 << 20;

// Test switch of hostdir_force_attr_store.
struct StoreMode {
  bool force_store = false;
};

StoreMode& mode() {
  static StoreMode m;
  return m;
}

}  // namespace

bool is_store_name(std::string_view n) { return n == kAttrStore || n == kLabelStore || n == kTempStore; }

std::string join(const std::string& dir, std::string_view name) {
  std::string o = dir;
  if (o.empty() || o.back() != '/') o += '/';
  o.append(name);
  return o;
}

std::string parent_of(const std::string& host) {
  size_t s = host.rfind('/');
  return s == 0 ? "/" : host.substr(0, s);
}

std::string base_of(const std::string& host) { return host.substr(host.rfind('/') + 1); }

void hostdir_force_attr_store(bool on) { mode().force_store = on; }

namespace {

struct AttrStore {
  std::map<std::string, unsigned> entries;
};

}  // namespace

bool read_file(const std::string& path, std::string* out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out->append(buf, static_cast<size_t>(n));
    if (out->size() > kStoreLimit) break;
  }
  ::close(fd);
  return true;
}

// Writes a store file through a temporary file and a rename, so that a crash
// leaves the old or the new content, never half of it.
static int write_store(const std::string& dir, const char* name, const std::string& text) {
  std::string tmp = join(dir, kTempStore);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  size_t off = 0;
  while (off < text.size()) {
    ssize_t n = ::write(fd, text.data() + off, text.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return e;
    }
    off += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return e;
  }
  if (::rename(tmp.c_str(), join(dir, name).c_str()) != 0) return errno;
  return 0;
}

static AttrStore load_attr_store(const std::string& dir) {
  std::string text;
  AttrStore s;
  if (read_file(join(dir, kAttrStore), &text)) parse_attr_store(text, &s.entries);
  return s;
}

void parse_attr_store(std::string_view text, std::map<std::string, unsigned>* entries) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (line.size() > 3 && line[2] == ' ') {
      char hex[3] = {line[0], line[1], 0};
      char* stop = nullptr;
      unsigned long v = std::strtoul(hex, &stop, 16);
      if (stop == hex + 2) (*entries)[std::string(line.substr(3))] = static_cast<unsigned>(v) & 0xFF;
    }
    pos = end + 1;
  }
}

static int save_attr_store(const std::string& dir, const AttrStore& s) {
  std::string text;
  for (const auto& [name, v] : s.entries) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", v & 0xFF);
    text += hex;
    text += name;
    text += '\n';
  }
  if (s.entries.empty()) {
    if (::unlink(join(dir, kAttrStore).c_str()) != 0 && errno != ENOENT) return errno;
    return 0;
  }
  return write_store(dir, kAttrStore, text);
}

static bool use_xattr_errno(int e) { return !(e == ENOTSUP || e == EOPNOTSUPP || e == EPERM); }

// Stored hidden/system/archive bits; false when none are stored.
bool stored_bits(const std::string& host, unsigned* bits) {
  if (!mode().force_store) {
    char buf[64];
    ssize_t n = ::getxattr(host.c_str(), kXattr, buf, sizeof buf - 1);
    if (n > 0) {
      buf[n] = '\0';
      if (buf[0] == '0' && (buf[1] == 'x' || buf[1] == 'X')) {
        char* stop = nullptr;
        unsigned long v = std::strtoul(buf + 2, &stop, 16);
        if (stop != buf + 2) {
          *bits = static_cast<unsigned>(v);
          return true;
        }
      }
      return false;
    }
    if (n < 0 && use_xattr_errno(errno)) return false;
  }
  AttrStore s = load_attr_store(parent_of(host));
  auto it = s.entries.find(base_of(host));
  if (it == s.entries.end()) return false;
  *bits = it->second;
  return true;
}

// Stores hidden/system/archive (and the directory bit, as file servers do).
int store_bits(const std::string& host, unsigned bits) {
  if (!mode().force_store) {
    char buf[16];
    int len = std::snprintf(buf, sizeof buf, "0x%x", bits);
    if (::setxattr(host.c_str(), kXattr, buf, static_cast<size_t>(len), 0) == 0) return 0;
    if (use_xattr_errno(errno)) return errno;
  }
  std::string dir = parent_of(host);
  if (base_of(host).find('\n') != std::string::npos) return EACCES;  // not storable one per line
  AttrStore s = load_attr_store(dir);
  s.entries[base_of(host)] = bits;
  return save_attr_store(dir, s);
}

// Drops a name from the per-directory store (after delete, before create).
void drop_store_entry(const std::string& host) {
  std::string dir = parent_of(host);
  struct stat st;
  if (::stat(join(dir, kAttrStore).c_str(), &st) != 0) return;
  AttrStore s = load_attr_store(dir);
  if (s.entries.erase(base_of(host))) save_attr_store(dir, s);
}

void move_store_entry(const std::string& from, const std::string& to) {
  std::string fdir = parent_of(from);
  struct stat st;
  if (::stat(join(fdir, kAttrStore).c_str(), &st) != 0) return;
  AttrStore s = load_attr_store(fdir);
  auto it = s.entries.find(base_of(from));
  if (it == s.entries.end()) return;
  unsigned v = it->second;
  s.entries.erase(it);
  save_attr_store(fdir, s);
  std::string tdir = parent_of(to);
  AttrStore t = tdir == fdir ? s : load_attr_store(tdir);
  t.entries[base_of(to)] = v;
  save_attr_store(tdir, t);
}

unsigned attr_of(const std::string& host, const struct stat& st) {
  unsigned bits = 0;
  bool dir = S_ISDIR(st.st_mode);
  if (!stored_bits(host, &bits)) {
    bits = dir ? 0u : static_cast<unsigned>(DOS_ATTR_ARCHIVE);
    if (base_of(host)[0] == '.') bits |= DOS_ATTR_HIDDEN;
  }
  unsigned a = bits & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE);
  if (dir) a |= DOS_ATTR_DIRECTORY | (bits & DOS_ATTR_READONLY);
  if (!(st.st_mode & S_IWUSR)) a |= DOS_ATTR_READONLY;
  return a;
}

int set_attr_host(const std::string& host, unsigned attr) {
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return errno;
  bool dir = S_ISDIR(st.st_mode);
  unsigned bits = attr & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE);
  if (dir) {
    // On DOS a read-only directory still takes new files: the bit is only stored,
    // the host permission stays as it is.
    bits |= DOS_ATTR_DIRECTORY | (attr & DOS_ATTR_READONLY);
  } else {
    mode_t mode = st.st_mode & 07777;
    mode_t want = (attr & DOS_ATTR_READONLY) ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
    if (want != mode && ::chmod(host.c_str(), want) != 0) return errno;
  }
  return store_bits(host, bits);
}

LabelStore load_label(const std::string& root) {
  std::string text;
  if (!read_file(join(root, kLabelStore), &text)) return LabelStore{};
  return parse_label_store(text);
}

LabelStore parse_label_store(std::string_view text) {
  LabelStore s;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a store edited with CR LF
    if (line.substr(0, 6) == "label=") {
      // Labels are 11 blank-padded characters; a short one written by hand is
      // padded, and a blank one (or one holding control bytes) is no label.
      char padded[12];
      std::string_view v = line.substr(6, 11);
      std::snprintf(padded, sizeof padded, "%-11.*s", static_cast<int>(v.size()), v.data());
      bool blank = v.find_first_not_of(' ') == std::string_view::npos;
      bool control = false;
      for (char c : v) control = control || static_cast<unsigned char>(c) < 0x20;
      s.label = blank || control ? std::string() : std::string(padded, 11);
    } else if (line.substr(0, 7) == "serial=") {
      char buf[9] = {};
      std::string_view v = line.substr(7, 8);
      std::memcpy(buf, v.data(), v.size());
      char* stop = nullptr;
      unsigned long n = std::strtoul(buf, &stop, 16);
      if (v.size() == 8 && stop == buf + 8) {
        s.serial = static_cast<uint32_t>(n);
        s.has_serial = true;
      }
    }
    pos = end + 1;
  }
  return s;
}

uint32_t new_serial() {
  timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  ::localtime_r(&ts.tv_sec, &tm);
  unsigned hundredths = static_cast<unsigned>(ts.tv_nsec / 10000000);
  uint32_t lo = ((static_cast<uint32_t>(tm.tm_mon + 1) << 8) | static_cast<uint32_t>(tm.tm_mday)) +
                ((static_cast<uint32_t>(tm.tm_sec) << 8) | hundredths);
  uint32_t hi = ((static_cast<uint32_t>(tm.tm_hour) << 8) | static_cast<uint32_t>(tm.tm_min)) +
                static_cast<uint32_t>(tm.tm_year + 1900);
  return ((hi & 0xFFFF) << 16) | (lo & 0xFFFF);
}

int save_label(const std::string& root, const LabelStore& s) {
  std::string text;
  if (!s.label.empty()) text += "label=" + s.label + "\n";
  if (s.has_serial) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "serial=%08X\n", s.serial);
    text += buf;
  }
  return write_store(root, kLabelStore, text);
}
