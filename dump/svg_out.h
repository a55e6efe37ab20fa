// Pieces that every SVG or HTML text of the dump is made of: coordinates
// with two decimals, text escaped for XML and HTML, and round axis steps.
#pragma once

#include <string>
#include <string_view>

// v with two decimals ("12.50").
std::string svg_num(double v);

// Text for XML or HTML content and attributes: & < > " escaped; control
// characters that XML does not allow become U+FFFD.
std::string svg_text(std::string_view utf8);

// The smallest 1, 2 or 5 times a power of ten that, five times over, reaches
// top (1 for a top that is not above 0 or not finite).
double svg_tick_step(double top);
