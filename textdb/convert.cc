// The fast conversions. Each accepts only a strict form whose sscanf result
// is plain: optional white space, a sign where sscanf takes it the ordinary
// way, and few enough digits that nothing overflows. Floats are converted
// with one correctly rounded operation when the digits and the power of ten
// are both exact as floats, else by std::from_chars, which rounds exactly as
// strtof (and so sscanf) does; a range error goes to sscanf.
#include "textdb/convert.h"

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace {

constexpr int MAX_DECIMAL_DIGITS = 9;  // below 10^9: no int or long overflows
constexpr int MAX_HEX_DIGITS = 8;      // 32 bits
constexpr int MAX_MANTISSA_DIGITS = 19;
constexpr uint64_t MAX_EXACT_MANTISSA = uint64_t{1} << 24;
constexpr int MAX_EXACT_POWER = 10;  // 10^10 = 5^10 * 2^10, and 5^10 < 2^24
constexpr int MAX_EXPONENT = 100000;
// The fields the conversions stand for: "%hu" and "%d" 16 bits, "%x" 8.
constexpr uint32_t MAX_U16 = 65535;
constexpr uint32_t MAX_I16 = 32767;
constexpr uint32_t MAX_U8 = 0xFF;

constexpr float POWERS_OF_TEN[MAX_EXACT_POWER + 1] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                                      1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// White space as sscanf skips it in the C locale.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const char* skip_space(const char* p) {
  while (is_space(*p)) ++p;
  return p;
}

// Decimal digits at p, at most MAX_DECIMAL_DIGITS of them; false for none or
// more.
bool decimal_digits(const char*& p, uint32_t& v) {
  const char* s = p;
  uint32_t acc = 0;
  while (is_digit(*s)) {
    if (s - p == MAX_DECIMAL_DIGITS) return false;
    acc = acc * 10 + static_cast<uint32_t>(*s - '0');
    ++s;
  }
  if (s == p) return false;
  p = s;
  v = acc;
  return true;
}

// Hexadecimal digits after optional white space, without a sign or a 0x
// prefix (whose handling sscanf does its own way).
bool hex_value(const char*& p, uint32_t& v) {
  const char* s = skip_space(p);
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) return false;
  const char* first = s;
  uint32_t acc = 0;
  for (int d; (d = hex_digit(*s)) >= 0; ++s) {
    if (s - first == MAX_HEX_DIGITS) return false;
    acc = acc * 16 + static_cast<uint32_t>(d);
  }
  if (s == first) return false;
  p = s;
  v = acc;
  return true;
}

// An exponent after 'e' or 'E': an optional sign and at least one digit.
bool exponent(const char*& p, int& e) {
  const char* s = p;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  if (!is_digit(*s)) return false;
  int v = 0;
  for (; is_digit(*s); ++s) {
    if (v < MAX_EXPONENT) v = v * 10 + (*s - '0');
  }
  e = negative ? -v : v;
  p = s;
  return true;
}

// Characters after a number that sscanf might take as more of it.
bool continues_float(char c) {
  return c == '.' || c == 'e' || c == 'E' || c == 'x' || c == 'X' || c == 'p' || c == 'P';
}

}  // namespace

bool txt_fast_value(const char*& p, unsigned short* out) {
  const char* s = skip_space(p);
  uint32_t v = 0;
  if (!decimal_digits(s, v) || v > MAX_U16) return false;
  // sscanf keeps the low 16 bits of the unsigned long it converted.
  *out = static_cast<unsigned short>(v);
  p = s;
  return true;
}

bool txt_fast_value(const char*& p, int* out) {
  const char* s = skip_space(p);
  const bool negative = *s == '-';
  if (negative) ++s;
  uint32_t v = 0;
  if (!decimal_digits(s, v)) return false;
  *out = negative ? -static_cast<int>(v) : static_cast<int>(v);
  p = s;
  return true;
}

bool txt_fast_value(const char*& p, unsigned* out) {
  uint32_t v = 0;
  if (!hex_value(p, v)) return false;
  *out = v;
  return true;
}

bool txt_fast_value(const char*& p, unsigned long* out) {
  uint32_t v = 0;
  if (!hex_value(p, v)) return false;
  *out = v;
  return true;
}

