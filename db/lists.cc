#include "db/lists.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/record_pool.h"
#include "msg/message_line.h"

// Search aids of the sorted lists. For each list, the keys it holds in
// order, each with the last record holding that key: the place of a new
// record is right after the last record whose key is less than or equal to
// its own, which is exactly where walking the list from its head would put
// it. The keys are kept in short sorted buckets, so that a search reads few
// cache lines and an insertion moves few bytes. The aid remembers the head
// and count it last saw; if the list was changed behind its back, it is
// built again from the list.
template <typename Record, typename Key>
struct SortedIndex {
  struct Slot {
    Key key;
    Record* last;
  };
  std::vector<std::vector<Slot>> buckets;  // none empty; all keys ascending
  std::vector<Key> firsts;                 // the first key of each bucket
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

// Set when the program ends: a root destroyed then gives its records back
// with the process instead of one by one, as a run ends without freeing.
bool program_ending = false;

void note_program_ending() { program_ending = true; }

ListIndex& index_of(Database* db) {
  if (db->index == nullptr) {
    // Registered once the first root is in use, so that at the end of the
    // program it runs before the destructor of a root that lives that long.
    static const bool watching = std::atexit(note_program_ending) == 0;
    (void)watching;
    db->index = new (std::nothrow) ListIndex;
    if (db->index == nullptr) out_of_memory();
  }
  return *db->index;
}

constexpr size_t BUCKET_SIZE = 64;  // keys a bucket holds at most

// Where key stands: the bucket that holds the greatest key not above it and
// the slot of that key, or bucket -1 when every key is greater.
template <typename Record, typename Key>
std::pair<ptrdiff_t, ptrdiff_t> locate(const SortedIndex<Record, Key>& ix, const Key& key) {
  const auto& firsts = ix.firsts;
  const ptrdiff_t b = std::upper_bound(firsts.begin(), firsts.end(), key) - firsts.begin() - 1;
  if (b < 0) return {-1, -1};
  const auto& slots = ix.buckets[static_cast<size_t>(b)];
  const auto after = std::upper_bound(slots.begin(), slots.end(), key,
                                      [](const Key& k, const auto& slot) { return k < slot.key; });
  return {b, after - slots.begin() - 1};
}

// Where a new record goes: after `previous` (null: first of all) and, when
// the search aid was searched for its key, where the key stands there.
template <typename Record>
struct Place {
  Record* previous = nullptr;
  bool located = false;
  std::pair<ptrdiff_t, ptrdiff_t> at{-1, -1};
};

// Notes that record is now the last record with key, which stands at
// `where` when that was located.
template <typename Record, typename Key>
void note_key(SortedIndex<Record, Key>& ix, const Key& key, Record* record,
              const Place<Record>& where = {}) {
  using Slot = typename SortedIndex<Record, Key>::Slot;
  auto& buckets = ix.buckets;
  if (!where.located && !buckets.empty() && !(key < buckets.back().back().key)) {
    // In order: the key is the last one or a new last one.
    auto& slots = buckets.back();
    if (!(slots.back().key < key)) {
      slots.back().last = record;
      return;
    }
    if (slots.size() < BUCKET_SIZE) {
      slots.push_back(Slot{key, record});
      return;
    }
  }
  const auto [b, s] = where.located ? where.at : locate(ix, key);
  if (b >= 0 && buckets[static_cast<size_t>(b)][static_cast<size_t>(s)].key == key) {
    buckets[static_cast<size_t>(b)][static_cast<size_t>(s)].last = record;
    return;
  }
  // A new key goes after slot s of bucket b, or first of all. A full bucket
  // at either end gets a new neighbour (keys arriving in order or in
  // reverse order then fill buckets whole); one in the middle is halved.
  size_t at_bucket = b < 0 ? 0 : static_cast<size_t>(b);
  size_t at_slot = b < 0 ? 0 : static_cast<size_t>(s) + 1;
  if (buckets.empty() || buckets[at_bucket].size() == BUCKET_SIZE) {
    const bool first = buckets.empty() || (at_bucket == 0 && at_slot == 0);
    const bool last = !buckets.empty() && at_bucket + 1 == buckets.size() && at_slot == BUCKET_SIZE;
    if (first || last) {
      const size_t place = first ? 0 : buckets.size();
      buckets.insert(buckets.begin() + static_cast<ptrdiff_t>(place),
                     std::vector<Slot>{Slot{key, record}});
      ix.firsts.insert(ix.firsts.begin() + static_cast<ptrdiff_t>(place), key);
      return;
    }
    auto& full = buckets[at_bucket];
    std::vector<Slot> upper(full.begin() + BUCKET_SIZE / 2, full.end());
    full.resize(BUCKET_SIZE / 2);
    ix.firsts.insert(ix.firsts.begin() + static_cast<ptrdiff_t>(at_bucket) + 1, upper.front().key);
    buckets.insert(buckets.begin() + static_cast<ptrdiff_t>(at_bucket) + 1, std::move(upper));
    if (at_slot > BUCKET_SIZE / 2) {
      ++at_bucket;
      at_slot -= BUCKET_SIZE / 2;
    }
  }
  auto& slots = buckets[at_bucket];
  slots.insert(slots.begin() + static_cast<ptrdiff_t>(at_slot), Slot{key, record});
  if (at_slot == 0) ix.firsts[at_bucket] = key;
}

template <typename Record, typename Key>
void rebuild(SortedIndex<Record, Key>& ix, Record* head, uint32_t count) {
  ix.buckets.clear();
  ix.firsts.clear();
  ix.head = head;
  ix.tail = nullptr;
  ix.count = count;
  for (Record* r = head; r != nullptr; r = r->next) {
    note_key(ix, key_of(r), r);
    ix.tail = r;
  }
}

// Where `key` goes.
template <typename Record, typename Key>
Place<Record> find_place(SortedIndex<Record, Key>& ix, const Key& key) {
  if (ix.tail == nullptr) return {};
  if (!(key < key_of(ix.tail))) return {ix.tail};     // in order: append
  if (key < key_of(ix.head)) return {nullptr, true};  // reverse order: prepend
  Place<Record> place{nullptr, true, locate(ix, key)};
  const auto [b, s] = place.at;
  if (b >= 0) place.previous = ix.buckets[static_cast<size_t>(b)][static_cast<size_t>(s)].last;
  return place;
}

template <typename Record, typename Key>
void note_inserted(SortedIndex<Record, Key>& ix, const Key& key, Record* record,
                   const Place<Record>& where, Record* head, uint32_t count) {
  note_key(ix, key, record, where);
  if (record->next == nullptr) ix.tail = record;
  ix.head = head;
  ix.count = count;
}

// Links record into a singly linked list kept in key order.
template <typename Record, typename Key>
void insert_sorted(SortedIndex<Record, Key>& ix, Record*& head, uint16_t& count, Record* record) {
  if (ix.head != head || ix.count != count) rebuild(ix, head, count);
  try {
    Key key = key_of(record);
    const Place<Record> place = find_place(ix, key);
    Record* previous = place.previous;
    if (previous != nullptr) {
      record->next = previous->next;
      previous->next = record;
    } else {
      record->next = head;
      head = record;
    }
    ++count;
    note_inserted(ix, key, record, place, head, count);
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
    const Place<TrainingEntry> place = find_place(ix, key);
    TrainingEntry* previous = place.previous;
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
    note_inserted(ix, key, entry, place, db->entryHead, db->entryCount);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
  ++db->nextEntryId;
  db->modified = 1;
  return 1;
}

void free_calendar_entry(CalendarEntry* entry) { pool<CalendarEntry>().release(entry); }
void free_training_entry(TrainingEntry* entry) { pool<TrainingEntry>().release(entry); }
void free_bike(Bike* bike) { pool<Bike>().release(bike); }
void free_trail(Trail* trail) { pool<Trail>().release(trail); }
void free_training_type(TrainingType* type) { pool<TrainingType>().release(type); }
void free_goal(Goal* goal) { pool<Goal>().release(goal); }

namespace {

template <typename Record>
void free_list(Record*& head) {
  while (head != nullptr) {
    Record* next = head->next;
    pool<Record>().release(head);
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
  db->path.clear();
  db->revision = 0;
  db->modified = 0;
  db->calendarCount = db->bikeCount = db->trailCount = db->typeCount = 0;
  db->entryCount = db->goalCount = db->selectedCount = 0;
  db->nextBikeId = db->nextTrailId = db->nextTypeId = db->nextEntryId = 0;
}

Database::~Database() {
  if (current_database == this) current_database = nullptr;
  if (!program_ending) release_database(this);
}

namespace {

// The key a batch sorts by: the same order as key_of, without a copy of
// the name.
int32_t batch_key(const CalendarEntry* r) { return key_of(r); }
int32_t batch_key(const TrainingEntry* r) { return key_of(r); }
template <typename R>
std::string_view batch_key(const R* r) {
  return std::string_view(r->name);
}

// Sets the links of the records in slots, in that order, as the whole list.
template <typename Record>
void link_in_order(const std::vector<Record*>& slots, Record*& head) {
  head = slots.empty() ? nullptr : slots.front();
  for (size_t k = 0; k < slots.size(); ++k) {
    Record* r = slots[k];
    r->self = r;
    r->next = k + 1 < slots.size() ? slots[k + 1] : nullptr;
    if constexpr (requires { r->prev; }) r->prev = k > 0 ? slots[k - 1] : nullptr;
  }
}

// Sorts (key, place) pairs by both; the places come ascending.
template <typename Key>
void sort_keys(std::vector<std::pair<Key, uint32_t>>& keys) {
  std::sort(keys.begin(), keys.end());
}

// The same for date keys, by stable counting passes over the key's bytes
// from the lowest (equal keys keep their ascending places); a pass in which
// every key has the same byte moves nothing and is skipped.
void sort_keys(std::vector<std::pair<int32_t, uint32_t>>& keys) {
  const size_t n = keys.size();
  std::vector<std::pair<int32_t, uint32_t>> sorted(n);
  for (int shift = 0; shift < 32; shift += 8) {
    // The sign bit flipped, so that negative keys come first.
    const auto byte = [shift](int32_t key) {
      return (static_cast<uint32_t>(key) ^ 0x80000000u) >> shift & 0xFFu;
    };
    size_t start[257] = {};
    for (const auto& k : keys) ++start[byte(k.first) + 1];
    if (std::find(std::begin(start), std::end(start), n) != std::end(start)) continue;
    for (size_t b = 1; b < 257; ++b) start[b] += start[b - 1];
    for (const auto& k : keys) sorted[start[byte(k.first)]++] = k;
    keys.swap(sorted);
  }
}

// Moves the records' contents so that the k-th record added holds the one
// that comes k-th by key, then links them in that order: the list runs
// through the rooms in the order they were made, which the record pools lay
// side by side, whatever order the records came in.
template <typename Record>
void link_sorted(std::vector<Record*>& records, Record*& head) {
  const size_t n = records.size();
  // Records that came in order only need their links: the common case
  // costs one pass and nothing more.
  bool in_order = true;
  for (size_t i = 1; i < n && in_order; ++i) {
    in_order = !(batch_key(records[i]) < batch_key(records[i - 1]));
  }
  if (in_order) {
    link_in_order(records, head);
    return;
  }
  using Key = decltype(batch_key(records.front()));
  // The keys with the records' places in arrival order, sorted by both: the
  // stable order (std::stable_sort would carry on without its buffer,
  // unreported, when memory is short). keys[k].second is the place whose
  // contents belong in place k.
  std::vector<std::pair<Key, uint32_t>> keys(n);
  for (size_t i = 0; i < n; ++i) keys[i] = {batch_key(records[i]), static_cast<uint32_t>(i)};
  sort_keys(keys);
  // The permutation, cycle by cycle, through one record held aside.
  std::vector<bool> done(n);
  for (size_t i = 0; i < n; ++i) {
    if (done[i] || keys[i].second == i) continue;
    Record aside = std::move(*records[i]);
    size_t j = i;
    while (true) {
      done[j] = true;
      const size_t from = keys[j].second;
      if (from == i) {
        *records[j] = std::move(aside);
        break;
      }
      // The record after this one is fetched meanwhile: in shuffled input
      // each lies anywhere, and waiting for it costs more than moving it.
      const Record* later = records[keys[from].second];
      __builtin_prefetch(later);
      __builtin_prefetch(reinterpret_cast<const char*>(later) + sizeof(Record) - 1);
      *records[j] = std::move(*records[from]);
      j = from;
    }
  }
  link_in_order(records, head);
}

template <typename Record>
void link_batch(std::vector<Record*>& records, Record*& head, uint16_t& count,
                void (*insert)(Record*)) {
  if (records.empty()) return;
  if (head != nullptr) {
    // A list that holds records already takes the new ones one by one.
    for (Record* r : records) insert(r);
    records.clear();
    return;
  }
  try {
    link_sorted(records, head);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
  count = static_cast<uint16_t>(count + records.size());
  current_database->modified = 1;
  records.clear();
}

void insert_entry_only(TrainingEntry* e) { insert_training_entry(e); }

}  // namespace

void link_records(std::vector<CalendarEntry*>& records) {
  Database* db = current_database;
  link_batch(records, db->calendarHead, db->calendarCount, insert_calendar_entry);
}

void link_records(std::vector<TrainingEntry*>& records) {
  if (records.empty()) return;
  Database* db = current_database;
  const bool bulk = db->entryHead == nullptr;
  const auto n = static_cast<uint16_t>(records.size());
  link_batch(records, db->entryHead, db->entryCount, insert_entry_only);
  if (bulk) db->nextEntryId = static_cast<uint16_t>(db->nextEntryId + n);
}

void link_records(std::vector<Bike*>& records) {
  Database* db = current_database;
  link_batch(records, db->bikeHead, db->bikeCount, insert_bike);
}

void link_records(std::vector<Trail*>& records) {
  Database* db = current_database;
  link_batch(records, db->trailHead, db->trailCount, insert_trail);
}

void link_records(std::vector<TrainingType*>& records) {
  Database* db = current_database;
  link_batch(records, db->typeHead, db->typeCount, insert_training_type);
}

void link_records(std::vector<Goal*>& records) {
  Database* db = current_database;
  link_batch(records, db->goalHead, db->goalCount, insert_goal);
}
