// Pick boxes on the headless backend: moving the bar, scrolling, first letters,
// mouse, and what is drawn.
#include "platform/kit/picklist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/kit/kit2_harness.h"

namespace {

constexpr uint8_t kText = 0x30, kBar = 0x0F;

std::vector<std::string> g_names;
std::vector<const char*> g_ptrs;

void set_items(const std::vector<std::string>& names) {
  g_names = names;
  g_ptrs.clear();
  for (const std::string& n : g_names) g_ptrs.push_back(n.c_str());
}

// Rows 2 to 7 with a frame: four entries in view, inside from screen row 3, col 11.
PickBox box(int initial) {
  return PickBox{2, 10, 7, 30, BOX_SINGLE, 0x31, kText, kBar, "Select BBS",
                 g_ptrs.data(), static_cast<int>(g_ptrs.size()), initial, 0};
}

int run(const char* script, int initial, bool mouse = false) {
  kit2::start(script, mouse);
  PickBox b = box(initial);
  return pick_box(&b);
}

std::vector<std::string> numbered(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("Item " + std::to_string(100 + i).substr(1));
  return out;
}

TEST(PickBox, KeysMoveTheBar) {
  set_items(numbered(20));
  struct Case {
    const char* script;
    int initial;
    int want;
  } cases[] = {
      {"Enter", 1, 1},
      {"Down Down Enter", 1, 3},
      {"Up Up Up Enter", 1, 0},             // no wrap at the top
      {"End Down Enter", 0, 19},            // nor at the bottom
      {"PgDn Enter", 1, 5},
      {"PgDn PgDn PgDn PgDn PgDn Enter", 1, 19},
      {"End PgUp Enter", 0, 15},
      {"PgUp Enter", 2, 0},
      {"Home Enter", 7, 0},
      {"Enter", 99, 19},                    // initial clamped
      {"Esc", 3, PICK_ESC},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.script, c.initial), c.want) << c.script;
    EXPECT_FALSE(kit2::exhausted()) << c.script;
  }
  EXPECT_EQ(win_count(), 0);
}

TEST(PickBox, FirstLetterJump) {
  set_items({"Apple", "banana", "Cherry", "  blank", "avocado"});
  struct Case {
    const char* script;
    int want;
  } cases[] = {
      {"\"b\" Enter", 1},
      {"\"bb\" Enter", 3},     // the first non-blank character counts
      {"\"bbb\" Enter", 1},    // wrapping
      {"\"A\" Enter", 4},      // the next one after the bar
      {"\"z\" Enter", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.script, 0), c.want) << c.script;
}

TEST(PickBox, ScrollingAndDrawing) {
  set_items(numbered(20));
  kit2::WaitLog log;
  kit2::start("End Esc");
  log.install();
  PickBox b = box(0);
  EXPECT_EQ(pick_box(&b), PICK_ESC);
  ASSERT_EQ(log.screens.size(), 2u);
  // First view: entries 0-3, the title in the frame.
  EXPECT_NE(log.screens[0][2].find("Select BBS"), std::string::npos);
  EXPECT_EQ(log.screens[0][3].substr(11, 19), "Item 00            ");
  EXPECT_EQ(log.screens[0][6].substr(11, 7), "Item 03");
  // After End: entries 16-19 with the bar on the last.
  EXPECT_EQ(log.screens[1][3].substr(11, 7), "Item 16");
  EXPECT_EQ(log.screens[1][6].substr(11, 7), "Item 19");
  EXPECT_EQ(kit2::row(3), "");   // the window is closed
}

TEST(PickBox, BarAttribute) {
  set_items(numbered(3));
  kit2::WaitLog log;
  log.probe = [] {
    return (scr_get_cell(4, 11).attr == kBar) + 2 * (scr_get_cell(4, 29).attr == kBar) +
           4 * (scr_get_cell(3, 11).attr == kText) + 8 * (scr_get_cell(6, 11).attr == kText);
  };
  kit2::start("Esc");
  log.install();
  PickBox b = box(1);
  pick_box(&b);
  ASSERT_EQ(log.values.size(), 1u);
  EXPECT_EQ(log.values[0], 15);   // the bar spans the width; the empty row is blank
}

TEST(PickBox, MouseAndEmptyList) {
  set_items(numbered(20));
  EXPECT_EQ(run("Click(5,15)", 0, true), 2);
  EXPECT_EQ(run("End Click(3,12)", 0, true), 16);   // the scrolled view
  EXPECT_EQ(run("Click(1,1) Click(3,10) RightClick(4,12)", 0, true), PICK_ESC);
  set_items({});
  PickBox b = box(0);
  EXPECT_EQ(pick_box(&b), PICK_FAILED);
}

}  // namespace
