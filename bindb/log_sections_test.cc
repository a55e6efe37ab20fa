/*
 * Checks the exact bytes and stderr text of the training-entry and goal section writers. A test
 * fills the database through the new_ and insert_ helpers, captures a writer's output with
 * run_writer, and compares it with a string built by hand. Expected numbers are little-endian, and
 * a bar inside a bytes() literal only divides fields for the eye. The key a list is sorted by has
 * to be set before the insert call.
 */
#include <cstring>
#include <string>

#include "bindb/sections.h"
#include "tests/support/binary_sections.h"
#include "db/lists.h"

namespace {

using LogSections = SectionTest;

// One unplaceable week yields this pair: week_start_month prints exception 1, then week_start_day
// prints exception 3, because the month is written before the day.
const char* const EXCEPTIONS =
    "ri2vod: exception 1, continuing...\nri2vod: exception 3, continuing...\n";

TEST_F(LogSections, EmptyListsAreACountOfZeroWithTheirProgressLine) {
  Written entries = run_writer(write_entry_section);
  EXPECT_BYTES(bytes("00 00"), entries.bytes);
  EXPECT_EQ("Writing training entries.\n", entries.err);
  Written goals = run_writer(write_goal_section);
  EXPECT_BYTES(bytes("00 00"), goals.bytes);
  EXPECT_EQ("Writing goals.\n", goals.err);
}

// The 2024 entry goes in first yet is expected last, so the list's date order is what decides.
// References 5, 7, 9 come out as 5, 9, 7, and pairZ -1, 2 as 2, -1.
TEST_F(LogSections, EntriesInDateOrderWithSwappedFields) {
  TrainingEntry* later = new_training_entry();
  later->id = 12;
  later->selected = 1;  // selected and flags are not carried
  later->flags = 0x5;
  // Date takes day, month, year, while the file holds year, month, day: E8 07 03 00 05 00.
  later->date = Date{5, 3, 2024};
  later->refIds[0] = 5;
  later->refIds[1] = 7;
  later->refIds[2] = 9;
  later->ratingIndex = 4;
  later->time = 3600.0f;
  later->distance = 42.5f;
  later->pairT[0] = 20.5f;
  later->odometer[0] = 100.0f;
  later->odometer[1] = 142.5f;
  later->pairZ[0] = -1;
  later->pairZ[1] = 2;
  later->tripleH[0] = 140.0f;
  later->tripleH[1] = 170.0f;
  later->tripleR = {1, 2, -3};
  insert_training_entry(later);

  TrainingEntry* earlier = new_training_entry();
  earlier->id = 3;
  earlier->date = Date{31, 12, 2023};
  earlier->refIds[0] = 1;
  earlier->descriptionLines = 2;
  // Nineteen characters plus the terminator. The u16 before the text counts both, hence 14 00, and
  // the newline goes out as a blank.
  earlier->description = new_heap_text(20);
  std::strcpy(earlier->description.get(), "Long ride\nwith rain");
  insert_training_entry(earlier);

  Written w = run_writer(write_entry_section);
  std::string expected =
      bytes("02 00") +
      // 31 December 2023: id, date, references 1 3 2, rating index 0 + 1
      bytes("03 00 | E7 07 0C 00 1F 00 | 01 00 00 00 00 00 | 01 00") +
      bytes("00 00 00 00 | 00 00 00 00 | 00 00 00 00") +  // time, distance, A
      bytes("00 00 80 3F") +                              // correction 1.0
      bytes("00 00 00 00 | 00 00 00 00") +                // T
      bytes("14 00") + "Long ride with rain" + bytes("00") +
      bytes("00 00 00 00 | 00 00 00 00 | 00 00 00 00") +  // odometer, z second, first
      bytes("00 00 00 00 00 00 00 00 00 00 00 00") +      // h
      bytes("00 00 00 00 00 00") +                        // r
      // 5 March 2024
      bytes("0C 00 | E8 07 03 00 05 00 | 05 00 09 00 07 00 | 05 00") +
      bytes("00 00 61 45 | 00 00 2A 42 | 00 00 00 00") +  // time 3600, distance 42.5, A
      bytes("00 00 80 3F") +                              // correction 1.0
      bytes("00 00 A4 41 | 00 00 00 00") +                // T 20.5, 0
      bytes("00 00") +                                    // no description
      bytes("00 00 C8 42 | 00 80 0E 43") +                // odometer 100.0, 142.5
      bytes("02 00 | FF FF") +                            // z second 2, first -1
      bytes("00 00 0C 43 | 00 00 2A 43 | 00 00 00 00") +  // h 140, 170, 0
      bytes("01 00 | 02 00 | FD FF");                     // r 1, 2, -3
  EXPECT_BYTES(expected, w.bytes);
  EXPECT_EQ("Writing training entries.\n", w.err);
}

// The name is set before insert_goal since the list is kept in name order; callers fill the
// remaining fields through the returned pointer, which still refers to the goal in the list.
Goal* add_goal(int16_t type, const char* name, float target) {
  Goal* g = new_goal();
  g->type = type;
  set_padded(g->name, name);
  g->target = target;
  insert_goal(g);
  return g;
}

TEST_F(LogSections, GoalsAreNumberedInNameOrderWithTheirUsedReferences) {
  Goal* climb = add_goal(3, "Climb", 2.5f);
  // Two year and week pairs, start then end. Week 5 of 2024 begins on 29 January and week 8 on 19
  // February.
  int16_t weeks[4] = {2024, 5, 2024, 8};
  std::memcpy(climb->period.weekPeriod, weeks, sizeof weeks);
  Goal* alps = add_goal(1, "Alps", 1000.0f);
  // With no zero among the four slots, used_references stops at its limit of 4.
  uint16_t four[4] = {3, 7, 9, 12};
  std::memcpy(alps->refIds, four, sizeof four);
  alps->period.dates = {Date{1, 1, 2024}, Date{31, 12, 2024}};
  alps->valueC = 99;  // type 1 does not carry it
  Goal* base = add_goal(2, "Base", 50.0f);
  // The zero in the second slot ends the count at 1, so the 9 behind it is not written.
  uint16_t gap[4] = {3, 0, 9, 0};
  std::memcpy(base->refIds, gap, sizeof gap);
  base->period.dates = {Date{1, 3, 2024}, Date{31, 3, 2024}};
  base->valueC = 7;

  Written w = run_writer(write_goal_section);
  std::string expected =
      bytes("03 00") +
      // number, type, name, reference count, references, target, dates
      bytes("01 00 | 01 00 | 05 00") + "Alps" + bytes("00 | 04 00") +
      bytes("03 00 07 00 09 00 0C 00 | 00 00 7A 44") +
      bytes("E8 07 01 00 01 00 | E8 07 0C 00 1F 00") + bytes("02 00 | 02 00 | 05 00") + "Base" +
      bytes("00 | 01 00") + bytes("03 00 | 00 00 48 42 | 07 00") +  // valueC after the target
      bytes("E8 07 03 00 01 00 | E8 07 03 00 1F 00") + bytes("03 00 | 03 00 | 06 00") + "Climb" +
      bytes("00 | 00 00") + bytes("00 00 20 40") +
      bytes("E8 07 01 00 1D 00 | E8 07 02 00 13 00");  // 29 January, 19 February
  EXPECT_BYTES(expected, w.bytes);
  EXPECT_EQ("Writing goals.\n", w.err);
}

TEST_F(LogSections, OnlyTypeTwoCarriesValueCAndOtherTypesKeepTheirDates) {
  const struct {
    int16_t type;
    const char* valueC;
  } cases[] = {{1, ""}, {2, "05 00"}, {4, ""}, {7, ""}};  // 7: written as type 1
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    init_database(&db);
    Goal* g = add_goal(c.type, "Odd", 1.0f);
    g->refIds[0] = 2;
    g->period.dates = {Date{1, 6, 2024}, Date{30, 6, 2024}};
    // Set for all four types, so bytes missing from the output show the type test at work and not
    // an unset field.
    g->valueC = 5;
    Written w = run_writer(write_goal_section);
    // The cast supplies the low byte of the type and bytes("00") the high one.
    std::string expected = bytes("01 00 | 01 00") + static_cast<char>(c.type) + bytes("00") +
                           bytes("04 00") + "Odd" + bytes("00 | 01 00 | 02 00 | 00 00 80 3F") +
                           bytes(c.valueC) + bytes("E8 07 06 00 01 00 | E8 07 06 00 1E 00");
    EXPECT_BYTES(expected, w.bytes);
  }
}

