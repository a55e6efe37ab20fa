// Catalogue texts as printf formats, checked conversion by conversion so that
// a text from outside can never read an argument of the wrong kind.
#include "msg/format.h"

#include <cstdio>
#include <optional>

namespace {

constexpr int MAX_WIDTH = 100;  // also the largest precision
constexpr size_t SMALL_OUTPUT = 256;

enum class Length { NONE, HH, H, L, LL };

struct Conversion {
  std::string format;  // the conversion as written, "%" to its letter
  bool alternate = false;  // '#'
  bool zero = false;       // '0'
  bool precision = false;
  Length length = Length::NONE;
  char letter = 0;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads at most three digits at text[i] into value; false when more digits
// follow or the value is above MAX_WIDTH.
bool read_bound(const char* text, size_t& i, int& value) {
  value = 0;
  int digits = 0;
  while (is_digit(text[i])) {
    if (++digits > 3) return false;
    value = value * 10 + (text[i] - '0');
    ++i;
  }
  return value <= MAX_WIDTH;
}

Length read_length(const char* text, size_t& i) {
  if (text[i] == 'h') {
    ++i;
    if (text[i] != 'h') return Length::H;
    ++i;
    return Length::HH;
  }
  if (text[i] == 'l') {
    ++i;
    if (text[i] != 'l') return Length::L;
    ++i;
    return Length::LL;
  }
  return Length::NONE;
}

// The conversion that starts with the '%' at text[start], or nothing when it
// is not one that can be used safely; i ends after its letter.
std::optional<Conversion> read_conversion(const char* text, size_t start, size_t& i) {
  Conversion c;
  i = start + 1;
  for (;; ++i) {
    const char f = text[i];
    if (f == '#') c.alternate = true;
    else if (f == '0') c.zero = true;
    else if (f != '-' && f != '+' && f != ' ') break;
  }
  int bound = 0;
  if (!read_bound(text, i, bound)) return std::nullopt;
  if (text[i] == '.') {
    ++i;
    c.precision = true;
    if (!read_bound(text, i, bound)) return std::nullopt;
  }
  c.length = read_length(text, i);
  c.letter = text[i];
  if (c.letter == '\0') return std::nullopt;
  ++i;
  c.format.assign(text + start, i - start);
  return c;
}

// Whether a conversion is one printf defines for its letter: '#' only for
// x and X, '0' and a precision not for c and s, length modifiers only on
// the integer conversions (c takes none).
bool well_defined(const Conversion& c) {
  switch (c.letter) {
    case 'd': case 'i': case 'u':
      return !c.alternate;
    case 'x': case 'X':
      return true;
    case 'c':
      return !c.alternate && !c.zero && !c.precision && c.length == Length::NONE;
    case 's':
      return !c.alternate && !c.zero && c.length == Length::NONE;
    default:  // n, *, positional '$', floating point and anything unknown
      return false;
  }
}

template <typename T>
bool append_printf(std::string& out, const std::string& format, T value) {
  char small[SMALL_OUTPUT];
  const int n = std::snprintf(small, sizeof small, format.c_str(), value);
  if (n < 0) return false;
  const size_t size = static_cast<size_t>(n);
  if (size < sizeof small) {
    out.append(small, size);
    return true;
  }
  // Only a long text argument gets here: print it again into room of its size.
  std::string big(size + 1, '\0');
  std::snprintf(big.data(), big.size(), format.c_str(), value);
  out.append(big.data(), size);
  return true;
}

// The integer, cast to the type its conversion and length modifier name,
// printed as printf prints that type.
bool append_integer(std::string& out, const Conversion& c, long long v) {
  const bool is_signed = c.letter == 'd' || c.letter == 'i';
  if (c.letter == 'c') return append_printf(out, c.format, static_cast<int>(v));
  switch (c.length) {
    case Length::HH:
      return is_signed ? append_printf(out, c.format, static_cast<signed char>(v))
                       : append_printf(out, c.format, static_cast<unsigned char>(v));
    case Length::H:
      return is_signed ? append_printf(out, c.format, static_cast<short>(v))
                       : append_printf(out, c.format, static_cast<unsigned short>(v));
    case Length::L:
      return is_signed ? append_printf(out, c.format, static_cast<long>(v))
                       : append_printf(out, c.format, static_cast<unsigned long>(v));
    case Length::LL:
      return is_signed ? append_printf(out, c.format, v)
                       : append_printf(out, c.format, static_cast<unsigned long long>(v));
    case Length::NONE:
      break;
  }
  return is_signed ? append_printf(out, c.format, static_cast<int>(v))
                   : append_printf(out, c.format, static_cast<unsigned>(v));
}

bool append_argument(std::string& out, const Conversion& c, const MsgArg& arg) {
  if (c.letter == 's') {
    return arg.kind == MsgArg::TEXT && append_printf(out, c.format, arg.text);
  }
  return arg.kind == MsgArg::INT && append_integer(out, c, arg.number);
}

// The text formatted with args, or nothing when any conversion is unsafe or
// lacks a matching argument.
std::optional<std::string> format_checked(const char* text, MsgArgs args) {
  std::string out;
  const MsgArg* next = args.begin();
  size_t i = 0;
  while (text[i] != '\0') {
    if (text[i] != '%') {
      out += text[i++];
      continue;
    }
    if (text[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    const size_t start = i;
    std::optional<Conversion> c = read_conversion(text, start, i);
    if (!c || !well_defined(*c) || next == args.end()) return std::nullopt;
    if (!append_argument(out, *c, *next++)) return std::nullopt;
  }
  return out;
}

// The text as it stands and then the arguments; the list goes before a final
// line end so that the report stays one line.
std::string format_raw(const char* text, MsgArgs args) {
  std::string out = text;
  if (args.size() == 0) return out;
  const bool line_end = !out.empty() && out.back() == '\n';
  if (line_end) out.pop_back();
  out += " [args: ";
  bool first = true;
  for (const MsgArg& arg : args) {
    if (!first) out += ", ";
    first = false;
    out += arg.kind == MsgArg::TEXT ? std::string(arg.text) : std::to_string(arg.number);
  }
  out += ']';
  if (line_end) out += '\n';
  return out;
}

}  // namespace

std::string msg_format(const char* text, MsgArgs args) {
  if (text == nullptr) text = "";
  std::optional<std::string> out = format_checked(text, args);
  return out ? *out : format_raw(text, args);
}
