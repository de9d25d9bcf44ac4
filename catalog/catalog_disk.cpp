#include "catalog/catalog_disk.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/core/activity_log.h"
#include "app/core/config.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "catalog/catalog_walk.h"
#include "catalog/drive_select.h"
#include "catalog/labels.h"
#include "catalog/uncatalog.h"
#include "catalog/volume_record.h"
#include "engine/db.h"
#include "platform/dos/dos.h"
#include "platform/dos/machine.h"
#include "platform/kit/form.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/window.h"
#include "tables/tables.h"
#include "tables/values.h"

namespace {

enum : int { V_SERIAL = 7 };

// The text without its trailing blanks, for messages.
std::string trimmed(const char* text) {
  std::string_view s(text);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// "Disk in drive A ..." messages.
void drive_status(char drive, const char* rest) {
  char text[64];
  std::snprintf(text, sizeof text, "Disk in drive %c %s", drive, rest);
  show_status(text);
}

// Whether the disk in the drive is the known volume: its serial number against
// the stored one, or the user's word where there is no number to compare.
bool same_disk(char drive, const VolumeRecord& rec) {
  if (machine_dos_version() >= 0x400) {
    char disk[PACKED_U32_SIZE];
    uint32_t serial = 0;
    int error = 0;
    const bool read = disk_serial(drive, disk, &serial, &error);
    if (critical_error) {
      critical_error = 0;
      return false;
    }
    const std::string& stored = rec.values[V_SERIAL];
    if (stored != disk) {
      uint32_t stored_value = 0;
      if (stored != "?") unpack_u32(stored, &stored_value);
      char line[80];
      std::snprintf(line, sizeof line, "Serial # - Quarn %.8lX Disk %.8lX Error code %d",
                    static_cast<unsigned long>(stored_value),
                    static_cast<unsigned long>(read ? serial : 0), read ? 0 : error);
      log_activity(line);
      error_beep();
      show_status("Volume label does not match serial number");
      return false;
    }
    if (read) return true;
  }
  drive_status(drive, "already indexed");
  return ask_yes_no("Update catalog for this disk?") == 1;
}

// Makes the drive current at its root. On failure says why (nothing after a
// cancelled disk error) and gives the previous drive back.
bool enter_root(char drive, int saved_drive) {
  const char root[4] = {drive, ':', '\\', '\0'};
  dos_set_drive(drive - 'A', nullptr);
  if (dos_chdir(root) == DOS_OK) return true;
  if (critical_error) {
    critical_error = 0;
  } else {
    error_beep();
    show_status("Error on disk, cataloging aborted");
  }
  dos_set_drive(saved_drive, nullptr);
  return false;
}

// The walk, the volume record and the archive pass of a disk made current at its
// root (catalog_mode says whether the volume is new).
void catalogue_from_root(char drive, const char* key) {
  CatalogWalk walk{};
  std::snprintf(walk.key, sizeof walk.key, "%s", key);
  walk.drive = drive;
  // The records of the disk's files and members are appended in blocks rather
  // than one write each; an end in between is repaired from the record files
  // at the next start like an import's.
  Database* const batched[] = {catalog_db, file_db, archive_db};
  for (Database* db : batched)
    if (db) db_batch(db, true);
  progress_open(false);
  walk_disk(&walk);
  write_volume_record(drive, key, walk.files);
  if (walk.files > 0 && archives_wanted() && !critical_error) {
    const char root[4] = {drive, ':', '\\', '\0'};
    progress_open(true, "Catalog inside archive");
    if (dos_chdir(root) == DOS_OK) walk_archives(walk);
  }
  progress_close();
  bool written = true;
  for (Database* db : batched)
    if (db && db_batch(db, false) != 1) written = false;
  if (!written) {
    log_activity("Error adding records: the catalogue cannot be written");
    error_beep();
    show_status("Error adding records: the catalogue cannot be written");
  }
}

// The field of the pseudonym box.
bool ask_pseudonym(char* text, size_t size) {
  const SetupRecord& s = setup_record;
  int win = open_shadowed_window(9, 20, 12, 57, s.dialog_border_type, s.dialog_border_colour,
                                 s.dialog_text_colour);
  if (!win) return false;
  win_title("Enter Label Pseudonym", WIN_TITLE_CENTRE, s.dialog_text_colour);
  win_put_string(1, 6, "Volume label recommended", s.dialog_text_colour);
  Form form;
  form_begin(&form, s.entry_colour, s.entry_active_colour);
  int field = form_field(&form, 0, 12, text, size, "FFFFFFFFFFF", 0, nullptr, 0);
  form_bind_key(&form, field, KEY_F2, label_template_key);
  int rc = form_run(&form);
  win_close_handle(win);
  return rc == FORM_ACCEPTED;
}

}  // namespace

int catalog_volume(char drive, const char* given_key) {
  char key[VOLUME_KEY_SIZE];
  make_volume_key(given_key, key);
  VolumeRecord rec;
  if (volume_record_find(key, &rec) == 1) {
    if (!same_disk(drive, rec)) return 0;
    current_disk_number = volume_disk_number(rec);
    if (options_record->full_recatalog != 1) return update_volume_catalog(drive, key);
    if (catalog_mode != '@') catalog_mode = drive;
    uncatalog_volume(key, "");
  } else {
    catalog_mode = 0;
  }
  const int saved_drive = dos_get_drive();
  if (!enter_root(drive, saved_drive)) return 0;
  catalogue_from_root(drive, key);
  if (critical_error) {
    show_status("Disk error, cataloging incomplete");
    critical_error = 0;
  } else {
    show_status("Catalog update complete");
  }
  flush_catalog_tables();
  dos_set_drive(saved_drive, nullptr);
  return 1;
}

void catalog_disk() {
  show_status("");
  const int choice = select_drive();
  if (choice < 0) return;
  const char drive = static_cast<char>(choice);
  char label[LABEL_LENGTH + 1];
  if (!read_volume_label(drive, label)) {
    if (critical_error) {
      critical_error = 0;
      return;
    }
    error_beep();
    drive_status(drive, "not labelled.  Please wait.");
    catalog_mode = drive;
    edit_volume_label();
    if (catalog_mode != drive || !read_volume_label(drive, label)) {
      catalog_mode = 0;
      critical_error = 0;
      error_beep();
      show_status("Volume label required, catalog cancelled");
      return;
    }
  }
  catalog_mode = 0;
  char status[64];
  std::snprintf(status, sizeof status, "Scanning files on %c Drive Vol: %s", drive, label);
  show_status(status);
  catalog_volume(drive, label);
  catalog_mode = 0;
}

void catalog_pseudonym() {
  char entry[LABEL_LENGTH + 1] = "";
  if (!ask_pseudonym(entry, sizeof entry)) return;
  if (trimmed(entry).find_first_not_of(' ') == std::string::npos) return;

  // The template increment works on `label_template`, which keeps its own value.
  char saved[sizeof setup_record.label_template];
  std::memcpy(saved, setup_record.label_template, sizeof saved);
  std::snprintf(setup_record.label_template, sizeof setup_record.label_template, "%s", entry);
  next_template_label();
  char pseudonym[VOLUME_KEY_SIZE];
  make_volume_key(setup_record.label_template, pseudonym);
  std::memcpy(setup_record.label_template, saved, sizeof saved);

  const std::string shown = trimmed(pseudonym);
  char status[64];
  std::snprintf(status, sizeof status, "Select drive of Pseudonym %s", shown.c_str());
  show_status(status);
  const int choice = select_drive();
  if (choice < 0) return;
  const char drive = static_cast<char>(choice);
  catalog_mode = '@';
  std::snprintf(status, sizeof status, "Scanning files on %c: Pseudonym: %s", drive, shown.c_str());
  show_status(status);
  catalog_volume(drive, pseudonym);
  catalog_mode = 0;
}

int catalog_drive_unattended(char drive) {
  const int saved_drive = dos_get_drive();
  catalog_mode = drive;
  char label[LABEL_LENGTH + 1];
  if (!read_volume_label(drive, label)) {
    if (critical_error) {
      critical_error = 0;
      catalog_mode = 0;
      return UNATTENDED_DISK_ERROR;
    }
    if (options_record->fill_no_label == 1) {
      edit_volume_label();
      if (trimmed(setup_record.label_template).empty()) {
        catalog_mode = 0;
        return UNATTENDED_NO_LABEL;
      }
    } else {
      write_volume_label(drive, setup_record.label_template);
    }
  }
  // The label as the disk has it now (the editor or the template gave it one).
  dos_set_drive(drive - 'A', nullptr);
  if (!read_volume_label(drive, label)) {
    const bool disk_error = critical_error != 0;
    critical_error = 0;
    catalog_mode = 0;
    dos_set_drive(saved_drive, nullptr);
    return disk_error ? UNATTENDED_DISK_ERROR : UNATTENDED_UNREADABLE;
  }
  std::snprintf(setup_record.label_template, sizeof setup_record.label_template, "%s", label);

  VolumeRecord rec;
  if (volume_record_find(label, &rec) == 1) {
    update_volume_catalog(drive, label);
  } else {
    catalog_mode = 0;
    if (!enter_root(drive, saved_drive)) return UNATTENDED_DISK_ERROR;
    catalogue_from_root(drive, label);
    flush_catalog_tables();
  }
  catalog_mode = 0;
  if (critical_error) {
    show_status("Cataloging incomplete");
    critical_error = 0;
  } else {
    char status[48];
    std::snprintf(status, sizeof status, "Catalog of %s complete", trimmed(label).c_str());
    show_status(status);
  }
  dos_set_drive(saved_drive, nullptr);
  return UNATTENDED_DONE;
}

int catalog_filled_disk(char drive, const char* label, const char* source_dir) {
  const bool was_filling = floppy_filling;
  char saved_source[sizeof fill_source_dir];
  std::memcpy(saved_source, fill_source_dir, sizeof saved_source);
  floppy_filling = true;
  std::snprintf(fill_source_dir, sizeof fill_source_dir, "%s", source_dir ? source_dir : "");
  if (label)
    std::snprintf(setup_record.label_template, sizeof setup_record.label_template, "%s", label);
  const int rc = catalog_drive_unattended(drive);
  floppy_filling = was_filling;
  std::memcpy(fill_source_dir, saved_source, sizeof saved_source);
  return rc;
}
