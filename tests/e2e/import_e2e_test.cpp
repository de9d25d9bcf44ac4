// Whole-program runs of the /i and /u batch jobs on real lists from the fixtures,
// checked through their exit codes, the activity log and the file table on disk.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "engine/db.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "tables/tables.h"
#include "tables/values.h"
#include "tests/e2e/program_run.h"

namespace {

const std::string kBin = QUARN_BIN_DIR;
const std::string kLists = std::string(QUARN_SOURCE_DIR) + "/tests/fixtures/lists/pcboard/";

class ImportRun : public ::testing::Test {
 protected:
  void SetUp() override {
    home = make_temp_dir("import-e2e");
    ASSERT_EQ(run_program(kBin + "/quarn-setup", {"init", home}, home, {}, "").status, 0);
    for (const char* f : {"DIR5", "DIR10"}) write_file(home + "/lists/" + f, read_file(kLists + f));
  }
  void TearDown() override { remove_tree(home); }

  ProgramResult quarn(const std::vector<std::string>& args) {
    return run_program(kBin + "/quarn", args, home, {"PROMPT=$p$g", "QUARN_SOUND=off"}, "Esc");
  }
  std::string log() { return read_file(home + "/work/QUARN.USE"); }

  // Records of the file table, and the stamp and set of one name (through the engine).
  long records(const char* name = nullptr, FileStamp* stamp = nullptr, uint16_t* set = nullptr) {
    DriveTable t;
    drives_default(home, &t);
    EXPECT_EQ(dos_install_drives(t), 0);
    // The file table's index pages are 2048 bytes.
    EXPECT_EQ(db_init(8, 2048), 1);
    Database* db = db_open("C:\\DATA\\QUFILES");
    EXPECT_NE(db, nullptr);
    if (!db) return -1;
    long n = tables_record_count(db);
    if (name) {
      DbIndex* ix = db_index(db, "bbsfiles");
      const char* key[2] = {name, nullptr};
      char buf[4096];
      const char* f[5] = {};
      if (ix && db_find(db, ix, key) == 2 && db_read(db, ix, f, buf, sizeof buf) == 1) {
        stamp_unpack(f[2], stamp);
        unpack_source_set(f[3], set);
      } else {
        n = -2;
      }
    }
    db_shutdown();
    return n;
  }

