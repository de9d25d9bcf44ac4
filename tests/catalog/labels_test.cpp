// Volume labels on real folder drives declared as floppies (A: and a read-only
// B:), the template increment over a real volume table, and the "Label Disk"
// editor run on key scripts in the headless kit.
#include "catalog/labels.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/config.h"
#include "app/core/screen.h"
#include "catalog/drive_select.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_volume.h"
#include "platform/dos/machine.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/screen.h"
#include "tables/tables.h"
#include "tests/app/app_harness.h"

namespace {

class Labels : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }
  void TearDown() override {
    tables_close();
    app_test::drop_home();
    ::unsetenv("QUARN_DRIVES");
    machine_reset();
    catalog_mode = 0;
    critical_error = 0;
  }

  void start(const std::vector<std::pair<std::string, std::string>>& settings) {
    // A: a floppy folder; B: write-protected; D: a folder that does not exist.
    ::setenv("QUARN_DRIVES", "C:=.;A:=fa capacity=1457664 cmos=4;B:=fb readonly;D:=missing;current=C:", 1);
    auto all = settings;
    all.push_back({"completion_sound", "0"});
    app_test::make_home(all);
    ASSERT_EQ(::mkdir((app_test::home() + "/fa").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((app_test::home() + "/fb").c_str(), 0755), 0);
    TableNames names;
    table_names_set(&names, setup_record.filedb_dir, setup_record.filedb_name, setup_record.catalog_dir,
                    setup_record.catalog_name, options_record->volume_table_name, options_record->archive_table_name);
    ASSERT_EQ(tables_start(names), 0);
    label_templates_reset();
    catalog_mode = 0;
    critical_error = 0;
    app_test::start_keys("");
  }

  // A catalogued volume: its volume record and one catalogue record.
  void catalogue(const char* key) {
    char padded[12];
    std::snprintf(padded, sizeof padded, "%-11s", key);
    const char* vol[] = {padded, "", "00001", "999999999", "", "", "00001", "?"};
    ASSERT_EQ(db_add(volume_db, nullptr, vol), 1);
    std::string where = std::string(padded) + "\\";
    const char* file[] = {"FOO", where.c_str(), "", "", "", " "};
    ASSERT_EQ(db_add(catalog_db, nullptr, file), 1);
  }

  static std::string label_of(int drive) {
    char label[12] = "";
    return dos_get_label(drive, label) == DOS_OK ? std::string(label) : std::string("(none)");
  }
  static std::string status() { return app_test::row(scr_rows() - 1); }
  static void set_template(const char* text) {
    std::snprintf(setup_record.label_template, sizeof setup_record.label_template, "%s", text);
  }
};

TEST_F(Labels, WriteCreatesRenamesAndDeletesAndReadSeesPaddedLabel) {
  struct Step {
    const char* write;
    int result;
    const char* on_disk;  // as DOS reads it back
  };
  const Step steps[] = {
      {"", 1, "(none)"},                       // nothing to delete
      {"GAMES", 1, "GAMES      "},              // created
      {"OLD DISKS 1993", 1, "OLD DISKS 1"},    // renamed, cut to 11
      {"", 1, "(none)"},                       // deleted
      {"ABCDEFGHIJKL", 1, "ABCDEFGHIJK"},      // created, cut to 11
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.write);
    EXPECT_EQ(write_volume_label('A', s.write), s.result);
    EXPECT_EQ(label_of(1), s.on_disk);
    char label[12] = "x";
    bool found = read_volume_label('A', label);
    EXPECT_EQ(found, std::string(s.on_disk) != "(none)");
    EXPECT_EQ(std::string(label), found ? s.on_disk : "");
  }
  char label[12] = "x";
  EXPECT_FALSE(read_volume_label('a', label));
  EXPECT_FALSE(read_volume_label('@', label));
  EXPECT_STREQ(label, "");
  EXPECT_EQ(write_volume_label('[', "X"), 0);
  EXPECT_EQ(critical_error, 0);
}

TEST_F(Labels, CriticalErrorsFailQuietlyAndLeaveTheFlagSet) {
  install_screen_handlers();
  // D: is not ready, B: is write-protected: the prompt is answered Cancel.
  app_test::start_keys("C C C");
  char label[12];
  EXPECT_FALSE(read_volume_label('D', label));
  EXPECT_EQ(critical_error, CRITICAL_CANCELLED);
  critical_error = 0;
  EXPECT_EQ(write_volume_label('D', "NEW"), 0);
  EXPECT_EQ(critical_error, CRITICAL_CANCELLED);
  critical_error = 0;
  EXPECT_EQ(write_volume_label('B', "NEW"), 0);
  EXPECT_EQ(critical_error, CRITICAL_CANCELLED);
  EXPECT_EQ(status().find("Error writing label"), std::string::npos);
  EXPECT_EQ(status().find("Existing label invalid"), std::string::npos);
  EXPECT_EQ(label_of(2), "(none)");
}

