// Which rides are the same ride: an import or merge leaves out a ride that
// an entry of the log, or a ride it takes before, already holds. Two rides
// are the same when they are on the same day, their distances differ by at
// most DUPLICATE_KM or DUPLICATE_SHARE of the longer one (the km a log
// prints, and what two devices measuring one ride differ by), and their
// times by at most DUPLICATE_SECONDS. Two rides on one day of different
// distances are two rides.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "db/database.h"

inline constexpr double DUPLICATE_KM = 0.01;
inline constexpr double DUPLICATE_SHARE = 0.005;
inline constexpr double DUPLICATE_SECONDS = 5;

// Whether a and b are the same ride by the rule above.
bool dup_same_ride(const TrainingEntry& a, const TrainingEntry& b);

// The rides known so far, by day, each with how a message names it.
struct RideIndex {
  struct Known {
    const TrainingEntry* ride;
    std::string who;
  };
  std::map<int32_t, std::vector<Known>> byDay;
};

// The index of db's entries ("training entry 12").
RideIndex dup_index_of(const Database& db);

// Adds a ride that who names; the ride must outlive the index.
void dup_add(RideIndex& index, const TrainingEntry& ride, std::string who);

// How the index names the first ride that ride is the same as; empty when none.
std::string dup_find(const RideIndex& index, const TrainingEntry& ride);

// A ride as the reports show it: "1994-05-14, 45.50 km, 1:30:00".
std::string dup_ride_text(const TrainingEntry& ride);
