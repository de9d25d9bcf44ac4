// Pick boxes: drawing the visible entries and moving the bar.
#include "platform/kit/picklist.h"

#include <cstdio>

#include "platform/kit/help.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/mouse.h"
#include "platform/kit/window.h"

namespace {

int lower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

int first_char(const char* s) {
  while (*s == ' ') ++s;
  return static_cast<unsigned char>(*s);
}

void draw(const PickBox* b, int first, int current, int rows, int cols) {
  if (ms_present()) ms_hide();
  char line[256];
  for (int r = 0; r < rows; ++r) {
    int i = first + r;
    if (i < b->count) {
      std::snprintf(line, sizeof line, "%-*.*s", cols, cols, b->items[i] != nullptr ? b->items[i] : "");
      win_put_string(r, 0, line, i == current ? b->bar_attr : b->text_attr);
    } else {
      win_fill_row(r, 0, cols, ' ', b->text_attr);
    }
  }
  if (ms_present()) ms_show();
}

}  // namespace

int pick_box(const PickBox* b) {
  if (b == nullptr || b->items == nullptr || b->count <= 0) return PICK_FAILED;
  if (ms_present()) ms_hide();
  int w = win_open(b->top, b->left, b->bottom, b->right, b->border, b->border_attr, b->text_attr);
  if (w != 0 && b->title != nullptr && b->border != WIN_NO_BORDER) {
    win_title(b->title, WIN_TITLE_CENTRE, b->border_attr);
  }
  if (ms_present()) ms_show();
  if (w == 0) return PICK_FAILED;
  int rows = win_rows(), cols = win_cols();
  if (cols > 255) cols = 255;
  int current = b->initial < 0 ? 0 : b->initial >= b->count ? b->count - 1 : b->initial;
  int first = current >= rows ? current - rows + 1 : 0;
  if (b->help != 0) help_push_category(b->help);
  int result = PICK_ESC;
  for (;;) {
    if (current < first) first = current;
    if (current >= first + rows) first = current - rows + 1;
    draw(b, first, current, rows, cols);
    KbEvent ev{};
    kb_wait_event(&ev);
    if (ev.type == KB_EVENT_MOUSE) {
      if (ev.button == MS_RIGHT) break;
      WinInfo info{};
      win_info(w, &info);
      int inset = b->border == WIN_NO_BORDER ? 0 : 1;
      int r = ev.row - info.top - inset, c = ev.col - info.left - inset;
      if (r >= 0 && r < rows && c >= 0 && c < cols && first + r < b->count) {
        result = first + r;
        break;
      }
      continue;
    }
    int key = ev.key;
    if (key == KEY_ESC) break;
    if (key == KEY_ENTER) {
      result = current;
      break;
    }
    switch (key) {
      case KEY_UP: if (current > 0) --current; break;
      case KEY_DOWN: if (current + 1 < b->count) ++current; break;
      case KEY_PGUP: current = current > rows ? current - rows : 0; break;
      case KEY_PGDN: current = current + rows < b->count ? current + rows : b->count - 1; break;
      case KEY_HOME: current = 0; break;
      case KEY_END: current = b->count - 1; break;
      default: {
        int ch = kb_char(key);
        if (ch <= ' ') break;
        for (int k = 1; k <= b->count; ++k) {
          int i = (current + k) % b->count;
          if (b->items[i] != nullptr && lower(first_char(b->items[i])) == lower(ch)) {
            current = i;
            break;
          }
        }
      }
    }
  }
  if (b->help != 0) help_pop_category();
  if (ms_present()) ms_hide();
  win_close_handle(w);
  if (ms_present()) ms_show();
  return result;
}
