// The mouse, as a mouse driver offers it: detect, show and hide its cursor, place
// and limit it, read buttons and position, and count button presses. Positions
// are screen rows and columns. The terminal backend feeds it from the xterm mouse
// protocol; the headless backend from Click(row,col) tokens of the key script.
//
// Rules:
//  1. Presses are recorded only while the mouse is present (ms_detect found it)
//     and its cursor is shown; a hidden cursor drops them, as the program hides
//     it only while it draws.
//  2. ms_show / ms_hide nest as the driver's calls do: the cursor is visible when
//     shows outnumber hides by one (hide count 0).
//  3. The position always lies inside the limits.
#pragma once

#include <cstdint>

enum : int { MS_LEFT = 0, MS_RIGHT = 1, MS_MIDDLE = 2, MS_BUTTONS = 3 };

// Button bits of MsState::buttons.
enum : unsigned { MS_BIT_LEFT = 1, MS_BIT_RIGHT = 2, MS_BIT_MIDDLE = 4 };

// Support levels (how much menus and lists use the mouse): 0 none, 1 the cursor
// stays shown while dialogs are drawn, 2 full use.
enum : int { MS_SUPPORT_NONE = 0, MS_SUPPORT_1 = 1, MS_SUPPORT_2 = 2 };

struct MsState {
  unsigned buttons;   // MS_BIT_* held down now
  int row, col;       // cursor position
};

struct MsPress {
  int count;          // presses of the button since the last query (or clear)
  int row, col;       // where the last of them happened
};

// Looks for the mouse. Returns its number of buttons, 0 when there is none
// (the terminal does not report the mouse, or QUARN_MOUSE=off).
int ms_detect(void);
int ms_present(void);
void ms_show(void);
void ms_hide(void);
int ms_visible(void);
void ms_place(int row, int col);
void ms_limit(int top, int left, int bottom, int right);
void ms_clear_buttons(void);            // forgets presses and releases
void ms_read(MsState* state);
// Presses of `button` since the last call for it; the count is reset.
void ms_pressed(int button, MsPress* press);
// Text-cursor masks (screen mask, cursor mask), kept for callers that set them.
void ms_set_text_cursor(unsigned screen_mask, unsigned cursor_mask);

void ms_set_support(int level);
int ms_support(void);

// Backend side: report a button going down or up, or a move. Positions outside
// the limits are clamped. Used by the backends and by tests.
void ms_event_press(int button, int row, int col);
void ms_event_release(int button, int row, int col);
void ms_event_move(int row, int col);
// The backend's verdict on whether a mouse exists (before ms_detect asks).
void ms_set_available(int buttons);
// Takes the oldest unread press of any button, for kb_wait_event. Returns 1 and
// fills button, row, col; 0 when there is none.
int ms_take_press(int* button, int* row, int* col);
