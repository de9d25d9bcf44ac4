// Merge rules: source ranks, stamp and set replacement, description choice and
// the report lines, as pure decisions.
#include "lists/merge_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

// Applies a decision to a stored record, as the import driver does.
struct Stored {
  uint16_t set;
  FileStamp stamp;
  std::string name, description;
};

struct Outcome {
  MergeDecision d;
  Stored after;
  std::vector<std::string> dup;
};

Outcome merge(const Stored& s, int source, const std::string& desc, bool in_catalog = false,
              bool unconditional = false, int conference = 0) {
  char packed_set[PACKED_SOURCE_SET_SIZE], packed_stamp[PACKED_STAMP_SIZE];
  MergeInput in{};
  in.source = source;
  in.stored_set = s.set;
  in.stored_set_packed_len = static_cast<size_t>(pack_source_set(s.set, packed_set, sizeof packed_set));
  in.stored_stamp_packed_len = static_cast<size_t>(stamp_pack(s.stamp, packed_stamp, sizeof packed_stamp));
  in.stored_name = s.name.c_str();
  in.stored_description = s.description.c_str();
  in.new_stamp = FileStamp{9, 1, 9, 14, 0, 4242};
  in.new_description = desc.c_str();
  in.conference = conference;
  in.in_catalog = in_catalog;
  in.unconditional = unconditional;
  in.dup_check_length = 4;
  Outcome o;
  decide_merge(in, &o.d);
  o.after = s;
  if (o.d.replace_stamp) o.after.stamp = o.d.stamp;
  o.after.set = o.d.set;
  if (o.d.take_description) o.after.description = desc;
  for (int i = 0; i < o.d.dup_count; ++i) {
    char line[300];
    format_dup_line(o.d.dup[i], false, s.name.c_str(), s.description.c_str(), desc.c_str(), line, sizeof line);
    o.dup.push_back(line);
  }
  return o;
}

const FileStamp kOld{1, 1, 1, 10, 0, 100};

}  // namespace

TEST(MergeRules, OutrankMaskAndSourceNames) {
  EXPECT_EQ(outrank_mask(source_bit(1)), 0x0000);
  EXPECT_EQ(outrank_mask(source_bit(2)), 0x0001);
  EXPECT_EQ(outrank_mask(source_bit(5)), 0x0701);
  EXPECT_EQ(outrank_mask(source_bit(15)), 0x3FFF);
  EXPECT_EQ(outrank_mask(0), 0x7FFF);
  EXPECT_EQ(outrank_mask(SOURCE_SET_UNKNOWN), 0x7FFF);
  EXPECT_EQ(outrank_mask(source_bit(7) | source_bit(3)), outrank_mask(source_bit(3)));  // best source counts
  // Every source ranks below the ones numbered before it and above the rest.
  for (int s = 1; s <= 15; ++s)
    for (int t = 1; t <= 15; ++t)
      EXPECT_EQ((outrank_mask(source_bit(s)) & source_bit(t)) != 0, t < s) << s << " vs " << t;

  for (int s = 1; s <= 15; ++s) EXPECT_EQ(source_of_set(source_bit(s)), s) << s;
  EXPECT_EQ(source_of_set(0), 0);
  EXPECT_EQ(source_of_set(SOURCE_SET_UNKNOWN | source_bit(3)), 0);
  EXPECT_EQ(source_of_set(source_bit(2) | source_bit(5)), 2);  // bit 8 is above bit 1
}

TEST(MergeRules, HigherSourceReplacesLowerOnlyAddsItsBit) {
  // Source 2 importing a file held only by source 5: the information is replaced
  // and the set gains bit 8.
  Outcome o = merge({source_bit(5), kOld, "GAME", "old text"}, 2, "new text", false, false, 3);
  EXPECT_TRUE(o.d.replace_stamp);
  EXPECT_EQ(o.after.stamp.size, 4242u);
  EXPECT_EQ(o.after.stamp.conference, 3);
  EXPECT_TRUE(o.d.added_line);
  EXPECT_EQ(o.after.set, source_bit(5) | 0x0100);
  EXPECT_TRUE(o.d.changed);

  // Source 5 importing a file held by source 2 only adds bit 1.
  o = merge({source_bit(2), kOld, "GAME", "old text"}, 5, "new text");
  EXPECT_FALSE(o.d.replace_stamp);
  EXPECT_EQ(o.after.stamp, kOld);
  EXPECT_EQ(o.after.set, source_bit(2) | 0x0002);
  EXPECT_TRUE(o.d.changed);

  // Source 0 never joins a set; a catalogue-only record loses bit 15.
  o = merge({source_bit(3), kOld, "GAME", "same"}, 0, "same");
  EXPECT_FALSE(o.d.set_changed);
  o = merge({SOURCE_SET_UNKNOWN, kOld, "GAME", "catalog only"}, 4, "found on a board", true);
  EXPECT_EQ(o.after.set, source_bit(4));
  EXPECT_FALSE(o.d.added_line);  // in the catalogue
}

