// Host-side stores of the directory drive kind: DOS attributes (extended
// attribute user.DOSATTRIB, or the per-directory store file where a file system
// has no user extended attributes) and the drive's label and serial number.
// Internal to the DOS layer; see platform/dos/dos_hostdir.h for the file layouts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <sys/stat.h>

constexpr const char* kAttrStore = ".quarn.attr";
constexpr const char* kLabelStore = ".quarn.label";
constexpr const char* kTempStore = ".quarn.tmp";

// True for the names of the store files, which file searches never show.
bool is_store_name(std::string_view n);

std::string join(const std::string& dir, std::string_view name);
std::string parent_of(const std::string& host);
std::string base_of(const std::string& host);

// Reads a whole (small) file; false when it cannot be opened.
bool read_file(const std::string& path, std::string* out);

// DOS attributes of a host file or directory (read-only from the permission).
unsigned attr_of(const std::string& host, const struct stat& st);
// Sets read-only, hidden, system, archive. Returns 0 or an errno value.
int set_attr_host(const std::string& host, unsigned attr);
// Stored hidden/system/archive bits; false when none are stored.
bool stored_bits(const std::string& host, unsigned* bits);
int store_bits(const std::string& host, unsigned bits);
// Keeps the per-directory store in step with deletes, creates and renames.
void drop_store_entry(const std::string& host);
void move_store_entry(const std::string& from, const std::string& to);

struct LabelStore {
  std::string label;  // 11 blank-padded characters, "" = none
  bool has_serial = false;
  uint32_t serial = 0;
};
LabelStore load_label(const std::string& root);
// The parsers of the two store files (outside input: bounded, never fail).
LabelStore parse_label_store(std::string_view text);
void parse_attr_store(std::string_view text, std::map<std::string, unsigned>* entries);
int save_label(const std::string& root, const LabelStore& s);  // 0 or an errno value
// A serial number as FORMAT makes one from the date and time.
uint32_t new_serial();
