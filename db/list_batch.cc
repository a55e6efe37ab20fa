// Batches of list records linked at once: sorted by a stable sort on their
// keys (counting passes for dates), put in order by db/list_permute.h, then
// linked (db/lists.h, link_records).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "db/list_index.h"
#include "db/list_permute.h"
#include "db/lists.h"
#include "msg/message_line.h"

namespace {

// The key a batch sorts by: the same order as list_key, without a copy of
// the name.
int32_t batch_key(const CalendarEntry* r) { return list_key(r); }
int32_t batch_key(const TrainingEntry* r) { return list_key(r); }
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
  list_permute(records, keys);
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
