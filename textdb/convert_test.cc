// The fast conversions against sscanf itself: for every format the readers
// use, over odd and ordinary value texts, the result and every byte stored
// (or left alone) must be the same.
#include "textdb/convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/convert_cases.h"

namespace {

using namespace convert_cases;

class Convert : public ::testing::Test {};

TEST_F(Convert, OddAndOrdinaryTextsConvertAsSscanfDoes) {
  for (const char* t : ODD_TEXTS) {
    SCOPED_TRACE(t);
    expect_all_formats(t);
  }
}

// Texts built from pieces of numbers at random, single and in tuples.
std::string random_number_text(std::mt19937& rng) {
  static const char* const PIECES[] = {
      "0",
      "1",
      "7",
      "9",
      "00",
      "12",
      "255",
      "65535",
      "16777217",
      "999999999",
      "12345678901",
      ".",
      ".5",
      "e",
      "E",
      "e-",
      "e+",
      "e38",
      "e-45",
      "x",
      "0x",
      "a",
      "F",
      "+",
      "-",
      " ",
      "  ",
      "\t",
      "inf",
      "nan",
      "p3",
      ",",
      ";",
      ")",
      "}",
      "4294967296",
      "3.4028235e38",
      "1.4e-45",
  };
  const int n = static_cast<int>(rng() % 6);
  std::string text;
  for (int i = 0; i < n; ++i) text += PIECES[rng() % std::size(PIECES)];
  return text;
}

TEST_F(Convert, RandomTextsConvertAsSscanfDoes) {
  std::mt19937 rng(20240501);
  for (int i = 0; i < 20000; ++i) {
    const std::string t = random_number_text(rng);
    SCOPED_TRACE(t);
    expect_all_formats(t);
    if (HasFailure()) return;
  }
}

// Decimal texts of random floats and of the points halfway between two
// neighbouring floats, where the rounding has to be exact; with few and
// with many digits, plain and with an exponent.
TEST_F(Convert, FloatsRoundAsSscanfDoes) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<uint32_t> bits;
  char text[80];
  for (int i = 0; i < 30000; ++i) {
    uint32_t b = bits(rng);
    if (i % 3 == 0) b &= 0x007FFFFFu;                     // subnormals
    if (i % 3 == 1) b = (b & 0x83FFFFFFu) | 0x3C000000u;  // near 1
    float f;
    std::memcpy(&f, &b, sizeof f);
    if (!std::isfinite(f)) continue;
    const double half =
        (static_cast<double>(f) + static_cast<double>(std::nextafter(f, INFINITY))) / 2;
    const char* const forms[] = {"%.9g", "%.6g", "%.17g", "%.3f", "%.6e", "%.25g"};
    for (const char* form : forms) {
      std::snprintf(text, sizeof text, form, i % 2 ? half : static_cast<double>(f));
      SCOPED_TRACE(text);
      expect_as_sscanf<float>(text, "%f");
      expect_as_sscanf<float, float>(std::string(text) + "," + text, "%f,%f");
    }
    if (HasFailure()) return;
  }
}

// The fast path must really carry the common forms, and leave to sscanf the
// forms it has its own ways with.
TEST_F(Convert, CommonFormsAreConvertedHereOddOnesLeftToSscanf) {
  struct Case {
    const char* text;
    bool integer;  // as %d
    bool hex;      // as %x
    bool real;     // as %f
  };
  const Case cases[] = {
      {"1681", true, true, true},         {"  -12", true, false, true},
      {"140.73", true, true, true},       {"9.750000e-01", true, true, true},
      {"4d", true, true, true},           {"-0.25", true, false, true},
      {"+5", false, false, false},        {"0x1F", true, false, false},
      {"inf", false, false, false},       {"1e", true, true, false},
      {"1234567890", false, false, true}, {"", false, false, false},
      {"123456789", true, false, true},   {"fffffffff", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const char* p = c.text;
    int d = 0;
    EXPECT_EQ(txt_fast_value(p, &d), c.integer);
    p = c.text;
    unsigned x = 0;
    EXPECT_EQ(txt_fast_value(p, &x), c.hex);
    p = c.text;
    float v = 0;
    EXPECT_EQ(txt_fast_value(p, &v), c.real);
  }
}

}  // namespace
