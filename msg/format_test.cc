/*
 * Runs msg_format over tables of texts, argument lists and exact expected strings, with single
 * checks for sizes and nulls that fit a table badly. An accepted text comes back formatted; a
 * refused one comes back unchanged with its arguments listed behind it, so one string comparison
 * shows both which path was taken and what it produced. The cases share no state and can run in
 * any order.
 */
#include "msg/format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* text;
  // Refers to its elements without owning them. Initialising a local array of cases in braces
  // keeps those elements alive as long as the array; a list assigned later would dangle.
  MsgArgs args;
  std::string want;
};

void check(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    // Names the failing text, as one EXPECT line serves every row; the loop goes on after a
    // failure.
    SCOPED_TRACE(c->text);
    EXPECT_EQ(msg_format(c->text, c->args), c->want);
  }
}

TEST(MsgFormat, UsesTextsWhoseConversionsMatchTheirArguments) {
  const Case cases[] = {
      {"no conversions", {}, "no conversions"},
      {"no conversions", {1, "x"}, "no conversions"},  // fewer conversions than arguments
      {"%d apples, %s\n", {3, "bike", 9}, "3 apples, bike\n"},
      {"100%% of %d%%", {5}, "100% of 5%"},
      {"%i|%-4d|%5d|%05d|%+d|% d|%.3d", {-7, 7, 7, 42, 5, 5, 7},
       "-7|7   |    7|00042|+5| 5|007"},
      {"%u %x %X %#x %c", {-1, 255, 255, 255, 65}, "4294967295 ff FF 0xff A"},
      {"[%5.3s] [%-6s] [%.0s]", {"abcdef", "ab", "gone"}, "[  abc] [ab    ] []"},
      {"key '%c' line %d\n", {static_cast<int>('q'), 12}, "key 'q' line 12\n"},
  };
  check(std::begin(cases), std::end(cases));
}

// An integer prints as the type its length modifier names would.
TEST(MsgFormat, LengthModifiersCastTheInteger) {
  // The cast keeps the low bits: 300 is 0x12c, so %hhx prints 2c; 40000 as a short is 40000 -
  // 65536 = -25536. The %lu row needs a 64-bit long.
  const Case cases[] = {
      {"%ld", {5}, "5"},
      {"%ld", {-5}, "-5"},
      {"%lld", {-9000000000LL}, "-9000000000"},
      {"%hhx", {300}, "2c"},
      {"%hhd", {200}, "-56"},
      {"%hhu", {-1}, "255"},
      {"%hd", {40000}, "-25536"},
      {"%hu", {-1}, "65535"},
      {"%hX", {0x12345}, "2345"},
      {"%lu", {-1}, "18446744073709551615"},
      {"%d", {4294967297LL}, "1"},  // cut to int
  };
  check(std::begin(cases), std::end(cases));
}

TEST(MsgFormat, WidthAndPrecisionUpTo100Work) {
  EXPECT_EQ(msg_format("%100d", {1}), std::string(99, ' ') + "1");
  EXPECT_EQ(msg_format("%.100d", {1}), std::string(99, '0') + "1");
  EXPECT_EQ(msg_format("%0100d", {1}), std::string(99, '0') + "1");  // '0' is a flag
  // Width is only a minimum, so nothing is cut. At 1000 characters the result outgrows the
  // 256-byte buffer and takes the second, exactly sized print.
  EXPECT_EQ(msg_format("%3s", {std::string(1000, 'p').c_str()}), std::string(1000, 'p'));
}

// Anything that printf might misread is shown as it stands, with the
// arguments after it (before a final line end).
TEST(MsgFormat, UnsafeTextsAreShownRawWithTheirArguments) {
  // One refused conversion discards everything formatted so far. In "%1$d" the 1 is read as a
  // width and '$' as the letter; in "%lll" the third l is the letter.
  const Case cases[] = {
      // the wrong kind of argument
      {"%s", {3}, "%s [args: 3]"},
      {"%d", {"bike"}, "%d [args: bike]"},
      {"%c", {"x"}, "%c [args: x]"},
      {"line %d: %s\n", {7, 8}, "line %d: %s [args: 7, 8]\n"},
      // more conversions than arguments
      {"%d and %d", {1}, "%d and %d [args: 1]"},
      {"%d", {}, "%d"},
      // conversions that are never accepted
      {"%n", {1}, "%n [args: 1]"},
      {"%hhn", {1}, "%hhn [args: 1]"},
      {"%*d", {3, 7}, "%*d [args: 3, 7]"},
      {"%.*d", {3, 7}, "%.*d [args: 3, 7]"},
      {"%1$d", {1}, "%1$d [args: 1]"},
      {"%f %p %o %e", {1, 2, 3, 4}, "%f %p %o %e [args: 1, 2, 3, 4]"},
      {"%jd %zd %Ld %qd", {1, 2, 3, 4}, "%jd %zd %Ld %qd [args: 1, 2, 3, 4]"},
      {"%lll", {1}, "%lll [args: 1]"},
      {"%lc %ls %hs", {65, "a", "b"}, "%lc %ls %hs [args: 65, a, b]"},
      // flags and precisions that printf leaves undefined
      {"%#d", {1}, "%#d [args: 1]"},
      {"%05s", {"a"}, "%05s [args: a]"},
      {"%.2c", {65}, "%.2c [args: 65]"},
      // bounds
      {"%99999999d", {1}, "%99999999d [args: 1]"},
      {"%101d", {1}, "%101d [args: 1]"},
      {"%.101d", {1}, "%.101d [args: 1]"},
      // a '%' without its conversion
      {"100%", {1}, "100% [args: 1]"},
      {"ends in %\n", {}, "ends in %\n"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(MsgFormat, FortyConversionsNeedFortyArguments) {
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "%d";
  // Three conversions succeed before the fourth finds no argument, yet no partial output remains.
  EXPECT_EQ(msg_format(forty.c_str(), {1, 2, 3}), forty + " [args: 1, 2, 3]");
  std::string some;
  for (int i = 0; i < 40; ++i) some += "%x";
  const std::string want(40, 'a');
  EXPECT_EQ(msg_format(some.c_str(),
                       {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10,
                        10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10,
                        10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}),
            want);
}

TEST(MsgFormat, NullTextsAreEmpty) {
  EXPECT_EQ(msg_format(nullptr, {}), "");
  // MsgArg stores a null text as "", so printf never receives a null pointer.
  EXPECT_EQ(msg_format("[%s]", {static_cast<const char*>(nullptr)}), "[]");
}

}  // namespace
