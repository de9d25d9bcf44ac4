// The main menu run in the test process on the headless kit: the pull-downs and
// their item texts, hot letters and hot keys, the pull-downs that need records,
// the Show toggle and the "BBS/Source" form, leaving through Quit, Esc and the
// Ctrl-Q prompt, and F1 showing the selected item's help category.
#include "app/menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/core/config.h"
#include "app/core/runstate.h"
#include "app/core/screen.h"
#include "app/core/sources_form.h"
#include "platform/kit/help.h"
#include "platform/kit/keyboard.h"
#include "tests/app/app_harness.h"
#include "tests/e2e/program_run.h"

namespace {

using app_test::WaitLog;

class MainMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    app_test::make_home();
    tables.file_records = 12;
    tables.catalog_records = 3;
    app_test::install_tables(&tables);
    show_reset();
    active_sources = 0;
    run_mode = RUN_INTERACTIVE;
    register_hot_keys();
  }
  void TearDown() override { app_test::drop_home(); }

  // Runs the menu on the script; the screens seen at each key wait are kept.
  void run(const std::string& script) {
    app_test::start_keys(script);
    quit_requested = 0;
    log = WaitLog{};
    log.install();
    main_menu();
  }

  app_test::FakeTables tables;
  WaitLog log;
};

// Each pull-down opened by its hot letter shows its items in order, one a row.
TEST_F(MainMenu, PulldownsShowTheirItems) {
  struct Case {
    const char* keys;
    int top, left;
    std::vector<const char*> items;
  } cases[] = {
      {"f", 1, 0,
       {"Import Directory File", "Unarc/Import Newfiles", "Steal Descriptions",
        "Modify Import Options", "Create Record", "File Manager", "Floppy Directory",
        "Quarn Shell", "DOS Shell"}},
      {"s", 1, 8,
       {"Words", "Filename", "Output List", "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4",
        "Show All     ", "BBS/Source"}},
      {"c", 1, 18,
       {"Catalog Disk", "Uncatalog Disk", "Label Disk", "Pseudonym Catalog",
        "Make Catalog Report", "Fill Floppy", "View Catalog", "Show Catalog Files",
        "Show Archive Files", "Modify Options"}},
      {"c m", 2, 45,
       {"Filename Report", "Volume Report", "Duplicate Report", "New Version Report",
        "BBS Version Report", "Archive Report", "Multi-Column Report", "Extension Report",
        "Date Report", "Report Options", "Return"}},
      {"t", 1, 29,
       {"Delete Tagged Files", "Create Download File", "Remove All Tags", "Create Upload File",
        "Output Tags to Disk", "View Tags", "Edit Tags", "Load Tags"}},
      {"d", 1, 37,
       {"Input File List", "4DOS Description", "Describe Floppy", "Cross Reference",
        "Report Options", "Analyze Directory"}},
  };
  for (const Case& c : cases) {
    run(std::string(c.keys) + " Ctrl-Q \"Y\"");
    // The wait after the last opening key shows the pull-down.
    size_t opened = (std::string(c.keys).size() + 1) / 2;
    ASSERT_GT(log.screens.size(), opened) << c.keys;
    std::vector<std::string> rows;
    std::string screen = log.screens[opened];
    size_t at = 0;
    while (at < screen.size()) {
      size_t nl = screen.find('\n', at);
      rows.push_back(screen.substr(at, nl - at));
      at = nl + 1;
    }
    for (size_t i = 0; i < c.items.size(); ++i) {
      const std::string& r = rows[static_cast<size_t>(c.top) + 1 + i];
      EXPECT_EQ(r.substr(static_cast<size_t>(c.left) + 2, std::strlen(c.items[i])), c.items[i])
          << c.keys << " item " << i;
    }
    // The frame closes right after the last item.
    EXPECT_EQ(static_cast<unsigned char>(
                  rows[static_cast<size_t>(c.top) + 1 + c.items.size()][static_cast<size_t>(c.left)]),
              0xC0)
        << c.keys;
  }
  const std::string bar = log.screens[0].substr(0, log.screens[0].find('\n'));
  EXPECT_EQ(bar.substr(0, 53), "File    Search    Catalog    Tags    Describe    Quit");
  EXPECT_EQ(bar.substr(65, 7), "F1=Help");
}

// Hot letters and hot keys reach their items: each opens its own screen.
TEST_F(MainMenu, HotLettersAndHotKeysReachTheirItems) {
  struct Case {
    const char* keys;
    const char* status;
  } cases[] = {
      {"f m Esc", "Action Command"},
      {"Ctrl-M Esc", "Reset ARCHIVING on"},
      {"Ctrl-F Esc", "Display a directory listing"},
      {"Ctrl-R Esc", "Option         Report      Quarn Info"},
      {"c m f", "No filenames cataloged"},
      {"d 4 Esc", "Directory  C:\\ARCHIVE"},
      {"t l Esc", "Source Filename"},
      {"Ctrl-B", "No shell programs defined"},
  };
  for (const Case& c : cases) {
    run(std::string(c.keys) + " Esc \"Y\"");
    EXPECT_TRUE(log.saw(c.status)) << c.keys;
  }
}

