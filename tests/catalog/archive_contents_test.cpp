// The member routine on archives of a test floppy A:, with the tables opened as
// the program opens them: archive member records compared with lsar's lists, the
// four archive modes and the P prompt on key scripts, description files extracted
// by the real helper programs into the work directory and stored in the file
// table, and broken archives of the era.
#include "catalog/archive_contents.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "app/core/config.h"
#include "app/core/screen.h"
#include "catalog/file_records.h"
#include "engine/db.h"
#include "platform/dos/ascii_case.h"
#include "platform/kit/keyboard.h"
#include "platform/kit/screen.h"
#include "tables/tables.h"
#include "tables/values.h"
#include "tests/app/app_harness.h"
#include "tests/catalog/archive_fixtures.h"

namespace {

using namespace archive_test;

struct Record {
  std::string filename, crc;
  FileStamp stamp{};
  uint32_t disk = 0;
  std::string archive, extension;
};

bool operator==(const Record& a, const Record& b) {
  return a.filename == b.filename && a.crc == b.crc && a.stamp == b.stamp && a.disk == b.disk &&
         a.archive == b.archive && a.extension == b.extension;
}

std::ostream& operator<<(std::ostream& os, const Record& r) {
  return os << r.filename << " crc " << r.crc << " day " << int(r.stamp.day) << " ext " << int(r.stamp.ext_code)
            << " month " << int(r.stamp.month) << " year " << int(r.stamp.year) << " size " << r.stamp.size
            << " disk " << r.disk << " " << r.archive << " " << r.extension;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

std::string crc_of(uint32_t crc) {
  char text[16];
  crc_text(crc, text, sizeof text);
  return text;
}

// The progress lines the member routine writes.
std::vector<std::pair<int, std::string>> g_progress;
void record_progress(int line, const char* text) { g_progress.emplace_back(line, text); }

class ArchiveContents : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QUARN_DRIVES", "C:=.;A:=fa capacity=1457664 cmos=4;current=C:", 1);
    ::setenv("QUARN_HELPERS", QUARN_BIN_DIR, 1);
    app_test::make_home({{"completion_sound", "0"}});
    ASSERT_EQ(::mkdir(floppy().c_str(), 0755), 0);
    ::mkdir((app_test::home() + "/work").c_str(), 0755);
    TableNames names;
    table_names_set(&names, setup_record.filedb_dir, setup_record.filedb_name, setup_record.catalog_dir,
                    setup_record.catalog_name, options_record->volume_table_name, options_record->archive_table_name);
    ASSERT_EQ(tables_start(names), 0);
    options_record->extract_descriptions = 0;
    options_record->archive_by_extension = 1;
    options_record->scan_archives = 0;
    std::memset(options_record->custom_extensions, 0, sizeof options_record->custom_extensions);
    critical_error = 0;
    src_ = make_temp_dir("members");
    g_progress.clear();
    archive_set_progress_writer(record_progress);
    app_test::start_keys("");
  }
  void TearDown() override {
    archive_set_progress_writer(nullptr);
    remove_tree(src_);
    tables_close();
    app_test::drop_home();
    ::unsetenv("QUARN_DRIVES");
    ::unsetenv("QUARN_HELPERS");
    critical_error = 0;
  }

  static std::string floppy() { return app_test::home() + "/fa"; }

  // Makes NAME on A: with zip from the files given in member order (name, bytes).
  void make_zip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
    std::string list;
    for (const auto& [member, bytes] : files) {
      write_file(src_ + "/" + member, bytes);
      list += " " + shell_word(member);
    }
    std::string cmd = "cd " + shell_word(src_) + " && export TZ=UTC && touch -d '1994-03-02 19:53:06'" + list +
                      " && rm -f x.zip && zip -q -X x.zip" + list + " && mv x.zip " + shell_word(floppy() + "/" + name);
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  void put(const std::string& name, const std::string& bytes) { write_file(floppy() + "/" + name, bytes); }

  // Catalogues A:\NAME on disk 7.
  int catalog(const std::string& name, int mode) {
    const std::string path = "A:\\" + name;
    return catalog_archive_contents(path.c_str(), name.c_str(), 7, mode);
  }

