// Field helpers of the list readers: name and date tests, size and date
// rewrites, word wrapping.
#include "lists/list_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ListFields, NameAndDateTests) {
  struct Case {
    const char* field;
    int result;
    const char* after;
  };
  const std::vector<Case> cases = {
      {"PKZ204G.EXE ", 0, "PKZ204G.EXE "},
      {" FOO .ZIP   ", 0, "FOO.ZIP     "},  // spaces close up at the end
      {"            ", -1, "            "},
      {"readme.txt  ", 1, "readme.txt  "},
      {"NOEXTENSION ", 1, nullptr},  // no dot and more than 8 characters
      {"NOEXT       ", 0, nullptr},
      {"A.B.C       ", 1, nullptr},
      {"------------", 1, nullptr},
      {"WILD*.ZIP   ", 1, nullptr},
      {"C:FILE.ZIP  ", 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    char buf[20];
    std::snprintf(buf, sizeof buf, "%s", c.field);
    EXPECT_EQ(is_list_name(buf), c.result);
    if (c.after) {
      EXPECT_STREQ(buf, c.after);
    }
  }
  EXPECT_TRUE(looks_like_date("02-01-93"));
  EXPECT_TRUE(looks_like_date("02/01/93"));  // separators are not tested
  EXPECT_FALSE(looks_like_date("25-12-93"));
  EXPECT_FALSE(looks_like_date("02-01-9"));
}

TEST(ListFields, Rewrites) {
  char date[16] = "930201";
  yymmdd_to_date(date, sizeof date);
  EXPECT_STREQ(date, "02-01-93");

  struct K {
    const char* in;
    const char* out;
  };
  for (const K& k : {K{"12", "12288  "}, K{"1.5K", "1536   "}, K{"2.25", "4608   "} /* the fraction digits read as a number */, K{"0.0", "0      "}}) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s", k.in);
    kilobytes_to_bytes(buf, sizeof buf);
    EXPECT_STREQ(buf, k.out) << k.in;
  }
  char size[16] = "1,234,567";
  remove_comma(size);
  EXPECT_STREQ(size, "1234,567");
}

TEST(ListFields, WrapWords) {
  char out[400];
  wrap_words(34, "one  two   three\n", out, sizeof out);
  EXPECT_STREQ(out, "one two three\n");
  // Words that would pass column 78 start a new line indented to the column.
  std::string text;
  for (int i = 0; i < 12; ++i) text += "word" + std::to_string(i) + " ";
  wrap_words(34, text, out, sizeof out);
  EXPECT_EQ(std::string(out), "word0 word1 word2 word3 word4 word5 word6\n" + std::string(33, ' ') +
                                  "word7 word8 word9 word10 word11");
  // A word longer than 80 - start column ends the wrapping.
  wrap_words(34, "short " + std::string(47, 'x') + " lost", out, sizeof out);
  EXPECT_STREQ(out, "short");
  // The output never passes its buffer.
  char tiny[8];
  wrap_words(1, "abc def ghi", tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "abc def");
}
