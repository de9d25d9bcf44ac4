// The file manager's entry list in the test process: the text of each kind of
// entry, reading real folder drives (hidden files, the parent, the 500-entry
// limit, an empty root, a directory that is not there, the far heap running
// out), the six sort orders, the two displays and the tag totals; and the file
// manager's refusals before it opens its screen.
#include "tools/manager/fm_entries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/core/config.h"
#include "app/core/runstate.h"
#include "app/core/shell.h"
#include "app/core/status.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/dos/machine.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/screen.h"
#include "platform/kit/window.h"
#include "tests/app/app_harness.h"
#include "tests/e2e/program_run.h"
#include "tools/manager/file_manager.h"
#include "tools/pick_list.h"

namespace {

// DOS date of year-month-day.
unsigned dos_date(int year, int month, int day) {
  return static_cast<unsigned>(((year - 1980) << 9) | (month << 5) | day);
}

std::string text(const char* name, unsigned attr, unsigned long size, unsigned date) {
  char e[FM_ENTRY_SIZE];
  fm_format_entry(name, attr, size, date, e);
  return e;
}

TEST(FmEntries, TextOfEachKind) {
  struct Case {
    const char* name;
    unsigned attr;
    unsigned long size;
    unsigned date;
    std::string want;
  } cases[] = {
      {"README.TXT", DOS_ATTR_ARCHIVE, 1234, dos_date(1994, 3, 7),
       "README  .TXT      1234 03-07-94"},
      {"README.TXT", 0, 1234, dos_date(1994, 3, 7), "readme  .txt      1234 03-07-94"},
      {"MAKEFILE", DOS_ATTR_ARCHIVE | DOS_ATTR_HIDDEN, 0, dos_date(2000, 12, 31),
       "MAKEFILE      "
       "       0 12-31-00"},
      {"A.C", DOS_ATTR_SYSTEM, 99999999, dos_date(1980, 1, 1), "a       .c    99999999 01-01-80"},
      {"GAMES", DOS_ATTR_DIRECTORY, 0, 0, "\x19GAMES"},
      {"OLD.DIR", DOS_ATTR_DIRECTORY | DOS_ATTR_ARCHIVE, 0, 0, "\x19OLD.DIR"},
      {"..", DOS_ATTR_DIRECTORY, 0, 0, "\x18.."},
  };
  for (const Case& c : cases) EXPECT_EQ(text(c.name, c.attr, c.size, c.date), c.want) << c.name;
  // Byte 12 is the tag mark, 13 the blank the short display ends the text at.
  const std::string e = text("README.TXT", DOS_ATTR_ARCHIVE, 5, 0);
  EXPECT_EQ(e[PICK_TAG_BYTE], ' ');
  EXPECT_EQ(e.substr(PICK_SIZE_OFFSET, 8), "       5");
}

class FmRead : public ::testing::Test {
 protected:
  void SetUp() override {
    home = make_temp_dir("fm-entries");
    for (const char* d : {"/WORK", "/WORK/SUB", "/fa", "/big"})
      ASSERT_EQ(::mkdir((home + d).c_str(), 0755), 0);
    DriveTable t;
    char err[200] = "";
    ASSERT_EQ(drives_parse("C:=" + home + ";A:=" + home + "/fa floppy=1.44M", ';', home, &t, err,
                           sizeof err),
              0)
        << err;
    ASSERT_EQ(dos_install_drives(t), DOS_OK);
  }
  void TearDown() override {
    fm_free_entries(&list);
    machine_reset();
    remove_tree(home);
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (int i = 0; i < list.count; ++i) out.push_back(list.entries[i]);
    EXPECT_EQ(list.entries[list.count], nullptr);
    return out;
  }
  std::string home;
  FmList list;
};

TEST_F(FmRead, ADirectoryWithItsParentHiddenFilesAndNoDot) {
  write_file(home + "/WORK/B.TXT", "bb");
  write_file(home + "/WORK/A.ZIP", "a");
  write_file(home + "/WORK/SECRET.SYS", "s");
  ASSERT_EQ(dos_set_attr("C:\\WORK\\SECRET.SYS", DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM), DOS_OK);
  ASSERT_EQ(dos_set_attr("C:\\WORK\\B.TXT", 0), DOS_OK);
  ASSERT_EQ(fm_read_entries(&list, "C:\\WORK"), FM_READ_OK);
  // Directory order: the parent first, then the names.
  ASSERT_EQ(texts().size(), 5u);
  EXPECT_EQ(texts()[0], "\x18..");
  EXPECT_EQ(texts()[1].substr(0, 12), "A       .ZIP");
  EXPECT_EQ(texts()[2].substr(0, 12), "b       .txt");
  EXPECT_EQ(texts()[3].substr(0, 12), "secret  .sys");
  EXPECT_EQ(texts()[4], "\x19SUB");

  // An empty root is the placeholder; a directory that is not there fails with
  // an empty list.
  EXPECT_EQ(fm_read_entries(&list, "A:\\"), FM_READ_OK);
  EXPECT_EQ(texts(), std::vector<std::string>{"<EMPTY>"});
  EXPECT_TRUE(fm_is_placeholder(list.entries[0]));
  EXPECT_EQ(fm_read_entries(&list, "C:\\NOPE"), FM_READ_FAILED);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.entries[0], nullptr);
}

