/*
 * Turns the words of the options into limits and tests entries against them. entry_filter_make
 * does the work that can fail once: dates become comparable day numbers, and names or identifiers
 * are resolved to one record's identifier. entry_filter_accepts then needs only integer
 * comparisons and a calendar check for each entry.
 */
#include "dump/entry_filter.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <vector>

#include "util/calendar.h"

namespace {

// 1994-04-02 gives 19940402. Month and day together stay below 10000, so for valid dates the
// numbers sort as the days do.
int64_t day_key(int64_t year, unsigned month, unsigned day) {
  return year * 10000 + month * 100 + day;
}

// Five digits are enough for any uint16_t identifier, and the limit keeps the later from_chars
// from overflowing.
bool digits_only(const std::string& s) {
  return !s.empty() && s.size() <= 5 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool set_day(const std::optional<std::string>& word, const char* option,
             std::optional<int64_t>& key, std::string& why) {
  if (!word) return true;
  int64_t year;
  unsigned month, day;
  if (!entry_filter_date(*word, year, month, day)) {
    why = std::string(option) + " '" + *word + "' is no calendar day (YYYY-MM-DD)";
    return false;
  }
  key = day_key(year, month, day);
  return true;
}

// The identifier that value names among the records of one kind (ids in
// list order, names by identifier).
bool set_record(const std::optional<std::string>& value, const char* noun,
                const std::unordered_map<uint16_t, std::string>& named,
                const std::vector<uint16_t>& ids, std::optional<uint16_t>& id, std::string& why) {
  if (!value) return true;
  if (digits_only(*value)) {
    unsigned n = 0;
    std::from_chars(value->data(), value->data() + value->size(), n);
    // A number that no record has falls through to the search by name, so "7" can still pick a
    // bike called "7". Leading zeros don't matter to an identifier: "005" is 5.
    if (n != 0 && std::find(ids.begin(), ids.end(), n) != ids.end()) {
      id = static_cast<uint16_t>(n);
      return true;
    }
  }
  std::vector<uint16_t> found;
  for (uint16_t r : ids) {
    // An identifier listed twice counts once, otherwise its name would seem to be borne by two
    // records.
    if (r == 0 || std::find(found.begin(), found.end(), r) != found.end()) continue;
    // at throws when an identifier has no name, so every nonzero one in ids needs an entry in
    // named.
    if (named.at(r) == *value) found.push_back(r);
  }
  if (found.size() == 1) {
    id = found[0];
    return true;
  }
  if (found.empty()) {
    why = std::string("no ") + noun + " has the name or identifier '" + *value + "'";
    return false;
  }
  why = std::to_string(found.size()) + " " + noun + "s are named '" + *value + "' (identifiers";
  for (size_t i = 0; i < found.size(); ++i) why += (i ? ", " : " ") + std::to_string(found[i]);
  why += "): give the identifier";
  return false;
}

}  // namespace

bool entry_filter_date(const std::string& word, int64_t& year, unsigned& month, unsigned& day) {
  // [+|-]YYYY-MM-DD: the year of four digits or more, month and day of two.
  const char* p = word.data();
  const char* end = p + word.size();
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const char* digits = p;
  int64_t y = 0;
  auto [after, ec] = std::from_chars(p, end, y);
  if (ec != std::errc() || after - digits < 4 || after - digits > 6) return false;
  // Exactly "-MM-DD" must remain, which refuses trailing characters and also keeps the reads of
  // after[0] and after[3] within the word.
  if (end - after != 6 || after[0] != '-' || after[3] != '-') return false;
  unsigned m = 0, d = 0;
  // The end pointer is compared because from_chars stops quietly at a non-digit: "4x" would
  // otherwise pass as 4.
  if (std::from_chars(after + 1, after + 3, m).ptr != after + 3) return false;
  if (std::from_chars(after + 4, after + 6, d).ptr != after + 6) return false;
  year = negative ? -y : y;
  month = m;
  day = d;
  return cal_valid(year, month, day);
}

bool entry_filter_make(const EntryFilterWords& words, const ZrbNames& names, EntryFilter& filter,
                       std::string& why) {
  // Clears limits left from an earlier use, as words that are not given set nothing.
  filter = EntryFilter{};
  if (!set_day(words.from, "--from", filter.from, why)) return false;
  if (!set_day(words.to, "--to", filter.to, why)) return false;
  if (filter.from && filter.to && *filter.from > *filter.to) {
    why = "--from " + *words.from + " is after --to " + *words.to;
    return false;
  }
  return set_record(words.bike, "bike", names.bikes, names.bikeIds, filter.bike, why) &&
         set_record(words.trail, "trail", names.trails, names.trailIds, filter.trail, why) &&
         set_record(words.type, "type", names.types, names.typeIds, filter.type, why);
}

bool entry_filter_active(const EntryFilter& f) {
  return f.from || f.to || f.bike || f.trail || f.type;
}

bool entry_filter_accepts(const EntryFilter& f, const DecodedEntry& e) {
  if (f.bike && e.bikeId != *f.bike) return false;
  if (f.trail && e.trailId != *f.trail) return false;
  if (f.type && e.typeId != *f.type) return false;
  // Leaves before the calendar check, so an impossible date matters only when a day limit is set.
  if (!f.from && !f.to) return true;
  // Without this 1994-04-31 would count as 19940431 and fall inside a span from 1994-04-02 to
  // 1994-05-31.
  if (!cal_valid(e.year, e.month, e.day)) return false;
  const int64_t key = day_key(e.year, e.month, e.day);
  return (!f.from || key >= *f.from) && (!f.to || key <= *f.to);
}
