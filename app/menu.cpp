#include "app/menu.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/core/config.h"
#include "app/core/runstate.h"
#include "app/core/screen.h"
#include "app/core/shell.h"
#include "app/core/sources_form.h"
#include "app/core/status.h"
#include "app/core/tables_seam.h"
#include "catalog/catalog_disk.h"
#include "catalog/catalog_lists.h"
#include "catalog/catalog_options.h"
#include "catalog/dir_compare.h"
#include "catalog/floppy_fill.h"
#include "catalog/labels.h"
#include "catalog/reports.h"
#include "catalog/reports_sorted.h"
#include "catalog/reports_versions.h"
#include "catalog/reports_xref.h"
#include "catalog/uncatalog.h"
#include "catalog/volume_list.h"
#include "lists/browse.h"
#include "lists/create_record.h"
#include "lists/import.h"
#include "lists/import_options.h"
#include "lists/output_list.h"
#include "lists/qwk_import.h"
#include "lists/search.h"
#include "platform/kit/help.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/menu.h"
#include "platform/kit/screen.h"
#include "platform/kit/window.h"
#include "tags/menu/tags_menu.h"
#include "tags/menu/view_tags.h"
#include "tools/describe/describe.h"
#include "tools/manager/file_manager.h"

namespace {

// "Words": a word search from the command line is pending while run_mode is
// RUN_WORD_SEARCH (the bar pushes "S" "W" to reach this item). The search runs
// once with the command line's words; after it the menu is an ordinary one, or
// the bar would push the keys again every time it is shown and never wait for
// the user.
int words_item(Menu*, int) {
  search_by_words();
  if (run_mode == RUN_WORD_SEARCH) run_mode = RUN_INTERACTIVE;
  return 1;
}

int show_item(Menu* m, int tag) {
  if (show_toggle()) menu_set_text(m, tag, show_item_text);
  return 0;
}

int bbs_source_item(Menu* m, int) {
  if (active_sources_form()) menu_set_text(m, TAG_SHOW, show_item_text);
  return 0;
}

int import_item(Menu*, int) {
  prompt_import();
  return 1;
}

int packet_item(Menu*, int) {
  import_qwk_packet();
  return 1;
}

int steal_item(Menu*, int) {
  steal_descriptions();
  return 1;
}

int import_options_item(Menu*, int) {
  edit_import_options();
  return 1;
}

int create_record_item(Menu*, int) {
  create_record();
  return 1;
}

int browse_item(Menu*, int) {
  browse_prompt();
  return 1;
}

int dos_shell_item(Menu*, int) {
  run_shell(0);
  return 1;
}

int shell_menu_item(Menu*, int) {
  shell_menu();
  return 1;
}

// One item of a level: text, hot letter, tag, help category, hot key, function.
struct Entry {
  const char* text;
  int key;
  int tag;
  int help;
  int hot_key;
  MenuFn fn;
};

// Declares a vertical pull-down of items from row 0, column 1.
void add_items(Menu* m, const Entry* entries, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const Entry& e = entries[i];
    menu_item(m, static_cast<int>(i), 1, e.text, e.key, e.tag, 0, e.fn, e.hot_key, e.help);
  }
}

void end_pulldown(Menu* m, int initial, int width) {
  const SetupRecord& s = setup_record;
  menu_end(m, initial, MENU_VERTICAL, width, s.menu_text_colour, s.menu_hot_colour,
           s.menu_bar_colour, s.menu_text_colour);
}

void begin_pulldown(Menu* m, int top, int left, int bottom, int right, MenuOpenFn open) {
  const SetupRecord& s = setup_record;
  menu_begin(m, top, left, bottom, right, s.menu_border_type, s.menu_border_colour,
             s.menu_text_colour, open);
}

const Entry kFile[] = {
    {"Import Directory File", 'I', 10, 10, 0, import_item},
    {"Unarc/Import Newfiles", 'U', 11, 11, 0, packet_item},
    {"Steal Descriptions", 'S', 12, 12, 0, steal_item},
    {"Modify Import Options", 'O', 13, 13, 0, import_options_item},
    {"Create Record", 'C', 14, 14, 0, create_record_item},
    {"File Manager", 'M', 15, 15, KEY_CTRL_M, [](Menu*, int) { file_manager(); return 1; }},
    {"Floppy Directory", 'F', 16, 16, KEY_CTRL_F, [](Menu*, int) { floppy_directory(); return 1; }},
    {"Quarn Shell", 'B', 17, 17, KEY_CTRL_B, shell_menu_item},
    {"DOS Shell", 'D', 18, 18, KEY_CTRL_F1, dos_shell_item},
};

