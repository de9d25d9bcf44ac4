#include "app/core/sources_form.h"

#include <cstdio>
#include <cstring>

#include "app/core/config.h"
#include "app/core/runstate.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "app/core/tables_seam.h"
#include "platform/kit/form.h"
#include "platform/kit/mouse.h"
#include "platform/kit/screen.h"
#include "platform/kit/window.h"
#include "tables/values.h"

uint16_t show_mode = SHOW_ALL;
char show_item_text[SHOW_TEXT_SIZE] = "Show All     ";

namespace {

constexpr char kShowAll[] = "Show All     ";
constexpr char kShowCatalog[] = "Show Catalog ";
constexpr char kShowUncat[] = "Show Uncat'd ";
constexpr int kFilterMark = 12;

void set_show_text(const char* text) {
  std::snprintf(show_item_text, sizeof show_item_text, "%s", text);
}

}  // namespace

void show_reset() {
  set_show_text(kShowAll);
  show_mode = SHOW_ALL;
}

int show_toggle() {
  if (show_item_text[kFilterMark] == '*') {
    show_item_text[kFilterMark] = ' ';
    active_sources = 0;
    return 1;
  }
  switch (show_item_text[5]) {
    case 'A': {
      long count = tables_catalog_record_count();
      if (count == TABLES_UNAVAILABLE) {
        show_status("The catalog is not available yet");
        return 0;
      }
      if (count <= 0) {
        show_status("No records in catalog database");
        return 0;
      }
      set_show_text(kShowCatalog);
      show_mode = SHOW_CATALOGUED;
      return 1;
    }
    case 'C':
      set_show_text(kShowUncat);
      show_mode = SHOW_UNCATALOGUED;
      return 1;
    default:
      set_show_text(kShowAll);
      show_mode = SHOW_ALL;
      return 1;
  }
}

uint16_t active_sources_mask(const char (*flags)[2]) {
  uint16_t mask = 0;
  for (int i = 0; i < 16; ++i)
    if (flags[i][0] == 'Y') mask |= source_bit(i == 15 ? 0 : i + 1);
  return mask;
}

int active_sources_form() {
  const int old_support = ms_support();
  ms_set_support(MS_SUPPORT_1);
  const bool visible = ms_visible();
  if (visible) ms_hide();
  show_status("Select active BBS(es)");

  int result = 0;
  int win = open_shadowed_window(7, 26, 16, 55, setup_record.dialog_border_type,
                                 setup_record.dialog_border_colour, setup_record.dialog_text_colour);
  if (win != 0) {
    win_title(" Active BBS(es) ", WIN_TITLE_CENTRE, setup_record.dialog_border_colour);
    const uint8_t label = setup_record.dialog_text_colour;
    char(*flags)[2] = options_record->active_flags;
    Form form;
    form_begin(&form, setup_record.entry_colour, setup_record.entry_active_colour);
    // Sources 1 to 15 two to a row, then UNKNOWN beside source 15.
    for (int n = 1; n <= 16; ++n) {
      const int row = (n - 1) / 2, right = (n - 1) % 2;
      char name[10];
      if (n == 16)
        std::snprintf(name, sizeof name, "UNKNOWN");
      else
        std::snprintf(name, sizeof name, "%.8s", setup_record.source_names[n - 1]);
      win_put_string(row, right ? 16 : 1, name, label);
      form_field(&form, row, right ? 26 : 11, flags[n == 16 ? 15 : n - 1], sizeof flags[0], "Y",
                 'U', nullptr, HELP_ACTIVE_FLAG);
    }
    if (visible) ms_show();
    if (form_run(&form) == FORM_ACCEPTED) {
      active_sources = active_sources_mask(flags);
      show_item_text[kFilterMark] = '*';
      show_status("");
      result = 1;
    } else {
      show_status("Aborted local search");
    }
    win_close_handle(win);
  } else if (visible) {
    ms_show();
  }
  ms_set_support(old_support);
  return result;
}