  // The archive table in record order.
  static std::vector<Record> records() {
    std::vector<Record> out;
    DbIndex* phys = db_index(archive_db, kPhysicalIndex);
    for (int r = db_first(archive_db, phys); r == 1; r = db_next(archive_db, phys)) {
      int length = 0;
      db_record_length(archive_db, phys, &length);
      std::vector<char> buf(static_cast<size_t>(length) + 1);
      const char* f[7] = {};
      if (db_read(archive_db, phys, f, buf.data(), buf.size()) != 1) break;
      Record rec;
      rec.filename = f[0];
      rec.crc = f[1];
      stamp_unpack(f[2], &rec.stamp);
      unpack_u32(f[3], &rec.disk);
      rec.archive = f[4];
      rec.extension = f[5];
      out.push_back(rec);
    }
    // Record-file order is not the order of adding (freed space is used again).
    std::sort(out.begin(), out.end(), [](const Record& a, const Record& b) {
      return std::tie(a.filename, a.crc, a.stamp.ext_code) < std::tie(b.filename, b.crc, b.stamp.ext_code);
    });
    return out;
  }
  static std::vector<std::string> record_names() {
    std::vector<std::string> names;
    for (const Record& r : records())
      names.push_back(r.filename + (r.stamp.ext_code ? std::string(".") + ext_name(r.stamp.ext_code) : ""));
    return sorted(names);
  }
  static void clear_records() {
    while (db_first(archive_db, ix_file_index) == 1) db_delete(archive_db, ix_file_index);
  }

  static void add_file_record(const char* name, const char* description) {
    char stamp[PACKED_STAMP_SIZE], set[PACKED_SOURCE_SET_SIZE];
    stamp_pack(FileStamp{2, EXT_ZIP, 3, 14, 0, 1234}, stamp, sizeof stamp);
    pack_source_set(SOURCE_SET_UNKNOWN, set, sizeof set);
    const char* values[4] = {description, name, stamp, set};
    ASSERT_EQ(db_add(file_db, nullptr, values), 1);
  }
  static std::string description_of(const char* name) {
    FileRecord rec;
    return file_record_find(name, &rec) == 1 ? rec.description : "(none)";
  }
  static std::string status() { return app_test::row(scr_rows() - 1); }
  static bool in_work(const char* name) { return file_exists(app_test::home() + "/work/" + name); }

  std::string src_;
};

// Every member of a real archive (and of one made with arj) becomes one record,
// as lsar lists the members; PP.ARC renamed PP.PAK is read as ARC with code 2.
TEST_F(ArchiveContents, RealArchivesOfEveryTypeInModeY) {
  struct Case {
    const char* fixture;  // host file
    const char* name;     // on A:
    int code;
  };
  std::string made = src_ + "/MADE.ARJ";
  write_file(src_ + "/GAME.EXE", std::string(500, 'g'));
  ASSERT_EQ(std::system(("cd " + shell_word(src_) + " && TZ=UTC arj a -y MADE.ARJ GAME.EXE >/dev/null").c_str()), 0);
  const Case cases[] = {
      {"archives/BOOTDISK.ZIP", "BOOTDISK.ZIP", EXT_ZIP}, {"archives/CPMREAD.ZIP", "CPMREAD.ZIP", EXT_ZIP},
      {"archives/PP.ARC", "PP.ARC", EXT_ARC},             {"archives/PP.ARC", "PP.PAK", EXT_PAK},
      {"archives/QWKLAY13.ARC", "QWKLAY13.ARC", EXT_ARC}, {"archives/t.arj", "T.ARJ", EXT_ARJ},
      {"archives/DISKINFO.LZH", "DISKINFO.LZH", EXT_LZH}, {"", "MADE.ARJ", EXT_ARJ},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string host = *c.fixture ? fixture(c.fixture) : made;
    put(c.name, read_file(host));
    clear_records();
    std::vector<Record> expected;
    std::string base(c.name, std::strchr(c.name, '.'));
    for (const Listed& j : lsar_list(host)) {
      Record r;
      char stored[MEMBER_NAME_SIZE];
      int code = ext_split_name(ascii_upper(j.name), stored, sizeof stored);
      r.filename = stored;
      uint32_t crc = j.crc;
      if ((c.code == EXT_ARC || c.code == EXT_PAK) && (crc & 0x8000)) crc |= 0xFFFF0000u;
      r.crc = crc_of(crc);
      r.stamp = FileStamp{static_cast<uint8_t>(j.day), static_cast<uint8_t>(code), static_cast<uint8_t>(j.month),
                          static_cast<uint8_t>((j.year - 1980) & 31), 0, j.size};
      r.disk = 7;
      r.archive = base;
      r.extension = std::to_string(c.code);
      expected.push_back(r);
    }
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(catalog(c.name, ARCHIVE_MODE_Y), static_cast<int>(expected.size()));
    std::sort(expected.begin(), expected.end(), [](const Record& a, const Record& b) {
      return std::tie(a.filename, a.crc, a.stamp.ext_code) < std::tie(b.filename, b.crc, b.stamp.ext_code);
    });
    EXPECT_EQ(records(), expected);
  }
}

