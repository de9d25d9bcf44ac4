// The multi-column pick list run headless on key scripts in a home loaded from
// quarn.cfg (its colours, the status line), with the screen read back.
#include "tools/pick_list.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "app/core/config.h"
#include "app/core/screen.h"
#include "app/core/status.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/screen.h"
#include "tests/app/app_harness.h"

namespace {

// Entries in buffers of the file manager's size, with the null pointer behind.
struct Entries {
  std::vector<std::array<char, PICK_FILE_ENTRY_SIZE>> bufs;
  std::vector<char*> ptrs;
  explicit Entries(const std::vector<std::string>& texts) : bufs(texts.size()) {
    for (size_t i = 0; i < texts.size(); ++i) {
      bufs[i].fill('\0');
      std::snprintf(bufs[i].data(), bufs[i].size(), "%s", texts[i].c_str());
      ptrs.push_back(bufs[i].data());
    }
    ptrs.push_back(nullptr);
  }
  char* const* list() const { return ptrs.data(); }
  char mark(size_t i) const { return bufs[i][PICK_TAG_BYTE]; }
};

// A file entry as the file manager builds it (long display).
std::string file_entry(const char* name, const char* ext, unsigned long size) {
  char buf[PICK_FILE_ENTRY_SIZE];
  std::snprintf(buf, sizeof buf, "%-8.8s%-4.4s  %8lu 01-02-94", name, ext, size);
  return buf;
}
std::string dir_entry(const char* name) { return std::string(1, '\x19') + name; }

// Twelve-character tag-mode entries: a name, then the mark and the rest.
std::string tag_entry(const char* name) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%-12.12s  rest", name);
  return buf;
}

class PickList : public ::testing::Test {
 protected:
  void SetUp() override {
    app_test::make_home();
    list_mode = LIST_MODE_FILE;
    tagged_count = 0;
    tagged_bytes = 0;
  }
  void TearDown() override { app_test::drop_home(); }

  // Runs the list over the file manager's frame (rows 2 to rows - 2, columns 0 to
  // columns - 23) or, in tag mode, over rows 3 to 20 of the whole width.
  int run(const Entries& e, const std::string& keys, int initial = 0, bool mouse = false,
          app_test::WaitLog* log = nullptr) {
    app_test::start_keys(keys, mouse);
    if (log) log->install();
    if (list_mode == LIST_MODE_FILE)
      return pick_list(2, 0, scr_rows() - 2, scr_cols() - 23, 0x1E, 0x70, e.list(), initial, nullptr);
    return pick_list(3, 0, 20, scr_cols() - 1, 0x1E, 0x70, e.list(), initial, nullptr);
  }
};

std::vector<std::string> names(int count, const char* prefix) {
  std::vector<std::string> v;
  for (int i = 0; i < count; ++i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%02d", prefix, i);
    v.push_back(tag_entry(buf));
  }
  return v;
}

TEST_F(PickList, LayoutColumnsGapsAndFailures) {
  struct Case {
    int mode, top, left, bottom, right, count, len;
    int result, columns, gap, margin, width;
  } cases[] = {
      // Twenty entries of 12 characters in a 60-column area: 4 columns, spare 12.
      {LIST_MODE_TAG, 0, 0, 9, 59, 20, 12, 0, 4, 2, 1, 60},
      // File mode insets the area: 62 columns given, 60 used.
      {LIST_MODE_FILE, 0, 0, 11, 61, 20, 12, 0, 4, 2, 1, 60},
      // Narrower than the longest entry: fails; exactly as wide: one column.
      {LIST_MODE_TAG, 0, 0, 9, 10, 5, 12, -1, 0, 0, 0, 0},
      {LIST_MODE_TAG, 0, 0, 9, 11, 5, 12, 0, 1, 0, 0, 12},
      // As wide as the entries need.
      {LIST_MODE_TAG, 0, 5, 9, -1, 5, 12, 0, 1, 1, 0, 14},
      // No rows left after the inset, and no entries at all.
      {LIST_MODE_FILE, 4, 0, 5, 60, 5, 12, -1, 0, 0, 0, 0},
      {LIST_MODE_TAG, 0, 0, 9, 59, 0, 12, -1, 0, 0, 0, 0},
      // 13-character entries (the short display) in the 80-column file manager.
      {LIST_MODE_FILE, 2, 0, 23, 57, 40, 13, 0, 3, 4, 0, 56},
  };
  for (const auto& c : cases) {
    std::vector<std::string> texts(static_cast<size_t>(c.count), std::string(static_cast<size_t>(c.len), 'A'));
    Entries e(texts);
    PickLayout lay{};
    int got = pick_layout(&lay, c.mode, c.top, c.left, c.bottom, c.right, e.list());
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " right " << c.right << " count " << c.count);
    EXPECT_EQ(got, c.result);
    if (got != 0) continue;
    EXPECT_EQ(lay.columns, c.columns);
    EXPECT_EQ(lay.gap, c.gap);
    EXPECT_EQ(lay.margin, c.margin);
    EXPECT_EQ(lay.width, c.width);
    // The last column ends inside the area.
    EXPECT_LE(pick_column_x(lay, lay.columns - 1) + lay.longest, lay.width);
  }
}

