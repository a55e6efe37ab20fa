// Text forms shared by the dump's outputs: ISO 8601 dates, numbers that a
// spreadsheet or a JSON reader takes in any locale, durations as h:mm:ss,
// and the names that entries refer to by identifier.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "bindb/decoder.h"
#include "dump/cp865.h"

// "1994-04-02": the year with at least four digits (a sign before a negative
// one), month and day with at least two. Values outside the calendar are
// written as they stand, so nothing of them is lost.
std::string zrb_iso_date(int year, unsigned month, unsigned day);

// The year of a period: at least four digits, a sign before a negative one
// and before one above 9999 (ISO 8601's expanded form: "+10000").
std::string zrb_year_text(int64_t year);

// The shortest text that reads back to v; "NaN", "Infinity", "-Infinity".
std::string zrb_float_text(float v);

// v with three decimals ("45.500"); "NaN", "Infinity", "-Infinity".
std::string zrb_fixed3(double v);

// Seconds rounded to the second as "h:mm:ss" ("1:30:00", "-0:00:05"); empty
// when the value is not finite or beyond a billion hours.
std::string zrb_hms(float seconds);

// The same four texts written into a buffer of ZRB_CHARS characters, for
// printers that write them on; each returns the length.
inline constexpr size_t ZRB_CHARS = 400;  // the largest double has 309 digits before the point
size_t zrb_iso_date_chars(char* buf, int year, unsigned month, unsigned day);
size_t zrb_float_chars(char* buf, float v);
size_t zrb_fixed3_chars(char* buf, double v);
size_t zrb_hms_chars(char* buf, float seconds);
// The same for a total of seconds (a sum of entries' times).
size_t zrb_hms_chars(char* buf, double seconds);

// The names of the reference records and the texts of the rating steps in
// UTF-8, by identifier and step number. Where two records share an
// identifier, the first in the file wins. Beside them the identifiers of
// each list in its order.
struct ZrbNames {
  std::unordered_map<uint16_t, std::string> bikes;
  std::unordered_map<uint16_t, std::string> trails;
  std::unordered_map<uint16_t, std::string> types;
  std::unordered_map<uint16_t, std::string> ratings;
  std::vector<uint16_t> bikeIds;
  std::vector<uint16_t> trailIds;
  std::vector<uint16_t> typeIds;
};

ZrbNames zrb_names(const DecodedDatabase& db, const Cp865Table& cp865);

// The same names from a walk of the whole input, which also finds its
// fault, if any (then the names of what was read before it).
ZrbNames zrb_names_scan(std::span<const uint8_t> bytes, const Cp865Table& cp865,
                        std::optional<DecodeFault>& fault);

// The name for id, or null when id is 0 or no record has it.
const std::string* zrb_name(const std::unordered_map<uint16_t, std::string>& names, uint16_t id);

// The same lookup through a table as long as the largest identifier, for
// printers that look up every entry's four names.
struct ZrbNameIndex {
  std::vector<const std::string*> byId;  // null where no record has the identifier, and at 0
};
struct ZrbEntryNames {
  ZrbNameIndex bikes, trails, types, ratings;
};
ZrbEntryNames zrb_entry_names(const ZrbNames& names);

inline const std::string* zrb_name(const ZrbNameIndex& index, uint16_t id) {
  return id < index.byId.size() ? index.byId[id] : nullptr;
}

// A calendar note of a text log (the binary form keeps none): its day as
// the log gives it, its flag bits and its text in code page 865 without the
// blanks that pad the field.
struct ZrbNote {
  int year = 0;
  unsigned month = 0, day = 0;
  unsigned flags = 0;
  std::string text;
};

// distance × correction: the distance ridden, in kilometres.
double zrb_corrected_km(const DecodedEntry& e);
