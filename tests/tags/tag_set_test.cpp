// The tag set in the program's own tag table (a home loaded from quarn.cfg, the
// headless kit for the status line and the error signal).
#include "tags/tag_set.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/core/config.h"
#include "app/core/runstate.h"
#include "app/core/status.h"
#include "platform/dos/machine.h"
#include "tests/app/app_harness.h"

namespace {

class TagSet : public ::testing::Test {
 protected:
  void SetUp() override {
    app_test::make_home();
    app_test::start_keys("");
    clear_tags();
    machine_clear_tone_log();
    set_tag_limit_handler(on_limit);
    limit_calls = 0;
    refused_calls = 0;
  }
  void TearDown() override {
    set_tag_limit_handler(nullptr);
    clear_tags();
    app_test::drop_home();
  }
  static void on_limit(bool refused) {
    ++limit_calls;
    if (refused) ++refused_calls;
  }
  int add(std::string name) {
    char buf[TAG_SLOT_SIZE + 8];
    std::snprintf(buf, sizeof buf, "%s", name.c_str());
    return add_tag(buf, sizeof buf);
  }
  int find(std::string name) {
    char buf[TAG_SLOT_SIZE + 8];
    std::snprintf(buf, sizeof buf, "%s", name.c_str());
    return find_tag(buf, sizeof buf);
  }
  int remove(std::string name) {
    char buf[TAG_SLOT_SIZE + 8];
    std::snprintf(buf, sizeof buf, "%s", name.c_str());
    return remove_tag(buf, sizeof buf);
  }
  static int limit_calls, refused_calls;
};
int TagSet::limit_calls = 0;
int TagSet::refused_calls = 0;

TEST_F(TagSet, NamesAreNormalisedAsStoredNames) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"pkz204g.exe", "PKZ204G"}, {"PKZ204G", "PKZ204G"}, {"readme.1st", "README.1ST"},
      {"game.zip", "GAME"},       {"foo.zipx", "FOO.ZIPX"},
  };
  for (const Case& c : cases) {
    char buf[TAG_SLOT_SIZE];
    std::snprintf(buf, sizeof buf, "%s", c.in);
    normalize_tag_name(buf, sizeof buf);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
}

TEST_F(TagSet, AddFindRemove) {
  EXPECT_EQ(find("A.ZIP"), 0);  // empty set
  EXPECT_EQ(add("PKZ204G.EXE"), 1);
  EXPECT_EQ(add("pkz204g"), 1);  // the same tag: stored once
  EXPECT_EQ(tag_count, 1);
  EXPECT_EQ(add("B.ARJ"), 2);
  EXPECT_EQ(add("C.1ST"), 3);
  EXPECT_EQ(find("b.arj"), 2);
  EXPECT_EQ(find("NOSUCH"), -1);

  // Removing the first of three moves the third into its slot.
  EXPECT_EQ(remove("PKZ204G.EXE"), 1);
  EXPECT_EQ(tag_count, 2);
  EXPECT_STREQ(tag_name(0), "C.1ST");
  EXPECT_STREQ(tag_name(1), "B");
  EXPECT_EQ(tag_name(2), nullptr);
  // A name not tagged changes nothing; the last slot goes without a move.
  EXPECT_EQ(remove("NOSUCH"), -1);
  EXPECT_EQ(tag_count, 2);
  EXPECT_EQ(remove("B.ARJ"), 2);
  EXPECT_STREQ(tag_name(0), "C.1ST");
  EXPECT_EQ(remove("C.1ST"), 1);
  EXPECT_EQ(remove("C.1ST"), 0);  // empty again
}

TEST_F(TagSet, LimitOfThreeHundred) {
  for (int i = 0; i < TAG_LIMIT; ++i) {
    ASSERT_EQ(tags_full(), 0);
    ASSERT_EQ(add("F" + std::to_string(i) + ".ZIP"), i + 1);
  }
  EXPECT_NE(tags_full(), 0);
  EXPECT_EQ(limit_calls, 1);  // the search is told when the set becomes full
  EXPECT_EQ(refused_calls, 0);
  EXPECT_EQ(add("F0.ZIP"), 1);  // already there: no signal
  machine_clear_tone_log();
  EXPECT_EQ(add("ONEMORE.ZIP"), 0);
  EXPECT_EQ(tag_count, TAG_LIMIT);
  EXPECT_EQ(refused_calls, 1);
  EXPECT_EQ(find("ONEMORE.ZIP"), -1);
  MachineTone tones[4];
  ASSERT_EQ(machine_tone_log(tones, 4), 2u);  // the error signal
  EXPECT_EQ(tones[0].divisor, 1208);
  EXPECT_EQ(tones[1].divisor, 1611);
  // One removed: there is room again.
  EXPECT_EQ(remove("F7.ZIP"), 8);
  EXPECT_EQ(tags_full(), 0);
  EXPECT_EQ(add("ONEMORE.ZIP"), TAG_LIMIT);
}

TEST_F(TagSet, NoTagsSaysSoOnTheStatusLine) {
  EXPECT_NE(no_tags(), 0);
  EXPECT_NE(app_test::row(status_row).find("No tags"), std::string::npos);
  show_status("");
  add("X.ZIP");
  EXPECT_EQ(no_tags(), 0);
  EXPECT_EQ(app_test::row(status_row).find("No tags"), std::string::npos);
}

}  // namespace
