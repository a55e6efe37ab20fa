/*
 * Runs the string routines on small buffers and compares the resulting text and, for trimming and
 * for a text too long to centre, the returned pointer as well. Routines that edit in place get an
 * array of their own, as string literals must not be modified.
 */
#include "util/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TrimCase {
  const char* in;
  int16_t mode;
  const char* out;
};

TEST(TextTrim, TrimsBlanksOnlyAndKeepsAllBlankTexts) {
  const TrimCase cases[] = {
      {"  Road bike  ", TRIM_BOTH, "Road bike"},
      {"  Road bike  ", TRIM_LEADING, "Road bike  "},
      {"  Road bike  ", TRIM_TRAILING, "  Road bike"},
      {"Road", TRIM_BOTH, "Road"},
      {"    ", TRIM_BOTH, "    "},  // all blanks: left as it is
      {"    ", TRIM_LEADING, "    "},
      {"    ", TRIM_TRAILING, "    "},
      {"", TRIM_BOTH, ""},
      {" a ", 0, " a "},  // unknown modes change nothing
      {" a ", 4, " a "},
      {"\tab\t", TRIM_BOTH, "\tab\t"},  // a tab is not a blank
      {" \xAD ", TRIM_BOTH, "\xAD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.in + "' mode " + std::to_string(c.mode));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s", c.in);
    // Compares addresses, not characters: the trim must hand back the buffer it was given.
    EXPECT_EQ(text_trim(buf, c.mode), buf);
    EXPECT_STREQ(buf, c.out);
  }
}

TEST(TextJustify, KeepsLengthAndMovesText) {
  char a[] = "  ab";
  EXPECT_STREQ(text_left_justify(a), "ab  ");
  char b[] = "ab  ";
  EXPECT_STREQ(text_right_justify(b), "  ab");
  char blanks[] = "   ";
  EXPECT_STREQ(text_left_justify(blanks), "   ");
  EXPECT_STREQ(text_right_justify(blanks), "   ");
  char plain[] = "ab";
  EXPECT_STREQ(text_right_justify(plain), "ab");
}

TEST(TextCenter, PutsTheOddBlankOnTheRightAndReturnsTextThatDoesNotFit) {
  char buf[16] = "untouched";
  // Five blanks to share: two go left, three right.
  EXPECT_STREQ(text_center("abc", buf, 8), "  abc   ");
  char other[16] = "untouched";
  const char* eight = "abcdefgh";
  // Eight characters fill the width exactly, which already counts as not fitting, so the same
  // pointer comes back.
  EXPECT_EQ(text_center(eight, other, 8), eight);
  EXPECT_STREQ(other, "untouched");
}

TEST(TextFind, FindsFromTheStartPosition) {
  EXPECT_EQ(text_find("abcd", "cd", 0), 2);
  EXPECT_EQ(text_find("abcd", "cd", 3), -1);
  EXPECT_EQ(text_find("abcd", "", 1), 1);
  EXPECT_EQ(text_find("abcd", "x", 0), -1);
  // Start equals the length, so no position is left to try.
  EXPECT_EQ(text_find("abcd", "a", 4), -1);
}

}  // namespace
