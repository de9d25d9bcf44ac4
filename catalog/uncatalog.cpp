#include "catalog/uncatalog.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/core/activity_log.h"
#include "app/core/config.h"
#include "app/core/quit.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "catalog/catalog_walk.h"
#include "catalog/drive_select.h"
#include "catalog/file_records.h"
#include "catalog/labels.h"
#include "catalog/volume_record.h"
#include "engine/db.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos.h"
#include "platform/dos/machine.h"
#include "platform/kit/form.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/menu.h"
#include "platform/kit/window.h"
#include "tables/tables.h"
#include "tables/values.h"

namespace {

enum : int { C_FILENAME, C_VOLUME, C_STAMP, C_COUNT = 6 };
enum : int { A_DISK_NUMBER = 3, A_COUNT = 6 };
enum : int { TAG_DRIVE_A = 1, TAG_DRIVE_B = 2, TAG_LABEL = 3 };

int g_last_choice = TAG_DRIVE_A;

// Deletes the file record of name when it exists only because the catalogue held
// the name; with last_copy, only when no catalogue record holds the name any more.
void drop_catalog_only(const std::string& name, bool last_copy) {
  FileRecord rec;
  if (file_record_find(name.c_str(), &rec) != 1 || !catalog_only(rec.description)) return;
  if (last_copy) {
    const char* key[2] = {name.c_str(), nullptr};
    if (db_find(catalog_db, ix_bbscatfn, key) == 2) return;
  }
  file_record_delete(rec);
}

// Deletes the archive member records from where "disk index" stands while they
// carry the disk number. The index folds letters, so the packed number of
// another disk can sort among this disk's: such records are stepped over.
void delete_members(const char* disk, const char* ext, const char* archive) {
  std::string v[A_COUNT];
  while (db_state(archive_db, ix_disk_index) == 1 &&
         read_record_values(archive_db, ix_disk_index, v, A_COUNT)) {
    const bool same_key = ascii_iequal(v[A_DISK_NUMBER], disk) &&
                          (!ext || ascii_iequal(v[5], ext)) &&
                          (!archive || ascii_iequal(v[4], archive));
    if (!same_key) break;
    const bool ours = v[A_DISK_NUMBER] == disk;
    if (ours ? db_delete(archive_db, ix_disk_index) != 1 : db_next(archive_db, ix_disk_index) == -1)
      break;
  }
}

void delete_disk_members(uint32_t number) {
  char disk[PACKED_U32_SIZE];
  pack_u32(number, disk, sizeof disk);
  const char* key[4] = {disk, "", "", nullptr};
  if (db_find(archive_db, ix_disk_index, key) == -1) quit_program(68);
  delete_members(disk, nullptr, nullptr);
}

void delete_file_members(uint32_t number, int ext_code, const std::string& name) {
  char disk[PACKED_U32_SIZE], ext[4];
  pack_u32(number, disk, sizeof disk);
  std::snprintf(ext, sizeof ext, "%d", ext_code);
  const char* key[4] = {disk, ext, name.c_str(), nullptr};
  if (db_find(archive_db, ix_disk_index, key) != 2) return;
  delete_members(disk, ext, name.c_str());
}

// Stands "bbscatvl" on the first record of the key; false when there is none.
bool first_of_volume(const char* key, std::string* row) {
  const char* k[2] = {key, nullptr};
  const int rc = db_find(catalog_db, ix_bbscatvl, k);
  return (rc == 2 || rc == 3) && db_state(catalog_db, ix_bbscatvl) == 1 &&
         read_record_values(catalog_db, ix_bbscatvl, row, C_COUNT);
}

// ---- The menu's choice ----

void choice_box_opened() {
  win_shadow();
  win_title("Select Floppy Drive or Label", WIN_TITLE_CENTRE, setup_record.pick_border_colour);
}

int choose_drive_or_label() {
  const SetupRecord& s = setup_record;
  const bool two = machine_floppy_count() >= 2;
  const int rows = two ? 3 : 2;
  Menu m;
  menu_begin(&m, 8, 25, 8 + rows + 1, 56, s.pick_border_type, s.pick_border_colour,
             s.pick_text_colour, choice_box_opened);
  menu_item(&m, 0, 12, "A: ", 'A', TAG_DRIVE_A, 0, nullptr, 0, 0);
  if (two) menu_item(&m, 1, 12, "B: ", 'B', TAG_DRIVE_B, 0, nullptr, 0, 0);
  menu_item(&m, rows - 1, 12, "LABEL", 'L', TAG_LABEL, 0, nullptr, 0, 0);
  int initial = g_last_choice == TAG_DRIVE_B && !two ? TAG_DRIVE_A : g_last_choice;
  menu_end(&m, initial, MENU_VERTICAL, 7, s.pick_text_colour, s.menu_hot_colour, s.pick_bar_colour,
           s.pick_text_colour);
  int tag = menu_run(&m);
  if (tag > 0) g_last_choice = tag;
  return tag;
}

bool ask_volume_label(char key[VOLUME_KEY_SIZE]) {
  const SetupRecord& s = setup_record;
  int win = open_shadowed_window(9, 20, 11, 57, s.dialog_border_type, s.dialog_border_colour,
                                 s.dialog_text_colour);
  if (!win) return false;
  win_title("Enter Volume Label", WIN_TITLE_CENTRE, s.dialog_text_colour);
  win_put_string(0, 6, "Label", s.dialog_text_colour);
  char text[LABEL_LENGTH + 1] = "";
  Form form;
  form_begin(&form, s.entry_colour, s.entry_active_colour);
  int field = form_field(&form, 0, 13, text, sizeof text, "FFFFFFFFFFF", 0, nullptr, 0);
  form_bind_key(&form, field, KEY_F2, label_template_key);
  int rc = form_run(&form);
  win_close_handle(win);
  if (rc != FORM_ACCEPTED) return false;
  make_volume_key(text, key);
  return true;
}

}  // namespace