TEST(MergeRules, DescriptionChoice) {
  struct Case {
    const char* what;
    Stored stored;
    const char* fresh;
    bool in_catalog, unconditional;
    bool taken, changed;
    std::vector<std::string> dup;
  };
  const uint16_t s3 = source_bit(3);
  const std::vector<Case> cases = {
      {"same list again: a duplicate skip", {s3, kOld, "GAME", "A game"}, "A game", false, false, false, false,
       {"GAME        \x10 A game\n"}},
      {"in the catalogue: taken again", {s3, kOld, "GAME", "A game"}, "A game", true, false, true, true,
       {"GAME          A game\n", "GAME        \x10 A game\n"}},
      {"longer, name past the check length", {s3, kOld, "GAMES", "A game"}, "A better game", false, false, true,
       true, {"GAMES         A game\n", "GAMES       \x10 A better game\n"}},
      {"longer, short name", {s3, kOld, "GAME", "A game"}, "A better game", false, false, false, false,
       {"GAME          A game\n", "GAME        \x11 A better game\n"}},
      {"shorter", {s3, kOld, "GAMES", "A better game"}, "A game", false, false, false, false,
       {"GAMES         A better game\n", "GAMES       \x11 A game\n"}},
      {"unconditional, different", {s3, kOld, "GAME", "A game"}, "Shorter", false, true, true, true,
       {"GAME          A game\n", "GAME        \x10 Shorter\n"}},
      {"unconditional, equal ignoring case", {s3, kOld, "GAME", "A game"}, "A GAME", false, true, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = merge(c.stored, 3, c.fresh, c.in_catalog, c.unconditional);
    EXPECT_EQ(o.d.take_description, c.taken);
    EXPECT_EQ(o.d.changed, c.changed);
    EXPECT_EQ(o.d.two_step, c.taken);
    EXPECT_EQ(o.dup, c.dup);
  }
}

TEST(MergeRules, GrowingRecordIsRewrittenInTwoSteps) {
  // A stored set of one byte packed (0x00 pair) grows when a new bit makes its
  // packed text longer.
  Stored s{source_bit(1), kOld, "GAME", "A game"};  // 0x0001: "\x01\x80\x01"
  Outcome o = merge(s, 2, "A game");                // 0x0101: "\x01\x01"
  EXPECT_FALSE(o.d.grows);
  s.set = 0x0100;                                   // "\x80\x01\x01"
  o = merge(s, 12, "A game");                       // 0x0900: "\x80\x01\x09" same length
  EXPECT_FALSE(o.d.grows);
  s.set = 0x0800;  // source 12
  s.stamp = FileStamp{0, 0, 0, 0, 0, 0};  // packs short: one zero run
  o = merge(s, 2, "A game");
  EXPECT_TRUE(o.d.replace_stamp);
  EXPECT_TRUE(o.d.grows);
  EXPECT_TRUE(o.d.two_step);
  EXPECT_FALSE(o.d.take_description);
}

TEST(MergeRules, StealAndCatalogue) {
  EXPECT_TRUE(entry_in_catalog("CATALOG ONLY", false, "ADDED.LST", false));
  EXPECT_TRUE(entry_in_catalog("text", true, "ADDED.LST", true));
  EXPECT_FALSE(entry_in_catalog("text", true, "nul", true));
  EXPECT_FALSE(entry_in_catalog("text", false, "ADDED.LST", true));

  auto steal = [](const char* name, const char* stored, const char* fresh) {
    StealDecision d;
    decide_steal(name, stored, fresh, 4, &d);
    std::string lines;
    for (int i = 0; i < d.dup_count; ++i) {
      char line[200];
      format_dup_line(d.dup[i], true, name, stored, fresh, line, sizeof line);
      lines += line;
    }
    return std::make_tuple(d.take_description, d.duplicate_skip, lines);
  };
  EXPECT_EQ(steal("GAME", "catalog only", "A game"),
            std::make_tuple(true, false, std::string("  GAME      catalog only\n\x10 GAME      A game\n")));
  EXPECT_EQ(steal("GAME", "A game", "B game"), std::make_tuple(false, true, std::string()));
  EXPECT_EQ(steal("GAMES", "A game", "A better game"),
            std::make_tuple(true, false, std::string("  GAMES     A game\n\x10 GAMES     A better game\n")));
  EXPECT_EQ(steal("GAME", "A game", "A better game"),
            std::make_tuple(false, true, std::string("  GAME      A game\n  GAME      A better game\n")));

  char line[64];
  format_added_line("GAME", "A game", false, line, sizeof line);
  EXPECT_STREQ(line, "GAME         A game\n");
  format_added_line("GAME", "A game", true, line, sizeof line);
  EXPECT_STREQ(line, "GAME         \x10" "A game\n");
}
