// The mouse: state, cursor visibility, limits and a queue of button presses.
#include "platform/kit/mouse.h"

#include <algorithm>
#include <array>

#include "platform/kit/screen.h"

namespace {

struct Press {
  int button, row, col;
};

constexpr int kQueueMax = 32;

struct Mouse {
  int available = 0;    // buttons the backend offers
  int present = 0;      // buttons found by ms_detect
  int hide_count = 1;   // the driver starts with its cursor hidden
  unsigned buttons = 0;
  int row = 0, col = 0;
  int top = 0, left = 0, bottom = SCR_MAX_ROWS - 1, right = SCR_MAX_COLS - 1;
  std::array<Press, kQueueMax> queue{};
  int count = 0;
  int support = MS_SUPPORT_NONE;
  unsigned screen_mask = 0xFFFF, cursor_mask = 0x7700;
};

Mouse g_ms;

void clamp_pos(int* row, int* col) {
  *row = std::clamp(*row, g_ms.top, std::max(g_ms.top, g_ms.bottom));
  *col = std::clamp(*col, g_ms.left, std::max(g_ms.left, g_ms.right));
}

void drop_front(int i) {
  for (int j = i; j + 1 < g_ms.count; ++j)
    g_ms.queue[static_cast<size_t>(j)] = g_ms.queue[static_cast<size_t>(j + 1)];
  --g_ms.count;
}

}  // namespace

int ms_detect(void) {
  g_ms.present = g_ms.available;
  g_ms.hide_count = 1;
  g_ms.count = 0;
  g_ms.buttons = 0;
  return g_ms.present;
}

int ms_present(void) { return g_ms.present; }
void ms_show(void) {
  if (g_ms.hide_count > 0) --g_ms.hide_count;
}
void ms_hide(void) { ++g_ms.hide_count; }
int ms_visible(void) { return g_ms.present && g_ms.hide_count == 0; }

void ms_place(int row, int col) {
  clamp_pos(&row, &col);
  g_ms.row = row;
  g_ms.col = col;
}

void ms_limit(int top, int left, int bottom, int right) {
  g_ms.top = std::min(top, bottom);
  g_ms.bottom = std::max(top, bottom);
  g_ms.left = std::min(left, right);
  g_ms.right = std::max(left, right);
  clamp_pos(&g_ms.row, &g_ms.col);
}

void ms_clear_buttons(void) {
  g_ms.count = 0;
  g_ms.buttons = 0;
}

void ms_read(MsState* state) {
  if (!state) return;
  *state = MsState{g_ms.buttons, g_ms.row, g_ms.col};
}

void ms_pressed(int button, MsPress* press) {
  if (!press) return;
  *press = MsPress{0, g_ms.row, g_ms.col};
  for (int i = 0; i < g_ms.count;) {
    const Press& p = g_ms.queue[static_cast<size_t>(i)];
    if (p.button == button) {
      ++press->count;
      press->row = p.row;
      press->col = p.col;
      drop_front(i);
    } else {
      ++i;
    }
  }
}

void ms_set_text_cursor(unsigned screen_mask, unsigned cursor_mask) {
  g_ms.screen_mask = screen_mask;
  g_ms.cursor_mask = cursor_mask;
}

void ms_set_support(int level) { g_ms.support = std::clamp(level, 0, 2); }
int ms_support(void) { return g_ms.support; }

void ms_event_press(int button, int row, int col) {
  if (button < 0 || button >= MS_BUTTONS) return;
  clamp_pos(&row, &col);
  g_ms.row = row;
  g_ms.col = col;
  g_ms.buttons |= 1u << button;
  if (!ms_visible()) return;
  if (g_ms.count >= kQueueMax) drop_front(0);
  g_ms.queue[static_cast<size_t>(g_ms.count++)] = Press{button, row, col};
}

void ms_event_release(int button, int row, int col) {
  if (button < 0 || button >= MS_BUTTONS) return;
  clamp_pos(&row, &col);
  g_ms.row = row;
  g_ms.col = col;
  g_ms.buttons &= ~(1u << button);
}

void ms_event_move(int row, int col) {
  clamp_pos(&row, &col);
  g_ms.row = row;
  g_ms.col = col;
}

void ms_set_available(int buttons) { g_ms.available = std::clamp(buttons, 0, static_cast<int>(MS_BUTTONS)); }

int ms_take_press(int* button, int* row, int* col) {
  if (g_ms.count == 0) return 0;
  Press p = g_ms.queue[0];
  drop_front(0);
  if (button) *button = p.button;
  if (row) *row = p.row;
  if (col) *col = p.col;
  return 1;
}
