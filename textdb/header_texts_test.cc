#include "textdb/header_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "db/database.h"

namespace {

Date d(int day, int month, int year) {
  return Date{static_cast<uint8_t>(day), static_cast<uint8_t>(month), static_cast<int16_t>(year)};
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
