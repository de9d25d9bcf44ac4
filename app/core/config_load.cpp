// Loading quarn.cfg at start: where the file is looked for, the exit codes of a
// missing or short file, and where the options record and the tag table live
// (expanded memory or conventional memory) for the rest of the run.
#include <array>
#include <cstdio>
#include <cstring>

#include "app/core/activity_log.h"
#include "app/core/config.h"
#include "app/core/ems.h"
#include "platform/dos/dos.h"
#include "platform/dos/machine.h"

SetupRecord setup_record;
OptionsRecord* options_record = nullptr;
uint8_t* tag_table_block = nullptr;
bool ems_in_use = false;

namespace {

// The two blocks in conventional memory (the far heap) when expanded memory is
// not used; far_blocks remembers them for release_config.
struct FarBlocks {
  void* options = nullptr;
  void* tags = nullptr;
} far_blocks;
// Where the blocks go should the far heap be exhausted (start-up has checked for
// 70,000 free bytes before, so this is a safety net, not a path of its own).
OptionsRecord options_fallback;
std::array<uint8_t, kTagTableSize> tags_fallback;

void place_in_far_heap() {
  machine_far_free(far_blocks.options);  // from an earlier load, if any
  machine_far_free(far_blocks.tags);
  far_blocks.options = machine_far_alloc(kOptionsRecordSize);
  far_blocks.tags = machine_far_alloc(kTagTableSize);
  options_record =
      far_blocks.options ? static_cast<OptionsRecord*>(far_blocks.options) : &options_fallback;
  tag_table_block = far_blocks.tags ? static_cast<uint8_t*>(far_blocks.tags) : tags_fallback.data();
}

// The expanded-memory store must offer this much for the program to use it.
constexpr uint32_t kEmsMinTotal = 100000;
constexpr uint16_t kEmsMinBlock = 0xFFFF;

struct DosFile {
  int handle = -1;
  ~DosFile() {
    if (handle >= 0) dos_close(handle);
  }
};

// Reads exactly count bytes unless the file ends first.
bool read_full(int handle, void* buf, size_t count) {
  auto* p = static_cast<uint8_t*>(buf);
  size_t got = 0;
  while (got < count) {
    size_t done = 0;
    if (dos_read(handle, p + got, count - got, &done) != DOS_OK || done == 0) return false;
    got += done;
  }
  return true;
}

bool file_exists(const char* path) {
  unsigned attr = 0;
  return dos_get_attr(path, &attr) == DOS_OK;
}

// "Z:\QUARN\QUARN.EXE" + "quarn.cfg" -> "Z:\QUARN\quarn.cfg": the drive and
// directory of the program's path (up to its last backslash or colon).
void beside_program(const char* program_path, const char* file_name, char* out, size_t size) {
  size_t dir_len = 0;
  for (size_t i = 0; program_path[i] != '\0'; ++i)
    if (program_path[i] == '\\' || program_path[i] == '/' || program_path[i] == ':')
      dir_len = i + 1;
  std::snprintf(out, size, "%.*s%s", int(dir_len), program_path, file_name);
}

// Whether the store is big enough for the program's blocks; logs the line that
// says why not.
bool ems_big_enough() {
  uint32_t total = 0;
  uint16_t largest = 0;
  if (ems_total_free(&total) != 0) total = 0;
  if (ems_largest_free(&largest) != 0) largest = 0;
  if (total >= kEmsMinTotal && largest >= kEmsMinBlock) return true;
  char line[48];
  std::snprintf(line, sizeof line, "EMS Avail %ld Page %u", long(total), unsigned(largest));
  log_activity(line);
  return false;
}

// Places the options record and the tag table in the store, mapped together.
bool place_in_ems() {
  uint16_t h_options = 0, h_tags = 0;
  if (ems_alloc(uint16_t(kOptionsRecordSize), &h_options) != 0) return false;
  if (ems_alloc(uint16_t(kTagTableSize), &h_tags) != 0) {
    ems_free(h_options);
    return false;
  }
  void* p_options = nullptr;
  void* p_tags = nullptr;
  if (ems_map2(h_options, h_tags, &p_options, &p_tags) != 0) {
    ems_free(h_tags);
    ems_free(h_options);
    return false;
  }
  options_record = static_cast<OptionsRecord*>(p_options);
  tag_table_block = static_cast<uint8_t*>(p_tags);
  return true;
}

// Every string field ends in a NUL in memory, whatever the file holds, so that a
// damaged quarn.cfg cannot make a name run on into the fields after it. The file
// itself is never written.
void terminate_strings() {
  auto* setup = reinterpret_cast<uint8_t*>(&setup_record);
  auto* options = reinterpret_cast<uint8_t*>(options_record);
  for (const ConfigField& f : config_fields()) {
    if (f.kind != ConfigKind::string) continue;
    const unsigned n0 = f.dims >= 1 ? f.count[0] : 1, n1 = f.dims >= 2 ? f.count[1] : 1;
    for (unsigned i = 0; i < n0; ++i)
      for (unsigned j = 0; j < n1; ++j) {
        size_t at = f.offset + (f.dims >= 1 ? i * f.stride[0] : 0) +
                    (f.dims >= 2 ? j * f.stride[1] : 0) + f.size - 1;
        if (at < kSetupRecordSize)
          setup[at] = 0;
        else if (at < kConfigFileSize)
          options[at - kSetupRecordSize] = 0;
      }
  }
}

}  // namespace

int load_config(const char* file_name, const char* program_path) {
  std::array<char, 160> path{};
  std::snprintf(path.data(), path.size(), "%s", file_name);
  if (!file_exists(path.data())) {
    std::array<char, 80> own{};
    if (program_path == nullptr) {
      if (dos_program_path(own.data(), own.size()) != DOS_OK) return CONFIG_NOT_FOUND;
      program_path = own.data();
    }
    beside_program(program_path, file_name, path.data(), path.size());
    if (!file_exists(path.data())) return CONFIG_NOT_FOUND;
  }
  DosFile file;
  if (dos_open(path.data(), DOS_READ, &file.handle) != DOS_OK) {
    file.handle = -1;
    return CONFIG_OPEN_FAILED;
  }
  if (!read_full(file.handle, &setup_record, kSetupRecordSize)) return CONFIG_TOO_SHORT;
  uint8_t use_ems = 0;
  if (!read_full(file.handle, &use_ems, 1)) return CONFIG_TOO_SHORT;

  if (use_ems != 0 && !ems_big_enough()) {
    // Asking the store for its free space started it: give its handles back.
    ems_release_all();
    use_ems = 0;
  }
  ems_in_use = use_ems != 0 && place_in_ems();
  if (!ems_in_use) {
    // A store that fails after saying it has room is treated as too small.
    use_ems = 0;
    place_in_far_heap();
  }
  std::memset(tag_table_block, 0, kTagTableSize);
  options_record->use_ems = use_ems;
  if (!read_full(file.handle, reinterpret_cast<uint8_t*>(options_record) + 1,
                 kOptionsRecordSize - 1))
    return CONFIG_TOO_SHORT;
  terminate_strings();
  return CONFIG_LOADED;
}

void release_config() {
  machine_far_free(far_blocks.options);
  machine_far_free(far_blocks.tags);
  far_blocks = FarBlocks{};
  options_record = nullptr;
  tag_table_block = nullptr;
}