bool txt_fast_value(const char*& p, float* out) {
  const char* start = skip_space(p);
  const char* s = start;
  const bool negative = *s == '-';
  if (negative) ++s;
  // The digits, leading zeros included, in m; more than m holds go to
  // from_chars.
  uint64_t m = 0;
  const char* first = s;
  for (; is_digit(*s); ++s) m = m * 10 + static_cast<uint64_t>(*s - '0');
  int digits = static_cast<int>(s - first);
  int exp10 = 0;
  if (*s == '.') {
    const char* fraction = ++s;
    for (; is_digit(*s); ++s) m = m * 10 + static_cast<uint64_t>(*s - '0');
    exp10 = -static_cast<int>(s - fraction);
    digits -= exp10;
  }
  if (digits == 0) return false;
  if (*s == 'e' || *s == 'E') {
    ++s;
    int e = 0;
    if (!exponent(s, e)) return false;
    exp10 += e;
  }
  if (continues_float(*s)) return false;

  float v = 0.0f;
  if (digits <= MAX_MANTISSA_DIGITS && m <= MAX_EXACT_MANTISSA && exp10 >= -MAX_EXACT_POWER &&
      exp10 <= MAX_EXACT_POWER) {
    // Both operands are exact, so the one rounding is the correct one.
    const auto mantissa = static_cast<float>(m);
    v = exp10 < 0 ? mantissa / POWERS_OF_TEN[-exp10] : mantissa * POWERS_OF_TEN[exp10];
    if (negative) v = -v;
  } else {
    const auto [end, error] = std::from_chars(start, s, v);
    if (error != std::errc() || end != s) return false;
  }
  *out = v;
  p = s;
  return true;
}

namespace {

enum class Conv { U16, I16, HEX8, HEX32, FLOAT };

// Digits of one number with the value they make, capped far above every
// field so that nothing overflows.
template <int BASE>
const char* digits_of(const char* p, uint64_t& v) {
  v = 0;
  for (;; ++p) {
    const int d = BASE == 16 ? hex_digit(*p) : is_digit(*p) ? *p - '0' : -1;
    if (d < 0) return p;
    if (v < (uint64_t{1} << 40)) v = v * BASE + static_cast<uint64_t>(d);
  }
}

// A float at p: digits with an optional point and an optional exponent; the
// end of it, or null for none. Out of range is told by strtod's rounding.
const char* float_end(const char* p, bool& in_range) {
  const char* start = p;
  if (*p == '+' || *p == '-') ++p;
  int digits = 0;
  for (; is_digit(*p); ++p) ++digits;
  if (*p == '.') {
    for (++p; is_digit(*p); ++p) ++digits;
  }
  if (digits == 0) return nullptr;
  // An exponent only where a digit follows the 'e' and its sign.
  bool has_exponent = false;
  if (*p == 'e' || *p == 'E') {
    const char* e = p + 1;
    if (*e == '+' || *e == '-') ++e;
    if (is_digit(*e)) {
      while (is_digit(*e)) ++e;
      p = e;
      has_exponent = true;
    }
  }
  // Only an exponent or more than 38 digits can pass the largest float.
  in_range = true;
  if (has_exponent || digits > 38) {
    const std::string token(start, p);
    errno = 0;
    const double v = std::strtod(token.c_str(), nullptr);
    in_range = errno != ERANGE && std::fabs(v) <= FLT_MAX;
  }
  return p;
}

// One number of the conversion at p, blanks before it skipped: false when
// it is none or beyond the field; p is left behind it.
bool one_number(const char*& p, Conv c) {
  p = skip_space(p);
  if (c == Conv::FLOAT) {
    bool in_range = false;
    const char* end = float_end(p, in_range);
    if (end == nullptr) return false;
    p = end;
    return in_range;
  }
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  const bool hex = c == Conv::HEX8 || c == Conv::HEX32;
  if (hex && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hex_digit(p[2]) >= 0) p += 2;
  uint64_t v = 0;
  const char* end = hex ? digits_of<16>(p, v) : digits_of<10>(p, v);
  if (end == p) return false;
  p = end;
  uint64_t limit = 0;
  switch (c) {
    case Conv::U16: limit = negative ? 0 : MAX_U16; break;
    case Conv::I16: limit = negative ? MAX_I16 + 1 : MAX_I16; break;
    case Conv::HEX8: limit = negative ? 0 : MAX_U8; break;
    case Conv::HEX32: limit = negative ? 0 : 0xFFFFFFFFu; break;
    case Conv::FLOAT: break;
  }
  return v <= limit;
}

Conv conversion_at(const char* percent) {
  switch (percent[1]) {
    case 'h': return Conv::U16;
    case 'd': return Conv::I16;
    case 'l': return Conv::HEX32;
    case 'x': return Conv::HEX8;
    default: return Conv::FLOAT;
  }
}

}  // namespace

// Reached only where the fast conversions did not take a text whole, so it
// may take its time: every number is parsed by the field's strict rules.
int txt_number_fault(const char* text, const char* format) {
  const char* p = text;
  while (*p == ' ') ++p;
  if (*p == '\0' || *p == ',' || *p == '}') return NUMBER_FAULT_EMPTY;
  bool first = true;
  for (const char* f = std::strchr(format, '%'); f != nullptr; f = std::strchr(f + 1, '%')) {
    if (!first && *p++ != ',') return NUMBER_FAULT_NUMBER;
    first = false;
    if (!one_number(p, conversion_at(f))) return NUMBER_FAULT_NUMBER;
  }
  while (*p == ' ') ++p;
  return *p == '\0' ? 0 : NUMBER_FAULT_NUMBER;
}