TEST_F(Labels, TemplateIncrement) {
  struct Case {
    const char* tmpl;
    std::vector<const char*> volumes;
    int result;
    const char* after;
    const char* message;
  };
  const Case cases[] = {
      {"DISK 001", {"DISK 001", "DISK 002"}, TEMPLATE_RAISED, "DISK 003   ", ""},
      {"DISK 001   ", {"DISK 001", "OTHER"}, TEMPLATE_RAISED, "DISK 002   ", ""},
      {"DISK 005", {"DISK 001"}, TEMPLATE_FREE, "DISK 005", ""},
      {"FLOPPY 0998", {"FLOPPY 0998", "FLOPPY 0999"}, TEMPLATE_RAISED, "FLOPPY 1000", ""},
      {"DISK 9", {"DISK 9"}, TEMPLATE_NONE, "DISK 9", "Maximum label increment reached"},
      {"DISK 1",
       {"DISK 1", "DISK 2", "DISK 3", "DISK 4", "DISK 5", "DISK 6", "DISK 7", "DISK 8", "DISK 9"},
       TEMPLATE_NONE, "DISK 9     ", "Maximum label increment reached"},
      {"MY DISK 001", {"MY DISK 001"}, TEMPLATE_NONE, "MY DISK 001", ""},
      {"DISK", {"DISK"}, TEMPLATE_NONE, "DISK", ""},
      {"DISK A01", {"DISK A01"}, TEMPLATE_NONE, "DISK A01", ""},
      {"DISK 1234567890123456789", {"DISK 1"}, TEMPLATE_NONE, "DISK 1234567890123456789", ""},
      {"DISK 001", {}, TEMPLATE_EMPTY, "DISK 001", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpl);
    tables_close();
    app_test::drop_home();
    start({});
    for (const char* v : c.volumes) catalogue(v);
    set_template(c.tmpl);
    EXPECT_EQ(next_template_label(), c.result);
    EXPECT_STREQ(setup_record.label_template, c.after);
    EXPECT_NE(status().find(c.message), std::string::npos) << status();
  }
}

TEST_F(Labels, EditorLabelsRenamesDeletesAndLeavesUnchanged) {
  struct Case {
    const char* before;   // nullptr: no label
    const char* keys;     // after the drive choice (Enter on "A: ")
    int result;
    const char* on_disk;
    const char* message;
  };
  const Case cases[] = {
      {nullptr, R"("MYDISK" Enter)", 1, "MYDISK     ", "Labelled MYDISK"},
      {nullptr, R"("  LEAD" Enter)", 1, "LEAD       ", "Labelled LEAD"},
      {"GAMES", "Enter", 0, "GAMES      ", "Label not changed"},
      {"GAMES", R"(Ctrl-U "TOOLS" Enter)", 1, "TOOLS      ", "Labelled TOOLS"},
      {"GAMES", "Ctrl-U Enter", 1, "(none)", "Disk label deleted"},
      {nullptr, "Enter", 0, "(none)", "Label not changed"},
      {nullptr, R"("A.B:C\D" Enter)", 1, "ABCD       ", "Labelled ABCD"},  // the mask refuses . : and backslash
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    if (c.before) ASSERT_EQ(dos_set_label(1, c.before), DOS_OK);
    else dos_set_label(1, nullptr);
    set_template("");
    app_test::start_keys(std::string("Enter ") + c.keys);
    EXPECT_EQ(edit_volume_label(), c.result);
    EXPECT_EQ(label_of(1), c.on_disk);
    EXPECT_NE(status().find(c.message), std::string::npos) << status();
    EXPECT_EQ(catalog_mode, 0);
  }
  // The entered label is remembered as the template.
  EXPECT_STREQ(setup_record.label_template, "ABCD       ");
}

TEST_F(Labels, EditorEscapeSetsModeAndInvalidLabelEndsWithoutChange) {
  ASSERT_EQ(dos_set_label(1, "OLD"), DOS_OK);
  catalog_mode = 'A';
  app_test::start_keys(R"("NEW" Esc)");
  EXPECT_EQ(edit_volume_label(), -1);
  EXPECT_EQ(catalog_mode, -1);
  EXPECT_EQ(label_of(1), "OLD        ");

  // A label that DOS labels may not hold, written behind the program's back.
  ASSERT_EQ(dos_set_label(1, "BAD*NAME"), DOS_OK);
  catalog_mode = 'A';
  app_test::WaitLog log;
  app_test::start_keys("Space");
  log.install();
  EXPECT_EQ(edit_volume_label(), 0);
  kb_set_wait_hook(nullptr, nullptr);
  EXPECT_TRUE(log.saw("Not a DOS Label"));
  EXPECT_TRUE(log.saw("Invalid characters in BAD*NAME"));
  EXPECT_TRUE(log.saw("Hit any key to cancel"));
  EXPECT_EQ(label_of(1), "BAD*NAME   ");
  EXPECT_EQ(status().find("Not a DOS Label"), std::string::npos);
}

