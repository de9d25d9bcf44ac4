// quarn-setup through the real binary: init makes a home, show and set reach every
// kind of field by name, and set changes nothing but the value it names; image
// makes blank floppy images that the outside FAT tools and the DOS layer read as
// FORMAT's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/core/config.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_volume.h"
#include "platform/dos/drives.h"
#include "tests/platform/dos/fat_tools.h"

namespace fs = std::filesystem;

namespace {

struct ToolRun {
  int status;
  std::string out, err;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SetupTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("setup_test_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    cfg_ = (dir_ / "home" / "quarn.cfg").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs quarn-setup with the arguments as they are (no shell in between).
  ToolRun tool(std::vector<std::string> args) {
    fs::path out = dir_ / "stdout", err = dir_ / "stderr";
    std::string bin = std::string(QUARN_BIN_DIR) + "/quarn-setup";
    args.insert(args.begin(), bin);
    pid_t pid = fork();
    if (pid == 0) {
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(o, 1);
      dup2(e, 2);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(bin.c_str(), argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
  }
  ToolRun set(const std::string& field, const std::string& value) {
    return tool({"-f", cfg_, "set", field, value});
  }
  std::string show(const std::string& field) {
    ToolRun r = tool({"-f", cfg_, "show", field});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
  void init_home() {
    ToolRun r = tool({"init", (dir_ / "home").string()});
    ASSERT_EQ(r.status, 0) << r.err;
  }

  fs::path dir_;
  std::string cfg_;
};

TEST_F(SetupTool, InitMakesAHome) {
  init_home();
  EXPECT_EQ(fs::file_size(cfg_), kConfigFileSize);
  std::string drives = slurp(dir_ / "home" / "quarn.drives");
  EXPECT_NE(drives.find("\nC: .\n"), std::string::npos) << drives;
  EXPECT_NE(drives.find("\nA: floppy-a capacity=1457664 cluster=512 cmos=4\n"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(dir_ / "home" / "floppy-a"));

  // Every directory field names a folder of the home (drive C:).
  std::string all = tool({"-f", cfg_, "show"}).out;
  int dirs = 0;
  for (size_t at = 0; (at = all.find("_dir = \"C:\\", at)) != std::string::npos; ++at) {
    size_t start = at + 11, end = all.find('"', start);
    std::string rel = all.substr(start, end - start);
    for (char& c : rel) c = char(std::tolower(static_cast<unsigned char>(c == '\\' ? '/' : c)));
    EXPECT_TRUE(fs::is_directory(dir_ / "home" / rel)) << rel;
    ++dirs;
  }
  EXPECT_GE(dirs, 13);
  EXPECT_EQ(show("usage_log"), "usage_log = 'Y'\n");
  EXPECT_EQ(show("source_names[0]"), "source_names[0] = \"HOMEBBS\"\n");
  EXPECT_EQ(show("dup_check_length"), "dup_check_length = 4\n");

  // A second init does not overwrite the home without --force.
  std::string before = slurp(cfg_);
  set("work_dir", "C:\\OUT");
  EXPECT_EQ(tool({"init", (dir_ / "home").string()}).status, 3);
  EXPECT_EQ(show("work_dir"), "work_dir = \"C:\\OUT\"\n");
  EXPECT_EQ(tool({"init", (dir_ / "home").string(), "--force"}).status, 0);
  EXPECT_EQ(slurp(cfg_), before);
}

// Each kind of field set through the binary reads back through show, and the
// file differs from the one before only in that value's bytes.
TEST_F(SetupTool, SetEveryKindChangesOnlyThatValue) {
  init_home();
  // Make the reserved bytes non-zero first, so that keeping them is visible.
  ASSERT_EQ(set("reserved_314", "de ad be ef").status, 0);
  struct Case {
    const char* field;
    const char* value;
    const char* shown;
  } cases[] = {
      {"menu_text_colour", "0x1e", "30"},
      {"modem_cps", "65535", "65535"},
      {"usage_log", "N", "'N'"},
      {"floppy_drive", "\\x00", "'\\x00'"},
      {"work_dir", "C:\\QUARN\\OUT", "\"C:\\QUARN\\OUT\""},
      {"reader_dir", "\"C:\\x\"", "\"C:\\\\x\""},
      {"source_names[3]", "MY BBS", "\"MY BBS\""},
      {"keyword_pairs[4][1]", "ADULT", "\"ADULT\""},
      {"source_list_options[2]", "C2\\x01", "\"C2\\x01\""},
      {"shell_entries[2].program", "C:\\BIN\\ED.EXE", "\"C:\\BIN\\ED.EXE\""},
      {"shell_entries[8].swap_memory", "N", "'N'"},
      {"conference_names[15]", "ccccccccccccccc", nullptr},
      {"reserved_1079", "01 02 03 04 05", "01 02 03 04 05"},
      {"analyze_templates[3]", "copy \x81 \"~fn\"", "\"copy \\x81 \\\"~fn\\\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    ConfigRef ref{};
    ASSERT_EQ(config_resolve(c.field, &ref), CFG_OK);
    std::string before = slurp(cfg_);
    ToolRun r = set(c.field, c.value);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string after = slurp(cfg_);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
      if (i < ref.offset || i >= size_t(ref.offset) + ref.field->size) {
        ASSERT_EQ(after[i], before[i]) << "byte " << i << " changed";
      }
    }
    std::string shown = c.shown ? c.shown : "\"" + std::string(c.value) + "\"";
    EXPECT_EQ(show(c.field), std::string(c.field) + " = " + shown + "\n");
  }
  EXPECT_EQ(show("reserved_314").substr(0, 29), "reserved_314 = de ad be ef 00");
  // Whole arrays and entries show by member and index.
  std::string entry = show("shell_entries[2]");
  EXPECT_NE(entry.find("shell_entries[2].program = \"C:\\BIN\\ED.EXE\"\n"), std::string::npos);
  EXPECT_NE(entry.find("shell_entries[2].swap_memory = 'Y'\n"), std::string::npos);
}

// Every floppy size as FORMAT lays it out, judged by fsck.fat, minfo, mlabel
// and mdir, and read by the DOS layer as a drive.
TEST_F(SetupTool, ImageMakesBlankFloppiesOfEverySize) {
  if (!fat_tools_present()) GTEST_SKIP() << "dosfstools and mtools are not installed";
  struct Case {
    const char* size;
    unsigned sectors, per_cluster, root, fat_sectors, media, clusters;
  } cases[] = {
      {"160K", 320, 1, 64, 1, 0xFE, 313},     {"180K", 360, 1, 64, 2, 0xFC, 351},
      {"320K", 640, 2, 112, 1, 0xFF, 315},    {"360K", 720, 2, 112, 2, 0xFD, 354},
      {"720K", 1440, 2, 112, 3, 0xF9, 713},   {"1.2M", 2400, 1, 224, 7, 0xF9, 2371},
      {"1.44m", 2880, 1, 224, 9, 0xF0, 2847}, {"2.88M", 5760, 2, 240, 9, 0xF0, 2863},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::string img = (dir_ / (std::string(c.size) + ".img")).string();
    ToolRun r = tool({"image", img, c.size, "Box 7", "1994-0714"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::file_size(img), c.sectors * 512u);
    EXPECT_EQ(fat_fsck(img), "");
    EXPECT_EQ(fat_label(img), "BOX 7");
    std::string info;
    ASSERT_EQ(fat_run({"minfo", "-i", img, "::"}, &info), 0);
    char media[40];
    std::snprintf(media, sizeof media, "media descriptor byte: 0x%x", c.media);
    for (const std::string& line :
         {std::string(media), "sectors per fat: " + std::to_string(c.fat_sectors),
          "max available root directory slots: " + std::to_string(c.root),
          "cluster size: " + std::to_string(c.per_cluster) + " sectors", std::string("serial number: 19940714"),
          std::string("disk type=\"FAT12   \""), std::string("disk label=\"BOX 7      \"")}) {
      EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
    }
    DriveTable t;
    char err[200];
    ASSERT_EQ(drives_parse("A: " + img + " image\n", '\n', "/", &t, err, sizeof err), 0) << err;
    ASSERT_EQ(dos_install_drives(t), DOS_OK);
    DosFreeSpace space{};
    ASSERT_EQ(dos_get_free_space(1, &space), DOS_OK);
    EXPECT_EQ(space.total_clusters, c.clusters);
    EXPECT_EQ(space.free_clusters, c.clusters);
    DosMediaInfo media_info{};
    ASSERT_EQ(dos_get_media_info(1, &media_info), DOS_OK);
    EXPECT_EQ(media_info.serial, 0x19940714u);
  }
  // Without a serial number, one made from the clock; without a label, none.
  std::string plain = (dir_ / "plain.img").string();
  ToolRun r = tool({"image", plain, "720K"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("serial number "), std::string::npos) << r.out;
  EXPECT_EQ(fat_label(plain), "");
  EXPECT_EQ(fat_fsck(plain), "");
}

TEST_F(SetupTool, ImageRefusesWhatCannotBe) {
  std::string img = (dir_ / "disk.img").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"image", img, "1.7M"}, 2, "no floppy size"},
      {{"image", img, "720K", "TWELVE CHARS"}, 2, "cannot be a label"},
      {{"image", img, "720K", "A*B"}, 2, "cannot be a label"},
      {{"image", img, "720K", "OK", "12345678X"}, 2, "no serial number"},
      {{"image", img, "720K", "OK", "12-345678"}, 2, "no serial number"},
      {{"image", img}, 1, "usage"},
  };
  for (const Case& c : cases) {
    ToolRun r = tool(c.args);
    EXPECT_EQ(r.status, c.status) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(img));
  }
  ASSERT_EQ(tool({"image", img, "360K", "FIRST"}).status, 0);
  std::string first = slurp(img);
  EXPECT_EQ(tool({"image", img, "720K", "SECOND"}).status, 3);  // exists
  EXPECT_EQ(slurp(img), first);
  EXPECT_EQ(tool({"--force", "image", img, "720K", "SECOND"}).status, 0);
  EXPECT_EQ(fs::file_size(img), 737280u);
}

TEST_F(SetupTool, ErrorsExitNonZeroAndLeaveTheFile) {
  init_home();
  struct Case {
    const char* field;
    const char* value;
    const char* says;
  } cases[] = {
      {"no_such_field", "1", "unknown field"},
      {"source_names[15]", "X", "bad or missing index"},
      {"source_names", "X", "more than one value"},
      {"shell_entries[1].colour", "X", "unknown field"},
      {"menu_text_colour", "256", "out of range"},
      {"exclude_month", "13", "out of range"},
      {"modem_cps", "fast", "not a valid value"},
      {"work_dir", "C:\\A_PATH_THAT_IS_FAR_TOO_LONG_X", "at most 30 characters"},
      {"usage_log", "NO", "one character"},
      {"reserved_1432", "01 02", "holds 1 byte"},
  };
  std::string before = slurp(cfg_);
  for (const Case& c : cases) {
    ToolRun r = set(c.field, c.value);
    EXPECT_EQ(r.status, 2) << c.field;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.field << ": " << r.err;
  }
  EXPECT_EQ(tool({"-f", cfg_, "show", "no_such_field"}).status, 2);
  EXPECT_EQ(slurp(cfg_), before);

  // File errors: missing, one byte short; bytes after the records are kept.
  EXPECT_EQ(tool({"-f", (dir_ / "missing.cfg").string(), "show"}).status, 3);
  std::string shortfile = (dir_ / "short.cfg").string();
  std::ofstream(shortfile, std::ios::binary) << before.substr(0, kConfigFileSize - 1);
  EXPECT_EQ(tool({"-f", shortfile, "set", "usage_log", "N"}).status, 3);
  EXPECT_EQ(slurp(shortfile).size(), kConfigFileSize - 1);
  std::ofstream(cfg_, std::ios::binary | std::ios::app) << "TAIL";
  ASSERT_EQ(set("usage_log", "N").status, 0);
  EXPECT_EQ(slurp(cfg_).substr(kConfigFileSize), "TAIL");

  EXPECT_EQ(tool({"-f", cfg_, "set", "usage_log"}).status, 1);
  EXPECT_EQ(tool({"frobnicate"}).status, 1);
}

}  // namespace