TEST_F(MainMenu, RecordNeedingPulldownsCloseWithoutRecords) {
  tables.file_records = 0;
  for (const char* key : {"s", "t", "d"}) {
    run(std::string(key) + " dump Esc \"Y\"");
    ASSERT_GE(log.screens.size(), 2u);
    EXPECT_NE(log.screens[1].find("No records in database"), std::string::npos) << key;
    EXPECT_EQ(log.screens[1].find("\xDA\xC4"), std::string::npos) << key;  // no pull-down frame
  }
  // The other pull-downs do not need records.
  run("f Esc Esc \"Y\"");
  EXPECT_TRUE(log.saw("Import Directory File"));
}

TEST_F(MainMenu, ShowToggleCyclesAndNeedsCatalogRecords) {
  run("s Down Down Down Enter Enter Enter Esc Esc \"Y\"");
  // Each choice redraws the item; the screen after each shows the new text.
  EXPECT_TRUE(log.saw("Show Catalog "));
  EXPECT_TRUE(log.saw("Show Uncat'd "));
  EXPECT_EQ(std::string(show_item_text), "Show All     ");
  EXPECT_EQ(show_mode, SHOW_ALL);

  tables.catalog_records = 0;
  run("s Down Down Down Enter Esc Esc \"Y\"");
  EXPECT_TRUE(log.saw("No records in catalog database"));
  EXPECT_EQ(std::string(show_item_text), "Show All     ");
  EXPECT_EQ(show_mode, SHOW_ALL);
}

TEST_F(MainMenu, SourceFormSetsTheMaskAndTheStar) {
  // Sources 1 and 2 on: bits 0 and 8.
  for (auto& f : options_record->active_flags) f[0] = 'N';
  run("s b \"y\" Enter \"Y\" Ctrl-Enter Esc Esc \"Y\"");
  EXPECT_EQ(active_sources, 0x0101);
  EXPECT_EQ(std::string(show_item_text), "Show All    *");
  EXPECT_TRUE(log.saw("Select active BBS(es)"));
  EXPECT_TRUE(log.saw(" Active BBS(es) "));

  // Every flag N: no filter, but the star is shown; the Show item then only
  // clears the star.
  for (auto& f : options_record->active_flags) f[0] = 'N';
  show_reset();
  run("s b Ctrl-Enter Down Down Down Down dump Enter dump Esc Esc \"Y\"");
  EXPECT_EQ(active_sources, 0);
  EXPECT_TRUE(log.saw("Show All    *"));
  EXPECT_EQ(std::string(show_item_text), "Show All     ");
  EXPECT_EQ(show_mode, SHOW_ALL);

  // Flags take only Y or N; Esc leaves the mask alone.
  active_sources = 0x4000;
  run("s b \"x\" \"q\" Esc Esc Esc \"Y\"");
  EXPECT_EQ(active_sources, 0x4000);
  EXPECT_TRUE(log.saw("Aborted local search"));
  EXPECT_EQ(options_record->active_flags[0][0], 'N');
}

// A word search from the command line opens Search, Words once; the menu shown
// after it waits for the user instead of pushing the keys again.
TEST_F(MainMenu, CommandLineSearchRunsOnce) {
  // Without words there is nothing to search for: the search says so once.
  run_mode = RUN_WORD_SEARCH;
  std::memset(search_words, 0, sizeof search_words);
  run("dump Esc \"Y\"");
  EXPECT_EQ(run_mode, RUN_INTERACTIVE);
  EXPECT_FALSE(app_test::script_exhausted());
  ASSERT_FALSE(log.screens.empty());
  EXPECT_NE(log.screens[0].find("Primary Word too Short"), std::string::npos);
}

TEST_F(MainMenu, LeavingThroughQuitEscAndCtrlQ) {
  run("q");
  EXPECT_FALSE(app_test::script_exhausted());

  // Esc on the bar asks; No keeps the menu, Yes leaves.
  run("Esc \"N\" Esc \"Y\"");
  EXPECT_TRUE(log.saw("Exit Quarn now?"));
  EXPECT_FALSE(app_test::script_exhausted());

  // Ctrl-Q inside a pull-down closes everything.
  quit_requested = 0;
  run("c m Ctrl-Q \"Y\"");
  EXPECT_TRUE(log.saw("Quit Quarn?"));
  EXPECT_EQ(quit_requested, 1);
  EXPECT_FALSE(app_test::script_exhausted());
  kb_clear();
}

TEST_F(MainMenu, F1ShowsTheSelectedItemsCategory) {
  const std::string src = app_test::home() + "/help.txt";
  write_file(src,
             "@category 6 Leaving\nHow to leave.\n"
             "@category 12 Steal\nSteal text here.\n"
             "@category 137 Date report\nDates of files.\n");
  ProgramResult r = run_program(std::string(QUARN_BIN_DIR) + "/quarn-help",
                                {src, app_test::home() + "/QUARN.HLP"}, app_test::home(), {}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  help_start("C:\\QUARN.HLP", KEY_F1, HelpColours{0x1F, 0x1F, 0x70, 0x07});
  run("f Down Down F1 Esc Esc c m End Up Up F1 Esc Esc Esc Esc \"Y\"");
  EXPECT_TRUE(log.saw("Steal text here."));
  EXPECT_TRUE(log.saw("Dates of files."));
  help_stop();
}

}  // namespace
