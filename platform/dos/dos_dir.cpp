// DOS services on names: current drive and directories, delete, rename, mkdir,
// rmdir, attributes and the file search.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>

#include "platform/dos/ascii_case.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace {

// Runs a path operation on a drive with the readiness check and the critical-
// error protocol.
template <typename F>
int on_drive(const DosPath& p, bool writing, F op) {
  Drive* d = nullptr;
  if (int rc = dos_drive(p.drive, &d)) return rc;
  return dos_with_retry(p.drive, writing, DOS_AREA_DIR, [&] {
    if (int r = d->ops->ready(*d)) return r;
    return op(*d);
  });
}

// Listings of recent searches, so that find-next does not list the directory
// again for every entry. Keyed by a search id kept in the DosFind.
struct Listing {
  uint32_t id;
  std::vector<DosEntry> entries;
  int fault = DOS_OK;  // a damaged directory: the error after the sound entries
};

struct Listings {
  std::deque<Listing> recent;
  uint32_t next_id = 1;
};

Listings& listings() {
  static auto* l = new Listings;  // never destroyed: reached from the clean-up at exit
  return *l;
}

constexpr size_t kListingLimit = 16;

// A volume label as a search shows it: "MY DISK" (8 + 3 with a dot when longer).
void label_name(const char* label11, char out[13]) {
  char name[9] = {}, ext[4] = {};
  std::memcpy(name, label11, 8);
  std::memcpy(ext, label11 + 8, 3);
  for (int i = 7; i >= 0 && name[i] == ' '; --i) name[i] = '\0';
  for (int i = 2; i >= 0 && ext[i] == ' '; --i) ext[i] = '\0';
  if (ext[0]) {
    std::snprintf(out, 13, "%s.%s", name, ext);
  } else {
    std::snprintf(out, 13, "%s", name);
  }
}

int find_step(DosFind* f, bool first) {
  Drive* d = nullptr;
  if (int rc = dos_drive(f->drive, &d)) return rc;
  DosPath p{f->drive, f->dir};
  unsigned mask = f->search_attr;
  if ((mask & DOS_ATTR_VOLUME) && !f->label_done) {
    f->label_done = true;
    if (std::strcmp(f->dir, "\\") == 0) {
      char label[12] = {};
      uint32_t serial = 0;
      bool has = false;
      int rc = on_drive(p, false, [&](Drive& dr) { return dr.ops->get_volume(dr, label, &serial, &has); });
      if (rc) return rc;
      if (label[0] && dos_fcb_match(f->pattern, label)) {
        f->attr = DOS_ATTR_VOLUME;
        f->time = 0;
        f->date = (1 << 5) | 1;
        f->size = 0;
        label_name(label, f->name);
        return DOS_OK;
      }
    }
  }
  if (mask == DOS_ATTR_VOLUME) return first ? DOSERR_FILE_NOT_FOUND : DOSERR_NO_MORE_FILES;
  auto& ls = listings().recent;
  const Listing* list = nullptr;
  uint32_t id = f->search_id;
  for (const Listing& l : ls) {
    if (l.id == id) list = &l;
  }
  const unsigned special = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;
  for (;;) {
    if (!list) {
      Listing fresh{listings().next_id++, {}, DOS_OK};
      int rc = on_drive(p, false, [&](Drive& dr) {
        int r = dr.ops->list(dr, f->dir, &fresh.entries);
        // A directory damaged part way gives its sound entries first, as DOS
        // reads them; the read fault comes when the search reaches the damage.
        if (r == DOSERR_READ_FAULT && fresh.entries.size() > f->next) {
          fresh.fault = r;
          return static_cast<int>(DOS_OK);
        }
        return r;
      });
      if (rc) return rc;
      if (ls.size() >= kListingLimit) ls.pop_front();
      ls.push_back(std::move(fresh));
      list = &ls.back();
      f->search_id = list->id;
    }
    while (f->next < list->entries.size()) {
      const DosEntry& e = list->entries[f->next++];
      if ((e.attr & special) & ~mask) continue;
      char fcb[11];
      dos_name_to_fcb(e.name.data(), fcb);
      if (!dos_fcb_match(f->pattern, fcb)) continue;
      f->attr = e.attr;
      f->time = e.time;
      f->date = e.date;
      f->size = e.size;
      std::snprintf(f->name, sizeof f->name, "%s", e.name.data());
      return DOS_OK;
    }
    if (list->fault == DOS_OK) return first ? DOSERR_FILE_NOT_FOUND : DOSERR_NO_MORE_FILES;
    // The damaged part: Retry reads the directory again and goes on from here.
    if (!dos_ask_critical(list->fault, f->drive, false, DOS_AREA_DIR)) return list->fault;
    list = nullptr;
  }
}

}  // namespace

int dos_get_drive() { return dos_state().current; }

int dos_set_drive(int drive, int* last_drive) {
  if (last_drive) *last_drive = 26;
  Drive* d = nullptr;
  if (int rc = dos_drive(drive, &d)) return rc;
  dos_state().current = drive;
  return DOS_OK;
}

int dos_chdir(const char* path) {
  DosPath p;
  if (int rc = dos_parse_path(path, false, &p)) return rc == DOSERR_FILE_NOT_FOUND ? DOSERR_PATH_NOT_FOUND : rc;
  DosEntry e;
  int rc = on_drive(p, false, [&](Drive& d) { return d.ops->stat(d, p.path, &e); });
  if (rc == DOSERR_FILE_NOT_FOUND) return DOSERR_PATH_NOT_FOUND;
  if (rc) return rc;
  if (!(e.attr & DOS_ATTR_DIRECTORY)) return DOSERR_PATH_NOT_FOUND;
  dos_state().drives[static_cast<size_t>(p.drive)].cwd = ascii_upper(p.path);
  return DOS_OK;
}

