// The rider's reports on small logs worked out by hand: goal progress,
// bike totals and odometer drift, records, years side by side, the dates
// the options take, and the chart rules (widening, colours, legend).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dump/zrb_bikes.h"
#include "dump/zrb_chart.h"
#include "dump/zrb_goals.h"
#include "dump/zrb_records.h"
#include "dump/zrb_rides.h"
#include "util/calendar.h"

namespace {

int64_t day(int year, unsigned month, unsigned d) { return cal_days(year, month, d); }

// The default of 3600 s makes a ride's km/h equal to its km. The id stays 0 unless a test sets it.
ZrbRide ride(int64_t on, uint16_t bike, double distance, double km, double time = 3600,
             double odo_start = 0, double odo_end = 0) {
  ZrbRide r;
  r.day = on;
  r.bikeId = bike;
  r.distance = distance;
  r.km = km;
  r.time = time;
  r.odometerStart = odo_start;
  r.odometerEnd = odo_end;
  return r;
}

// Takes refCount from refs so that the two agree, and names the goal after its number, which the
// traces and CSV rows below show.
DecodedGoal goal(uint16_t number, int16_t type, std::vector<uint16_t> refs, float target,
                 int16_t y1, uint16_t m1, uint16_t d1, int16_t y2, uint16_t m2, uint16_t d2) {
  DecodedGoal g;
  g.number = number;
  g.type = type;
  g.name = "G" + std::to_string(number);
  g.refCount = static_cast<uint16_t>(refs.size());
  g.refs = refs;
  g.target = target;
  g.startYear = y1;
  g.startMonth = m1;
  g.startDay = d1;
  g.endYear = y2;
  g.endMonth = m2;
  g.endDay = d2;
  return g;
}

// The list order, 2 before 1, differs from the order of the ids, so a result sorted by id would
// show up in the tests. Bikes 0, 3 and 7 have no name here.
ZrbNames two_bikes() {
  ZrbNames n;
  n.bikes = {{2, "Road"}, {1, "Mtb"}};
  n.bikeIds = {2, 1};
  return n;
}

TEST(ZrbGoals, ProgressOfEachKindOfGoalOnAGivenDay) {
  // The third ride has 5 km logged but 5.5 km ridden, so the expected sums tell which of the two
  // the goals count.
  ZrbRides r;
  r.rides = {ride(day(2024, 1, 10), 1, 10, 10), ride(day(2024, 1, 20), 2, 20, 20),
             ride(day(2024, 2, 8), 1, 5, 5.5), ride(day(2024, 3, 1), 3, 7, 7)};
  // Goal 2 takes both bikes from 15 January to 29 February: 20 + 5.5 = 25.5 of 25 km, a share of
  // 102. The ride of 8 February counts although the day asked about is 25 January.
  r.goals = {
      goal(1, 1, {1}, 100, 2024, 1, 1, 2024, 1, 31),
      goal(2, 1, {1, 2}, 25, 2024, 1, 15, 2024, 2, 29),
      // weeks 5 to 6 of 2024: the file holds the Mondays 29 January and 5 February
      goal(3, 3, {1}, 10, 2024, 1, 29, 2024, 2, 5),
      goal(4, 4, {3}, 50, 2023, 1, 1, 2023, 12, 31),
      goal(5, 5, {1}, 10, 2024, 1, 1, 2024, 12, 31),
      goal(6, 1, {1}, 10, 2024, 2, 1, 2024, 1, 1),
      goal(7, 2, {3}, 0, 2024, 3, 1, 2024, 3, 1),
  };
  // One row per goal above, in the same order. Days left count both ends: 25 January to 29
  // February is 7 + 29 = 36. A coming goal counts its whole period, so goal 3 has 14 days, and its
  // missing 4.5 km over two weeks make 2.25 a week.
  const struct {
    ZrbGoalState state;
    double done, remaining, share;
    int64_t daysLeft;
    double perWeek;
  } expected[] = {
      {ZrbGoalState::running, 10, 90, 10, 7, 90},      // 25 to 31 January: one week
      {ZrbGoalState::running, 25.5, 0, 102, 36, 0},    // reached before its end
      {ZrbGoalState::coming, 5.5, 4.5, 55, 14, 2.25},  // runs to Sunday 11 February
      {ZrbGoalState::over, 0, 50, 0, 0, 0},            // bike 3 rode only in 2024
      {ZrbGoalState::undated, 0, 0, 0, 0, 0},          // type 5 has no period
      {ZrbGoalState::undated, 0, 0, 0, 0, 0},          // ends before it starts
      {ZrbGoalState::coming, 7, 0, 0, 1, 0},           // no target: no share
  };
  const Cp865Table& cp865 = cp865_shared_table();
  const std::vector<ZrbGoalProgress> p = zrb_goals(r, two_bikes(), cp865, day(2024, 1, 25));
  // Has to stop the test on a mismatch, since the loop indexes expected by the position in p.
  ASSERT_EQ(p.size(), std::size(expected));
  for (size_t i = 0; i < p.size(); ++i) {
    SCOPED_TRACE(p[i].name);
    EXPECT_EQ(p[i].state, expected[i].state);
    EXPECT_DOUBLE_EQ(p[i].done, expected[i].done);
    EXPECT_DOUBLE_EQ(p[i].remaining, expected[i].remaining);
    EXPECT_NEAR(p[i].share, expected[i].share, 1e-9);
    EXPECT_EQ(p[i].daysLeft, expected[i].daysLeft);
    EXPECT_NEAR(p[i].perWeek, expected[i].perWeek, 1e-9);
  }
  // Names follow the order of the goal's references, 1 then 2, not that of the bike list; a bike
  // without a name gives an empty string.
  EXPECT_EQ(p[1].refNames, (std::vector<std::string>{"Mtb", "Road"}));
  EXPECT_EQ(p[3].refNames, (std::vector<std::string>{""}));
  const std::string csv = zrb_goals_csv(p, false);
  // The end date is written as Sunday 11 February, the last day of the week whose Monday the goal
  // holds.
  EXPECT_NE(csv.find("\r\n3,G3,3,1,Mtb,2024-01-29,2024-02-11,10.000,5.500,4.500,55.000,coming,14,"
                     "2.250\r\n"),
            std::string::npos)
      << csv;
  // An undated goal keeps its target, but its dates and progress are left empty.
  EXPECT_NE(csv.find("\r\n5,G5,5,1,Mtb,,,10.000,,,,undated,,\r\n"), std::string::npos) << csv;
}

TEST(ZrbBikes, TotalsOdometerDriftAndKmSinceADay) {
  ZrbRides r;
  // Bikes 7 and 0 are not in the bike list and ride in descending order of id, so finding 0 before
  // 7 shows that such ids are sorted.
  r.rides = {
      ride(day(2024, 1, 1), 1, 20, 20, 3600, 100, 120.5),  // the computer counts 0.5 km more
      ride(day(2024, 1, 5), 2, 30, 33, 1800, 500, 530),
      ride(day(2024, 2, 1), 1, 10, 10, 600, 120.5, 131),
      ride(day(2024, 2, 2), 7, 1, 1, 60),
      ride(day(2024, 2, 3), 0, 2, 2, 60),
  };
  const std::vector<ZrbBikeTotals> b = zrb_bikes(r, two_bikes(), day(2024, 1, 5));
  // Stops here if the size is wrong, as the checks below index up to b[3].
  ASSERT_EQ(b.size(), 4u);  // Road, Mtb, then the ids without a record: 0, 7
  EXPECT_EQ(b[0].name, "Road");
  EXPECT_EQ(b[1].name, "Mtb");
  EXPECT_EQ(b[2].id, 0);
  EXPECT_EQ(b[3].id, 7);
  EXPECT_FALSE(b[3].known);
  const ZrbBikeTotals& mtb = b[1];
  EXPECT_EQ(mtb.rides, 2u);
  EXPECT_DOUBLE_EQ(mtb.km, 30);
  EXPECT_DOUBLE_EQ(mtb.time, 4200);
  EXPECT_EQ(mtb.first, day(2024, 1, 1));
  EXPECT_EQ(mtb.last, day(2024, 2, 1));
  // From the first reading to the last, 131 - 100 = 31 km, against 10 + 20 = 30 km logged, leaves
  // a drift of 1.
  EXPECT_DOUBLE_EQ(zrb_odometer_km(mtb), 31);
  EXPECT_DOUBLE_EQ(zrb_drift_km(mtb), 1);
  // Only the ride of 1 February lies on or after the day; that of 1 January is left out.
  EXPECT_DOUBLE_EQ(mtb.since, 10);
  EXPECT_DOUBLE_EQ(b[0].since, 33);  // the since day itself counts
  // Searching backwards from position 0 can match only at the start, so this checks a prefix.
  // Road's drift is 0 with 33 km corrected, because the odometer is compared with the 30 km
  // logged.
  EXPECT_EQ(zrb_bikes_csv(b, std::nullopt, false)
                .rfind("bike_id,bike,rides,distance_km,corrected_km,time_s,time_hms,first_ride,"
                       "last_ride,odometer_first_km,odometer_last_km,odometer_km,drift_km\r\n"
                       "2,Road,1,30.000,33.000,1800.000,0:30:00,2024-01-05,2024-01-05,500.000,"
                       "530.000,30.000,0.000\r\n",
                       0),
            0u);
  // Giving a day adds the since_km column at the end, in the header and in the rows.
  const std::string with_since = zrb_bikes_csv(b, day(2024, 1, 5), false);
  EXPECT_NE(with_since.find(",drift_km,since_km\r\n"), std::string::npos);
  EXPECT_NE(with_since.find("\r\n1,Mtb,2,30.000,30.000,4200.000,1:10:00,2024-01-01,2024-02-01,"
                            "100.000,131.000,31.000,1.000,10.000\r\n"),
            std::string::npos)
      << with_since;
}

TEST(ZrbBikes, ABikeWithoutRidesHasEmptyDatesAndReadings) {
  // The bikes come from the list, so one without rides still gets a row: its sums are 0, while its
  // dates, readings and drift stay empty.
  const std::string csv =
      zrb_bikes_csv(zrb_bikes(ZrbRides{}, two_bikes(), std::nullopt), std::nullopt, false);
  EXPECT_NE(csv.find("\r\n2,Road,0,0.000,0.000,0.000,0:00:00,,,,,,\r\n"), std::string::npos) << csv;
}

TEST(ZrbRecords, LongestFastestAndLongestWeek) {
  ZrbRides r;
  // Week 1 sums to 50 + 40 = 90 km and week 2 to 50 + 45 + 5 = 100, although the longest and the
  // fastest ride both lie in week 1.
  r.rides = {
      ride(day(2024, 1, 1), 1, 50, 50, 7200),  // Monday, week 1: 25 km/h
      ride(day(2024, 1, 7), 1, 40, 40, 3600),  // Sunday, week 1: 40 km/h
      ride(day(2024, 1, 8), 1, 50, 50, 9000),  // as long as the first: the first stays
      ride(day(2024, 1, 9), 1, 45, 45, 4500),  // 36 km/h
      ride(day(2024, 1, 10), 1, 5, 5, 0),      // no time: not a speed
  };
  // The third ride, equally long, keeps id 0, so finding 11 below proves that the first of equals
  // stayed.
  r.rides[0].id = 11;
  r.rides[1].id = 12;
  const ZrbRecords rec = zrb_records(r);
  EXPECT_EQ(rec.longest.id, 11);
  EXPECT_EQ(rec.fastest.id, 12);
  EXPECT_DOUBLE_EQ(rec.weekKm, 100);  // week 2: 50 + 45 + 5
  EXPECT_EQ(zrb_records_csv(rec),
            "record,value,unit,date,entry_id\r\n"
            "longest_ride,50.000,km,2024-01-01,11\r\n"
            "fastest_ride,40.000,km/h,2024-01-07,12\r\n"
            "longest_week,100.000,km,2024-W02,\r\n");
  // An empty log keeps its three rows and units, with the other fields empty.
  EXPECT_EQ(zrb_records_csv(zrb_records(ZrbRides{})),
            "record,value,unit,date,entry_id\r\n"
            "longest_ride,,km,,\r\nfastest_ride,,km/h,,\r\nlongest_week,,km,,\r\n");
}

TEST(ZrbCumulative, RunningTotalsPerYearUpToTheLastRide) {
  ZrbRides r;
  // No ride falls in 2023, which must still appear as a year of zeros; 2024 ends with February.
  r.rides = {ride(day(2022, 11, 3), 1, 10, 10), ride(day(2022, 12, 31), 1, 5, 5),
             ride(day(2024, 1, 2), 1, 1, 1), ride(day(2024, 2, 29), 1, 2, 2)};
  const ZrbCumulative c = zrb_cumulative(r);
  EXPECT_EQ(c.firstYear, 2022);
  EXPECT_EQ(c.lastYear, 2024);
  EXPECT_EQ(c.months, (std::vector<int>{12, 12, 2}));
  const std::string csv = zrb_cumulative_csv(c);
  // Cuts the text before the row of month 03, leaving the header and two rows. The total starts
  // anew each year: 2024 has 1, then 1 + 2 = 3.
  EXPECT_EQ(csv.substr(0, csv.find("\r\n03")),
            "month,2022,2023,2024\r\n01,0.000,0.000,1.000\r\n02,0.000,0.000,3.000");
  // After February the column of 2024 is empty instead of repeating 3, while 2023 shows 0.000 to
  // its end.
  EXPECT_NE(csv.find("\r\n11,10.000,0.000,\r\n12,15.000,0.000,\r\n"), std::string::npos) << csv;
  EXPECT_EQ(zrb_year_span(r), 3);
}

TEST(ZrbRides, DatesOfTheOptions) {
  // The accepted dates cover a leap day, a negative year and a signed year of five digits. The
  // refused ones fail on the calendar, on short fields, on trailing text or on a year that is no
  // number.
  const struct {
    const char* text;
    bool ok;
    int year;
    unsigned month, d;
  } cases[] = {
      {"1994-04-02", true, 1994, 4, 2},
      {"2024-02-29", true, 2024, 2, 29},
      {"-0001-03-01", true, -1, 3, 1},
      {"+12000-01-01", true, 12000, 1, 1},
      {"2023-02-29", false, 0, 0, 0},
      {"1994-4-2", false, 0, 0, 0},
      {"94-04-02", false, 0, 0, 0},
      {"1994-04-02x", false, 0, 0, 0},
      {"", false, 0, 0, 0},
      {"abcd-01-01", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int64_t d = 0;
    ASSERT_EQ(zrb_day_from(c.text, d), c.ok);
    if (c.ok) {
      EXPECT_EQ(d, day(c.year, c.month, c.d));
    }
  }
}

// A summary by bike of one period per group, group g riding km[g].
ZrbSummary split(const std::vector<double>& km) {
  ZrbSummary s;
  s.group = ZrbGroup::bike;
  s.first = s.last = 0;
  for (size_t g = 0; g < km.size(); ++g) {
    s.groups.push_back("B" + std::to_string(g));
    // A group with 0 km gets no entry in totals at all, which is how the chart tests make a group
    // without a bar.
    if (km[g] > 0) s.totals[{0, g}].corrected = km[g];
  }
  return s;
}

TEST(ZrbChart, ColoursStayApartForAnyNumberOfGroups) {
  // Ten groups or fewer keep the palette place of their group.
  ZrbChartColours few = zrb_chart_colours(split({1, 0, 3}));
  // Group 1 has no km and so no colour, marked -1. Group 2 gets index 1 in the list of colours
  // used, yet its fill is still palette place 2.
  EXPECT_EQ(few.colour, (std::vector<int>{0, -1, 1}));
  EXPECT_EQ(few.fill, (std::vector<std::string>{ZRB_CHART_PALETTE[0], ZRB_CHART_PALETTE[2]}));
  // Twelve: the nine with most km keep a colour, the other three are one part.
  const std::vector<double> km = {5, 12, 11, 10, 9, 8, 7, 6, 1, 2, 3, 4};
  ZrbChartColours many = zrb_chart_colours(split(km));
  ASSERT_EQ(many.names.size(), 10u);
  EXPECT_EQ(many.names.back(), "other");
  EXPECT_EQ(many.fill.back(), ZRB_CHART_OTHER);
  // Groups 8, 9 and 10 have the least, 1, 2 and 3 km, and share the last index, 9. Group 11 with 4
  // km is the ninth to keep a colour of its own.
  for (size_t g : {8u, 9u, 10u}) EXPECT_EQ(many.colour[g], 9) << g;
  for (size_t i = 0; i < many.fill.size(); ++i) {
    for (size_t j = 0; j < i; ++j) EXPECT_NE(many.fill[i], many.fill[j]) << i << " " << j;
  }
}

TEST(ZrbChart, NoLegendEntryWithoutABar) {
  // The angle brackets match a name only as the whole text of an element.
  const std::string svg = zrb_chart_svg(split({0, 4}));
  EXPECT_EQ(svg.find(">B0<"), std::string::npos);
  EXPECT_NE(svg.find(">B1<"), std::string::npos);
  // A log without a dated entry: one unnamed group and nothing to draw.
  ZrbSummary empty;
  empty.group = ZrbGroup::bike;
  empty.groups = {""};
  EXPECT_EQ(zrb_chart_svg(empty).find("(none)"), std::string::npos);
}

double root_width(const std::string& svg) {
  // The searched text is 8 characters long, so the number starts right behind it, and strtod stops
  // at the closing quote. The first width in the text has to be the root's.
  return std::strtod(svg.c_str() + svg.find(" width=\"") + 8, nullptr);
}

TEST(ZrbChart, ManyPeriodsWidenTheChartToKeepBarsApart) {
  // 400 and 401 lie on both sides of the limit: 1200 / 400 is exactly 3 per period, so 401 periods
  // need 1203 and 3286 need 9858.
  for (int64_t periods : {100, 400, 401, 3286}) {
    SCOPED_TRACE(periods);
    ZrbSummary s;
    s.groups = {""};
    s.first = 0;
    s.last = periods - 1;
    // Taking 72 and 24 off the root's width leaves the part the periods share.
    const double plot = root_width(zrb_chart_svg(s)) - 72 - 24;
    EXPECT_GE(plot / static_cast<double>(periods), ZRB_CHART_MIN_PITCH - 0.01);
    EXPECT_NEAR(plot, periods <= 400 ? 1200 : static_cast<double>(periods) * 3, 1);
  }
}

}  // namespace