TEST_F(PickList, CapsLockSwapsTheCaseOfLetters) {
  struct Case {
    int key;
    unsigned shift;
    int want;
  } cases[] = {
      {0x266C, 0x40, 0x264C},   // "l" with the lock on reads as "L": letter search
      {0x264C, 0x40, 0x266C},   // Shift-L with the lock on reads as "l": List
      {0x264C, 0x00, 0x264C},
      {0x0231, 0x40, 0x0231},   // digits and other keys unchanged
      {KEY_ALT_P, 0x40, KEY_ALT_P},
  };
  for (const auto& c : cases) EXPECT_EQ(pick_caps_key(c.key, c.shift), c.want) << std::hex << c.key;

  // Through the list, with the lock turned on by the keyboard: the l key (which
  // then gives "L") is still List; Shift-L (then "l") searches for an L entry.
  Entries e({file_entry("ALPHA", ".ZIP", 1), file_entry("LIMA", ".ZIP", 1)});
  EXPECT_EQ(run(e, "CapsLock l"), 0x266C);
  EXPECT_EQ(pick_current, 0);
  EXPECT_EQ(run(e, "CapsLock Shift-L Esc"), PICK_LIST_ESC);
  EXPECT_EQ(pick_current, 1);
  EXPECT_EQ(run(e, "CapsLock CapsLock l"), 0x266C);
}

TEST_F(PickList, MovingPagingAndLetterSearch) {
  list_mode = LIST_MODE_TAG;
  // 80 columns, 18-character entries: 3 columns; 18 rows: 54 entries a page.
  std::vector<std::string> texts = names(100, "F");
  texts[7] = tag_entry("GAMMA");
  texts[40] = tag_entry("gold");   // found in upper case
  texts[95] = tag_entry("GRAPE");
  Entries e(texts);
  struct Case {
    const char* keys;
    int initial, want;
  } cases[] = {
      {"Right Right Left", 0, 1},  {"Left", 0, 0},          {"Down Down", 0, 6},
      {"Down", 97, 97},            {"Up", 2, 2},            {"Up", 12, 9},
      {"End", 0, 99},              {"End Home", 50, 0},     {"PgDn", 0, 54},
      {"PgDn PgDn", 5, 99},        {"PgUp", 95, 41},        {"PgUp", 4, 0},
      {"\"G\"", 0, 7},             {"\"G\" \"G\"", 0, 40},  {"\"GGG\"", 0, 95},
      {"\"GGGG\"", 0, 7},          {"\"G\"", 95, 7},        {"\"Z\"", 3, 3},
      {"\"F\"", 0, 1},             {"\"F\"", 99, 0},        {"\"F\"", 6, 8},
  };
  for (const auto& c : cases) {
    std::string script = std::string(c.keys) + " Esc";
    EXPECT_EQ(run(e, script, c.initial), PICK_LIST_ESC) << c.keys;
    EXPECT_EQ(pick_current, c.want) << c.keys << " from " << c.initial;
  }
}