// In the first row only the end week fails, giving one pair of exception lines; in the second both
// ends fail, giving two pairs after the single progress line.
TEST_F(LogSections, UnplaceableWeeksGiveFirstDecemberAndExceptionLines) {
  const struct {
    int16_t weeks[4];
    const char* dates;
    std::string err;
  } cases[] = {
      // 2020 has a week 53 (from 28 December); 2024 has none
      {{2020, 53, 2024, 53},
       "E4 07 0C 00 1C 00 | E8 07 0C 00 01 00",
       std::string("Writing goals.\n") + EXCEPTIONS},
      {{2024, 53, 2025, 60},
       "E8 07 0C 00 01 00 | E9 07 0C 00 01 00",
       std::string("Writing goals.\n") + EXCEPTIONS + EXCEPTIONS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.weeks[1]);
    init_database(&db);
    Goal* g = add_goal(3, "Late", 0.0f);
    std::memcpy(g->period.weekPeriod, c.weeks, sizeof c.weeks);
    Written w = run_writer(write_goal_section);
    std::string expected = bytes("01 00 | 01 00 | 03 00 | 05 00") + "Late" +
                           bytes("00 | 00 00 | 00 00 00 00") + bytes(c.dates);
    EXPECT_BYTES(expected, w.bytes);
    EXPECT_EQ(c.err, w.err);
  }
}

}  // namespace
