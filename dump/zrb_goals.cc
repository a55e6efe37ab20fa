/*
 * Measures each goal against the rides and turns the results into a CSV table. zrb_goals calls
 * progress once per goal, and each goal with a valid period scans all the rides again. A goal
 * without such a period returns early with its remaining figures at zero, so zrb_goals_csv checks
 * dated and state before it prints them and otherwise leaves the cells empty.
 */
#include "dump/zrb_goals.h"

#include <algorithm>

#include "dump/csv_out.h"
#include "util/calendar.h"

namespace {

// Leaves out untouched when the date is not valid. A goal with a good start and a bad end thus
// keeps its start but is not dated, so read start and end only when dated is set.
bool day_of(int16_t year, uint16_t month, uint16_t day, int64_t& out) {
  if (!cal_valid(year, month, day)) return false;
  out = cal_days(year, month, day);
  return true;
}

ZrbGoalProgress progress(const DecodedGoal& g, const ZrbRides& r, const ZrbNames& names,
                         const Cp865Table& cp865, int64_t today) {
  ZrbGoalProgress p;
  p.number = g.number;
  p.type = g.type;
  p.name = cp865_to_utf8(cp865, g.name);
  p.refs = g.refs;
  for (uint16_t id : g.refs) {
    // One name is pushed per id, even an empty one, so that refNames and refs can be walked with
    // the same index.
    const std::string* name = zrb_name(names.bikes, id);
    p.refNames.push_back(name ? *name : "");
  }
  p.target = g.target;
  // Goals of types beyond 4 have no period in the file.
  p.dated = g.type >= 1 && g.type <= 4 && day_of(g.startYear, g.startMonth, g.startDay, p.start) &&
            day_of(g.endYear, g.endMonth, g.endDay, p.end) && p.start <= p.end;
  if (!p.dated) return p;
  // A goal of weeks keeps only the Monday of its last week: it runs to that
  // week's Sunday.
  if (g.type == 3) p.end += 6;
  for (const ZrbRide& ride : r.rides) {
    if (ride.day < p.start || ride.day > p.end) continue;
    // A mere membership test: an id listed twice in refs still counts its rides once, and a goal
    // without refs counts none.
    if (std::find(p.refs.begin(), p.refs.end(), ride.bikeId) == p.refs.end()) continue;
    p.done += ride.km;
  }
  p.remaining = std::max(0.0, p.target - p.done);
  // The share is not capped: 250 km done of 200 gives 125, while remaining stops at 0.
  p.share = p.target > 0 ? p.done / p.target * 100.0 : 0;
  p.state = today < p.start ? ZrbGoalState::coming
            : today > p.end ? ZrbGoalState::over
                            : ZrbGoalState::running;
  if (p.state != ZrbGoalState::over) {
    // Both days count, so daysLeft is at least 1 and the division below cannot be by zero. With
    // end 106, today 103 and 40 km remaining, 4 days are left and perWeek is 40 / (4 / 7) = 70.
    p.daysLeft = p.end - std::max(today, p.start) + 1;
    p.perWeek = p.remaining / (static_cast<double>(p.daysLeft) / 7.0);
  }
  return p;
}

std::string joined(const std::vector<uint16_t>& ids) {
  std::string s;
  for (uint16_t id : ids) s += (s.empty() ? "" : " ") + std::to_string(id);
  return s;
}

}  // namespace

std::vector<ZrbGoalProgress> zrb_goals(const ZrbRides& r, const ZrbNames& names,
                                       const Cp865Table& cp865, int64_t today) {
  std::vector<ZrbGoalProgress> out;
  for (const DecodedGoal& g : r.goals) out.push_back(progress(g, r, names, cp865, today));
  return out;
}

const char* zrb_goal_state_word(ZrbGoalState state) {
  switch (state) {
    case ZrbGoalState::coming:
      return "coming";
    case ZrbGoalState::running:
      return "running";
    case ZrbGoalState::over:
      return "over";
    case ZrbGoalState::undated:
      break;
  }
  return "undated";
}

std::string zrb_goals_csv(const std::vector<ZrbGoalProgress>& goals, bool csv_safe,
                          const CsvDialect& dialect) {
  CsvOut csv;
  csv.safe = csv_safe;
  csv_use(csv, dialect);
  csv_row(csv,
          {"number", "name", "type", "refs", "ref_bikes", "start_date", "end_date", "target_km",
           "done_km", "remaining_km", "share_pct", "state", "days_left", "km_per_week"});
  for (const ZrbGoalProgress& g : goals) {
    csv_plain(csv, std::to_string(g.number));
    csv_text(csv, g.name);
    csv_plain(csv, std::to_string(g.type));
    csv_plain(csv, joined(g.refs));
    std::string bikes;
    for (size_t i = 0; i < g.refNames.size(); ++i) {
      bikes += (i ? "; " : "") + (g.refNames[i].empty() ? "?" : g.refNames[i]);
    }
    csv_text(csv, bikes);
    const bool ahead = g.state == ZrbGoalState::coming || g.state == ZrbGoalState::running;
    csv_plain(csv, g.dated ? zrb_day_text(g.start) : "");
    csv_plain(csv, g.dated ? zrb_day_text(g.end) : "");
    csv_number(csv, zrb_fixed3(g.target));
    csv_number(csv, g.dated ? zrb_fixed3(g.done) : "");
    csv_number(csv, g.dated ? zrb_fixed3(g.remaining) : "");
    csv_number(csv, g.dated && g.target > 0 ? zrb_fixed3(g.share) : "");
    csv_plain(csv, zrb_goal_state_word(g.state));
    csv_plain(csv, ahead ? std::to_string(g.daysLeft) : "");
    csv_number(csv, ahead ? zrb_fixed3(g.perWeek) : "");
    csv_end_row(csv);
  }
  // text is a member of a local, which a plain return would copy.
  return std::move(csv.text);
}
