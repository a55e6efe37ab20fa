// Inserting 65,535 training entries in date order, in reverse order and
// shuffled: the three should take about the same time per entry.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "db/lists.h"

namespace {

// Builds 65,535 dates from 1 January 1990, two to a day. The day advances after each odd i, so
// entries 0 and 1 share 1 January, 2 and 3 share 2 January, and the last, 65,534, has a day to
// itself. The seed is fixed, so order 2 repeats the same shuffle.
std::vector<Date> dates(int order) {
  std::vector<Date> out;
  Date day{1, 1, 1990};
  for (int i = 0; i < 65535; ++i) {
    out.push_back(day);
    if (i % 2) date_add_days(day, 1);  // two entries a day
  }
  if (order == 1) std::reverse(out.begin(), out.end());
  if (order == 2) std::shuffle(out.begin(), out.end(), std::mt19937(7));
  return out;
}

void BM_InsertEntries(benchmark::State& state) {
  std::vector<Date> keys = dates(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto* db = new Database;
    init_database(db);
    current_database = db;
    std::vector<TrainingEntry*> made;
    made.reserve(keys.size());
    for (const Date& k : keys) {
      TrainingEntry* e = new_training_entry();
      e->date = k;
      made.push_back(e);
    }
    state.ResumeTiming();
    // Only this loop is timed: allocating and dating the entries and deleting the database run
    // while the clock is paused.
    for (TrainingEntry* e : made) insert_training_entry(e);
    state.PauseTiming();
    delete db;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

}  // namespace

BENCHMARK(BM_InsertEntries)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"order(0=sorted,1=reversed,2=shuffled)"})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
