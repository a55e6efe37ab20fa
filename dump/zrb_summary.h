// Training totals per ISO week, month or year, optionally split by bike,
// trail or training type record: every period from the first entry's to the
// last entry's is present, those without training with zeros, so that a
// table or a chart of them has no gaps. An entry filter may leave entries
// out before they are counted.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bindb/decoder.h"
#include "dump/cp865.h"
#include "dump/csv_out.h"
#include "dump/entry_filter.h"
#include "dump/zrb_feed.h"
#include "dump/zrb_text.h"

enum class ZrbPeriod { week, month, year };
enum class ZrbGroup { none, bike, trail, type };

// "week", "month", "year"; "bike", "trail", "type". False for another word.
bool zrb_period_from(std::string_view word, ZrbPeriod& period);
bool zrb_group_from(std::string_view word, ZrbGroup& group);
// The column name of a group ("bike"), "" for none.
const char* zrb_group_column(ZrbGroup group);

struct ZrbTotals {
  uint32_t entries = 0;
  double distance = 0;    // km as logged
  double corrected = 0;   // km ridden: distance × correction
  double time = 0;        // seconds
  double timedKm = 0;     // km ridden in entries with a time above 0
  double timedTime = 0;   // their seconds
  double longest = 0;     // the longest entry's km ridden
};

struct ZrbSummary {
  ZrbPeriod period = ZrbPeriod::month;
  ZrbGroup group = ZrbGroup::none;
  // The groups that entries fall into: one per record that an entry refers
  // to, in the order of the reference list, labelled with the record's name,
  // or with "NAME (ID)" when another record of the list has the same name
  // ("(ID)" when the name is empty); entries without a known record last
  // under the label "". One group labelled "" when not split.
  std::vector<std::string> groups;
  std::vector<int32_t> groupIds;  // each group's record identifier, -1 for ""
  int64_t first = 0;  // period numbers; first > last when there are no entries
  int64_t last = -1;
  std::map<std::pair<int64_t, size_t>, ZrbTotals> totals;  // by period and group
  size_t undated = 0;  // entries whose date is not a calendar date, left out
};

// The totals of the entries of a database that was decoded to its end.
// filter: the entries taken, all when null.
ZrbSummary zrb_summarize(const DecodedDatabase& db, ZrbPeriod period, ZrbGroup group,
                         const Cp865Table& cp865, const EntryFilter* filter = nullptr);

// The same totals built one entry at a time: zrb_summary_start, then
// zrb_summary_add for every entry in file order, then zrb_summary_finish.
// names must outlive the summarizer.
struct ZrbSummarizer {
  ZrbSummary s;
  const std::unordered_map<uint16_t, std::string>* nameOf = nullptr;
  std::vector<uint16_t> order;  // the records' identifiers in list order
  std::unordered_set<int32_t> seen;  // identifiers of the groups with entries, -1 for ""
  std::map<std::pair<int64_t, int32_t>, ZrbTotals> byRecord;
};
void zrb_summary_start(ZrbSummarizer& z, const ZrbNames& names, ZrbPeriod period,
                       ZrbGroup group);
void zrb_summary_add(ZrbSummarizer& z, const DecodedEntry& e);
ZrbSummary zrb_summary_finish(ZrbSummarizer& z);

// The totals of the bytes of a binary database that decode to their end,
// decoded entry by entry (names: zrb_names_scan of the same bytes).
ZrbSummary zrb_summarize_walk(std::span<const uint8_t> bytes, const ZrbNames& names,
                              ZrbPeriod period, ZrbGroup group,
                              const EntryFilter* filter = nullptr);
// The same for the bytes a feed gives.
ZrbSummary zrb_summarize_walk(ZrbFeed& feed, const ZrbNames& names, ZrbPeriod period,
                              ZrbGroup group, const EntryFilter* filter = nullptr);

// The most periods a summary table or chart is made of: 10,000, some 190
// years of weeks, which no real log spans; a summary of more is refused.
inline constexpr int64_t ZRB_MAX_PERIODS = 10000;

// The number of periods from the first to the last (0 when no entries).
int64_t zrb_period_count(const ZrbSummary& s);

// "week", "month", "year".
const char* zrb_period_word(ZrbPeriod period);

// The totals of one period and group (zeros when none).
ZrbTotals zrb_totals(const ZrbSummary& s, int64_t period, size_t group);

// "1994-W14" (ISO 8601 week-year and week), "1994-04", "1994"; a year
// above 9999 with its sign, as ISO 8601's expanded form has it ("+10000").
std::string zrb_period_label(ZrbPeriod period, int64_t number);

// The average speed in km/h over the timed entries, or "" when none.
std::string zrb_avg_kmh(const ZrbTotals& t);

// Appends the CSV rows of at most limit periods, starting at period from
// (the header row first when from is s.first); returns the period after the
// last one appended. Lets a caller write a long table in pieces. csv_safe:
// group names guarded as csv_text does for a safe table; dialect: the
// separator and decimal mark.
int64_t zrb_summary_csv(const ZrbSummary& s, int64_t from, int64_t limit, std::string& out,
                        bool csv_safe = false, const CsvDialect& dialect = {});
