// The Tags menu over a real file table and catalogue in a home made by
// quarn-setup: the download request file of every style (against the files in
// tests/fixtures/tags), its merge with an older file, the upload file, Delete
// Tagged Files with the import that then skips the names, Load Tags up to the
// limit, View Tags, Edit Tags and Remove All Tags.
#include "tags/menu/tags_menu.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/core/config.h"
#include "app/core/runstate.h"
#include "engine/btree.h"
#include "engine/db.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "lists/import.h"
#include "lists/output_list.h"
#include "tables/tables.h"
#include "tables/values.h"
#include "tags/menu/request_files.h"
#include "tags/menu/view_tags.h"
#include "tags/tag_set.h"
#include "tests/app/app_harness.h"
#include "tests/e2e/program_run.h"

namespace {

const std::string kFixtures = std::string(QUARN_SOURCE_DIR) + "/tests/fixtures/tags/";

class TagsMenu : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }
  void TearDown() override {
    clear_tags();
    tables_close();
    app_test::drop_home();
  }

  void start(std::vector<std::pair<std::string, std::string>> settings) {
    settings.push_back({"completion_sound", "0"});
    settings.push_back({"area_labels[1]", "12"});
    settings.push_back({"area_labels[2]", "7"});
    settings.push_back({"area_labels[3]", "30"});
    settings.push_back({"source_desc_indent[1]", "9"});
    settings.push_back({"source_desc_width[1]", "14"});
    app_test::make_home(settings);
    build_source_table(setup_record.source_names);
    TableNames names;
    table_names_set(&names, setup_record.filedb_dir, setup_record.filedb_name, setup_record.catalog_dir,
                    setup_record.catalog_name, options_record->volume_table_name, options_record->archive_table_name);
    ASSERT_EQ(tables_start(names), 0);
    app_test::start_keys("");
    clear_tags();
  }

  std::string home(const std::string& rel) { return app_test::home() + "/" + rel; }

  // A file-table record of a full name.
  void put(const char* full_name, const char* desc, uint16_t set, int conference, uint32_t size = 1000) {
    char stored[13];
    const int code = ext_split_name(full_name, stored, sizeof stored);
    char stamp[PACKED_STAMP_SIZE], packed[PACKED_SOURCE_SET_SIZE];
    stamp_pack(FileStamp{2, static_cast<uint8_t>(code), 3, 13, static_cast<uint8_t>(conference), size}, stamp,
               sizeof stamp);
    pack_source_set(set, packed, sizeof packed);
    const char* v[4] = {desc, stored, stamp, packed};
    ASSERT_EQ(db_add(file_db, nullptr, v), 1) << full_name;
  }
  void put_catalog(const char* full_name, const char* volume) {
    char stored[13];
    const int code = ext_split_name(full_name, stored, sizeof stored);
    char stamp[PACKED_STAMP_SIZE];
    stamp_pack(FileStamp{2, static_cast<uint8_t>(code), 3, 13, 0, 1000}, stamp, sizeof stamp);
    const char* v[6] = {stored, volume, stamp, "", "", ""};
    ASSERT_EQ(db_add(catalog_db, nullptr, v), 1);
  }
  void tag(const std::string& name) {
    char buf[TAG_SLOT_SIZE + 8];
    std::snprintf(buf, sizeof buf, "%s", name.c_str());
    ASSERT_GT(add_tag(buf, sizeof buf), 0) << name;
  }
  std::set<std::string> tags() {
    std::set<std::string> out;
    for (int i = 0; i < tag_count; ++i) out.insert(tag_name(i));
    return out;
  }
  std::string status() { return app_test::row(status_row); }
  bool found(const char* stored) {
    const char* key[2] = {stored, nullptr};
    return db_find(file_db, ix_bbsfiles, key) == 2;
  }
  std::string description(const char* stored) {
    const char* key[2] = {stored, nullptr};
    if (db_find(file_db, ix_bbsfiles, key) != 2) return "(none)";
    char buf[2048];
    const char* f[5] = {};
    EXPECT_EQ(db_read(file_db, ix_bbsfiles, f, buf, sizeof buf), 1);
    return f[0];
  }

  // The tag set of the download tests: three sources, conferences with the labels
  // 0, 12, 7 and 30; for SHAREBBS (source 2) FONTS.ARJ is another board's, HAVEIT
  // is in the download directory and ONDISK on a catalogued disk.
  void download_records() {
    put("GAME.ZIP", "A fine game", source_bit(1) | source_bit(2), 1);
    put("TOOLS.EXE", "Handy tools", source_bit(2), 2);
    put("README.TXT", "Read me first", source_bit(2) | source_bit(3), 0);
    put("PKZ204G.EXE", "The zipper", source_bit(2), 1);
    put("FONTS.ARJ", "Fonts", source_bit(3), 3);
    put("HAVEIT.ZIP", "Fetched already", source_bit(2), 2);
    put("ONDISK.LZH", "On a disk", source_bit(2), 0);
    put("NOTES.1ST", "Notes", source_bit(2), 3);
    put_catalog("ONDISK.LZH", "DISK 001   \\");
    write_file(home("download/HAVEIT.ZIP"), "zip");
  }
  void tag_download_set() {
    for (const char* n : {"GAME.ZIP", "TOOLS.EXE", "README.TXT", "PKZ204G.EXE", "FONTS.ARJ", "HAVEIT.ZIP",
                          "ONDISK.LZH", "NOTES.1ST"})
      tag(n);
  }
  // Create Download File for SHAREBBS, the second board of the pick list.
  void download(char style) {
    setup_record.request_format = style;
    app_test::start_keys("Down Enter");
    create_download_file();
  }
  std::string request_file() { return read_file(home("reader/SHAREBBS.GET")); }
};

