// Which training entries a report takes: those of a span of days, of one
// bike, trail or training type. A filter is made once from the words of the
// options and the names of the database's records, then asked of each entry.
// A filter that sets nothing accepts every entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bindb/decoder.h"
#include "dump/zrb_text.h"

// The options as given: a date "1994-04-02" (ISO 8601, the year with a sign
// when above 9999 or negative), a record's name or identifier; unset when
// not given.
struct EntryFilterWords {
  std::optional<std::string> from, to;
  std::optional<std::string> bike, trail, type;
};

// A calendar day as a comparable number: year × 10000 + month × 100 + day.
struct EntryFilter {
  std::optional<int64_t> from, to;              // both ends included
  std::optional<uint16_t> bike, trail, type;    // the record's identifier
};

// The filter of words. A value of digits alone is an identifier when a
// record of that kind has it, else, like any other value, a name, which
// exactly one record must bear (names compared as UTF-8, exactly). On false
// why says what is wrong: a date that is not a calendar day, from after to,
// a value that matches no record or several.
bool entry_filter_make(const EntryFilterWords& words, const ZrbNames& names, EntryFilter& filter,
                       std::string& why);

// Whether the filter sets anything.
bool entry_filter_active(const EntryFilter& filter);

// Whether the filter takes e. With a date limit an entry whose date is not
// a calendar date is never taken.
bool entry_filter_accepts(const EntryFilter& filter, const DecodedEntry& e);

// The words' date as year, month and day; false when it is not a calendar
// day in the form above.
bool entry_filter_date(const std::string& word, int64_t& year, unsigned& month, unsigned& day);
