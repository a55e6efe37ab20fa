#include "dump/zrb_summary.h"

#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "dump/csv_out.h"
#include "dump/zrb_text.h"
#include "util/calendar.h"

namespace {

int64_t floor_div(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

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


// The names of one kind of reference record in the order of its list.
std::vector<std::string> grouping(const std::unordered_map<uint16_t, std::string>& names,
                                  const std::vector<uint16_t>& ids) {
  std::vector<std::string> order;
  for (uint16_t id : ids) order.push_back(names.at(id));
  return order;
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

std::vector<std::string> order_for(const ZrbNames& names, ZrbGroup group) {
  switch (group) {
    case ZrbGroup::bike:
      return grouping(names.bikes, names.bikeIds);
    case ZrbGroup::trail:
      return grouping(names.trails, names.trailIds);
    case ZrbGroup::type:
      return grouping(names.types, names.typeIds);
    case ZrbGroup::none:
      break;
  }
  return {};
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
  if (e.time > 0) {
    t.timedKm += km;
    t.timedTime += e.time;
  }
  if (km > t.longest) t.longest = km;
}

}  // namespace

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

void zrb_summary_start(ZrbSummarizer& z, const ZrbNames& names, ZrbPeriod period,
                       ZrbGroup group) {
  z.s = ZrbSummary{};
  z.s.period = period;
  z.s.group = group;
  z.nameOf = names_for(names, group);
  z.order = order_for(names, group);
}

void zrb_summary_add(ZrbSummarizer& z, const DecodedEntry& e) {
  ZrbSummary& s = z.s;
  if (!cal_valid(e.year, e.month, e.day)) {
    ++s.undated;
    return;
  }
  std::string name;
  if (z.nameOf) {
    const std::string* known = zrb_name(*z.nameOf, group_id(s.group, e));
    if (known) name = *known;
  }
  const int64_t p = period_of(s.period, e);
  if (s.first > s.last) s.first = s.last = p;
  if (p < s.first) s.first = p;
  if (p > s.last) s.last = p;
  z.seen.insert(name);
  add_entry(z.byName[{p, name}], e);
}

ZrbSummary zrb_summary_finish(ZrbSummarizer& z) {
  ZrbSummary& s = z.s;
  // Groups in list order, the unnamed one last.
  std::unordered_map<std::string, size_t> index;
  for (const std::string& name : z.order) {
    if (!name.empty() && z.seen.count(name) && index.try_emplace(name, s.groups.size()).second) {
      s.groups.push_back(name);
    }
  }
  if (z.seen.count("") || s.groups.empty()) {
    index.try_emplace("", s.groups.size());
    s.groups.push_back("");
  }
  for (const auto& [key, totals] : z.byName) s.totals[{key.first, index.at(key.second)}] = totals;
  return std::move(s);
}

ZrbSummary zrb_summarize(const DecodedDatabase& db, ZrbPeriod period, ZrbGroup group,
                         const Cp865Table& cp865) {
  const ZrbNames names = zrb_names(db, cp865);
  ZrbSummarizer z;
  zrb_summary_start(z, names, period, group);
  if (db.entries) {
    for (const DecodedEntry& e : db.entries->records) zrb_summary_add(z, e);
  }
  return zrb_summary_finish(z);
}

ZrbSummary zrb_summarize_walk(std::span<const uint8_t> bytes, const ZrbNames& names,
                              ZrbPeriod period, ZrbGroup group) {
  ZrbFeed feed = zrb_feed_whole(bytes);
  return zrb_summarize_walk(feed, names, period, group);
}

ZrbSummary zrb_summarize_walk(ZrbFeed& feed, const ZrbNames& names, ZrbPeriod period,
                              ZrbGroup group) {
  ZrbSummarizer z;
  zrb_summary_start(z, names, period, group);
  BinCursor c = zrb_feed_cursor(feed);
  for (BinStep step = zrb_feed_next(feed, c); step != BinStep::end && step != BinStep::fault;
       step = zrb_feed_next(feed, c)) {
    if (c.section > BinSection::entries) break;
    if (step == BinStep::record) zrb_summary_add(z, c.entry);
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
      cal_iso_week(cal_week_monday(number), year, week);
      std::snprintf(buf, sizeof buf, "-W%02d", week);
      return zrb_year_text(year) + buf;
    }
    case ZrbPeriod::month: {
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

int64_t zrb_summary_csv(const ZrbSummary& s, int64_t from, int64_t limit, std::string& out,
                        bool csv_safe) {
  CsvOut csv;
  csv.text = std::move(out);
  csv.safe = csv_safe;
  const bool split = s.group != ZrbGroup::none;
  if (from == s.first) {
    csv_field(csv, "period");
    if (split) csv_field(csv, zrb_group_column(s.group));
    csv_row(csv, {"entries", "distance_km", "corrected_km", "time_s", "time_hms", "avg_kmh",
                  "longest_km"});
  }
  int64_t p = from;
  for (; p <= s.last && p - from < limit; ++p) {
    const std::string label = zrb_period_label(s.period, p);
    for (size_t g = 0; g < s.groups.size(); ++g) {
      const ZrbTotals t = zrb_totals(s, p, g);
      csv_field(csv, label);
      if (split) csv_text(csv, s.groups[g]);
      char hms[ZRB_CHARS];
      csv_row(csv, {std::to_string(t.entries), zrb_fixed3(t.distance), zrb_fixed3(t.corrected),
                    zrb_fixed3(t.time), std::string_view(hms, zrb_hms_chars(hms, t.time)),
                    zrb_avg_kmh(t), zrb_fixed3(t.longest)});
    }
  }
  out = std::move(csv.text);
  return p;
}
