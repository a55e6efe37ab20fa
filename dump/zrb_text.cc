/*
 * Turns years, dates, numbers and durations into text and collects the names that entries refer
 * to. The functions ending in _chars write into a caller's buffer without a closing NUL and return
 * the length; their std::string counterparts wrap them. Names from a decoded database and from a
 * cursor walk pass through the same helpers, so duplicates and code page conversion are treated
 * alike. The index tables built from them hold pointers into the name maps and are valid only as
 * long as those maps.
 */
#include "dump/zrb_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "dump/float_chars.h"

namespace {

const char* non_finite(double v) {
  // NaN must be tested first: it fails v > 0 and would come out as "-Infinity".
  if (std::isnan(v)) return "NaN";
  return v > 0 ? "Infinity" : "-Infinity";
}

// The first record keeps the name, but ids receives duplicates as well, so a reader of the list
// has to expect repeats.
void add_name(std::unordered_map<uint16_t, std::string>& names, std::vector<uint16_t>& ids,
              uint16_t id, const std::string& name, const Cp865Table& cp865) {
  if (!names.contains(id)) names.emplace(id, cp865_to_utf8(cp865, name));
  ids.push_back(id);
}

template <typename Record>
void add_names(std::unordered_map<uint16_t, std::string>& names, std::vector<uint16_t>& ids,
               const std::optional<DecodedList<Record>>& list, const Cp865Table& cp865) {
  if (!list) return;
  for (const Record& r : list->records) add_name(names, ids, r.id, r.name, cp865);
}

void add_ratings(std::unordered_map<uint16_t, std::string>& names,
                 const std::optional<DecodedRating>& rating, const Cp865Table& cp865) {
  if (!rating) return;
  for (const DecodedStep& s : rating->steps) {
    if (!names.contains(s.number)) names.emplace(s.number, cp865_to_utf8(cp865, s.text));
  }
}

size_t non_finite_chars(char* buf, double v) {
  const std::string_view t = non_finite(v);
  return t.copy(buf, t.size());
}

}  // namespace

std::string zrb_year_text(int64_t year) {
  char buf[32];
  // The sign is written apart from the digits because %04lld counts it in the width: -1 would
  // become "-001" instead of "-0001".
  std::snprintf(buf, sizeof buf, year < 0 ? "-%04lld" : year > 9999 ? "+%lld" : "%04lld",
                static_cast<long long>(year < 0 ? -year : year));
  return buf;
}

size_t zrb_iso_date_chars(char* buf, int year, unsigned month, unsigned day) {
  char* p = buf;
  if (year < 0) *p++ = '-';
  // Widened before negating, since the smallest int has no positive counterpart in int.
  p = put_digits(p, static_cast<uint64_t>(year < 0 ? -static_cast<int64_t>(year) : year), 4);
  *p++ = '-';
  p = put_digits(p, month, 2);
  *p++ = '-';
  p = put_digits(p, day, 2);
  return static_cast<size_t>(p - buf);
}

std::string zrb_iso_date(int year, unsigned month, unsigned day) {
  char buf[ZRB_CHARS];
  return std::string(buf, zrb_iso_date_chars(buf, year, month, day));
}

size_t zrb_float_chars(char* buf, float v) {
  if (!std::isfinite(v)) return non_finite_chars(buf, v);
  return static_cast<size_t>(float_chars(buf, v) - buf);
}

std::string zrb_float_text(float v) {
  char buf[ZRB_CHARS];
  return std::string(buf, zrb_float_chars(buf, v));
}

size_t zrb_fixed3_chars(char* buf, double v) {
  if (!std::isfinite(v)) return non_finite_chars(buf, v);
  // Thousandths below a billion: the product is off the exact one by at most
  // 2^-13, so a rounding that is not near a half is the exact one's.
  const double scaled = std::fabs(v) * 1000;
  const double n = std::nearbyint(scaled);
  // The quick path: 45.5 scales to 45500 and splits into 45 and 500. Values near a half, such as
  // 0.0005, go to to_chars, which rounds from the exact value. The upper bound also keeps n well
  // within uint64_t.
  if (scaled < 1e12 && std::fabs(scaled - n) < 0.5 - 1.0 / 1024) {
    char* p = buf;
    // signbit also catches -0.0 and small negatives that round to zero, giving "-0.000" as
    // to_chars does.
    if (std::signbit(v)) *p++ = '-';
    const auto thousandths = static_cast<uint64_t>(n);
    p = put_digits(p, thousandths / 1000, 1);
    *p++ = '.';
    p = put_digits(p, thousandths % 1000, 3);
    return static_cast<size_t>(p - buf);
  }
  auto [end, ec] = std::to_chars(buf, buf + ZRB_CHARS, v, std::chars_format::fixed, 3);
  return ec == std::errc() ? static_cast<size_t>(end - buf) : 0;
}

