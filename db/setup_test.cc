/*
 * Checks how the setup record of a database turns format numbers, unit numbers and separators into
 * input masks, output formats, unit names and factors. The fixture gives each test its own
 * Database and makes it the current one. A test then writes fields of db.setup, calls
 * select_formats or select_units so that they take effect, and compares the results. Separators
 * end up in tables that outlive the test, so TearDown restores them for the next one.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "db/database.h"

namespace {

class Setup : public ::testing::Test {
 protected:
  void SetUp() override {
    init_database(&db);
    current_database = &db;
  }
  void TearDown() override {
    // The tables are program-wide: put the default separators back.
    db.setup->dateFormat = 0;
    db.setup->timeFormat = 0;
    // Each date format is selected before '-' is written, so a separator that a test left in any
    // of the ten is replaced.
    for (int f = 0; f <= 9; ++f) {
      db.setup->dateFormat = static_cast<int16_t>(f);
      select_formats();
      apply_separators('-', ':');
    }
    // dateFormat stays at 9 here while the four time formats take their turn.
    for (int f = 0; f <= 3; ++f) {
      db.setup->timeFormat = static_cast<int16_t>(f);
      select_formats();
      apply_separators('-', ':');
    }
  }
  Database db;
};

TEST_F(Setup, InitGivesDefaults) {
  EXPECT_EQ(db.self, &db);
  EXPECT_EQ(db.setup->self, db.setup);
  EXPECT_EQ(db.setup->options, 0xA1Fu);
  EXPECT_EQ(db.setup->dateSeparator, '-');
  EXPECT_EQ(db.setup->timeSeparator, ':');
  EXPECT_STREQ(db.setup->dateInputMask, "##-aaa-####");
  EXPECT_STREQ(db.setup->dateOutputFormat, "%2.2d-%s-%4.4d");
  EXPECT_STREQ(db.setup->timeInputMask, "##:##:## l");
  EXPECT_STREQ(db.setup->timeOutputFormat, "%2.2d:%2.2d:%2.2d%s");
  EXPECT_STREQ(distance_unit_name, "km");
  EXPECT_STREQ(length_unit1_name, "meter");
  EXPECT_STREQ(length_unit2_name, "meter");
  EXPECT_STREQ(speed_unit_name, "km/h");
  // The literal is split because C is a hexadecimal digit: "\xF8C" would be read as one escape.
  EXPECT_STREQ(temperature_unit_name, "\xF8" "C");
  EXPECT_EQ(distance_factor, 1.0f);
  EXPECT_EQ(length_factor1, 1.0f);
  EXPECT_EQ(speed_factor, 1.0f);
  EXPECT_EQ(fahrenheit, 0);
  EXPECT_EQ(db.entryHead, nullptr);
  EXPECT_EQ(db.bikeCount, 0);
}

TEST_F(Setup, DateFormatsSelectTheirLayouts) {
  // Indexed by dateFormat; the value is the expected layout and also the index into masks. Format
  // 6 gives layout 3, hence "aaa-##-####".
  const int layouts[10] = {0, 0, 1, 2, 1, 3, 3, 2, 4, 4};
  const char* masks[5] = {"##-aaa-####", "##-##-####", "##-##-##", "aaa-##-####", "aaa-##-##"};
  for (int f = 0; f <= 9; ++f) {
    SCOPED_TRACE(f);
    db.setup->dateFormat = static_cast<int16_t>(f);
    select_formats();
    EXPECT_EQ(db.setup->dateLayout, layouts[f]);
    EXPECT_STREQ(db.setup->dateInputMask, masks[layouts[f]]);
  }
  db.setup->dateFormat = 7;
  select_formats();
  EXPECT_STREQ(db.setup->dateOutputFormat, "%2.2d-%2.2d-%2.2d");
}

TEST_F(Setup, OutOfRangeFormatsFallBackToTheDefaults) {
  // -1 and 10 lie just outside the date formats 0-9, the other two are the ends of int16_t; all
  // four are outside the time formats 0-3 too.
  for (int16_t f : {int16_t{-1}, int16_t{10}, int16_t{32767}, int16_t{-32768}}) {
    SCOPED_TRACE(f);
    db.setup->dateFormat = f;
    db.setup->timeFormat = f;
    select_formats();
    EXPECT_EQ(db.setup->dateLayout, 0);
    EXPECT_STREQ(db.setup->dateInputMask, "##-aaa-####");
    EXPECT_STREQ(db.setup->timeOutputFormat, "%2.2d:%2.2d:%2.2d%s");
  }
}

TEST_F(Setup, SeparatorsGoBetweenConversionsAndIntoMasks) {
  apply_separators('/', '.');
  EXPECT_STREQ(db.setup->dateInputMask, "##/aaa/####");
  EXPECT_STREQ(db.setup->dateOutputFormat, "%2.2d/%s/%4.4d");
  EXPECT_STREQ(db.setup->timeInputMask, "##.##.## l");
  // The separator is now the same character as the precision dot in "%2.2d", which must stay
  // untouched.
  EXPECT_STREQ(db.setup->timeOutputFormat, "%2.2d.%2.2d.%2.2d%s");
  // Written again over an earlier separator.
  apply_separators(',', ';');
  EXPECT_STREQ(db.setup->dateOutputFormat, "%2.2d,%s,%4.4d");
  EXPECT_STREQ(db.setup->timeInputMask, "##;##;## l");
}

TEST_F(Setup, UnitsChooseNamesAndFactors) {
  db.setup->distanceUnit = 1;
  db.setup->speedUnit = 1;
  // lengthUnit2 is left at 0, which shows below that the two length units are chosen
  // independently.
  db.setup->lengthUnit1 = 1;
  db.setup->temperatureUnit = 1;
  select_units();
  EXPECT_STREQ(distance_unit_name, "miles");
  EXPECT_STREQ(speed_unit_name, "mph");
  // The cast matters: the float factor would not equal the unrounded double.
  EXPECT_EQ(distance_factor, static_cast<float>(0.621371192));
  EXPECT_EQ(speed_factor, static_cast<float>(0.621371192));
  EXPECT_STREQ(length_unit1_name, "feet");
  EXPECT_EQ(length_factor1, static_cast<float>(3.280839895));
  EXPECT_STREQ(length_unit2_name, "meter");
  EXPECT_EQ(length_factor2, 1.0f);
  EXPECT_STREQ(temperature_unit_name, "\xF8" "F");
  EXPECT_EQ(fahrenheit, 1);
  // Values outside 0-1 count as the second unit and never index outside.
  db.setup->distanceUnit = 7;
  db.setup->temperatureUnit = -3;
  select_units();
  EXPECT_STREQ(distance_unit_name, "miles");
  EXPECT_EQ(fahrenheit, 1);
}

}  // namespace
