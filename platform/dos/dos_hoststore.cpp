// Host-side stores of the directory drive kind: attributes and labels.
#include "platform/dos/dos_hoststore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <set>
#include <string_view>
#include <sys/xattr.h>
#include <unordered_set>
#include <unistd.h>

#include "platform/dos/dos.h"
#include "platform/dos/dos_hostdir.h"
#include "platform/dos/dos_internal.h"

namespace {

constexpr const char* kXattr = "user.DOSATTRIB";
constexpr const char* kTimeXattr = "user.quarn.dostime";
constexpr size_t kNameStoreLimit = 16 << 20;

// Test switch of hostdir_force_attr_store.
struct StoreMode {
  bool force_store = false;
};

StoreMode& mode() {
  static StoreMode m;
  return m;
}

}  // namespace

bool is_store_name(std::string_view n) {
  return n == kAttrStore || n == kLabelStore || n == kNameStore || n == kTempStore;
}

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
  std::map<std::string, RawTime> times;
};

}  // namespace

bool read_file(const std::string& path, std::string* out, size_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out->append(buf, static_cast<size_t>(n));
    if (out->size() > limit) break;
  }
  ::close(fd);
  return true;
}

bool fd_host_path(int fd, std::string* out) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_nlink == 0) return false;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0 || target[0] != '/') return false;
  out->assign(target, static_cast<size_t>(n));
  return true;
}

// Writes a store file through a temporary file and a rename, so that a crash
// leaves the old or the new content, never half of it. A symbolic link planted
// under either name is replaced, never followed.
static int write_store(const std::string& dir, const char* name, const std::string& text) {
  std::string tmp = join(dir, kTempStore);
  ::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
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
  if (read_file(join(dir, kAttrStore), &text)) parse_attr_store(text, &s.entries, &s.times);
  return s;
}

namespace {

// The last attribute store read, kept while its file stays the same: a listing
// asks for every entry of one directory in turn.
struct AttrCache {
  std::string dir;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  AttrStore store;
};

AttrCache& attr_cache() {
  static auto* c = new AttrCache;  // never destroyed: reached from the clean-up at exit
  return *c;
}

// The directory of the living AttrStoreScope and what its lookup found.
struct ScopeState {
  bool active = false;
  std::string dir;
  const AttrStore* store = nullptr;
};

ScopeState& scope_state() {
  static auto* s = new ScopeState;  // never destroyed: reached from the clean-up at exit
  return *s;
}

const AttrStore* lookup_attr_store(const std::string& dir);

// The store of a directory, or null when it has none.
const AttrStore* cached_attr_store(const std::string& dir) {
  const ScopeState& sc = scope_state();
  if (sc.active && sc.dir == dir) return sc.store;
  return lookup_attr_store(dir);
}

const AttrStore* lookup_attr_store(const std::string& dir) {
  struct stat st;
  if (::lstat(join(dir, kAttrStore).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  AttrCache& c = attr_cache();
  ScopeState& sc = scope_state();
  if (sc.active && sc.dir != dir) sc.active = false;  // its store is about to be replaced
  if (c.dir != dir || c.dev != st.st_dev || c.ino != st.st_ino || c.size != st.st_size ||
      c.mtime.tv_sec != st.st_mtim.tv_sec || c.mtime.tv_nsec != st.st_mtim.tv_nsec) {
    c.dir = dir;
    c.dev = st.st_dev;
    c.ino = st.st_ino;
    c.size = st.st_size;
    c.mtime = st.st_mtim;
    c.store = load_attr_store(dir);
  }
  return &c.store;
}

}  // namespace

AttrStoreScope::AttrStoreScope(const std::string& dir) {
  ScopeState& sc = scope_state();
  sc.active = false;
  sc.store = lookup_attr_store(dir);
  sc.dir = dir;
  sc.active = true;
}

AttrStoreScope::~AttrStoreScope() { scope_state().active = false; }

namespace {

// "TTTT DDDD SECONDS.NANOSECONDS": the packed time and date in hex and the host
// mtime they were set with. Returns the characters used, 0 when it does not parse.
size_t parse_raw_time(std::string_view v, RawTime* out) {
  auto hex4 = [](std::string_view h, uint16_t* n) {
    if (h.size() < 4) return false;
    unsigned x = 0;
    for (char c : h.substr(0, 4)) {
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      x = x << 4 | static_cast<unsigned>(d);
    }
    *n = static_cast<uint16_t>(x);
    return true;
  };
  RawTime t;
  if (v.size() < 10 || !hex4(v, &t.time) || v[4] != ' ' || !hex4(v.substr(5), &t.date) || v[9] != ' ')
    return 0;
  size_t i = 10;
  bool neg = i < v.size() && v[i] == '-';
  if (neg) ++i;
  size_t start = i;
  int64_t sec = 0;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9' && i - start < 18) sec = sec * 10 + (v[i++] - '0');
  if (i == start || i >= v.size() || v[i] != '.') return 0;
  ++i;
  int32_t nsec = 0;
  for (int k = 0; k < 9; ++k, ++i) {
    if (i >= v.size() || v[i] < '0' || v[i] > '9') return 0;
    nsec = nsec * 10 + (v[i] - '0');
  }
  t.sec = neg ? -sec : sec;
  t.nsec = nsec;
  *out = t;
  return i;
}

std::string format_raw_time(const RawTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04X %04X %lld.%09d", t.time, t.date, static_cast<long long>(t.sec),
                static_cast<int>(t.nsec));
  return buf;
}

}  // namespace

void parse_attr_store(std::string_view text, std::map<std::string, unsigned>* entries,
                      std::map<std::string, RawTime>* times) {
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
    } else if (times && line.size() > 1 && line[0] == '@') {
      RawTime t;
      size_t used = parse_raw_time(line.substr(1), &t);
      if (used && 1 + used + 1 < line.size() && line[1 + used] == ' ') (*times)[std::string(line.substr(2 + used))] = t;
    }
    pos = end + 1;
  }
}