TEST_F(ArchiveContents, EmptyZipGivesNothing) {
  make_zip("EMPTY.ZIP", {{"ONLY.TXT", "x"}});
  ASSERT_EQ(std::system(("zip -q -d " + shell_word(floppy() + "/EMPTY.ZIP") + " ONLY.TXT").c_str()), 0);
  ASSERT_EQ(read_file(floppy() + "/EMPTY.ZIP").size(), 22u);  // the end record alone
  EXPECT_EQ(catalog("EMPTY.ZIP", ARCHIVE_MODE_Y), 0);
  EXPECT_TRUE(records().empty());
}

TEST_F(ArchiveContents, ReadmeInModesCAndY) {
  make_zip("DOCS.ZIP", {{"README.TXT", "read me\r\n"}, {"GAME.EXE", "MZ"}});
  EXPECT_EQ(catalog("DOCS.ZIP", ARCHIVE_MODE_C), 1);
  EXPECT_EQ(record_names(), std::vector<std::string>{"GAME.EXE"});
  clear_records();
  EXPECT_EQ(catalog("DOCS.ZIP", ARCHIVE_MODE_Y), 2);
  std::vector<Record> got = records();
  ASSERT_EQ(got.size(), 2u);
  Record readme{"README", crc_of(crc32("read me\r\n")), FileStamp{2, EXT_TXT, 3, 14, 0, 9}, 7, "DOCS", "1"};
  EXPECT_EQ(got[1], readme);
  EXPECT_EQ(got[0].filename, "GAME");
  EXPECT_EQ(got[0].stamp.ext_code, EXT_EXE);
}

TEST_F(ArchiveContents, ModeCTakesCustomExtensionsThenKnownCodes) {
  make_zip("MIX.ZIP", {{"GAME.EXE", "1"}, {"GAME.DAT", "2"}, {"NOTES.TXT", "3"}, {"README.DAT", "4"},
                       {"readme.dat", "5"}, {"TOOL.COM", "6"}, {"LONG.DATA", "7"}});
  struct Case {
    std::vector<const char*> custom;
    int by_extension;
    std::vector<std::string> taken;
  };
  const Case cases[] = {
      {{}, 1, {"GAME.EXE", "TOOL.COM"}},
      {{}, 0, {}},
      // "DAT" matches the first three characters of DATA too; READM* is never taken.
      {{"DAT"}, 0, {"GAME.DAT", "LONG.DATA"}},
      {{"DAT", "TXT"}, 1, {"GAME.EXE", "GAME.DAT", "NOTES.TXT", "TOOL.COM", "LONG.DATA"}},
      // The list counts only when its first entry is set; entries compare byte for byte.
      {{"", "DAT"}, 0, {}},
      {{"dat"}, 0, {"README.DAT"}},
  };
  for (const Case& c : cases) {
    std::memset(options_record->custom_extensions, 0, sizeof options_record->custom_extensions);
    for (size_t i = 0; i < c.custom.size(); ++i)
      std::snprintf(options_record->custom_extensions[i], 4, "%s", c.custom[i]);
    options_record->archive_by_extension = static_cast<uint8_t>(c.by_extension);
    clear_records();
    catalog("MIX.ZIP", ARCHIVE_MODE_C);
    EXPECT_EQ(record_names(), sorted(c.taken)) << (c.custom.empty() ? "(none)" : c.custom[0]) << " " << c.by_extension;
  }
}