const Entry kReports[] = {
    {"Filename Report", 'F', 70, 113, 0, [](Menu*, int) { filename_report(); return 1; }},
    {"Volume Report", 'V', 71, 114, 0, [](Menu*, int) { volume_report(); return 1; }},
    {"Duplicate Report", 'D', 72, 115, 0, [](Menu*, int) { duplicate_report(); return 1; }},
    {"New Version Report", 'N', 73, 116, 0, [](Menu*, int) { new_version_report(); return 1; }},
    {"BBS Version Report", 'B', 74, 117, 0, [](Menu*, int) { bbs_version_report(); return 1; }},
    {"Archive Report", 'A', 75, 118, 0, [](Menu*, int) { archive_report(); return 1; }},
    {"Multi-Column Report", 'M', 76, 134, 0, [](Menu*, int) { multi_column_report(); return 1; }},
    {"Extension Report", 'E', 77, 136, 0, [](Menu*, int) { extension_report(); return 1; }},
    {"Date Report", 't', 78, 137, 0, [](Menu*, int) { date_report(); return 1; }},
    {"Report Options", 'O', 79, 135, 0, [](Menu*, int) { report_options_form(); return 1; }},
};

const Entry kCatalogAfterReports[] = {
    {"Fill Floppy", 'F', 35, 35, 0, [](Menu*, int) { fill_floppies(); return 1; }},
    {"View Catalog", 'V', 36, 36, 0, [](Menu*, int) { view_catalog(); return 1; }},
    {"Show Catalog Files", 'S', 37, 36, 0, [](Menu*, int) { show_catalog_files(); return 1; }},
    {"Show Archive Files", 'A', 38, 36, 0, [](Menu*, int) { show_archive_files(); return 1; }},
    {"Modify Options", 'O', 39, 37, 0, [](Menu*, int) { catalog_options(); return 1; }},
};

const Entry kCatalogBeforeReports[] = {
    {"Catalog Disk", 'C', 30, 31, 0, [](Menu*, int) { catalog_disk(); return 1; }},
    {"Uncatalog Disk", 'U', 32, 32, 0, [](Menu*, int) { uncatalog_disk(); return 1; }},
    {"Label Disk", 'L', 33, 33, 0, [](Menu*, int) { edit_volume_label(); return 1; }},
    {"Pseudonym Catalog", 'P', 31, 138, 0, [](Menu*, int) { catalog_pseudonym(); return 1; }},
};

const Entry kTags[] = {
    {"Delete Tagged Files", 'D', 40, 40, 0, [](Menu*, int) { tag_command('d'); return 1; }},
    {"Create Download File", 'C', 41, 41, 0, [](Menu*, int) { tag_command('l'); return 1; }},
    {"Remove All Tags", 'R', 42, 42, 0, [](Menu*, int) { tag_command('r'); return 1; }},
    {"Create Upload File", 'U', 43, 43, 0, [](Menu*, int) { tag_command('o'); return 1; }},
    {"Output Tags to Disk", 'O', 44, 44, 0, [](Menu*, int) { output_tags(); return 1; }},
    {"View Tags", 'V', 45, 45, 0, [](Menu*, int) { view_tags(); return 1; }},
    {"Edit Tags", 'E', 46, 46, 0, [](Menu*, int) { edit_tags(); return 1; }},
    {"Load Tags", 'L', 47, 47, 0, [](Menu*, int) { load_tags(); return 1; }},
};

const Entry kDescribe[] = {
    {"Input File List", 'I', 60, 51, 0, [](Menu*, int) { describe_input_list(); return 1; }},
    {"4DOS Description", '4', 61, 52, 0, [](Menu*, int) { describe_4dos(); return 1; }},
    {"Describe Floppy", 'D', 62, 53, 0, [](Menu*, int) { describe_floppy(); return 1; }},
    {"Cross Reference", 'C', 63, 54, 0, [](Menu*, int) { cross_reference(); return 1; }},
    {"Report Options", 'R', 64, 55, KEY_CTRL_R, [](Menu*, int) { report_info_options(); return 1; }},
    {"Analyze Directory", 'A', 65, 56, 0, [](Menu*, int) { analyze_directory(); return 1; }},
};

template <size_t N>
constexpr size_t count_of(const Entry (&)[N]) {
  return N;
}

void shell_hot_key(int key) {
  // Ctrl-F1 is the DOS shell (0); Ctrl-F2 .. Ctrl-F10 are shell entries 1 to 9.
  run_shell((kb_scan(key) - kb_scan(KEY_CTRL_F1)));
}

}  // namespace

void pulldown_opened() {
  win_shadow();
  show_status("");
}

void records_required() {
  if (tables_file_record_count() == 0) {
    kb_push(KEY_ESC);
    show_status("No records in database");
    return;
  }
  pulldown_opened();
}