TEST_F(TagsMenu, DownloadFileOfEveryStyle) {
  download_records();
  const struct {
    char style;
    const char* expected;
  } cases[] = {
      {'I', "download-I.GET"}, {'L', "download-L.GET"}, {'B', "download-B.GET"},
      {'Q', "download-Q.GET"}, {'C', "download-C.GET"}, {'W', "download-plain.GET"},
      {'2', "download-plain.GET"}, {'S', "download-plain.GET"}, {'A', "download-plain.GET"},
      {'X', "download-plain.GET"},
  };
  for (const auto& c : cases) {
    std::remove(home("reader/SHAREBBS.GET").c_str());
    clear_tags();
    tag_download_set();
    download(c.style);
    EXPECT_EQ(request_file(), read_file(kFixtures + c.expected)) << c.style;
    // The other board's file stays tagged; every other name has left the set.
    EXPECT_EQ(tags(), std::set<std::string>{"FONTS"}) << c.style;
    EXPECT_NE(status().find("Added 5 file(s) but Quarn found 2 tagged file(s)"), std::string::npos) << status();
  }
  const std::string log = read_file(home("work/QUARN.USE"));
  EXPECT_NE(log.find("File ONDISK.LZH is cataloged"), std::string::npos) << log;
  EXPECT_NE(log.find("Found C:\\DOWNLOAD\\HAVEIT.ZIP"), std::string::npos) << log;
  // The area labels are as they were.
  EXPECT_STREQ(options_record->area_labels[0], "0");
}

TEST_F(TagsMenu, DownloadMergesWithTheFileThatIsThere) {
  download_records();
  // An older request file with names of the reader's own, one of them requested again.
  write_file(home("reader/SHAREBBS.GET"), "Conference 12\r\nzebra.zip\r\napple.zip\r\nGAME.ZIP\r\n");
  tag_download_set();
  download('Q');
  EXPECT_EQ(request_file(), read_file(kFixtures + "merged-Q.GET"));

  // The same request twice in style C: the second run's entries merge away.
  // The style has no conference headers, so the merged file is in name order.
  std::remove(home("reader/SHAREBBS.GET").c_str());
  tag_download_set();
  download('C');
  tag_download_set();
  download('C');
  EXPECT_EQ(request_file(), "d\r\nGAME.ZIP\r\nNOTES.1ST\r\nPKZ204G.EXE\r\nREADME.TXT\r\nTOOLS.EXE\r\n--\r\n");

  // Style I: a file that does not begin with an area header is kept as .GBB.
  write_file(home("reader/SHAREBBS.GET"), "GAME.ZIP\r\n");
  tag_download_set();
  download('I');
  EXPECT_EQ(request_file(), read_file(kFixtures + "download-I.GET"));
  EXPECT_EQ(read_file(home("reader/SHAREBBS.GBB")), "GAME.ZIP\r\n");
  EXPECT_NE(read_file(home("work/QUARN.USE")).find("Review .GBB file"), std::string::npos);
  // A second run merges: the split names are joined again, so nothing doubles.
  tag_download_set();
  download('I');
  EXPECT_EQ(request_file(), read_file(kFixtures + "download-I.GET"));
}