TEST_F(FmRead, FiveHundredEntriesAndTheFarHeap) {
  for (int i = 1; i <= 501; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "/big/F%04d.DAT", i);
    write_file(home + name, "x");
  }
  EXPECT_EQ(fm_read_entries(&list, "C:\\BIG"), FM_READ_FULL);
  ASSERT_EQ(list.count, FM_MAX_ENTRIES);
  EXPECT_EQ(texts().front().substr(0, 12), "\x18..");
  EXPECT_EQ(texts().back().substr(0, 12), "F0499   .DAT");  // the parent took one place
  fm_free_entries(&list);

  // Room for ten entries: the list is emptied, and every block comes back.
  MachineProfile p;
  p.conv_free = 10 * (FM_ENTRY_SIZE + 16) + 8;
  machine_set_profile(p);
  EXPECT_EQ(fm_read_entries(&list, "C:\\BIG"), FM_READ_NO_MEMORY);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(machine_free_conventional(), p.conv_free);
}

// The six orders over one set: the parent, two directories, and files that
// differ in case (the archive bit), extension, date and size.
TEST(FmEntries, SortOrders) {
  struct File {
    const char* name;
    unsigned attr;
    unsigned long size;
    unsigned date;
  } files[] = {
      {"ZED.TXT", DOS_ATTR_ARCHIVE, 300, dos_date(1999, 5, 1)},
      {"..", DOS_ATTR_DIRECTORY, 0, 0},
      {"APPLE.ZIP", 0, 100, dos_date(2001, 1, 1)},
      {"MOUSE", DOS_ATTR_ARCHIVE, 50, dos_date(1994, 3, 7)},
      {"TOOLS", DOS_ATTR_DIRECTORY, 0, 0},
      {"BEE.ARC", DOS_ATTR_ARCHIVE, 100, dos_date(1994, 3, 7)},
      {"DOCS.OLD", DOS_ATTR_DIRECTORY, 0, 0},
      {"cat.txt", 0, 7, dos_date(1994, 12, 24)},
  };
  struct Case {
    int order;
    std::vector<std::string> names;
  } cases[] = {
      {FM_SORT_UNSORTED,
       {"ZED.TXT", "..", "apple.zip", "MOUSE", "TOOLS", "BEE.ARC", "DOCS.OLD", "cat.txt"}},
      {FM_SORT_FILENAME,
       {"..", "DOCS.OLD", "TOOLS", "apple.zip", "BEE.ARC", "cat.txt", "MOUSE", "ZED.TXT"}},
      // No dot first (directories among them), then by the extension.
      {FM_SORT_EXTENSION,
       {"..", "TOOLS", "MOUSE", "BEE.ARC", "DOCS.OLD", "cat.txt", "ZED.TXT", "apple.zip"}},
      // Two-digit years: 2001 ("01") comes before 1994.
      {FM_SORT_DATE,
       {"..", "DOCS.OLD", "TOOLS", "apple.zip", "BEE.ARC", "MOUSE", "cat.txt", "ZED.TXT"}},
      {FM_SORT_SIZE,
       {"..", "DOCS.OLD", "TOOLS", "cat.txt", "MOUSE", "apple.zip", "BEE.ARC", "ZED.TXT"}},
      // With regard to case: upper case (archive bit set) before lower case.
      {FM_SORT_ARCHIVE,
       {"..", "DOCS.OLD", "TOOLS", "BEE.ARC", "MOUSE", "ZED.TXT", "apple.zip", "cat.txt"}},
  };
  for (const Case& c : cases) {
    for (bool long_display : {true, false}) {
      std::vector<std::string> store;
      FmList list;
      std::vector<char> bytes(sizeof files / sizeof files[0] * FM_ENTRY_SIZE);
      for (const File& f : files) {
        char* e = bytes.data() + list.count * FM_ENTRY_SIZE;
        fm_format_entry(f.name, f.attr, f.size, f.date, e);
        list.entries[list.count++] = e;
      }
      fm_set_display(&list, long_display);
      fm_sort_entries(&list, c.order);
      std::vector<std::string> names;
      for (int i = 0; i < list.count; ++i) {
        char name[16];
        fm_entry_name(list.entries[i], name, sizeof name);
        names.push_back(name);
      }
      EXPECT_EQ(names, c.names) << "order " << c.order << (long_display ? " long" : " short");
    }
  }
}

