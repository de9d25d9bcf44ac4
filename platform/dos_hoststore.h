// Host-side stores of the directory drive kind: DOS attributes and packed times
// the host time cannot hold (extended attributes, or the per-directory store file
// where those cannot be written), the 8.3 names given to host names, and the
// drive's label and serial number. Internal to the DOS layer; see
// platform/dos_hostdir.h for the file layouts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "platform/dos_names.h"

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
