// Host-side stores of the directory drive kind: DOS attributes and packed times
// the host time cannot hold (extended attributes, or the per-directory store file
// where those cannot be written), the 8.3 names given to host names, and the
// drive's label and serial number. Internal to the DOS layer.
//
// Where the stores live and what they hold. The store files are text, one entry
// a line ending in LF; each is replaced whole (written to .quarn.tmp, then
// renamed), never followed when it is a symbolic link, and never shown by a
// search:
//
//   | store              | where           | content                                          |
//   |--------------------|-----------------|--------------------------------------------------|
//   | user.DOSATTRIB     | file, directory | "0x20": hidden 02h, system 04h, archive 20h in    |
//   |                    | (xattr)         | hex; a directory also 10h and its read-only 01h  |
//   | user.quarn.dostime | file (xattr)    | "TTTT DDDD SECONDS.NANOSECONDS"                  |
//   | .quarn.attr        | each directory  | "HH NAME" and "@TTTT DDDD SECONDS.NANOSECONDS    |
//   |                    |                 | NAME" lines                                      |
//   | .quarn.names       | each directory  | "DOSNAME HOSTNAME" lines                         |
//   | .quarn.label       | drive root      | "label=XXXXXXXXXXX", "serial=HHHHHHHH"           |
//
// Attributes: the bits go to user.DOSATTRIB; where that cannot be written (no
// user extended attributes, or a read-only file of an ordinary user: EACCES)
// they go to .quarn.attr as "HH NAME" (two hex digits, a blank, the host name).
// An entry of .quarn.attr is read before the extended attribute, and a file
// that has one keeps its bits there until it is deleted (a rename moves it).
//
// Packed times: a date and time the host mtime cannot hold as given (month 0 or
// 13, day 0 or 30 February, second 60, hour 24, a local time the clock skips)
// are kept as TTTT DDDD (packed time and date, 4 upper-case hex digits each)
// with the mtime set for them (decimal seconds, '.', 9 digits of nanoseconds).
// They count only while the file's mtime is that one: a file written again
// shows its host time. Same order as the bits: user.quarn.dostime, else a
// "@TTTT DDDD SECONDS.NANOSECONDS NAME" line of .quarn.attr.
//
// Names: .quarn.names holds, sorted by host name, one line for every entry whose
// DOS name is not its own upper-cased host name (the aliases BASIS~N.EXT, and an
// 8.3 name that had to take one), and for both of two 8.3 names that differ only
// in case: the DOS name, one blank, the host name with the bytes 00h-1Fh, 7Fh
// and '%' written as %XX (two hex digits). Lines that do not parse, whose DOS
// name does not fit the host name, that repeat a host name or a DOS name of an
// earlier line, or that end without LF are ignored. See platform/dos/dos_hostdir.h
// for when the store is written.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "platform/dos/dos_names.h"

constexpr const char* kAttrStore = ".quarn.attr";
constexpr const char* kLabelStore = ".quarn.label";
constexpr const char* kNameStore = ".quarn.names";
constexpr const char* kTempStore = ".quarn.tmp";

// True for the names of the store files, which file searches never show.
bool is_store_name(std::string_view n);

std::string join(const std::string& dir, std::string_view name);
std::string parent_of(const std::string& host);
std::string base_of(const std::string& host);

// Reads a whole (small) file, up to about limit bytes; false when it cannot be
// opened. A symbolic link is not followed.
bool read_file(const std::string& path, std::string* out, size_t limit = 1 << 20);

// The host path of an open file; false when it has none (deleted meanwhile).
bool fd_host_path(int fd, std::string* out);

// DOS attributes of a host file or directory (read-only from the permission).
unsigned attr_of(const std::string& host, const struct stat& st);
// Sets read-only, hidden, system, archive, the whole change or none of it.
// Returns 0 or an errno value.
int set_attr_host(const std::string& host, unsigned attr);
// Stored hidden/system/archive bits; false when none are stored.
bool stored_bits(const std::string& host, unsigned* bits);
int store_bits(const std::string& host, unsigned bits);

// While one lives, the folder store of dir is looked up once for all the entries
// a listing reads (nothing is written meanwhile).
class AttrStoreScope {
 public:
  explicit AttrStoreScope(const std::string& dir);
  ~AttrStoreScope();
  AttrStoreScope(const AttrStoreScope&) = delete;
  AttrStoreScope& operator=(const AttrStoreScope&) = delete;
};

// A packed date and time kept as given because the host time cannot hold it,
// with the host mtime it was set with (it counts only while the file has it).
struct RawTime {
  uint16_t time = 0, date = 0;
  int64_t sec = 0;
  int32_t nsec = 0;
};
// The packed date and time of a host file (fd may be -1, host may be empty).
void file_time(const std::string& host, int fd, const struct stat& st, uint16_t* time, uint16_t* date);
// Sets the mtime of an open file from a packed date and time, keeping the
// stamp as given where the host time cannot hold it. 0 or an errno value.
int set_file_time(const std::string& host, int fd, uint16_t time, uint16_t date);
// Keeps the per-directory store in step with deletes, creates and renames.
void drop_store_entry(const std::string& host);
void move_store_entry(const std::string& from, const std::string& to);

struct LabelStore {
  std::string label;  // 11 blank-padded characters, "" = none
  bool has_serial = false;
  uint32_t serial = 0;
};
LabelStore load_label(const std::string& root);
// The parsers of the store files (outside input: bounded, never fail).
LabelStore parse_label_store(std::string_view text);
void parse_attr_store(std::string_view text, std::map<std::string, unsigned>* entries,
                      std::map<std::string, RawTime>* times = nullptr);

// One line of a directory's name store: a DOS name and the host name it is given to.
struct NameEntry {
  DosName dos{};
  std::string host;
};
// Lines that do not parse, whose DOS name does not fit the host name
// (dos_name_fits), that repeat the host name or the DOS name of an earlier line,
// or that end without a line feed are left out.
void parse_name_store(std::string_view text, std::vector<NameEntry>* out);
std::string format_name_store(const std::vector<NameEntry>& entries);
// The name store of a host directory; false when it has none.
bool load_name_store(const std::string& dir, std::vector<NameEntry>* out);
// Writes it (no entries: removes it). 0 or an errno value.
int save_name_store(const std::string& dir, const std::vector<NameEntry>& entries);
int save_label(const std::string& root, const LabelStore& s);  // 0 or an errno value
// A serial number as FORMAT makes one from the date and time.
uint32_t new_serial();