static int save_attr_store(const std::string& dir, const AttrStore& s) {
  attr_cache().dir.clear();
  scope_state().active = false;
  std::string text;
  for (const auto& [name, v] : s.entries) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", v & 0xFF);
    text += hex;
    text += name;
    text += '\n';
  }
  for (const auto& [name, t] : s.times) text += "@" + format_raw_time(t) + " " + name + "\n";
  if (s.entries.empty() && s.times.empty()) {
    if (::unlink(join(dir, kAttrStore).c_str()) != 0 && errno != ENOENT) return errno;
    return 0;
  }
  return write_store(dir, kAttrStore, text);
}

// Errors of an extended attribute that send it to the folder store instead: no
// user extended attributes here, or none that this user may write (a read-only
// file of an ordinary user).
static bool use_xattr_errno(int e) { return !(e == ENOTSUP || e == EOPNOTSUPP || e == EPERM || e == EACCES); }

// A name that can go into the folder store: one entry a line.
static bool storable(const std::string& host) { return base_of(host).find('\n') == std::string::npos; }

// Stored hidden/system/archive bits; false when none are stored. An entry of the
// folder store comes first: it is there because the extended attribute could not
// be written when the bits last changed.
bool stored_bits(const std::string& host, unsigned* bits) {
  if (const AttrStore* s = cached_attr_store(parent_of(host))) {
    auto it = s->entries.find(base_of(host));
    if (it != s->entries.end()) {
      *bits = it->second;
      return true;
    }
  }
  if (mode().force_store) return false;
  char buf[64];
  ssize_t n = ::getxattr(host.c_str(), kXattr, buf, sizeof buf - 1);
  if (n <= 0) return false;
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

static int store_bits_in_folder(const std::string& host, unsigned bits) {
  if (!storable(host)) return EACCES;
  std::string dir = parent_of(host);
  AttrStore s = load_attr_store(dir);
  s.entries[base_of(host)] = bits;
  return save_attr_store(dir, s);
}

// Stores hidden/system/archive (and the directory bit, as file servers do): in
// the folder store when it already holds the file, else in the extended
// attribute, else (none possible) in the folder store.
int store_bits(const std::string& host, unsigned bits) {
  const AttrStore* s = cached_attr_store(parent_of(host));
  bool in_folder = s && s->entries.count(base_of(host));
  if (!in_folder && !mode().force_store) {
    char buf[16];
    int len = std::snprintf(buf, sizeof buf, "0x%x", bits);
    if (::setxattr(host.c_str(), kXattr, buf, static_cast<size_t>(len), 0) == 0) return 0;
    if (use_xattr_errno(errno)) return errno;
  }
  return store_bits_in_folder(host, bits);
}

// Puts back the bits read before a change that could not be completed.
static void restore_bits(const std::string& host, bool had, unsigned old) {
  if (had) {
    store_bits(host, old);
    return;
  }
  ::removexattr(host.c_str(), kXattr);
  drop_store_entry(host);
}

// Drops a name from the per-directory store (after delete, before create).
void drop_store_entry(const std::string& host) {
  std::string dir = parent_of(host);
  struct stat st;
  if (::stat(join(dir, kAttrStore).c_str(), &st) != 0) return;
  AttrStore s = load_attr_store(dir);
  bool a = s.entries.erase(base_of(host)) > 0;
  bool t = s.times.erase(base_of(host)) > 0;
  if (a || t) save_attr_store(dir, s);
}

void move_store_entry(const std::string& from, const std::string& to) {
  std::string fdir = parent_of(from);
  struct stat st;
  if (::stat(join(fdir, kAttrStore).c_str(), &st) != 0) return;
  AttrStore s = load_attr_store(fdir);
  auto it = s.entries.find(base_of(from));
  auto tt = s.times.find(base_of(from));
  if (it == s.entries.end() && tt == s.times.end()) return;
  std::string tdir = parent_of(to);
  AttrStore t = tdir == fdir ? AttrStore{} : load_attr_store(tdir);
  AttrStore& target = tdir == fdir ? s : t;
  if (it != s.entries.end()) {
    unsigned v = it->second;
    s.entries.erase(it);
    if (storable(to)) target.entries[base_of(to)] = v;
  }
  if (tt != s.times.end()) {
    RawTime v = tt->second;
    s.times.erase(tt);
    if (storable(to)) target.times[base_of(to)] = v;
  }
  save_attr_store(fdir, s);
  if (tdir != fdir) save_attr_store(tdir, t);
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
  unsigned bits = attr & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE);
  if (S_ISDIR(st.st_mode)) {
    // On DOS a read-only directory still takes new files: the bit is only stored,
    // the host permission stays as it is.
    return store_bits(host, bits | DOS_ATTR_DIRECTORY | (attr & DOS_ATTR_READONLY));
  }
  mode_t mode = st.st_mode & 07777;
  mode_t want = (attr & DOS_ATTR_READONLY) ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
  if (want == mode) return store_bits(host, bits);
  // The permission and the stored bits change together or not at all. The
  // extended attribute of a file can be written while the file is writable, so
  // the bits go first when it becomes read-only and last when it stops being so;
  // a second step that fails takes the first back.
  unsigned old = 0;
  bool had = stored_bits(host, &old);
  if (want & S_IWUSR) {
    if (::chmod(host.c_str(), want) != 0) return errno;
    if (int e = store_bits(host, bits)) {
      ::chmod(host.c_str(), mode);
      return e;
    }
    return 0;
  }
  if (int e = store_bits(host, bits)) return e;
  if (::chmod(host.c_str(), want) != 0) {
    int e = errno;
    restore_bits(host, had, old);
    return e;
  }
  return 0;
}

