// The search aids of the sorted lists: per list, its keys in short sorted
// buckets, so that an insertion finds its place in O(1) for records in
// order or in reverse order and O(log n) otherwise. The insert_* of
// db/lists.h go through them; this header gives the other list files the
// order they share and the aids' lifetime.
#pragma once

#include <cstdint>
#include <string>

#include "db/database.h"

// Dates order as date_compare does: year, then month, then day.
inline int32_t list_key(const CalendarEntry* r) {
  return r->date.year * 65536 + r->date.month * 256 + r->date.day;
}
inline int32_t list_key(const TrainingEntry* r) {
  return r->date.year * 65536 + r->date.month * 256 + r->date.day;
}
// Names compare as stored, blanks included; std::string compares bytes as
// unsigned values and puts a text that ends first before a longer one.
template <typename R>
std::string list_key(const R* r) {
  return std::string(r->name);
}

// Frees the search aids of a root; null is fine.
void list_index_delete(ListIndex* index);

// True once the program is ending (watched from the first root's first
// insertion on): a root destroyed then gives its records back with the
// process instead of one by one, as a run ends without freeing.
bool list_program_ending();
