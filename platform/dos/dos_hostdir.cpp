// The directory drive kind: DOS calls served from a host directory tree.
#include "platform/dos/dos_hostdir.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_hoststore.h"
#include "platform/dos/dos_internal.h"

namespace {

constexpr size_t kCacheLimit = 64;

// ---- name maps --------------------------------------------------------------

struct DirMap {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{}, ctime{};
  bool stale = false;             // the program changed the directory since
  std::vector<std::string> host;  // sorted
  std::vector<DosName> dos;
  std::vector<bool> link;         // the entry is a symbolic link
  std::unordered_map<std::string, size_t> index;  // DOS name -> position
};

// The name maps and name books are never destroyed: the tables' clean-up at
// program exit still deletes and closes files through this drive kind after the
// program's other statics are gone.
std::map<std::string, std::unique_ptr<DirMap>>& cache() {
  static auto* c = new std::map<std::string, std::unique_ptr<DirMap>>;
  return *c;
}

// The names a directory's files were given in this run, kept (unlike the name
// maps) for as long as the program runs: the names the store records, the names
// of files that are gone (no new file takes them), and whether the store on disk
// lags behind.
struct NameBook {
  dev_t dev = 0;
  ino_t ino = 0;
  std::unordered_map<std::string, DosName> given;  // host name -> DOS name, as the store records them
  std::unordered_set<std::string> retired;         // aliases of files that are gone
  bool dirty = false;
};

std::map<std::string, NameBook>& books() {
  static auto* b = new std::map<std::string, NameBook>;
  return *b;
}

void forget(const std::string& hostdir) {
  auto it = cache().find(hostdir);
  if (it != cache().end()) it->second->stale = true;  // kept: the next map keeps its names
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool under(const std::string& path, const std::string& dir) {
  return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/');
}

// A directory renamed by the program takes its books and those below it along.
void move_books(const std::string& from, const std::string& to) {
  auto& b = books();
  std::vector<std::pair<std::string, NameBook>> moved;
  for (auto it = b.lower_bound(from); it != b.end() && it->first.compare(0, from.size(), from) == 0;) {
    if (!under(it->first, from)) {
      ++it;
      continue;
    }
    moved.emplace_back(to + it->first.substr(from.size()), std::move(it->second));
    it = b.erase(it);
  }
  for (auto& [k, v] : moved) b[k] = std::move(v);
}

void drop_books(const std::string& dir) {
  auto& b = books();
  for (auto it = b.lower_bound(dir); it != b.end() && it->first.compare(0, dir.size(), dir) == 0;) {
    it = under(it->first, dir) ? b.erase(it) : std::next(it);
  }
}

// A file or directory the program made keeps the name it was given, an alias of
// a file that is gone or not.
void note_made(const std::string& host) {
  auto it = books().find(parent_of(host));
  if (it == books().end()) return;
  DosName self{};
  std::snprintf(self.data(), self.size(), "%s", ascii_upper(base_of(host)).c_str());
  it->second.retired.erase(self.data());
  it->second.given[base_of(host)] = self;
}

// The book of a directory, read from its name store the first time it is used
// in this run (or when another directory took the path).
NameBook& book_of(const std::string& hostdir, const struct stat& st) {
  auto [it, fresh] = books().try_emplace(hostdir);
  NameBook& b = it->second;
  if (fresh || b.dev != st.st_dev || b.ino != st.st_ino) {
    b = NameBook{};
    b.dev = st.st_dev;
    b.ino = st.st_ino;
    std::vector<NameEntry> stored;
    load_name_store(hostdir, &stored);
    for (NameEntry& e : stored) b.given.emplace(std::move(e.host), e.dos);
  }
  return b;
}

// Writes the book's names to the directory's store when they changed. A store
// that cannot be written leaves the names in memory only (a read-only folder).
void save_book(const std::string& hostdir, NameBook& b) {
  if (!b.dirty) return;
  b.dirty = false;
  std::vector<NameEntry> entries;
  entries.reserve(b.given.size());
  for (const auto& [host, dos] : b.given) entries.push_back(NameEntry{dos, host});
  std::sort(entries.begin(), entries.end(), [](const NameEntry& x, const NameEntry& y) { return x.host < y.host; });
  save_name_store(hostdir, entries);
}

// Gives the names of a freshly read directory: what the last map of this run
// showed first, then what the book records, then the rules of a first listing.
// Aliases of files that are gone are retired; the book records every name that
// is not its host name's own upper-cased self, and both members of a pair of
// names that differ only in case.
void give_names(DirMap& m, const DirMap* last, NameBook& b) {
  size_t n = m.host.size();
  std::vector<DosNameWish> wishes(n);
  std::unordered_set<std::string> present(m.host.begin(), m.host.end());
  if (last) {
    for (size_t i = 0; i < last->host.size(); ++i) {
      if (present.count(last->host[i])) continue;
      if (ascii_upper(last->host[i]) != last->dos[i].data()) b.retired.insert(last->dos[i].data());
    }
  }
  for (auto it = b.given.begin(); it != b.given.end();) {
    if (present.count(it->first)) {
      ++it;
      continue;
    }
    if (ascii_upper(it->first) != it->second.data()) b.retired.insert(it->second.data());
    it = b.given.erase(it);  // the store keeps the line until it is next written
  }
  size_t j = 0;
  for (size_t i = 0; i < n; ++i) {
    if (last) {
      while (j < last->host.size() && last->host[j] < m.host[i]) ++j;
      if (j < last->host.size() && last->host[j] == m.host[i]) {
        wishes[i] = DosNameWish{last->dos[j], 0};
        continue;
      }
    }
    auto g = b.given.find(m.host[i]);
    if (g != b.given.end()) wishes[i] = DosNameWish{g->second, 1};
  }
  dos_assign_names(m.host, wishes, b.retired, &m.dos);
  std::unordered_map<std::string, int> twins;
  for (const std::string& h : m.host) {
    if (dos_host_name_is_83(h)) ++twins[ascii_upper(h)];
  }
  for (size_t i = 0; i < n; ++i) {
    std::string up = ascii_upper(m.host[i]);
    auto t = twins.find(up);
    bool record = up != m.dos[i].data() || (t != twins.end() && t->second > 1);
    auto g = b.given.find(m.host[i]);
    if (record) {
      if (g == b.given.end() || std::strcmp(g->second.data(), m.dos[i].data()) != 0) {
        b.given[m.host[i]] = m.dos[i];
        b.dirty = true;
      }
    } else if (g != b.given.end()) {
      b.given.erase(g);  // its own name: nothing to record
    }
  }
}

// The name map of a host directory; null with errno set when it cannot be read.
// With persist, names given anew are written to the directory's name store (a
// search passes it: the names a program can keep are those a search showed it).
const DirMap* dir_map(const std::string& hostdir, bool persist) {
  struct stat st;
  if (::stat(hostdir.c_str(), &st) != 0) return nullptr;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return nullptr;
  }
  auto& c = cache();
  auto it = c.find(hostdir);
  std::unique_ptr<DirMap> last;
  if (it != c.end()) {
    DirMap& m = *it->second;
    bool same_dir = m.dev == st.st_dev && m.ino == st.st_ino;
    if (same_dir && !m.stale && same_time(m.mtime, st.st_mtim) && same_time(m.ctime, st.st_ctim)) {
      if (persist) {
        auto b = books().find(hostdir);
        if (b != books().end()) save_book(hostdir, b->second);
      }
      return &m;
    }
    if (same_dir) last = std::move(it->second);
    c.erase(it);
  }
  DIR* dir = ::opendir(hostdir.c_str());
  if (!dir) return nullptr;
  auto m = std::make_unique<DirMap>();
  m->dev = st.st_dev;
  m->ino = st.st_ino;
  m->mtime = st.st_mtim;
  m->ctime = st.st_ctim;
  std::vector<std::pair<std::string, bool>> found;
  while (dirent* e = ::readdir(dir)) {
    std::string_view n = e->d_name;
    if (n == "." || n == ".." || is_store_name(n)) continue;
    unsigned char type = e->d_type;
    bool is_link = type == DT_LNK;
    if (type == DT_UNKNOWN) {
      struct stat ls;
      if (::fstatat(dirfd(dir), e->d_name, &ls, AT_SYMLINK_NOFOLLOW) != 0) continue;
      is_link = S_ISLNK(ls.st_mode);
      type = S_ISDIR(ls.st_mode) ? DT_DIR : S_ISREG(ls.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (is_link) {
      struct stat es;
      if (::fstatat(dirfd(dir), e->d_name, &es, 0) != 0) continue;  // a broken link
      type = S_ISDIR(es.st_mode) ? DT_DIR : S_ISREG(es.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type != DT_DIR && type != DT_REG) continue;  // devices, pipes, sockets stay invisible
    found.emplace_back(n, is_link);
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end());
  for (auto& [name, is_link] : found) {
    m->host.push_back(std::move(name));
    m->link.push_back(is_link);
  }
  NameBook& b = book_of(hostdir, st);
  give_names(*m, last.get(), b);
  if (persist) save_book(hostdir, b);
  for (size_t i = 0; i < m->dos.size(); ++i) m->index.emplace(m->dos[i].data(), i);
  if (c.size() >= kCacheLimit) {
    c.clear();
    // Books that hold nothing go with the maps; the others stay for the run.
    for (auto bk = books().begin(); bk != books().end();) {
      const NameBook& nb = bk->second;
      bk = nb.given.empty() && nb.retired.empty() && !nb.dirty && bk->first != hostdir ? books().erase(bk) : std::next(bk);
    }
  }
  const DirMap* out = m.get();
  c.emplace(hostdir, std::move(m));
  return out;
}

// The host directories a DOS path passes through, from the drive's root, for
// the check of symbolic links met on the way: a link is followed only to a place
// inside the drive's folder, and never to a directory the path already passes
// through (a link to "." or to a parent would make an endless tree).
struct LinkGuard {
  std::vector<std::string> dirs;  // host paths, the root first
  std::vector<std::string> real;  // their real paths, made when a link is met

  bool allows(const std::string& link) {
    char buf[PATH_MAX];
    while (real.size() < dirs.size()) {
      if (!::realpath(dirs[real.size()].c_str(), buf)) return false;
      real.emplace_back(buf);
    }
    if (real.empty() || !::realpath(link.c_str(), buf)) return false;
    std::string target = buf;
    const std::string& root = real.front();
    if (root != "/" && !under(target, root)) return false;
    struct stat st;
    if (::stat(target.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) {
      for (const std::string& r : real) {
        if (r == target) return false;
      }
    }
    return true;
  }
};

// Resolves a drive-relative DOS path. On success *host is the host path and
// *exists tells whether the last component exists; when it does not, *host ends
// in the component as given. A symbolic link the guard refuses counts as absent.
// guard (may be null) gets the directories the path passes through. Errors:
// DOSERR_PATH_NOT_FOUND for a missing or non-directory intermediate component,
// DOSERR_NOT_READY when the root is gone.
int resolve(Drive& d, const std::string& path, std::string* host, bool* exists, LinkGuard* guard = nullptr) {
  LinkGuard own;
  LinkGuard& g = guard ? *guard : own;
  g = LinkGuard{};
  std::string cur = d.config.host;
  g.dirs.push_back(cur);
  *exists = true;
  size_t pos = 1;
  while (pos < path.size()) {
    size_t end = path.find('\\', pos);
    bool last = end == std::string::npos;
    if (last) end = path.size();
    std::string comp = path.substr(pos, end - pos);
    const DirMap* m = dir_map(cur, false);  // names are stored when a search shows them
    if (!m) {
      if (cur == d.config.host) return DOSERR_NOT_READY;
      return DOSERR_PATH_NOT_FOUND;
    }
    auto it = m->index.find(ascii_upper(comp));
    bool found = it != m->index.end();
    if (found && m->link[it->second] && !g.allows(join(cur, m->host[it->second]))) found = false;
    if (!found) {
      if (!last) return DOSERR_PATH_NOT_FOUND;
      *exists = false;
      *host = join(cur, comp);
      return DOS_OK;
    }
    cur = join(cur, m->host[it->second]);
    if (!last) g.dirs.push_back(cur);
    pos = end + 1;
  }
  *host = cur;
  return DOS_OK;
}

DosEntry entry_of(const DosName& name, const std::string& host, const struct stat& st) {
  DosEntry e;
  e.name = name;
  e.attr = static_cast<uint8_t>(attr_of(host, st));
  e.size = S_ISDIR(st.st_mode) ? 0 : (st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size));
  file_time(host, -1, st, &e.time, &e.date);
  return e;
}

int io_error(int e, int fault) { return e == EIO ? fault : dos_from_errno(e, DOSERR_FILE_NOT_FOUND); }

// ---- space ------------------------------------------------------------------
//
// A drive with a declared capacity counts its space as a FAT disk does: every
// file takes its size rounded up to whole clusters; a subdirectory takes the
// clusters its entries fill, 32 bytes an entry with "." and ".." counted, at
// least one; the root directory lives in its own fixed area (on a floppy a fixed
// number of entries, the volume label being one of them).

constexpr uint64_t kDirEntryBytes = 32;

uint64_t dir_clusters(uint64_t entries, uint64_t cluster) {
  uint64_t bytes = (entries + 2) * kDirEntryBytes;
  return std::max<uint64_t>(1, (bytes + cluster - 1) / cluster);
}

struct Walk {
  uint64_t cluster = 512;
  uint64_t used = 0;
  std::unordered_set<uint64_t> seen;
};

// Adds the space of the entries of dir (and of its subdirectories, each with the
// clusters of its own entries) to w.used; returns the number of entries.
uint64_t walk_used(Walk& w, const std::string& dir, int depth) {
  if (depth > 64) return 0;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  uint64_t entries = 0;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == ".." || is_store_name(n)) continue;
    // Symbolic links take no clusters and are not followed: what they name is
    // counted where it lies, when that is inside the drive.
    struct stat st;
    if (::fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode)) {
      ++entries;
      w.used += (static_cast<uint64_t>(st.st_size) + w.cluster - 1) / w.cluster * w.cluster;
    } else if (S_ISDIR(st.st_mode)) {
      ++entries;
      uint64_t key = (static_cast<uint64_t>(st.st_dev) << 40) ^ st.st_ino;
      if (!w.seen.insert(key).second) continue;
      uint64_t inside = walk_used(w, join(dir, n), depth + 1);
      w.used += dir_clusters(inside, w.cluster) * w.cluster;
    }
  }
  ::closedir(d);
  return entries;
}

uint64_t declared_free(Drive& d) {
  Walk w;
  w.cluster = d.config.cluster;
  walk_used(w, d.config.host, 0);
  uint64_t total = static_cast<uint64_t>(d.config.capacity) / d.config.cluster * d.config.cluster;
  return w.used >= total ? 0 : total - w.used;
}

// Checks that the host directory dir can take one more entry, and that the disk
// has new_clusters more for it (a new subdirectory's own cluster). A floppy's
// full root, or a subdirectory that must grow by a cluster the disk lacks,
// refuses with DOSERR_ACCESS_DENIED, the error DOS gives a create or mkdir there.
int room_for_entry(Drive& d, const std::string& dir, uint64_t new_clusters) {
  bool root = dir == d.config.host;
  if (root && d.config.root_entries == 0 && d.config.capacity == 0) return DOS_OK;
  if (!root && d.config.capacity == 0) return DOS_OK;
  const DirMap* m = dir_map(dir, false);
  if (!m) return dos_from_errno(errno, DOSERR_PATH_NOT_FOUND);
  uint64_t entries = m->host.size();
  if (root && d.config.root_entries != 0) {
    if (!load_label(d.config.host).label.empty()) ++entries;
    if (entries >= d.config.root_entries) return DOSERR_ACCESS_DENIED;
  }
  if (d.config.capacity == 0) return DOS_OK;
  uint64_t c = d.config.cluster;
  uint64_t need = new_clusters;
  if (!root && dir_clusters(entries + 1, c) > dir_clusters(entries, c)) ++need;
  if (need > 0 && declared_free(d) / c < need) return DOSERR_ACCESS_DENIED;
  return DOS_OK;
}

// ---- operations -------------------------------------------------------------

int op_ready(Drive& d) {
  struct stat st;
  if (::stat(d.config.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DOSERR_NOT_READY;
  return DOS_OK;
}

int op_open(Drive& d, const std::string& path, unsigned access, int disposition, unsigned attr,
            DosFileRef* f) {
  if (path == "\\") return DOSERR_ACCESS_DENIED;
  std::string host;
  bool exists = false;
  if (int rc = resolve(d, path, &host, &exists)) return rc;
  struct stat st{};
  if (exists) {
    if (::stat(host.c_str(), &st) != 0) return dos_from_errno(errno, DOSERR_FILE_NOT_FOUND);
    if (S_ISDIR(st.st_mode)) return DOSERR_ACCESS_DENIED;
  }
  if (disposition == DOS_OPEN_EXISTING) {
    if (!exists) return DOSERR_FILE_NOT_FOUND;
    if (access != DOS_READ && !(st.st_mode & S_IWUSR)) return DOSERR_ACCESS_DENIED;
    int flags = (access == DOS_READ ? O_RDONLY : access == DOS_WRITE ? O_WRONLY : O_RDWR) | O_CLOEXEC;
    int fd = ::open(host.c_str(), flags);
    if (fd < 0) return dos_from_errno(errno, DOSERR_FILE_NOT_FOUND);
    f->fd = fd;
    return DOS_OK;
  }
  if (exists && disposition == DOS_OPEN_CREATE_NEW) return DOSERR_FILE_EXISTS;
  if (d.config.readonly) return DOSERR_WRITE_PROTECT;
  if (exists && !(st.st_mode & S_IWUSR)) return DOSERR_ACCESS_DENIED;
  if (!exists) {
    if (int rc = room_for_entry(d, parent_of(host), 0)) return rc;
  }
  int fd = exists ? ::open(host.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC)
                  : ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? DOSERR_FILE_EXISTS : dos_from_errno(errno, DOSERR_PATH_NOT_FOUND);
  if (!exists) {
    forget(parent_of(host));
    note_made(host);
    drop_store_entry(host);
  }
  unsigned keep = attr & (DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM);
  if (keep || exists) set_attr_host(host, keep | DOS_ATTR_ARCHIVE);
  f->fd = fd;
  return DOS_OK;
}

int op_read(Drive&, DosFileRef& f, void* buf, size_t count, size_t* done) {
  for (;;) {
    ssize_t n = ::read(f.fd, buf, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return io_error(errno, DOSERR_READ_FAULT);
    *done = static_cast<size_t>(n);
    return DOS_OK;
  }
}

// Writes count bytes at pos (-1: at the handle's position, moving it), as many as
// a declared capacity leaves room for.
int write_at(Drive& d, DosFileRef& f, int64_t at, const void* buf, size_t count, size_t* done) {
  *done = 0;
  if (d.config.readonly) return DOSERR_WRITE_PROTECT;
  size_t allowed = count;
  if (d.config.capacity != 0 && count > 0) {
    struct stat st;
    off_t pos = at >= 0 ? static_cast<off_t>(at) : ::lseek(f.fd, 0, SEEK_CUR);
    if (::fstat(f.fd, &st) != 0 || pos < 0) return io_error(errno, DOSERR_WRITE_FAULT);
    uint64_t c = d.config.cluster;
    uint64_t size = static_cast<uint64_t>(st.st_size);
    uint64_t now = (size + c - 1) / c * c;
    uint64_t end = static_cast<uint64_t>(pos) + count;
    uint64_t want = (std::max(size, end) + c - 1) / c * c;
    if (want > now) {
      uint64_t limit = now + declared_free(d) / c * c;  // the file may grow up to here
      if (want > limit) allowed = limit > static_cast<uint64_t>(pos) ? static_cast<size_t>(limit - pos) : 0;
    }
  }
  const char* p = static_cast<const char*>(buf);
  while (*done < allowed) {
    ssize_t n = at >= 0 ? ::pwrite(f.fd, p + *done, allowed - *done, static_cast<off_t>(at) + static_cast<off_t>(*done))
                        : ::write(f.fd, p + *done, allowed - *done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (errno == ENOSPC || errno == EDQUOT) return DOSERR_DISK_FULL;
      if (errno == EROFS) return DOSERR_WRITE_PROTECT;
      return io_error(errno, DOSERR_WRITE_FAULT);
    }
    *done += static_cast<size_t>(n);
  }
  return allowed < count ? DOSERR_DISK_FULL : DOS_OK;
}

int op_write(Drive& d, DosFileRef& f, const void* buf, size_t count, size_t* done) {
  return write_at(d, f, -1, buf, count, done);
}

int op_seek(Drive&, DosFileRef& f, int64_t offset, int origin, uint64_t* position) {
  int wh = origin == DOS_SEEK_SET ? SEEK_SET : origin == DOS_SEEK_CUR ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(f.fd, static_cast<off_t>(offset), wh);
  if (r < 0) return errno == EINVAL ? static_cast<int>(DOSERR_SEEK) : dos_from_errno(errno, DOSERR_FILE_NOT_FOUND);
  *position = static_cast<uint64_t>(r);
  return DOS_OK;
}

int op_truncate(Drive& d, DosFileRef& f) {
  if (d.config.readonly) return DOSERR_WRITE_PROTECT;
  off_t pos = ::lseek(f.fd, 0, SEEK_CUR);
  struct stat st;
  if (d.config.capacity != 0 && pos >= 0 && ::fstat(f.fd, &st) == 0 && pos > st.st_size) {
    // Growing a file this way takes clusters too.
    uint64_t c = d.config.cluster;
    uint64_t now = (static_cast<uint64_t>(st.st_size) + c - 1) / c * c;
    uint64_t want = (static_cast<uint64_t>(pos) + c - 1) / c * c;
    if (want - now > declared_free(d)) return DOSERR_DISK_FULL;
  }
  if (pos < 0 || ::ftruncate(f.fd, pos) != 0) return errno == EROFS ? DOSERR_WRITE_PROTECT : io_error(errno, DOSERR_WRITE_FAULT);
  return DOS_OK;
}

int op_commit(Drive&, DosFileRef& f) {
  if (::fsync(f.fd) != 0 && errno != EINVAL && errno != EROFS) return io_error(errno, DOSERR_WRITE_FAULT);
  return DOS_OK;
}

int op_close(Drive&, DosFileRef& f, bool written) {
  if (written) {
    // A written file gets its archive bit, as DOS sets it.
    std::string target;
    unsigned bits = 0;
    if (fd_host_path(f.fd, &target) && stored_bits(target, &bits) && !(bits & DOS_ATTR_ARCHIVE))
      store_bits(target, bits | DOS_ATTR_ARCHIVE);
  }
  int rc = ::close(f.fd);
  f.fd = -1;
  return rc != 0 && errno == EIO ? DOSERR_WRITE_FAULT : DOS_OK;
}

int op_get_time(Drive&, DosFileRef& f, uint16_t* time, uint16_t* date) {
  struct stat st;
  if (::fstat(f.fd, &st) != 0) return io_error(errno, DOSERR_GENERAL_FAILURE);
  std::string host;
  fd_host_path(f.fd, &host);
  file_time(host, f.fd, st, time, date);
  return DOS_OK;
}

int op_set_time(Drive& d, DosFileRef& f, uint16_t time, uint16_t date) {
  if (d.config.readonly) return DOSERR_WRITE_PROTECT;
  std::string host;
  fd_host_path(f.fd, &host);
  if (int e = set_file_time(host, f.fd, time, date)) return dos_from_errno(e, DOSERR_FILE_NOT_FOUND);
  return DOS_OK;
}

int op_list(Drive& d, const std::string& dir, std::vector<DosEntry>* out) {
  out->clear();
  std::string host;
  bool exists = false;
  LinkGuard guard;
  if (int rc = resolve(d, dir, &host, &exists, &guard)) return rc;
  if (!exists) return DOSERR_PATH_NOT_FOUND;
  const DirMap* m = dir_map(host, !d.config.readonly);
  if (!m) return errno == ENOENT && host == d.config.host ? DOSERR_NOT_READY : DOSERR_PATH_NOT_FOUND;
  std::vector<std::string> names = m->host;  // the map may be dropped by later lookups
  std::vector<DosName> dos = m->dos;
  std::vector<bool> links = m->link;
  if (dir != "\\") guard.dirs.push_back(host);
  if (dir != "\\") {
    struct stat st;
    for (const char* dot : {".", ".."}) {
      std::string h = std::string(dot) == "." ? host : parent_of(host);
      if (::stat(h.c_str(), &st) != 0) continue;
      DosName n{};
      std::snprintf(n.data(), n.size(), "%s", dot);
      DosEntry e = entry_of(n, host, st);
      e.attr = DOS_ATTR_DIRECTORY;
      out->push_back(e);
    }
  }
  AttrStoreScope scope(host);
  for (size_t i = 0; i < names.size(); ++i) {
    std::string h = join(host, names[i]);
    if (links[i] && !guard.allows(h)) continue;  // out of the drive, or back up the path
    struct stat st;
    if (::stat(h.c_str(), &st) != 0) continue;
    out->push_back(entry_of(dos[i], h, st));
  }
  return DOS_OK;
}

int op_stat(Drive& d, const std::string& path, DosEntry* out) {
  std::string host;
  bool exists = false;
  if (int rc = resolve(d, path, &host, &exists)) return rc;
  if (!exists) return DOSERR_FILE_NOT_FOUND;
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return dos_from_errno(errno, DOSERR_FILE_NOT_FOUND);
  DosName n{};
  std::string dir, name;
  dos_split(path, &dir, &name);
  std::snprintf(n.data(), n.size(), "%s", ascii_upper(name).c_str());
  *out = entry_of(n, host, st);
  if (path == "\\") out->attr = DOS_ATTR_DIRECTORY;
  return DOS_OK;
}

int op_remove(Drive& d, const std::string& path) {
  std::string host;
  bool exists = false;
  if (int rc = resolve(d, path, &host, &exists)) return rc;
  if (!exists) return DOSERR_FILE_NOT_FOUND;
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return dos_from_errno(errno, DOSERR_FILE_NOT_FOUND);
  if (S_ISDIR(st.st_mode)) return DOSERR_ACCESS_DENIED;
  if (d.config.readonly) return DOSERR_WRITE_PROTECT;
  if (!(st.st_mode & S_IWUSR)) return DOSERR_ACCESS_DENIED;
  if (::unlink(host.c_str()) != 0) return dos_from_errno(errno, DOSERR_FILE_NOT_FOUND);
  forget(parent_of(host));
  drop_store_entry(host);
  return DOS_OK;
}

int op_rename(Drive& d, const std::string& from, const std::string& to) {
  std::string hf, ht;
  bool ef = false, et = false;
  if (int rc = resolve(d, from, &hf, &ef)) return rc;
  if (!ef) return DOSERR_FILE_NOT_FOUND;
  if (int rc = resolve(d, to, &ht, &et)) return rc;
  if (et) return DOSERR_ACCESS_DENIED;
  if (d.config.readonly) return DOSERR_WRITE_PROTECT;
  std::string tdir = parent_of(ht);
  struct stat st;
  if (::stat(tdir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DOSERR_PATH_NOT_FOUND;
  // A directory cannot move into itself.
  if (ht.size() > hf.size() && ht.compare(0, hf.size(), hf) == 0 && ht[hf.size()] == '/')
    return DOSERR_ACCESS_DENIED;
  if (tdir != parent_of(hf)) {
    if (int rc = room_for_entry(d, tdir, 0)) return rc;
  }
  if (::renameat2(AT_FDCWD, hf.c_str(), AT_FDCWD, ht.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return DOSERR_ACCESS_DENIED;
    if (errno != EINVAL && errno != ENOSYS) return dos_from_errno(errno, DOSERR_FILE_NOT_FOUND);
    if (::rename(hf.c_str(), ht.c_str()) != 0) return dos_from_errno(errno, DOSERR_FILE_NOT_FOUND);
  }
  forget(parent_of(hf));
  forget(tdir);
  note_made(ht);
  move_books(hf, ht);
  move_store_entry(hf, ht);
  return DOS_OK;
}

int op_mkdir(Drive& d, const std::string& path) {
  if (path == "\\") return DOSERR_ACCESS_DENIED;
  std::string host;
  bool exists = false;
  if (int rc = resolve(d, path, &host, &exists)) return rc;
  if (exists) return DOSERR_ACCESS_DENIED;
  if (d.config.readonly) return DOSERR_WRITE_PROTECT;
  if (int rc = room_for_entry(d, parent_of(host), 1)) return rc;
  if (::mkdir(host.c_str(), 0777) != 0) {
    return errno == EEXIST ? DOSERR_ACCESS_DENIED : dos_from_errno(errno, DOSERR_PATH_NOT_FOUND);
  }
  forget(parent_of(host));
  note_made(host);
  drop_store_entry(host);
  return DOS_OK;
}

int op_rmdir(Drive& d, const std::string& path) {
  if (path == "\\") return DOSERR_ACCESS_DENIED;
  std::string host;
  bool exists = false;
  if (int rc = resolve(d, path, &host, &exists)) return rc;
  if (!exists) return DOSERR_PATH_NOT_FOUND;
  struct stat st;
  if (::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DOSERR_PATH_NOT_FOUND;
  if (d.config.readonly) return DOSERR_WRITE_PROTECT;
  const DirMap* m = dir_map(host, false);
  if (!m || !m->host.empty()) return DOSERR_ACCESS_DENIED;
  ::unlink(join(host, kAttrStore).c_str());  // the stores are no files DOS knows of
  ::unlink(join(host, kNameStore).c_str());
  ::unlink(join(host, kTempStore).c_str());
  if (::rmdir(host.c_str()) != 0) return errno == ENOTEMPTY ? DOSERR_ACCESS_DENIED : dos_from_errno(errno, DOSERR_PATH_NOT_FOUND);
  cache().erase(host);
  drop_books(host);
  forget(parent_of(host));
  drop_store_entry(host);
  return DOS_OK;
}

int op_set_attr(Drive& d, const std::string& path, unsigned attr) {
  if (path == "\\") return DOSERR_ACCESS_DENIED;
  std::string host;
  bool exists = false;
  if (int rc = resolve(d, path, &host, &exists)) return rc;
  if (!exists) return DOSERR_FILE_NOT_FOUND;
  if (d.config.readonly) return DOSERR_WRITE_PROTECT;
  if (int e = set_attr_host(host, attr)) return dos_from_errno(e, DOSERR_FILE_NOT_FOUND);
  return DOS_OK;
}

int op_free_space(Drive& d, DosFreeSpace* out) {
  if (d.config.capacity != 0) {
    uint32_t c = d.config.cluster;
    out->bytes_per_sector = 512;
    out->sectors_per_cluster = static_cast<uint16_t>(c / 512);
    uint64_t total = d.config.capacity / c;
    if (total > 0xFFFF) total = 0xFFFF;
    uint64_t free = declared_free(d) / c;
    out->total_clusters = static_cast<uint16_t>(total);
    out->free_clusters = static_cast<uint16_t>(free > total ? total : free);
    return DOS_OK;
  }
  struct statvfs vs;
  if (::statvfs(d.config.host.c_str(), &vs) != 0) return dos_from_errno(errno, DOSERR_PATH_NOT_FOUND);
  // 512-byte sectors, 64 to a cluster: 65535 clusters of 32 KB is the 2 GB DOS shows.
  const uint64_t cluster = 32768;
  uint64_t total = static_cast<uint64_t>(vs.f_blocks) * vs.f_frsize / cluster;
  uint64_t free = static_cast<uint64_t>(vs.f_bavail) * vs.f_frsize / cluster;
  out->bytes_per_sector = 512;
  out->sectors_per_cluster = 64;
  out->total_clusters = static_cast<uint16_t>(total > 0xFFFF ? 0xFFFF : total);
  out->free_clusters = static_cast<uint16_t>(free > 0xFFFF ? 0xFFFF : free);
  return DOS_OK;
}

int op_get_volume(Drive& d, char label[12], uint32_t* serial, bool* has_serial) {
  LabelStore s = load_label(d.config.host);
  std::snprintf(label, 12, "%s", s.label.c_str());
  *serial = s.serial;
  *has_serial = s.has_serial;
  return DOS_OK;
}

int op_set_volume(Drive& d, const char* label) {
  if (d.config.readonly) return DOSERR_WRITE_PROTECT;
  LabelStore s = load_label(d.config.host);
  if (label && *label) {
    for (const char* c = label; *c; ++c) {
      if (static_cast<unsigned char>(*c) < 0x20) return DOSERR_ACCESS_DENIED;
    }
    // A new label takes an entry of the root directory.
    if (s.label.empty() && d.config.root_entries != 0) {
      const DirMap* m = dir_map(d.config.host, false);
      if (!m) return dos_from_errno(errno, DOSERR_PATH_NOT_FOUND);
      if (m->host.size() >= d.config.root_entries) return DOSERR_ACCESS_DENIED;
    }
    if (!s.has_serial) {
      s.serial = new_serial();
      s.has_serial = true;
    }
    char padded[12];
    std::snprintf(padded, sizeof padded, "%-11.11s", label);
    s.label = padded;
  } else {
    s.label.clear();
  }
  if (int e = save_label(d.config.host, s)) {
    return e == EROFS ? DOSERR_WRITE_PROTECT : dos_from_errno(e, DOSERR_PATH_NOT_FOUND);
  }
  return DOS_OK;
}

int op_host_path(Drive& d, const std::string& path, std::string* out) {
  bool exists = false;
  return resolve(d, path, out, &exists);
}

int op_medium(Drive& d, DosMedium* out) {
  out->cmos = d.config.cmos;
  out->fat12 = d.config.capacity != 0 && d.config.capacity / d.config.cluster < 4085;
  return DOS_OK;
}

}  // namespace

int hostdir_read_at(Drive&, DosFileRef& f, uint64_t offset, void* buf, size_t count, size_t* done) {
  for (;;) {
    ssize_t n = ::pread(f.fd, buf, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return io_error(errno, DOSERR_READ_FAULT);
    *done = static_cast<size_t>(n);
    return DOS_OK;
  }
}

int hostdir_write_at(Drive& d, DosFileRef& f, uint64_t offset, const void* buf, size_t count, size_t* done) {
  return write_at(d, f, static_cast<int64_t>(offset), buf, count, done);
}

int hostdir_lock(Drive&, DosFileRef& f, uint32_t offset, uint32_t count, bool lock) {
  // Locks of the open file description: held by this handle alone (a second
  // handle of the same program conflicts like another program's), and gone
  // with the last descriptor of it, so a killed program holds none.
  struct flock fl {};
  fl.l_type = lock ? F_WRLCK : F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(count);
  for (;;) {
    if (::fcntl(f.fd, F_OFD_SETLK, &fl) == 0) return DOS_OK;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return DOSERR_LOCK_VIOLATION;
    return io_error(errno, DOSERR_ACCESS_DENIED);
  }
}

const DriveOps kHostDirOps = {
    op_ready, op_open,  op_read,   op_write,  op_seek,       op_truncate,   op_commit,
    op_close, op_get_time, op_set_time, op_list, op_stat,    op_remove,     op_rename,
    op_mkdir, op_rmdir, op_set_attr, op_free_space, op_get_volume, op_set_volume, op_host_path,
    op_medium,
};

void hostdir_forget_names() {
  cache().clear();
  books().clear();
}

bool hostdir_dos_name(const std::string& host_dir, const std::string& host_name, DosName* out) {
  const DirMap* m = dir_map(host_dir, false);
  if (!m) return false;
  auto it = std::lower_bound(m->host.begin(), m->host.end(), host_name);
  if (it == m->host.end() || *it != host_name) return false;
  *out = m->dos[static_cast<size_t>(it - m->host.begin())];
  return true;
}
