// quarn-setup edit: the full-screen set-up program. A menu of forms, each holding
// the quarn.cfg fields of one subject as a user thinks of them (directories, the
// sources, the import, the word lists, ...), on the text-window kit with the
// program's own conventions: F1 shows the help of the field in use (QUSETUP.HLP on
// drive Z:, beside QUARN.HLP), Esc leaves a form without its values, Ctrl-Enter
// takes them.
//
// What it writes: only values the user changed. A field's bytes are rewritten only
// when its text on the form differs from the text it was shown with, so an
// unchanged field keeps its bytes exactly (bytes after a string's NUL, a number
// outside the form's range, a letter the form would not accept), and reserved
// bytes and bytes after the first 3158 are never touched. The file is written
// whole through the hook given (under a temporary name, then renamed).
//
// The forms are data (setup_forms), so that tests can hold them against the field
// table: every value of quarn.cfg but the reserved bytes is on exactly one form.
//
// Help categories: a field's category is its field's position in config_fields()
// plus one (1 to 127, named after the field in QUSETUP.HLP); the forms' menu items
// use 201 and up, the contents 200.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/config.h"

// How a value is shown and edited.
enum class SetupKind : uint8_t {
  dir,            // a DOS directory: upper case, checked when changed (it can be made)
  base_name,      // a table's base name (8 characters, no dot)
  file_name,      // an 8.3 file name
  ext,            // a file extension (3 characters)
  text,           // any text
  upper,          // any text, typed in upper case
  yes_no,         // a character 'Y' or 'N'
  flag,           // a number: Y = 1, N = 0
  flag_inverted,  // a number: Y = 0, N = 1 (Fill Floppies' "no update", "no label")
  number,         // a number within low..high
  letter,         // a character of `choices`
  archive_mode,   // archive_catalog 0-3 shown as N, C, Y, P
  year,           // exclude_year shown as the full year (1980 + the stored number)
  letters,        // source_list_options: 3 letters, blanks stored as NUL
  colour,         // a text attribute 0-255, with a sample
  border,         // a box style 0-5, with its name
  digits,         // a string of digits (a five-digit category)
};

struct SetupField {
  std::string value;    // the value's name ("work_dir", "source_names[2]")
  std::string label;    // the text before it, at label_col ("" for none)
  int row = 0;          // window row of the field
  int label_col = 0;
  int col = 0;          // window column of the field
  SetupKind kind = SetupKind::text;
  uint32_t low = 0, high = 0;  // numbers: the range the form takes
  const char* choices = "";    // letter: the letters taken (upper case)
  int help = 0;                // help category
};

struct SetupText {
  int row, col;
  std::string text;
};

struct SetupForm {
  std::string title;   // menu item and window title
  char hot;            // the item's letter
  int help;            // the item's help category
  int rows;            // inside height of the window
  std::vector<SetupText> texts;
  std::vector<SetupField> fields;  // in the order Enter and Tab visit them
};

// The forms, in menu order.
const std::vector<SetupForm>& setup_forms();

// The width of a field on its form, its mask, and its text as the form shows it
// (blank-padded to the width) from a 3158-byte image.
int setup_field_width(const SetupField& f);
std::string setup_field_mask(const SetupField& f);
std::string setup_field_text(const uint8_t* image, const SetupField& f);
// Stores a field's form text into the image (only the field's own bytes). Returns
// CFG_OK, or a CFG_ code when the text is not a value of the field (image unchanged).
int setup_field_store(uint8_t* image, const SetupField& f, const std::string& text);

// What the editor needs from quarn-setup itself.
struct SetupEditHooks {
  // The settings of a new home (colours of the editor's own screens, too).
  void (*defaults)(SetupRecord* setup, OptionsRecord* options);
  // Makes a home in the folder of cfg: quarn.cfg, its folders, and quarn.drives when
  // there is none. Returns false (and says why on standard error) on failure.
  bool (*make_home)(const std::string& folder, const std::string& cfg);
  // Writes a file whole, through a temporary file.
  bool (*write)(const std::string& path, const std::vector<uint8_t>& bytes);
};

// Runs the editor on the configuration file (a host path) and returns the exit
// status: 0 saved or left unchanged, 1 the screen cannot be used, 3 a file error
// (shorter than 3158 bytes, cannot be read or written, missing and no home made).
int setup_edit(const std::string& cfg, const char* argv0, const SetupEditHooks& hooks);
