/*
 * Formats numbers and text for markup and picks axis steps, keeping no state between calls.
 */
#include "dump/svg_out.h"

#include <cmath>
#include <cstdio>

std::string svg_num(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

std::string svg_text(std::string_view utf8) {
  std::string s;
  for (char c : utf8) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
    // characters.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '&':
        s += "&amp;";
        break;
      case '<':
        s += "&lt;";
        break;
      case '>':
        s += "&gt;";
        break;
      case '"':
        s += "&quot;";
        break;
      default:
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r')
          s += "\xEF\xBF\xBD";
        else
          s += c;
    }
  }
  return s;
}

double svg_tick_step(double top) {
  if (!(top > 0) || !std::isfinite(top)) return 1;
  const double raw = top / 5;
  // For top 12, raw is 2.4 and power 1, so 5 is returned.
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * power >= raw) return m * power;
  }
  // Reached only when rounding leaves 10 * power just below raw.
  return 10 * power;
}