TEST_F(TagsMenu, DownloadForABoardOfNoTaggedFileAndThePcbConferenceLabel) {
  download_records();
  tag("FONTS.ARJ");
  download('Q');
  EXPECT_NE(status().find("No tagged files located on SHAREBBS"), std::string::npos) << status();
  EXPECT_FALSE(file_exists(home("reader/SHAREBBS.GET")));
  EXPECT_EQ(tags(), std::set<std::string>{"FONTS"});

  // A PCBoard board whose first option letter is NUL: bytes 2 and 3 of its
  // options are the number of conference 0 while the command runs.
  char* options = setup_record.source_list_options[1];
  options[0] = '\0';
  options[1] = 42;
  options[2] = 1;  // 256 + 42
  tag("README.TXT");
  download('Q');
  EXPECT_EQ(request_file(), "Conference 298\r\nREADME.TXT\r\n");
  EXPECT_NE(status().find("Added 1 file(s) to C:\\READER\\SHAREBBS.GET"), std::string::npos) << status();
  EXPECT_STREQ(options_record->area_labels[0], "0");
}

TEST_F(TagsMenu, UploadBlocksOfEveryStyle) {
  const std::string desc =
      "A very long description of a program that takes more than one line in every style there is, and then some "
      "more words";
  const struct {
    char style;
    bool wc3;
    const char* block;
  } cases[] = {
      {'Q', false, "GAME.ZIP    \nShort one\n"},
      {'A', false, "GAME.ZIP    \n"},
      {'X', false, "GAME.ZIP     Short one\n"},
      {'S', false, "F:GAME.ZIP\nD:Short one\n"},
      {'I', false, "GAME.ZIP\n\tShort one\n"},
      {'B', false, "GAME.ZIP\nShort one\n"},
      {'B', true, "GAME.ZIP\nShort one\nN\n"},
      {'2', false, "GAME.ZIP\nShort one\n\n"},
      {'C', false, "u\nGAME.ZIP\nShort one\n--\n"},
      {'W', false, "GAME.ZIP\nShort one\n\n\n\n\n\n\n"},
  };
  for (const auto& c : cases) {
    char out[UPLOAD_BLOCK_MAX];
    // Style B upper-cases the name for other boards than WC3 ones.
    const char* name = c.style == 'B' && !c.wc3 ? "game.zip" : "GAME.ZIP";
    format_upload_block(c.style, c.wc3, name, "Short one", out, sizeof out);
    EXPECT_EQ(std::string(out), c.block) << c.style << c.wc3;
  }
  char out[UPLOAD_BLOCK_MAX];
  format_upload_block('B', true, "GAME.ZIP", desc.c_str(), out, sizeof out);
  EXPECT_EQ(std::string(out),
            "GAME.ZIP\n"
            "A very long description of a program that takes more than\n"
            "Y\n"
            "one line in every style there is, and then some more words\n"
            "End_Detail\n");
  format_upload_block('B', false, "game.zip", desc.c_str(), out, sizeof out);
  EXPECT_EQ(std::string(out),
            "GAME.ZIP\n"
            "A very long description of a program\n"
            "that takes more than one line in every\n"
            "style there is, and then some more words\n");
  format_upload_block('2', false, "GAME.ZIP", desc.c_str(), out, sizeof out);
  EXPECT_EQ(std::string(out),
            "GAME.ZIP\n"
            "A very long description of a program\n"
            "that takes more than one line in every\n");
  // A word longer than a line is cut.
  format_upload_block('S', false, "X.ZIP", std::string(50, 'w').c_str(), out, sizeof out);
  EXPECT_EQ(std::string(out), "F:X.ZIP\nD:" + std::string(45, 'w') + "\nD:wwwww\n");
}