  std::string home;
};

TEST_F(ImportRun, ListImportedTwiceAddsOnceAndCountsUnchanged) {
  ProgramResult r = quarn({"/i", "DIR5", "homebbs"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(log().find("Importing C:\\LISTS\\DIR5 to HOMEBBS"), std::string::npos);
  EXPECT_NE(log().find("\x10\x10 Added    35 Modified     0 Unchanged     0 Skipped     0"), std::string::npos)
      << log();
  EXPECT_EQ(records(), 35);

  r = quarn({"-i", "C:\\LISTS\\DIR5", "HOMEBBS"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(log().find("Added     0 Modified     0 Unchanged    35 Skipped     0"), std::string::npos) << log();
  EXPECT_EQ(records(), 35);

  r = quarn({"-i", "DIR10", "SHAREBBS", "15"});
  ASSERT_EQ(r.status, 0) << r.out;
  FileStamp stamp{};
  uint16_t set = 0;
  ASSERT_GT(records("MYZ80111", &stamp, &set), 35);
  EXPECT_EQ(stamp.conference, 15);
  EXPECT_EQ(stamp.ext_code, EXT_ZIP);
  EXPECT_EQ(stamp.size, 105339u);
  EXPECT_EQ(set, source_bit(2));

  // The database tool sees the same: a sound file table, the record decoded.
  ProgramResult check = run_program(kBin + "/quarn-db", {"check", "data/QUFILES"}, home, {}, "");
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  ProgramResult dump = run_program(kBin + "/quarn-db", {"dump", "data/QUFILES", "bbsfiles"}, home, {}, "");
  ASSERT_EQ(dump.status, 0) << dump.err;
  EXPECT_NE(dump.out.find("filename         \"MYZ80111\"\n"
                          "  Version 1.0 ID   date 1993-05-22, extension ZIP (code 1), conference 15, size 105339\n"
                          "  bbs              sources 2 (0x0100)"),
            std::string::npos)
      << dump.out;
}

// A real list that the columns cannot read (dates before sizes, month names,
// "MISSING" for size and date, entries without dates): the batch job imports it
// for a source of list type AUT through the further readers.
TEST_F(ImportRun, ListWithDatesBeforeSizesIsImported) {
  write_file(home + "/lists/LIBERTY.TXT",
             read_file(std::string(QUARN_SOURCE_DIR) + "/tests/fixtures/lists/convert/liberty.txt"));
  ProgramResult r = quarn({"/i", "LIBERTY.TXT", "AUTOLIST"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(log().find("\x10\x10 87 entries read: date before size 71, size without date 14, "
                       "placeholder for size or date 2"),
            std::string::npos)
      << log();
  // Four names stand twice; three second descriptions are longer and are taken.
  EXPECT_NE(log().find("\x10\x10 Added    83 Modified     3 Unchanged     1 Skipped     0"), std::string::npos)
      << log();
  EXPECT_EQ(records(), 83);
  FileStamp stamp{};
  uint16_t set = 0;
  ASSERT_EQ(records("BRAINWSH", &stamp, &set), 83);  // "BRAINWSH.ARC  9 Jun 88    23552"
  EXPECT_EQ(stamp, (FileStamp{9, EXT_ARC, 6, 8, 0, 23552}));
  EXPECT_EQ(set, source_bit(4));
  ASSERT_EQ(records("SHAW.487", &stamp, &set), 83);  // "MISSING": size 0, month 00
  EXPECT_EQ(stamp.size, 0u);
  EXPECT_EQ(stamp.month, 0);
}

TEST_F(ImportRun, ListJobExitCodes) {
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  const Case cases[] = {
      {{"-i", "DIR5"}, 39},
      {{"-i", "DIR5", "HOMEBBS", "0"}, 72},
      {{"-i", "DIR5", "HOMEBBS", "16"}, 72},
      {{"-i", "C:\\LISTS\\", "HOMEBBS"}, 32},
      {{"-i", "DIR5", "NOSUCHBBS"}, 38},
      {{"-i", "NOSUCH.LST", "HOMEBBS"}, 37},
  };
  for (const Case& c : cases) EXPECT_EQ(quarn(c.args).status, c.code) << c.args[1] << " " << c.args.size();
  EXPECT_NE(log().find("C:\\LISTS\\NOSUCH.LST not found"), std::string::npos);
}

TEST_F(ImportRun, PacketJobUnpacksImportsAndCleansUp) {
  const std::string scratch = home + "/scratch";
  ASSERT_EQ(mkdir(scratch.c_str(), 0755), 0);
  write_file(scratch + "/NEWFILES.DAT", read_file(kLists + "DIR10"));
  write_file(scratch + "/MESSAGES.DAT", "mail\r\n");
  auto zip = [&](const std::string& packet, const std::vector<std::string>& members) {
    std::vector<std::string> args = {"-q", home + "/qwk/" + packet};
    args.insert(args.end(), members.begin(), members.end());
    ASSERT_EQ(run_program("/usr/bin/zip", args, scratch, {}, "").status, 0);
  };
  zip("HOMEBBS.QWK", {"MESSAGES.DAT", "NEWFILES.DAT"});
  zip("CDROM.QWK", {"MESSAGES.DAT"});
  write_file(home + "/qwk/SHAREBBS.QWK", std::string(200, 'x'));

  ProgramResult r = quarn({"/u", "homebbs"});
  ASSERT_EQ(r.status, 0) << r.out << log();
  EXPECT_NE(log().find("Unzipping from C:\\QWK\\HOMEBBS.QWK"), std::string::npos) << log();
  EXPECT_FALSE(file_exists(home + "/work/NEWFILES.DAT"));
  FileStamp stamp{};
  uint16_t set = 0;
  EXPECT_GT(records("MYZ80111", &stamp, &set), 0);
  EXPECT_EQ(set, source_bit(1));

  r = quarn({"-u", "CDROM"});
  EXPECT_EQ(r.status, 31);
  EXPECT_NE(r.out.find("QWK package does not contain a NEWFILES.DAT file"), std::string::npos) << r.out;
  r = quarn({"-u", "SHAREBBS"});
  EXPECT_EQ(r.status, 71);
  EXPECT_NE(log().find("Error in QWK package"), std::string::npos);
  EXPECT_EQ(quarn({"-u", "NOPACKET"}).status, 23);
  EXPECT_EQ(quarn({"-u", "HOMEBBS", "X"}).status, 22);
}

// A board's list of `count` entries made from `seed`: names of four to eight
// letters and digits, sizes, dates and descriptions of a few
// words, some with continuation lines. `longer` gives every description two more
// words and a later date, so that an import of it over the first one rewrites
// records (moving some, which frees their blocks) as well as adding new ones.
std::string board_list(uint64_t seed, int count, int skip, bool longer) {
  uint64_t x = seed;
  auto next = [&](uint64_t n) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x % n;
  };
  static const char* const kWords[] = {"utility", "for", "the", "PC", "with", "source", "game", "DOS",
                                       "viewer", "editor", "VGA", "mouse", "driver", "new", "version"};
  static const char* const kExt[] = {"ZIP", "ARJ", "EXE", "LZH", "TXT", "GIF", "LST"};
  std::string out = "Name           Size      Date    Description\r\n============ ========  ========  =====\r\n";
  for (int i = 0; i < skip + count; ++i) {
    std::string stem(1, static_cast<char>('A' + next(26)));
    for (int n = 3 + static_cast<int>(next(5)); n > 0; --n) stem += "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[next(36)];
    std::string name = stem + "." + kExt[next(7)];
    std::string desc;
    for (int n = 2 + static_cast<int>(next(5)); n > 0; --n) desc += std::string(desc.empty() ? "" : " ") + kWords[next(15)];
    if (longer) desc += " and more docs";
    int extra = static_cast<int>(next(4)) == 0 ? 1 + static_cast<int>(next(3)) : 0;
    unsigned size = static_cast<unsigned>(1000 + next(900000)), month = static_cast<unsigned>(1 + next(12)),
             day = static_cast<unsigned>(1 + next(28)), year = static_cast<unsigned>(90 + next(4));
    if (i < skip) continue;
    char line[160];
    std::snprintf(line, sizeof line, "%-12s  %7u  %02u-%02u-%02u  %s\r\n", name.c_str(), size, month, day,
                  longer ? 95 : year, desc.c_str());
    out += line;
    for (int e = 0; e < extra; ++e) out += std::string(31, ' ') + "| more words for the line " + std::to_string(e) + "\r\n";
  }
  return out;
}

// Two imports of generated lists, the second from another source over half of the
// first's names, leave the record file and the index file this program wrote when
// the digests were recorded: the bytes are a stored format that other tools read.
TEST_F(ImportRun, WholeImportsLeaveTheRecordedBytes) {
  write_file(home + "/lists/FIRST.LST", board_list(7, 6000, 0, false));
  write_file(home + "/lists/SECOND.LST", board_list(7, 4000, 3000, true));
  ProgramResult r = quarn({"/i", "FIRST.LST", "HOMEBBS"});
  ASSERT_EQ(r.status, 0) << r.out;
  r = quarn({"/i", "SECOND.LST", "SHAREBBS"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(log().find("Modified "), std::string::npos);
  ProgramResult check = run_program(kBin + "/quarn-db", {"check", "data/QUFILES"}, home, {}, "");
  EXPECT_EQ(check.status, 0) << check.out;
  auto digest = [](const std::string& bytes) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (unsigned char b : bytes) h = (h ^ b) * 0x100000001B3ull;
    return h;
  };
  uint64_t rec = digest(read_file(home + "/data/QUFILES.DB")), idx = digest(read_file(home + "/data/QUFILES.IDX"));
  EXPECT_EQ(rec, 0xf50a639da4ffe5a7u) << std::hex << "record file 0x" << rec << "\n" << log();
  EXPECT_EQ(idx, 0x87b3846f3493c843u) << std::hex << "index file 0x" << idx;
}

}  // namespace
