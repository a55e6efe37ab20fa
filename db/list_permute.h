// The permutation that puts a batch of list records in their sorted order
// without moving a pointer: the records' contents move among their rooms,
// so that the list, linked through the rooms in the order they were made,
// reads memory in order.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// Moves the contents of the records so that records[k] holds what
// records[keys[k].second] held; keys[k].second is a permutation of 0..n-1
// for the n records. Throws std::bad_alloc when it has no memory for its
// marks (nothing is moved then). Made for the list records and their sort
// keys (int32_t dates, std::string_view names).
template <typename Record, typename Key>
void list_permute(std::vector<Record*>& records, const std::vector<std::pair<Key, uint32_t>>& keys);