TEST_F(TagsMenu, UploadFileNotesFilesTheBoardHasAndEmptiesTheSet) {
  put("GAME.ZIP", "a fine game", source_bit(2), 0);
  put("NEWTOOL.EXE", "my own tool", source_bit(1), 0);
  write_file(home("reader/SHAREBBS.UPL"), "OLD.ZIP\r\n");
  tag("GAME.ZIP");
  tag("NEWTOOL.EXE");
  setup_record.request_format = 'B';
  app_test::start_keys("Down Enter");
  create_upload_file();
  EXPECT_EQ(read_file(home("reader/SHAREBBS.UPL")),
            "OLD.ZIP\r\n+\r\n"
            "// Tagged file already on SHAREBBS \x10 GAME.ZIP     A fine game\r\n"
            "NEWTOOL.EXE\r\nMy own tool\r\n");
  EXPECT_EQ(tag_count, 0);
}

TEST_F(TagsMenu, DeletedNamesAreSkippedByTheNextImport) {
  put("GAME.ZIP", "A fine game", source_bit(1), 0);
  put("TOOLS.EXE", "Handy tools", source_bit(1), 0);
  put("KEEP.ZIP", "Stays", source_bit(1), 0);
  tag("GAME.ZIP");
  tag("TOOLS.EXE");
  app_test::WaitLog log;
  app_test::start_keys("Y Y");
  log.install();
  delete_tagged_files();
  EXPECT_TRUE(log.saw("Tagged File(s)"));
  EXPECT_TRUE(log.saw("GAME.ZIP     A fine game"));
  EXPECT_TRUE(log.saw("Number of tagged files 2"));
  EXPECT_TRUE(log.saw("Add to DELETE File?"));
  EXPECT_FALSE(found("GAME"));
  EXPECT_FALSE(found("TOOLS"));
  EXPECT_TRUE(found("KEEP"));
  EXPECT_EQ(tag_count, 0);
  EXPECT_NE(read_file(home("work/QUARN.USE")).find("Files deleted     2"), std::string::npos);

  auto line = [](const char* name, const char* desc) {
    char l[120];
    std::snprintf(l, sizeof l, "%-12s  %7u  %-8s  %s\r\n", name, 100u, "01-02-93", desc);
    return std::string(l);
  };
  write_file(home("lists/AGAIN.LST"), line("GAME.ZIP", "A fine game") + line("TOOLS.EXE", "Handy tools") +
                                          line("FRESH.ZIP", "Something new"));
  app_test::start_keys("");
  ASSERT_EQ(import_file_list(1, "Filespec", "C:\\LISTS", "AGAIN.LST"), IMPORT_FINISHED);
  EXPECT_EQ(last_import_counts().delete_skips, 2u);
  EXPECT_EQ(last_import_counts().added, 1u);
  EXPECT_FALSE(found("GAME"));
  EXPECT_TRUE(found("FRESH"));

  // Without the delete list the next import brings the name back; No to the
  // first question deletes nothing.
  tag("FRESH.ZIP");
  app_test::start_keys("N");
  delete_tagged_files();
  EXPECT_TRUE(found("FRESH"));
  EXPECT_EQ(tag_count, 1);
  app_test::start_keys("Y N");
  delete_tagged_files();
  EXPECT_FALSE(found("FRESH"));
  app_test::start_keys("");
  ASSERT_EQ(import_file_list(1, "Filespec", "C:\\LISTS", "AGAIN.LST"), IMPORT_FINISHED);
  EXPECT_TRUE(found("FRESH"));
  EXPECT_FALSE(found("GAME"));
}

TEST_F(TagsMenu, LoadTagsTagsKnownNamesUpToTheLimit) {
  std::string list;
  for (int i = 1; i <= 320; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "FILE%03d.ZIP", i);
    put(name, "A file", source_bit(1), 0);
    // Names in lower case, with descriptions after them, some unknown.
    for (char* p = name; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    list += std::string(name) + "   1234  01-02-93  A file\r\n";
    if (i % 50 == 0) list += "UNKNOWN.ZIP  99  Not in the table\r\n";
  }
  write_file(home("lists/MANY.LST"), list);
  app_test::start_keys("\"C:\\LISTS\\MANY.LST\" Enter");
  load_tags();
  EXPECT_EQ(tag_count, TAG_LIMIT);
  EXPECT_NE(status().find("Maximum Tag Limit Reached"), std::string::npos) << status();
  EXPECT_EQ(tags().count("FILE300"), 1u);
  EXPECT_EQ(tags().count("FILE301"), 0u);
}

