// Value texts and their comparison with sscanf, shared by the tests of the
// fast conversions and of the scanner's twin (test code only).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>

#include "textdb/convert.h"

namespace convert_cases {

// Not zero, because std::tuple zeroes its fields on construction and a parsed 0 would look the
// same as a field that was skipped. An unsigned short nobody stored reads 0xA5A5.
inline constexpr unsigned char SENTINEL = 0xA5;  // the bytes of a field no conversion stored

// Runs text through txt_sscanf and through sscanf into fields that start out
// alike, and compares the results and the fields byte by byte.
template <typename... T>
void expect_as_sscanf(const std::string& text, std::type_identity_t<TxtFormat<T...>> format) {
  std::tuple<T...> fast;
  std::tuple<T...> slow;
  // Both tuples must hold identical bytes over their whole size before parsing, since the check at
  // the end compares raw memory, any padding included. A field that neither parser stores then
  // compares equal, and one that only a single parser stores shows up.
  std::memset(static_cast<void*>(&fast), SENTINEL, sizeof fast);
  std::memset(static_cast<void*>(&slow), SENTINEL, sizeof slow);
  // std::apply unpacks the tuple into references, so the parser gets one pointer per field in the
  // order of T. The types must therefore match the conversions in the format one for one.
  const int nf =
      std::apply([&](auto&... v) { return txt_sscanf(text.c_str(), format, &v...); }, fast);
  const int ns =
      std::apply([&](auto&... v) { return std::sscanf(text.c_str(), format.text, &v...); }, slow);
  // The count tells apart results that leave the same fields behind: for "%d", sscanf returns EOF
  // on "" but 0 on "abc". EXPECT rather than ASSERT lets the field check below run even when the
  // counts differ.
  EXPECT_EQ(nf, ns) << "text \"" << text << "\" format " << format.text;
  // Bytes rather than ==, because a NaN never equals itself and -0.0 equals 0.0. For "1,x" with
  // "%d,%d" both sides must hold 1 followed by an untouched second field.
  EXPECT_EQ(std::memcmp(&fast, &slow, sizeof fast), 0)
      << "text \"" << text << "\" format " << format.text;
}

// Every format of the section readers, on one text.
inline void expect_all_formats(const std::string& t) {
  // The field types are spelled out because type_identity_t keeps the format argument out of
  // template deduction.
  expect_as_sscanf<unsigned short>(t, "%hu");
  expect_as_sscanf<int>(t, "%d");
  expect_as_sscanf<unsigned>(t, "%x");
  // Where long has 64 bits, "100000000" fits here but overflows the unsigned of "%x".
  expect_as_sscanf<unsigned long>(t, "%lx");
  expect_as_sscanf<float>(t, "%f");
  expect_as_sscanf<float>(t, "%e");
  // A conversion skips leading blanks but the literal comma does not: "1, 2" fills both fields,
  // while "1 ,2" stops after the first.
  expect_as_sscanf<float, float>(t, "%f,%f");
  expect_as_sscanf<float, float, float>(t, "%f,%f,%f");
  expect_as_sscanf<unsigned short, unsigned short>(t, "%hu,%hu");
  expect_as_sscanf<int, int>(t, "%d,%d");
  expect_as_sscanf<int, int, int>(t, "%d,%d,%d");
  expect_as_sscanf<int, int, int, int>(t, "%d,%d,%d,%d");
  // "1,2,3" ends early here, returning 3 with the last three fields still at the sentinel.
  expect_as_sscanf<int, int, int, int, int, int>(t, "%d,%d,%d,%d,%d,%d");
  expect_as_sscanf<unsigned short, unsigned short, int>(t, "%hu,%hu,%d");
  expect_as_sscanf<unsigned short, unsigned short, unsigned short, unsigned short>(
      t, "%hu,%hu,%hu,%hu");
  // "1,2, 2.03,47" fills all three fields and returns 3; the trailing ",47" is left unread.
  expect_as_sscanf<unsigned short, unsigned short, float>(t, "%hu,%hu,%f");
}

// Texts that sscanf takes in ways of its own, and plain ones next to them.
inline const char* const ODD_TEXTS[] = {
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

}  // namespace convert_cases
