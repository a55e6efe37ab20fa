// Text forms shared by the dump's outputs: ISO 8601 dates, numbers that a
// spreadsheet or a JSON reader takes in any locale, durations as h:mm:ss,
// and the names that entries refer to by identifier.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "bindb/decoder.h"
#include "dump/cp865.h"

// "1994-04-02": the year with at least four digits (a sign before a negative
// one), month and day with at least two. Values outside the calendar are
// written as they stand, so nothing of them is lost.
std::string zrb_iso_date(int year, unsigned month, unsigned day);

// The year part of that: at least four digits, a sign before a negative one.
std::string zrb_year_text(int64_t year);

// The shortest text that reads back to v; "NaN", "Infinity", "-Infinity".
std::string zrb_float_text(float v);

// v with three decimals ("45.500"); "NaN", "Infinity", "-Infinity".
std::string zrb_fixed3(double v);

// Seconds rounded to the second as "h:mm:ss" ("1:30:00", "-0:00:05"); empty
// when the value is not finite or beyond a billion hours.
std::string zrb_hms(float seconds);

// The names of the reference records and the texts of the rating steps in
// UTF-8, by identifier and step number. Where two records share an
// identifier, the first in the file wins.
struct ZrbNames {
  std::unordered_map<uint16_t, std::string> bikes;
  std::unordered_map<uint16_t, std::string> trails;
  std::unordered_map<uint16_t, std::string> types;
  std::unordered_map<uint16_t, std::string> ratings;
};

ZrbNames zrb_names(const DecodedDatabase& db, const Cp865Table& cp865);

// The name for id, or null when id is 0 or no record has it.
const std::string* zrb_name(const std::unordered_map<uint16_t, std::string>& names, uint16_t id);

// distance × correction: the distance ridden, in kilometres.
double zrb_corrected_km(const DecodedEntry& e);
