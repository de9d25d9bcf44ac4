// Menus on the headless backend: a bar with pull-downs and a sub-menu, driven by
// key scripts and mouse clicks; the borderless prompt menu; drawing.
#include "platform/kit/menu.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/kit/help.h"
#include "platform/kit/keyboard.h"
#include "tests/platform/kit/kit2_harness.h"

namespace {

constexpr uint8_t kText = 0x70, kHot = 0x74, kBar = 0x1F, kNoSel = 0x78;

int g_show_calls = 0;
int g_unarc_calls = 0;
bool g_catalog_closes = false;
bool g_bar_pushes = false;

// The Show toggle: cycles its text and stays in the menu.
int show_toggle(Menu* m, int tag) {
  ++g_show_calls;
  menu_set_text(m, tag, g_show_calls % 2 ? "Show Catalog " : "Show All     ");
  return 0;
}

// An item whose work is done: the run ends with its tag.
int unarc(Menu*, int) {
  ++g_unarc_calls;
  return 1;
}

void catalog_opened() {
  if (g_catalog_closes) kb_push(KEY_ESC);
}

void bar_opened() {
  if (g_bar_pushes) {
    kb_push('S');
    kb_push('W');
  }
}

// A bar like the program's: File, Search, Catalog (with a sub-menu), Quit, and an
// unselectable "F1=Help".
void build(Menu* m) {
  *m = Menu{};
  menu_begin(m, 0, 0, 0, 79, WIN_NO_BORDER, kText, kText, bar_opened);
  menu_item(m, 0, 0, "File", 'F', 1, MENU_PULLDOWN, nullptr, 0, 1);
  menu_begin(m, 1, 0, 5, 24, BOX_SINGLE, kText, kText, nullptr);
  menu_item(m, 0, 1, "Import Directory File", 'I', 10, 0, nullptr, 0, 10);
  menu_item(m, 1, 1, "Unarc/Import Newfiles", 'U', 11, 0, unarc, 0, 11);
  menu_item(m, 2, 1, "Floppy Directory", 'F', 16, 0, nullptr, KEY_CTRL_F, 16);
  menu_end(m, 10, MENU_VERTICAL, 21, kText, kHot, kBar, kNoSel);
  menu_item(m, 0, 8, "Search", 'S', 2, MENU_PULLDOWN, nullptr, 0, 2);
  menu_begin(m, 1, 8, 5, 24, BOX_SINGLE, kText, kText, nullptr);
  menu_item(m, 0, 1, "Words", 'W', 20, 0, nullptr, 0, 20);
  menu_item(m, 1, 1, std::string(13, '\xC4').c_str(), 0, 98, MENU_NOSELECT, nullptr, 0, 0);
  menu_item(m, 2, 1, "Show All     ", 'S', 23, 0, show_toggle, KEY_CTRL_B, 23);
  menu_end(m, 20, MENU_VERTICAL, 13, kText, kHot, kBar, kNoSel);
  menu_item(m, 0, 18, "Catalog", 'C', 3, MENU_PULLDOWN, nullptr, 0, 3);
  menu_begin(m, 1, 18, 4, 40, BOX_SINGLE, kText, kText, catalog_opened);
  menu_item(m, 0, 1, "Catalog Disk", 'C', 30, 0, nullptr, 0, 31);
  menu_item(m, 1, 1, "Make Catalog Report", 'M', 34, MENU_PULLDOWN, nullptr, 0, 34);
  menu_begin(m, 2, 45, 5, 67, BOX_SINGLE, kText, kText, nullptr);
  menu_item(m, 0, 1, "Date Report", 't', 78, 0, nullptr, 0, 137);
  menu_item(m, 1, 1, "Return", 'R', 89, MENU_CLOSE, nullptr, 0, 0);
  menu_end(m, 78, MENU_VERTICAL, 19, kText, kHot, kBar, kNoSel);
  menu_end(m, 30, MENU_VERTICAL, 19, kText, kHot, kBar, kNoSel);
  menu_item(m, 0, 49, "Quit", 'Q', 5, 0, nullptr, 0, 6);
  menu_item(m, 0, 65, "F1=Help", 0, 99, MENU_NOSELECT, nullptr, 0, 0);
  menu_end(m, 1, MENU_HORIZONTAL, 0, kText, kHot, kBar, kNoSel);
}

int run(const std::string& script, bool mouse = false) {
  g_show_calls = g_unarc_calls = 0;
  kit2::start(script, mouse);
  Menu m;
  build(&m);
  return menu_run(&m);
}

TEST(Menu, KeysChooseTheRightItem) {
  struct Case {
    const char* script;
    int tag;
  } cases[] = {
      {"\"FI\"", 10},                  // hot letter on the bar, then in the pull-down
      {"\"fi\"", 10},                  // without regard to case
      {"Enter Down Down Enter", 16},   // Enter opens the pull-down
      {"Down Enter", 10},              // Down on the bar opens it too
      {"\"F\" End Enter", 16},
      {"\"F\" End Home Enter", 10},
      {"\"F\" Up Enter", 16},          // moving wraps
      {"Enter Right Enter", 20},       // Right moves to the next open pull-down
      {"\"S\" Down Down Enter", 20},  // the line is skipped both ways
      {"\"S\" Up Up Enter", 20},
      {"\"F\" Left Enter", 5},         // Left wraps to Quit (F1=Help skipped)
      {"Left Left Enter Enter", 30},     // Catalog from the bar, Catalog Disk
      {"\"CMt\"", 78},                 // lower-case hot letter in a sub-menu
      {"\"CMT\"", 78},
      {"\"CM\" Enter", 78},
      {"\"CMR\" Up Enter", 30},        // Return closes only the sub-menu
      {"\"CM\" Esc Up Enter", 30},     // so does Esc
      {"\"CM\" Left Enter", 20},       // Left from the sub-menu: Search opens
      {"\"CM\" Right Enter", 5},       // Right: Quit, which has no pull-down
      {"\"F\" Esc Right Enter Enter", 20},
      {"Ctrl-F", 16},                  // the hot key reaches a pull-down item
      {"\"S\" Ctrl-F", 16},
      {"\"q\"", 5},
      {"\"Z1\" Esc", MENU_ESC},        // unknown letters do nothing
      {"\"F\" Esc Esc", MENU_ESC},
      {"Esc", MENU_ESC},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.script), c.tag) << c.script;
    EXPECT_FALSE(kit2::exhausted()) << c.script;
  }
  EXPECT_EQ(win_count(), 0);
}