int uncatalog_volume(const char* key, const char* not_found_message) {
  VolumeRecord vol;
  if (volume_record_find(key, &vol) != 1) {
    error_beep();
    show_status(not_found_message);
    return 0;
  }
  const uint32_t number = volume_disk_number(vol);
  const uint32_t files = volume_file_count(vol);
  if (files != 0) {
    show_status("Deleting archive files from database");
    delete_disk_members(number);
  }
  if (catalog_mode != 0) {
    current_disk_number = number;
  } else if (volume_record_find(key, &vol) == 1) {
    db_delete(volume_db, ix_volndx);
  }
  if (files == 0) {
    show_status("Empty floppy removed");
    return 1;
  }

  std::string row[C_COUNT];
  if (!first_of_volume(key, row) || !volume_has_key(row[C_VOLUME].c_str(), key)) {
    log_activity("Corrupt floppy database");
    log_activity(row[C_VOLUME].c_str());
    return -1;
  }
  char status[48];
  std::snprintf(status, sizeof status, "Deleting Cataloged Label %s", key);
  show_status(status);
  do {
    if (db_delete(catalog_db, ix_bbscatvl) != 1) break;
    drop_catalog_only(row[C_FILENAME], true);
  } while (first_of_volume(key, row) && volume_has_key(row[C_VOLUME].c_str(), key));
  show_status("Files removed from catalog");
  return 1;
}

int uncatalog_disk() {
  if (tables_has_records(volume_db) != 1) {
    show_status("No filenames cataloged");
    return 0;
  }
  char key[VOLUME_KEY_SIZE];
  int choice = choose_drive_or_label();
  if (choice <= 0) return 0;
  if (choice == TAG_LABEL) {
    if (!ask_volume_label(key)) return 0;
    return uncatalog_volume(key, "Floppy volume not found") == 1 ? 1 : 0;
  }
  const char drive = choice == TAG_DRIVE_B ? 'B' : 'A';
  char message[48];
  std::snprintf(message, sizeof message, "Disk in drive %c not cataloged", drive);
  char label[LABEL_LENGTH + 1];
  if (!read_volume_label(drive, label)) {
    if (critical_error) {
      critical_error = 0;
    } else {
      error_beep();
      show_status(message);
    }
    return 0;
  }
  return uncatalog_volume(label, message) == 1 ? 1 : 0;
}

int update_volume_catalog(char drive, const char* given_key) {
  show_status("Getting information");
  char key[VOLUME_KEY_SIZE];
  if (given_key) {
    make_volume_key(given_key, key);
  } else if (!read_volume_label(drive, key)) {
    if (critical_error)
      critical_error = 0;
    else
      error_beep();
    return 0;
  }
  VolumeRecord vol;
  if (volume_record_find(key, &vol) != 1) {
    show_status("Volume not cataloged");
    return 0;
  }
  current_disk_number = volume_disk_number(vol);
  catalog_mode = 2;
  bool changed = false;
  show_status("Updating catalog database");

  // Files that are gone lose their records.
  std::string row[C_COUNT];
  bool more = first_of_volume(key, row);
  while (more && volume_has_key(row[C_VOLUME].c_str(), key)) {
    FileStamp stamp{};
    stamp_unpack(row[C_STAMP], &stamp);
    const char* dir = row[C_VOLUME].c_str() + LABEL_LENGTH;
    char name[16], path[96];
    ext_join_name(row[C_FILENAME], stamp.ext_code, name, sizeof name);
    const bool root = dir[0] == '\0' || dir[1] == '\0';
    std::snprintf(path, sizeof path, "%c:%s%s%s", drive, dir[0] ? dir : "\\", root ? "" : "\\",
                  name);
    DosFind find{};
    const bool exists = dos_find_first(path, DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY,
                                       &find) == DOS_OK;
    if (critical_error) break;
    if (exists) {
      more = db_next(catalog_db, ix_bbscatvl) == 1 &&
             read_record_values(catalog_db, ix_bbscatvl, row, C_COUNT);
      continue;
    }
    show_status("Updating archives database");
    delete_file_members(current_disk_number, stamp.ext_code, row[C_FILENAME]);
    if (db_delete(catalog_db, ix_bbscatvl) != 1) break;
    changed = true;
    drop_catalog_only(row[C_FILENAME], false);
    more = db_state(catalog_db, ix_bbscatvl) == 1 &&
           read_record_values(catalog_db, ix_bbscatvl, row, C_COUNT);
  }

  const int saved_drive = dos_get_drive();
  char root[4] = {drive, ':', '\\', '\0'};
  CatalogWalk walk{};
  std::snprintf(walk.key, sizeof walk.key, "%s", key);
  walk.drive = drive;
  walk.only_new = true;
  bool aborted = false;
  if (!critical_error) {
    dos_set_drive(drive - 'A', nullptr);
    if (dos_chdir(root) == DOS_OK) {
      progress_open(true);
      walk_disk(&walk);
      progress_close();
    } else {
      aborted = !critical_error;
    }
  }
  if (walk.changed || changed) {
    write_volume_record(drive, key, walk.files);
    show_status("Catalog update complete");
    flush_catalog_tables();
  } else {
    show_status("Catalog is up-to-date");
  }
  if (aborted) {
    error_beep();
    show_status("Error on disk, cataloging aborted");
  } else if (critical_error) {
    show_status("Disk error, cataloging incomplete");
    critical_error = 0;
  }
  dos_set_drive(saved_drive, nullptr);
  return 1;
}