void bar_opened() {
  if (run_mode == RUN_WORD_SEARCH) {
    kb_push('S');
    kb_push('W');
  }
}

void build_main_menu(Menu* m) {
  const SetupRecord& s = setup_record;
  const int cols = scr_cols();
  *m = Menu{};
  menu_begin(m, 0, 0, 0, cols - 1, WIN_NO_BORDER, s.menu_border_colour, s.menu_text_colour,
             bar_opened);

  menu_item(m, 0, 0, "File", 'F', 1, MENU_PULLDOWN, nullptr, 0, 1);
  begin_pulldown(m, 1, 0, 11, 24, pulldown_opened);
  add_items(m, kFile, count_of(kFile));
  end_pulldown(m, 10, 21);

  menu_item(m, 0, 8, "Search", 'S', 2, MENU_PULLDOWN, nullptr, 0, 2);
  begin_pulldown(m, 1, 8, 8, 24, records_required);
  menu_item(m, 0, 1, "Words", 'W', 20, 0, words_item, 0, 20);
  menu_item(m, 1, 1, "Filename", 'F', 21, 0, browse_item, 0, 21);
  menu_item(m, 2, 1, "Output List", 'O', 22, 0, [](Menu*, int) { output_list(); return 1; }, 0, 22);
  const std::string line(13, '\xC4');
  menu_item(m, 3, 1, line.c_str(), 0, 99, MENU_NOSELECT, nullptr, 0, 0);
  menu_item(m, 4, 1, show_item_text, 'S', TAG_SHOW, 0, show_item, 0, 23);
  menu_item(m, 5, 1, "BBS/Source", 'B', TAG_BBS_SOURCE, 0, bbs_source_item, 0, 24);
  end_pulldown(m, 20, 13);

  menu_item(m, 0, 18, "Catalog", 'C', 3, MENU_PULLDOWN, nullptr, 0, 3);
  begin_pulldown(m, 1, 18, 12, 40, pulldown_opened);
  add_items(m, kCatalogBeforeReports, count_of(kCatalogBeforeReports));
  menu_item(m, 4, 1, "Make Catalog Report", 'M', 34, MENU_PULLDOWN, nullptr, 0, 34);
  begin_pulldown(m, 2, 45, 14, 67, pulldown_opened);
  add_items(m, kReports, count_of(kReports));
  menu_item(m, 10, 1, "Return", 'R', 89, MENU_CLOSE, nullptr, 0, 0);
  end_pulldown(m, 70, 19);
  for (size_t i = 0; i < count_of(kCatalogAfterReports); ++i) {
    const Entry& e = kCatalogAfterReports[i];
    menu_item(m, 5 + static_cast<int>(i), 1, e.text, e.key, e.tag, 0, e.fn, 0, e.help);
  }
  end_pulldown(m, 30, 19);

  menu_item(m, 0, 29, "Tags", 'T', 4, MENU_PULLDOWN, nullptr, 0, 4);
  begin_pulldown(m, 1, 29, 10, 52, records_required);
  add_items(m, kTags, count_of(kTags));
  end_pulldown(m, 40, 20);

  menu_item(m, 0, 37, "Describe", 'D', 6, MENU_PULLDOWN, nullptr, 0, 5);
  begin_pulldown(m, 1, 37, 8, 57, records_required);
  add_items(m, kDescribe, count_of(kDescribe));
  end_pulldown(m, 60, 17);

  menu_item(m, 0, 49, "Quit", 'Q', TAG_QUIT, 0, nullptr, 0, 6);
  menu_item(m, 0, cols - 15, "F1=Help", 0, 98, MENU_NOSELECT, nullptr, 0, 0);
  menu_end(m, 1, MENU_HORIZONTAL, 0, s.menu_text_colour, s.menu_hot_colour, s.menu_bar_colour,
           s.menu_text_colour);
}

void main_menu() {
  for (;;) {
    Menu m;
    build_main_menu(&m);
    int tag = menu_run(&m);
    if (tag == TAG_QUIT) return;
    if (tag == MENU_ESC) {
      if (quit_requested) return;
      help_push_category(HELP_EXIT);
      int answer = ask_yes_no("Exit Quarn now?");
      help_pop_category();
      if (answer == 1) return;
    }
    if (tag == MENU_FAILED) {
      show_status("Not enough memory");
      return;
    }
  }
}

void register_hot_keys() {
  for (int k = KEY_CTRL_F1; k <= KEY_CTRL_F10; k += 0x100) kb_hotkey_set(k, shell_hot_key);
  kb_hotkey_set(KEY_CTRL_Q, quit_prompt);
}
