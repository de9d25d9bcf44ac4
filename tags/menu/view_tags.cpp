#include "tags/menu/view_tags.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/core/config.h"
#include "app/core/runstate.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "lists/browse.h"
#include "lists/output_list.h"
#include "lists/search.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_stream.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/screen.h"
#include "platform/kit/window.h"
#include "tags/menu/tag_records.h"
#include "tags/tag_set.h"
#include "tools/pick_list.h"

namespace {

constexpr int kActionLine = 7;
constexpr int kHelp = 45;
constexpr int kNoSource = 99;
constexpr int kAreaFromRight = 19;
constexpr int kCatalogFromRight = 13;
constexpr int kStatusColumn = 18;  // where the status line's messages start

void pad_to(std::string* s, int column) {
  if (column < 0) column = 0;
  const size_t c = static_cast<size_t>(column);
  if (s->size() < c)
    s->append(c - s->size(), ' ');
  else
    s->resize(c);
}

std::string catalog_column(const ViewLine& v, int width) {
  const size_t from = static_cast<size_t>(std::max(0, width - kCatalogFromRight));
  std::string c = from < v.text.size() ? v.text.substr(from) : "";
  while (!c.empty() && c.back() == ' ') c.pop_back();
  return c;
}

void sort_lines(std::vector<ViewLine>* lines, int order, int width) {
  std::stable_sort(lines->begin(), lines->end(), [order, width](const ViewLine& a, const ViewLine& b) {
    if (order == VIEW_ORDER_SOURCE && a.first_source != b.first_source) return a.first_source < b.first_source;
    if (order == VIEW_ORDER_CATALOG) {
      const std::string ca = catalog_column(a, width), cb = catalog_column(b, width);
      if (ca.empty() != cb.empty()) return cb.empty();
      if (ca != cb) return ca < cb;
    }
    return a.text < b.text;
  });
}

std::vector<ViewLine> build_lines(int width, int order) {
  std::vector<ViewLine> lines;
  for (const std::string& name : tagged_names()) lines.push_back(view_tags_line(name, width));
  sort_lines(&lines, order, width);
  return lines;
}

bool tagged(const ViewLine& v) {
  return v.text.size() > PICK_TAG_BYTE && static_cast<uint8_t>(v.text[PICK_TAG_BYTE]) == PICK_TAGGED;
}

// The names the user untagged leave the tag set.
void drop_untagged(const std::vector<ViewLine>& lines) {
  for (const ViewLine& v : lines) {
    if (tagged(v)) continue;
    char tag[TAG_SLOT_SIZE];
    std::snprintf(tag, sizeof tag, "%s", v.name.c_str());
    remove_tag(tag, sizeof tag);
  }
}

void show_totals(const std::vector<ViewLine>& lines) {
  int count = 0;
  unsigned long bytes = 0;
  for (const ViewLine& v : lines) {
    if (!tagged(v)) continue;
    ++count;
    bytes += v.size;
  }
  char text[120];
  view_tags_totals(count, bytes, scr_cols() - 1 - kStatusColumn, text, sizeof text);
  show_status(text);
}

void save_lines(const std::vector<ViewLine>& lines) {
  DosStream* file = ask_output_file(8, 22, 54, kHelp);
  if (!file) return;
  for (const ViewLine& v : lines) {
    if (!tagged(v)) continue;
    std::string out = v.text;
    out[PICK_TAG_BYTE] = ' ';
    while (!out.empty() && out.back() == ' ') out.pop_back();
    dos_stream_printf(file, "%s\n", out.c_str());
  }
  const bool written = dos_stream_close(file) == 0;
  win_close();
  if (!written) {
    error_beep();
    show_status("Could not write file");
    return;
  }
  show_status("Output file created");
}

void draw_headings(int width) {
  const uint8_t a = setup_record.list_title_colour;
  win_put_string(0, 0, "Filename", a);
  win_put_string(0, 16, "Size", a);
  win_put_string(0, 25, "Date", a);
  win_put_string(0, 33, "Quarn Source", a);
  win_put_string(0, width - kAreaFromRight, "Area", a);
  win_put_string(0, width - kCatalogFromRight, "Cataloged", a);
}

const char* order_text(int order) {
  switch (order) {
    case VIEW_ORDER_SOURCE: return "Sorted by source priority";
    case VIEW_ORDER_CATALOG: return "Sorted by catalog";
    default: return "Sorted by filename";
  }
}

}  // namespace