// Mode N with descriptions on: the archive is read up to its FILE_ID.DIZ, whose
// text becomes the archive's description; the DESC.SDI after it is never reached.
TEST_F(ArchiveContents, ModeNReadsUpToTheDescriptionFile) {
  make_zip("GAMES.ZIP", {{"GAME.EXE", "MZ"},
                         {"FILE_ID.DIZ", "Space  game\r\nfor two.\r\n\x01"},
                         {"DESC.SDI", "A much longer description that would win if it were read"},
                         {"NOTES.TXT", "n"}});
  add_file_record("GAMES", "catalog only");
  // SCAN is on but missing: the extraction must not run it.
  options_record->scan_archives = 1;
  std::snprintf(options_record->scan_dir, sizeof options_record->scan_dir, "C:\\NOSCAN");

  EXPECT_EQ(catalog("GAMES.ZIP", ARCHIVE_MODE_N), 0);  // descriptions off: nothing
  EXPECT_EQ(description_of("GAMES"), "catalog only");

  options_record->extract_descriptions = 1;
  EXPECT_EQ(catalog("GAMES.ZIP", ARCHIVE_MODE_N), 0);
  EXPECT_TRUE(records().empty());
  EXPECT_EQ(description_of("GAMES"), "Space game for two. ");
  EXPECT_EQ(options_record->scan_archives, 1);
  EXPECT_EQ(status().find("SCAN not found."), std::string::npos);
  EXPECT_FALSE(in_work("FILE_ID.DIZ"));
  EXPECT_FALSE(in_work("DESC.SDI"));
}

// The description files of real archives, extracted by the helpers for ZIP and
// ARC; in mode Y the description files are members like the others.
TEST_F(ArchiveContents, DescriptionsOfRealArchives) {
  options_record->extract_descriptions = 1;
  struct Case {
    const char* fixture;
    const char* name;
    const char* base;
    const char* description;
  };
  const Case cases[] = {
      {"archives/ZN3MSGS.ZIP", "ZN3MSGS.ZIP", "ZN3MSGS",
       "This is a collection of all of the messages posted in the main area on Jay Sage's original Z-Node #3 "
       "running on an Ampro computer in Newton, Massachusetts, at the time it was taken out of service and the "
       "activity merged with the Boston Computer Society Zitel BBS (617-965-7259, 7046) "},
      {"archives/CPMREAD.ZIP", "CPMREAD.ZIP", "CPMREAD", "User configurable program to read CP/M Diskettes "},
      {"archives/QWKLAY13.ARC", "QWKLAY13.ARC", "QWKLAY13",
       "QWK File Layout 1.3 [06-Jul-92] by Patrick Lee. This is one of the most comprehensive file on the "
       "QWK-format. It covers everything from the format to implementation notes. See related file QWKP*.ZIP for "
       "a list of current QWK-format products & author contact info. This version details changed to the QWK "
       "format made by Qmail door. "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(c.name, read_file(fixture(c.fixture)));
    add_file_record(c.base, "catalog only");
    clear_records();
    int n = catalog(c.name, ARCHIVE_MODE_Y);
    EXPECT_EQ(n, static_cast<int>(lsar_list(fixture(c.fixture)).size()));
    EXPECT_EQ(description_of(c.base), c.description);
    std::vector<std::string> names = record_names();
    EXPECT_TRUE(std::find(names.begin(), names.end(), "FILE_ID.DIZ") != names.end() ||
                std::find(names.begin(), names.end(), "DESC.SDI") != names.end());
  }
}

TEST_F(ArchiveContents, DescriptionReplacementRules) {
  options_record->extract_descriptions = 1;
  std::string long_text;
  for (int i = 0; long_text.size() < 600; ++i) long_text += "word" + std::to_string(i) + (i % 8 == 7 ? "\r\n" : " ");
  std::string exact(512, 'x');
  make_zip("LONG.ZIP", {{"FILE_ID.DIZ", long_text}});
  make_zip("EXACT.ZIP", {{"FILE_ID.DIZ", exact}});
  make_zip("SHORT.ZIP", {{"desc.sdi", "Tiny"}});
  make_zip("LOWER.ZIP", {{"file_id.diz", "Named in lower case"}});
  make_zip("NOBODY.ZIP", {{"FILE_ID.DIZ", "Nobody knows this archive"}});
  add_file_record("LONG", "catalog only");
  add_file_record("EXACT", "catalog only");
  add_file_record("SHORT", "A stored description longer than the new one");
  add_file_record("LOWER", "catalog only");

  catalog("LONG.ZIP", ARCHIVE_MODE_N);
  char cleaned[DESC_TEXT_MAX + 1];
  description_file_text(reinterpret_cast<const uint8_t*>(long_text.data()), long_text.size(), cleaned,
                        sizeof cleaned);
  EXPECT_EQ(description_of("LONG").size(), 511u);
  EXPECT_EQ(description_of("LONG"), cleaned);
  catalog("EXACT.ZIP", ARCHIVE_MODE_N);
  EXPECT_EQ(description_of("EXACT"), exact);
  // A longer stored text stays. Names in lower case are description files too.
  catalog("SHORT.ZIP", ARCHIVE_MODE_N);
  EXPECT_EQ(description_of("SHORT"), "A stored description longer than the new one");
  catalog("LOWER.ZIP", ARCHIVE_MODE_N);
  EXPECT_EQ(description_of("LOWER"), "Named in lower case");
  EXPECT_EQ(capture("ls " + shell_word(app_test::home() + "/work") + " | tr a-z A-Z").find("SDI"), std::string::npos);
  EXPECT_EQ(capture("ls " + shell_word(app_test::home() + "/work") + " | tr a-z A-Z").find("DIZ"), std::string::npos);
  // An archive the file table does not know gains no record.
  catalog("NOBODY.ZIP", ARCHIVE_MODE_N);
  EXPECT_EQ(description_of("NOBODY"), "(none)");
  EXPECT_EQ(tables_record_count(file_db), 4);
}

// A description file the archiver cannot extract changes nothing, even with a
// file of that name left in the work directory from before.
TEST_F(ArchiveContents, FailedExtractionLeavesTheFileTable) {
  options_record->extract_descriptions = 1;
  make_zip("BAD.ZIP", {{"FILE_ID.DIZ", std::string(200, 'q')}});
  // A compression method no unzip knows, in the local and the central header.
  std::string zip = read_file(floppy() + "/BAD.ZIP");
  set16(&zip, 8, 99);
  const size_t central = zip.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  set16(&zip, central + 10, 99);
  put("BAD.ZIP", zip);
  write_file(app_test::home() + "/work/FILE_ID.DIZ", "A stale description from an earlier run");
  add_file_record("BAD", "catalog only");
  catalog("BAD.ZIP", ARCHIVE_MODE_N);
  EXPECT_EQ(description_of("BAD"), "catalog only");
}

TEST_F(ArchiveContents, DescriptionFileText) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"One\r\ntwo\r\n", "One two "},
      {"Lone\nline feeds\rand CRs", "Loneline feedsand CRs"},  // dropped, not blanks
      {std::string("Up to\0the NUL", 13), "Up to"},
      {std::string(512, 'a'), std::string(512, 'a')},
      {std::string(513, 'a'), std::string(511, 'a')},
      {std::string(1000, 'a') + "\r\n", std::string(511, 'a')},
      {std::string(511, 'a') + "\r\n", std::string(511, 'a') + " "},
      {" L*ead  spaces!!!", "ead spaces"},
  };
  for (const Case& c : cases) {
    char out[DESC_TEXT_MAX + 1];
    size_t n = description_file_text(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), out,
                                     sizeof out);
    EXPECT_EQ(std::string(out), c.text) << c.bytes.substr(0, 20);
    EXPECT_EQ(n, c.text.size());
  }
}

