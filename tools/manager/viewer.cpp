#include "tools/manager/viewer.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/core/config.h"
#include "app/core/runstate.h"
#include "app/core/screen.h"
#include "app/core/shell.h"
#include "app/core/status.h"
#include "lists/search_results.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos.h"
#include "platform/kit/form.h"
#include "platform/kit/help.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/screen.h"
#include "platform/kit/window.h"
#include "tags/tag_set.h"
#include "tools/manager/line_index.h"

namespace {

constexpr size_t kReadBlock = 16384;
constexpr int kActionWindow = 8, kActionZoomed = 9, kActionTags = 10;
constexpr int kNameChars = 12;

struct Viewer {
  char path[128] = "";
  char title[96] = "";
  int file = -1;
  LineIndex index;
  // The window as given, and the one open now.
  int top = 0, left = 0, bottom = 0, right = 0, border = 0;
  uint8_t border_attr = 0, text_attr = 0;
  int win = 0;
  bool zoomed = false;
  int rows = 0, cols = 0;
  // The view.
  uint32_t first = 0;
  int hoff = 0;
  // The text looked for, and where it was found last.
  char find[VIEW_FIND_SIZE] = "";
  bool hit = false;
  uint32_t hit_line = 0;
  int hit_byte = 0;
  bool show_hit = false;
  // The line buffer: one line's text.
  char line[LINE_BUFFER_SIZE];
  int line_bytes = 0;
  bool read_failed = false;

