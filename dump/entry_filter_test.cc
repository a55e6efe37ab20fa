// The entry filter: dates it reads, the records its names and identifiers
// pick, what it refuses, and which entries it takes.
#include "dump/entry_filter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The refused words fail at different steps: "94-04-02" has too few year digits, "1994-4-2" and
// "1994-04-02x" have the wrong length after the year, and 1900-02-29 has the right form but fails
// the calendar, 1900 being no leap year.
TEST(EntryFilter, DatesAreCalendarDaysInTheIsoForm) {
  const struct {
    const char* word;
    bool ok;
    int64_t year;
    unsigned month, day;
  } cases[] = {
      {"1994-04-02", true, 1994, 4, 2},
      {"2000-02-29", true, 2000, 2, 29},
      {"+10000-01-01", true, 10000, 1, 1},
      {"-0001-12-31", true, -1, 12, 31},
      {"0000-01-01", true, 0, 1, 1},
      {"1900-02-29", false, 0, 0, 0},
      {"1994-4-2", false, 0, 0, 0},
      {"94-04-02", false, 0, 0, 0},
      {"1994-04-02x", false, 0, 0, 0},
      {"1994/04/02", false, 0, 0, 0},
      {"1994-13-01", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    int64_t year = 0;
    unsigned month = 0, day = 0;
    EXPECT_EQ(entry_filter_date(c.word, year, month, day), c.ok);
    // Refused rows hold zeros only as fillers, so their values are not compared.
    if (!c.ok) continue;
    EXPECT_EQ(year, c.year);
    EXPECT_EQ(month, c.month);
    EXPECT_EQ(day, c.day);
  }
}

// Bikes 2 and 5 are "Mid", 12 is "7"; trail 4 is "Hill".
ZrbNames names() {
  ZrbNames n;
  n.bikes = {{2, "Mid"}, {5, "Mid"}, {12, "7"}};
  // Each identifier listed here needs its name in the map above, because the search by name looks
  // it up with at.
  n.bikeIds = {2, 5, 12};
  n.trails = {{4, "Hill"}};
  n.trailIds = {4};
  return n;
}

// Bike 12 is named "7" to show that digits fall back to a name, and two bikes share "Mid" to show
// that an ambiguous name is refused with both identifiers.
TEST(EntryFilter, ValuesPickOneRecordByIdentifierOrName) {
  const struct {
    const char* bike;
    int id;            // -1: refused
    const char* why;   // the start of the refusal
  } cases[] = {
      {"5", 5, ""},
      {"12", 12, ""},
      {"7", 12, ""},  // no bike has identifier 7: the name
      {"Mid", -1, "2 bikes are named 'Mid' (identifiers 2, 5)"},
      {"mid", -1, "no bike has the name or identifier 'mid'"},
      {"3", -1, "no bike has the name or identifier '3'"},
      {"0", -1, "no bike has"},
      {"", -1, "no bike has"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bike);
    EntryFilterWords w;
    w.bike = c.bike;
    EntryFilter f;
    std::string why;
    EXPECT_EQ(entry_filter_make(w, names(), f, why), c.id >= 0);
    if (c.id >= 0) {
      // An unset optional equals no number, so this also checks that the limit was set.
      EXPECT_EQ(f.bike, c.id);
    } else {
      // rfind from position 0 can match only at the start, which lets a row give just the
      // beginning of the message.
      EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
    }
  }
}

TEST(EntryFilter, TakesTheEntriesOfEveryLimit) {
  EntryFilterWords w;
  w.from = "1994-04-02";
  w.to = "1994-05-31";
  w.trail = "Hill";
  EntryFilter f;
  std::string why;
  ASSERT_TRUE(entry_filter_make(w, names(), f, why)) << why;
  EXPECT_TRUE(entry_filter_active(f));
  // The first two rows are the ends of the span, both included, and the next two lie one day
  // outside. 1994-04-30 fails by its trail alone, and 1994-04-31 only because it is no calendar
  // day: its number lies between the limits.
  const struct {
    int16_t year;
    uint8_t month, day;
    uint16_t trail;
    bool taken;
  } cases[] = {
      {1994, 4, 2, 4, true},    {1994, 5, 31, 4, true},  {1994, 4, 1, 4, false},
      {1994, 6, 1, 4, false},   {1994, 4, 30, 0, false}, {1994, 4, 31, 4, false},
      {1993, 4, 15, 4, false},  {1995, 4, 15, 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                 std::to_string(c.day) + " trail " + std::to_string(c.trail));
    // Bike and type keep their defaults, which the filter doesn't look at since neither limit is
    // set.
    DecodedEntry e;
    e.year = c.year;
    e.month = c.month;
    e.day = c.day;
    e.trailId = c.trail;
    EXPECT_EQ(entry_filter_accepts(f, e), c.taken);
  }
  // Nothing set takes every entry, an impossible date too.
  DecodedEntry odd;
  // Month 13 would be refused under any day limit.
  odd.month = 13;
  EXPECT_FALSE(entry_filter_active(EntryFilter{}));
  EXPECT_TRUE(entry_filter_accepts(EntryFilter{}, odd));
  // Ends the wrong way round are refused.
  w.from = "1994-06-01";
  // w.to is still 1994-05-31, so only the start has moved past the end. The message quotes both
  // words as they were given.
  EXPECT_FALSE(entry_filter_make(w, names(), f, why));
  EXPECT_EQ(why, "--from 1994-06-01 is after --to 1994-05-31");
}

}  // namespace