// An ARC member whose CRC-16 is 9ABCh is stored as FFFF9ABCh in base 26; the same
// CRC in an LZH file as 9ABCh.
TEST_F(ArchiveContents, CrcTextsOfArcAndLzh) {
  std::string data;
  for (int v = 0; v < 65536 && data.empty(); ++v) {
    std::string two{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    if (crc16(two) == 0x9ABC) data = two;
  }
  ASSERT_EQ(data.size(), 2u);
  write_file(src_ + "/TWO.BIN", data);
  ASSERT_EQ(std::system(("cd " + shell_word(src_) + " && arc a TWO.ARC TWO.BIN >/dev/null").c_str()), 0);
  put("TWO.ARC", read_file(src_ + "/TWO.ARC"));
  ASSERT_EQ(lsar_list(src_ + "/TWO.ARC").at(0).crc, 0x9ABCu);
  put("TWO.LZH", lzh_archive({lzh(0, "TWO.BIN", data, dos_date(1992, 7, 30), 0)}));
  ASSERT_EQ(lsar_list(floppy() + "/TWO.LZH").at(0).crc, 0x9ABCu);

  EXPECT_EQ(catalog("TWO.ARC", ARCHIVE_MODE_Y), 1);
  EXPECT_EQ(catalog("TWO.LZH", ARCHIVE_MODE_Y), 1);
  std::vector<Record> got = records();
  ASSERT_EQ(got.size(), 2u);
  if (got[0].extension != "6") std::swap(got[0], got[1]);
  EXPECT_EQ(got[0].extension, "6");
  EXPECT_EQ(got[0].crc, crc_of(0xFFFF9ABCu));
  EXPECT_EQ(got[1].extension, "4");
  EXPECT_EQ(got[1].crc, crc_of(0x9ABCu));
  EXPECT_EQ(got[1].stamp, (FileStamp{30, 0, 7, 12, 0, 2}));
}

TEST_F(ArchiveContents, PromptChoosesTheModeForOneArchive) {
  make_zip("ASK.ZIP", {{"README.TXT", "r"}, {"GAME.EXE", "g"}, {"FILE_ID.DIZ", "Asked about it"}});
  add_file_record("ASK", "catalog only");
  struct Case {
    const char* keys;
    bool descriptions;
    std::vector<std::string> taken;
    const char* description;
  };
  // Line 1 skips the archive without descriptions and reads only its description
  // file with them; line 2 takes everything; line 3 the customised members.
  const std::vector<std::string> all = {"README.TXT", "GAME.EXE", "FILE_ID.DIZ"};
  const Case cases[] = {
      {"N", false, {}, "catalog only"},
      {"n", true, {}, "Asked about it"},
      {"Esc", true, {}, "Asked about it"},
      {"Home", false, {}, "catalog only"},
      {"Enter", false, {}, "catalog only"},
      {"Y", false, all, "catalog only"},
      {"y", true, all, "Asked about it"},
      {"Down Enter", false, all, "catalog only"},
      {"O", false, {"GAME.EXE"}, "catalog only"},
      {"o", false, {"GAME.EXE"}, "catalog only"},
      {"End", false, {"GAME.EXE"}, "catalog only"},
      {"Down Down Down Enter", false, {"GAME.EXE"}, "catalog only"},   // no wrap at the bottom
      {"Up Down Up Up Enter", false, {}, "catalog only"},               // nor at the top
      {"x Tab Space Down Down Up Enter", false, all, "catalog only"},   // other keys do nothing
      {"Click(14,40)", false, all, "catalog only"},
      {"Click(15,33)", false, {"GAME.EXE"}, "catalog only"},
      {"Click(13,60)", false, {}, "catalog only"},
      {"Click(16,40) Click(12,40) RightClick(14,40)", false, {}, "catalog only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    clear_records();
    FileRecord rec;
    ASSERT_EQ(file_record_find("ASK", &rec), 1);
    file_record_replace_description(rec, "catalog only");
    options_record->extract_descriptions = c.descriptions;
    app_test::start_keys(c.keys, true);
    app_test::WaitLog log;
    log.install();
    int n = catalog("ASK.ZIP", ARCHIVE_MODE_P);
    kb_set_wait_hook(nullptr, nullptr);
    EXPECT_FALSE(app_test::script_exhausted());
    EXPECT_EQ(record_names(), sorted(c.taken));
    EXPECT_EQ(n, static_cast<int>(c.taken.size()));
    EXPECT_EQ(description_of("ASK"), c.description);
    ASSERT_FALSE(log.screens.empty());
    const std::string& first = log.screens.front();
    EXPECT_NE(first.find("A:\\ASK.ZIP"), std::string::npos);
    EXPECT_NE(first.find("No skip this archive"), std::string::npos);
    EXPECT_NE(first.find("Yes catalog archive contents"), std::string::npos);
    EXPECT_NE(first.find("Only customized contents"), std::string::npos);
    EXPECT_EQ(app_test::screen_text().find("No skip this archive"), std::string::npos);  // closed again
  }
}

// The cells of the prompt box at each key wait.
struct BoxCells {
  std::vector<std::vector<ScrCell>> rows;  // screen rows 12 to 17, columns 31 to 62
};
void keep_box(void* self) {
  std::vector<ScrCell> cells;
  for (int r = 12; r <= 17; ++r)
    for (int c = 31; c <= 62; ++c) cells.push_back(scr_get_cell(r, c));
  static_cast<BoxCells*>(self)->rows.push_back(cells);
}
ScrCell cell(const std::vector<ScrCell>& box, int row, int col) { return box[(row - 12) * 32 + (col - 31)]; }

TEST_F(ArchiveContents, PromptBoxLayout) {
  app_test::start_keys("Down Y");
  BoxCells seen;
  kb_set_wait_hook(keep_box, &seen);
  EXPECT_EQ(ask_archive_mode("A:\\GAMES\\ASK.ZIP"), 2);
  kb_set_wait_hook(nullptr, nullptr);
  ASSERT_EQ(seen.rows.size(), 2u);
  const auto& first = seen.rows[0];
  auto text = [&](int row, int col, int len) {
    std::string t;
    for (int i = 0; i < len; ++i) t += static_cast<char>(cell(first, row, col + i).ch);
    return t;
  };
  // The frame on rows 12 and 17, the path in the top line, the lines from row 13.
  EXPECT_EQ(text(12, 39, 16), "A:\\GAMES\\ASK.ZIP");
  EXPECT_EQ(text(13, 33, 20), "No skip this archive");
  EXPECT_EQ(text(14, 33, 28), "Yes catalog archive contents");
  EXPECT_EQ(text(15, 33, 24), "Only customized contents");
  EXPECT_NE(cell(first, 17, 40).ch, ' ');
  // Key letters in the highlight colour; the bar on line 1, then on line 2.
  for (int row : {13, 14, 15}) EXPECT_EQ(cell(first, row, 33).attr, setup_record.prompt_hot_colour);
  EXPECT_EQ(cell(first, 13, 40).attr, setup_record.prompt_bar_colour);
  EXPECT_EQ(cell(first, 14, 40).attr, setup_record.prompt_text_colour);
  EXPECT_EQ(cell(seen.rows[1], 13, 40).attr, setup_record.prompt_text_colour);
  EXPECT_EQ(cell(seen.rows[1], 14, 40).attr, setup_record.prompt_bar_colour);
}

TEST_F(ArchiveContents, ProgressLines) {
  make_zip("SHOW.ZIP", {{"README.TXT", "r"}, {"game.exe", "g"}});
  catalog("SHOW.ZIP", ARCHIVE_MODE_C);
  const std::vector<std::pair<int, std::string>> expected = {
      {PROGRESS_FILENAME, "A:\\SHOW.ZIP"}, {PROGRESS_CONTENT, ""}, {PROGRESS_CONTENT, "game.exe"}};
  EXPECT_EQ(g_progress, expected);
  EXPECT_EQ(record_names(), std::vector<std::string>{"GAME.EXE"});
}

// Broken archives give what can be read of them, other files nothing.
TEST_F(ArchiveContents, BrokenArchivesAndOtherFiles) {
  put("LADDER.ARC", read_file(fixture("archives/LADDER.ARK")));
  EXPECT_EQ(catalog("LADDER.ARC", ARCHIVE_MODE_Y), 0);
  put("ZMP-SRC.LZH", read_file(fixture("archives/ZMP-SRC.LZH")));
  EXPECT_EQ(catalog("ZMP-SRC.LZH", ARCHIVE_MODE_Y), 42);
  // Cut inside the second member's data: its header is read, the third is not.
  put("HALF.ZIP", read_file(fixture("archives/ZN3MSGS.ZIP")).substr(0, 7000));
  EXPECT_EQ(catalog("HALF.ZIP", ARCHIVE_MODE_Y), 2);
  put("NOISE.ARJ", std::string(5000, '\x60'));
  EXPECT_EQ(catalog("NOISE.ARJ", ARCHIVE_MODE_Y), 0);
  EXPECT_EQ(catalog("MISSING.ZIP", ARCHIVE_MODE_Y), 0);

  clear_records();
  g_progress.clear();
  put("BOOT.GIF", read_file(fixture("archives/BOOTDISK.ZIP")));
  put("BOOT", read_file(fixture("archives/BOOTDISK.ZIP")));
  for (const char* name : {"BOOT.GIF", "BOOT", "BOOT.ZOO"}) EXPECT_EQ(catalog(name, ARCHIVE_MODE_Y), 0);
  EXPECT_TRUE(g_progress.empty());
  // After a critical error nothing more is read.
  put("BOOT.ZIP", read_file(fixture("archives/BOOTDISK.ZIP")));
  critical_error = CRITICAL_CANCELLED;
  EXPECT_EQ(catalog("BOOT.ZIP", ARCHIVE_MODE_Y), 0);
  critical_error = 0;
  EXPECT_EQ(catalog("BOOT.ZIP", ARCHIVE_MODE_Y), 1);
}

}  // namespace