std::string zrb_fixed3(double v) {
  char buf[ZRB_CHARS];
  return std::string(buf, zrb_fixed3_chars(buf, v));
}

size_t zrb_hms_chars(char* buf, float seconds) {
  return zrb_hms_chars(buf, static_cast<double>(seconds));
}

size_t zrb_hms_chars(char* buf, double seconds) {
  // The limit is the float nearest to 3.6e12, so both overloads stop at the same value; it also
  // keeps llround in range.
  if (!std::isfinite(seconds) || std::fabs(seconds) > static_cast<double>(3.6e12f)) return 0;
  // Rounding comes before the split, so 59.6 gives "0:01:00" and not "0:00:60". The sign is taken
  // from the rounded value: -0.4 gives "0:00:00".
  long long s = std::llround(seconds);
  char* p = buf;
  if (s < 0) {
    *p++ = '-';
    s = -s;
  }
  const auto u = static_cast<uint64_t>(s);
  // Hours are not wrapped into days; 3725 seconds split into 1, 62 % 60 = 2 and 5, "1:02:05".
  p = put_digits(p, u / 3600, 1);
  *p++ = ':';
  p = put_digits(p, u / 60 % 60, 2);
  *p++ = ':';
  p = put_digits(p, u % 60, 2);
  return static_cast<size_t>(p - buf);
}

std::string zrb_hms(float seconds) {
  char buf[ZRB_CHARS];
  return std::string(buf, zrb_hms_chars(buf, seconds));
}

ZrbNames zrb_names(const DecodedDatabase& db, const Cp865Table& cp865) {
  ZrbNames names;
  add_names(names.bikes, names.bikeIds, db.bikes, cp865);
  add_names(names.trails, names.trailIds, db.trails, cp865);
  add_names(names.types, names.typeIds, db.types, cp865);
  add_ratings(names.ratings, db.rating, cp865);
  return names;
}

// Walks on after the last name section, because a fault may lie anywhere in the input.
ZrbNames zrb_names_scan(std::span<const uint8_t> bytes, const Cp865Table& cp865,
                        std::optional<DecodeFault>& fault) {
  ZrbNames names;
  BinCursor c(bytes);
  for (BinStep step = bin_next(c); step != BinStep::end && step != BinStep::fault;
       step = bin_next(c)) {
    if (step == BinStep::record && c.section == BinSection::bikes) {
      add_name(names.bikes, names.bikeIds, c.bike.id, c.bike.name, cp865);
    } else if (step == BinStep::record && c.section == BinSection::trails) {
      add_name(names.trails, names.trailIds, c.trail.id, c.trail.name, cp865);
    } else if (step == BinStep::record && c.section == BinSection::types) {
      add_name(names.types, names.typeIds, c.type.id, c.type.name, cp865);
    } else if (step == BinStep::single && c.section == BinSection::rating) {
      add_ratings(names.ratings, c.rating, cp865);
    }
  }
  // Assigned whether or not the walk failed, so a value left from an earlier call does not
  // survive.
  fault = std::move(c.fault);
  return names;
}

const std::string* zrb_name(const std::unordered_map<uint16_t, std::string>& names, uint16_t id) {
  // 0 means no reference, so a record that itself bears identifier 0 is never found.
  if (id == 0) return nullptr;
  auto it = names.find(id);
  return it == names.end() ? nullptr : &it->second;
}

namespace {

ZrbNameIndex name_index(const std::unordered_map<uint16_t, std::string>& names) {
  ZrbNameIndex index;
  for (const auto& [id, name] : names) {
    // The map's order is arbitrary, so the table grows whenever a larger identifier turns up.
    // Identifiers 2 and 5 end with six slots, of which 0, 1, 3 and 4 are null.
    if (id >= index.byId.size()) index.byId.resize(size_t{id} + 1, nullptr);
    index.byId[id] = &name;
  }
  // Keeps this lookup in step with the map's, which refuses identifier 0 even if a record has it.
  if (!index.byId.empty()) index.byId[0] = nullptr;
  return index;
}

}  // namespace

// names must outlive the result, whose tables point at its strings.
ZrbEntryNames zrb_entry_names(const ZrbNames& names) {
  return {name_index(names.bikes), name_index(names.trails), name_index(names.types),
          name_index(names.ratings)};
}

double zrb_corrected_km(const DecodedEntry& e) {
  // Both factors are widened first, so the product is computed in double.
  return static_cast<double>(e.distance) * static_cast<double>(e.correction);
}