// ---- times ------------------------------------------------------------------

namespace {

// The raw stamp stored for a file, folder store first (as for the bits); false
// when none. in_folder tells where it was found.
bool stored_time(const std::string& host, int fd, RawTime* out, bool* in_folder) {
  *in_folder = false;
  if (!host.empty() && storable(host)) {
    if (const AttrStore* s = cached_attr_store(parent_of(host))) {
      auto it = s->times.find(base_of(host));
      if (it != s->times.end()) {
        *out = it->second;
        *in_folder = true;
        return true;
      }
    }
  }
  if (mode().force_store) return false;
  char buf[64];
  ssize_t n = fd >= 0 ? ::fgetxattr(fd, kTimeXattr, buf, sizeof buf - 1)
                      : ::getxattr(host.c_str(), kTimeXattr, buf, sizeof buf - 1);
  if (n <= 0) return false;
  std::string_view v(buf, static_cast<size_t>(n));
  return parse_raw_time(v, out) == v.size();
}

int write_time_in_folder(const std::string& host, const RawTime* t) {
  if (host.empty() || !storable(host)) return EACCES;
  std::string dir = parent_of(host);
  AttrStore s = load_attr_store(dir);
  if (t) {
    s.times[base_of(host)] = *t;
  } else if (!s.times.erase(base_of(host))) {
    return 0;
  }
  return save_attr_store(dir, s);
}

// Stores a raw stamp (t) or removes it (null), where stored_time looks first.
int write_time(const std::string& host, int fd, const RawTime* t, bool in_folder) {
  if (!in_folder && !mode().force_store) {
    int rc = 0;
    if (t) {
      std::string v = format_raw_time(*t);
      rc = fd >= 0 ? ::fsetxattr(fd, kTimeXattr, v.data(), v.size(), 0)
                   : ::setxattr(host.c_str(), kTimeXattr, v.data(), v.size(), 0);
    } else {
      rc = fd >= 0 ? ::fremovexattr(fd, kTimeXattr) : ::removexattr(host.c_str(), kTimeXattr);
      if (rc != 0 && errno == ENODATA) return 0;
    }
    if (rc == 0) return 0;
    if (use_xattr_errno(errno)) return errno;
  }
  return write_time_in_folder(host, t);
}

}  // namespace