TEST_F(Labels, EditorOnAnUnlabelledDiskOffersTheTemplate) {
  struct Case {
    const char* tmpl;
    std::vector<const char*> volumes;
    const char* message;
    const char* shown;  // the field's text
    const char* on_disk;
  };
  const Case cases[] = {
      {"DISK 001", {"DISK 001"}, "Empty label - Template label shown", "DISK 002", "DISK 002   "},
      {"DISK 005", {"DISK 001"}, "Empty label - Next volume label shown", "DISK 005", "DISK 005   "},
      {"DISK 001", {}, "Empty label - Previous label shown", "DISK 001", "DISK 001   "},
      {"DISK 9", {"DISK 9"}, "Empty label - Previous label shown", "DISK 9", "DISK 9     "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpl);
    tables_close();
    app_test::drop_home();
    start({});
    for (const char* v : c.volumes) catalogue(v);
    set_template(c.tmpl);
    catalog_mode = 'A';
    app_test::WaitLog log;
    app_test::start_keys("Enter");
    log.install();
    edit_volume_label();
    kb_set_wait_hook(nullptr, nullptr);
    EXPECT_TRUE(log.saw(c.message));
    EXPECT_TRUE(log.saw(std::string("Label ") + c.shown));
    EXPECT_EQ(label_of(1), c.on_disk);
  }
}

TEST_F(Labels, TemplatePickListFillsAndAcceptsTheField) {
  tables_close();
  app_test::drop_home();
  start({{"label_templates[0]", "WORK 01"}, {"label_templates[1]", "BACKUP 001"}, {"label_templates[2]", ""}});
  catalog_mode = 'A';
  app_test::WaitLog log;
  app_test::start_keys(R"("JUNK" F2 Down Enter)");
  log.install();
  EXPECT_EQ(edit_volume_label(), 1);
  kb_set_wait_hook(nullptr, nullptr);
  EXPECT_TRUE(log.saw("Label Templates"));
  EXPECT_TRUE(log.saw("Choose a volume label"));
  EXPECT_EQ(label_of(1), "BACKUP 001 ");
  EXPECT_NE(status().find("Labelled BACKUP 001"), std::string::npos) << status();

  // The bar comes back on the entry chosen last; Escape forgets it.
  catalog_mode = 'A';
  app_test::start_keys("F2 Enter");
  EXPECT_EQ(edit_volume_label(), 0);  // BACKUP 001 again: not changed
  catalog_mode = 'A';
  app_test::start_keys("F2 Esc F2 Enter");
  EXPECT_EQ(edit_volume_label(), 1);
  EXPECT_EQ(label_of(1), "WORK 01    ");
}

TEST_F(Labels, TemplatePickListWithoutTemplates) {
  options_record->label_templates[0][0] = '\0';
  catalog_mode = 'A';
  app_test::WaitLog log;
  app_test::start_keys("F2 Esc");
  log.install();
  EXPECT_EQ(edit_volume_label(), -1);
  kb_set_wait_hook(nullptr, nullptr);
  EXPECT_TRUE(log.saw("No volume templates defined"));
}

TEST_F(Labels, EditorOnAWriteProtectedDisk) {
  install_screen_handlers();
  catalog_mode = 'B';
  app_test::start_keys(R"("NEW" Enter C)");
  EXPECT_EQ(edit_volume_label(), 0);
  EXPECT_NE(status().find("Disk not labelled"), std::string::npos) << status();
  EXPECT_EQ(critical_error, 0);
  EXPECT_EQ(label_of(2), "(none)");
}

TEST_F(Labels, SelectDriveOffersOneOrTwoFloppiesAndChecksOtherDrives) {
  // One floppy: A: and ?: only. "?" asks for a letter; an unreachable drive is refused.
  app_test::WaitLog log;
  ASSERT_EQ(dos_set_label(1, "X"), DOS_OK);
  app_test::start_keys(R"(Down Enter Ctrl-U "q" Enter Ctrl-U "c" Enter)");
  log.install();
  EXPECT_EQ(select_drive(), 'C');
  kb_set_wait_hook(nullptr, nullptr);
  EXPECT_TRUE(log.saw("Could not access drive"));
  EXPECT_TRUE(log.saw("Enter Drive"));

  machine_set_floppies(4, 3);
  app_test::start_keys("Down Enter");
  EXPECT_EQ(select_drive(), 'B');
  EXPECT_EQ(setup_record.floppy_drive, 'B');
  app_test::start_keys("Esc");
  EXPECT_EQ(select_drive(), -1);
}

}  // namespace
