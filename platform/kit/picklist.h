// Pick boxes: choosing one string of an array in a window, with a selection bar.
//
// Keys: Up / Down move the bar (no wrap), PgUp / PgDn by a window's height,
// Home / End to the first / last entry; a character key moves the bar to the
// next entry (after the bar, wrapping) whose first non-blank character is that
// character without regard to case; Enter gives the entry's index, Esc gives -1.
// Mouse: a left press on an entry chooses it; the right button acts as Esc.
// The list scrolls to keep the bar in view.
#pragma once

#include <cstdint>

enum : int { PICK_ESC = -1, PICK_FAILED = -2 };

struct PickBox {
  int top, left, bottom, right;   // screen corners of the window, frame included
  int border;                     // box style (platform/kit/screen.h) or WIN_NO_BORDER
  uint8_t border_attr;
  uint8_t text_attr;              // entries
  uint8_t bar_attr;               // the selected entry
  const char* title;              // centred in the top frame line; nullptr for none
  const char* const* items;
  int count;
  int initial;                    // entry selected first (clamped into the list)
  int help;                       // help category while open, 0 to keep the current one
};

// Runs the pick box. Returns the chosen index, PICK_ESC, or PICK_FAILED when the
// window cannot be opened or the list is empty. The window is closed on return.
int pick_box(const PickBox* box);
