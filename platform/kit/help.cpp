// The help system: category state, the help key, loading the help file through
// the DOS layer, and the help window with its pages and cross references.
#include "platform/kit/help.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/kit/help_file.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/mouse.h"
#include "platform/kit/screen.h"
#include "platform/kit/window.h"

namespace {

// Largest help file read; anything beyond is ignored.
constexpr size_t kMaxFile = 8u << 20;

struct CategoryState {
  int current;
  int last_nonzero;
};

// The help system's process-wide state.
struct HelpSystem {
  char path[HELP_PATH_SIZE] = "";
  int key = 0;
  HelpColours colours{0x70, 0x70, 0x07, 0x07};
  int top = 3, left = 1, bottom = 21, right = 78;
  CategoryState state{0, 0};
  CategoryState stack[HELP_STACK_MAX] = {};
  int depth = 0;
  int overflow = 0;       // pushes beyond the stack, popped first
  bool showing = false;
};

HelpSystem g_help;

void hotkey(int) { help_show_current(); }

// A small window with a message and "Press a key to continue.", then a key wait.
void show_failure(const std::string& first) {
  const char* second = "Press a key to continue.";
  int width = static_cast<int>(first.size());
  if (width < static_cast<int>(std::strlen(second))) width = static_cast<int>(std::strlen(second));
  if (width > scr_cols() - 4) width = scr_cols() - 4;
  int top = scr_rows() / 2 - 2;
  int left = (scr_cols() - width - 4) / 2;
  if (ms_present()) ms_hide();
  int w = win_open(top, left, top + 3, left + width + 3, BOX_SINGLE, g_help.colours.frame,
                   g_help.colours.text);
  if (w != 0) {
    win_printf("%s\n%s", first.c_str(), second);
  }
  if (ms_present()) ms_show();
  kb_wait();
  if (w != 0) win_close_handle(w);
}

bool load_file(std::vector<uint8_t>* data) {
  int h = -1;
  if (dos_open(g_help.path, DOS_READ, &h) != DOS_OK) return false;
  data->clear();
  uint8_t buf[16384];
  for (;;) {
    size_t done = 0;
    if (dos_read(h, buf, sizeof buf, &done) != DOS_OK || done == 0) break;
    size_t room = kMaxFile - data->size();
    data->insert(data->end(), buf, buf + (done < room ? done : room));
    if (data->size() >= kMaxFile) break;
  }
  dos_close(h);
  return true;
}

// A page as the window shows it: at most `rows` lines.
struct ViewPage {
  std::vector<std::string> lines;
  std::vector<HelpXref> xrefs;
};

std::vector<ViewPage> paginate(const HelpText& text, int rows) {
  std::vector<ViewPage> out;
  for (const HelpPage& p : text.pages) {
    size_t first = 0;
    do {
      ViewPage v;
      size_t last = first + static_cast<size_t>(rows);
      if (last > p.lines.size()) last = p.lines.size();
      v.lines.assign(p.lines.begin() + static_cast<long>(first), p.lines.begin() + static_cast<long>(last));
      for (const HelpXref& x : p.xrefs) {
        if (x.line >= static_cast<int>(first) && x.line < static_cast<int>(last)) {
          HelpXref y = x;
          y.line -= static_cast<int>(first);
          v.xrefs.push_back(y);
        }
      }
      out.push_back(v);
      first = last;
    } while (first < p.lines.size());
  }
  if (out.empty()) out.emplace_back();
  return out;
}

void draw_page(const ViewPage& page, int selected, int page_no, int pages, int style) {
  if (ms_present()) ms_hide();
  win_clear(g_help.colours.text);
  for (size_t i = 0; i < page.lines.size(); ++i) {
    win_put_string(static_cast<int>(i), 0, page.lines[i].c_str(), g_help.colours.text);
  }
  for (size_t k = 0; k < page.xrefs.size(); ++k) {
    const HelpXref& x = page.xrefs[k];
    uint8_t a = static_cast<int>(k) == selected ? g_help.colours.bar : g_help.colours.highlight;
    win_put_attr(x.line, x.col, x.len, a);
  }
  // The bottom frame line: drawn afresh, then the page hint in its middle.
  WinInfo info{};
  win_info(win_active(), &info);
  BoxChars bc = scr_box_chars(style);
  for (int c = info.left + 1; c < info.right; ++c) {
    scr_put_char(info.bottom, c, bc.bottom, g_help.colours.frame);
  }
  const char* hint = pages <= 1 ? nullptr
                     : page_no == 0 ? "PgDn"
                     : page_no == pages - 1 ? "PgUp"
                                            : "PgUp/PgDn";
  if (hint != nullptr) win_title(hint, WIN_TITLE_BOTTOM_CENTRE, g_help.colours.frame);
  if (ms_present()) ms_show();
}

// Reads the category into pages. Returns false after showing why it cannot.
bool load_category(const std::vector<uint8_t>& file, const std::vector<HelpIndexEntry>& index,
                   int number, const char* name, int rows, std::vector<ViewPage>* pages) {
  const HelpIndexEntry* e = help_find(index, number, name);
  HelpText text;
  if (e == nullptr || help_read_text(file.data(), file.size(), e->offset, &text) != HELP_OK) {
    show_failure(std::string("Help category not found:  ") +
                 (name != nullptr ? std::string(name) : std::to_string(number)));
    return false;
  }
  *pages = paginate(text, rows);
  return true;
}

int xref_at(const ViewPage& page, int row, int col) {
  for (size_t k = 0; k < page.xrefs.size(); ++k) {
    const HelpXref& x = page.xrefs[k];
    if (row == x.line && col >= x.col && col < x.col + x.len) return static_cast<int>(k);
  }
  return -1;
}

}  // namespace