  ~Viewer() {
    if (file >= 0) dos_close(file);
    line_index_free(&index);
  }
};

// "Reading %s" and the like: the words and the path.
void status_with_path(const char* words, const char* path) {
  char text[200];
  std::snprintf(text, sizeof text, "%s %s", words, path);
  show_status(text);
}

// ---- The file ----

// Opens the file and builds its index. Returns false after the message.
bool load(Viewer* v) {
  status_with_path("Reading", v->path);
  if (dos_open(v->path, DOS_READ, &v->file) != DOS_OK) {
    v->file = -1;
    status_with_path("Error opening", v->path);
    return false;
  }
  std::unique_ptr<char[]> block(new char[kReadBlock]);
  for (;;) {
    size_t got = 0;
    if (dos_read(v->file, block.get(), kReadBlock, &got) != DOS_OK) {
      status_with_path("Error reading", v->path);
      return false;
    }
    if (got == 0 || !line_index_feed(&v->index, block.get(), got)) break;
  }
  line_index_finish(&v->index);
  show_status(v->index.partial ? "Out of memory loading file" : "");
  return true;
}

// Reads line i into the line buffer. False when there is no such line or it
// cannot be read (said once on the status line).
bool read_line(Viewer* v, uint32_t i) {
  v->line_bytes = 0;
  const LineNode* n = line_index_node(&v->index, i);
  if (!n) return false;
  size_t got = 0;
  if (dos_seek(v->file, static_cast<int32_t>(n->offset), DOS_SEEK_SET, nullptr) != DOS_OK ||
      dos_read(v->file, v->line, n->bytes, &got) != DOS_OK || got != n->bytes) {
    if (!v->read_failed) status_with_path("Error reading", v->path);
    v->read_failed = true;
    return false;
  }
  v->line_bytes = n->bytes;
  return true;
}

// ---- The view ----

uint32_t last_first(const Viewer* v) {
  const uint32_t rows = static_cast<uint32_t>(v->rows);
  return v->index.count > rows ? v->index.count - rows : 0;
}

int last_hoff(const Viewer* v) { return v->index.longest > v->cols ? v->index.longest - v->cols : 0; }

void draw(Viewer* v) {
  win_activate(v->win);
  std::array<uint8_t, SCR_MAX_COLS> cells{};
  const int width = v->cols < SCR_MAX_COLS ? v->cols : SCR_MAX_COLS;
  for (int r = 0; r < v->rows; ++r) {
    const uint32_t i = v->first + static_cast<uint32_t>(r);
    int put = 0;
    if (read_line(v, i)) put = line_layout(v->line, v->line_bytes, v->hoff, width, cells.data());
    for (int c = 0; c < put; ++c) win_put_char(r, c, cells[static_cast<size_t>(c)], v->text_attr);
    if (put < v->cols) win_fill_row(r, put, v->cols - put, ' ', v->text_attr);
    if (v->show_hit && v->hit && i == v->hit_line) {
      const int from = line_column(v->line, v->line_bytes, v->hit_byte) - v->hoff;
      const int to =
          line_column(v->line, v->line_bytes, v->hit_byte + static_cast<int>(std::strlen(v->find))) - v->hoff;
      const int a = from < 0 ? 0 : from, b = to > v->cols ? v->cols : to;
      if (b > a) win_put_attr(r, a, b - a, setup_record.list_bar_colour);
    }
  }
}

// Opens the window for the state (given or zoomed) with its action line. The
// old window, when there is one, closes after the new one is open.
bool open_view(Viewer* v, bool zoomed) {
  int top = v->top, left = v->left, bottom = v->bottom, right = v->right;
  if (zoomed) {
    top = 1;
    left = 0;
    bottom = options_record->viewer_tag_window == 1 ? list_bottom_row : status_row - 1;
    right = scr_cols() - 1;
  }
  const int win = win_open(top, left, bottom, right, v->border, v->border_attr, v->text_attr);
  if (!win) {
    show_status("Not enough memory");
    return false;
  }
  if (v->title[0]) win_title(v->title, WIN_TITLE_CENTRE, setup_record.list_title_colour);
  if (v->win) {
    win_close_handle(v->win);
    pop_action_line();
  }
  push_action_line(zoomed ? kActionZoomed : kActionWindow);
  win_activate(win);
  v->win = win;
  v->zoomed = zoomed;
  v->rows = win_rows();
  v->cols = win_cols();
  if (v->hoff > last_hoff(v)) v->hoff = last_hoff(v);
  return true;
}

// The moves; each says so on the status line when it cannot move.
void line_up(Viewer* v) {
  if (v->first == 0)
    show_status("Top of file");
  else
    --v->first;
}

void line_down(Viewer* v) {
  if (v->first >= last_first(v))
    show_status("End of file");
  else
    ++v->first;
}

void page_up(Viewer* v) {
  const uint32_t rows = static_cast<uint32_t>(v->rows);
  if (v->first == 0)
    show_status("Top of file");
  else
    v->first = v->first > rows ? v->first - rows : 0;
}

void page_down(Viewer* v) {
  const uint32_t rows = static_cast<uint32_t>(v->rows), last = last_first(v);
  if (v->first >= last)
    show_status("End of file");
  else
    v->first = v->first + rows < last ? v->first + rows : last;
}

// ---- Find ----

// "Find \x10" and its field on the status line. False on Esc or an empty text.
bool ask_find(Viewer* v) {
  const SetupRecord& s = setup_record;
  const int w = win_open(status_row, 18, status_row, scr_cols() - 2, WIN_NO_BORDER, s.menu_text_colour,
                         s.menu_text_colour);
  if (!w) {
    show_status("Not enough memory");
    return false;
  }
  win_put_string(0, 0, "Find \x10", s.menu_text_colour);
  char field[VIEW_FIND_SIZE];
  std::snprintf(field, sizeof field, "%s", v->find);
  static const char kMask[] = "??????????????";
  static_assert(sizeof kMask == VIEW_FIND_SIZE);
  Form form;
  form_begin(&form, s.entry_colour, s.entry_active_colour);
  form_field(&form, 0, 7, field, sizeof field, kMask, 0, nullptr, 0);
  const int rc = form_run(&form);
  win_close_handle(w);
  win_activate(v->win);
  if (rc != FORM_ACCEPTED) return false;
  const char* from = field;
  while (*from == ' ') ++from;
  size_t n = std::strlen(from);
  while (n > 0 && from[n - 1] == ' ') --n;
  if (n == 0) return false;
  std::snprintf(v->find, sizeof v->find, "%.*s", static_cast<int>(n), from);
  v->hit = false;
  return true;
}

// Where text first occurs in the line buffer, ignoring case; -1.
int find_in_line(const Viewer* v, const char* text) {
  const int n = static_cast<int>(std::strlen(text));
  for (int at = 0; at + n <= v->line_bytes; ++at) {
    int k = 0;
    while (k < n && ascii_lower(v->line[at + k]) == ascii_lower(text[k])) ++k;
    if (k == n) return at;
  }
  return -1;
}

// Looks for the text from line `line` on.
void find_from(Viewer* v, uint32_t line) {
  if (line >= v->index.count) {
    show_status("End of file");
    return;
  }
  for (uint32_t i = line; i < v->index.count; ++i) {
    if (!read_line(v, i)) break;
    const int at = find_in_line(v, v->find);
    if (at < 0) continue;
    v->hit = true;
    v->hit_line = i;
    v->hit_byte = at;
    v->show_hit = true;
    const uint32_t last = last_first(v);
    v->first = i < last ? i : last;
    const int col = line_column(v->line, v->line_bytes, at);
    const int end = line_column(v->line, v->line_bytes, at + static_cast<int>(std::strlen(v->find)));
    if (col < v->hoff)
      v->hoff = col;
    else if (end > v->hoff + v->cols)
      v->hoff = end - v->cols;
    if (v->hoff > last_hoff(v)) v->hoff = last_hoff(v);
    return;
  }
  show_status("Not found");
}

void find_next(Viewer* v) {
  if (!v->find[0]) return;
  char text[VIEW_FIND_SIZE + 8];
  std::snprintf(text, sizeof text, "Next \x10%s", v->find);
  show_status(text);
  const uint32_t rows = static_cast<uint32_t>(v->rows);
  // From the line after the one found last while that is still on the screen.
  if (v->hit && v->hit_line >= v->first && v->hit_line < v->first + rows)
    find_from(v, v->hit_line + 1);
  else
    find_from(v, v->first);
}

// ---- Tag mode ----

// The entries of the page: the lines that do not begin with a blank, named by
// their first 12 characters up to a blank.
int page_entries(Viewer* v, ScreenEntry* out) {
  int count = 0;
  for (int r = 0; r < v->rows && r < SCR_MAX_ROWS; ++r) {
    if (!read_line(v, v->first + static_cast<uint32_t>(r)) || v->line_bytes == 0) continue;
    if (v->line[0] == ' ' || v->line[0] == '\t') continue;
    ScreenEntry& e = out[count++];
    int n = 0;
    while (n < kNameChars && n < v->line_bytes && v->line[n] != ' ' && v->line[n] != '\t') ++n;
    std::snprintf(e.name, sizeof e.name, "%.*s", n, v->line);
    e.line = r;
  }
  return count;
}

// A page without entries still takes the moves of tag mode. Returns what the
// results window would.
int wait_on_empty_page() {
  for (;;) {
    int line = -1;
    switch (list_mouse_wait(&line)) {
      case KEY_ESC: return RESULTS_STOP;
      case KEY_UP:
      case KEY_PGUP: return RESULTS_PREVIOUS;
      case KEY_DOWN:
      case KEY_PGDN:
      case KEY_SPACE: return RESULTS_NEXT;
      case KEY_CTRL_HOME: return RESULTS_FIRST;
      case KEY_CTRL_END: return RESULTS_LAST;
      default: break;
    }
  }
}

void tag_mode(Viewer* v) {
  SetupRecord& s = setup_record;
  const int cols = scr_cols();
  std::array<ScrCell, SCR_MAX_COLS> status_cells{};
  scr_save_rect(status_row, 0, status_row, cols - 1, status_cells.data());
  // The results window draws its bar and marks over the viewer's text and its
  // detail window in the tag window's colours.
  const uint8_t text = s.list_text_colour, title = s.list_title_colour, frame = s.list_border_colour,
                frame_type = s.list_border_type;
  const uint16_t pane = s.result_detail_pane;
  s.list_title_colour = v->text_attr;
  s.list_text_colour = s.tagwin_text_colour;
  s.list_border_colour = s.tagwin_border_colour;
  s.list_border_type = s.tagwin_border_type;
  s.result_detail_pane = options_record->viewer_tag_window == 1 ? 1 : 0;
  push_action_line(kActionTags);
  show_status("Tag mode - select files");

  v->hoff = 0;
  v->show_hit = false;
  int current = 0;
  bool tag_all = false;
  std::array<ScreenEntry, SCR_MAX_ROWS> entries{};
  for (bool going = true; going;) {
    draw(v);
    const int count = page_entries(v, entries.data());
    const int rc = count > 0 ? results_window_on_lines(v->win, entries.data(), count, &current, &tag_all)
                             : wait_on_empty_page();
    switch (rc) {
      case RESULTS_NEXT:
        if (v->first >= last_first(v)) {
          show_status("End of file");
          current = count - 1;
        } else {
          page_down(v);
          current = 0;
        }
        break;
      case RESULTS_PREVIOUS:
        if (v->first == 0) {
          show_status("Top of file");
          current = 0;
        } else {
          page_up(v);
        }
        break;
      case RESULTS_FIRST:
        v->first = 0;
        current = 0;
        break;
      case RESULTS_LAST:
        v->first = last_first(v);
        current = 0;
        break;
      default:
        going = false;
        break;
    }
  }

  pop_action_line();
  s.list_text_colour = text;
  s.list_title_colour = title;
  s.list_border_colour = frame;
  s.list_border_type = frame_type;
  s.result_detail_pane = pane;
  scr_restore_rect(status_row, 0, status_row, cols - 1, status_cells.data());
  win_activate(v->win);
}

// ---- Keys ----

int letter(int key) {
  const char c = ascii_upper(static_cast<char>(kb_char(key)));
  return c >= 'A' && c <= 'Z' ? c : 0;
}

void run(Viewer* v) {
  for (;;) {
    draw(v);
    v->show_hit = false;
    int line = -1;
    const int key = list_mouse_wait(&line);
    if (key == KEY_ESC) return;
    show_status("");
    switch (key) {
      case KEY_HOME:
        if (v->first == 0) show_status("Top of file");
        v->first = 0;
        break;
      case KEY_END:
        v->first = last_first(v);
        show_status("End of file");
        break;
      case KEY_UP: line_up(v); break;
      case KEY_DOWN: line_down(v); break;
      case KEY_PGUP: page_up(v); break;
      case KEY_PGDN:
      case KEY_SPACE: page_down(v); break;
      case KEY_LEFT:
        if (v->hoff > 0) --v->hoff;
        break;
      case KEY_RIGHT:
        if (v->hoff < last_hoff(v)) ++v->hoff;
        break;
      case KEY_CTRL_LEFT: v->hoff = 0; break;
      case KEY_CTRL_RIGHT: v->hoff = last_hoff(v); break;
      case KEY_F3: find_next(v); break;
      default:
        switch (letter(key)) {
          case 'F':
            if (ask_find(v)) find_from(v, v->first);
            break;
          case 'N': find_next(v); break;
          case 'Z': open_view(v, !v->zoomed); break;
          case 'T':
            if (v->zoomed) tag_mode(v);
            break;
          default: break;
        }
        break;
    }
  }
}

}  // namespace

