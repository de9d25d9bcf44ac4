#include "tools/dir_chooser.h"

#include <cstdio>
#include <cstring>

#include "app/core/config.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos.h"
#include "platform/kit/form.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/picklist.h"
#include "platform/kit/screen.h"

namespace {

int last_choice = 0;  // kept for the whole run

}  // namespace

int choose_directory(Form* form, int field, int key) {
  (void)form;
  (void)field;
  (void)key;
  // While the pick list runs the form reads no keys, so F2 cannot reach the
  // chooser again.
  show_status("Choose a directory ");
  const char* items[] = {setup_record.work_dir, setup_record.download_dir,
                         setup_record.archive_dir, setup_record.list_dir,
                         setup_record.qwk_dir,  options_record->user_dir,
                         options_record->xref_dir};
  PickBox box{};
  box.top = 6;
  box.left = 22;
  box.bottom = 17;
  box.right = 54;
  box.border = 1;
  box.border_attr = setup_record.dialog_border_colour;
  box.text_attr = setup_record.dialog_text_colour;
  box.bar_attr = setup_record.entry_active_colour;
  box.items = items;
  box.count = 7;
  box.initial = last_choice;
  int chosen = pick_box(&box);
  if (chosen < 0) return FORM_KEY_CONTINUE;
  last_choice = chosen;
  kb_push(KEY_HOME);
  kb_push(KEY_CTRL_U);
  kb_push_text(items[chosen]);
  kb_push(KEY_ENTER);
  return FORM_KEY_CONTINUE;
}

int check_directory(char* path, size_t size) {
  int previous = dos_get_drive();
  int drive = previous;
  if (path[0] && path[1] == ':') {
    char letter = ascii_upper(path[0]);
    if (letter < 'A' || letter > 'Z') return CHECK_DIR_BAD_DRIVE;
    drive = letter - 'A';
  }
  char saved[80];
  if (dos_getcwd(drive + 1, saved, sizeof saved) != DOS_OK) {
    show_status(critical_error == 2 ? "Cancelled" : "Invalid destination");
    critical_error = 0;
    return CHECK_DIR_UNUSABLE;
  }
  dos_set_drive(drive, nullptr);
  if (dos_chdir(path) != DOS_OK) {
    dos_set_drive(previous, nullptr);
    return CHECK_DIR_UNUSABLE;
  }
  char now[80];
  dos_getcwd(drive + 1, now, sizeof now);
  char back[84];
  std::snprintf(back, sizeof back, "%c:%s", 'A' + drive, saved);
  dos_chdir(back);
  dos_set_drive(previous, nullptr);
  std::snprintf(path, size, "%c:%s", 'A' + drive, now);
  return CHECK_DIR_OK;
}
