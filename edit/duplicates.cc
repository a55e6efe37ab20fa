/*
 * Finds rides that are already known by comparing a ride only with those of its own day.
 * dup_index_of fills the index from the log through dup_add, and dup_find runs dup_same_ride over
 * one day's rides. The index keeps pointers to the rides, so the database must outlive it.
 */
#include "edit/duplicates.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

int32_t day_of(const Date& d) { return d.year * 65536 + d.month * 256 + d.day; }

}  // namespace

bool dup_same_ride(const TrainingEntry& a, const TrainingEntry& b) {
  if (day_of(a.date) != day_of(b.date)) return false;
  const double da = a.distance;
  const double db = b.distance;
  // The share takes over above 2 km: at 45.5 km it allows 0.2275 km.
  const double km = std::max(DUPLICATE_KM, DUPLICATE_SHARE * std::max(std::fabs(da), std::fabs(db)));
  // The margin of float rounding: 0.01 apart in the text is 0.01 and a little in a float.
  if (std::fabs(da - db) > km + 1e-4) return false;
  return std::fabs(static_cast<double>(a.time) - static_cast<double>(b.time)) <= DUPLICATE_SECONDS;
}

RideIndex dup_index_of(const Database& db) {
  RideIndex index;
  for (const TrainingEntry* e = db.entryHead; e != nullptr; e = e->next) {
    dup_add(index, *e, "training entry " + std::to_string(e->id) + " of the log");
  }
  return index;
}

void dup_add(RideIndex& index, const TrainingEntry& ride, std::string who) {
  index.byDay[day_of(ride.date)].push_back({&ride, std::move(who)});
}

std::string dup_find(const RideIndex& index, const TrainingEntry& ride) {
  const auto day = index.byDay.find(day_of(ride.date));
  if (day == index.byDay.end()) return "";
  // Rides are tried in the order they were added, so the earliest match gives the name.
  for (const RideIndex::Known& k : day->second) {
    if (dup_same_ride(*k.ride, ride)) return k.who;
  }
  return "";
}

std::string dup_ride_text(const TrainingEntry& ride) {
  // Rounded before the split, so 59.6 s shows as 0:01:00 and not 0:00:60.
  const long long s = std::llround(static_cast<double>(ride.time));
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d, %.2f km, %lld:%02lld:%02lld", ride.date.year,
                ride.date.month, ride.date.day, static_cast<double>(ride.distance), s / 3600,
                s / 60 % 60, s % 60);
  return buf;
}
