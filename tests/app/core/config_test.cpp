// load_config through the DOS layer: where quarn.cfg is looked for, the exit codes
// of a missing, unopenable or short file, and the expanded-memory decision.
#include "app/core/config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/core/ems.h"
#include "platform/dos/dos.h"
#include "platform/dos/drives.h"
#include "platform/dos/ems_driver.h"
#include "platform/dos/machine.h"
#include "platform/kit/kit_text.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> fixture_cfg() {
  std::ifstream in(std::string(QUARN_SOURCE_DIR) + "/tests/fixtures/config/quarn.cfg",
                   std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Drive C: is the current directory (with C:\WORK for the log), Z: the program's.
class LoadConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) /
            ("config_test_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "c" / "work");
    fs::create_directories(root_ / "z");
    DriveTable table;
    table.drives[2] = {DRIVE_DIRECTORY, (root_ / "c").string()};
    table.drives[25] = {DRIVE_DIRECTORY, (root_ / "z").string()};
    table.current = 2;
    ASSERT_EQ(dos_install_drives(table), DOS_OK);
    machine_reset();
    ems_release_all();
    ems_driver_reset();
    image_ = fixture_cfg();
    ASSERT_EQ(image_.size(), kConfigFileSize);
    image_[kSetupRecordSize] = 0;  // use_ems off unless a test turns it on
  }
  void TearDown() override {
    release_config();
    ems_release_all();
    kit_set_clock(nullptr);
    fs::remove_all(root_);
  }
  void write(const fs::path& p, size_t size) {
    std::vector<uint8_t> bytes = image_;
    bytes.resize(size, 0x5A);
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  int load() { return load_config("quarn.cfg", "Z:\\QUARN.EXE"); }
  fs::path cwd_cfg() const { return root_ / "c" / "quarn.cfg"; }
  fs::path own_cfg() const { return root_ / "z" / "quarn.cfg"; }

  fs::path root_;
  std::vector<uint8_t> image_;
};

TEST_F(LoadConfig, LooksInTheCurrentDirectoryThenBesideTheProgram) {
  EXPECT_EQ(load(), CONFIG_NOT_FOUND);

  image_[0] = 'Z';  // filedb_name tells the two copies apart
  write(own_cfg(), kConfigFileSize);
  ASSERT_EQ(load(), CONFIG_LOADED);
  EXPECT_EQ(setup_record.filedb_name[0], 'Z');

  image_[0] = 'C';
  write(cwd_cfg(), kConfigFileSize);
  ASSERT_EQ(load(), CONFIG_LOADED);
  EXPECT_EQ(setup_record.filedb_name[0], 'C');

  // A quarn.cfg that exists but cannot be opened is not passed over.
  fs::remove(cwd_cfg());
  fs::create_directory(cwd_cfg());
  EXPECT_EQ(load(), CONFIG_OPEN_FAILED);
}

TEST_F(LoadConfig, FileSizes) {
  struct Case {
    size_t size;
    int rc;
  } cases[] = {
      {0, CONFIG_TOO_SHORT},
      {kSetupRecordSize - 1, CONFIG_TOO_SHORT},
      {kSetupRecordSize, CONFIG_TOO_SHORT},  // no use_ems byte
      {kSetupRecordSize + 1, CONFIG_TOO_SHORT},
      {kConfigFileSize - 1, CONFIG_TOO_SHORT},
      {kConfigFileSize, CONFIG_LOADED},
      {kConfigFileSize + 100, CONFIG_LOADED},  // extra bytes ignored
  };
  for (const Case& c : cases) {
    write(cwd_cfg(), c.size);
    EXPECT_EQ(load(), c.rc) << c.size << " bytes";
  }
  // The records hold the file's bytes exactly, reserved bytes included.
  std::vector<uint8_t> back(kConfigFileSize);
  ASSERT_NE(options_record, nullptr);
  config_serialise(setup_record, *options_record, back.data());
  EXPECT_EQ(back, image_);
  EXPECT_FALSE(ems_in_use);
  EXPECT_FALSE(ems_store_info().started);
}

