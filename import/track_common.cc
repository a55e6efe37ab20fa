/*
 * Converts the times and positions that track files hold into numbers the readers can add and
 * compare. import_parse_time moves one pointer through the text with digits, expect and zone, and
 * yields UTC seconds plus the offset of the written clock. import_set_date needs both, because it
 * adds the offset back to find the day the rider's clock showed. The distance and refusal helpers
 * stand apart and keep no state.
 */
#include "import/track_common.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "util/calendar.h"

namespace {

constexpr int YEAR_MIN = 1900;  // the years the log's checker lets a date have
constexpr int YEAR_MAX = 2099;
constexpr double EARTH_MEAN_RADIUS_M = 6371008.8;
constexpr double PI = 3.14159265358979323846;

// Reads exactly n digits at p into value; advances p.
bool digits(const char*& p, int n, int& value) {
  // The terminating zero is not a digit, so a short text fails here and is not read past its end.
  value = 0;
  for (int i = 0; i < n; ++i, ++p) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    value = value * 10 + (*p - '0');
  }
  return true;
}

// On a mismatch p stays where it is, so a caller can try another character at the same place, as
// for 'T', 't' or a blank.
bool expect(const char*& p, char c) {
  if (*p != c) return false;
  ++p;
  return true;
}

// The zone after the time: nothing, "Z", or a sign with hours and minutes
// (the colon between them is optional).
bool zone(const char*& p, int& offsetSeconds) {
  offsetSeconds = 0;
  if (*p == 'Z' || *p == 'z') {
    ++p;
    return true;
  }
  // Other text also counts as no zone; the caller's check for the end of the text then refuses it.
  if (*p != '+' && *p != '-') return true;
  const int sign = *p == '-' ? -1 : 1;
  ++p;
  int hours = 0;
  int minutes = 0;
  if (!digits(p, 2, hours)) return false;
  if (*p == ':') ++p;
  if (!digits(p, 2, minutes) || hours > 23 || minutes > 59) return false;
  // The sign is that of the written clock, ahead of UTC being positive: "-02:00" gives -7200,
  // "+0200" gives 7200.
  offsetSeconds = sign * (hours * 3600 + minutes * 60);
  return true;
}

}  // namespace

bool import_parse_time(const char* text, TrackMoment& out) {
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  int year, month, day, hour, minute, second;
  if (!digits(p, 4, year) || !expect(p, '-') || !digits(p, 2, month) || !expect(p, '-') ||
      !digits(p, 2, day) || !(expect(p, 'T') || expect(p, 't') || expect(p, ' ')) ||
      !digits(p, 2, hour) || !expect(p, ':') || !digits(p, 2, minute) || !expect(p, ':') ||
      !digits(p, 2, second)) {
    return false;
  }
  // Second 60 is let through for leap seconds; it counts as the first second of the next minute.
  if (!cal_valid(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) || hour > 23 ||
      minute > 59 || second > 60) {
    return false;
  }
  double fraction = 0;
  if (*p == '.' || *p == ',') {
    ++p;
    double scale = 0.1;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    // Each digit weighs a tenth of the one before: ".250" adds 0.2, 0.05 and 0.
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p, scale /= 10) {
      fraction += (*p - '0') * scale;
    }
  }
  int offset = 0;
  if (!zone(p, offset)) return false;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p != '\0') return false;
  const int64_t days = cal_days(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  const int64_t clock = days * 86400 + hour * 3600 + minute * 60 + second;
  // Subtracting the offset gives UTC: 23:59:50-02:00 becomes 01:59:50 on the next day. The result
  // is written only once the whole text has passed.
  out.utc = static_cast<double>(clock - offset) + fraction;
  out.offsetSeconds = offset;
  return true;
}

bool import_set_date(ImportedRide& ride, const TrackMoment& start, std::string& error) {
  const double local = start.utc + start.offsetSeconds;
  // Rounding down, not toward zero, keeps times before 1970 on their own day: noon on 1969-12-31
  // is -0.5 days and must give -1.
  const int64_t days = static_cast<int64_t>(std::floor(local / 86400));
  int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  cal_date(days, year, month, day);
  // The check comes before the ride is changed, so a refused date leaves it as it was.
  if (year < YEAR_MIN || year > YEAR_MAX) {
    char text[96];
    std::snprintf(text, sizeof text,
                  "the ride's date %04lld-%02u-%02u is outside the years %d-%d that a log holds",
                  static_cast<long long>(year), month, day, YEAR_MIN, YEAR_MAX);
    error = text;
    return false;
  }
  ride.year = static_cast<int>(year);
  ride.month = static_cast<int>(month);
  ride.day = static_cast<int>(day);
  return true;
}

double import_great_circle_m(double lat1, double lon1, double lat2, double lon2) {
  // The haversine form: exact for short steps, where the cosine form loses
  // every digit to rounding.
  const double r = PI / 180;
  const double dlat = (lat2 - lat1) * r;
  const double dlon = (lon2 - lon1) * r;
  const double a =
      std::sin(dlat / 2) * std::sin(dlat / 2) +
      std::cos(lat1 * r) * std::cos(lat2 * r) * std::sin(dlon / 2) * std::sin(dlon / 2);
  // Rounding can lift the value just above 1 for opposite points, where asin would give NaN.
  return 2 * EARTH_MEAN_RADIUS_M * std::asin(std::sqrt(std::fmin(1.0, a)));
}

std::string import_refusal(const char* path, const std::string& reason) {
  return std::string(path) + ": " + reason;
}
