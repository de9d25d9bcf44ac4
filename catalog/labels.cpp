#include "catalog/labels.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "app/core/config.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "catalog/drive_select.h"
#include "platform/dos/dos_volume.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/picklist.h"
#include "platform/kit/window.h"
#include "tables/tables.h"

namespace {

enum : int { FCB_SIZE = 44, FCB_NAME = 8, FCB_NEW_NAME = 24, TEMPLATE_MAX = 10 };

// The extended FCB of every label call and the DTA the search fills.
std::array<uint8_t, FCB_SIZE> g_fcb{};
std::array<uint8_t, FCB_SIZE> g_dta{};

// The template list, collected from `label_templates` on first use.
struct TemplateList {
  bool collected = false;
  int count = 0;
  int last = 0;
  char entries[TEMPLATE_MAX][LABEL_LENGTH + 1] = {};
};
TemplateList g_templates;

// Puts text, cut to 11 characters and blank padded, at dest (no terminator).
void put_label(uint8_t* dest, std::string_view text) {
  std::memset(dest, ' ', LABEL_LENGTH);
  std::memcpy(dest, text.data(), std::min<size_t>(text.size(), LABEL_LENGTH));
}

void fill_search_fcb(int drive_number) {
  g_fcb.fill(0);
  g_fcb[0] = 0xFF;
  g_fcb[6] = 0x08;
  g_fcb[7] = static_cast<uint8_t>(drive_number);
  std::memset(&g_fcb[FCB_NAME], '?', LABEL_LENGTH);
}

// Points the DTA at the private buffer for the life of the guard.
struct DtaGuard {
  void* saved;
  DtaGuard() : saved(dos_get_dta()) { dos_set_dta(g_dta.data()); }
  ~DtaGuard() { dos_set_dta(saved); }
  DtaGuard(const DtaGuard&) = delete;
  DtaGuard& operator=(const DtaGuard&) = delete;
};

bool valid_letter(char drive) { return drive >= 'A' && drive <= 'Z'; }

// The label padded (or cut) to 11 characters.
void padded(const char* text, char* out) {
  std::snprintf(out, LABEL_LENGTH + 1, "%-11.11s", text);
}

bool all_blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// The words of a template: P, N, and the width d of the second word.
struct TemplateParts {
  char prefix[sizeof setup_record.label_template];
  unsigned long long number;
  int width;
};

// Splits `label_template` into two blank-separated words, the second starting
// with a digit. Widths beyond 18 digits are not templates (10^d would not fit).
bool split_template(const char* text, TemplateParts* out) {
  std::string_view s(text, strnlen(text, sizeof setup_record.label_template));
  std::array<std::string_view, 3> words{};
  int count = 0;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    if (i == s.size()) break;
    size_t start = i;
    while (i < s.size() && s[i] != ' ') ++i;
    if (count == 3) break;
    words[count++] = s.substr(start, i - start);
  }
  if (count != 2) return false;
  std::string_view second = words[1];
  if (second[0] < '0' || second[0] > '9' || second.size() > 18) return false;
  unsigned long long n = 0;
  for (char c : second) {
    if (c < '0' || c > '9') break;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  std::snprintf(out->prefix, sizeof out->prefix, "%.*s", static_cast<int>(words[0].size()), words[0].data());
  out->number = n;
  out->width = static_cast<int>(second.size());
  return true;
}

bool catalog_empty() {
  if (!catalog_db || !ix_bbscatfn) return false;
  return db_first(catalog_db, ix_bbscatfn) == -3;
}

// Whether `volndx` holds the volume key of text (blank padded to 11, as every
// volume key is stored).
bool volume_known(const char* text) {
  if (!volume_db || !ix_volndx) return false;
  char key[sizeof setup_record.label_template];
  std::snprintf(key, sizeof key, "%-11s", text);
  const char* values[] = {key, nullptr};
  return db_find(volume_db, ix_volndx, values) == 2;
}

void collect_templates() {
  g_templates = TemplateList{};
  g_templates.collected = true;
  if (!options_record) return;
  for (int i = 0; i < TEMPLATE_MAX; ++i) {
    const char* entry = options_record->label_templates[i];
    size_t n = strnlen(entry, sizeof options_record->label_templates[i]);
    if (n == 0) break;
    std::snprintf(g_templates.entries[g_templates.count++], LABEL_LENGTH + 1, "%-11.*s",
                  static_cast<int>(std::min<size_t>(n, LABEL_LENGTH)), entry);
  }
}

// The box of a label that holds characters DOS labels may not hold.
void show_invalid_label(const char* label) {
  error_beep();
  show_status("Not a DOS Label");
  int win = open_shadowed_window(9, 14, 12, 51, setup_record.dialog_border_type, setup_record.dialog_border_colour,
                                 setup_record.dialog_text_colour);
  if (win) {
    char line[40];
    std::snprintf(line, sizeof line, "Invalid characters in %s", label);
    win_put_string(0, 1, line, setup_record.dialog_text_colour);
    win_put_string(1, 1, "Hit any key to cancel", setup_record.dialog_text_colour);
    kb_wait();
    win_close_handle(win);
  }
  show_status("");
}

// Asks for the label in "Enter Volume Label". Returns false on Escape.
bool ask_label(char* text, size_t size) {
  int win = open_shadowed_window(9, 14, 11, 51, setup_record.dialog_border_type, setup_record.dialog_border_colour,
                                 setup_record.dialog_text_colour);
  if (!win) return false;
  win_title("Enter Volume Label", WIN_TITLE_CENTRE, setup_record.dialog_text_colour);
  win_put_string(0, 6, "Label", setup_record.dialog_text_colour);
  kb_clear();
  Form form;
  form_begin(&form, setup_record.entry_colour, setup_record.entry_active_colour);
  int field = form_field(&form, 0, 12, text, size, "VVVVVVVVVVV", 0, nullptr, 0);
  form_bind_key(&form, field, KEY_F2, label_template_key);
  int rc = form_run(&form);
  win_close_handle(win);
  return rc == FORM_ACCEPTED;
}

}  // namespace

