/*
 * Adds up training entries per period and reference record, then labels the groups and writes the
 * result as CSV. Periods are consecutive integers, so gaps between the first and the last are
 * found by counting, and labels turn the numbers back into dates. A summary takes three steps on
 * one ZrbSummarizer: start ties it to the names, add files an entry under its period and record
 * identifier, and finish replaces identifiers by positions in the group list. The decoded database
 * and the feed walk both go through these steps.
 */
#include "dump/zrb_summary.h"

#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "dump/csv_out.h"
#include "dump/zrb_text.h"
#include "util/calendar.h"

namespace {

// Rounds toward minus infinity, where C++ division rounds toward zero: floor_div(-1, 12) is 0 - 1
// = -1, so month number -1 is December of year -1.
int64_t floor_div(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// Needs a date that cal_valid accepts. April 1994 as a month is 1994 * 12 + 3 = 23931, which
// zrb_period_label takes apart again.
int64_t period_of(ZrbPeriod period, const DecodedEntry& e) {
  switch (period) {
    case ZrbPeriod::week:
      return cal_week_of(cal_days(e.year, e.month, e.day));
    case ZrbPeriod::month:
      return int64_t{e.year} * 12 + (e.month - 1);
    case ZrbPeriod::year:
      break;
  }
  return e.year;
}


const std::unordered_map<uint16_t, std::string>* names_for(const ZrbNames& names, ZrbGroup group) {
  switch (group) {
    case ZrbGroup::bike:
      return &names.bikes;
    case ZrbGroup::trail:
      return &names.trails;
    case ZrbGroup::type:
      return &names.types;
    case ZrbGroup::none:
      break;
  }
  return nullptr;
}

const std::vector<uint16_t>* ids_for(const ZrbNames& names, ZrbGroup group) {
  switch (group) {
    case ZrbGroup::bike:
      return &names.bikeIds;
    case ZrbGroup::trail:
      return &names.trailIds;
    case ZrbGroup::type:
      return &names.typeIds;
    case ZrbGroup::none:
      break;
  }
  return nullptr;
}

uint16_t group_id(ZrbGroup group, const DecodedEntry& e) {
  switch (group) {
    case ZrbGroup::bike:
      return e.bikeId;
    case ZrbGroup::trail:
      return e.trailId;
    case ZrbGroup::type:
      return e.typeId;
    case ZrbGroup::none:
      break;
  }
  return 0;
}

void add_entry(ZrbTotals& t, const DecodedEntry& e) {
  const double km = zrb_corrected_km(e);
  ++t.entries;
  t.distance += e.distance;
  t.corrected += km;
  t.time += e.time;
  // Untimed rides stay out of the average: 30 km in 3600 s and 20 km without a time must give 30
  // km/h, not 50.
  if (e.time > 0) {
    t.timedKm += km;
    t.timedTime += e.time;
  }
  if (km > t.longest) t.longest = km;
}

}  // namespace

// An unknown word leaves period as it was.
bool zrb_period_from(std::string_view word, ZrbPeriod& period) {
  if (word == "week") period = ZrbPeriod::week;
  else if (word == "month") period = ZrbPeriod::month;
  else if (word == "year") period = ZrbPeriod::year;
  else return false;
  return true;
}

bool zrb_group_from(std::string_view word, ZrbGroup& group) {
  if (word == "bike") group = ZrbGroup::bike;
  else if (word == "trail") group = ZrbGroup::trail;
  else if (word == "type") group = ZrbGroup::type;
  else return false;
  return true;
}

const char* zrb_group_column(ZrbGroup group) {
  switch (group) {
    case ZrbGroup::bike:
      return "bike";
    case ZrbGroup::trail:
      return "trail";
    case ZrbGroup::type:
      return "type";
    case ZrbGroup::none:
      break;
  }
  return "";
}

// Resets z.s but not order, seen or byRecord, so z has to be a fresh summarizer. Without a
// grouping nameOf is null, which sends all dated entries to record -1.
void zrb_summary_start(ZrbSummarizer& z, const ZrbNames& names, ZrbPeriod period,
                       ZrbGroup group) {
  z.s = ZrbSummary{};
  z.s.period = period;
  z.s.group = group;
  z.nameOf = names_for(names, group);
  if (const std::vector<uint16_t>* ids = ids_for(names, group)) {
    // A record listed twice under one identifier is one group: entries
    // cannot tell the two apart.
    std::unordered_set<uint16_t> listed;
    for (uint16_t id : *ids) {
      // zrb_name finds nothing for identifier 0, so no entry could fall into a group of that
      // number.
      if (id != 0 && listed.insert(id).second) z.order.push_back(id);
    }
  }
}

void zrb_summary_add(ZrbSummarizer& z, const DecodedEntry& e) {
  ZrbSummary& s = z.s;
  if (!cal_valid(e.year, e.month, e.day)) {
    ++s.undated;
    return;
  }
  // -1 lies outside uint16_t, so the group without a known record cannot clash with a real
  // identifier.
  int32_t record = -1;
  if (z.nameOf) {
    const uint16_t id = group_id(s.group, e);
    if (zrb_name(*z.nameOf, id)) record = id;
  }
  const int64_t p = period_of(s.period, e);
  // first > last marks an empty range. The first dated entry must replace both ends, or the
  // initial 0 would stay as the start and 2021 would span 0 to 2021.
  if (s.first > s.last) s.first = s.last = p;
  if (p < s.first) s.first = p;
  if (p > s.last) s.last = p;
  z.seen.insert(record);
  add_entry(z.byRecord[{p, record}], e);
}

ZrbSummary zrb_summary_finish(ZrbSummarizer& z) {
  ZrbSummary& s = z.s;
  // How many records of the list bear each name, so that a shared one is
  // told apart by its identifier wherever it shows.
  std::unordered_map<std::string, size_t> bearers;
  // Records without entries count too, so a filter does not change a label: "Mid (2)" keeps its
  // number even when bike 5, the other "Mid", is filtered out.
  for (uint16_t id : z.order) ++bearers[z.nameOf->at(id)];
  // Groups in list order, the unnamed one last.
  std::unordered_map<int32_t, size_t> index;
  for (uint16_t id : z.order) {
    if (!z.seen.count(id)) continue;
    const std::string& name = z.nameOf->at(id);
    index.emplace(id, s.groups.size());
    const std::string number = "(" + std::to_string(id) + ")";
    s.groups.push_back(name.empty() ? number : bearers[name] > 1 ? name + " " + number : name);
    s.groupIds.push_back(id);
  }
  // Also added when no named group exists, so groups is never empty, even for a summary without
  // entries.
  if (z.seen.count(-1) || s.groups.empty()) {
    index.emplace(-1, s.groups.size());
    s.groups.push_back("");
    s.groupIds.push_back(-1);
  }
  for (const auto& [key, totals] : z.byRecord) {
    // With groups for records 2, 5 and 3, the key {2021, 5} becomes {2021, 1}.
    s.totals[{key.first, index.at(key.second)}] = totals;
  }
  // s refers to a member of z, so a plain return would copy it; z is spent afterwards.
  return std::move(s);
}

ZrbSummary zrb_summarize(const DecodedDatabase& db, ZrbPeriod period, ZrbGroup group,
                         const Cp865Table& cp865, const EntryFilter* filter) {
  const ZrbNames names = zrb_names(db, cp865);
  ZrbSummarizer z;
  zrb_summary_start(z, names, period, group);
  if (db.entries) {
    for (const DecodedEntry& e : db.entries->records) {
      if (!filter || entry_filter_accepts(*filter, e)) zrb_summary_add(z, e);
    }
  }
  return zrb_summary_finish(z);
}

ZrbSummary zrb_summarize_walk(std::span<const uint8_t> bytes, const ZrbNames& names,
                              ZrbPeriod period, ZrbGroup group, const EntryFilter* filter) {
  ZrbFeed feed = zrb_feed_whole(bytes);
  return zrb_summarize_walk(feed, names, period, group, filter);
}

ZrbSummary zrb_summarize_walk(ZrbFeed& feed, const ZrbNames& names, ZrbPeriod period,
                              ZrbGroup group, const EntryFilter* filter) {
  ZrbSummarizer z;
  zrb_summary_start(z, names, period, group);
  BinCursor c = zrb_feed_cursor(feed);
  for (BinStep step = zrb_feed_next(feed, c); step != BinStep::end && step != BinStep::fault;
       step = zrb_feed_next(feed, c)) {
    // Needs BinSection's values to follow the order of reading; nothing after the entries has to
    // be decoded for the totals.
    if (c.section > BinSection::entries) break;
    if (step == BinStep::record && (!filter || entry_filter_accepts(*filter, c.entry))) {
      zrb_summary_add(z, c.entry);
    }
  }
  return zrb_summary_finish(z);
}

int64_t zrb_period_count(const ZrbSummary& s) {
  return s.last >= s.first ? s.last - s.first + 1 : 0;
}

const char* zrb_period_word(ZrbPeriod period) {
  switch (period) {
    case ZrbPeriod::week:
      return "week";
    case ZrbPeriod::month:
      return "month";
    case ZrbPeriod::year:
      break;
  }
  return "year";
}

// The map holds just the pairs that had entries, so a gap is a failed lookup, answered with zeros.
ZrbTotals zrb_totals(const ZrbSummary& s, int64_t period, size_t group) {
  auto it = s.totals.find({period, group});
  return it == s.totals.end() ? ZrbTotals{} : it->second;
}

std::string zrb_period_label(ZrbPeriod period, int64_t number) {
  char buf[32];
  switch (period) {
    case ZrbPeriod::week: {
      int64_t year;
      int week;
      // The week-year can differ from the Monday's own year: the week of Monday 2024-12-30 is
      // "2025-W01".
      cal_iso_week(cal_week_monday(number), year, week);
      std::snprintf(buf, sizeof buf, "-W%02d", week);
      return zrb_year_text(year) + buf;
    }
    case ZrbPeriod::month: {
      // 23931 gives year 1994 and month 23931 - 23928 + 1 = 4. Flooring keeps the month within 1
      // to 12 for negative numbers too.
      const int64_t year = floor_div(number, 12);
      std::snprintf(buf, sizeof buf, "-%02lld", static_cast<long long>(number - year * 12 + 1));
      return zrb_year_text(year) + buf;
    }
    case ZrbPeriod::year:
      break;
  }
  return zrb_year_text(number);
}

std::string zrb_avg_kmh(const ZrbTotals& t) {
  return t.timedTime > 0 ? zrb_fixed3(t.timedKm / t.timedTime * 3600.0) : "";
}

// To write in pieces, pass the returned period as the next from until it exceeds s.last. Periods
// 10 to 14 with a limit of 2 return 12, 14 and 15; the limit must be above 0 to advance.
int64_t zrb_summary_csv(const ZrbSummary& s, int64_t from, int64_t limit, std::string& out,
                        bool csv_safe, const CsvDialect& dialect) {
  CsvOut csv;
  // The text moves into the writer and back at the end, so appending a piece does not copy what is
  // already there.
  csv.text = std::move(out);
  csv.safe = csv_safe;
  csv_use(csv, dialect);
  const bool split = s.group != ZrbGroup::none;
  if (from == s.first) {
    csv_field(csv, "period");
    if (split) csv_field(csv, zrb_group_column(s.group));
    csv_row(csv, {"entries", "distance_km", "corrected_km", "time_s", "time_hms", "avg_kmh",
                  "longest_km"});
  }
  int64_t p = from;
  // Comparing the difference avoids from + limit, which could overflow for a huge limit.
  for (; p <= s.last && p - from < limit; ++p) {
    const std::string label = zrb_period_label(s.period, p);
    for (size_t g = 0; g < s.groups.size(); ++g) {
      const ZrbTotals t = zrb_totals(s, p, g);
      csv_field(csv, label);
      if (split) csv_text(csv, s.groups[g]);
      char hms[ZRB_CHARS];
      csv_field(csv, std::to_string(t.entries));
      for (double v : {t.distance, t.corrected, t.time}) csv_number(csv, zrb_fixed3(v));
      // A total that zrb_hms_chars cannot express has length 0 and leaves the field empty.
      csv_plain(csv, std::string_view(hms, zrb_hms_chars(hms, t.time)));
      csv_number(csv, zrb_avg_kmh(t));
      csv_number(csv, zrb_fixed3(t.longest));
      csv_end_row(csv);
    }
  }
  out = std::move(csv.text);
  return p;
}
