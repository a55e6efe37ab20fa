#include "dump/zrb_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

DecodedDatabase one_entry(int16_t year, uint16_t month, uint16_t day) {
  DecodedEntry e;
  e.year = year;
  e.month = month;
  e.day = day;
  DecodedDatabase db;
  db.entries = DecodedList<DecodedEntry>{1, {e}};
  return db;
}

// The label of the one period of a database that holds a single entry on
// the date.
std::string label_of_entry(ZrbPeriod period, int16_t year, uint16_t month, uint16_t day) {
  const ZrbSummary s =
      zrb_summarize(one_entry(year, month, day), period, ZrbGroup::none, Cp865Table{});
  EXPECT_EQ(s.first, s.last);
  EXPECT_EQ(0u, s.undated);
  return zrb_period_label(period, s.first);
}

TEST(ZrbSummary, PeriodLabelsOfAnEntrysDate) {
  const struct {
    int16_t year;
    uint16_t month, day;
    const char* week;
    const char* month_label;
    const char* year_label;
  } cases[] = {
      {1994, 4, 5, "1994-W14", "1994-04", "1994"},
      // the week-year is the year of the week's Thursday
      {2020, 12, 31, "2020-W53", "2020-12", "2020"},
      {2021, 1, 3, "2020-W53", "2021-01", "2021"},
      {2024, 12, 30, "2025-W01", "2024-12", "2024"},
      {1994, 1, 1, "1993-W52", "1994-01", "1994"},
      // years before 1 have a sign and four digits at least
      {0, 1, 1, "-0001-W52", "0000-01", "0000"},
      {0, 1, 3, "0000-W01", "0000-01", "0000"},
      {-1, 1, 1, "-0002-W53", "-0001-01", "-0001"},
      {-32768, 1, 10, "-32768-W02", "-32768-01", "-32768"},
      // years beyond 9999 take the digits they need and a sign (ISO 8601's
      // expanded form)
      {9999, 12, 31, "9999-W52", "9999-12", "9999"},
      {10000, 1, 1, "9999-W52", "+10000-01", "+10000"},
      {10000, 1, 3, "+10000-W01", "+10000-01", "+10000"},
      {32767, 12, 31, "+32767-W52", "+32767-12", "+32767"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                 std::to_string(c.day));
    EXPECT_EQ(c.week, label_of_entry(ZrbPeriod::week, c.year, c.month, c.day));
    EXPECT_EQ(c.month_label, label_of_entry(ZrbPeriod::month, c.year, c.month, c.day));
    EXPECT_EQ(c.year_label, label_of_entry(ZrbPeriod::year, c.year, c.month, c.day));
  }
}

TEST(ZrbSummary, EntryOnADayTheCalendarLacksIsUndated) {
  const struct {
    int16_t year;
    uint16_t month, day;
  } cases[] = {{1900, 2, 29}, {1994, 4, 31}, {1994, 0, 1}, {1994, 13, 1}, {1994, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                 std::to_string(c.day));
    const ZrbSummary s = zrb_summarize(one_entry(c.year, c.month, c.day), ZrbPeriod::week,
                                       ZrbGroup::none, Cp865Table{});
    EXPECT_EQ(1u, s.undated);
  }
}

// Bikes 2 and 5 share a name, 7 has no entry, 3 has no name; entries ride
// 5, 2, 3, 2, a bike no record has (9) and none (0), all in one year.
TEST(ZrbSummary, GroupsAreTheRecordsEntriesRideLabelledApartWhereNamesAreShared) {
  DecodedDatabase db;
  db.bikes = DecodedList<DecodedBike>{};
  for (const auto& [id, name] : {std::pair<uint16_t, const char*>{2, "Mid"},
                                 {5, "Mid"},
                                 {7, "Road"},
                                 {3, ""}}) {
    DecodedBike b;
    b.id = id;
    b.name = name;
    db.bikes->records.push_back(b);
  }
  db.entries = DecodedList<DecodedEntry>{};
  for (int bike : {5, 2, 3, 2, 9, 0}) {
    DecodedEntry e;
    e.year = 2021;
    e.month = 6;
    e.day = 1;
    e.bikeId = static_cast<uint16_t>(bike);
    e.distance = 10;
    db.entries->records.push_back(e);
  }
  const Cp865Table& cp865 = cp865_shared_table();
  const ZrbSummary s = zrb_summarize(db, ZrbPeriod::year, ZrbGroup::bike, cp865);
  EXPECT_EQ(s.groups, (std::vector<std::string>{"Mid (2)", "Mid (5)", "(3)", ""}));
  EXPECT_EQ(s.groupIds, (std::vector<int32_t>{2, 5, 3, -1}));
  const uint32_t counts[] = {2, 1, 1, 2};
  for (size_t g = 0; g < 4; ++g) {
    SCOPED_TRACE(s.groups[g]);
    EXPECT_EQ(zrb_totals(s, 2021, g).entries, counts[g]);
  }
  // A filter on bike 2 leaves it alone, still told apart from the other Mid.
  EntryFilter two;
  two.bike = 2;
  const ZrbSummary f = zrb_summarize(db, ZrbPeriod::year, ZrbGroup::bike, cp865, &two);
  EXPECT_EQ(f.groups, (std::vector<std::string>{"Mid (2)"}));
  EXPECT_EQ(zrb_totals(f, 2021, 0).entries, 2u);
}

}  // namespace
