#include "catalog/volume_record.h"

#include <cstdio>
#include <cstring>

#include "app/core/config.h"
#include "app/core/quit.h"
#include "app/core/status.h"
#include "catalog/drive_select.h"
#include "catalog/file_records.h"
#include "catalog/label_printer.h"
#include "engine/db.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_volume.h"
#include "platform/dos/machine.h"
#include "platform/kit/kit_text.h"
#include "tables/tables.h"
#include "tables/values.h"

uint32_t current_disk_number = 0;
bool floppy_filling = false;
char fill_source_dir[80] = "";

namespace {

enum : int {
  F_VOLUME,
  F_QUARN_NAME,
  F_CATEGORY,
  F_FREE,
  F_STATS,
  F_COMMENT,
  F_DISK_NUMBER,
  F_SERIAL,
  F_COUNT
};

// Reads the record under ix into out.
bool read_record(DbIndex* ix, VolumeRecord* out) {
  return read_record_values(volume_db, ix, out->values, F_COUNT);
}

// Free bytes and bytes in use of the drive (both 0 when DOS cannot tell).
void drive_space(char drive, uint64_t* free_bytes, uint32_t* used) {
  DosFreeSpace fs{};
  *free_bytes = 0;
  *used = 0;
  if (dos_get_free_space(drive - 'A' + 1, &fs) != 0) return;
  const uint64_t cluster = uint64_t{fs.sectors_per_cluster} * fs.bytes_per_sector;
  *free_bytes = uint64_t{fs.free_clusters} * cluster;
  const unsigned clusters =
      fs.total_clusters > fs.free_clusters ? fs.total_clusters - fs.free_clusters : 0;
  const uint64_t in_use = uint64_t{clusters} * cluster;
  *used = in_use > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(in_use);
}

// "free space" and "statistics" of the drive as it is now.
void space_fields(char drive, long files, char* free_text, size_t free_size, char* stats,
                  size_t stats_size) {
  uint64_t free_bytes = 0;
  uint32_t used = 0;
  drive_space(drive, &free_bytes, &used);
  free_space_text(free_bytes, free_text, free_size);
  KitDateTime now{};
  kit_now(&now);
  VolumeStats v{drive,
                used,
                static_cast<uint32_t>(files < 0 ? 0 : files),
                static_cast<uint16_t>(now.year),
                static_cast<uint8_t>(now.day),
                static_cast<uint8_t>(now.month)};
  volstats_pack(v, stats, stats_size);
}

uint32_t update_known(char drive, const char* key, long files) {
  VolumeRecord rec;
  if (volume_record_find(key, &rec) != 1) quit_program(70);
  char free_text[16], stats[PACKED_VOLSTATS_SIZE];
  space_fields(drive, files, free_text, sizeof free_text, stats, sizeof stats);
  rec.values[F_FREE] = free_text;
  rec.values[F_STATS] = stats;
  const char* fill = options_record->fill_category;
  const char* dflt = options_record->default_category;
  if (floppy_filling && rec.values[F_CATEGORY] == dflt && std::strcmp(dflt, fill) != 0)
    rec.values[F_CATEGORY] = fill;
  const char* values[F_COUNT];
  for (int i = 0; i < F_COUNT; ++i) values[i] = rec.values[i].c_str();
  db_update(volume_db, ix_volndx, values);
  current_disk_number = volume_disk_number(rec);
  return current_disk_number;
}

uint32_t add_new(char drive, const char* key, long files) {
  const uint32_t number = next_disk_number();
  char free_text[16], stats[PACKED_VOLSTATS_SIZE], disk[12], serial[PACKED_U32_SIZE];
  space_fields(drive, files, free_text, sizeof free_text, stats, sizeof stats);
  disk_number_text(number, disk, sizeof disk);
  uint32_t serial_value = 0;
  int error = 0;
  disk_serial(drive, serial, &serial_value, &error);
  const char* category =
      floppy_filling ? options_record->fill_category : options_record->default_category;
  const char* values[F_COUNT] = {key, "", category, free_text, stats, "", disk, serial};
  if (db_add(volume_db, nullptr, values) != 1) {
    show_status("Volume record not added");
    return 0;
  }
  current_disk_number = number;
  if (setup_record.use_2rex == 'Y') print_volume_label(drive, key);
  return number;
}

}  // namespace

void make_volume_key(const char* text, char key[VOLUME_KEY_SIZE]) {
  std::snprintf(key, VOLUME_KEY_SIZE, "%-11.11s", text);
}

bool volume_has_key(const char* volume, const char* key) {
  const size_t n = strnlen(key, VOLUME_KEY_SIZE - 1);
  return strnlen(volume, n) == n &&
         ascii_iequal(std::string_view(volume, n), std::string_view(key, n));
}

bool disk_serial(char drive, char* packed, uint32_t* serial, int* error) {
  std::snprintf(packed, PACKED_U32_SIZE, "?");
  *serial = 0;
  *error = 0;
  if (machine_dos_version() < 0x400) return false;
  DosMediaInfo info{};
  if (int rc = dos_get_media_info(drive - 'A' + 1, &info)) {
    *error = rc;
    return false;
  }
  *serial = info.serial;
  pack_u32(info.serial, packed, PACKED_U32_SIZE);
  return true;
}

int volume_record_find(const char* key, VolumeRecord* out) {
  if (!volume_db || !ix_volndx) return -1;
  const char* k[2] = {key, nullptr};
  int rc = db_find(volume_db, ix_volndx, k);
  if (rc == 3) return 0;
  if (rc != 2) return -1;
  return read_record(ix_volndx, out) ? 1 : -1;
}

uint32_t volume_disk_number(const VolumeRecord& rec) {
  uint32_t n = 0;
  return disk_number_from_text(rec.values[F_DISK_NUMBER], &n) == 1 ? n : 0;
}

uint32_t volume_file_count(const VolumeRecord& rec) {
  VolumeStats v{};
  volstats_unpack(rec.values[F_STATS], &v);
  return v.files;
}

uint32_t next_disk_number() {
  if (!volume_db || !ix_disknondx || db_last(volume_db, ix_disknondx) != 1) return 1;
  VolumeRecord rec;
  if (!read_record(ix_disknondx, &rec)) return 1;
  return volume_disk_number(rec) + 1;
}

uint32_t write_volume_record(char drive, const char* key, long files) {
  return catalog_mode != 0 ? update_known(drive, key, files) : add_new(drive, key, files);
}

void flush_catalog_tables() {
  tables_close();
  if (int code = tables_resume()) quit_program(code);
}