TEST_F(PickList, EntriesAreDrawnInColumnsWithTheBar) {
  list_mode = LIST_MODE_TAG;
  std::vector<std::string> texts;
  for (int i = 0; i < 20; ++i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "N%02d%9s", i, "");
    texts.push_back(buf);
  }
  Entries e(texts);
  app_test::WaitLog log;
  app_test::start_keys("Right Esc");
  log.install();
  // A 60-column area from column 10: entries at 13, 27, 41 and 55 (gap 2, margin 1).
  EXPECT_EQ(pick_list(5, 10, 9, 69, 0x1E, 0x70, e.list(), 0, nullptr), PICK_LIST_ESC);
  ASSERT_GE(log.screens.size(), 2u);
  EXPECT_EQ(log.screens[0].substr(log.screens[0].find("N00") - 3, 48),
            "   N00           N01           N02           N03");
  EXPECT_EQ(app_test::text_at(9, 13, 3), "N16");
  EXPECT_EQ(app_test::text_at(9, 55, 3), "N19");
  EXPECT_EQ(scr_get_cell(5, 27).attr, 0x70);   // the bar on N01 after Right
  EXPECT_EQ(scr_get_cell(5, 13).attr, 0x1E);
  EXPECT_EQ(scr_get_cell(5, 38).attr, 0x70);   // padded to the longest entry
  EXPECT_EQ(scr_get_cell(5, 39).attr, 0x1E);
}

TEST_F(PickList, NarrowAreaReturnsAtOnce) {
  Entries e({file_entry("LONGNAME", ".ZIP", 10)});
  app_test::start_keys("Space Space Esc");
  EXPECT_EQ(pick_list(2, 0, 10, 9, 0x1E, 0x70, e.list(), 0, nullptr), PICK_LIST_ESC);
  EXPECT_EQ(kb_test(), KEY_SPACE);   // no key was read
  EXPECT_EQ(e.mark(0), ' ');
}

TEST_F(PickList, FileModeTagging) {
  Entries e({std::string("\x18.."), dir_entry("GAMES"), file_entry("ALPHA", ".ZIP", 1000),
             file_entry("beta", ".txt", 234), file_entry("GAMMA", ".ARJ", 50)});
  // Space on a directory: the message, no tag; the next key clears it.
  app_test::WaitLog log;
  EXPECT_EQ(run(e, "Right Space Right", 0, false, &log), PICK_LIST_ESC);
  EXPECT_EQ(tagged_count, 0);
  ASSERT_EQ(log.screens.size(), 4u);
  EXPECT_NE(log.screens[2].find("File is a directory"), std::string::npos);
  EXPECT_EQ(log.screens[3].find("File is a directory"), std::string::npos);
  EXPECT_EQ(e.mark(1), '\0');

  // "t" tags and moves right, grey plus likewise; on the last entry it stays.
  EXPECT_EQ(run(e, "t Grey+ t", 2), PICK_LIST_ESC);
  EXPECT_EQ(pick_current, 4);
  EXPECT_EQ(tagged_count, 3);
  EXPECT_EQ(tagged_bytes, 1284u);
  EXPECT_EQ(app_test::text_at(1, scr_cols() - 24, 8), "    1284");
  EXPECT_EQ(e.mark(2), PICK_TAGGED);
  // Tagging a tagged entry again counts nothing; "u" and Space untag.
  EXPECT_EQ(run(e, "t u Left Space", 2), PICK_LIST_ESC);
  EXPECT_EQ(tagged_count, 1);
  EXPECT_EQ(tagged_bytes, 50u);
  EXPECT_EQ(e.mark(2), ' ');
  EXPECT_EQ(e.mark(3), ' ');
  EXPECT_EQ(e.mark(4), PICK_TAGGED);
  EXPECT_EQ(app_test::text_at(1, scr_cols() - 24, 8), "      50");
}

TEST_F(PickList, ShortDisplaySizeLiesBehindTheText) {
  std::string text = file_entry("ALPHA", ".ZIP", 4096);
  Entries e({text});
  e.bufs[0][13] = '\0';   // short display: only name and mark are shown
  EXPECT_EQ(run(e, "Space", 0), PICK_LIST_ESC);
  EXPECT_EQ(tagged_bytes, 4096u);
  EXPECT_EQ(app_test::row(3).find("4096"), std::string::npos);
}