TEST(Menu, FunctionItems) {
  // A function returning non-zero ends the run with its tag.
  EXPECT_EQ(run("\"FU\""), 11);
  EXPECT_EQ(g_unarc_calls, 1);
  // One returning 0 keeps the menu open; its new text is drawn at once.
  kit2::WaitLog log;
  g_show_calls = 0;
  kit2::start("\"SS\" \"S\" Up Enter");
  log.install();
  Menu m;
  build(&m);
  EXPECT_EQ(menu_run(&m), 20);
  EXPECT_EQ(g_show_calls, 2);
  ASSERT_EQ(log.screens.size(), 5u);
  // At the third wait the pull-down shows the toggled text, at the fourth the
  // text toggled back.
  EXPECT_EQ(log.screens[2][4].substr(10, 13), "Show Catalog ");
  EXPECT_EQ(log.screens[3][4].substr(10, 13), "Show All     ");
  EXPECT_STREQ(menu_find(&m, 23)->text, "Show All     ");

  // Its hot key from the bar runs it with its pull-down closed: nothing of the
  // pull-down is drawn, the bar stays as it was.
  kit2::WaitLog bar;
  g_show_calls = 0;
  kit2::start("Ctrl-B \"q\"");
  bar.install();
  build(&m);
  EXPECT_EQ(menu_run(&m), 5);
  EXPECT_EQ(g_show_calls, 1);
  ASSERT_EQ(bar.screens.size(), 2u);
  EXPECT_EQ(bar.screens[1][0], bar.screens[0][0]);
  EXPECT_EQ(bar.screens[1][4], "");
  EXPECT_STREQ(menu_find(&m, 23)->text, "Show Catalog ");
}

TEST(Menu, OpeningFunctions) {
  // A pull-down that pushes Esc when it opens closes at once.
  g_catalog_closes = true;
  EXPECT_EQ(run("\"C\" Right Enter"), 5);
  g_catalog_closes = false;
  // The bar's opening function may feed keys: Search, Words.
  g_bar_pushes = true;
  EXPECT_EQ(run(""), 20);
  g_bar_pushes = false;
  EXPECT_FALSE(kit2::exhausted());
}

TEST(Menu, DrawingAndHelpCategory) {
  kit2::WaitLog log;
  log.probe = [] { return help_category(); };
  kit2::start("\"F\" Down Esc \"C\" Down Enter Down Esc Esc Esc");
  log.install();
  help_set_category(777);
  Menu m;
  build(&m);
  EXPECT_EQ(menu_run(&m), MENU_ESC);
  const std::vector<int> want = {1, 10, 11, 1, 31, 34, 137, 0, 34, 3};
  EXPECT_EQ(log.values, want);
  EXPECT_EQ(help_category(), 777);   // restored
  help_set_category(0);
  EXPECT_EQ(help_effective_category(), 777);

  // The bar and the File pull-down as drawn at the second wait.
  const std::vector<std::string>& s = log.screens[1];
  EXPECT_EQ(s[0].substr(0, 4), "File");
  EXPECT_EQ(s[0].substr(8, 6), "Search");
  EXPECT_EQ(s[0].substr(18, 7), "Catalog");
  EXPECT_EQ(s[0].substr(49, 4), "Quit");
  EXPECT_EQ(s[0].substr(65), "F1=Help");
  EXPECT_EQ(s[2].substr(2, 21), "Import Directory File");
  EXPECT_EQ(s[4].substr(2, 21), "Floppy Directory     ");
  // Windows are gone after the run.
  EXPECT_EQ(win_count(), 0);
  EXPECT_EQ(kit2::row(2), "");
}

