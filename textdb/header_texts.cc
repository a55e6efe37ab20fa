// The date and time texts of the text writer's first header line.
#include "textdb/header_texts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "db/database.h"

namespace {

// The date and time texts are built field by field: a separator is any byte
// the reader accepts ('%' among them) and never becomes part of a format.
void append_number(std::string& out, int value, int digits) {
  char field[16];
  std::snprintf(field, sizeof field, "%.*d", digits, value);
  out += field;
}

// The two-digit year: its last two digits, also for years from 2000 on.
int two_digits(int year) { return ((year % 100) + 100) % 100; }

}  // namespace

char* date_to_text(const SetupData& setup, const Date& d, char* buf, int size) {
  const int16_t format = setup.dateFormat >= 0 && setup.dateFormat <= 9 ? setup.dateFormat : 0;
  const char sep = setup.dateSeparator;
  std::string text;
  const auto day = [&] { append_number(text, d.day, 2); };
  const auto month = [&] { append_number(text, d.month, 2); };
  const auto name = [&] { text += month_name(d.month); };
  const auto year = [&] {
    const bool short_year = format == 3 || format == 7 || format == 8 || format == 9;
    append_number(text, short_year ? two_digits(d.year) : d.year, short_year ? 2 : 4);
  };
  switch (format) {
    case 2:
    case 3:
      day(), text += sep, month(), text += sep, year();
      break;
    case 4:
    case 7:
      month(), text += sep, day(), text += sep, year();
      break;
    case 5:
    case 6:
    case 8:
    case 9:
      name(), text += sep, day(), text += sep, year();
      break;
    default:  // 0 and 1
      day(), text += sep, name(), text += sep, year();
      break;
  }
  if (size > 0) {
    const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
  }
  return buf;
}

const char* time_to_text(const SetupData& setup, int hours, int minutes, int seconds) {
  static char buf[32];
  const int16_t format = setup.timeFormat >= 0 && setup.timeFormat <= 3 ? setup.timeFormat : 0;
  const char sep = setup.timeSeparator;
  // The 12-hour clock: 0 is 12 am, 12 is 12 pm.
  const bool twelve = format == 0 || format == 2;
  const int shown = twelve ? (hours % 12 == 0 ? 12 : hours % 12) : hours;
  std::string text;
  append_number(text, shown, 2);
  text += sep;
  append_number(text, minutes, 2);
  if (format == 0 || format == 1) {
    text += sep;
    append_number(text, seconds, 2);
  }
  if (twelve) text += hours >= 12 ? " pm" : " am";
  const size_t n = std::min(text.size(), sizeof buf - 1);
  std::memcpy(buf, text.data(), n);
  buf[n] = '\0';
  return buf;
}
