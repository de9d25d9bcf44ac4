#include "catalog/drive_select.h"

#include <cstdio>

#include "app/core/config.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_volume.h"
#include "platform/dos/machine.h"
#include "platform/kit/form.h"
#include "platform/kit/picklist.h"
#include "platform/kit/window.h"

int catalog_mode = 0;

namespace {

// The equipment word says one floppy drive: bit 0 set, bits 6-7 (drives - 1) zero.
bool single_floppy() {
  uint16_t eq = machine_equipment_word();
  return (eq & 0x0001) && (eq & 0x00C0) == 0;
}

// Refuses a drive letter that a file search cannot reach. A search that finds
// no file has reached the disk: an empty disk can be catalogued too.
int check_drive(Form* form, int field) {
  char filespec[8];
  std::snprintf(filespec, sizeof filespec, "%c:*.*", form->fields[field].buffer[0]);
  DosFind find{};
  const int rc = dos_find_first(filespec, 0, &find);
  if (rc == DOS_OK || ((rc == DOSERR_FILE_NOT_FOUND || rc == DOSERR_NO_MORE_FILES) && !critical_error)) return 0;
  critical_error = 0;
  error_beep();
  show_status("Could not access drive");
  return 1;
}

int fail_quietly(int, unsigned, int) { return DOS_CRIT_FAIL; }

int ask_drive_letter() {
  int win = open_shadowed_window(10, 30, 12, 50, setup_record.dialog_border_type, setup_record.dialog_border_colour,
                                 setup_record.dialog_text_colour);
  if (!win) return -1;
  win_title("Enter Drive", 1, setup_record.dialog_text_colour);
  win_put_string(0, 2, "Drive", setup_record.dialog_text_colour);
  char letter[2] = "C";
  Form form;
  form_begin(&form, setup_record.entry_colour, setup_record.entry_active_colour);
  form_field(&form, 0, 9, letter, sizeof letter, "F", 'U', check_drive, 0);
  int rc = form_run(&form);
  win_close_handle(win);
  if (rc != FORM_ACCEPTED || letter[0] == ' ') return -1;
  return ascii_upper(letter[0]);
}

}  // namespace

int select_drive() {
  static const char* const kTwo[] = {"A: ", "B: ", "?: "};
  static const char* const kOne[] = {"A: ", "?: "};
  const bool one = single_floppy();
  if (one) machine_set_single_drive(0);
  const char* const* items = one ? kOne : kTwo;
  const int count = one ? 2 : 3;
  int initial = (!one && ascii_upper(setup_record.floppy_drive) == 'B') ? 1 : 0;
  PickBox box{8, 34, 8 + count + 1, 47, setup_record.pick_border_type, setup_record.pick_border_colour,
              setup_record.pick_text_colour, setup_record.pick_bar_colour, "Select Drive", items, count, initial, 0};
  int choice = pick_box(&box);
  if (choice < 0) return -1;
  char letter = items[choice][0];
  if (letter == '?') return ask_drive_letter();
  setup_record.floppy_drive = letter;
  return letter;
}

bool drive_ready(char drive) {
  if (drive < 'A' || drive > 'Z') return false;
  dos_set_critical_handler(fail_quietly);
  DosFreeSpace space{};
  const bool ready = dos_get_free_space(drive - 'A' + 1, &space) == DOS_OK;
  dos_set_critical_handler(critical_error_prompt);
  critical_error = 0;
  return ready;
}
