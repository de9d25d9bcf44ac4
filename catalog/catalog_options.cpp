#include "catalog/catalog_options.h"

#include "app/core/config.h"
#include "app/core/screen.h"
#include "catalog/archive_contents.h"
#include "platform/dos/ascii_case.h"
#include "platform/kit/form.h"
#include "platform/kit/window.h"

namespace {

enum : int { FIELD_COL = 27 };

char yes_no(bool yes) {
  return yes ? 'Y' : 'N';
}

}  // namespace

char archive_mode_letter(int mode) {
  switch (mode) {
    case ARCHIVE_MODE_N:
      return 'N';
    case ARCHIVE_MODE_Y:
      return 'Y';
    case ARCHIVE_MODE_P:
      return 'P';
    default:
      return 'C';
  }
}

int archive_mode_of(char letter) {
  switch (ascii_upper(letter)) {
    case 'N':
      return ARCHIVE_MODE_N;
    case 'Y':
      return ARCHIVE_MODE_Y;
    case 'P':
      return ARCHIVE_MODE_P;
    default:
      return ARCHIVE_MODE_C;
  }
}

int catalog_options() {
  const SetupRecord& s = setup_record;
  OptionsRecord& o = *options_record;
  int win = open_shadowed_window(7, 21, 17, 58, s.dialog_border_type, s.dialog_border_colour,
                                 s.dialog_text_colour);
  if (!win) return 0;
  win_title("Catalog Options", WIN_TITLE_CENTRE, s.dialog_border_colour);
  static const char* const kLabels[] = {"Catalog Within Archives",
                                        "Extract Descriptions",
                                        "",
                                        "Fill Options",
                                        "Update Quarn Catalog",
                                        "Create Volume Label",
                                        "Perform Validity Check",
                                        "Mark Filled Files"};
  for (int row = 0; row < 8; ++row)
    win_put_string(row, row == 3 ? 12 : 1, kLabels[row], s.dialog_text_colour);

  char archive[2] = {archive_mode_letter(o.archive_catalog), 0};
  char extract[2] = {yes_no(o.extract_descriptions != 0), 0};
  char update[2] = {yes_no(o.fill_no_update == 0), 0};
  char label[2] = {yes_no(o.fill_no_label == 0), 0};
  char verify[2] = {yes_no(o.fill_verify != 0), 0};
  char mark[2] = {yes_no(o.fill_mark != 0), 0};
  Form form;
  form_begin(&form, s.entry_colour, s.entry_active_colour);
  form_field(&form, 0, FIELD_COL, archive, sizeof archive, "<YNCP>", 'U', nullptr, 0);
  form_field(&form, 1, FIELD_COL, extract, sizeof extract, "Y", 'U', nullptr, 0);
  form_field(&form, 4, FIELD_COL, update, sizeof update, "Y", 'U', nullptr, 0);
  form_field(&form, 5, FIELD_COL, label, sizeof label, "Y", 'U', nullptr, 0);
  form_field(&form, 6, FIELD_COL, verify, sizeof verify, "Y", 'U', nullptr, 0);
  form_field(&form, 7, FIELD_COL, mark, sizeof mark, "Y", 'U', nullptr, 0);
  const int rc = form_run(&form);
  win_close_handle(win);
  if (rc != FORM_ACCEPTED) return 0;

  o.archive_catalog = static_cast<uint8_t>(archive_mode_of(archive[0]));
  o.extract_descriptions = ascii_upper(extract[0]) == 'N' ? 0 : 1;
  o.fill_no_update = ascii_upper(update[0]) == 'Y' ? 0 : 1;
  o.fill_no_label = ascii_upper(label[0]) == 'Y' ? 0 : 1;
  o.fill_verify = ascii_upper(verify[0]) == 'N' ? 0 : 1;
  o.fill_mark = ascii_upper(mark[0]) == 'N' ? 0 : 1;
  return 1;
}
