#include "lists/import_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/core/config.h"
#include "app/core/runstate.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "lists/import.h"
#include "platform/kit/form.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/picklist.h"
#include "platform/kit/window.h"

namespace {

constexpr int kConferences = 16;

int number_of(const char* field) { return std::atoi(field); }

void trim_copy(char* out, size_t size, const char* field) {
  std::snprintf(out, size, "%s", field);
  size_t n = std::strlen(out);
  while (n > 0 && out[n - 1] == ' ') out[--n] = '\0';
  size_t lead = 0;
  while (out[lead] == ' ') ++lead;
  if (lead) std::memmove(out, out + lead, n - lead + 1);
}

int validate_conference(Form* form, int field) {
  int n = number_of(form->fields[field].buffer);
  if (!conference_allowed(n)) {
    error_beep();
    return 1;
  }
  char text[40];
  std::snprintf(text, sizeof text, "Importing to %.15s", options_record->conference_names[n]);
  show_status(text);
  return 0;
}

int validate_range(Form* form, int field, int low, int high) {
  int n = number_of(form->fields[field].buffer);
  if (n < low || n > high) {
    error_beep();
    return 1;
  }
  return 0;
}
int validate_month(Form* f, int i) { return validate_range(f, i, 1, 12); }
int validate_day(Form* f, int i) { return validate_range(f, i, 1, 31); }
// The exclude year is kept as the year minus 80, so only 80 to 99 can be stored.
int validate_year(Form* f, int i) { return validate_range(f, i, 80, 99); }

int validate_name(Form* form, int field) {
  char name[13];
  trim_copy(name, sizeof name, form->fields[field].buffer);
  if (name[0] == '\0') {
    error_beep();
    return 1;
  }
  return 0;
}

int pick_conference(Form* form, int field, int) {
  // The names alone, in conference order: the entry's index is its number, and
  // a typed letter finds a name by its first letter.
  static char labels[kConferences][16];
  const char* items[kConferences];
  for (int i = 0; i < kConferences; ++i) {
    const char* name = options_record->conference_names[i];
    std::snprintf(labels[i], sizeof labels[i], "%.15s", name[0] ? name : "Not Defined");
    items[i] = labels[i];
  }
  int current = number_of(form->fields[field].buffer);
  PickBox box{3, 40, 22, 64, setup_record.pick_border_type, setup_record.pick_border_colour,
              setup_record.pick_text_colour, setup_record.pick_bar_colour, "Choose a conference", items,
              kConferences, conference_allowed(current) ? current : 0, 0};
  int choice = pick_box(&box);
  if (choice < 0) return FORM_KEY_CONTINUE;
  std::snprintf(form->fields[field].buffer, form->fields[field].size, "%2d", choice);
  form_redraw_field(form, field);
  win_put_string(0, 17, "       mm dd yr", setup_record.dialog_text_colour);
  return FORM_KEY_ENTER;
}

}  // namespace

bool conference_allowed(int number) { return number >= 0 && number < kConferences; }

void edit_import_options() {
  SetupRecord& s = setup_record;
  int win = open_shadowed_window(8, 20, 16, 60, s.dialog_border_type, s.dialog_border_colour, s.dialog_text_colour);
  if (!win) return;
  const uint8_t label = s.dialog_text_colour;
  win_put_string(0, 1, "Conference", label);
  win_put_string(0, 24, "mm dd yr", label);
  win_put_string(1, 1, "Exclude Files Before", label);
  win_put_string(1, 26, "-  -", label);
  win_put_string(2, 1, "Added files list", label);
  win_put_string(3, 1, "Discard Files list", label);
  win_put_string(4, 1, "Duplicate files list", label);
  win_put_string(5, 1, "Duplicate check length", label);
  win_put_string(6, 1, "Unconditional Import", label);

  char conf[3], month[3], day[3], year[3], added[13], discard[13], dup[13], dup_len[2], uncond[2];
  std::snprintf(conf, sizeof conf, "%2u", static_cast<unsigned>(conference_number & 15));
  std::snprintf(month, sizeof month, "%02u", s.exclude_month % 100u);
  std::snprintf(day, sizeof day, "%02u", s.exclude_day % 100u);
  std::snprintf(year, sizeof year, "%02u", (s.exclude_year + 80u) % 100u);
  std::snprintf(added, sizeof added, "%.12s", s.added_list);
  std::snprintf(discard, sizeof discard, "%.12s", s.discard_list);
  std::snprintf(dup, sizeof dup, "%.12s", s.duplicate_list);
  unsigned len = options_record->dup_check_length;
  std::snprintf(dup_len, sizeof dup_len, "%u", len % 10u);
  std::snprintf(uncond, sizeof uncond, "%c", unconditional_import == 'Y' ? 'Y' : 'N');

  Form form;
  form_begin(&form, s.entry_colour, s.entry_active_colour);
  int conf_field = form_field(&form, 0, 14, conf, sizeof conf, "##", 0, validate_conference, 13);
  form_bind_key(&form, conf_field, KEY_F2, pick_conference);
  form_field(&form, 1, 24, month, sizeof month, "##", 0, validate_month, 13);
  form_field(&form, 1, 27, day, sizeof day, "##", 0, validate_day, 13);
  form_field(&form, 1, 30, year, sizeof year, "##", 0, validate_year, 13);
  form_field(&form, 2, 24, added, sizeof added, "FFFFFFFFFFFF", 'U', validate_name, 13);
  form_field(&form, 3, 24, discard, sizeof discard, "FFFFFFFFFFFF", 'U', validate_name, 13);
  form_field(&form, 4, 24, dup, sizeof dup, "FFFFFFFFFFFF", 'U', validate_name, 13);
  form_field(&form, 5, 24, dup_len, sizeof dup_len, "#", 0, nullptr, 13);
  form_field(&form, 6, 24, uncond, sizeof uncond, "Y", 'U', nullptr, 13);
  int rc = form_run(&form);
  win_close_handle(win);
  if (rc != FORM_ACCEPTED) return;

  int c = number_of(conf), m = number_of(month), d = number_of(day), y = number_of(year);
  // Ctrl-Enter accepts without leaving the fields: values out of range are kept
  // as they were.
  if (conference_allowed(c)) conference_number = static_cast<uint16_t>(c);
  if (m >= 1 && m <= 12) s.exclude_month = static_cast<uint8_t>(m);
  if (d >= 1 && d <= 31) s.exclude_day = static_cast<uint8_t>(d);
  if (y >= 80 && y <= 99) s.exclude_year = static_cast<uint8_t>(y - 80);
  char name[13];
  trim_copy(name, sizeof name, added);
  if (name[0]) std::snprintf(s.added_list, sizeof s.added_list, "%s", name);
  trim_copy(name, sizeof name, discard);
  if (name[0]) std::snprintf(s.discard_list, sizeof s.discard_list, "%s", name);
  trim_copy(name, sizeof name, dup);
  if (name[0]) std::snprintf(s.duplicate_list, sizeof s.duplicate_list, "%s", name);
  options_record->dup_check_length = static_cast<uint16_t>(number_of(dup_len));
  unconditional_import = (uncond[0] == 'Y' || uncond[0] == 'y') ? 'Y' : 'N';
}