// A damaged file whose strings fill their fields to the last byte still gives
// NUL-terminated strings in memory; other kinds of field keep their bytes.
TEST_F(LoadConfig, StringsEndInANulWhateverTheFileHolds) {
  const size_t names = offsetof(SetupRecord, source_names);
  std::fill(image_.begin() + names, image_.begin() + names + 15 * 9, uint8_t('N'));
  const size_t viewer = kSetupRecordSize + offsetof(OptionsRecord, viewer_name);
  std::fill(image_.begin() + viewer, image_.begin() + viewer + 13, uint8_t('V'));
  const size_t letters = offsetof(SetupRecord, source_list_options);
  image_[letters + 44] = 'Q';
  write(cwd_cfg(), kConfigFileSize);
  ASSERT_EQ(load(), CONFIG_LOADED);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(std::strlen(setup_record.source_names[i]), 8u) << i;
  EXPECT_EQ(std::strlen(options_record->viewer_name), 12u);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&setup_record)[letters + 44], 'Q');
}

// With use_ems set, the store must offer 100,000 bytes and a 65,535-byte block;
// below that the program runs from conventional memory and logs one line.
TEST_F(LoadConfig, ExpandedMemoryDecision) {
  KitDateTime t{1993, 7, 14, 9, 5, 3};
  kit_set_clock(&t);
  image_[kSetupRecordSize] = 1;
  write(cwd_cfg(), kConfigFileSize);
  // 8 driver pages: the store's table takes one, a block of 16384 - f bytes one
  // more, leaving 6 unallocated pages and a fragment of f: 98,304 + f bytes free.
  struct Case {
    uint16_t fragment;
    bool in_use;
  } cases[] = {{1695, false}, {1696, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fragment);
    release_config();
    ems_release_all();
    MachineProfile p;
    p.ems_pages = 8;
    machine_set_profile(p);
    ems_driver_reset();
    uint16_t h = 0;
    ASSERT_EQ(ems_alloc(uint16_t(16384 - c.fragment), &h), 0);
    uint32_t total = 0;
    ASSERT_EQ(ems_total_free(&total), 0);
    ASSERT_EQ(total, 98304u + c.fragment);
    fs::remove(root_ / "c" / "work" / "QUARN.USE");

    ASSERT_EQ(load(), CONFIG_LOADED);
    EXPECT_EQ(ems_in_use, c.in_use);
    ASSERT_NE(options_record, nullptr);
    EXPECT_EQ(options_record->use_ems, c.in_use ? 1 : 0);
    EXPECT_EQ(+options_record->dup_check_length, 4);
    EXPECT_STREQ(options_record->xref_dir, "C:\\ARCHIVE");
    std::string log = slurp(root_ / "c" / "work" / "QUARN.USE");
    if (c.in_use) {
      EXPECT_EQ(log, "");
    } else {
      EXPECT_EQ(log, "93-07-14 09:05:03  EMS Avail 99999 Page 65535\r\n");
      // The store the question started holds no handles afterwards.
      EXPECT_FALSE(ems_store_info().started);
    }
  }
}

TEST_F(LoadConfig, NoExpandedMemoryDriver) {
  image_[kSetupRecordSize] = 1;
  write(cwd_cfg(), kConfigFileSize);
  MachineProfile p;
  p.ems_present = false;
  machine_set_profile(p);
  ems_driver_reset();
  ASSERT_EQ(load(), CONFIG_LOADED);
  EXPECT_FALSE(ems_in_use);
  EXPECT_EQ(options_record->use_ems, 0);
  EXPECT_NE(slurp(root_ / "c" / "work" / "QUARN.USE").find("EMS Avail 0 Page 0"),
            std::string::npos);
}

}  // namespace
