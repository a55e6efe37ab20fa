// The search aids of the sorted lists and the insertions that go through
// them (db/list_index.h).
#include "db/list_index.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "db/lists.h"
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
    note_key(ix, list_key(r), r);
    ix.tail = r;
  }
}

// Where `key` goes.
template <typename Record, typename Key>
Place<Record> find_place(SortedIndex<Record, Key>& ix, const Key& key) {
  if (ix.tail == nullptr) return {};
  if (!(key < list_key(ix.tail))) return {ix.tail};     // in order: append
  if (key < list_key(ix.head)) return {nullptr, true};  // reverse order: prepend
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
    Key key = list_key(record);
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
    int32_t key = list_key(entry);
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

void list_index_delete(ListIndex* index) { delete index; }

bool list_program_ending() { return program_ending; }
