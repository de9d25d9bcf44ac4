// quarn-setup through the real binary: init makes a home, show and set reach every
// kind of field by name, and set changes nothing but the value it names; image
// makes blank floppy images that the outside FAT tools and the DOS layer read as
// FORMAT's.
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/core/config.h"
#include "companions/setup_editor.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_volume.h"
#include "platform/dos/drives.h"
#include "platform/kit/help_file.h"
#include "tests/e2e/program_run.h"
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

// ---- The full-screen set-up program -------------------------------------------

// Runs through the real binary with a key script, in a home made by init.
class SetupEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = make_temp_dir("setup-edit");
    ASSERT_EQ(run_program(bin_, {"init", home_}, home_, {}, "").status, 0);
    cfg_ = home_ + "/quarn.cfg";
  }
  void TearDown() override { remove_tree(home_); }
  ProgramResult edit(const std::string& keys, const std::vector<std::string>& args = {}) {
    return run_program(bin_, args, home_, {"QUARN_TERM_SIZE=80x25", "QUARN_SOUND=off", "QUARN_DRIVES="}, keys);
  }
  // The value's bytes of an image (its offset and size through the field table).
  static std::pair<size_t, size_t> span_of(const std::string& value) {
    ConfigRef ref{};
    EXPECT_EQ(config_resolve(value, &ref), CFG_OK) << value;
    return {ref.offset, ref.field->size};
  }

  const std::string bin_ = std::string(QUARN_BIN_DIR) + "/quarn-setup";
  std::string home_, cfg_;
};

// Three forms changed and saved: the changed values have their new bytes, and
// every other byte of the file (reserved bytes with a pattern in them, a string's
// bytes after its NUL, the bytes after the first 3158) is as it was. A directory
// that does not exist is made when the user says so.
TEST_F(SetupEditor, SavesOnlyTheBytesOfTheChangedValues) {
  std::string before = read_file(cfg_);
  for (const char* reserved : {"reserved_314", "reserved_1079", "reserved_1432", "reserved_6"}) {
    auto [at, n] = span_of(reserved);
    for (size_t i = 0; i < n; ++i) before[at + i] = char(0xA0 + i);
  }
  auto [list_at, list_n] = span_of("list_dir");
  before.replace(list_at + 9, 3, "XYZ");  // "C:\LISTS", NUL, then stray bytes
  before += "TAIL OF THE FILE";
  write_file(cfg_, before);

  const std::string keys =
      "d Down Down Down Down Down Down Down Down Down Down Ctrl-U \"c:\\out\" Enter \"Y\" Ctrl-Enter "
      "i Tab Tab Ctrl-U \"1991\" Ctrl-Enter "
      "o Ctrl-U \"79\" Ctrl-Enter "
      "s";
  ProgramResult r = edit(keys);
  ASSERT_EQ(r.status, 0) << r.err << r.screens.substr(r.screens.size() > 3000 ? r.screens.size() - 3000 : 0);
  EXPECT_EQ(r.out, "quarn.cfg saved: 6 bytes changed\n");
  struct stat st {};
  EXPECT_EQ(stat((home_ + "/OUT").c_str(), &st), 0);  // made as DOS names it
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  const std::string after = read_file(cfg_);
  ASSERT_EQ(after.size(), before.size());
  std::vector<std::pair<size_t, size_t>> changed = {span_of("work_dir"), span_of("exclude_year"),
                                                    span_of("backdrop_colour")};
  for (size_t i = 0; i < after.size(); ++i) {
    bool inside = false;
    for (auto [at, n] : changed) inside = inside || (i >= at && i < at + n);
    if (!inside) {
      EXPECT_EQ(after[i], before[i]) << "byte " << i;
    }
  }
  auto [work_at, work_n] = span_of("work_dir");
  EXPECT_EQ(after.substr(work_at, work_n), std::string("C:\\OUT") + std::string(work_n - 6, '\0'));
  EXPECT_EQ(uint8_t(after[span_of("exclude_year").first]), 11);
  EXPECT_EQ(uint8_t(after[span_of("backdrop_colour").first]), 79);
}

