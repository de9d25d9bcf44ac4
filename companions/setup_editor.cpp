#include "companions/setup_editor.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/core/runstate.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "platform/dos/dos.h"
#include "platform/kit/form.h"
#include "platform/kit/help.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/kit.h"
#include "platform/kit/menu.h"
#include "platform/kit/mouse.h"
#include "platform/kit/screen.h"
#include "platform/kit/window.h"
#include "quarn_version.h"
#include "tools/dir_chooser.h"

namespace {

// ---- The forms -----------------------------------------------------------------

// The help category of a value: its field's place in the table, plus one.
int help_of(const std::string& value) {
  ConfigRef ref{};
  if (config_resolve(value, &ref) != CFG_OK) return 0;
  return static_cast<int>(ref.field - config_fields().data()) + 1;
}

std::string indexed(const char* name, int i) { return std::string(name) + "[" + std::to_string(i) + "]"; }

class FormBuilder {
 public:
  FormBuilder(const char* title, char hot, int help) {
    form_.title = title;
    form_.hot = hot;
    form_.help = help;
  }
  FormBuilder& text(int row, int col, const std::string& t) {
    form_.texts.push_back({row, col, t});
    grow(row);
    return *this;
  }
  FormBuilder& field(const std::string& value, const std::string& label, int row, int label_col, int col,
                     SetupKind kind, uint32_t low = 0, uint32_t high = 0, const char* choices = "") {
    SetupField f;
    f.value = value;
    f.label = label;
    f.row = row;
    f.label_col = label_col;
    f.col = col;
    f.kind = kind;
    f.low = low;
    f.high = high;
    f.choices = choices;
    f.help = help_of(value);
    form_.fields.push_back(f);
    grow(row);
    return *this;
  }
  SetupForm done() { return form_; }

