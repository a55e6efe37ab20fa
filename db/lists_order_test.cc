// The sorted insertions on lists with many distinct keys, in the orders a
// database arrives in (sorted, reversed, shuffled, in runs, zigzag) and after
// the list was changed behind the search aid's back: the lists must be what
// walking from the head gives. Batches linked at once must give the lists
// the insertions one by one give, running through memory in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "db/lists.h"
#include "util/date.h"

namespace {

// The place walking from the head gives: after every record whose key is
// not greater.
template <typename Record, typename Less>
void walk_insert(std::vector<Record*>& list, Record* r, Less less) {
  size_t i = 0;
  while (i < list.size() && !less(r, list[i])) ++i;
  list.insert(list.begin() + static_cast<long>(i), r);
}

bool entry_less(const TrainingEntry* a, const TrainingEntry* b) {
  return date_compare(a->date, b->date) < 0;
}
bool note_less(const CalendarEntry* a, const CalendarEntry* b) {
  return date_compare(a->date, b->date) < 0;
}
bool goal_less(const Goal* a, const Goal* b) { return std::strcmp(a->name, b->name) < 0; }

Date date_of(int k) {
  // Keys over several years, months and days, negative years included.
  return Date{static_cast<uint8_t>(1 + k % 28), static_cast<uint8_t>(1 + (k / 28) % 12),
              static_cast<int16_t>(k / 336 - 20)};
}

// Keys in one of the arrival orders.
std::vector<int> keys(std::mt19937& rng, int n, int spread, int shape) {
  std::vector<int> k(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) k[static_cast<size_t>(i)] = static_cast<int>(rng() % spread);
  switch (shape) {
    case 0:
      break;  // shuffled
    case 1:
      std::sort(k.begin(), k.end());
      break;
    case 2:
      std::sort(k.rbegin(), k.rend());
      break;
    case 3:  // ascending runs in shuffled order
      for (size_t i = 0; i + 50 <= k.size(); i += 50) std::sort(k.begin() + i, k.begin() + i + 50);
      break;
    default: {  // zigzag: lowest, highest, second lowest, second highest ...
      std::vector<int> sorted = k;
      std::sort(sorted.begin(), sorted.end());
      for (size_t i = 0; i < k.size(); ++i) {
        k[i] = i % 2 == 0 ? sorted[i / 2] : sorted[sorted.size() - 1 - i / 2];
      }
      break;
    }
  }
  return k;
}

template <typename Record>
void expect_list(const Record* head, const std::vector<Record*>& walked) {
  size_t i = 0;
  for (const Record* r = head; r != nullptr; r = r->next, ++i) {
    ASSERT_LT(i, walked.size());
    ASSERT_EQ(r, walked[i]) << "at " << i;
  }
  EXPECT_EQ(i, walked.size());
}

TEST(ListOrderMany, EqualsTheStraightforwardWalkInEveryArrivalOrder) {
  std::mt19937 rng(7);
  for (int n : {70, 300, 1500}) {
    for (int spread : {20, 400, 100000}) {
      for (int shape = 0; shape < 5; ++shape) {
        SCOPED_TRACE("n " + std::to_string(n) + " spread " + std::to_string(spread) + " shape " +
                     std::to_string(shape));
        Database db;
        init_database(&db);
        current_database = &db;
        std::vector<TrainingEntry*> entries;
        std::vector<CalendarEntry*> notes;
        std::vector<Goal*> goals;
        int id = 0;
        for (int k : keys(rng, n, spread, shape)) {
          TrainingEntry* e = new_training_entry();
          e->id = static_cast<uint16_t>(++id);
          e->date = date_of(k);
          walk_insert(entries, e, entry_less);
          insert_training_entry(e);
          CalendarEntry* c = new_calendar_entry();
          c->date = date_of(k);
          walk_insert(notes, c, note_less);
          insert_calendar_entry(c);
          Goal* g = new_goal();
          // Names of several lengths, so that a shorter one sorts first.
          std::snprintf(g->name, sizeof g->name, "%0*d", 1 + k % 7, k);
          walk_insert(goals, g, goal_less);
          insert_goal(g);
        }
        expect_list(db.entryHead, entries);
        expect_list(db.calendarHead, notes);
        expect_list(db.goalHead, goals);
        const TrainingEntry* prev = nullptr;
        for (const TrainingEntry* e = db.entryHead; e != nullptr; e = e->next) {
          ASSERT_EQ(e->prev, prev);
          prev = e;
        }
        EXPECT_EQ(db.entryCount, n);
        EXPECT_EQ(db.goalCount, n);
        if (HasFailure()) return;
      }
    }
  }
}

TEST(ListOrderMany, InsertionsFollowTheListAfterManyRecordsWereTakenOut) {
  std::mt19937 rng(11);
  Database db;
  init_database(&db);
  current_database = &db;
  std::vector<TrainingEntry*> walked;
  for (int k : keys(rng, 800, 5000, 0)) {
    TrainingEntry* e = new_training_entry();
    e->date = date_of(k);
    insert_training_entry(e);
  }
  // Another part of the program takes every third entry out of the list.
  int i = 0;
  for (TrainingEntry* e = db.entryHead; e != nullptr;) {
    TrainingEntry* next = e->next;
    if (i++ % 3 == 0) {
      (e->prev ? e->prev->next : db.entryHead) = next;
      if (next) next->prev = e->prev;
      --db.entryCount;
      free_training_entry(e);
    } else {
      walked.push_back(e);
    }
    e = next;
  }
  for (int k : keys(rng, 800, 5000, 0)) {
    TrainingEntry* e = new_training_entry();
    e->date = date_of(k);
    walk_insert(walked, e, entry_less);
    insert_training_entry(e);
  }
  expect_list(db.entryHead, walked);
}

// What a record holds, apart from its links: its key and its identifier.
std::string contents(const TrainingEntry* e) {
  return std::to_string(e->date.year) + "-" + std::to_string(e->date.month) + "-" +
         std::to_string(e->date.day) + "#" + std::to_string(e->id);
}
std::string contents(const Goal* g) { return std::string(g->name) + "#" + std::to_string(g->valueC); }

// The contents along the list, checking that each record is where its self
// pointer says and, when rooms are given, that the list runs through them in
// their order.
template <typename Record>
std::vector<std::string> along(const Record* head, const std::vector<Record*>& rooms = {}) {
  std::vector<std::string> out;
  size_t k = 0;
  for (const Record* r = head; r != nullptr; r = r->next, ++k) {
    EXPECT_EQ(r->self, r);
    if (!rooms.empty()) {
      EXPECT_TRUE(k < rooms.size() && rooms[k] == r) << "record " << k << " is out of its room";
    }
    out.push_back(contents(r));
  }
  if (!rooms.empty()) {
    EXPECT_EQ(k, rooms.size());
  }
  return out;
}

TEST(ListOrderMany, BatchesLinkAsInsertionsOneByOneThroughTheRoomsInTheOrderMade) {
  std::mt19937 rng(13);
  for (int n : {1, 70, 1500}) {
    for (int spread : {20, 100000}) {
      for (int shape = 0; shape < 5; ++shape) {
        SCOPED_TRACE("n " + std::to_string(n) + " spread " + std::to_string(spread) + " shape " +
                     std::to_string(shape));
        const std::vector<int> k = keys(rng, n, spread, shape);
        // Rooms given back and taken again too: every other one of a first
        // lot released before the batch is made.
        std::vector<TrainingEntry*> spare;
        for (int i = 0; i < n / 3; ++i) spare.push_back(new_training_entry());
        Database one;
        init_database(&one);
        current_database = &one;
        for (int i = 0; i < n; ++i) {
          TrainingEntry* e = new_training_entry();
          e->id = static_cast<uint16_t>(i + 1);
          e->date = date_of(k[static_cast<size_t>(i)]);
          insert_training_entry(e);
          Goal* g = new_goal();
          g->valueC = static_cast<int16_t>(i);
          std::snprintf(g->name, sizeof g->name, "%0*d", 1 + k[static_cast<size_t>(i)] % 7,
                        k[static_cast<size_t>(i)]);
          insert_goal(g);
        }
        for (size_t i = 0; i < spare.size(); i += 2) free_training_entry(spare[i]);
        Database batched;
        init_database(&batched);
        current_database = &batched;
        std::vector<TrainingEntry*> entry_rooms;
        std::vector<Goal*> goal_rooms;
        {
          RecordBatch<TrainingEntry> entries(static_cast<size_t>(n));
          RecordBatch<Goal> goals(0);
          for (int i = 0; i < n; ++i) {
            TrainingEntry* e = new_training_entry();
            entry_rooms.push_back(e);
            e->id = static_cast<uint16_t>(i + 1);
            e->date = date_of(k[static_cast<size_t>(i)]);
            entries.add(e);
            Goal* g = new_goal();
            g->valueC = static_cast<int16_t>(i);
            std::snprintf(g->name, sizeof g->name, "%0*d", 1 + k[static_cast<size_t>(i)] % 7,
                          k[static_cast<size_t>(i)]);
            goal_rooms.push_back(g);
            goals.add(g);
          }
          entries.link();
        }  // the goals are linked as their batch goes
        for (size_t i = 1; i < spare.size(); i += 2) free_training_entry(spare[i]);
        EXPECT_EQ(along(batched.entryHead, entry_rooms), along(one.entryHead));
        EXPECT_EQ(along(batched.goalHead, goal_rooms), along(one.goalHead));
        const TrainingEntry* prev = nullptr;
        for (const TrainingEntry* e = batched.entryHead; e != nullptr; e = e->next) {
          ASSERT_EQ(e->prev, prev);
          prev = e;
        }
        EXPECT_EQ(batched.entryCount, one.entryCount);
        EXPECT_EQ(batched.goalCount, one.goalCount);
        EXPECT_EQ(batched.nextEntryId, one.nextEntryId);
        // A list that holds records takes a batch one by one, as insertions.
        {
          RecordBatch<TrainingEntry> more(1);
          TrainingEntry* late = new_training_entry();
          late->id = 9999;
          late->date = date_of(k.front());
          more.add(late);
        }
        current_database = &one;
        TrainingEntry* twin = new_training_entry();
        twin->id = 9999;
        twin->date = date_of(k.front());
        insert_training_entry(twin);
        EXPECT_EQ(along(batched.entryHead), along(one.entryHead));
        current_database = nullptr;
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace
