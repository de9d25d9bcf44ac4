// Menus: declaration into the Menu structure, drawing, and the run loop with its
// moves between the levels of a bar and its pull-downs.
#include "platform/kit/menu.h"

#include <cstdio>
#include <cstring>

#include "platform/kit/help.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/mouse.h"
#include "platform/kit/screen.h"
#include "platform/kit/window.h"

namespace {

// Internal results of one level's run, besides a tag (>= 0) and MENU_FAILED.
enum : int {
  R_STAY = -100,   // keep running this level
  R_ESC = -101,    // close this level
  R_LEFT = -102,   // close this level and move left on the bar above
  R_RIGHT = -103,  // close this level and move right on the bar above
  R_CLICK = -104,  // close this level; the press at menu->click_row/col is above it
};

int lower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

int inner_top(const MenuLevel& l) { return l.top + (l.border == WIN_NO_BORDER ? 0 : 1); }
int inner_left(const MenuLevel& l) { return l.left + (l.border == WIN_NO_BORDER ? 0 : 1); }

bool selectable(const MenuItem& it) { return (it.flags & MENU_NOSELECT) == 0; }

int item_width(const MenuLevel& l, const MenuItem& it) {
  int len = static_cast<int>(std::strlen(it.text));
  if (l.layout == MENU_VERTICAL && l.bar_width > len) return l.bar_width;
  return len;
}

void mouse_hide() {
  if (ms_present()) ms_hide();
}
void mouse_show() {
  if (ms_present()) ms_show();
}

void draw_item(const MenuLevel& l, int idx) {
  const MenuItem& it = l.items[static_cast<size_t>(idx)];
  int width = item_width(l, it);
  char buf[MENU_TEXT_SIZE + 160];
  std::snprintf(buf, sizeof buf, "%-*s", width, it.text);
  bool sel = idx == l.current;
  uint8_t attr = !selectable(it) ? l.noselect_attr : sel ? l.bar_attr : l.item_attr;
  win_put_string(it.row, it.col, buf, attr);
  if (!sel && selectable(it) && it.hot_pos >= 0) {
    win_put_char(it.row, it.col + it.hot_pos, static_cast<uint8_t>(it.text[it.hot_pos]), l.hot_attr);
  }
}

void draw_level(const MenuLevel& l) {
  mouse_hide();
  for (size_t i = 0; i < l.items.size(); ++i) draw_item(l, static_cast<int>(i));
  mouse_show();
}

// Makes sure the level's window is the one drawn into.
void activate(const MenuLevel& l) {
  if (l.window != 0 && win_active() != l.window) win_activate(l.window);
}

void select(Menu* m, int li, int idx) {
  MenuLevel& l = m->levels[static_cast<size_t>(li)];
  if (idx == l.current) return;
  int old = l.current;
  l.current = idx;
  activate(l);
  mouse_hide();
  if (old >= 0) draw_item(l, old);
  if (idx >= 0) draw_item(l, idx);
  mouse_show();
  if (idx >= 0) help_set_category(l.items[static_cast<size_t>(idx)].help);
}

// The next selectable item from `from` in direction dir (+1 / -1), wrapping.
int step(const MenuLevel& l, int from, int dir) {
  int n = static_cast<int>(l.items.size());
  for (int k = 1; k <= n; ++k) {
    int i = ((from + dir * k) % n + n) % n;
    if (selectable(l.items[static_cast<size_t>(i)])) return i;
  }
  return from;
}

int first_selectable(const MenuLevel& l, int dir) {
  int n = static_cast<int>(l.items.size());
  for (int k = 0; k < n; ++k) {
    int i = dir > 0 ? k : n - 1 - k;
    if (selectable(l.items[static_cast<size_t>(i)])) return i;
  }
  return -1;
}

bool has_bar_above(const Menu* m, int li) {
  for (int p = m->levels[static_cast<size_t>(li)].parent; p >= 0; p = m->levels[static_cast<size_t>(p)].parent) {
    if (m->levels[static_cast<size_t>(p)].layout == MENU_HORIZONTAL) return true;
  }
  return false;
}

bool inside(const MenuLevel& l, int row, int col) {
  return row >= l.top && row <= l.bottom && col >= l.left && col <= l.right;
}

// The selectable item of level l under a screen position, or -1.
int hit(const MenuLevel& l, int row, int col) {
  int r = row - inner_top(l), c = col - inner_left(l);
  for (size_t i = 0; i < l.items.size(); ++i) {
    const MenuItem& it = l.items[i];
    if (selectable(it) && r == it.row && c >= it.col && c < it.col + item_width(l, it)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// True when an open level above li holds the position.
bool inside_open_ancestor(const Menu* m, int li, int row, int col) {
  for (int p = m->levels[static_cast<size_t>(li)].parent; p >= 0; p = m->levels[static_cast<size_t>(p)].parent) {
    const MenuLevel& l = m->levels[static_cast<size_t>(p)];
    if (l.window != 0 && inside(l, row, col)) return true;
  }
  return false;
}

int run_level(Menu* m, int li);

int fail(Menu* m) {
  m->failed = true;
  return -1;
}

// Index of the hot letter in the text: its first occurrence as given, else the
// first without regard to case; -1 when the text lacks it.
int hot_position(const char* text, int hot_char) {
  if (hot_char == 0) return -1;
  const char* p = std::strchr(text, hot_char);
  for (const char* q = text; p == nullptr && *q != 0; ++q) {
    if (lower(static_cast<unsigned char>(*q)) == lower(hot_char)) p = q;
  }
  return p != nullptr ? static_cast<int>(p - text) : -1;
}

// Runs an item's function with its help category current. Returns the tag when
// the run ends, R_ESC when the level closes, R_STAY otherwise.
int call_item(Menu* m, int li, const MenuItem& it, bool top) {
  help_push_category(it.help);
  int r = it.fn(m, it.tag);
  help_pop_category();
  if (r != 0) return it.tag;
  if (it.flags & MENU_CLOSE) return top ? it.tag : R_ESC;
  MenuLevel& l = m->levels[static_cast<size_t>(li)];
  if (l.window != 0) {  // a hot key may reach an item of a closed level
    activate(l);
    draw_level(l);
  }
  return R_STAY;
}

int choose(Menu* m, int li, int idx) {
  MenuLevel& l = m->levels[static_cast<size_t>(li)];
  select(m, li, idx);
  MenuItem it = l.items[static_cast<size_t>(idx)];
  bool top = l.parent < 0;
  if (it.child >= 0) {
    int r = run_level(m, it.child);
    for (;;) {
      if (r >= 0 || r == MENU_FAILED) return r;
      if (r == R_ESC) return R_STAY;
      if (r == R_LEFT || r == R_RIGHT) {
        if (m->levels[static_cast<size_t>(li)].layout != MENU_HORIZONTAL) return r;
        int next = step(m->levels[static_cast<size_t>(li)], m->levels[static_cast<size_t>(li)].current,
                        r == R_LEFT ? -1 : 1);
        select(m, li, next);
        int child = m->levels[static_cast<size_t>(li)].items[static_cast<size_t>(next)].child;
        if (child < 0) return R_STAY;
        r = run_level(m, child);
        continue;
      }
      // R_CLICK: the press is on this level or above it.
      const MenuLevel& here = m->levels[static_cast<size_t>(li)];
      int at = hit(here, m->click_row, m->click_col);
      if (at >= 0) return choose(m, li, at);
      if (inside(here, m->click_row, m->click_col)) return R_STAY;
      return R_CLICK;
    }
  }
  if (it.fn != nullptr) return call_item(m, li, it, top);
  if ((it.flags & MENU_CLOSE) && !top) return R_ESC;
  return it.tag;
}

// Finds a selectable item with the hot key anywhere in the menu.
const MenuItem* find_hot_key(const Menu* m, int key, int* level) {
  for (size_t li = 0; li < m->levels.size(); ++li) {
    for (const MenuItem& it : m->levels[li].items) {
      if (it.hot_key != 0 && it.hot_key == key && selectable(it)) {
        *level = static_cast<int>(li);
        return &it;
      }
    }
  }
  return nullptr;
}

int handle_key(Menu* m, int li, int key) {
  MenuLevel& l = m->levels[static_cast<size_t>(li)];
  bool horizontal = l.layout == MENU_HORIZONTAL;
  int hot_level = -1;
  if (const MenuItem* hk = find_hot_key(m, key, &hot_level)) {
    MenuItem it = *hk;
    if (hot_level == li) {
      int idx = static_cast<int>(hk - l.items.data());
      return choose(m, li, idx);
    }
    if (it.child >= 0) return R_STAY;
    if (it.fn != nullptr) {
      int r = call_item(m, hot_level, it, false);
      activate(l);
      draw_level(l);
      return r == it.tag ? r : R_STAY;
    }
    return it.tag;
  }
  switch (key) {
    case KEY_ESC:
      return R_ESC;
    case KEY_ENTER:
      return l.current >= 0 ? choose(m, li, l.current) : R_STAY;
    case KEY_HOME:
      select(m, li, first_selectable(l, 1));
      return R_STAY;
    case KEY_END:
      select(m, li, first_selectable(l, -1));
      return R_STAY;
    case KEY_LEFT:
    case KEY_RIGHT:
      if (horizontal) {
        select(m, li, step(l, l.current, key == KEY_LEFT ? -1 : 1));
      } else if (has_bar_above(m, li)) {
        return key == KEY_LEFT ? R_LEFT : R_RIGHT;
      }
      return R_STAY;
    case KEY_UP:
    case KEY_DOWN:
      if (!horizontal) {
        select(m, li, step(l, l.current, key == KEY_UP ? -1 : 1));
      } else if (key == KEY_DOWN && l.current >= 0 &&
                 l.items[static_cast<size_t>(l.current)].child >= 0) {
        return choose(m, li, l.current);
      }
      return R_STAY;
    default:
      break;
  }
  int ch = kb_char(key);
  if (ch > ' ') {
    for (size_t i = 0; i < l.items.size(); ++i) {
      const MenuItem& it = l.items[i];
      if (selectable(it) && it.hot_char != 0 && lower(it.hot_char) == lower(ch)) {
        return choose(m, li, static_cast<int>(i));
      }
    }
  }
  return R_STAY;
}

int handle_mouse(Menu* m, int li, const KbEvent& ev) {
  if (ev.button == MS_RIGHT) return R_ESC;
  if (ev.button != MS_LEFT) return R_STAY;
  MenuLevel& l = m->levels[static_cast<size_t>(li)];
  m->click_row = ev.row;
  m->click_col = ev.col;
  int at = hit(l, ev.row, ev.col);
  if (at >= 0) return choose(m, li, at);
  if (!inside(l, ev.row, ev.col) && inside_open_ancestor(m, li, ev.row, ev.col)) return R_CLICK;
  return R_STAY;
}

int run_level(Menu* m, int li) {
  MenuLevel& l = m->levels[static_cast<size_t>(li)];
  mouse_hide();
  l.window = win_open(l.top, l.left, l.bottom, l.right, l.border, l.border_attr, l.text_attr);
  mouse_show();
  if (l.window == 0) return MENU_FAILED;
  if (l.current < 0 || !selectable(l.items[static_cast<size_t>(l.current)])) {
    l.current = first_selectable(l, 1);
  }
  draw_level(l);
  help_push_category(l.current >= 0 ? l.items[static_cast<size_t>(l.current)].help : 0);
  if (l.open != nullptr) l.open();
  int r = R_STAY;
  while (r == R_STAY) {
    activate(m->levels[static_cast<size_t>(li)]);
    KbEvent ev{};
    kb_wait_event(&ev);
    r = ev.type == KB_EVENT_MOUSE ? handle_mouse(m, li, ev) : handle_key(m, li, ev.key);
  }
  help_pop_category();
  MenuLevel& done = m->levels[static_cast<size_t>(li)];
  mouse_hide();
  win_close_handle(done.window);
  mouse_show();
  done.window = 0;
  return r;
}

}  // namespace

int menu_begin(Menu* m, int top, int left, int bottom, int right, int border,
               uint8_t border_attr, uint8_t text_attr, MenuOpenFn open) {
  int parent = -1;
  int parent_item = -1;
  if (m->levels.empty()) {
    if (m->building != -1) return fail(m);
  } else {
    if (m->building < 0) return fail(m);
    MenuLevel& p = m->levels[static_cast<size_t>(m->building)];
    for (size_t i = p.items.size(); i-- > 0;) {
      if ((p.items[i].flags & MENU_PULLDOWN) && p.items[i].child < 0) {
        parent_item = static_cast<int>(i);
        break;
      }
    }
    if (parent_item < 0) return fail(m);
    parent = m->building;
  }
  MenuLevel l{};
  l.top = top;
  l.left = left;
  l.bottom = bottom;
  l.right = right;
  l.border = border;
  l.border_attr = border_attr;
  l.text_attr = text_attr;
  l.open = open;
  l.parent = parent;
  l.layout = MENU_VERTICAL;
  l.current = -1;
  m->levels.push_back(l);
  int li = static_cast<int>(m->levels.size()) - 1;
  if (parent >= 0) m->levels[static_cast<size_t>(parent)].items[static_cast<size_t>(parent_item)].child = li;
  m->building = li;
  return 0;
}

int menu_item(Menu* m, int row, int col, const char* text, int hot_char, int tag,
              unsigned flags, MenuFn fn, int hot_key, int help) {
  if (m->building < 0 || text == nullptr || tag < 0) return fail(m);
  MenuItem it{};
  it.row = row;
  it.col = col;
  std::snprintf(it.text, sizeof it.text, "%s", text);
  it.hot_char = hot_char;
  it.hot_pos = hot_position(it.text, hot_char);
  it.tag = tag;
  it.flags = flags;
  it.fn = fn;
  it.hot_key = hot_key;
  it.help = help;
  it.child = -1;
  m->levels[static_cast<size_t>(m->building)].items.push_back(it);
  return 0;
}

int menu_end(Menu* m, int initial_tag, int layout, int bar_width, uint8_t item_attr,
             uint8_t hot_attr, uint8_t bar_attr, uint8_t noselect_attr) {
  if (m->building < 0) return fail(m);
  MenuLevel& l = m->levels[static_cast<size_t>(m->building)];
  // Every pull-down item must have had its level declared by now.
  for (const MenuItem& it : l.items) {
    if ((it.flags & MENU_PULLDOWN) && it.child < 0) return fail(m);
  }
  l.initial_tag = initial_tag;
  l.layout = layout == MENU_HORIZONTAL ? MENU_HORIZONTAL : MENU_VERTICAL;
  l.bar_width = bar_width;
  l.item_attr = item_attr;
  l.hot_attr = hot_attr;
  l.bar_attr = bar_attr;
  l.noselect_attr = noselect_attr;
  l.ended = true;
  m->building = l.parent;
  return 0;
}

int menu_run(Menu* m) {
  if (m->failed || m->levels.empty() || m->building != -1) return MENU_FAILED;
  for (MenuLevel& l : m->levels) {
    if (!l.ended || l.items.empty()) return MENU_FAILED;
    l.current = -1;
    for (size_t i = 0; i < l.items.size(); ++i) {
      if (l.items[i].tag == l.initial_tag && selectable(l.items[i])) {
        l.current = static_cast<int>(i);
        break;
      }
    }
  }
  int r = run_level(m, 0);
  if (r == R_ESC || r == R_LEFT || r == R_RIGHT || r == R_CLICK) r = MENU_ESC;
  m->last_tag = r;
  return r;
}

MenuItem* menu_find(Menu* m, int tag) {
  for (MenuLevel& l : m->levels) {
    for (MenuItem& it : l.items) {
      if (it.tag == tag) return &it;
    }
  }
  return nullptr;
}

int menu_set_text(Menu* m, int tag, const char* text) {
  for (MenuLevel& l : m->levels) {
    for (size_t i = 0; i < l.items.size(); ++i) {
      MenuItem& it = l.items[i];
      if (it.tag != tag) continue;
      std::snprintf(it.text, sizeof it.text, "%s", text);
      it.hot_pos = hot_position(it.text, it.hot_char);
      if (l.window != 0 && win_active() == l.window) {
        mouse_hide();
        draw_item(l, static_cast<int>(i));
        mouse_show();
      }
      return 0;
    }
  }
  return -1;
}