// Leaving without saving: Esc in a form takes nothing; a change left by "Exit
// without Saving" (confirmed) or by Esc on the menu answered No leaves the file as
// it was; Esc answered Yes saves.
TEST_F(SetupEditor, LeavingWithoutSavingKeepsTheFile) {
  const std::string before = read_file(cfg_);
  struct Case {
    const char* keys;
    const char* out;
    bool saved;
  } cases[] = {
      {"b \"NEWNAME\" Esc s", "quarn.cfg unchanged\n", false},
      {"b \"NEWNAME\" Ctrl-Enter x \"Y\"", "quarn.cfg unchanged: the changes were not saved\n", false},
      {"b \"NEWNAME\" Ctrl-Enter Esc \"N\"", "quarn.cfg unchanged: the changes were not saved\n", false},
      {"b \"NEWNAME\" Ctrl-Enter Esc \"Y\"", "quarn.cfg saved: 7 bytes changed\n", true},
  };
  for (const Case& c : cases) {
    write_file(cfg_, before);
    ProgramResult r = edit(c.keys);
    EXPECT_EQ(r.status, 0) << c.keys << r.err;
    EXPECT_EQ(r.out, c.out) << c.keys;
    const std::string after = read_file(cfg_);
    EXPECT_EQ(after == before, !c.saved) << c.keys;
    if (c.saved) {
      EXPECT_EQ(after.substr(span_of("source_names[0]").first, 8), std::string("NEWNAME") + '\0');
    }
  }
}

// Fields refuse what does not fit them: a colour above 255 and an unusable drive
// keep the cursor in the field with the reason on the status line; F1 shows the
// help of the field in use.
TEST_F(SetupEditor, FieldsCheckTheirValuesAndShowTheirHelp) {
  ProgramResult r = edit("o Ctrl-U \"300\" Enter dump Ctrl-U \"31\" Enter F1 dump Esc Esc s");
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> screens = split_screens(r.screens);
  ASSERT_GE(screens.size(), 2u);
  EXPECT_NE(screens[0].find("A number from 0 to 255"), std::string::npos) << screens[0];
  EXPECT_NE(screens[1].find("LIST TITLES  (list_title_colour)"), std::string::npos) << screens[1];
  EXPECT_EQ(r.out, "quarn.cfg unchanged\n");  // Esc left the form

  r = edit("d Ctrl-U \"Q:\\DATA\" Enter dump Esc s");
  screens = split_screens(r.screens);
  ASSERT_GE(screens.size(), 1u);
  EXPECT_NE(screens[0].find("Invalid destination"), std::string::npos) << screens[0];
  EXPECT_EQ(r.out, "quarn.cfg unchanged\n");
}

// A folder without quarn.cfg: the program offers a new home. Yes makes what init
// makes (the same quarn.cfg, byte for byte) and keeps a quarn.drives already there;
// No makes nothing and ends with status 3.
TEST_F(SetupEditor, OffersANewHomeWhereThereIsNone) {
  const std::string made_by_init = read_file(cfg_);
  const std::string fresh = home_ + "/fresh";
  ASSERT_EQ(mkdir(fresh.c_str(), 0755), 0);
  write_file(fresh + "/quarn.drives", "C: .\n");
  ProgramResult r = run_program(bin_, {}, fresh, {"QUARN_TERM_SIZE=80x25", "QUARN_DRIVES="}, "dump \"Y\" s");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(split_screens(r.screens).at(0).find("Make a new Quarn home here?"), std::string::npos);
  EXPECT_EQ(read_file(fresh + "/quarn.cfg"), made_by_init);
  EXPECT_EQ(read_file(fresh + "/quarn.drives"), "C: .\n");
  EXPECT_TRUE(file_exists(fresh + "/work"));

  const std::string empty = home_ + "/empty";
  ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
  r = run_program(bin_, {"edit"}, empty, {"QUARN_TERM_SIZE=80x25", "QUARN_DRIVES="}, "\"N\"");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "no quarn.cfg was made\n");
  EXPECT_FALSE(file_exists(empty + "/quarn.cfg"));
  EXPECT_FALSE(file_exists(empty + "/quarn.drives"));
}

