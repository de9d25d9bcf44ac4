// The description normaliser: cleaning, trailers and the three word lists.
#include "lists/description.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Normalised {
  std::string text;
  int code;
};

Normalised normalise(const std::string& in, const DescriptionWords* words, bool steal = false) {
  char buf[2000];
  std::snprintf(buf, sizeof buf, "%s", in.c_str());
  int code = normalize_description(buf, sizeof buf, words, steal);
  return {buf, code};
}

DescriptionWords make_words() {
  const char exclude[20][DESC_WORD_SIZE] = {"adult", "\" xxx \"", "beta", "win 3", ""};
  const char override_words[10][DESC_WORD_SIZE] = {"virus", "\"scan\"", "", "ignored"};
  const char pairs[5][2][DESC_WORD_SIZE] = {{"windows", "demo"}, {"game", "shareware"}, {"", ""}, {"after", "end"}};
  DescriptionWords w;
  build_description_words(exclude, override_words, pairs, &w);
  return w;
}

}  // namespace

TEST(Description, Cleaning) {
  struct Case {
    const char* in;
    const char* out;
  };
  const std::vector<Case> cases = {
      {"  Runs   of  spaces   collapse", "Runs of spaces collapse"},
      {"Trailing dots and bangs!!..", "Trailing dots and bangs"},
      {"Ends on a space. ", "Ends on a space. "},
      {"Control\x01 and \xB0\xDB graphics vanish", "Control and graphics vanish"},
      {"DOS line\r  continued\r", "DOS line continued"},
      {"xL* marker", "x marker"},
      {" (CRS) Game of the month", "Game of the month"},
      {"Word", "Word "},  // no space: one is appended
      {"", " "},
      {"Utility.  Last revision date: 1/2/93", "Utility "},
      {"Tool! latest file date in ZIP 01-02-93", "Tool "},
      {"Archiver (5 files, oldest: 1/1/90)", "Archiver (5"},
      {"Archiver, 5 files, oldest: 1/1/90", "Archiver, 5"},
      {"files, oldest: 1/1/90", "files, oldest: 1/1/90"},  // the search reaches the start
      {"Packed ZCS v1", "Packed "},
      {"nozcs here", "nozcs here"},  // the trailer word must follow a blank, '.' or '!'
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    Normalised n = normalise(c.in, nullptr);
    EXPECT_EQ(n.text, c.out);
    EXPECT_EQ(n.code, 0);
  }
}

TEST(Description, WordLists) {
  DescriptionWords w = make_words();
  EXPECT_EQ(w.exclude_count, 4);
  EXPECT_EQ(w.override_count, 2);
  EXPECT_EQ(w.pair_count, 2);
  EXPECT_STREQ(w.exclude_words[1], " xxx ");
  struct Case {
    const char* in;
    int code;
  };
  const std::vector<Case> cases = {
      {"An ADULT picture", 1},
      {"Beta test of adult thing", 1},          // first match in list order
      {"Tripple-X: xxx, rated", 2},             // punctuation makes word edges
      {"Maxxxed out", 0},                       // " xxx " matches whole words only
      {"Beta version", 3},
      {"Adult virus scanner", 0},               // an override word wins
      {"rescan the disk, beta", 0},             // quotes without blanks: "scan" matches inside words
      {"Windows screen saver DEMO", DESC_SKIP_PAIR_BASE},
      {"Windows screen saver", 0},              // a pair needs both words
      {"Shareware game", DESC_SKIP_PAIR_BASE + 2},
      {"after the end", 0},                     // after an empty pair the list ends
      {"Win 3 setup", 4},                       // a word with a blank inside
      {"Win.3 setup", 4},                       // "win 3 "
      {"Win. 3 setup", 0},                      // "win  3 ": the blank after the dot stays
      {"Win, 3 setup", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(normalise(c.in, &w).code, c.code);
  }
  // Steal mode cleans but never skips.
  Normalised n = normalise("An adult picture...", &w, true);
  EXPECT_EQ(n.code, 0);
  EXPECT_EQ(n.text, "An adult picture");
}

TEST(Description, StaysInItsBuffer) {
  // A full buffer without a space gets no room for one.
  char buf[8] = "ABCDEFG";
  EXPECT_EQ(normalize_description(buf, sizeof buf, nullptr, false), 0);
  EXPECT_STREQ(buf, "ABCDEFG");
  char small[9] = "ABCDEFG";
  normalize_description(small, sizeof small, nullptr, false);
  EXPECT_STREQ(small, "ABCDEFG ");
}