bool label_char_invalid(char c) {
  return c != '\0' && std::strchr(":.\\*?;,=+<>|/[]\"", c) != nullptr;
}

bool read_volume_label(char drive, char* label) {
  label[0] = '\0';
  if (!valid_letter(drive)) return false;
  DtaGuard dta;
  fill_search_fcb(drive - 'A' + 1);
  uint8_t al = dos_fcb_find_first(g_fcb.data());
  if (critical_error || al != 0) return false;
  std::memcpy(label, &g_dta[FCB_NAME], LABEL_LENGTH);
  label[LABEL_LENGTH] = '\0';
  return true;
}

int write_volume_label(char drive, const char* label) {
  if (!valid_letter(drive)) return 0;
  char old[LABEL_LENGTH + 1];
  bool exists = read_volume_label(drive, old);
  if (critical_error) return 0;
  std::string_view text(label);
  DtaGuard dta;
  int result = 0;
  if (exists) {
    uint8_t al;
    if (!text.empty()) {
      put_label(&g_dta[FCB_NEW_NAME], text);
      al = dos_fcb_rename(g_dta.data());
    } else {
      al = dos_fcb_delete(g_dta.data());
    }
    if (al != 0) {
      if (!critical_error) show_status("Existing label invalid");
      return 0;
    }
    result = 1;
  } else {
    if (text.empty()) return 1;
    put_label(&g_fcb[FCB_NAME], text);
    uint8_t al = dos_fcb_create(g_fcb.data());
    if (critical_error) return 0;
    if (al != 0) {
      show_status("Error writing label");
      return 0;
    }
    result = dos_fcb_close(g_fcb.data()) == 0 ? 1 : 0;
  }
  if (critical_error) return 0;
  return result;
}