TEST_F(PickList, FileModeKeysHandedBack) {
  Entries e({dir_entry("GAMES"), file_entry("ALPHA", ".ZIP", 1), std::string("<EMPTY>")});
  struct Case {
    const char* keys;
    int initial, want, current;
  } cases[] = {
      {"Enter", 0, PICK_DIRECTORY_KEY, 0},    {"Enter", 2, PICK_DIRECTORY_KEY, 2},
      {"Enter", 1, KEY_ENTER, 1},             {"x", 1, 0x2D78, 1},
      {"x Esc", 0, PICK_LIST_ESC, 0},         {"c m v r s Right c", 0, 0x2E63, 1},
      {"d", 0, 0x2064, 0},                    {"o", 0, 0x186F, 0},
      {"l", 1, 0x266C, 1},                    {"g", 1, 0x2267, 1},
      {"Tab", 1, KEY_TAB, 1},                 {"\"/\"", 1, 0x352F, 1},
      {"Alt-T", 1, KEY_ALT_T, 1},             {"Alt-U", 1, KEY_ALT_U, 1},
      {"Alt-P", 1, KEY_ALT_P, 1},             {"y", 1, 0x1579, 1},
      {"f", 1, 0x2166, 1},                    {"b", 1, 0x3062, 1},
      // Upper-case command letters search; others are ignored.
      {"R S D O L a e q F10 Esc", 1, PICK_LIST_ESC, 1},
      {"\"<\" Esc", 0, PICK_LIST_ESC, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(e, c.keys, c.initial), c.want) << c.keys;
    EXPECT_EQ(pick_current, c.current) << c.keys;
    EXPECT_FALSE(app_test::script_exhausted()) << c.keys;
  }
  EXPECT_EQ(tagged_count, 0);
}

TEST_F(PickList, PathKeyRunsTheChooserThenAltP) {
  Entries e({file_entry("ALPHA", ".ZIP", 1)});
  // The chooser's pick box takes the Enter; it types work_dir for the path field.
  EXPECT_EQ(run(e, "p Enter", 0), KEY_ALT_P);
  EXPECT_EQ(kb_wait(), KEY_HOME);
  EXPECT_EQ(kb_wait(), KEY_CTRL_U);
  EXPECT_EQ(kb_char(kb_wait()), static_cast<uint8_t>(setup_record.work_dir[0]));
}

TEST_F(PickList, TagModeKeys) {
  list_mode = LIST_MODE_TAG;
  Entries e(names(6, "T"));
  for (size_t i = 0; i < 6; ++i) e.bufs[i][PICK_TAG_BYTE] = PICK_TAGGED;
  tagged_count = 6;
  struct Case {
    const char* keys;
    int initial, want, current, count;
  } cases[] = {
      {"Space", 0, PICK_TAG_CHANGED, 0, 5},   {"Enter", 0, PICK_TAG_CHANGED, 0, 6},
      {"u", 3, PICK_TAG_CHANGED, 3, 5},       {"Grey-", 3, PICK_TAG_CHANGED, 3, 5},
      {"t Grey+ t", 1, PICK_TAG_CHANGED, 3, 6},   // tagged ones move on
      {"x c v m Tab \"/\" y f g l p Alt-T Alt-P Esc", 1, PICK_LIST_ESC, 1, 6},
      {"R", 1, 0x1352, 1, 6},                 {"O", 1, 0x184F, 1, 6},
      {"s", 1, 0x1F73, 1, 6},                 {"b", 1, 0x3062, 1, 6},
      {"\"T\" \"T\" Esc", 0, PICK_LIST_ESC, 2, 6},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(e, c.keys, c.initial), c.want) << c.keys;
    EXPECT_EQ(pick_current, c.current) << c.keys;
    EXPECT_EQ(tagged_count, c.count) << c.keys;
  }
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(e.mark(i), PICK_TAGGED) << i;
  EXPECT_EQ(tagged_bytes, 0u);   // sizes are the file mode's
}