int view_text_file(const char* path, const char* title, int top, int left, int bottom, int right, int border,
                   uint8_t border_attr, uint8_t text_attr) {
  std::unique_ptr<Viewer> v(new Viewer);
  std::snprintf(v->path, sizeof v->path, "%s", path ? path : "");
  if (title && title[0]) std::snprintf(v->title, sizeof v->title, " %s ", title);
  v->top = top;
  v->left = left;
  v->bottom = bottom;
  v->right = right;
  v->border = border;
  v->border_attr = border_attr;
  v->text_attr = text_attr;
  if (!load(v.get())) return 1;
  if (!open_view(v.get(), false)) return 1;
  run(v.get());
  win_close_handle(v->win);
  pop_action_line();
  show_status("");
  return 0;
}

int view_listed_file(const char* path, bool tag_mode) {
  if (tag_mode) {
    kb_push(kb_code_of_char('Z'));
    kb_push(kb_code_of_char('T'));
  }
  const SetupRecord& s = setup_record;
  return view_text_file(path, path, VIEW_LIST_TOP, VIEW_LIST_LEFT, VIEW_LIST_BOTTOM, VIEW_LIST_RIGHT,
                        s.list_border_type, s.list_border_colour, s.list_text_colour);
}

int view_waiting_file() {
  if (!view_file || !view_file[0]) {
    view_file = nullptr;
    return 1;
  }
  char path[128];
  std::snprintf(path, sizeof path, "%s", view_file);
  help_push_category(VIEW_HELP_CATEGORY);
  const int rc = view_listed_file(path, false);
  help_pop_category();
  view_file = nullptr;
  return rc;
}