TEST(FmEntries, TagsAndTheirTotals) {
  char file1[FM_ENTRY_SIZE], file2[FM_ENTRY_SIZE], dir[FM_ENTRY_SIZE], parent[FM_ENTRY_SIZE];
  fm_format_entry("ONE.TXT", DOS_ATTR_ARCHIVE, 1000, 0, file1);
  fm_format_entry("TWO.TXT", DOS_ATTR_ARCHIVE, 234, 0, file2);
  fm_format_entry("SUB", DOS_ATTR_DIRECTORY, 0, 0, dir);
  fm_format_entry("..", DOS_ATTR_DIRECTORY, 0, 0, parent);
  FmList list;
  for (char* e : {parent, dir, file1, file2}) list.entries[list.count++] = e;
  // The short display ends the text after the mark; the size still counts.
  fm_set_display(&list, false);
  EXPECT_EQ(std::string(file1), "ONE     .TXT ");
  tagged_count = 0;
  tagged_bytes = 0;
  fm_set_tag(file2, true);
  fm_set_tag(file2, true);  // a second time changes nothing
  fm_set_tag(dir, true);    // directories take no tag
  EXPECT_EQ(tagged_count, 1);
  EXPECT_EQ(tagged_bytes, 234u);
  fm_tag_all(&list);
  EXPECT_EQ(tagged_count, 2);
  EXPECT_EQ(tagged_bytes, 1234u);
  EXPECT_EQ(fm_tagged(list), 2);
  EXPECT_FALSE(fm_is_tagged(dir));
  EXPECT_EQ(static_cast<unsigned char>(file1[PICK_TAG_BYTE]), PICK_TAGGED);
  fm_set_tag(file1, false);
  EXPECT_EQ(tagged_bytes, 234u);
  fm_untag_all(&list);
  EXPECT_EQ(tagged_count, 0);
  EXPECT_EQ(tagged_bytes, 0u);
  EXPECT_EQ(fm_find_directory(list, "sub"), 1);
  EXPECT_EQ(fm_find_directory(list, ".."), -1);
}

// Before its screen opens: too little far heap, and a file waiting for the
// viewer, which is shown instead of the file manager.
TEST(FileManager, RefusesWithoutMemoryAndShowsAWaitingFile) {
  app_test::make_home();
  MachineProfile p;
  p.conv_free = FM_MIN_FREE - 1;
  machine_set_profile(p);
  app_test::start_keys("");
  file_manager();
  EXPECT_NE(app_test::row(status_row).find("Not enough memory"), std::string::npos);
  EXPECT_EQ(win_count(), 0);
  machine_reset();

  write_file(app_test::home() + "/WAIT.TXT", "the waiting file\r\n");
  app_test::start_keys("Esc");
  app_test::WaitLog log;
  log.install();
  view_file = "C:\\WAIT.TXT";
  file_manager();
  EXPECT_EQ(view_file, nullptr);
  EXPECT_TRUE(log.saw("the waiting file"));
  EXPECT_FALSE(log.saw("Action Command"));
  kb_set_wait_hook(nullptr, nullptr);
  app_test::drop_home();
}

// The panel shows the Enter command in the bar colour, the others in the pick
// colours; a choice in the panel moves the mark.
TEST(FileManager, PanelMarksTheEnterCommand) {
  app_test::make_home();
  fm_enter_command = 0;
  std::vector<std::vector<uint8_t>> seen;  // the attribute of each command row at each wait
  app_test::start_keys("Tab d Esc");
  kb_set_wait_hook(
      [](void* into) {
        std::vector<uint8_t> rows;
        for (int i = 0; i < FM_COMMAND_COUNT; ++i) rows.push_back(scr_get_cell(6 + i, 62).attr);
        static_cast<std::vector<std::vector<uint8_t>>*>(into)->push_back(rows);
      },
      &seen);
  file_manager();
  kb_set_wait_hook(nullptr, nullptr);
  EXPECT_EQ(fm_enter_command, 4);
  ASSERT_GE(seen.size(), 2u);
  const uint8_t bar = setup_record.pick_bar_colour, text = setup_record.pick_text_colour;
  ASSERT_NE(bar, text);
  for (int i = 0; i < FM_COMMAND_COUNT; ++i) {
    EXPECT_EQ(seen.front()[static_cast<size_t>(i)], i == 0 ? bar : text) << i;
    EXPECT_EQ(seen.back()[static_cast<size_t>(i)], i == 4 ? bar : text) << i;
  }
  EXPECT_EQ(win_count(), 0);
  fm_enter_command = 0;
  app_test::drop_home();
}

}  // namespace
