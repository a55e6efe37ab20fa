// The permutation of a batch of list records (db/list_permute.h).
#include "db/list_permute.h"

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "db/database.h"

template <typename Record, typename Key>
void list_permute(std::vector<Record*>& records,
                  const std::vector<std::pair<Key, uint32_t>>& keys) {
  const size_t n = records.size();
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
}

// The records and keys the batches sort.
template void list_permute(std::vector<CalendarEntry*>&,
                           const std::vector<std::pair<int32_t, uint32_t>>&);
template void list_permute(std::vector<TrainingEntry*>&,
                           const std::vector<std::pair<int32_t, uint32_t>>&);
template void list_permute(std::vector<Bike*>&,
                           const std::vector<std::pair<std::string_view, uint32_t>>&);
template void list_permute(std::vector<Trail*>&,
                           const std::vector<std::pair<std::string_view, uint32_t>>&);
template void list_permute(std::vector<TrainingType*>&,
                           const std::vector<std::pair<std::string_view, uint32_t>>&);
template void list_permute(std::vector<Goal*>&,
                           const std::vector<std::pair<std::string_view, uint32_t>>&);