TEST_F(PickList, TagModeKeepsTheStatusLine) {
  list_mode = LIST_MODE_TAG;
  Entries e(names(6, "T"));
  app_test::start_keys("Right Right Esc");
  show_status("Tagged files -   6");
  EXPECT_EQ(pick_list(3, 0, 20, scr_cols() - 1, 0x1E, 0x70, e.list(), 0, nullptr), PICK_LIST_ESC);
  EXPECT_NE(app_test::row(scr_rows() - 1).find("Tagged files -   6"), std::string::npos);
}

TEST_F(PickList, Mouse) {
  // The 80 x 25 file manager: area rows 3-22, columns 1-56; entries of the short
  // display (13 characters) make 3 columns at screen columns 5, 22 and 39; 90
  // entries are 30 rows, 20 of them shown.
  std::vector<std::string> texts;
  for (int i = 0; i < 90; ++i) {
    char name[10];
    std::snprintf(name, sizeof name, "F%02d", i);
    texts.push_back(file_entry(name, ".ZIP", 100));
  }
  Entries e(texts);
  for (auto& b : e.bufs) b[13] = '\0';
  struct Case {
    const char* keys;
    int want, current, count;
  } cases[] = {
      {"Click(4,23)", KEY_ENTER, 4, 0},                        // second row, second column
      {"Click(4,19) Click(23,40) Esc", PICK_LIST_ESC, 0, 0},   // between columns, status row
      {"RightClick(10,10)", PICK_LIST_ESC, 0, 0},
      {"Click(19,65)", 0x2F76, 0, 0},                          // panel: View File
      {"Click(15,58) Esc", PICK_LIST_ESC, 0, 0},               // left of the panel
      {"Click(15,61) Esc", PICK_LIST_ESC, 0, 1},               // "Tag": tags without moving
      {"Click(22,58) Click(22,58) Esc", PICK_LIST_ESC, 6, 0},  // down arrow: two rows
      {"End Click(3,58) Esc", PICK_LIST_ESC, 86, 0},           // up arrow: one row
  };
  for (const auto& c : cases) {
    for (auto& b : e.bufs) b[PICK_TAG_BYTE] = ' ';
    tagged_count = 0;
    tagged_bytes = 0;
    EXPECT_EQ(run(e, c.keys, 0, true), c.want) << c.keys;
    EXPECT_EQ(pick_current, c.current) << c.keys;
    EXPECT_EQ(tagged_count, c.count) << c.keys;
  }
  // The arrows are drawn with a mouse present.
  EXPECT_EQ(scr_get_cell(3, 58).ch, 24);
  EXPECT_EQ(scr_get_cell(22, 58).ch, 25);
}

TEST_F(PickList, TagModeMouseAndActionLine) {
  list_mode = LIST_MODE_TAG;
  // Rows 3-20 of 80 columns, 18-character entries: 3 columns at 7, 31 and 55.
  Entries e(names(100, "T"));
  ASSERT_EQ(push_action_line(7), 0);   // "Browse   Order   Save   Redraw "
  struct Case {
    const char* keys;
    int want, current, count;
  } cases[] = {
      {"Click(3,8)", PICK_TAG_CHANGED, 0, 1},                  // a click acts as Enter
      {"Click(4,56)", PICK_TAG_CHANGED, 5, 2},
      {"Click(0,10)", 'o', 0, 2},                              // the action line's "Order"
      {"Click(20,79) Click(20,79) Esc", PICK_LIST_ESC, 6, 2},  // down arrow, two rows
      {"Click(4,79) Esc", PICK_LIST_ESC, 0, 2},                // up arrow at the top: nothing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(e, c.keys, 0, true), c.want) << c.keys;
    EXPECT_EQ(pick_current, c.current) << c.keys;
    EXPECT_EQ(tagged_count, c.count) << c.keys;
  }
  EXPECT_EQ(scr_get_cell(4, 79).ch, 24);
  EXPECT_EQ(scr_get_cell(20, 79).ch, 25);
  pop_action_line();
}

}  // namespace
