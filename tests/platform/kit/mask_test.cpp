// Field masks: what each code, set and fixed character accepts, and the
// conversions applied to typed characters.
#include "platform/kit/mask.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The characters of 1..255 that a one-position mask accepts, as a string.
std::string accepted(const char* mask) {
  MaskPosition pos[MASK_MAX_POSITIONS];
  EXPECT_EQ(mask_parse(mask, pos, MASK_MAX_POSITIONS), 1) << mask;
  std::string out;
  for (int c = 1; c < 256; ++c) {
    if (mask_accepts(pos[0], static_cast<unsigned char>(c))) out.push_back(static_cast<char>(c));
  }
  return out;
}

std::string printable_except(const char* refused) {
  std::string out;
  for (int c = 1; c < 256; ++c) {
    if (std::string(refused).find(static_cast<char>(c)) == std::string::npos) {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

TEST(Mask, EachCodeAcceptsExactlyItsCharacters) {
  std::string ascii;
  for (int c = 32; c <= 126; ++c) ascii.push_back(static_cast<char>(c));
  struct Case {
    const char* mask;
    std::string want;
  } cases[] = {
      {"#", "0123456789"},
      {"9", "+-.0123456789"},
      {"%", " 0123456789"},
      {"*", ascii},
      {"?", printable_except("")},
      {"A", std::string(" ") + kLetters},
      {"L", std::string(" ") + kLetters},
      {"M", std::string(" ") + kLetters},
      {"U", std::string(" ") + kLetters},
      {"D", "-/0123456789"},
      {"F", printable_except("\"*?;,=+<>|/[]")},
      {"V", printable_except("\":.\\*?;,=+<>|/[]")},
      {"W", printable_except("\";,=+<>|/[]")},
      {"H", "0123456789ABCDEFabcdef"},
      {"P", std::string(" 0123456789") + kLetters},
      {"X", std::string(" 0123456789") + kLetters},
      {"T", " ()-0123456789"},
      {"Y", "NYny"},
      {"<AaBb>", "ABab"},
      {"<YNCP>", "CNPY"},
      {"<123456789>", "123456789"},
      {"[abc]", printable_except("abc")},
      {"[]", printable_except("")},
      {"<>", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(accepted(c.mask), c.want) << "mask " << c.mask;
}

TEST(Mask, PositionsFixedCharactersAndDirectives) {
  MaskPosition pos[MASK_MAX_POSITIONS];
  // "##-##" : two digits, a fixed '-', two digits.
  ASSERT_EQ(mask_parse("##-##", pos, MASK_MAX_POSITIONS), 5);
  EXPECT_TRUE(mask_is_fixed(pos[2]));
  EXPECT_EQ(pos[2].code, '-');
  EXPECT_FALSE(mask_accepts(pos[2], '-'));
  EXPECT_FALSE(mask_is_fixed(pos[0]));
  // Sets take one position each; lower-case letters and other digits are fixed.
  EXPECT_EQ(mask_width("<AB>[x]a0"), 4);
  ASSERT_EQ(mask_parse("<AB>[x]a0", pos, MASK_MAX_POSITIONS), 4);
  EXPECT_TRUE(mask_is_fixed(pos[2]));
  EXPECT_TRUE(mask_is_fixed(pos[3]));
  // "!U!" takes no position; a lone '!' is a fixed character.
  EXPECT_EQ(mask_width("!U!********************"), 20);
  EXPECT_EQ(mask_width("!#"), 2);
  // An unterminated set runs to the end of the mask.
  ASSERT_EQ(mask_parse("<XY", pos, MASK_MAX_POSITIONS), 1);
  EXPECT_TRUE(mask_accepts(pos[0], 'Y'));
  EXPECT_FALSE(mask_accepts(pos[0], 'Z'));
  // The number of positions is bounded by the caller's array.
  EXPECT_EQ(mask_parse("##########", pos, 4), 4);
  EXPECT_EQ(mask_width(std::string(500, '?').c_str()), MASK_MAX_POSITIONS);
}

TEST(Mask, Conversions) {
  MaskPosition pos[8];
  ASSERT_EQ(mask_parse("ULM*!U!*", pos, 8), 5);
  EXPECT_EQ(mask_convert(pos[0], 'a', ' ', 0), 'A');
  EXPECT_EQ(mask_convert(pos[1], 'Q', ' ', 0), 'q');
  EXPECT_EQ(mask_convert(pos[2], 'w', ' ', 0), 'W');   // start of a word
  EXPECT_EQ(mask_convert(pos[2], 'w', 'x', 0), 'w');   // inside a word
  EXPECT_EQ(mask_convert(pos[3], 'z', ' ', 0), 'z');
  EXPECT_EQ(mask_convert(pos[3], 'z', ' ', 'U'), 'Z');  // field conversion
  EXPECT_EQ(mask_convert(pos[4], 'z', ' ', 0), 'Z');    // directive
  EXPECT_EQ(mask_convert(pos[3], 0x84, ' ', 'U'), 0x84);  // CP437 letters kept
}

}  // namespace