// The forms against the field table: every value of quarn.cfg except the reserved
// bytes is on exactly one form; each field's help category is in QUSETUP.HLP under
// the field's name; fields fit their window and do not overlap; and every field's
// text, stored back unchanged, gives the same bytes.
TEST(SetupForms, EveryValueOnOneFormWithItsHelp) {
  std::set<std::string> on_forms;
  for (const SetupForm& form : setup_forms())
    for (const SetupField& f : form.fields) EXPECT_TRUE(on_forms.insert(f.value).second) << f.value << " twice";
  std::vector<ConfigRef> all;
  ASSERT_EQ(config_select("", &all), CFG_OK);
  size_t values = 0;
  for (const ConfigRef& ref : all) {
    char name[64];
    config_value_name(ref, name, sizeof name);
    if (ref.field->kind == ConfigKind::bytes) {
      EXPECT_EQ(on_forms.count(name), 0u) << name;
      continue;
    }
    ++values;
    EXPECT_EQ(on_forms.count(name), 1u) << name << " is on no form";
  }
  EXPECT_EQ(on_forms.size(), values);

  const std::string hlp = read_file(std::string(QUARN_BIN_DIR) + "/QUSETUP.HLP");
  std::vector<HelpIndexEntry> index;
  ASSERT_EQ(help_read_index(reinterpret_cast<const uint8_t*>(hlp.data()), hlp.size(), &index), HELP_OK);
  for (const SetupForm& form : setup_forms()) {
    EXPECT_NE(help_find(index, form.help, nullptr), nullptr) << form.title;
    std::vector<std::string> cells(size_t(form.rows) * 76, "");
    // Labels and texts take their cells first; a field may not cover any of them.
    auto take = [&](int row, int col, size_t len, const std::string& what) {
      ASSERT_LE(col + int(len), 76) << what;
      for (size_t c = 0; c < len; ++c) {
        std::string& cell = cells[size_t(row) * 76 + size_t(col) + c];
        EXPECT_EQ(cell, "") << form.title << ": " << what << " overlaps " << cell;
        cell = what;
      }
    };
    for (const SetupText& t : form.texts) take(t.row, t.col, t.text.size(), "text \"" + t.text + "\"");
    for (const SetupField& f : form.fields)
      if (!f.label.empty()) take(f.row, f.label_col, f.label.size(), "label \"" + f.label + "\"");
    for (const SetupField& f : form.fields) {
      const HelpIndexEntry* e = help_find(index, f.help, nullptr);
      ASSERT_NE(e, nullptr) << f.value;
      ConfigRef ref{};
      ASSERT_EQ(config_resolve(f.value, &ref), CFG_OK);
      std::string family = ref.field->member ? std::string(ref.field->name) + "." + ref.field->member : ref.field->name;
      EXPECT_EQ(std::string(e->name), family) << f.value;
      const int w = setup_field_width(f);
      EXPECT_LE(f.col + w, 76) << f.value;
      EXPECT_LT(f.row, form.rows) << f.value;
      take(f.row, f.col, size_t(w), f.value);
    }
  }

  // A new home's file: each field's text stored back gives its bytes unchanged.
  const std::string home = make_temp_dir("setup-forms");
  ASSERT_EQ(run_program(std::string(QUARN_BIN_DIR) + "/quarn-setup", {"init", home}, home, {}, "").status, 0);
  const std::string cfg = read_file(home + "/quarn.cfg");
  remove_tree(home);
  ASSERT_EQ(cfg.size(), kConfigFileSize);
  const std::vector<uint8_t> image(cfg.begin(), cfg.end());
  for (const SetupForm& form : setup_forms())
    for (const SetupField& f : form.fields) {
      std::string text = setup_field_text(image.data(), f);
      EXPECT_EQ(int(text.size()), setup_field_width(f)) << f.value;
      std::vector<uint8_t> copy = image;
      EXPECT_EQ(setup_field_store(copy.data(), f, text), CFG_OK) << f.value << " \"" << text << "\"";
      EXPECT_EQ(copy, image) << f.value << " \"" << text << "\"";
    }
}

}  // namespace
