// The help system: the current help category, and the help window that shows a
// category of the help file (layout in platform/kit/help_file.h) when the help key
// (F1) is pressed anywhere.
//
// The current category: menus, forms and screens set it as their selection
// moves, and save and restore it around themselves (push / pop). The category
// shown is the one last set, or, when that is 0, the latest non-zero one set
// before it.
//
// The window: titled "[ Help ]", frame and text in the frame/text colour, the
// selected cross reference in the bar colour, the other cross references in the
// highlight colour; its bottom line shows "PgUp/PgDn", "PgUp" or "PgDn" as the
// page allows. Keys: PgUp / PgDn turn pages; Tab / Right / Down and Shift-Tab /
// Left / Up move between the page's cross references, Enter shows the chosen
// one's category; Esc closes the window. A left click on a cross reference
// chooses it; the right button closes.
//
// Failures are shown in a small window, each followed by "\nPress a key to
// continue." and a key wait: "Help file not found:  " + path, "Help category not
// found:  " + number or name, "No help category defined.".
//
// The file is read anew (through the DOS layer) each time the window opens, so a
// rebuilt file is seen at once; it is outside input and read defensively.
#pragma once

#include <cstdint>

struct HelpColours {
  uint8_t frame;       // frame and title
  uint8_t text;        // text
  uint8_t bar;         // selected cross reference
  uint8_t highlight;   // other cross references
};

// Results of help_show.
enum : int {
  HELP_SHOWN = 0,
  HELP_FILE_MISSING = 1,
  HELP_CATEGORY_MISSING = 2,
  HELP_NO_CATEGORY = 3,
};

enum : int { HELP_PATH_SIZE = 80, HELP_STACK_MAX = 32 };

// Starts the help system with the help file's DOS path (at most HELP_PATH_SIZE - 1
// characters kept) and binds `key` as a hot key to the help window (0: no key).
void help_start(const char* path, int key, const HelpColours& colours);
// Unbinds the key; the category state is kept.
void help_stop(void);
// Screen corners of the help window (default rows 3 to 21, columns 1 to 78,
// limited to the screen when shown).
void help_set_window(int top, int left, int bottom, int right);

// The category state.
void help_set_category(int category);
int help_category(void);             // the one last set (may be 0)
int help_effective_category(void);   // the one shown: last set, else latest non-zero
// Saves the current state and sets category; help_pop_category restores the
// saved state. Pushes beyond HELP_STACK_MAX keep only the category change.
void help_push_category(int category);
void help_pop_category(void);

// Shows a category (by number) in the help window until Esc. Returns HELP_SHOWN
// or the failure (already shown to the user with its key wait).
int help_show(int category);
// Shows the effective category (what the help key does).
int help_show_current(void);
