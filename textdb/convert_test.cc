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

namespace {

constexpr unsigned char SENTINEL = 0xA5;  // the bytes of a field no conversion stored

// Runs text through txt_sscanf and through sscanf into fields that start out
// alike, and compares the results and the fields byte by byte.
template <typename... T>
void expect_as_sscanf(const std::string& text, std::type_identity_t<TxtFormat<T...>> format) {
  std::tuple<T...> fast;
  std::tuple<T...> slow;
  std::memset(static_cast<void*>(&fast), SENTINEL, sizeof fast);
  std::memset(static_cast<void*>(&slow), SENTINEL, sizeof slow);
  const int nf =
      std::apply([&](auto&... v) { return txt_sscanf(text.c_str(), format, &v...); }, fast);
  const int ns =
      std::apply([&](auto&... v) { return std::sscanf(text.c_str(), format.text, &v...); }, slow);
  EXPECT_EQ(nf, ns) << "text \"" << text << "\" format " << format.text;
  EXPECT_EQ(std::memcmp(&fast, &slow, sizeof fast), 0)
      << "text \"" << text << "\" format " << format.text;
}

// Every format of the section readers, on one text.
void expect_all_formats(const std::string& t) {
  expect_as_sscanf<unsigned short>(t, "%hu");
  expect_as_sscanf<int>(t, "%d");
  expect_as_sscanf<unsigned>(t, "%x");
  expect_as_sscanf<unsigned long>(t, "%lx");
  expect_as_sscanf<float>(t, "%f");
  expect_as_sscanf<float>(t, "%e");
  expect_as_sscanf<float, float>(t, "%f,%f");
  expect_as_sscanf<float, float, float>(t, "%f,%f,%f");
  expect_as_sscanf<unsigned short, unsigned short>(t, "%hu,%hu");
  expect_as_sscanf<int, int>(t, "%d,%d");
  expect_as_sscanf<int, int, int>(t, "%d,%d,%d");
  expect_as_sscanf<int, int, int, int>(t, "%d,%d,%d,%d");
  expect_as_sscanf<int, int, int, int, int, int>(t, "%d,%d,%d,%d,%d,%d");
  expect_as_sscanf<unsigned short, unsigned short, int>(t, "%hu,%hu,%d");
  expect_as_sscanf<unsigned short, unsigned short, unsigned short, unsigned short>(
      t, "%hu,%hu,%hu,%hu");
  expect_as_sscanf<unsigned short, unsigned short, float>(t, "%hu,%hu,%f");
}

class Convert : public ::testing::Test {
 protected:
  void SetUp() override { txt_set_reference_paths(false); }
};

// Texts that sscanf takes in ways of its own, and plain ones next to them.
const char* const ODD_TEXTS[] = {
    "",
    " ",
    "   ",
    "\t7",
    "\n8",
    "\v9",
    "\f10",
    "\r11",
    " \t 12",
    "+5",
    "-5",
    "- 5",
    "+",
    "-",
    "--1",
    "+-1",
    "-0",
    "+0",
    "0x1F",
    "0X1f",
    "0x",
    "0xg",
    "00x5",
    "1x",
    "x1",
    "1F",
    "ff",
    "FFFFFFFF",
    "100000000",
    "fffffffff",
    "-ff",
    "+ff",
    "0x-1",
    "12abc",
    "abc",
    "1,2",
    "1, 2",
    "1 ,2",
    ",1",
    "1,,2",
    "1;2",
    "65535",
    "65536",
    "70000",
    "-1",
    "-65536",
    "99999",
    "999999999",
    "1000000000",
    "2147483647",
    "2147483648",
    "4294967295",
    "4294967296",
    "-2147483648",
    "-2147483649",
    "99999999999999999999",
    "0000000000000000000012",
    "007",
    "000",
    "0",
    "1e3",
    "1E3",
    "1e+3",
    "1e-3",
    "1e",
    "1e+",
    "1e-",
    "e5",
    ".e5",
    "1.e5",
    "1.5e3x",
    "1e3.5",
    "1.",
    ".5",
    "-.5e-2",
    "+.5",
    ".",
    "-.",
    "..5",
    "1..5",
    "1.5.3",
    "1.050000e+000",
    "9.750000e-01",
    "1.000000e+00",
    "12.34e-0005",
    "3e0000000000000000001",
    "inf",
    "-inf",
    "INF",
    "infinity",
    "Infinity",
    "infx",
    "in",
    "nan",
    "-nan",
    "NAN",
    "nan(123)",
    "nan(",
    "nan()",
    "0x1p3",
    "0x1.8p1",
    "-0x1p-2",
    "0x.8",
    "0x1P3",
    "1p3",
    "3.4028235e38",
    "3.40282347e38",
    "3.4028236e38",
    "3.5e38",
    "1e39",
    "-1e39",
    "1e-38",
    "1.17549435e-38",
    "1e-45",
    "1.4e-45",
    "7e-46",
    "7.1e-46",
    "1e-46",
    "2e-45",
    "1e-50",
    "12345678901234567890",
    "1234567890123456789.5",
    "0.00000000000000000000000000001",
    "16777216",
    "16777217",
    "16777218",
    "167772170",
    "0.16777217",
    "9007199254740993",
    "1681",
    "  1681",
    "140.73",
    " 140.73",
    "-420.321",
    "25716.5",
    "   72",
    "0.1",
    "0.3",
    "33554431",
    "33554433e-1",
    "1e10",
    "1e11",
    "1e-10",
    "1e-11",
    "5e-324",
    "1.5,2.5",
    "1.5,2.5,3.5",
    " 9.3, 29.4",
    "1,2,3",
    "1990,1,1",
    "1990,1,1,1990,2,3",
    "170,134,-29",
    "1,0,3,3",
    "  72,   102,   162",
    "4,61",
    "-12,-73",
    "1,2, 2.03,47",
    "1,2,x",
    "1,x",
    "1,",
    "1,2,",
    "1.5,",
    "1.5,x",
    "1.5,inf",
    "1.5,0x10",
    "1,+2",
    "1,-2",
};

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

TEST_F(Convert, ReferencePathsGoThroughSscanfAlone) {
  txt_set_reference_paths(true);
  for (const char* t : ODD_TEXTS) {
    SCOPED_TRACE(t);
    expect_all_formats(t);
  }
  txt_set_reference_paths(false);
}

}  // namespace
