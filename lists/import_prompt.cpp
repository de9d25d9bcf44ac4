// The "Import Directory File" and "Steal Descriptions" entries: the file name
// prompt and the source pick list in front of import_file_list.
#include <cstdio>
#include <cstring>

#include "app/core/config.h"
#include "app/core/dos_path.h"
#include "app/core/runstate.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "lists/import.h"
#include "platform/dos/dos.h"
#include "platform/kit/form.h"
#include "platform/kit/picklist.h"
#include "platform/kit/window.h"

namespace {

constexpr int kFieldWidth = 40;

void trim(char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
  size_t lead = 0;
  while (text[lead] == ' ') ++lead;
  if (lead) std::memmove(text, text + lead, n - lead + 1);
}

// Asks for the file pattern. Returns false on Esc.
bool ask_filename(char* text, size_t size) {
  int win = open_shadowed_window(10, 15, 12, 72, setup_record.dialog_border_type, setup_record.dialog_border_colour,
                                 setup_record.dialog_text_colour);
  if (!win) return false;
  win_put_string(0, 1, "Filename", setup_record.dialog_text_colour);
  static char mask[kFieldWidth + 1];
  std::memset(mask, '?', kFieldWidth);
  mask[kFieldWidth] = '\0';
  Form form;
  form_begin(&form, setup_record.entry_colour, setup_record.entry_active_colour);
  form_field(&form, 0, 11, text, size, mask, 0, nullptr, 10);
  int rc = form_run(&form);
  win_close_handle(win);
  return rc == FORM_ACCEPTED;
}

bool matches(const char* filespec) {
  DosFind find{};
  return dos_find_first(filespec, 0, &find) == DOS_OK;
}

}  // namespace

int choose_source(int initial) {
  const char* items[SOURCE_TABLE_SIZE] = {};
  int count = 0;
  while (count < SOURCE_TABLE_SIZE && source_table[count]) {
    items[count] = source_table[count];
    ++count;
  }
  PickBox box{7, 26, 16, 55, setup_record.pick_border_type, setup_record.pick_border_colour,
              setup_record.pick_text_colour, setup_record.pick_bar_colour, "Select BBS", items, count, initial, 0};
  int choice = pick_box(&box);
  return choice >= 0 ? choice : -1;
}

void prompt_import() {
  char text[kFieldWidth + 1] = "";
  if (!ask_filename(text, sizeof text)) return;
  trim(text);
  DosPathParts parts;
  split_dos_path(text, &parts);
  if (parts.name[0] == '\0') {
    show_status("Improper filename");
    return;
  }
  char directory[80], pattern[16], search[128];
  if (parts.dir[0] != '\0') {
    std::snprintf(directory, sizeof directory, "%s%s", parts.drive, parts.dir);
    size_t n = std::strlen(directory);
    if (n > 0 && directory[n - 1] == '\\') directory[n - 1] = '\0';
    std::snprintf(pattern, sizeof pattern, "%s%s", parts.name, parts.ext);
    std::snprintf(search, sizeof search, "%s", text);
  } else {
    std::snprintf(directory, sizeof directory, "%s", setup_record.list_dir);
    std::snprintf(search, sizeof search, "%s\\%s", setup_record.list_dir, text);
    std::snprintf(pattern, sizeof pattern, "%s", text);
  }
  if (!matches(search)) {
    show_status("File not found");
    return;
  }
  int source = 0;
  if (!steal_mode) {
    source = choose_source(1);
    if (source < 0) return;
  }
  import_file_list(source, "Filespec", directory, pattern);
  conference_number = 0;
}

void steal_descriptions() {
  steal_mode = true;
  prompt_import();
  steal_mode = false;
}
