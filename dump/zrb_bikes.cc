/*
 * Adds up the rides of each bike and writes the sums as a CSV table. zrb_bikes passes over the
 * rides once and hands each to add, which updates the row of its bike; zrb_bikes_csv then derives
 * the odometer's count and its drift from the finished rows. First and last values are taken by
 * position, not by comparing days, so the rides must already be in date order.
 */
#include "dump/zrb_bikes.h"

#include <cmath>
#include <map>

#include "dump/csv_out.h"

namespace {

void add(ZrbBikeTotals& b, const ZrbRide& ride, std::optional<int64_t> since) {
  // Rides come in ascending date order; the file's order decides among
  // rides of one day.
  if (b.rides == 0) {
    b.first = ride.day;
    b.odometerFirst = ride.odometerStart;
  }
  b.last = ride.day;
  b.odometerLast = ride.odometerEnd;
  ++b.rides;
  b.distance += ride.distance;
  b.km += ride.km;
  b.time += ride.time;
  // The since day itself counts.
  if (since && ride.day >= *since) b.since += ride.km;
}

}  // namespace

std::vector<ZrbBikeTotals> zrb_bikes(const ZrbRides& r, const ZrbNames& names,
                                     std::optional<int64_t> since) {
  std::vector<ZrbBikeTotals> out;
  std::map<uint16_t, size_t> row;
  for (uint16_t id : names.bikeIds) {
    // out.size() is the index that the row pushed below will get; a repeated identifier changes
    // neither the map nor out.
    if (!row.try_emplace(id, out.size()).second) continue;  // the first record of an id names it
    ZrbBikeTotals b;
    b.id = id;
    b.name = names.bikes.at(id);
    b.known = true;
    out.push_back(b);
  }
  // Kept apart and ordered by identifier, so that these rows can follow the listed bikes in
  // ascending order.
  std::map<uint16_t, ZrbBikeTotals> unknown;
  for (const ZrbRide& ride : r.rides) {
    auto it = row.find(ride.bikeId);
    if (it != row.end()) {
      add(out[it->second], ride, since);
    } else {
      ZrbBikeTotals& b = unknown[ride.bikeId];
      b.id = ride.bikeId;
      add(b, ride, since);
    }
  }
  for (const auto& [id, b] : unknown) out.push_back(b);
  return out;
}

double zrb_odometer_km(const ZrbBikeTotals& b) { return b.odometerLast - b.odometerFirst; }

double zrb_drift_km(const ZrbBikeTotals& b) {
  // Readings and distances are 32-bit floats: what lies below a metre is
  // their rounding, not the computer's drift.
  const double drift = std::round((zrb_odometer_km(b) - b.distance) * 1000) / 1000;
  // A difference of -0.0002 km rounds to negative zero, which equals 0; returning a plain 0 drops
  // its sign.
  return drift == 0 ? 0 : drift;
}

std::string zrb_bikes_csv(const std::vector<ZrbBikeTotals>& bikes, std::optional<int64_t> since,
                          bool csv_safe, const CsvDialect& dialect) {
  CsvOut csv;
  csv.safe = csv_safe;
  csv_use(csv, dialect);
  for (const char* name : {"bike_id", "bike", "rides", "distance_km", "corrected_km", "time_s",
                           "time_hms", "first_ride", "last_ride", "odometer_first_km",
                           "odometer_last_km", "odometer_km", "drift_km"}) {
    csv_plain(csv, name);
  }
  // The same test guards the cell in each row below, so header and rows keep equal columns.
  if (since) csv_plain(csv, "since_km");
  csv_end_row(csv);
  for (const ZrbBikeTotals& b : bikes) {
    csv_plain(csv, std::to_string(b.id));
    csv_text(csv, b.name);
    const bool rode = b.rides > 0;
    const double odometer = zrb_odometer_km(b);
    char hms[ZRB_CHARS];
    csv_plain(csv, std::to_string(b.rides));
    for (double v : {b.distance, b.km, b.time}) csv_number(csv, zrb_fixed3(v));
    csv_plain(csv, std::string_view(hms, zrb_hms_chars(hms, b.time)));
    csv_plain(csv, rode ? zrb_day_text(b.first) : "");
    csv_plain(csv, rode ? zrb_day_text(b.last) : "");
    for (double v : {b.odometerFirst, b.odometerLast, odometer, zrb_drift_km(b)}) {
      // Without a ride there are no readings, so the cells stay empty rather than claim 0 km.
      csv_number(csv, rode ? zrb_fixed3(v) : "");
    }
    if (since) csv_number(csv, zrb_fixed3(b.since));
    csv_end_row(csv);
  }
  return std::move(csv.text);
}
