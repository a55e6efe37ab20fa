#include "db/lists.h"

#include <cstring>
#include <map>
#include <new>
#include <string>

#include "msg/message_line.h"

// Search aids of the sorted lists. For each list, a map from key to the last
// record holding that key: the place of a new record is right after the last
// record whose key is less than or equal to its own, which is exactly where
// walking the list from its head would put it. The aid remembers the head
// and count it last saw; if the list was changed behind its back, it is
// built again from the list.
template <typename Record, typename Key>
struct SortedIndex {
  std::map<Key, Record*> last;
  Record* head = nullptr;
  Record* tail = nullptr;
  uint32_t count = 0;
};

struct ListIndex {
  SortedIndex<CalendarEntry, int32_t> calendar;
  SortedIndex<TrainingEntry, int32_t> entries;
  SortedIndex<Bike, std::string> bikes;
  SortedIndex<Trail, std::string> trails;
  SortedIndex<TrainingType, std::string> types;
  SortedIndex<Goal, std::string> goals;
};

namespace {

template <typename T>
T* allocate() {
  T* record = new (std::nothrow) T{};
  if (record == nullptr) out_of_memory();
  return record;
}

// Dates order as date_compare does: year, then month, then day.
int32_t key_of(const CalendarEntry* r) {
  return r->date.year * 65536 + r->date.month * 256 + r->date.day;
}
int32_t key_of(const TrainingEntry* r) {
  return r->date.year * 65536 + r->date.month * 256 + r->date.day;
}
// Names compare as stored, blanks included; std::string compares bytes as
// unsigned values and puts a text that ends first before a longer one.
template <typename R>
std::string key_of(const R* r) {
  return std::string(r->name);
}

ListIndex& index_of(Database* db) {
  if (db->index == nullptr) {
    db->index = new (std::nothrow) ListIndex;
    if (db->index == nullptr) out_of_memory();
  }
  return *db->index;
}

template <typename Record, typename Key>
void rebuild(SortedIndex<Record, Key>& ix, Record* head, uint32_t count) {
  ix.last.clear();
  ix.head = head;
  ix.tail = nullptr;
  ix.count = count;
  for (Record* r = head; r != nullptr; r = r->next) {
    ix.last[key_of(r)] = r;
    ix.tail = r;
  }
}

// The record after which `key` goes, or null when it goes first.
template <typename Record, typename Key>
Record* find_place(SortedIndex<Record, Key>& ix, const Key& key) {
  if (ix.tail == nullptr) return nullptr;
  if (!(key < key_of(ix.tail))) return ix.tail;  // in order: append
  if (key < key_of(ix.head)) return nullptr;     // reverse order: prepend
  auto it = ix.last.upper_bound(key);
  return it == ix.last.begin() ? nullptr : std::prev(it)->second;
}

template <typename Record, typename Key>
void note_inserted(SortedIndex<Record, Key>& ix, const Key& key, Record* record,
                   Record* previous, Record* head, uint32_t count) {
  auto& last = ix.last;
  if (previous != nullptr && previous == ix.tail) {
    // Appended: its key is the largest, so the map changes at its end only.
    auto it = last.empty() ? last.end() : std::prev(last.end());
    if (it != last.end() && !(it->first < key)) {
      it->second = record;
    } else {
      last.emplace_hint(last.end(), key, record);
    }
  } else if (previous == nullptr) {
    // Prepended: no record had a key this small.
    last.emplace_hint(last.begin(), key, record);
  } else {
    last.insert_or_assign(key, record);
  }
  if (record->next == nullptr) ix.tail = record;
  ix.head = head;
  ix.count = count;
}

// Links record into a singly linked list kept in key order.
template <typename Record, typename Key>
void insert_sorted(SortedIndex<Record, Key>& ix, Record*& head, uint16_t& count,
                   Record* record) {
  if (ix.head != head || ix.count != count) rebuild(ix, head, count);
  try {
    Key key = key_of(record);
    Record* previous = find_place(ix, key);
    if (previous != nullptr) {
      record->next = previous->next;
      previous->next = record;
    } else {
      record->next = head;
      head = record;
    }
    ++count;
    note_inserted(ix, key, record, previous, head, count);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
  current_database->modified = 1;
}

}  // namespace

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

CalendarEntry* new_calendar_entry() {
  auto* r = allocate<CalendarEntry>();
  r->self = r;
  return r;
}

Bike* new_bike() {
  auto* r = allocate<Bike>();
  r->self = r;
  return r;
}

Trail* new_trail() {
  auto* r = allocate<Trail>();
  r->self = r;
  r->length = -1.0f;
  return r;
}

TrainingType* new_training_type() {
  auto* r = allocate<TrainingType>();
  r->self = r;
  r->tripleV[0] = r->tripleV[1] = r->tripleV[2] = -1.0f;
  return r;
}

TrainingEntry* new_training_entry() {
  auto* r = allocate<TrainingEntry>();
  r->self = r;
  r->correction = 1.0f;
  return r;
}

Goal* new_goal() {
  auto* r = allocate<Goal>();
  r->self = r;
  return r;
}

void insert_calendar_entry(CalendarEntry* entry) {
  Database* db = current_database;
  insert_sorted(index_of(db).calendar, db->calendarHead, db->calendarCount, entry);
}

void insert_bike(Bike* bike) {
  Database* db = current_database;
  insert_sorted(index_of(db).bikes, db->bikeHead, db->bikeCount, bike);
}

void insert_trail(Trail* trail) {
  Database* db = current_database;
  insert_sorted(index_of(db).trails, db->trailHead, db->trailCount, trail);
}

void insert_training_type(TrainingType* type) {
  Database* db = current_database;
  insert_sorted(index_of(db).types, db->typeHead, db->typeCount, type);
}

void insert_goal(Goal* goal) {
  Database* db = current_database;
  insert_sorted(index_of(db).goals, db->goalHead, db->goalCount, goal);
}

// The doubly linked list of training entries, by date. Like the other
// insertions it sets `modified`, so every insertion marks unsaved changes.
int insert_training_entry(TrainingEntry* entry) {
  Database* db = current_database;
  auto& ix = index_of(db).entries;
  if (ix.head != db->entryHead || ix.count != db->entryCount) {
    rebuild(ix, db->entryHead, db->entryCount);
  }
  try {
    int32_t key = key_of(entry);
    TrainingEntry* previous = find_place(ix, key);
    TrainingEntry* following = previous ? previous->next : db->entryHead;
    entry->prev = previous;
    entry->next = following;
    if (following != nullptr) following->prev = entry;
    if (previous != nullptr) {
      previous->next = entry;
    } else {
      db->entryHead = entry;
    }
    ++db->entryCount;
    note_inserted(ix, key, entry, previous, db->entryHead, db->entryCount);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
  ++db->nextEntryId;
  db->modified = 1;
  return 1;
}

void free_calendar_entry(CalendarEntry* entry) { delete entry; }
void free_training_entry(TrainingEntry* entry) { delete entry; }
void free_bike(Bike* bike) { delete bike; }
void free_trail(Trail* trail) { delete trail; }
void free_training_type(TrainingType* type) { delete type; }
void free_goal(Goal* goal) { delete goal; }

namespace {

template <typename Record>
void free_list(Record*& head) {
  while (head != nullptr) {
    Record* next = head->next;
    delete head;
    head = next;
  }
}

}  // namespace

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
  delete db->index;
  db->setup = nullptr;
  db->rating = nullptr;
  db->personal = nullptr;
  db->heartRateMonitor = nullptr;
  db->index = nullptr;
  db->self = nullptr;
  std::memset(db->name, 0, sizeof db->name);
  db->revision = 0;
  db->modified = 0;
  db->calendarCount = db->bikeCount = db->trailCount = db->typeCount = 0;
  db->entryCount = db->goalCount = db->selectedCount = 0;
  db->nextBikeId = db->nextTrailId = db->nextTypeId = db->nextEntryId = 0;
}

Database::~Database() {
  if (current_database == this) current_database = nullptr;
  release_database(this);
}
