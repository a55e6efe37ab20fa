#include "dump/float_chars.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

char* put_digits(char* p, uint64_t v, int width) {
  // Two digits at a time, from the right, out of a table of the pairs.
  static constexpr char PAIRS[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char digits[24];
  char* const end = digits + sizeof digits;
  char* q = end;
  while (v >= 100) {
    const uint64_t pair = v % 100;
    v /= 100;
    q -= 2;
    std::memcpy(q, PAIRS + 2 * pair, 2);
  }
  if (v >= 10) {
    q -= 2;
    std::memcpy(q, PAIRS + 2 * v, 2);
  } else {
    *--q = static_cast<char>('0' + v);
  }
  const auto n = static_cast<int>(end - q);
  for (int i = n; i < width; ++i) *p++ = '0';
  std::memcpy(p, q, static_cast<size_t>(n));
  return p + n;
}

namespace {

// The decimal with `decimals` digits after the point nearest to a, when it
// lies inside the range of reals that round to a; then it is the shortest
// text of a (none with fewer digits lies there, and only one with as many
// fits, the floats below 10,000 being closer than 0.001). Every value here
// is exact in double: a has 24 bits, the scale at most 7.
bool put_decimals(char*& p, float a, int decimals) {
  const double scale = decimals == 1 ? 10 : 100;
  const double x = a;
  const double scaled = x * scale;
  const double n = std::nearbyint(scaled);
  const double d = n - scaled;
  // The floats on either side of a (positive and finite) by their bits.
  const uint32_t bits = std::bit_cast<uint32_t>(a);
  const double below = (x - static_cast<double>(std::bit_cast<float>(bits - 1))) / 2 * scale;
  const double above = (static_cast<double>(std::bit_cast<float>(bits + 1)) - x) / 2 * scale;
  if (n <= 0 || (d < 0 ? -d >= below : d >= above)) return false;
  const auto digits = static_cast<uint32_t>(n);
  const uint32_t unit = decimals == 1 ? 10 : 100;
  p = put_digits(p, digits / unit, 1);
  *p++ = '.';
  p = put_digits(p, digits % unit, decimals);
  return true;
}

}  // namespace

char* float_chars(char* p, float v) {
  const float a = std::fabs(v);
  char* const start = p;
  if (std::signbit(v)) *p++ = '-';
  if (a < 100000.0f && a == std::trunc(a)) return put_digits(p, static_cast<uint32_t>(a), 1);
  if (a >= 0.01f && a < 10000.0f && (put_decimals(p, a, 1) || put_decimals(p, a, 2))) return p;
  const auto [end, ec] = std::to_chars(start, start + FLOAT_CHARS, v);
  return ec == std::errc() ? end : start;
}
