// The main menu: the bar on row 0 with its pull-downs and the "Make Catalog
// Report" sub-menu, declared anew and run each time through the loop, the
// dispatch of each item, leaving through Quit or Esc ("Exit Quarn now?"), and
// the global hot keys of the run (Ctrl-F1 .. Ctrl-F10 shells, Ctrl-Q).
//
// Rules:
//  1. Tags, hot letters, help categories and hot keys are those of the table in
//     menu.cpp; initial tags are bar 1, File 10, Search 20, Catalog 30, Make
//     Catalog Report 70, Tags 40, Describe 60.
//  2. The Search, Tags and Describe pull-downs need records in the file table:
//     with none they close at once with "No records in database".
//  3. main_menu returns only through Quit, Esc answered Yes, or Esc after the
//     quit prompt was answered Yes (quit_requested).
#pragma once

struct Menu;

enum : int {
  TAG_QUIT = 5,
  TAG_SHOW = 23,
  TAG_BBS_SOURCE = 24,
  HELP_EXIT = 6,
};

// Declares the whole menu into m (as it stands now: the Show item's text, the
// screen width).
void build_main_menu(Menu* m);

// Runs the menu until the user leaves.
void main_menu();

// Opening functions of the levels: every pull-down gets a shadow and a cleared
// status line; the record-needing ones close when the file table is empty; the
// bar pushes "S" "W" in run mode 1 (a word search from the command line).
void pulldown_opened();
void records_required();
void bar_opened();

// Start-up: Ctrl-F1 runs the DOS shell, Ctrl-F2 .. Ctrl-F10 shell entries 1 to 9,
// Ctrl-Q the quit prompt.
void register_hot_keys();