int next_template_label() {
  if (catalog_empty()) return TEMPLATE_EMPTY;
  char* tmpl = setup_record.label_template;
  const size_t size = sizeof setup_record.label_template;
  TemplateParts parts;
  if (!split_template(tmpl, &parts)) return TEMPLATE_NONE;
  unsigned long long limit = 1;
  for (int i = 0; i < parts.width; ++i) limit *= 10;
  bool raised = false;
  while (volume_known(tmpl)) {
    if (++parts.number == limit) {
      show_status("Maximum label increment reached");
      return TEMPLATE_NONE;
    }
    // The number keeps the template's width; a result shorter than a label is
    // blank padded to 11 characters.
    char built[64];
    if (std::snprintf(built, sizeof built, "%s %0*llu", parts.prefix, parts.width, parts.number) < 0) return TEMPLATE_NONE;
    if (std::snprintf(tmpl, size, "%-11s", built) < 0) return TEMPLATE_NONE;
    raised = true;
  }
  return raised ? TEMPLATE_RAISED : TEMPLATE_FREE;
}

int edit_volume_label() {
  char drive;
  if (catalog_mode != 0) {
    drive = static_cast<char>(catalog_mode);
  } else {
    show_status("");
    int d = select_drive();
    if (d < 0) return -1;
    drive = static_cast<char>(d);
  }

  char old[LABEL_LENGTH + 1];
  char text[LABEL_LENGTH + 1];
  if (read_volume_label(drive, old)) {
    for (int i = 0; i < LABEL_LENGTH; ++i) {
      if (label_char_invalid(old[i])) {
        show_invalid_label(old);
        return 0;
      }
    }
    std::snprintf(text, sizeof text, "%s", old);
    show_status("Edit current label");
  } else {
    if (critical_error) {
      critical_error = 0;
      return 0;
    }
    if (all_blank(setup_record.label_template)) {
      show_status("Empty label");
    } else {
      switch (next_template_label()) {
        case TEMPLATE_FREE: show_status("Empty label - Next volume label shown"); break;
        case TEMPLATE_RAISED: show_status("Empty label - Template label shown"); break;
        default: show_status("Empty label - Previous label shown"); break;
      }
    }
    padded(setup_record.label_template, text);
    padded("", old);
  }

  if (!ask_label(text, sizeof text)) {
    catalog_mode = -1;
    return -1;
  }
  char entered[LABEL_LENGTH + 1];
  padded(text, entered);
  if (std::strcmp(entered, old) == 0) {
    show_status("Label not changed");
    return 0;
  }

  const char* start = text;
  while (*start == ' ') ++start;
  int ok;
  if (*start) {
    std::snprintf(setup_record.label_template, sizeof setup_record.label_template, "%s", start);
    next_template_label();
    ok = write_volume_label(drive, setup_record.label_template);
  } else {
    ok = write_volume_label(drive, "");
  }
  if (critical_error) {
    show_status("Disk not labelled");
    critical_error = 0;
    return 0;
  }
  if (!ok) {
    error_beep();
    return 0;
  }
  if (*start) {
    std::string_view shown(start);
    while (!shown.empty() && shown.back() == ' ') shown.remove_suffix(1);
    char message[40];
    std::snprintf(message, sizeof message, "Labelled %.*s", static_cast<int>(shown.size()), shown.data());
    show_status(message);
  } else {
    show_status("Disk label deleted");
  }
  return 1;
}

int label_template_key(Form*, int, int) {
  if (!g_templates.collected) collect_templates();
  if (g_templates.count == 0) {
    show_status("No volume templates defined");
    return FORM_KEY_CONTINUE;
  }
  show_status("Choose a volume label");
  const char* items[TEMPLATE_MAX];
  for (int i = 0; i < g_templates.count; ++i) items[i] = g_templates.entries[i];
  PickBox box{4, 47, 15, 67, setup_record.pick_border_type, setup_record.pick_border_colour,
              setup_record.pick_text_colour, setup_record.pick_bar_colour, "Label Templates", items,
              g_templates.count, g_templates.last, 0};
  int choice = pick_box(&box);
  if (choice >= 0) {
    g_templates.last = choice;
    std::string_view t(g_templates.entries[choice]);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    kb_push(KEY_HOME);
    kb_push(KEY_CTRL_U);
    for (char c : t) kb_push(kb_code_of_char(static_cast<uint8_t>(c)));
    kb_push(KEY_ENTER);
  } else {
    g_templates.last = 0;
  }
  show_status("");
  return FORM_KEY_CONTINUE;
}

void label_templates_reset() { g_templates = TemplateList{}; }
