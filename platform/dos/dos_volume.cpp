// Drive-level DOS services: free space, labels through extended FCBs, serial
// numbers, CMOS types, the DTA.
#include "platform/dos/dos_volume.h"

#include <cstdio>
#include <cstring>

#include "platform/dos/dos_internal.h"

namespace {

// The last error of a failed FCB call; part of the DOS state the FCB calls keep.
struct FcbState {
  int error = DOS_OK;
};

FcbState& fcb_state() {
  static FcbState s;
  return s;
}

int drive_index(int drive) { return drive == 0 ? dos_state().current : drive - 1; }

// Runs a drive-level operation with the readiness check and critical errors.
template <typename F>
int on_volume(int index, bool writing, F op) {
  Drive* d = nullptr;
  if (int rc = dos_drive(index, &d)) return rc;
  return dos_with_retry(index, writing, DOS_AREA_DIR, [&] {
    if (int r = d->ops->ready(*d)) return r;
    return op(*d);
  });
}

int read_volume(int index, char label[12], uint32_t* serial, bool* has_serial) {
  return on_volume(index, false, [&](Drive& d) { return d.ops->get_volume(d, label, serial, has_serial); });
}

int write_volume(int index, const char* label) {
  return on_volume(index, true, [&](Drive& d) { return d.ops->set_volume(d, label); });
}

uint8_t fcb_result(int rc) {
  fcb_state().error = rc;
  return rc == DOS_OK ? 0x00 : 0xFF;
}

// Checks an extended volume-label FCB and gives its drive index.
int fcb_drive(const uint8_t* fcb, int* index) {
  if (!fcb || fcb[0] != 0xFF || !(fcb[6] & DOS_ATTR_VOLUME)) return DOSERR_FILE_NOT_FOUND;
  *index = drive_index(fcb[7]);
  Drive* d = nullptr;
  return dos_drive(*index, &d);
}

// The label of a drive that has one, else DOSERR_FILE_NOT_FOUND.
int existing_label(int index, char label[12]) {
  uint32_t serial = 0;
  bool has = false;
  if (int rc = read_volume(index, label, &serial, &has)) return rc;
  return label[0] ? DOS_OK : DOSERR_FILE_NOT_FOUND;
}

}  // namespace

int dos_get_free_space(int drive, DosFreeSpace* out) {
  int index = drive_index(drive);
  return on_volume(index, false, [&](Drive& d) { return d.ops->free_space(d, out); });
}

int dos_get_media_info(int drive, DosMediaInfo* out) {
  int index = drive_index(drive);
  char label[12] = {};
  uint32_t serial = 0;
  bool has = false;
  if (int rc = read_volume(index, label, &serial, &has)) return rc;
  if (!has) return DOSERR_ACCESS_DENIED;
  DosMedium medium;
  if (int rc = on_volume(index, false, [&](Drive& d) { return d.ops->medium(d, &medium); })) return rc;
  *out = DosMediaInfo{};
  out->serial = serial;
  std::snprintf(out->label, sizeof out->label, "%-11.11s", label[0] ? label : "NO NAME");
  std::snprintf(out->fs_type, sizeof out->fs_type, "%s", medium.fat12 ? "FAT12   " : "FAT16   ");
  return DOS_OK;
}

int dos_drive_cmos_type(int drive) {
  Drive* d = nullptr;
  if (dos_drive(drive_index(drive), &d)) return 0;
  if (d->config.cmos != 0) return d->config.cmos;
  // Else what the medium says (a disk image: the drive its size was made for);
  // a drive without its medium asks no one.
  DosMedium medium;
  if (d->ops->ready(*d) != DOS_OK || d->ops->medium(*d, &medium) != DOS_OK) return 0;
  return medium.cmos;
}

void dos_set_dta(void* dta) { dos_state().dta = dta; }

void* dos_get_dta() { return dos_state().dta; }

int dos_fcb_error() { return fcb_state().error; }

uint8_t dos_fcb_find_first(const uint8_t* fcb) {
  int index = 0;
  if (int rc = fcb_drive(fcb, &index)) return fcb_result(rc);
  char label[12] = {};
  if (int rc = existing_label(index, label)) return fcb_result(rc);
  if (!dos_fcb_match(reinterpret_cast<const char*>(fcb + 8), label)) return fcb_result(DOSERR_FILE_NOT_FOUND);
  auto* dta = static_cast<uint8_t*>(dos_state().dta);
  if (!dta) return fcb_result(DOSERR_BAD_FUNCTION);
  std::memset(dta, 0, 44);
  dta[0] = 0xFF;
  dta[6] = DOS_ATTR_VOLUME;
  dta[7] = static_cast<uint8_t>(index + 1);
  std::memcpy(dta + 8, label, 11);
  dta[19] = DOS_ATTR_VOLUME;
  return fcb_result(DOS_OK);
}

uint8_t dos_fcb_delete(const uint8_t* fcb) {
  int index = 0;
  if (int rc = fcb_drive(fcb, &index)) return fcb_result(rc);
  char label[12] = {};
  if (int rc = existing_label(index, label)) return fcb_result(rc);
  if (!dos_fcb_match(reinterpret_cast<const char*>(fcb + 8), label)) return fcb_result(DOSERR_FILE_NOT_FOUND);
  return fcb_result(write_volume(index, nullptr));
}

uint8_t dos_fcb_rename(const uint8_t* fcb) {
  int index = 0;
  if (int rc = fcb_drive(fcb, &index)) return fcb_result(rc);
  char label[12] = {};
  if (int rc = existing_label(index, label)) return fcb_result(rc);
  if (!dos_fcb_match(reinterpret_cast<const char*>(fcb + 8), label)) return fcb_result(DOSERR_FILE_NOT_FOUND);
  char name[12] = {};
  std::memcpy(name, fcb + 24, 11);
  for (char& c : name) {
    if (c == '\0') c = ' ';
  }
  name[11] = '\0';
  if (std::strspn(name, " ") == 11) return fcb_result(DOSERR_ACCESS_DENIED);
  return fcb_result(write_volume(index, name));
}

uint8_t dos_fcb_create(uint8_t* fcb) {
  int index = 0;
  if (int rc = fcb_drive(fcb, &index)) return fcb_result(rc);
  char label[12] = {};
  int rc = existing_label(index, label);
  if (rc == DOS_OK) return fcb_result(DOSERR_ACCESS_DENIED);  // a drive has one label
  if (rc != DOSERR_FILE_NOT_FOUND) return fcb_result(rc);
  char name[12] = {};
  std::memcpy(name, fcb + 8, 11);
  for (char& c : name) {
    if (c == '\0') c = ' ';
  }
  name[11] = '\0';
  if (std::strspn(name, " ") == 11 || std::strpbrk(name, "?*")) return fcb_result(DOSERR_ACCESS_DENIED);
  return fcb_result(write_volume(index, name));
}

uint8_t dos_fcb_close(uint8_t* fcb) {
  int index = 0;
  if (int rc = fcb_drive(fcb, &index)) return fcb_result(rc);
  return fcb_result(DOS_OK);
}

int dos_get_label(int drive, char label[12]) {
  label[0] = '\0';
  return existing_label(drive_index(drive), label);
}

int dos_set_label(int drive, const char* label) {
  int index = drive_index(drive);
  if (!label || !*label) return write_volume(index, nullptr);
  char padded[12];
  std::snprintf(padded, sizeof padded, "%-11.11s", label);
  return write_volume(index, padded);
}