TEST(Menu, Attributes) {
  struct Probe {
    static int attrs() {
      // bar item File selected, hot letter of Search, unselectable F1=Help, and in
      // the pull-down: selected Import row, hot letter U of Unarc.
      return (scr_get_cell(0, 0).attr == kBar) + 2 * (scr_get_cell(0, 8).attr == kHot) +
             4 * (scr_get_cell(0, 9).attr == kText) + 8 * (scr_get_cell(0, 65).attr == kNoSel) +
             16 * (scr_get_cell(2, 21).attr == kBar) + 32 * (scr_get_cell(3, 2).attr == kHot) +
             64 * (scr_get_cell(3, 3).attr == kText);
    }
  };
  kit2::WaitLog log;
  log.probe = Probe::attrs;
  kit2::start("\"F\" Esc Esc");
  log.install();
  Menu m;
  build(&m);
  EXPECT_EQ(menu_run(&m), MENU_ESC);
  ASSERT_EQ(log.values.size(), 3u);
  EXPECT_EQ(log.values[1], 127);
  // Lower-case hot letter "t" is drawn on the "t" of "Date".
  MenuItem* date = menu_find(&m, 78);
  EXPECT_EQ(date->hot_pos, 2);
}

TEST(Menu, Mouse) {
  struct Case {
    const char* script;
    int tag;
  } cases[] = {
      {"Click(0,9) Click(2,10)", 20},      // open Search, click Words
      {"Click(0,1) Click(0,19) Enter", 30},   // another bar item while File is open
      {"\"F\" RightClick(5,5) Right Enter Enter", 20},   // right button = Esc
      {"\"CM\" Click(2,30)", 30},         // a click on an upper level closes the sub-menu
      {"Click(0,50)", 5},
      {"Click(0,66) Click(20,20) Esc", MENU_ESC},   // unselectable and empty places
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.script, true), c.tag) << c.script;
}

TEST(Menu, YesNoPrompt) {
  struct Case {
    const char* script;
    int tag;
  } cases[] = {
      {"Enter", 1}, {"\"n\"", 0}, {"\"Y\"", 1}, {"Right Enter", 0}, {"Left Left Enter", 1}, {"Esc", -1},
  };
  for (const Case& c : cases) {
    kit2::start(c.script);
    kit2::WaitLog log;
    log.install();
    int w = win_open(9, 20, 13, 52, BOX_DOUBLE, 0x1F, 0x1E);
    win_centre(0, "Exit Quarn now?", 0x1E);
    Menu m;
    menu_begin(&m, 12, 31, 12, 38, WIN_NO_BORDER, 0x1E, 0x1E, nullptr);
    menu_item(&m, 0, 0, "Yes", 'Y', 1, 0, nullptr, 0, 0);
    menu_item(&m, 0, 5, "No ", 'N', 0, 0, nullptr, 0, 0);
    menu_end(&m, 1, MENU_HORIZONTAL, 0, 0x1E, 0x1C, 0x70, 0x1E);
    EXPECT_EQ(menu_run(&m), c.tag) << c.script;
    ASSERT_FALSE(log.screens.empty());
    EXPECT_EQ(log.screens[0][12].substr(31, 8), "Yes  No ");
    win_close_handle(w);
  }
}

TEST(Menu, BadDeclarations) {
  Menu m;
  EXPECT_EQ(menu_item(&m, 0, 0, "x", 'x', 1, 0, nullptr, 0, 0), -1);   // no level yet
  EXPECT_EQ(menu_run(&m), MENU_FAILED);
  Menu n;
  menu_begin(&n, 0, 0, 0, 79, WIN_NO_BORDER, 7, 7, nullptr);
  menu_item(&n, 0, 0, "File", 'F', 1, 0, nullptr, 0, 0);
  EXPECT_EQ(menu_begin(&n, 1, 0, 3, 20, 0, 7, 7, nullptr), -1);   // no pull-down item
  Menu o;
  menu_begin(&o, 0, 0, 0, 79, WIN_NO_BORDER, 7, 7, nullptr);
  menu_item(&o, 0, 0, "File", 'F', 1, MENU_PULLDOWN, nullptr, 0, 0);
  EXPECT_EQ(menu_end(&o, 1, MENU_HORIZONTAL, 0, 7, 7, 7, 7), -1);   // its level missing
  EXPECT_EQ(menu_run(&o), MENU_FAILED);
}

}  // namespace
