/*
 * Tests the sorted record lists: the values a new record starts with, where an insertion places
 * it, and what becomes of links and counts. The insert functions take no database argument, so
 * current_database must be set before the first insertion; the fixture does this for its tests,
 * and the random test does it once a round. That test also keeps a vector beside each list, filled
 * by a plain walk, and compares the two pointer by pointer.
 */
#include "db/lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

class Lists : public ::testing::Test {
 protected:
  void SetUp() override {
    init_database(&db);
    current_database = &db;
  }
  Database db;
};

Date d(int day, int month, int year) {
  return Date{static_cast<uint8_t>(day), static_cast<uint8_t>(month), static_cast<int16_t>(year)};
}

Bike* bike(const char* name, uint16_t id) {
  Bike* b = new_bike();
  std::snprintf(b->name, sizeof b->name, "%-20s", name);  // blank-padded as the reader stores it
  b->id = id;
  return b;
}

std::vector<uint16_t> bike_ids(const Database& db) {
  std::vector<uint16_t> ids;
  for (const Bike* b = db.bikeHead; b; b = b->next) ids.push_back(b->id);
  return ids;
}

TEST_F(Lists, BuildersGiveStartingValues) {
  Trail* t = new_trail();
  EXPECT_EQ(t->self, t);
  EXPECT_EQ(t->length, -1.0f);
  EXPECT_EQ(t->name[0], '\0');
  TrainingType* y = new_training_type();
  EXPECT_EQ(y->tripleV[0], -1.0f);
  EXPECT_EQ(y->tripleV[2], -1.0f);
  TrainingEntry* e = new_training_entry();
  EXPECT_EQ(e->correction, 1.0f);
  EXPECT_EQ(e->description, nullptr);
  EXPECT_EQ(e->prev, nullptr);
  free_trail(t);
  free_training_type(y);
  free_training_entry(e);
}

// Byte order puts capitals before small letters, so Beta leads, and the two Zeta bikes keep their
// insertion order, 2 then 4.
TEST_F(Lists, NamesSortAsStoredWithCaseAndPaddingAndStayStable) {
  insert_bike(bike("alpha", 1));
  insert_bike(bike("Zeta", 2));
  insert_bike(bike("Beta", 3));
  insert_bike(bike("Zeta", 4));
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape.
  insert_bike(bike("\x91" "ble", 5));  // bytes from 0x80 sort after ASCII
  EXPECT_EQ(bike_ids(db), (std::vector<uint16_t>{3, 2, 4, 1, 5}));
  EXPECT_EQ(db.bikeCount, 5);
  EXPECT_EQ(db.modified, 1);
}

// These names are not padded, so the terminator of "a" meets the b of "ab" and, being 0, sorts
// lower.
TEST_F(Lists, ShorterNameSortsFirst) {
  Goal* a = new_goal();
  std::strcpy(a->name, "ab");
  Goal* b = new_goal();
  std::strcpy(b->name, "a");
  insert_goal(a);
  insert_goal(b);
  EXPECT_EQ(db.goalHead, b);
  EXPECT_EQ(b->next, a);
  EXPECT_EQ(a->next, nullptr);
}

// The 1993 date has the higher day and month, so it comes first only if the year is compared
// before them.
TEST_F(Lists, CalendarEntriesByDateWithEqualDatesInInsertionOrder) {
  CalendarEntry* first = new_calendar_entry();
  first->date = d(1, 3, 1994);
  CalendarEntry* earlier = new_calendar_entry();
  earlier->date = d(31, 12, 1993);
  CalendarEntry* second = new_calendar_entry();
  second->date = d(1, 3, 1994);
  insert_calendar_entry(first);
  insert_calendar_entry(earlier);
  insert_calendar_entry(second);
  EXPECT_EQ(db.calendarHead, earlier);
  EXPECT_EQ(earlier->next, first);
  EXPECT_EQ(first->next, second);
  EXPECT_EQ(second->next, nullptr);
  EXPECT_EQ(db.calendarCount, 3);
}

// Days 5, 1, 5, 9 make the second entry a new head, put the third behind its equal and the fourth
// at the tail, so the prev links are checked after insertions at both ends.
TEST_F(Lists, TrainingEntriesWalkForwardsAndBackwards) {
  const int days[] = {5, 1, 5, 9};
  TrainingEntry* made[4];
  for (int i = 0; i < 4; ++i) {
    made[i] = new_training_entry();
    made[i]->date = d(days[i], 5, 2000);
    made[i]->id = static_cast<uint16_t>(i + 1);
    EXPECT_EQ(insert_training_entry(made[i]), 1);
  }
  std::vector<uint16_t> forward, backward;
  const TrainingEntry* last = nullptr;
  for (const TrainingEntry* e = db.entryHead; e; e = e->next) {
    forward.push_back(e->id);
    last = e;
  }
  for (const TrainingEntry* e = last; e; e = e->prev) backward.push_back(e->id);
  EXPECT_EQ(forward, (std::vector<uint16_t>{2, 1, 3, 4}));
  EXPECT_EQ(backward, (std::vector<uint16_t>{4, 3, 1, 2}));
  EXPECT_EQ(db.entryHead->prev, nullptr);
  EXPECT_EQ(db.entryCount, 4);
  EXPECT_EQ(db.nextEntryId, 4);
}