TEST_F(TagsMenu, LoadTagsReadsTheFirstWordOfEachLineOnly) {
  put("GAME.ZIP", "A fine game", source_bit(1), 0);
  put("TOOLS.EXE", "Handy tools", source_bit(1), 0);
  put("README.1ST", "Read me", source_bit(1), 0);
  put("HIDDEN.ZIP", "Only after column 131", source_bit(1), 0);
  // A line longer than 131 characters: its rest is not a line of its own.
  const std::string long_line = "game.zip" + std::string(123, ' ') + "HIDDEN.ZIP\r\n";
  write_file(home("lists/SOME.LST"), long_line + " TOOLS.EXE leading blank\r\nREADME.1ST\r\n\r\n");
  app_test::start_keys("\"C:\\LISTS\\SOME.LST\" Enter");
  load_tags();
  EXPECT_NE(status().find("Tags file loaded"), std::string::npos) << status();
  EXPECT_EQ(tags(), (std::set<std::string>{"GAME", "README.1ST"}));

  for (const char* keys : {"Ctrl-U Enter", "Ctrl-U \"C:\\LISTS\\NONE.LST\" Enter"}) {
    app_test::start_keys(keys);
    load_tags();
    EXPECT_NE(status().find("Invalid filename"), std::string::npos) << keys;
  }
}

TEST_F(TagsMenu, ViewTagsTotalsUntagsOrdersAndSaves) {
  setup_record.modem_cps = 240;
  put("ZETA.ZIP", "Last by name", source_bit(1), 1, 102400);
  put("ALPHA.ZIP", "First by name", source_bit(3), 0, 102400);
  put("MIDDLE.EXE", "Second by name", source_bit(2) | source_bit(3), 2, 102400);
  put_catalog("ALPHA.ZIP", "DISK 002   \\");
  tag("ZETA.ZIP");
  tag("ALPHA.ZIP");
  tag("MIDDLE.EXE");
  tag("GONE.ZIP");  // no longer in the file table

  const int width = 78;
  ViewLine v = view_tags_line("MIDDLE", width);
  ASSERT_EQ(v.text.size(), 78u);
  EXPECT_EQ(v.text.substr(0, 33), "MIDDLE.EXE  \x04  102400  03-02-93  ");
  EXPECT_EQ(v.text.substr(33, 16), "SHAREBBS CDROM  ");
  EXPECT_EQ(v.text.substr(width - 19, 4), "7   ");
  EXPECT_EQ(v.first_source, 2);
  EXPECT_EQ(view_tags_line("ALPHA", width).text.substr(width - 13), "DISK 002   \\ ");
  EXPECT_EQ(view_tags_line("GONE", width).text.substr(0, 23), "GONE          Not Found");

  char totals[100];
  view_tags_totals(3, 307200, 70, totals, sizeof totals);
  EXPECT_STREQ(totals, "Tagged files -   3 Total bytes  307200  Download time (240cps) 0:21:20");
  view_tags_totals(3, 307200, 61, totals, sizeof totals);
  EXPECT_STREQ(totals, "  3 Total bytes  307200  Download time (240cps) 0:21:20");

  app_test::WaitLog log;
  // Order by source, untag the first line (ZETA, source 1), save, leave.
  app_test::start_keys("o Space s Ctrl-U \"VIEW.TXT\" Enter Esc");
  log.install();
  view_tags();
  // 80 columns hold the totals from column 18 only without "Tagged files - ".
  EXPECT_TRUE(log.saw("  3 Total bytes  307200  Download time (240cps) 0:21:20"));
  EXPECT_TRUE(log.saw("Sorted by source priority"));
  EXPECT_TRUE(log.saw("  2 Total bytes  204800  Download time (240cps) 0:14:13"));
  EXPECT_TRUE(log.saw("Browse   Order   Save   Redraw"));
  EXPECT_EQ(read_file(home("work/VIEW.TXT")),
            "MIDDLE.EXE     102400  03-02-93  SHAREBBS CDROM            7\r\n"
            "ALPHA.ZIP      102400  03-02-93  CDROM                           DISK 002   \\\r\n");
  // The untagged line and the name not found have left the set.
  EXPECT_EQ(tags(), (std::set<std::string>{"ALPHA", "MIDDLE"}));

  // b opens the browser at the line's name; the view comes back after it.
  app_test::WaitLog browsing;
  app_test::start_keys("End b Esc Esc");
  browsing.install();
  view_tags();
  EXPECT_TRUE(browsing.saw(" Browse File Database "));
  EXPECT_TRUE(browsing.saw("MIDDLE.EXE"));
  EXPECT_EQ(tag_count, 2);
}