ViewLine view_tags_line(const std::string& stored_name, int width) {
  ViewLine v;
  v.name = stored_name;
  char buf[160];
  TaggedRecord r;
  if (!read_tagged_record(stored_name, &r)) {
    std::snprintf(buf, sizeof buf, "%-12s  Not Found", stored_name.c_str());
    v.text = buf;
    pad_to(&v.text, width);
    return v;
  }
  v.size = r.stamp.size;
  std::string sources;
  for (int n = 1; n <= 15 && n < SOURCE_TABLE_SIZE && source_table[n]; ++n) {
    if (!(r.set & source_bit(n))) continue;
    if (v.first_source == kNoSource) v.first_source = n;
    if (!sources.empty()) sources += ' ';
    sources += board_name(n);
  }
  if (sources.empty()) sources = "Unknown";
  std::snprintf(buf, sizeof buf, "%-12.12s%c %7ld  %.2d-%.2d-%.2d  ", r.full_name().c_str(), PICK_TAGGED,
                static_cast<long>(r.stamp.size), r.stamp.month, r.stamp.day, stamp_yy(r.stamp));
  v.text = buf;
  v.text += sources;
  v.text += ' ';
  pad_to(&v.text, width - kAreaFromRight);
  if (r.stamp.conference != 0) {
    const char* label = options_record->area_labels[r.stamp.conference & 15];
    v.text.append(label, strnlen(label, sizeof options_record->area_labels[0]));
  }
  pad_to(&v.text, width - kCatalogFromRight);
  CatalogueEntry cat{};
  if (catalogue_holds(r.name.c_str(), r.stamp.ext_code, &cat, nullptr)) v.text += cat.volume;
  pad_to(&v.text, width);
  return v;
}

void view_tags_totals(int count, unsigned long bytes, int room, char* out, size_t size) {
  const unsigned cps = setup_record.modem_cps;
  const unsigned long seconds = cps ? bytes / cps : 0;
  char totals[100];
  std::snprintf(totals, sizeof totals, "%3d Total bytes %7lu  Download time (%ucps) %lu:%2.2lu:%2.2lu", count, bytes,
                cps, seconds / 3600, seconds / 60 % 60, seconds % 60);
  const int full = std::snprintf(out, size, "Tagged files - %s", totals);
  if (full > room) std::snprintf(out, size, "%s", totals);
}

void view_tags() {
  if (no_tags()) return;
  const SetupRecord& s = setup_record;
  const int rows = scr_rows(), cols = scr_cols();
  const int width = cols - 2;
  // The action line is a window of its own: it goes first, so that the view's
  // window is the active one that the headings are written into.
  push_action_line(kActionLine);
  const int win = open_shadowed_window(2, 0, rows - 4, cols - 1, s.list_border_type, s.list_border_colour,
                                       s.list_text_colour);
  if (!win) {
    pop_action_line();
    return;
  }
  draw_headings(width);
  const int saved_mode = list_mode;
  list_mode = LIST_MODE_TAG;
  int order = VIEW_ORDER_NAME;
  std::vector<ViewLine> lines = build_lines(width, order);
  int current = 0;
  bool totals = true;
  while (!lines.empty()) {
    std::vector<char*> entries;
    tagged_count = 0;
    for (ViewLine& v : lines) {
      entries.push_back(v.text.data());
      if (tagged(v)) ++tagged_count;
    }
    entries.push_back(nullptr);
    if (totals) show_totals(lines);
    totals = true;
    const int key = pick_list(4, 1, rows - 5, cols - 2, s.list_text_colour, s.list_bar_colour, entries.data(),
                              current, nullptr);
    current = pick_current;
    if (key == PICK_TAG_CHANGED) continue;
    if (key == PICK_LIST_ESC) break;
    const char c = ascii_lower(static_cast<char>(kb_char(key)));
    if (c == 'b' || c == 'd') {
      const std::string name = lines[static_cast<size_t>(current)].name;
      drop_untagged(lines);
      browse_file_table(name.c_str());
      lines = build_lines(width, order);
    } else if (c == 's') {
      save_lines(lines);
      totals = false;
    } else if (c == 'r') {
      drop_untagged(lines);
      lines = build_lines(width, order);
    } else if (c == 'o') {
      order = (order + 1) % VIEW_ORDER_COUNT;
      sort_lines(&lines, order, width);
      show_status(order_text(order));
      totals = false;
    }
    if (!lines.empty() && current >= static_cast<int>(lines.size())) current = static_cast<int>(lines.size()) - 1;
  }
  drop_untagged(lines);
  list_mode = saved_mode;
  win_close_handle(win);
  pop_action_line();
}
