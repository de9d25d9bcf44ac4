// Menus: a bar with pull-downs and sub-menus, vertical menus in windows, and the
// borderless horizontal menus of prompts. A menu is declared with begin / item /
// end calls into a Menu the caller owns, then run; running gives the chosen tag.
//
// Declaring: menu_begin starts a level (the first call starts the top level);
// menu_item adds items to the level being declared; an item with MENU_PULLDOWN
// takes the next menu_begin as its pull-down, which ends with its own menu_end,
// after which items go to the level above again. Example (a bar with one
// pull-down):
//
//   Menu m;
//   menu_begin(&m, 0, 0, 0, 79, WIN_NO_BORDER, 0x70, 0x70, nullptr);
//   menu_item(&m, 0, 0, "File", 'F', 1, MENU_PULLDOWN, nullptr, 0, 1);
//     menu_begin(&m, 1, 0, 4, 24, BOX_SINGLE, 0x70, 0x70, pulldown_opened);
//     menu_item(&m, 0, 1, "Import", 'I', 10, 0, import_fn, 0, 10);
//     menu_end(&m, 10, MENU_VERTICAL, 21, 0x70, 0x7F, 0x0F, 0x78);
//   menu_item(&m, 0, 8, "Quit", 'Q', 5, 0, nullptr, 0, 6);
//   menu_end(&m, 1, MENU_HORIZONTAL, 0, 0x70, 0x7F, 0x0F, 0x78);
//   int tag = menu_run(&m);
//
// Running (keys):
//  - Left / Right move along a horizontal level; in a pull-down they close it and
//    move to the neighbour on the bar, opening its pull-down when it has one.
//  - Up / Down move in a vertical level; Down on a bar item opens its pull-down.
//    Moving wraps around and skips MENU_NOSELECT items. Home / End: first / last.
//  - Enter chooses the selected item; its hot letter (compared without regard to
//    case) chooses it at once; an item's hot key (any key code) chooses it from
//    anywhere in the menu. Esc closes one level; on the top level it ends the run
//    with -1.
//  - Mouse: a left press on an item of any open level chooses it (levels opened
//    below that one close first); the right button acts as Esc.
//
// Choosing an item:
//  1. MENU_PULLDOWN: its pull-down opens.
//  2. With a function: the function runs (the item's help category current). A
//     non-zero result ends the run with the item's tag (a main loop that rebuilds
//     the menu after each item returns 1); 0 keeps the menu open where it was
//     (or closes the item's level when the item has MENU_CLOSE).
//  3. Without a function: MENU_CLOSE closes the item's level (a "Return" item of a
//     sub-menu; on the top level it ends the run with the tag); otherwise the run
//     ends with the item's tag.
//
// The current help category (platform/kit/help.h) follows the selected item while the
// menu runs and is restored when it ends. Windows the menu opens are closed
// before menu_run returns. The opening function of a level is called just after
// its window is drawn (it may give the window a shadow or push keys).
#pragma once

#include <cstdint>
#include <vector>

enum : int { MENU_HORIZONTAL = 1, MENU_VERTICAL = 2 };

// Item flags.
enum : unsigned {
  MENU_PULLDOWN = 0x01,   // the next menu_begin declares its pull-down
  MENU_NOSELECT = 0x02,   // shown, never selected
  MENU_CLOSE = 0x04,      // choosing it closes its own level
};

// Results.
enum : int {
  MENU_ESC = -1,          // menu_run: Esc on the top level
  MENU_FAILED = -2,       // menu_run: bad declaration or a window could not open
};

enum : int { MENU_TEXT_SIZE = 81 };

struct Menu;
// An item's function: 0 stays in the menu, non-zero ends the run with tag.
typedef int (*MenuFn)(Menu* menu, int tag);
// A level's opening function, called when its window has been drawn.
typedef void (*MenuOpenFn)(void);

struct MenuItem {
  int row, col;               // inside the level's window
  char text[MENU_TEXT_SIZE];
  int hot_char;               // selection letter, 0 for none
  int hot_pos;                // index of the letter drawn as hot, -1 for none
  int tag;
  unsigned flags;
  MenuFn fn;
  int hot_key;                // key code choosing the item from anywhere, 0 none
  int help;                   // help category, 0 for none
  int child;                  // level index of the pull-down, -1 for none
};

struct MenuLevel {
  int top, left, bottom, right;   // screen corners, frame included
  int border;                     // box style or WIN_NO_BORDER
  uint8_t border_attr, text_attr;
  MenuOpenFn open;
  int parent;                     // level index, -1 for the top level
  std::vector<MenuItem> items;
  int initial_tag;
  int layout;                     // MENU_HORIZONTAL or MENU_VERTICAL
  int bar_width;                  // width of the selection bar (vertical levels)
  uint8_t item_attr, hot_attr, bar_attr, noselect_attr;
  bool ended;
  int current;                    // selected item while running
  int window;                     // window handle while open, 0 otherwise
};

// Invariants:
//  1. levels[0] is the top level; every other level is the pull-down of exactly
//     one item (items[k].child) of its parent level.
//  2. Once declared (every level ended), each level's current is -1 or the index
//     of a selectable item.
struct Menu {
  std::vector<MenuLevel> levels;
  int building = -1;          // level being declared, -1 when none
  bool failed = false;        // a declaration call failed
  int last_tag = -1;          // tag that ended the last run
  int click_row = 0, click_col = 0;   // mouse press being handled
};

// Starts a level. Returns 0, or -1 when the call is out of place (a pull-down
// level without a MENU_PULLDOWN item waiting for it).
int menu_begin(Menu* menu, int top, int left, int bottom, int right, int border,
               uint8_t border_attr, uint8_t text_attr, MenuOpenFn open);
// Adds an item to the level being declared. The hot letter is drawn at its first
// occurrence in the text (case as given, else without regard to case).
// Returns 0 or -1.
int menu_item(Menu* menu, int row, int col, const char* text, int hot_char, int tag,
              unsigned flags, MenuFn fn, int hot_key, int help);
// Ends the level being declared. Returns 0 or -1.
int menu_end(Menu* menu, int initial_tag, int layout, int bar_width, uint8_t item_attr,
             uint8_t hot_attr, uint8_t bar_attr, uint8_t noselect_attr);

// Runs the menu. Returns the tag that ended it, MENU_ESC or MENU_FAILED.
int menu_run(Menu* menu);

// Changes an item's text (at most MENU_TEXT_SIZE - 1 characters kept) and redraws
// it when its level is open and on top. Returns 0, or -1 for an unknown tag.
int menu_set_text(Menu* menu, int tag, const char* text);
// The item with that tag (first in declaration order), or nullptr.
MenuItem* menu_find(Menu* menu, int tag);
