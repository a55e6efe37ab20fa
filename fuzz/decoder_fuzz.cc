// Feeds arbitrary bytes to the binary database decoder and prints the result
// as the dump tool does: the JSON dump, and for a whole database every table,
// the summaries and their charts. Beyond the sanitizers, it checks what the decoder
// promises: a fault inside the input, and lists that match their counts.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bindb/decoder.h"
#include "dump/cp865.h"
#include "dump/zrb_chart.h"
#include "dump/zrb_csv.h"
#include "dump/zrb_json.h"
#include "dump/zrb_summary.h"

namespace {

template <typename T>
void check_list(const std::optional<DecodedList<T>>& list, bool whole) {
  if (list && whole && list->records.size() != list->count) std::abort();
  if (list && list->records.size() > list->count) std::abort();
}

void check(const DecodeResult& r, size_t size) {
  if (r.fault && r.fault->offset > size) std::abort();
  bool whole = !r.fault;
  const DecodedDatabase& db = r.database;
  if (whole && !(db.entries && db.bikes && db.trails && db.types && db.goals)) std::abort();
  check_list(db.entries, whole);
  check_list(db.bikes, whole);
  check_list(db.trails, whole);
  check_list(db.types, whole);
  check_list(db.goals, whole);
  if (db.bikes) {
    for (const DecodedBike& b : db.bikes->records) {
      if (b.gears && (b.gears->front.size() != b.gears->frontCount || b.gears->frontCount > 4 ||
                      b.gears->rear.size() != b.gears->rearCount || b.gears->rearCount > 9)) {
        std::abort();
      }
    }
  }
  if (db.goals) {
    for (const DecodedGoal& g : db.goals->records) {
      if (g.type < 1 || g.type > 4 || g.refs.size() != g.refCount ||
          g.valueC.has_value() != (g.type == 2)) {
        std::abort();
      }
    }
  }
}

void print_tables(const DecodedDatabase& db) {
  for (const char* section : {"entries", "bikes", "trails", "types", "goals", "setup", "personal",
                              "monitor", "rating"}) {
    if (zrb_csv(db, section, cp865_shared_table()).empty()) std::abort();
  }
  for (ZrbPeriod period : {ZrbPeriod::week, ZrbPeriod::month, ZrbPeriod::year}) {
    for (ZrbGroup group : {ZrbGroup::none, ZrbGroup::bike, ZrbGroup::trail, ZrbGroup::type}) {
      const ZrbSummary s = zrb_summarize(db, period, group, cp865_shared_table());
      // Dates centuries apart make long tables that only repeat zero rows.
      if (s.last - s.first > 2000) continue;
      std::string csv;
      if (zrb_summary_csv(s, s.first, s.last - s.first + 1, csv) != s.last + 1) {
        std::abort();
      }
      if (zrb_chart_svg(s).find("</svg>") == std::string::npos) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;  // longer inputs only repeat records
  DecodeResult r = bin_decode({data, size});
  check(r, size);
  std::string json = zrb_json(r, cp865_shared_table());
  if (json.empty() || json.front() != '{') std::abort();
  if (!r.fault) print_tables(r.database);
  return 0;
}
