// Builders, sorted insertions and releases of the database records. Builders
// give a record its starting values and never return null: a failed
// allocation ends the program through out_of_memory. Insertions link a
// finished record into the list of current_database at the place its order
// demands (names byte by byte as stored, dates by date_compare; a record goes
// after every record with an equal key), count it and set `modified`. They
// cost O(1) for records arriving in order or in reverse order and O(log n)
// otherwise, through search aids kept in the root.
#pragma once

#include <memory>
#include <new>
#include <vector>

#include "db/database.h"
#include "msg/message_line.h"

PersonalInfo* new_personal_info();
HeartRateMonitor* new_heart_rate_monitor();  // texts empty, features 0, valueL 0
RatingData* new_rating();                    // low, high, count 0, no texts
CalendarEntry* new_calendar_entry();         // date 0-0-0, flags 0, text empty
BikeComputer* new_bike_computer();           // texts empty, pairZ 0.0, 0.0, options 0
GearTable* new_gear_table();                 // all zero
Bike* new_bike();
Trail* new_trail();
TrainingType* new_training_type();
TrainingEntry* new_training_entry();  // also id 0, correction 1.0, flags 0
Goal* new_goal();

// Allocates a heap text of size bytes, all NUL; ends through out_of_memory.
HeapText new_heap_text(size_t size);

void insert_calendar_entry(CalendarEntry* entry);
int insert_training_entry(TrainingEntry* entry);  // always 1; also sets modified
void insert_bike(Bike* bike);
void insert_trail(Trail* trail);
void insert_training_type(TrainingType* type);
void insert_goal(Goal* goal);

// Release a record that is in no list, with everything it owns. The list
// records come from pools of their type (db/record_pool.h), so they are
// released only through these, never with delete.
void free_calendar_entry(CalendarEntry* entry);
void free_training_entry(TrainingEntry* entry);
void free_bike(Bike* bike);
void free_trail(Trail* trail);
void free_training_type(TrainingType* type);
void free_goal(Goal* goal);

// Owns a list record while it is being read.
struct RecordFree {
  void operator()(CalendarEntry* r) const { free_calendar_entry(r); }
  void operator()(TrainingEntry* r) const { free_training_entry(r); }
  void operator()(Bike* r) const { free_bike(r); }
  void operator()(Trail* r) const { free_trail(r); }
  void operator()(TrainingType* r) const { free_training_type(r); }
  void operator()(Goal* r) const { free_goal(r); }
};
template <typename Record>
using RecordPtr = std::unique_ptr<Record, RecordFree>;

// Records of one list read in a row (a loader's section), linked into the
// list at once when the batch goes, also when the reading stops early. They
// are placed as the insert_* above would place them one by one, by one
// stable sort on their keys (records with equal keys in the order added);
// `modified`, the count and, for training entries, nextEntryId follow as
// from the insert_*. Into an empty list the records' contents are moved
// among their rooms so that the list runs through the rooms in the order
// they were made (side by side in their pool): walking it then reads memory
// in order, whatever order the records came in. Each record keeps its room
// (the free_* and release_database work as for any record).
void link_records(std::vector<CalendarEntry*>& records);
void link_records(std::vector<TrainingEntry*>& records);
void link_records(std::vector<Bike*>& records);
void link_records(std::vector<Trail*>& records);
void link_records(std::vector<TrainingType*>& records);
void link_records(std::vector<Goal*>& records);

template <typename Record>
class RecordBatch {
 public:
  // Room for `expected` records ahead (a hint: more may come).
  explicit RecordBatch(size_t expected) { reserve(expected); }
  RecordBatch(const RecordBatch&) = delete;
  RecordBatch& operator=(const RecordBatch&) = delete;
  ~RecordBatch() { link_records(records_); }

  // Links the records added so far; the batch is then empty.
  void link() { link_records(records_); }

  void add(Record* record) {
    try {
      records_.push_back(record);
    } catch (const std::bad_alloc&) {
      out_of_memory();
    }
  }

 private:
  void reserve(size_t expected) {
    try {
      records_.reserve(expected);
    } catch (const std::bad_alloc&) {
      out_of_memory();
    }
  }

  std::vector<Record*> records_;
};
