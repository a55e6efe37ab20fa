// Number conversions of value texts with exactly the results of sscanf: the
// common plain forms (decimal and hexadecimal integers, decimal floats) are
// converted here, anything else by sscanf itself. The format is checked
// against the argument types when the program is compiled.
#pragma once

#include <cstdio>
#include <type_traits>

#include "textdb/passed_over.h"
#include "textdb/read_hooks.h"
#include "textdb/scanner.h"

// The conversion each argument type stands for.
template <typename T>
constexpr const char* txt_conversion_of() {
  if constexpr (std::is_same_v<T, unsigned short>) {
    return "hu";
  } else if constexpr (std::is_same_v<T, int>) {
    return "d";
  } else if constexpr (std::is_same_v<T, unsigned>) {
    return "x";
  } else if constexpr (std::is_same_v<T, unsigned long>) {
    return "lx";
  } else if constexpr (std::is_same_v<T, float>) {
    return "fe";  // "%f" or "%e"
  } else {
    static_assert(!sizeof(T), "no conversion for this type");
  }
}

// A sscanf format of the conversions of T... separated by single commas, for
// example "%hu,%hu,%d" for unsigned short, unsigned short, int. Any other
// format does not compile.
template <typename... T>
struct TxtFormat {
  const char* text;

  consteval TxtFormat(const char* format) : text(format) {  // NOLINT: implicit on purpose
    const char* p = format;
    bool first = true;
    bool ok = ((check_one<T>(p, first)) && ...) && *p == '\0';
    if (!ok) throw "format does not match the argument types";
  }

 private:
  template <typename U>
  static constexpr bool check_one(const char*& p, bool& first) {
    if (!first && *p++ != ',') return false;
    first = false;
    if (*p++ != '%') return false;
    const char* conv = txt_conversion_of<U>();
    if (conv[0] == 'f') return *p == 'f' || *p == 'e' ? (++p, true) : false;
    for (; *conv != '\0'; ++conv) {
      if (*p++ != *conv) return false;
    }
    return true;
  }
};

// The fast conversions of single values. Each skips leading white space as
// sscanf does and, when it can tell the result for sure, stores it, moves p
// past the value and returns true; otherwise it returns false and leaves
// both alone (the caller then asks sscanf). A "%hu" value beyond 16 bits is
// left to sscanf too, so that it is judged. The scanner's twin in test code
// has its own, which are never sure.
bool txt_fast_value(const char*& p, unsigned short* out);
bool txt_fast_value(const char*& p, int* out);
bool txt_fast_value(const char*& p, unsigned* out);
bool txt_fast_value(const char*& p, unsigned long* out);
bool txt_fast_value(const char*& p, float* out);

// Whether a value the fast conversions gave fits the field its conversion
// stands for in the readers: "%d" 16 bits, "%x" 8 bits ("%hu" is refused
// beyond 16 bits by its conversion; "%lx" holds at most 8 hex digits).
inline bool txt_in_field(unsigned short) { return true; }
inline bool txt_in_field(int v) { return v >= -32768 && v <= 32767; }
inline bool txt_in_field(unsigned v) { return v <= 0xFF; }
inline bool txt_in_field(unsigned long) { return true; }
inline bool txt_in_field(float) { return true; }

// sscanf(text, format, out...), with the same result and the same values
// stored, for formats of TxtFormat's kind. *rest is where the fast
// conversions stopped, or null when sscanf had to convert the text.
template <typename... T>
[[gnu::always_inline]] inline int txt_sscanf_converted(const char* text,
                                                       const TxtFormat<T...>& format,
                                                       const char** rest, T*... out) {
  const char* p = text;
  int n = 0;
  bool sure = true;
  // Values are taken while each is followed by the comma the format asks
  // for; the first that is not ends the conversion with the count so far.
  bool more = true;
  auto one = [&](auto* v) {
    if (!more || !sure) return;
    if (n > 0) {
      if (*p != ',') {
        more = false;
        return;
      }
      ++p;
    }
    // A value beyond its field goes to sscanf as well, so that it is judged.
    if (txt_fast_value(p, v) && txt_in_field(*v)) {
      ++n;
    } else {
      sure = false;
    }
  };
  (one(out), ...);
  if (sure) {
    *rest = p;
    return n;
  }
  *rest = nullptr;
  return std::sscanf(text, format.text, out...);
}

template <typename... T>
int txt_sscanf_converted(const char* text, const TxtFormat<T...>& format, T*... out) {
  const char* rest = nullptr;
  return txt_sscanf_converted(text, format, &rest, out...);
}

// Whether a value the fast conversions gave is one whose text can hold no
// fault a check looks for: any but a float, and a float whose size lies
// well inside the range of floats (a text beyond it, or below what a double
// holds, rounds to a float too).
inline bool txt_surely_in_range(float v) {
  const float size = v < 0 ? -v : v;
  return size >= 1e-30f && size <= 1e38f;
}
template <typename T>
inline bool txt_surely_in_range(T) {
  return true;
}

// Whether the fast conversions took the text whole: they stopped at its end
// (rest), every value of the format given (n of them), each surely in range.
template <typename... T>
inline bool txt_taken_whole(const char* rest, int n, const T*... out) {
  return rest != nullptr && *rest == '\0' && n == static_cast<int>(sizeof...(T)) &&
         (txt_surely_in_range(*out) && ...);
}

// txt_sscanf_converted, whose text a check (when one runs) judges as well.
// A text the fast conversions took whole, every value given, is sound (they
// refuse values beyond their field); anything else is judged for the count
// of what the reader passed over.
template <typename... T>
[[gnu::always_inline]] inline int txt_sscanf(const char* text,
                                             std::type_identity_t<TxtFormat<T...>> format,
                                             T*... out) {
  const char* rest = nullptr;
  const int n = txt_sscanf_converted(text, format, &rest, out...);
  if (rest == nullptr || *rest != '\0' || n != static_cast<int>(sizeof...(T))) {
    passed_over_numbers(text, format.text);
  }
  if (txt_read_hooks != nullptr) {
    txt_read_hooks->numbers(text, format.text, n, txt_taken_whole(rest, n, out...));
  }
  return n;
}
