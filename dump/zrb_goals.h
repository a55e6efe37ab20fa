// How far each goal of a log has come: the km ridden in its period on the
// bikes its references name, what remains of its target, the share reached,
// and for a goal not yet over the km a week that would still reach it, all
// measured against a given day.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dump/cp865.h"
#include "dump/csv_out.h"
#include "dump/zrb_rides.h"
#include "dump/zrb_text.h"

// A goal's state on the day it is measured against.
enum class ZrbGoalState { coming, running, over, undated };

struct ZrbGoalProgress {
  uint16_t number = 0;
  int16_t type = 0;
  std::string name;                   // UTF-8
  std::vector<uint16_t> refs;         // the bike identifiers it counts
  std::vector<std::string> refNames;  // their names, "" where no bike has one
  bool dated = false;                 // start and end are calendar dates, start <= end
  int64_t start = 0, end = 0;         // day numbers of its first and last day (type 3: the
                                      // Sunday of the week the file gives the Monday of)
  double target = 0;                  // km
  double done = 0;                    // km ridden in the period on those bikes
  double remaining = 0;               // target − done, at least 0
  double share = 0;                   // done / target × 100; 0 when target <= 0
  ZrbGoalState state = ZrbGoalState::undated;
  int64_t daysLeft = 0;  // days from today (or the start) to the end, inclusive
  double perWeek = 0;    // remaining / (daysLeft / 7) for a coming or running goal
};

// The progress of every goal, in file order, as of the day today.
std::vector<ZrbGoalProgress> zrb_goals(const ZrbRides& r, const ZrbNames& names,
                                       const Cp865Table& cp865, int64_t today);

// "coming", "running", "over", "undated".
const char* zrb_goal_state_word(ZrbGoalState state);

// The CSV table of the goals (header row first), its fields separated and
// its numbers marked as dialect has them.
std::string zrb_goals_csv(const std::vector<ZrbGoalProgress>& goals, bool csv_safe,
                          const CsvDialect& dialect = {});