int dos_getcwd(int drive, char* out, size_t out_size) {
  DosState& s = dos_state();
  int dn = drive == 0 ? s.current : drive - 1;
  Drive* d = nullptr;
  if (int rc = dos_drive(dn, &d)) return rc;
  // DOS reads the disk to give a drive's current directory: a drive without its
  // medium raises the critical error here, as an empty floppy drive does.
  if (int rc = dos_with_retry(dn, false, DOS_AREA_DIR, [&] { return d->ops->ready(*d); })) return rc;
  if (d->cwd.size() + 1 > out_size) return DOSERR_PATH_NOT_FOUND;
  std::snprintf(out, out_size, "%s", d->cwd.c_str());
  return DOS_OK;
}

int dos_delete(const char* path) {
  DosPath p;
  if (int rc = dos_parse_path(path, false, &p)) return rc;
  return on_drive(p, true, [&](Drive& d) { return d.ops->remove(d, p.path); });
}

int dos_rename(const char* from, const char* to) {
  DosPath a, b;
  if (int rc = dos_parse_path(from, false, &a)) return rc;
  if (int rc = dos_parse_path(to, false, &b)) return rc;
  if (a.drive != b.drive) return DOSERR_NOT_SAME_DEVICE;
  if (a.path == "\\") return DOSERR_ACCESS_DENIED;
  int device = DOS_DEV_NONE;
  if (int rc = dos_device_of_path(to, b, &device)) return rc;
  if (device != DOS_DEV_NONE) return DOSERR_ACCESS_DENIED;  // a device is no file name
  return on_drive(a, true, [&](Drive& d) { return d.ops->rename(d, a.path, b.path); });
}

int dos_mkdir(const char* path) {
  DosPath p;
  if (int rc = dos_parse_path(path, false, &p)) return rc == DOSERR_FILE_NOT_FOUND ? DOSERR_PATH_NOT_FOUND : rc;
  int device = DOS_DEV_NONE;
  if (int rc = dos_device_of_path(path, p, &device)) return rc;
  if (device != DOS_DEV_NONE) return DOSERR_ACCESS_DENIED;
  return on_drive(p, true, [&](Drive& d) { return d.ops->mkdir(d, p.path); });
}

int dos_rmdir(const char* path) {
  DosPath p;
  if (int rc = dos_parse_path(path, false, &p)) return rc == DOSERR_FILE_NOT_FOUND ? DOSERR_PATH_NOT_FOUND : rc;
  const Drive& dr = dos_state().drives[static_cast<size_t>(p.drive)];
  std::string up = ascii_upper(p.path);
  if (dr.cwd == up || (dr.cwd.size() > up.size() && dr.cwd.compare(0, up.size(), up) == 0 && dr.cwd[up.size()] == '\\'))
    return DOSERR_CURRENT_DIR;
  return on_drive(p, true, [&](Drive& d) { return d.ops->rmdir(d, p.path); });
}

int dos_get_attr(const char* path, unsigned* attr) {
  DosPath p;
  if (int rc = dos_parse_path(path, false, &p)) return rc;
  DosEntry e;
  int rc = on_drive(p, false, [&](Drive& d) { return d.ops->stat(d, p.path, &e); });
  if (rc == DOS_OK) *attr = e.attr;
  return rc;
}

int dos_set_attr(const char* path, unsigned attr) {
  DosPath p;
  if (int rc = dos_parse_path(path, false, &p)) return rc;
  unsigned keep = attr & (DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE);
  return on_drive(p, true, [&](Drive& d) { return d.ops->set_attr(d, p.path, keep); });
}

int dos_find_first(const char* filespec, unsigned attr, DosFind* find) {
  DosPath p;
  if (int rc = dos_parse_path(filespec, true, &p)) return rc == DOSERR_FILE_NOT_FOUND ? DOSERR_NO_MORE_FILES : rc;
  std::string dir, name;
  dos_split(p.path, &dir, &name);
  *find = DosFind{};
  find->drive = static_cast<uint8_t>(p.drive);
  find->search_attr = static_cast<uint8_t>(attr);
  if (name.empty() || !dos_pattern_to_fcb(name, find->pattern)) return DOSERR_NO_MORE_FILES;
  if (dir.size() + 1 > sizeof find->dir) return DOSERR_PATH_NOT_FOUND;
  std::snprintf(find->dir, sizeof find->dir, "%s", dir.c_str());
  if (name.find_first_of("*?") == std::string::npos && dos_device_number(name) != DOS_DEV_NONE) {
    // A device name finds the device, once.
    int device = DOS_DEV_NONE;
    if (int rc = dos_device_of_path(filespec, p, &device)) return rc;
    find->pattern[0] = '\0';
    find->attr = DOS_ATTR_DEVICE;
    find->size = 0;
    dos_pack_time(static_cast<int64_t>(::time(nullptr)), &find->time, &find->date);
    std::string shown = ascii_upper(name.substr(0, name.find('.')));
    std::snprintf(find->name, sizeof find->name, "%s", shown.c_str());
    return DOS_OK;
  }
  return find_step(find, true);
}

int dos_find_next(DosFind* find) {
  if (find->pattern[0] == '\0') return DOSERR_NO_MORE_FILES;
  return find_step(find, false);
}
