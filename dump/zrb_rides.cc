/*
 * Gathers the rides and goals of a binary database in one walk, and converts day numbers to dates
 * and back. Bytes are first wrapped in a feed, so both forms of the walk run the same loop. An
 * entry passes the filter, is added as a ride or counted as undated, and then goes to the caller's
 * function.
 */
#include "dump/zrb_rides.h"

#include <charconv>

#include "util/calendar.h"

void zrb_rides_add(ZrbRides& r, const DecodedEntry& e) {
  if (!cal_valid(e.year, e.month, e.day)) {
    ++r.undated;
    return;
  }
  ZrbRide ride;
  ride.day = cal_days(e.year, e.month, e.day);
  ride.id = e.id;
  ride.bikeId = e.bikeId;
  ride.distance = e.distance;
  ride.km = zrb_corrected_km(e);
  ride.time = e.time;
  ride.odometerStart = e.odometerStart;
  ride.odometerEnd = e.odometerEnd;
  r.rides.push_back(ride);
}

ZrbRides zrb_rides_walk(std::span<const uint8_t> bytes,
                        const std::function<void(const DecodedEntry&)>& also,
                        const EntryFilter* taken) {
  ZrbFeed feed = zrb_feed_whole(bytes);
  return zrb_rides_walk(feed, also, taken);
}

ZrbRides zrb_rides_walk(ZrbFeed& feed, const std::function<void(const DecodedEntry&)>& also,
                        const EntryFilter* taken) {
  ZrbRides r;
  BinCursor c = zrb_feed_cursor(feed);
  // A fault ends the loop just as the end does, and the result does not tell which it was.
  for (BinStep step = zrb_feed_next(feed, c); step != BinStep::end && step != BinStep::fault;
       step = zrb_feed_next(feed, c)) {
    if (step != BinStep::record) continue;
    if (c.section == BinSection::entries) {
      // Stands before both uses of the entry, so other totals fed through also see the same
      // entries as the rides.
      if (taken && !entry_filter_accepts(*taken, c.entry)) continue;
      zrb_rides_add(r, c.entry);
      if (also) also(c.entry);
    }
    if (c.section == BinSection::goals) r.goals.push_back(c.goal);
  }
  return r;
}

std::string zrb_day_text(int64_t day) {
  int64_t year;
  unsigned month, day_of_month;
  cal_date(day, year, month, day_of_month);
  return zrb_iso_date(static_cast<int>(year), month, day_of_month);
}

bool zrb_day_from(std::string_view text, int64_t& day) {
  // The year is everything before the last two dashes.
  const size_t second = text.rfind('-');
  if (second == std::string_view::npos || second == 0) return false;
  const size_t first = text.rfind('-', second - 1);
  // Both distances of 3 force two characters each for month and day. In "-0001-03-01" the dashes
  // found are at 5 and 8, and the leading one stays in the year as its sign.
  if (first == std::string_view::npos || first == 0 || second - first != 3 ||
      text.size() - second != 3) {
    return false;
  }
  std::string_view year_text = text.substr(0, first);
  // std::from_chars takes a minus sign but no plus.
  if (year_text[0] == '+') year_text.remove_prefix(1);
  int64_t year = 0;
  unsigned month = 0, day_of_month = 0;
  auto whole = [](std::string_view s, auto& v) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The number must use up its whole piece, so digits followed by other text are refused.
    return ec == std::errc() && end == s.data() + s.size();
  };
  if (year_text.size() < 4 || !whole(year_text, year) || !whole(text.substr(first + 1, 2), month) ||
      !whole(text.substr(second + 1, 2), day_of_month) || year < -32768 || year > 32767 ||
      !cal_valid(year, month, day_of_month)) {
    return false;
  }
  day = cal_days(year, month, day_of_month);
  return true;
}