// A count of 8 bits would wrap to 44 here.
TEST_F(Lists, CountsAreWideEnoughForThreeHundredBikes) {
  for (int i = 0; i < 300; ++i) {
    insert_bike(bike(("bike" + std::to_string(i)).c_str(), static_cast<uint16_t>(i + 1)));
  }
  EXPECT_EQ(db.bikeCount, 300);
  EXPECT_EQ(bike_ids(db).size(), 300u);
}

TEST_F(Lists, RejectedBikeReleasesWhatItOwns) {
  // Run under the sanitizer build, a leak here is reported.
  Bike* b = bike("x", 1);
  b->computer.reset(new_bike_computer());
  b->gears.reset(new_gear_table());
  b->description = new_heap_text(10);
  free_bike(b);
  SUCCEED();
}

// The lists that walking from the head gives, the way the records' order is
// defined: a new record goes after every record whose key is not greater.
struct Walked {
  std::vector<TrainingEntry*> entries;
  std::vector<Bike*> bikes;
};

// Stops at the first later date: with days 1, 3, 3 in the list and a new 3, i ends at 3 and the
// entry goes last.
void walk_insert(std::vector<TrainingEntry*>& list, TrainingEntry* e) {
  size_t i = 0;
  while (i < list.size() && date_compare(e->date, list[i]->date) >= 0) ++i;
  list.insert(list.begin() + static_cast<long>(i), e);
}

void walk_insert(std::vector<Bike*>& list, Bike* b) {
  size_t i = 0;
  while (i < list.size() &&
         std::strcmp(list[i]->name, b->name) <= 0)  // strcmp compares unsigned bytes
    ++i;
  list.insert(list.begin() + static_cast<long>(i), b);
}

// The fixed seed makes each run draw the same keys, so a failing round can be repeated.
TEST(ListOrder, EqualsTheStraightforwardWalkOnRandomKeys) {
  std::mt19937 rng(20261222);
  for (int round = 0; round < 2000; ++round) {
    Database db;
    init_database(&db);
    current_database = &db;
    Walked walked;
    int n = static_cast<int>(rng() % 60);
    int spread = 1 + static_cast<int>(rng() % 8);  // small spreads give many duplicates
    int shape = static_cast<int>(rng() % 4);       // random, ascending, descending, mixed
    for (int i = 0; i < n; ++i) {
      int k = static_cast<int>(rng() % spread);
      if (shape == 1) k = i / 3;
      if (shape == 2) k = (n - i) / 3;
      if (shape == 3 && i % 5 == 0) k = -k;
      TrainingEntry* e = new_training_entry();
      e->id = static_cast<uint16_t>(i + 1);
      // For k = 13 this gives 2 February 2001. A negative k still yields a day from 1 to 4 and a
      // month of 1 or 2: k = -1 gives 4 February 2000, the same date as k = 7.
      e->date = d(1 + (k & 3), 1 + ((k >> 2) & 1), 2000 + k / 8);
      walk_insert(walked.entries, e);
      insert_training_entry(e);
      Bike* b = new_bike();
      b->id = static_cast<uint16_t>(i + 1);
      const char* names[] = {"a", "A", "ab", "a ", "\x91", "b", "Zz", ""};
      // k is never below -7, so adding 8 keeps the index from going negative.
      std::snprintf(b->name, sizeof b->name, "%s", names[(k + 8) % 8]);
      walk_insert(walked.bikes, b);
      insert_bike(b);
    }
    SCOPED_TRACE(round);
    TrainingEntry* prev = nullptr;
    size_t i = 0;
    for (TrainingEntry* e = db.entryHead; e; e = e->next, ++i) {
      // Guards the vector index and ends the walk when the list is too long; the size check after
      // the loop catches one that is too short.
      ASSERT_LT(i, walked.entries.size());
      ASSERT_EQ(e, walked.entries[i]);
      ASSERT_EQ(e->prev, prev);
      prev = e;
    }
    ASSERT_EQ(i, walked.entries.size());
    i = 0;
    for (Bike* b = db.bikeHead; b; b = b->next, ++i) {
      ASSERT_LT(i, walked.bikes.size());
      ASSERT_EQ(b, walked.bikes[i]);
    }
    ASSERT_EQ(i, walked.bikes.size());
    ASSERT_EQ(db.entryCount, n);
    ASSERT_EQ(db.bikeCount, n);
  }
}

TEST_F(Lists, InsertionsStillFollowTheListAfterItWasChangedElsewhere) {
  insert_bike(bike("b", 1));
  insert_bike(bike("d", 2));
  // Another part of the program takes the first bike out of the list.
  Bike* removed = db.bikeHead;
  db.bikeHead = removed->next;
  db.bikeCount = 1;
  free_bike(removed);
  // An insertion that relied on a place remembered from before the removal would reach the freed
  // bike; it has to go by the links as they are now.
  insert_bike(bike("a", 3));
  insert_bike(bike("c", 4));
  EXPECT_EQ(bike_ids(db), (std::vector<uint16_t>{3, 4, 2}));
}

}  // namespace