void help_start(const char* path, int key, const HelpColours& colours) {
  std::snprintf(g_help.path, sizeof g_help.path, "%s", path != nullptr ? path : "");
  if (g_help.key != 0) kb_hotkey_clear(g_help.key);
  g_help.key = key;
  g_help.colours = colours;
  if (key != 0) kb_hotkey_set(key, hotkey);
}

void help_stop(void) {
  if (g_help.key != 0) kb_hotkey_clear(g_help.key);
  g_help.key = 0;
}

void help_set_window(int top, int left, int bottom, int right) {
  g_help.top = top;
  g_help.left = left;
  g_help.bottom = bottom;
  g_help.right = right;
}

void help_set_category(int category) {
  g_help.state.current = category;
  if (category != 0) g_help.state.last_nonzero = category;
}

int help_category(void) { return g_help.state.current; }

int help_effective_category(void) {
  return g_help.state.current != 0 ? g_help.state.current : g_help.state.last_nonzero;
}

void help_push_category(int category) {
  if (g_help.depth < HELP_STACK_MAX) {
    g_help.stack[g_help.depth++] = g_help.state;
  } else {
    ++g_help.overflow;
  }
  help_set_category(category);
}

void help_pop_category(void) {
  if (g_help.overflow > 0) {
    --g_help.overflow;
  } else if (g_help.depth > 0) {
    g_help.state = g_help.stack[--g_help.depth];
  }
}

int help_show_current(void) { return help_show(help_effective_category()); }

int help_show(int category) {
  if (g_help.showing) return HELP_SHOWN;
  g_help.showing = true;
  int result = HELP_SHOWN;
  std::vector<uint8_t> file;
  std::vector<HelpIndexEntry> index;
  std::vector<ViewPage> pages;
  int top = g_help.top, left = g_help.left, bottom = g_help.bottom, right = g_help.right;
  if (bottom > scr_rows() - 1) bottom = scr_rows() - 1;
  if (right > scr_cols() - 1) right = scr_cols() - 1;
  int rows = bottom - top - 1;
  if (category == 0) {
    show_failure("No help category defined.");
    result = HELP_NO_CATEGORY;
  } else if (!load_file(&file)) {
    show_failure(std::string("Help file not found:  ") + g_help.path);
    result = HELP_FILE_MISSING;
  } else {
    help_read_index(file.data(), file.size(), &index);  // not a help file: no entries
    if (rows < 1 || !load_category(file, index, category, nullptr, rows, &pages)) {
      result = HELP_CATEGORY_MISSING;
    }
  }
  int w = 0;
  if (result == HELP_SHOWN) {
    if (ms_present()) ms_hide();
    w = win_open(top, left, bottom, right, BOX_SINGLE, g_help.colours.frame, g_help.colours.text);
    if (w != 0) win_title("[ Help ]", WIN_TITLE_CENTRE, g_help.colours.frame);
    if (ms_present()) ms_show();
  }
  int page = 0, selected = 0;
  bool redraw = true;
  while (w != 0) {
    const ViewPage& v = pages[static_cast<size_t>(page)];
    int nx = static_cast<int>(v.xrefs.size());
    if (redraw) draw_page(v, nx > 0 ? selected : -1, page, static_cast<int>(pages.size()), BOX_SINGLE);
    redraw = true;
    KbEvent ev{};
    kb_wait_event(&ev);
    int follow = -1;
    if (ev.type == KB_EVENT_MOUSE) {
      if (ev.button == MS_RIGHT) break;
      WinInfo info{};
      win_info(w, &info);
      follow = xref_at(v, ev.row - info.top - 1, ev.col - info.left - 1);
      if (follow < 0) redraw = false;
    } else if (ev.key == KEY_ESC) {
      break;
    } else if (ev.key == KEY_PGDN && page + 1 < static_cast<int>(pages.size())) {
      ++page;
      selected = 0;
    } else if (ev.key == KEY_PGUP && page > 0) {
      --page;
      selected = 0;
    } else if (nx > 0 && (ev.key == KEY_TAB || ev.key == KEY_RIGHT || ev.key == KEY_DOWN)) {
      selected = (selected + 1) % nx;
    } else if (nx > 0 && (ev.key == KEY_SHIFT_TAB || ev.key == KEY_LEFT || ev.key == KEY_UP)) {
      selected = (selected + nx - 1) % nx;
    } else if (nx > 0 && ev.key == KEY_ENTER) {
      follow = selected;
    } else {
      redraw = false;
    }
    if (follow >= 0) {
      std::string name = v.xrefs[static_cast<size_t>(follow)].name;
      std::vector<ViewPage> next;
      if (load_category(file, index, 0, name.c_str(), rows, &next)) {
        pages = next;
        page = 0;
        selected = 0;
      }
    }
  }
  if (w != 0) {
    if (ms_present()) ms_hide();
    win_close_handle(w);
    if (ms_present()) ms_show();
  }
  g_help.showing = false;
  return result;
}