 private:
  void grow(int row) {
    if (row + 1 > form_.rows) form_.rows = row + 1;
  }
  SetupForm form_{};
};

using K = SetupKind;

SetupForm directories_form() {
  FormBuilder b("Directories and Databases", 'D', 201);
  const int L = 1, F = 28;
  b.field("filedb_dir", "File database directory", 0, L, F, K::dir);
  b.field("filedb_name", "Name", 0, 58, 64, K::base_name);
  b.field("catalog_dir", "Catalog directory", 1, L, F, K::dir);
  b.field("catalog_name", "Name", 1, 58, 64, K::base_name);
  b.field("volume_table_name", "Volume table name", 2, 45, 64, K::base_name);
  b.field("archive_table_name", "Archive table name", 3, 44, 64, K::base_name);
  struct D {
    const char* value;
    const char* label;
  } dirs[] = {{"list_dir", "BBS list directory"},      {"download_dir", "Download directory"},
              {"archive_dir", "Archive directory"},    {"qwk_dir", "QWK packet directory"},
              {"work_dir", "Work directory"},          {"reader_dir", "Off-line reader directory"},
              {"archiver_dir", "Archive utilities"},   {"scan_dir", "SCAN directory"},
              {"viewer_dir", "Viewer directory"}};
  int row = 5;
  for (const D& d : dirs) b.field(d.value, d.label, row++, L, F, K::dir);
  b.field("viewer_name", "Name", 13, 58, 64, K::file_name);
  b.field("user_dir", "Your own directory", row++, L, F, K::dir);
  b.field("xref_dir", "Cross reference directory", row++, L, F, K::dir);
  b.text(row + 1, L, "F2 offers the directories above. A directory that does not exist");
  b.text(row + 2, L, "yet can be made when you leave its field.");
  return b.done();
}

SetupForm sources_form() {
  FormBuilder b("BBS Sources", 'B', 202);
  b.text(0, 0, " #  Name      Type  Options  Active  Indent  Width");
  for (int s = 1; s <= 15; ++s) {
    char num[4];
    std::snprintf(num, sizeof num, "%2d", s);
    b.text(s, 0, num);
    b.field(indexed("source_names", s - 1), "", s, 0, 4, K::upper);
    b.field(indexed("source_list_format", s), "", s, 0, 14, K::upper);
    b.field(indexed("source_list_options", s - 1), "", s, 0, 21, K::letters);
    b.field(indexed("active_flags", s - 1), "", s, 0, 31, K::yes_no);
    b.field(indexed("source_desc_indent", s - 1), "", s, 0, 37, K::number, 0, 255);
    b.field(indexed("source_desc_width", s - 1), "", s, 0, 45, K::number, 0, 255);
  }
  b.text(16, 4, "UNKNOWN");
  b.field("active_flags[15]", "", 16, 0, 31, K::yes_no);
  b.text(18, 0, "Types: PCB, AUT, WC3, ASK.  Options: conversion pass (C, 2), date order");
  b.text(19, 0, "(C scan, Y day first).  Indent and width: columns of request files.");
  return b.done();
}

SetupForm import_form() {
  FormBuilder b("Import", 'I', 203);
  b.field("exclude_month", "Exclude files dated before", 0, 1, 36, K::number, 1, 12);
  b.field("exclude_day", "", 0, 0, 39, K::number, 1, 31);
  b.field("exclude_year", "", 0, 0, 42, K::year, 1980, 2235);
  b.text(0, 48, "month day year");
  b.field("added_list", "Added files list", 2, 1, 36, K::file_name);
  b.field("discard_list", "Discard Files list", 3, 1, 36, K::file_name);
  b.field("duplicate_list", "Duplicate files list", 4, 1, 36, K::file_name);
  b.text(5, 1, "(in the work directory; NUL for none)");
  b.field("dup_check_length", "Duplicate check length", 7, 1, 36, K::number, 0, 12);
  b.field("check_catalog", "Look in the catalogue too", 8, 1, 36, K::flag);
  return b.done();
}

SetupForm word_lists_form() {
  FormBuilder b("Word Lists", 'W', 204);
  b.text(0, 1, "Exclude words: a description holding one is not imported");
  for (int i = 0; i < 20; ++i) b.field(indexed("keyword_list", i), "", 1 + i / 5, 0, 1 + (i % 5) * 11, K::text);
  b.text(6, 1, "Override words: a description holding one is always imported");
  for (int i = 0; i < 10; ++i) b.field(indexed("stop_words", i), "", 7 + i / 5, 0, 1 + (i % 5) * 11, K::text);
  b.text(10, 1, "Word pairs: a description holding both words of a pair is not imported");
  for (int i = 0; i < 5; ++i) {
    b.field("keyword_pairs[" + std::to_string(i) + "][0]", "", 11 + i, 0, 1, K::text);
    b.text(11 + i, 11, "+");
    b.field("keyword_pairs[" + std::to_string(i) + "][1]", "", 11 + i, 0, 13, K::text);
  }
  b.text(17, 1, "Skipped extensions: files with one are not imported");
  for (int i = 0; i < 10; ++i) b.field(indexed("skip_extensions", i), "", 18, 0, 1 + i * 5, K::ext);
  b.text(19, 1, "A word between double quotes matches whole words only.");
  return b.done();
}

SetupForm conferences_form() {
  FormBuilder b("Conferences and Areas", 'A', 205);
  b.text(0, 0, " #  Conference name  Area");
  for (int i = 0; i < 16; ++i) {
    char num[4];
    std::snprintf(num, sizeof num, "%2d", i);
    b.text(1 + i, 0, num);
    b.field(indexed("conference_names", i), "", 1 + i, 0, 4, K::text);
    b.field(indexed("area_labels", i), "", 1 + i, 0, 21, K::text);
  }
  b.text(1, 30, "Conferences: the names of the board's");
  b.text(2, 30, "conferences 0 to 15 (imports and QWK).");
  b.text(4, 30, "Areas: the labels of the 16 areas of a");
  b.text(5, 30, "catalogue report; for download request");
  b.text(6, 30, "files the board's conference numbers.");
  return b.done();
}

SetupForm catalog_form() {
  FormBuilder b("Catalog", 'C', 206);
  const int F = 42;
  b.field("archive_catalog", "Catalog within archives (N C Y P)", 0, 1, F, K::archive_mode);
  b.field("archive_by_extension", "In mode C also coded extensions", 1, 1, F, K::flag);
  b.text(2, 1, "Custom extensions (mode C catalogues members with these):");
  for (int i = 0; i < 10; ++i) b.field(indexed("custom_extensions", i), "", 3, 0, 1 + i * 5, K::ext);
  b.field("extract_descriptions", "Extract descriptions (FILE_ID.DIZ)", 5, 1, F, K::flag);
  b.field("scan_archives", "Scan extracted files with SCAN", 6, 1, F, K::flag);
  b.field("after_catalog", "Read descript.ion of each directory", 7, 1, F, K::yes_no);
  b.field("full_recatalog", "Catalogue a known disk afresh", 8, 1, F, K::flag);
  b.field("use_2rex", "Run 2REX.EXE after a new volume", 9, 1, F, K::yes_no);
  b.field("floppy_drive", "Floppy drive", 10, 1, F, K::letter, 0, 0, "AB");
  b.field("default_category", "Category of new volumes", 11, 1, F, K::digits);
  return b.done();
}

SetupForm labels_form() {
  FormBuilder b("Labels and Fill Floppies", 'L', 207);
  b.field("label_template", "Last label or template", 0, 1, 30, K::text);
  b.text(1, 1, "Label templates (DISK 001 counts up to the next free number):");
  for (int i = 0; i < 10; ++i) b.field(indexed("label_templates", i), "", 2 + i / 5, 0, 1 + (i % 5) * 13, K::upper);
  b.text(5, 1, "Fill Floppies");
  b.field("fill_drive", "Destination drive", 6, 1, 30, K::letter, 0, 0, "AB");
  b.field("fill_category", "Category of filled disks", 7, 1, 30, K::digits);
  b.field("fill_no_update", "Update the catalogue", 8, 1, 30, K::flag_inverted);
  b.field("fill_no_label", "Create volume labels", 9, 1, 30, K::flag_inverted);
  b.field("fill_verify", "Check each copy", 10, 1, 30, K::flag);
  b.field("fill_mark", "Mark filled files", 11, 1, 30, K::flag);
  return b.done();
}

SetupForm reports_form() {
  FormBuilder b("Reports and Files", 'R', 208);
  const int F = 36;
  b.field("report_name", "Filename Report file", 0, 1, F, K::file_name);
  b.field("rex_list_name", "Volume Report file (for 2REX)", 1, 1, F, K::file_name);
  b.field("output_list_name", "Output list file", 2, 1, F, K::file_name);
  b.field("xref_ext", "Cross reference extension", 3, 1, F, K::ext);
  b.field("descript_width", "Description width (0 = 40)", 4, 1, F, K::number, 0, 255);
  b.field("analyze_name_1", "Analyze Directory command file", 6, 1, F, K::file_name);
  b.field("analyze_name_2", "Analyze Directory not-found list", 7, 1, F, K::file_name);
  b.text(8, 1, "Analyze Directory command templates (~fn the file; ~dl ~arc ~zip ~out):");
  for (int i = 0; i < 4; ++i) b.field(indexed("analyze_templates", i), "", 9 + i, 0, 1, K::text);
  return b.done();
}

SetupForm reader_form() {
  FormBuilder b("Tags and Reader", 'T', 209);
  const int F = 36;
  b.field("request_format", "Request file style", 0, 1, F, K::letter, 0, 0, "ABCILQSW2");
  b.text(0, 40, "B C I L Q W 2 S A: the reader's own");
  b.field("request_ext", "Request file extension", 1, 1, F, K::ext);
  b.field("source_list_format[0]", "Upload file extension", 2, 1, F, K::upper);
  b.field("modem_cps", "Modem speed (characters a second)", 3, 1, F, K::number, 0, 65535);
  b.field("viewer_tag_window", "Viewer's tag mode in its own window", 5, 1, F, K::flag);
  b.field("result_detail_pane", "Result lists open with details", 6, 1, F, K::flag);
  return b.done();
}

SetupForm display_form() {
  FormBuilder b("Display", 'P', 210);
  const int F = 38;
  b.field("video_lines", "Screen lines (0 21 25 28 43 50 60)", 0, 1, F, K::number, 0, 60);
  b.field("video_90col", "90 columns", 1, 1, F, K::flag);
  b.field("video_ext_ok", "Extended text modes allowed", 2, 1, F, K::flag);
  b.field("cga_snow", "Snow-free output on a CGA", 3, 1, F, K::flag);
  b.field("mono_colours", "Colours for a monochrome screen", 4, 1, F, K::flag);
  b.field("use_mouse", "Use the mouse", 6, 1, F, K::flag);
  b.field("mouse_arrow_cursor", "Mouse cursor as an arrow", 7, 1, F, K::flag);
  b.field("show_clock", "Keep the clock up to date", 8, 1, F, K::yes_no);
  b.field("completion_sound", "Tune after long jobs", 9, 1, F, K::flag);
  b.field("usage_log", "Activity log QUARN.USE", 10, 1, F, K::yes_no);
  b.field("use_ems", "Use expanded memory", 11, 1, F, K::flag);
  b.field("viewer_mode", "File manager views with the viewer", 12, 1, F, K::yes_no);
  return b.done();
}

SetupForm colours_form() {
  FormBuilder b("Colours", 'O', 211);
  struct C {
    const char* value;
    const char* label;
  };
  static const C left[] = {
      {"backdrop_colour", "Backdrop"},           {"list_title_colour", "List titles"},
      {"list_border_colour", "List borders"},    {"list_border_type", "List border type"},
      {"list_text_colour", "List text"},         {"list_bar_colour", "List bar"},
      {"list_label_colour", "List labels"},      {"dialog_border_colour", "Dialog borders"},
      {"dialog_border_type", "Dialog border type"}, {"dialog_text_colour", "Dialog text"},
      {"entry_colour", "Entry fields"},          {"entry_active_colour", "Active entry field"},
      {"prompt_border_colour", "Prompt borders"}, {"prompt_border_type", "Prompt border type"},
      {"prompt_text_colour", "Prompt text"},     {"prompt_bar_colour", "Prompt bar"},
      {"prompt_hot_colour", "Prompt hot letters"}, {"tagwin_border_colour", "Tag window border"},
  };
  static const C right[] = {
      {"tagwin_border_type", "Tag window type"},  {"tagwin_text_colour", "Tag window text"},
      {"catalog_title_colour", "Catalog titles"}, {"catalog_border_colour", "Catalog borders"},
      {"catalog_border_type", "Catalog border type"}, {"catalog_text_colour", "Catalog text"},
      {"arrow_colour", "Scroll arrows"},          {"pick_border_colour", "Pick list borders"},
      {"pick_border_type", "Pick list type"},     {"pick_text_colour", "Pick list text"},
      {"pick_bar_colour", "Pick list bar"},       {"menu_border_colour", "Menu borders"},
      {"menu_border_type", "Menu border type"},   {"menu_text_colour", "Menu text"},
      {"menu_bar_colour", "Menu bar"},            {"menu_hot_colour", "Menu hot letters"},
  };
  auto kind_of = [](const char* value) {
    return std::strstr(value, "_type") ? K::border : K::colour;
  };
  int row = 0;
  for (const C& c : left) {
    K k = kind_of(c.value);
    b.field(c.value, c.label, row++, 1, k == K::border ? 24 : 22, k, 0, k == K::border ? 5 : 255);
  }
  row = 0;
  for (const C& c : right) {
    K k = kind_of(c.value);
    b.field(c.value, c.label, row++, 39, k == K::border ? 62 : 60, k, 0, k == K::border ? 5 : 255);
  }
  b.text(18, 1, "A colour is background x 16 + foreground: 31 white on blue, 112 black");
  b.text(19, 1, "on grey, 79 white on red. Border types 0 to 5.");
  return b.done();
}

SetupForm shells_form() {
  FormBuilder b("Shell Programs", 'H', 212);
  b.text(0, 0, "Key     Title / parameters");
  b.text(0, 35, "Program / directory");
  b.text(0, 66, "Reset/swap");
  for (int n = 0; n < 9; ++n) {
    const int row = 1 + 2 * n;
    char key[16];
    std::snprintf(key, sizeof key, "Ctrl-F%d", n + 2);
    b.text(row, 0, key);
    const std::string entry = indexed("shell_entries", n);
    b.field(entry + ".title", "", row, 0, 8, K::text);
    b.field(entry + ".program", "", row, 0, 35, K::upper);
    b.field(entry + ".video_reset", "", row, 0, 68, K::yes_no);
    b.field(entry + ".parameters", "", row + 1, 0, 8, K::text);
    b.field(entry + ".directory", "", row + 1, 0, 35, K::dir);
    b.field(entry + ".swap_memory", "", row + 1, 0, 68, K::yes_no);
  }
  b.text(19, 0, "Parameters $CATALOG$: the file chosen in a catalogue list.");
  return b.done();
}

// ---- Values and their text -----------------------------------------------------

int digits_of(uint32_t n) {
  int d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

uint32_t read_number(const uint8_t* image, const ConfigRef& ref) {
  uint32_t v = 0;
  for (int i = ref.field->size - 1; i >= 0; --i) v = (v << 8) | image[ref.offset + i];
  return v;
}

bool resolve(const SetupField& f, ConfigRef* ref) { return config_resolve(f.value, ref) == CFG_OK; }

std::string trimmed(const std::string& s) {
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

const char* const kBorderNames[] = {"single", "double", "double top", "single top", "blank", "block"};

}  // namespace

const std::vector<SetupForm>& setup_forms() {
  static const std::vector<SetupForm> forms = {
      directories_form(), sources_form(), import_form(), word_lists_form(), conferences_form(),
      catalog_form(),     labels_form(),  reports_form(), reader_form(),    display_form(),
      colours_form(),     shells_form(),
  };
  return forms;
}

int setup_field_width(const SetupField& f) {
  ConfigRef ref{};
  if (!resolve(f, &ref)) return 1;
  switch (f.kind) {
    case K::yes_no: case K::flag: case K::flag_inverted: case K::letter: case K::archive_mode: return 1;
    case K::number: case K::colour: case K::border: return digits_of(f.high);
    case K::year: return 4;
    case K::letters: return ref.field->size;
    default: return ref.field->size - 1;
  }
}

std::string setup_field_mask(const SetupField& f) {
  const int w = setup_field_width(f);
  switch (f.kind) {
    case K::dir: return "!U!" + std::string(size_t(w), 'F');
    case K::base_name: return "!U!" + std::string(size_t(w), 'V');
    case K::file_name: case K::ext: return "!U!" + std::string(size_t(w), 'F');
    case K::text: return std::string(size_t(w), '?');
    case K::upper: case K::letters: return "!U!" + std::string(size_t(w), '?');
    case K::yes_no: case K::flag: case K::flag_inverted: return "Y";
    case K::letter: {
      std::string set = "<";
      for (const char* c = f.choices; *c; ++c) {
        set += *c;
        if (*c >= 'A' && *c <= 'Z') set += char(*c - 'A' + 'a');
      }
      return set + ">";
    }
    case K::archive_mode: return "<NCYPncyp>";
    case K::number: case K::colour: case K::border: case K::year: case K::digits: return std::string(size_t(w), '#');
  }
  return "?";
}

std::string setup_field_text(const uint8_t* image, const SetupField& f) {
  ConfigRef ref{};
  const int w = setup_field_width(f);
  std::string out;
  if (!resolve(f, &ref)) return std::string(size_t(w), ' ');
  const uint8_t* p = image + ref.offset;
  switch (f.kind) {
    case K::yes_no: case K::letter:
      out = (p[0] >= 0x20 && p[0] != 0x7F) ? std::string(1, char(p[0])) : " ";
      break;
    case K::flag: out = read_number(image, ref) ? "Y" : "N"; break;
    case K::flag_inverted: out = read_number(image, ref) ? "N" : "Y"; break;
    case K::archive_mode: {
      uint32_t v = read_number(image, ref);
      out = v < 4 ? std::string(1, "NCYP"[v]) : " ";
      break;
    }
    case K::number: case K::colour: case K::border: {
      std::string n = std::to_string(read_number(image, ref));
      out = n.size() < size_t(w) ? std::string(size_t(w) - n.size(), ' ') + n : n;
      break;
    }
    case K::year: out = std::to_string(1980u + read_number(image, ref)); break;
    case K::letters:
      for (int i = 0; i < ref.field->size; ++i) out += (p[i] >= 0x20 && p[i] != 0x7F) ? char(p[i]) : ' ';
      break;
    default: {
      size_t n = strnlen(reinterpret_cast<const char*>(p), size_t(ref.field->size) - 1);
      out.assign(reinterpret_cast<const char*>(p), n);
      break;
    }
  }
  if (out.size() < size_t(w)) out.append(size_t(w) - out.size(), ' ');
  return out.substr(0, size_t(w));
}

int setup_field_store(uint8_t* image, const SetupField& f, const std::string& text) {
  ConfigRef ref{};
  if (!resolve(f, &ref)) return CFG_UNKNOWN_FIELD;
  const std::string t = trimmed(text);
  uint8_t* p = image + ref.offset;
  auto store_number = [&](uint32_t v) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", v);
    return config_assign_value(image, ref, digits);
  };
  auto letter = [&]() -> int {
    if (t.size() != 1) return -1;
    char c = t[0];
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
  };
  switch (f.kind) {
    case K::yes_no: case K::letter: {
      int c = letter();
      if (c < 0) return CFG_BAD_VALUE;
      if (f.kind == K::letter && !std::strchr(f.choices, c)) return CFG_BAD_VALUE;
      if (f.kind == K::yes_no && c != 'Y' && c != 'N') return CFG_BAD_VALUE;
      if (ref.field->kind == ConfigKind::character) {
        *p = uint8_t(c);
      } else {
        std::memset(p, 0, ref.field->size);
        p[0] = uint8_t(c);
      }
      return CFG_OK;
    }
    case K::flag: case K::flag_inverted: {
      int c = letter();
      if (c != 'Y' && c != 'N') return CFG_BAD_VALUE;
      return store_number((c == 'Y') == (f.kind == K::flag) ? 1 : 0);
    }
    case K::archive_mode: {
      int c = letter();
      const char* at = c > 0 ? std::strchr("NCYP", c) : nullptr;
      if (!at) return CFG_BAD_VALUE;
      return store_number(uint32_t(at - "NCYP"));
    }
    case K::number: case K::colour: case K::border: case K::year: {
      if (t.empty()) return CFG_BAD_VALUE;
      size_t lead = t.find_first_not_of(' ');
      uint32_t v = 0;
      for (size_t i = lead; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9' || v > 100000000u) return CFG_BAD_VALUE;
        v = v * 10 + uint32_t(t[i] - '0');
      }
      if (v < f.low || v > f.high) return CFG_OUT_OF_RANGE;
      if (f.kind == K::year) v -= 1980;
      return store_number(v);
    }
    case K::letters: {
      std::string padded = text.substr(0, ref.field->size);
      padded.resize(ref.field->size, ' ');
      for (int i = 0; i < ref.field->size; ++i) p[i] = padded[size_t(i)] == ' ' ? 0 : uint8_t(padded[size_t(i)]);
      return CFG_OK;
    }
    default: {
      if (t.size() > size_t(ref.field->size) - 1) return CFG_TOO_LONG;
      if (t.find('\0') != std::string::npos) return CFG_BAD_VALUE;
      std::memset(p, 0, ref.field->size);
      std::memcpy(p, t.data(), t.size());
      return CFG_OK;
    }
  }
}

namespace {

// ---- The editor ----------------------------------------------------------------

struct Editor {
  std::string path;
  std::vector<uint8_t> original;  // the file as read (all of it)
  std::vector<uint8_t> image;     // the first 3158 bytes as edited
  const SetupEditHooks* hooks = nullptr;
  SetupRecord ui{};               // the editor's own colours (a new home's)
  OptionsRecord ui_options{};
};
Editor* g_editor = nullptr;

// One form while it runs: its fields' buffers and the texts they started with.
struct FormRun {
  const SetupForm* form;
  std::vector<std::vector<char>> buffers;
  std::vector<std::string> initial;
  std::vector<std::string> masks;  // the form keeps pointers to them
};

void draw_frame(const char* subtitle) {
  const SetupRecord& s = setup_record;
  const int rows = scr_rows(), cols = scr_cols();
  scr_fill(0, 0, 0, cols - 1, ' ', s.menu_text_colour);
  char title[160];
  std::snprintf(title, sizeof title, " Quarn Setup %s   %s", QUARN_VERSION, subtitle);
  scr_put_text(0, 0, title, int(std::min<size_t>(std::strlen(title), size_t(cols))), s.menu_text_colour);
  scr_fill(1, 0, rows - 2, cols - 1, 0xB2, s.backdrop_colour);
  scr_fill(rows - 1, 0, rows - 1, cols - 1, ' ', s.menu_text_colour);
  scr_put_string(rows - 1, 0, " Quarn Setup    \xB3", s.menu_text_colour);
}

// The directories of the file as it is being edited, for the F2 chooser.
void offer_edited_directories() {
  SetupRecord edited;
  OptionsRecord edited_options;
  config_parse(g_editor->image.data(), g_editor->image.size(), &edited, &edited_options);
  std::memcpy(setup_record.work_dir, edited.work_dir, sizeof edited.work_dir);
  std::memcpy(setup_record.download_dir, edited.download_dir, sizeof edited.download_dir);
  std::memcpy(setup_record.archive_dir, edited.archive_dir, sizeof edited.archive_dir);
  std::memcpy(setup_record.list_dir, edited.list_dir, sizeof edited.list_dir);
  std::memcpy(setup_record.qwk_dir, edited.qwk_dir, sizeof edited.qwk_dir);
  std::memcpy(options_record->user_dir, edited_options.user_dir, sizeof edited_options.user_dir);
  std::memcpy(options_record->xref_dir, edited_options.xref_dir, sizeof edited_options.xref_dir);
}

// Makes a directory and the ones above it that are missing.
bool make_directory(const char* full) {
  std::string path(full);
  for (size_t at = 3; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '\\') continue;
    std::string part = path.substr(0, at);
    unsigned attr = 0;
    if (dos_get_attr(part.c_str(), &attr) == DOS_OK) continue;
    if (dos_mkdir(part.c_str()) != DOS_OK) return false;
  }
  return true;
}

// The canonical form of a typed directory (drive and path, upper case), when the
// drive can be read; "" otherwise.
std::string canonical_dir(const std::string& typed) {
  char full[128];
  if (dos_truename(typed.c_str(), full, sizeof full) != DOS_OK) return {};
  return full;
}

// A directory field, when its text changed: the path check; a directory that does
// not exist is made when the user says so.
int check_dir_field(FormRun* run, Form* form, int i) {
  std::string text = trimmed(form->fields[size_t(i)].buffer);
  if (text.empty() || text == trimmed(run->initial[size_t(i)])) return 0;
  char path[CHECK_DIR_ROOM + 2];
  std::snprintf(path, sizeof path, "%s", text.c_str());
  int rc = check_directory(path, sizeof path);
  if (rc == CHECK_DIR_BAD_DRIVE) {
    error_beep();
    show_status("Not a drive letter");
    return 1;
  }
  if (rc == CHECK_DIR_UNUSABLE) {
    int drive = std::isalpha(static_cast<unsigned char>(text[0])) && text.size() > 1 && text[1] == ':'
                    ? std::toupper(static_cast<unsigned char>(text[0])) - 'A' + 1
                    : 0;
    char cwd[80];
    if (dos_getcwd(drive, cwd, sizeof cwd) != DOS_OK) {
      critical_error = 0;
      error_beep();
      return 1;  // the status line says why (check_directory)
    }
    std::string full = canonical_dir(text);
    char note[120];
    std::snprintf(note, sizeof note, "%s does not exist", full.empty() ? text.c_str() : full.c_str());
    show_status(note);
    if (full.empty() || ask_yes_no("Make the directory?") != 1) {
      show_status("Invalid destination");
      return 1;
    }
    if (!make_directory(full.c_str())) {
      error_beep();
      show_status("The directory cannot be made");
      return 1;
    }
    std::snprintf(path, sizeof path, "%s", full.c_str());
  }
  show_status("");
  if (std::strlen(path) > size_t(form->fields[size_t(i)].width)) {
    error_beep();
    show_status("The full path is too long for the field");
    return 1;
  }
  std::snprintf(form->fields[size_t(i)].buffer, form->fields[size_t(i)].size, "%-*s", form->fields[size_t(i)].width,
                path);
  form_redraw_field(form, i);
  return 0;
}

void draw_extra(const SetupField& f, const char* buffer) {
  const SetupRecord& s = setup_record;
  const int at = f.col + setup_field_width(f) + 1;
  if (f.kind == K::colour) {
    long v = std::strtol(buffer, nullptr, 10);
    win_put_string(f.row, at, " Sample ", uint8_t(v >= 0 && v <= 255 ? v : s.dialog_text_colour));
  } else if (f.kind == K::border) {
    long v = std::strtol(buffer, nullptr, 10);
    char name[16];
    std::snprintf(name, sizeof name, " %-10s", v >= 0 && v <= 5 ? kBorderNames[v] : "");
    win_put_string(f.row, at, name, s.dialog_text_colour);
  }
}

int validate_field(Form* form, int i) {
  auto* run = static_cast<FormRun*>(form->user);
  const SetupField& f = run->form->fields[size_t(i)];
  const char* buffer = form->fields[size_t(i)].buffer;
  if (f.kind == K::dir) return check_dir_field(run, form, i);
  const bool numeric = f.kind == K::number || f.kind == K::colour || f.kind == K::border || f.kind == K::year;
  if (!numeric) return 0;
  std::vector<uint8_t> scratch = g_editor->image;
  int rc = setup_field_store(scratch.data(), f, buffer);
  bool ok = rc == CFG_OK;
  if (ok && f.value == "video_lines") {
    long lines = std::strtol(buffer, nullptr, 10);
    ok = lines == 0 || lines == 21 || lines == 25 || lines == 28 || lines == 43 || lines == 50 || lines == 60;
  }
  if (!ok) {
    error_beep();
    char text[80];
    if (f.value == "video_lines")
      std::snprintf(text, sizeof text, "Screen lines: 0, 21, 25, 28, 43, 50 or 60");
    else
      std::snprintf(text, sizeof text, "A number from %u to %u", f.low, f.high);
    show_status(text);
    return 1;
  }
  show_status("");
  draw_extra(f, buffer);
  return 0;
}

// Runs one form; its values go into the image when it is accepted.
void run_form(const SetupForm& def) {
  const SetupRecord& s = setup_record;
  offer_edited_directories();
  const int rows = def.rows, top = std::max(1, (scr_rows() - rows - 2) / 2);
  int win = open_shadowed_window(top, 1, top + rows + 1, 78, s.dialog_border_type, s.dialog_border_colour,
                                 s.dialog_text_colour);
  if (!win) return;
  char title[64];
  std::snprintf(title, sizeof title, " %s ", def.title.c_str());
  win_title(title, WIN_TITLE_CENTRE, s.dialog_border_colour);
  win_title(" F1 Help   Ctrl-Enter Accept   Esc Cancel ", WIN_TITLE_BOTTOM_CENTRE, s.dialog_border_colour);
  for (const SetupText& t : def.texts) win_put_string(t.row, t.col, t.text.c_str(), s.dialog_text_colour);

  FormRun run{&def, {}, {}, {}};
  Form form;
  form_begin(&form, s.entry_colour, s.entry_active_colour);
  form.user = &run;
  run.buffers.resize(def.fields.size());
  for (size_t i = 0; i < def.fields.size(); ++i) {
    const SetupField& f = def.fields[i];
    if (!f.label.empty()) win_put_string(f.row, f.label_col, f.label.c_str(), s.dialog_text_colour);
    std::string text = setup_field_text(g_editor->image.data(), f);
    run.initial.push_back(text);
    run.buffers[i].assign(text.begin(), text.end());
    run.buffers[i].resize(text.size() + 2, '\0');
    run.masks.push_back(setup_field_mask(f));
  }
  for (size_t i = 0; i < def.fields.size(); ++i) {
    const SetupField& f = def.fields[i];
    const char conversion = (f.kind == K::number || f.kind == K::colour || f.kind == K::border) ? '9' : 0;
    int idx = form_field(&form, f.row, f.col, run.buffers[i].data(), run.buffers[i].size(), run.masks[i].c_str(),
                         conversion, validate_field, f.help);
    if (idx >= 0 && f.kind == K::dir) form_bind_key(&form, idx, KEY_F2, choose_directory);
    draw_extra(f, run.buffers[i].data());
  }
  const int rc = form_run(&form);
  win_close_handle(win);
  if (rc != FORM_ACCEPTED) {
    show_status("Nothing changed");
    return;
  }
  int changed = 0, refused = 0;
  for (size_t i = 0; i < def.fields.size(); ++i) {
    std::string now(run.buffers[i].data());
    if (now == run.initial[i]) continue;
    if (setup_field_store(g_editor->image.data(), def.fields[i], now) == CFG_OK)
      ++changed;
    else
      ++refused;
  }
  char text[80];
  if (refused)
    std::snprintf(text, sizeof text, "%d value%s changed, %d not taken", changed, changed == 1 ? "" : "s", refused);
  else
    std::snprintf(text, sizeof text, "%d value%s changed", changed, changed == 1 ? "" : "s");
  show_status(text);
}

int form_item(Menu*, int tag) {
  const std::vector<SetupForm>& forms = setup_forms();
  if (tag >= 1 && size_t(tag) <= forms.size()) run_form(forms[size_t(tag) - 1]);
  return 0;
}

enum : int { TAG_SAVE = 100, TAG_QUIT = 101 };

size_t changed_bytes() {
  size_t n = 0;
  for (size_t i = 0; i < kConfigFileSize; ++i) n += g_editor->image[i] != g_editor->original[i];
  return n;
}

// Returns the exit status, or -1 when the write failed and the menu goes on.
int save() {
  std::vector<uint8_t> bytes = g_editor->original;
  std::memcpy(bytes.data(), g_editor->image.data(), kConfigFileSize);
  if (!g_editor->hooks->write(g_editor->path, bytes)) {
    error_beep();
    show_status("quarn.cfg cannot be written");
    return -1;
  }
  return 0;
}

// The main menu until Save and Exit or Exit; returns the exit status and what was
// done, for the line printed at the end.
int main_menu(std::string* done) {
  const SetupRecord& s = setup_record;
  const std::vector<SetupForm>& forms = setup_forms();
  const int items = int(forms.size()) + 2;
  const int top = std::max(1, (scr_rows() - items - 4) / 2), left = 24;
  for (;;) {
    Menu m;
    menu_begin(&m, top, left, top + items + 2, left + 31, s.menu_border_type, s.menu_border_colour, s.menu_text_colour,
               nullptr);
    int row = 0;
    for (size_t i = 0; i < forms.size(); ++i)
      menu_item(&m, row++, 1, forms[i].title.c_str(), forms[i].hot, int(i) + 1, 0, form_item, 0, forms[i].help);
    ++row;
    menu_item(&m, row++, 1, "Save and Exit", 'S', TAG_SAVE, 0, nullptr, 0, 213);
    menu_item(&m, row++, 1, "Exit without Saving", 'x', TAG_QUIT, 0, nullptr, 0, 213);
    menu_end(&m, 1, MENU_VERTICAL, 29, s.menu_text_colour, s.menu_hot_colour, s.menu_bar_colour, s.menu_text_colour);
    const int tag = menu_run(&m);
    const size_t changed = changed_bytes();
    if (tag == TAG_SAVE) {
      if (changed == 0) {
        *done = "quarn.cfg unchanged";
        return 0;
      }
      if (save() == 0) {
        *done = "quarn.cfg saved: " + std::to_string(changed) + " byte" + (changed == 1 ? "" : "s") + " changed";
        return 0;
      }
      continue;
    }
    if (tag == MENU_FAILED) return 1;
    if (changed == 0) {
      *done = "quarn.cfg unchanged";
      return 0;
    }
    if (tag == TAG_QUIT) {
      if (ask_yes_no("Leave without saving?") != 1) continue;
      *done = "quarn.cfg unchanged: the changes were not saved";
      return 0;
    }
    // Esc on the menu.
    const int answer = ask_yes_no("Save the changes to quarn.cfg?");
    if (answer == 1 && save() == 0) {
      *done = "quarn.cfg saved: " + std::to_string(changed) + " byte" + (changed == 1 ? "" : "s") + " changed";
      return 0;
    }
    if (answer == 0) {
      *done = "quarn.cfg unchanged: the changes were not saved";
      return 0;
    }
  }
}

bool read_host_file(const std::string& path, std::vector<uint8_t>* bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bytes->clear();
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes->insert(bytes->end(), buf, buf + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (!::getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

}  // namespace

int setup_edit(const std::string& cfg_given, const char* argv0, const SetupEditHooks& hooks) {
  Editor editor;
  editor.path = absolute(cfg_given);
  editor.hooks = &hooks;
  const std::string folder = editor.path.substr(0, std::max<size_t>(editor.path.rfind('/'), 1));
  bool missing = false;
  if (!read_host_file(editor.path, &editor.original)) {
    if (errno != ENOENT) {
      std::fprintf(stderr, "quarn-setup: cannot read %s: %s\n", editor.path.c_str(), std::strerror(errno));
      return 3;
    }
    missing = true;
  } else if (editor.original.size() < kConfigFileSize) {
    std::fprintf(stderr, "quarn-setup: %s has %zu bytes, a configuration needs %zu\n", editor.path.c_str(),
                 editor.original.size(), kConfigFileSize);
    return 3;
  }
  // The home's drive table, as the program reads it from its home.
  if (::chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "quarn-setup: cannot enter %s: %s\n", folder.c_str(), std::strerror(errno));
    return 3;
  }
  char msg[300] = "";
  if (dos_startup(argv0, msg, sizeof msg) != DOS_OK) {
    std::fprintf(stderr, "quarn-setup: %s\n", msg);
    return 3;
  }
  hooks.defaults(&editor.ui, &editor.ui_options);
  setup_record = editor.ui;
  options_record = &editor.ui_options;
  g_editor = &editor;

  if (kit_start() != 0) return 1;
  status_row = uint8_t(scr_rows() - 1);
  dos_set_critical_handler(critical_error_prompt);
  if (setup_record.use_mouse && ms_detect()) ms_show();
  scr_cursor_hide();
  draw_frame(editor.path.c_str());
  char help_path[80];
  char program[80] = "";
  dos_program_path(program, sizeof program);
  const char* slash = std::strrchr(program, '\\');
  std::snprintf(help_path, sizeof help_path, "%.*sQUSETUP.HLP", slash ? int(slash - program + 1) : 0, program);
  const uint8_t bar = setup_record.pick_bar_colour;
  HelpColours colours{setup_record.pick_text_colour, setup_record.pick_text_colour, bar,
                      static_cast<uint8_t>(((bar & 0x0F) << 4) | ((bar >> 4) & 0x0F))};
  help_start(help_path, KEY_F1, colours);
  help_set_category(200);

  std::string done;
  int status = 0;
  if (missing) {
    help_set_category(214);
    show_status("No quarn.cfg in this folder yet");
    if (ask_yes_no("Make a new Quarn home here?") != 1 ||
        !hooks.make_home(folder, editor.path) || !read_host_file(editor.path, &editor.original) ||
        editor.original.size() < kConfigFileSize) {
      status = 3;
      done = "no quarn.cfg was made";
    } else {
      dos_startup(argv0, msg, sizeof msg);  // the new home's drive table
      missing = false;
      help_set_category(200);
      show_status("A new home is ready: change what you like, then Save and Exit");
    }
  }
  if (!missing) {
    editor.image.assign(editor.original.begin(), editor.original.begin() + kConfigFileSize);
    status = main_menu(&done);
  }
  ms_hide();
  win_close_all();
  kit_final_snapshot();
  kit_stop();
  g_editor = nullptr;
  if (!done.empty()) std::printf("%s\n", done.c_str());
  return status;
}
