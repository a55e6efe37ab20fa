// Builders and releases of the database records, from their pools. The
// sorted insertions are in db/list_index.cc, the batches in
// db/list_batch.cc.
#include "db/lists.h"

#include <cstring>
#include <new>

#include "db/list_index.h"
#include "db/record_pool.h"
#include "msg/message_line.h"

namespace {

// T{} value-initializes, so a member without an initializer of its own starts at zero. What is
// made here comes from plain new and not from a pool, so it is released with delete.
template <typename T>
T* allocate() {
  T* record = new (std::nothrow) T{};
  if (record == nullptr) out_of_memory();
  return record;
}

// The list records' pools, one a type; never destroyed (see record_pool.h).
template <typename Record>
RecordPool<Record>& pool() {
  static RecordPool<Record> records;
  return records;
}

template <typename Record>
Record* make_record() {
  Record* record = pool<Record>().make();
  if (record == nullptr) out_of_memory();
  return record;
}

}  // namespace

// The () after the array zero-fills it. size counts bytes, terminator included: a text of 10
// characters needs 11.
HeapText new_heap_text(size_t size) {
  char* text = new (std::nothrow) char[size]();
  if (text == nullptr) out_of_memory();
  return HeapText(text);
}

PersonalInfo* new_personal_info() { return allocate<PersonalInfo>(); }
HeartRateMonitor* new_heart_rate_monitor() { return allocate<HeartRateMonitor>(); }
RatingData* new_rating() { return allocate<RatingData>(); }
BikeComputer* new_bike_computer() { return allocate<BikeComputer>(); }
GearTable* new_gear_table() { return allocate<GearTable>(); }

// self holds the record's own address, so it belongs to the room: after a batch has moved contents
// between rooms, each record in the list must still point to itself.
CalendarEntry* new_calendar_entry() {
  auto* r = make_record<CalendarEntry>();
  r->self = r;
  return r;
}

Bike* new_bike() {
  auto* r = make_record<Bike>();
  r->self = r;
  return r;
}

Trail* new_trail() {
  auto* r = make_record<Trail>();
  r->self = r;
  r->length = -1.0f;
  return r;
}

TrainingType* new_training_type() {
  auto* r = make_record<TrainingType>();
  r->self = r;
  r->tripleV[0] = r->tripleV[1] = r->tripleV[2] = -1.0f;
  return r;
}

TrainingEntry* new_training_entry() {
  auto* r = make_record<TrainingEntry>();
  r->self = r;
  r->correction = 1.0f;
  return r;
}

Goal* new_goal() {
  auto* r = make_record<Goal>();
  r->self = r;
  return r;
}

// These neither unlink the record nor lower the list's count; the caller does both first. The
// search aid notices a removal only by a changed head or count, and would otherwise keep a pointer
// to the released record.
void free_calendar_entry(CalendarEntry* entry) { pool<CalendarEntry>().release(entry); }
void free_training_entry(TrainingEntry* entry) { pool<TrainingEntry>().release(entry); }
void free_bike(Bike* bike) { pool<Bike>().release(bike); }
void free_trail(Trail* trail) { pool<Trail>().release(trail); }
void free_training_type(TrainingType* type) { pool<TrainingType>().release(type); }
void free_goal(Goal* goal) { pool<Goal>().release(goal); }

namespace {

// Reads next before the release, since the record may not be touched afterwards. head is a
// reference and ends null.
template <typename Record>
void free_list(Record*& head) {
  while (head != nullptr) {
    Record* next = head->next;
    pool<Record>().release(head);
    head = next;
  }
}

}  // namespace

// Leaves every pointer it frees null, so a second call, such as the destructor's after an explicit
// release, finds nothing to free.
void release_database(Database* db) {
  free_list(db->calendarHead);
  free_list(db->bikeHead);
  free_list(db->trailHead);
  free_list(db->typeHead);
  free_list(db->entryHead);
  free_list(db->goalHead);
  delete db->setup;
  delete db->rating;
  delete db->personal;
  delete db->heartRateMonitor;
  // The aid's slots point at the records just released, so it goes with them; with index null,
  // index_of makes a new one at the next insertion.
  list_index_delete(db->index);
  db->setup = nullptr;
  db->rating = nullptr;
  db->personal = nullptr;
  db->heartRateMonitor = nullptr;
  db->index = nullptr;
  db->self = nullptr;
  std::memset(db->name, 0, sizeof db->name);
  db->path.clear();
  db->revision = 0;
  db->modified = 0;
  db->calendarCount = db->bikeCount = db->trailCount = db->typeCount = 0;
  db->entryCount = db->goalCount = db->selectedCount = 0;
  db->nextBikeId = db->nextTrailId = db->nextTypeId = db->nextEntryId = 0;
}

// Another root that is current stays current.
Database::~Database() {
  if (current_database == this) current_database = nullptr;
  if (!list_program_ending()) release_database(this);
}
