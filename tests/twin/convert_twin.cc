// The conversions of the scanner's twin: never sure, so that txt_sscanf
// hands every value to sscanf itself, and judges every value text with
// strtod and strtoull, one number at a time.
#include "textdb/convert.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool txt_fast_value(const char*&, unsigned short*) { return false; }
bool txt_fast_value(const char*&, int*) { return false; }
bool txt_fast_value(const char*&, unsigned*) { return false; }
bool txt_fast_value(const char*&, unsigned long*) { return false; }
bool txt_fast_value(const char*&, float*) { return false; }

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

bool hex_digit(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The length of one number of conversion conv at p (white space first), or
// 0 when there is none or it lies beyond the field: strtod and strtoull
// tell where it ends (sscanf may take a character past a number).
int one_number(const char* p, char conv) {
  int blanks = 0;
  std::sscanf(p, " %n", &blanks);
  const char* q = p + blanks;
  const char* body = q + (*q == '+' || *q == '-' ? 1 : 0);
  char* end = nullptr;
  errno = 0;
  if (conv == 'f' || conv == 'e') {
    // strtod would take "inf", "nan" and hexadecimal floats as well.
    if (!(digit(body[0]) || (body[0] == '.' && digit(body[1])))) return 0;
    if (body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) return static_cast<int>(body + 1 - p);
    const double v = std::strtod(q, &end);
    if (errno == ERANGE || std::fabs(v) > FLT_MAX) return 0;
    return static_cast<int>(end - p);
  }
  const bool hex = conv == 'x' || conv == 'l';
  if (!(hex ? hex_digit(body[0]) : digit(body[0]))) return 0;
  const unsigned long long v = std::strtoull(body, &end, hex ? 16 : 10);
  const bool negative = *q == '-';
  unsigned long long limit = 0;
  if (conv == 'h') limit = negative ? 0 : 65535;
  if (conv == 'd') limit = negative ? 32768 : 32767;
  if (conv == 'x') limit = negative ? 0 : 0xFF;
  if (conv == 'l') limit = negative ? 0 : 0xFFFFFFFF;
  if (errno == ERANGE || v > limit) return 0;
  return static_cast<int>(end - p);
}

}  // namespace

int txt_number_fault(const char* text, const char* format) {
  int lead = 0;
  std::sscanf(text, "%*[ ]%n", &lead);
  const char first = text[lead];
  if (first == '\0' || first == ',' || first == '}') return NUMBER_FAULT_EMPTY;
  const char* p = text;
  for (const char* f = format; (f = std::strchr(f, '%')) != nullptr; ++f) {
    if (f != std::strchr(format, '%')) {
      if (*p != ',') return NUMBER_FAULT_NUMBER;
      ++p;
    }
    errno = 0;
    const int n = one_number(p, f[1]);
    if (n == 0) return NUMBER_FAULT_NUMBER;
    p += n;
  }
  int trail = 0;
  std::sscanf(p, "%*[ ]%n", &trail);
  return p[trail] == '\0' ? 0 : NUMBER_FAULT_NUMBER;
}