TEST_F(TagsMenu, EditTagsStoresChangesAndEscEndsTheRound) {
  put("ONE.ZIP", "First text", source_bit(1), 0);
  put("TWO.ZIP", "Second text", source_bit(1), 0);
  put("THREE.ZIP", "Third text", source_bit(1), 0);
  tag("ONE.ZIP");
  tag("TWO.ZIP");
  tag("THREE.ZIP");
  app_test::WaitLog log;
  // ONE: a word added at the end with runs of blanks, saved; TWO: Esc.
  app_test::start_keys("Ctrl-End \"   more    words\" Ctrl-Enter Del Esc");
  log.install();
  edit_tags();
  EXPECT_EQ(description("ONE"), "First text more words");
  EXPECT_EQ(description("TWO"), "Second text");
  EXPECT_TRUE(log.saw(" Edit TWO.ZIP "));
  EXPECT_FALSE(log.saw(" Edit THREE.ZIP "));
  EXPECT_EQ(tag_count, 3);
}

// The file table lies in D:\, which is the work directory C:\WORK under another
// name: an output file of that name would be written into the table it reads.
TEST_F(TagsMenu, OutputTagsRefusesTheTablesOwnFiles) {
  tables_close();
  app_test::drop_home();
  app_test::make_home({{"filedb_dir", "D:\\"}});
  DriveTable t;
  char err[200] = "";
  ASSERT_EQ(drives_load(app_test::home(), &t, err, sizeof err), 0) << err;
  t.drives[3] = t.drives[2];
  t.drives[3].host = home("work");
  ASSERT_EQ(dos_install_drives(t), DOS_OK);
  build_source_table(setup_record.source_names);
  TableNames names;
  table_names_set(&names, setup_record.filedb_dir, setup_record.filedb_name, setup_record.catalog_dir,
                  setup_record.catalog_name, options_record->volume_table_name, options_record->archive_table_name);
  ASSERT_EQ(tables_start(names), 0);
  put("GAME.ZIP", "A fine game", source_bit(1), 0);
  ASSERT_EQ(tables_flush_all(), 1);
  tag("GAME.ZIP");
  const std::string table = read_file(home("work/QUFILES.DB"));
  ASSERT_FALSE(table.empty());

  app_test::WaitLog log;
  app_test::start_keys("Ctrl-U \"qufiles.db\" Enter Ctrl-U \"QUFILES.IDX\" Enter Ctrl-U \"QUFILES.DEL\" Enter "
                       "Ctrl-U \"TAGS.TXT\" Enter");
  log.install();
  output_tags();
  EXPECT_TRUE(log.saw("File is one of Quarn's tables"));
  EXPECT_EQ(read_file(home("work/QUFILES.DB")), table);
  EXPECT_NE(status().find("Output file created"), std::string::npos) << status();
  EXPECT_NE(read_file(home("work/TAGS.TXT")).find("GAME.ZIP"), std::string::npos);
}

TEST_F(TagsMenu, EmptySetAndRemoveAllTags) {
  for (void (*command)() : {delete_tagged_files, remove_all_tags, edit_tags, view_tags, create_download_file,
                            create_upload_file, output_tags}) {
    app_test::start_keys("");
    command();
    EXPECT_NE(status().find("No tags"), std::string::npos);
  }
  put("GAME.ZIP", "A fine game", source_bit(1), 0);
  tag("GAME.ZIP");
  app_test::start_keys("N");
  remove_all_tags();
  EXPECT_EQ(tag_count, 1);
  app_test::start_keys("Y");
  remove_all_tags();
  EXPECT_EQ(tag_count, 0);
  EXPECT_NE(status().find("All Tags Removed"), std::string::npos);
}

}  // namespace