void file_time(const std::string& host, int fd, const struct stat& st, uint16_t* time, uint16_t* date) {
  RawTime t;
  bool in_folder = false;
  // A raw stamp goes with the whole-second mtime set for it: a file whose mtime
  // has nanoseconds was written since, and is not looked up.
  if (st.st_mtim.tv_nsec == 0 && stored_time(host, fd, &t, &in_folder) && t.sec == st.st_mtim.tv_sec &&
      t.nsec == 0) {
    *time = t.time;
    *date = t.date;
    return;
  }
  dos_pack_time(st.st_mtim.tv_sec, time, date);
}

int set_file_time(const std::string& host, int fd, uint16_t time, uint16_t date) {
  int64_t secs = dos_unpack_time(time, date);
  uint16_t t2 = 0, d2 = 0;
  dos_pack_time(secs, &t2, &d2);
  RawTime old;
  bool in_folder = false;
  bool had = stored_time(host, fd, &old, &in_folder);
  if (t2 != time || d2 != date) {
    // The host time cannot hold the stamp (a month 13, a second 60, a local time
    // the clock skips): it is kept as given, paired with the mtime set below.
    RawTime raw{time, date, secs, 0};
    if (int e = write_time(host, fd, &raw, in_folder)) return e;
  } else if (had && old.sec == secs && old.nsec == 0) {
    // An old stamp paired with the very mtime set now would come back.
    if (int e = write_time(host, fd, nullptr, in_folder)) return e;
  }
  timespec ts[2];
  ts[0].tv_sec = 0;
  ts[0].tv_nsec = UTIME_OMIT;
  ts[1].tv_sec = static_cast<time_t>(secs);
  ts[1].tv_nsec = 0;
  if (::futimens(fd, ts) != 0) return errno;
  return 0;
}

// ---- names ------------------------------------------------------------------

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool escaped_byte(unsigned char c) { return c < 0x20 || c == 0x7F || c == '%'; }

}  // namespace

void parse_name_store(std::string_view text, std::vector<NameEntry>* out) {
  out->clear();
  std::unordered_set<std::string> hosts, names;
  size_t pos = 0;
  for (;;) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) break;  // a line cut short is no line
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a store edited with CR LF
    size_t sp = line.find(' ');
    if (sp == 0 || sp == std::string_view::npos || sp > 12) continue;
    NameEntry e;
    std::snprintf(e.dos.data(), e.dos.size(), "%.*s", static_cast<int>(sp), line.data());
    bool ok = true;
    for (size_t i = sp + 1; i < line.size() && ok; ++i) {
      unsigned char c = static_cast<unsigned char>(line[i]);
      if (c == '%') {
        int hi = i + 2 < line.size() ? hex_digit(line[i + 1]) : -1;
        int lo = hi >= 0 ? hex_digit(line[i + 2]) : -1;
        ok = lo >= 0 && escaped_byte(static_cast<unsigned char>(hi << 4 | lo)) && (hi << 4 | lo) != 0;
        if (ok) e.host.push_back(static_cast<char>(hi << 4 | lo));
        i += 2;
      } else {
        ok = !escaped_byte(c) && c != '/';
        e.host.push_back(static_cast<char>(c));
      }
    }
    if (!ok || e.host.empty() || e.host == "." || e.host == ".." || !dos_name_fits(e.host, e.dos.data())) continue;
    if (hosts.count(e.host) || names.count(e.dos.data())) continue;
    hosts.insert(e.host);
    names.insert(e.dos.data());
    out->push_back(std::move(e));
  }
}

std::string format_name_store(const std::vector<NameEntry>& entries) {
  std::string text;
  for (const NameEntry& e : entries) {
    text += e.dos.data();
    text += ' ';
    for (char ch : e.host) {
      unsigned char c = static_cast<unsigned char>(ch);
      if (escaped_byte(c)) {
        char esc[4];
        std::snprintf(esc, sizeof esc, "%%%02X", c);
        text += esc;
      } else {
        text += ch;
      }
    }
    text += '\n';
  }
  return text;
}

bool load_name_store(const std::string& dir, std::vector<NameEntry>* out) {
  std::string text;
  out->clear();
  if (!read_file(join(dir, kNameStore), &text, kNameStoreLimit)) return false;
  parse_name_store(text, out);
  return true;
}

int save_name_store(const std::string& dir, const std::vector<NameEntry>& entries) {
  if (entries.empty()) {
    if (::unlink(join(dir, kNameStore).c_str()) != 0 && errno != ENOENT) return errno;
    return 0;
  }
  return write_store(dir, kNameStore, format_name_store(entries));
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
  // FORMAT could not make two disks within one hundredth of a second; the
  // program can label two folder drives that fast, and two disks with one serial
  // number would pass for one disk. A serial number given in this run is never
  // given again: the next free one up is taken instead.
  static std::set<uint32_t> given;
  uint32_t serial = ((hi & 0xFFFF) << 16) | (lo & 0xFFFF);
  while (!given.insert(serial).second) ++serial;
  return serial;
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
