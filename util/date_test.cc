#include "util/date.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "db/database.h"

namespace {

Date d(int day, int month, int year) {
  return Date{static_cast<uint8_t>(day), static_cast<uint8_t>(month), static_cast<int16_t>(year)};
}

TEST(DateCompare, OrdersByYearMonthDay) {
  EXPECT_LT(date_compare(d(31, 12, 1993), d(1, 1, 1994)), 0);
  EXPECT_GT(date_compare(d(2, 3, 1994), d(1, 3, 1994)), 0);
  EXPECT_EQ(date_compare(d(1, 3, 1994), d(1, 3, 1994)), 0);
  // Far-apart years keep the right sign.
  EXPECT_LT(date_compare(d(1, 1, -30000), d(1, 1, 30000)), 0);
}

TEST(DateWeekday, MatchesKnownDays) {
  EXPECT_EQ(date_weekday(d(1, 1, 1994)), 6);
  EXPECT_EQ(date_weekday(d(1, 1, 2006)), 7);
  EXPECT_EQ(date_weekday(d(1, 3, 2000)), 3);
  EXPECT_EQ(date_weekday(d(29, 2, 2000)), 2);
}

TEST(DateSetFebruary, FollowsTheGregorianRule) {
  const struct {
    int year, days;
  } cases[] = {{1996, 29}, {1900, 28}, {2000, 29}, {1994, 28}, {2100, 28}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.year);
    EXPECT_EQ(date_set_february(static_cast<int16_t>(c.year)), c.days);
    EXPECT_EQ(month_days[2], c.days);
  }
}

TEST(DateWeek, MatchesTheExamples) {
  EXPECT_EQ(date_week(d(1, 1, 1994)), 53);
  EXPECT_EQ(date_week(d(3, 1, 1994)), 1);
  EXPECT_EQ(date_week(d(30, 12, 1996)), 1);
  EXPECT_EQ(date_week(d(31, 12, 1998)), 53);
  EXPECT_EQ(date_week(d(1, 1, 1993)), 53);
  EXPECT_EQ(date_week(d(31, 12, 1992)), 53);
  EXPECT_EQ(date_week(d(1, 0, 1994)), -1);
  EXPECT_EQ(date_week(d(1, 13, 1994)), -1);
}

// Every day from 1900 to 2100 against the C library's ISO week number: equal
// everywhere except the early-January days before the first Monday of a year
// that begins on Friday, Saturday or Sunday, which are always week 53.
TEST(DateWeek, AgreesWithIsoWeeksExceptEarlyJanuaryGroup) {
  int group_days = 0;
  for (int year = 1900; year <= 2100; ++year) {
    int jan1 = date_weekday(d(1, 1, year));
    for (int month = 1; month <= 12; ++month) {
      date_set_february(static_cast<int16_t>(year));
      int days = month_days[month];
      for (int day = 1; day <= days; ++day) {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = 12;
        timegm(&tm);  // fills tm_wday and tm_yday
        char buf[8];
        std::strftime(buf, sizeof buf, "%V", &tm);
        int iso = std::atoi(buf);
        int ours = date_week(d(day, month, year));
        bool in_group = month == 1 && jan1 >= 5 && day <= 8 - jan1;
        if (in_group) {
          ++group_days;
          ASSERT_EQ(ours, 53) << day << "." << month << "." << year;
        } else {
          ASSERT_EQ(ours, iso) << day << "." << month << "." << year;
        }
      }
    }
  }
  EXPECT_GT(group_days, 100);  // the group is really exercised
}

TEST(DateAddDays, CarriesAcrossMonthsAndYears) {
  Date a = d(28, 2, 2000);
  date_add_days(a, 2);
  EXPECT_EQ(date_compare(a, d(1, 3, 2000)), 0);
  Date b = d(1, 1, 1994);
  date_add_days(b, -1);
  EXPECT_EQ(date_compare(b, d(31, 12, 1993)), 0);
  EXPECT_EQ(date_diff(d(1, 1, 1994), d(1, 1, 1995)), 365);
  EXPECT_EQ(date_diff(d(1, 1, 2001), d(1, 1, 2000)), -366);
  EXPECT_STREQ(date_weekday_name(d(1, 1, 1994)), "saturday");
}

