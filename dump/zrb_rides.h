// The rides of a log as the rider's reports need them: one compact record
// per dated entry (its day, bike, distances, time and odometer), the goals,
// and the bikes in list order. zrb_rides_add is the one place an entry
// enters every report, so a test of each entry can stand in front of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "bindb/decoder.h"
#include "dump/entry_filter.h"
#include "dump/zrb_feed.h"
#include "dump/zrb_text.h"

struct ZrbRide {
  int64_t day = 0;  // cal_days of the entry's date
  uint16_t id = 0;  // the entry's identifier
  uint16_t bikeId = 0;
  double distance = 0;                        // km as logged
  double km = 0;                              // km ridden: distance × correction
  double time = 0;                            // seconds
  double odometerStart = 0, odometerEnd = 0;  // km as read
};

struct ZrbRides {
  std::vector<ZrbRide> rides;      // in file order (ascending date)
  size_t undated = 0;              // entries whose date is not a calendar date
  std::vector<DecodedGoal> goals;  // in file order
};

// Adds one decoded entry: a dated one as a ride, another counted as undated.
void zrb_rides_add(ZrbRides& r, const DecodedEntry& e);

// The rides and goals of the bytes of a binary database that decode to
// their end; each entry is also handed to also (when set) right after it
// is added, so that one walk can feed other totals too. With a filter,
// only the entries it takes are added or handed on (one left out is not
// counted as undated either).
ZrbRides zrb_rides_walk(std::span<const uint8_t> bytes,
                        const std::function<void(const DecodedEntry&)>& also = {},
                        const EntryFilter* taken = nullptr);
// The same for the bytes a feed gives.
ZrbRides zrb_rides_walk(ZrbFeed& feed, const std::function<void(const DecodedEntry&)>& also = {},
                        const EntryFilter* taken = nullptr);

// A day number as an ISO 8601 date ("1994-04-02").
std::string zrb_day_text(int64_t day);

// "YYYY-MM-DD" (the year with four digits or more, a sign allowed) as a day
// number; false when it is not a calendar date.
bool zrb_day_from(std::string_view text, int64_t& day);

