// What each bike has done: its rides, km, hours, first and last ride, and
// its odometer's readings against the distances logged, so that a bike
// computer that counts wrong shows as drift; optionally the km since a day.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dump/csv_out.h"
#include "dump/zrb_rides.h"
#include "dump/zrb_text.h"

struct ZrbBikeTotals {
  uint16_t id = 0;
  std::string name;    // UTF-8; "" when no bike record has the identifier
  bool known = false;  // a bike record has it
  uint32_t rides = 0;
  double distance = 0;          // km as logged
  double km = 0;                // km ridden
  double time = 0;              // seconds
  int64_t first = 0, last = 0;  // day numbers of the first and last ride (rides > 0)
  double odometerFirst = 0;     // the first ride's start reading
  double odometerLast = 0;      // the last ride's end reading
  double since = 0;             // km ridden on or after the since day
};

// One row per bike record in list order, then one per identifier that
// rides use but no record has, ascending (0 among them).
std::vector<ZrbBikeTotals> zrb_bikes(const ZrbRides& r, const ZrbNames& names,
                                     std::optional<int64_t> since);

// The odometer's count over the rides: last reading − first reading.
double zrb_odometer_km(const ZrbBikeTotals& b);

// The odometer's count less the km logged, to the metre.
double zrb_drift_km(const ZrbBikeTotals& b);

// The CSV table (header row first) in dialect; since_km only with a since
// day.
std::string zrb_bikes_csv(const std::vector<ZrbBikeTotals>& bikes, std::optional<int64_t> since,
                          bool csv_safe, const CsvDialect& dialect = {});