TEST(DateText, FollowsTheSetupFormats) {
  Database db;
  init_database(&db);
  current_database = &db;
  char buf[32];
  const struct {
    int format;
    const char* text;
  } cases[] = {{0, "05-mar-1994"}, {2, "05-03-1994"}, {3, "05-03-94"}, {4, "03-05-1994"},
               {5, "mar-05-1994"}, {7, "03-05-94"},   {8, "mar-05-94"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    db.setup->dateFormat = static_cast<int16_t>(c.format);
    select_formats();
    EXPECT_STREQ(date_to_text(*db.setup, d(5, 3, 1994), buf, sizeof buf), c.text);
  }
  const struct {
    int format, h;
    const char* text;
  } times[] = {{0, 14, "02:05:09 pm"},
               {0, 12, "12:05:09 pm"},
               {1, 14, "14:05:09"},
               {2, 23, "11:05 pm"},
               {3, 7, "07:05"}};
  for (const auto& c : times) {
    SCOPED_TRACE(c.text);
    db.setup->timeFormat = static_cast<int16_t>(c.format);
    select_formats();
    EXPECT_STREQ(time_to_text(*db.setup, c.h, 5, 9), c.text);
  }
}

}  // namespace

namespace {

// A setup whose format numbers changed after its formats were chosen still
// gets texts that match its numbers (never a format fed the wrong values).
TEST(DateText, FollowsTheNumbersEvenBeforeFormatsAreChosenAgain) {
  Database db;
  init_database(&db);
  current_database = &db;
  db.setup->dateFormat = 5;
  db.setup->timeFormat = 3;
  char buf[32];
  EXPECT_STREQ(date_to_text(*db.setup, Date{5, 3, 1994}, buf, sizeof buf), "mar-05-1994");
  EXPECT_STREQ(time_to_text(*db.setup, 7, 5, 9), "07:05");
  db.setup->dateFormat = 42;
  db.setup->timeFormat = -1;
  EXPECT_STREQ(date_to_text(*db.setup, Date{5, 3, 1994}, buf, sizeof buf), "05-mar-1994");
  EXPECT_STREQ(time_to_text(*db.setup, 14, 5, 9), "02:05:09 pm");
}

}  // namespace

namespace {

// Every separator the header reader accepts (any byte but the blanks, the
// line ends and NUL) gives the text of the format tables in every date and
// time format, with the separator in place of the '_' below.
TEST(DateText, EverySeparatorGivesTheTableTextInEveryFormat) {
  Database db;
  init_database(&db);
  current_database = &db;
  // 5 March of the year; two-digit years are its last two digits.
  const struct {
    int format;
    const char* y1994;
    const char* y2026;
  } dates[] = {{0, "05_mar_1994", "05_mar_2026"}, {1, "05_mar_1994", "05_mar_2026"},
               {2, "05_03_1994", "05_03_2026"},   {3, "05_03_94", "05_03_26"},
               {4, "03_05_1994", "03_05_2026"},   {5, "mar_05_1994", "mar_05_2026"},
               {6, "mar_05_1994", "mar_05_2026"}, {7, "03_05_94", "03_05_26"},
               {8, "mar_05_94", "mar_05_26"},     {9, "mar_05_94", "mar_05_26"}};
  // 00:05:09, 12:05:09 and 14:05:09; 12 o'clock shows as 12 on the 12-hour clock.
  const struct {
    int format;
    const char* texts[3];
  } times[] = {{0, {"12_05_09 am", "12_05_09 pm", "02_05_09 pm"}},
               {1, {"00_05_09", "12_05_09", "14_05_09"}},
               {2, {"12_05 am", "12_05 pm", "02_05 pm"}},
               {3, {"00_05", "12_05", "14_05"}}};
  const auto with = [](std::string shape, char sep) {
    for (char& c : shape) c = c == '_' ? sep : c;
    return shape;
  };
  char buf[32];
  for (int b = 1; b < 256; ++b) {
    const char sep = static_cast<char>(b);
    if (b == ' ' || (b >= 0x09 && b <= 0x0D)) continue;
    SCOPED_TRACE("separator byte " + std::to_string(b));
    db.setup->dateSeparator = sep;
    db.setup->timeSeparator = sep;
    for (const auto& c : dates) {
      db.setup->dateFormat = static_cast<int16_t>(c.format);
      EXPECT_EQ(date_to_text(*db.setup, d(5, 3, 1994), buf, sizeof buf), with(c.y1994, sep));
      EXPECT_EQ(date_to_text(*db.setup, d(5, 3, 2026), buf, sizeof buf), with(c.y2026, sep));
    }
    for (const auto& c : times) {
      db.setup->timeFormat = static_cast<int16_t>(c.format);
      const int hours[] = {0, 12, 14};
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(time_to_text(*db.setup, hours[i], 5, 9), with(c.texts[i], sep));
      }
    }
  }
  // A buffer too small gets the text cut to fit.
  db.setup->dateFormat = 0;
  db.setup->dateSeparator = '-';
  char small[6];
  EXPECT_STREQ(date_to_text(*db.setup, d(5, 3, 1994), small, sizeof small), "05-ma");
}

}  // namespace
