#include "dump/zrb_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

const char* non_finite(double v) {
  if (std::isnan(v)) return "NaN";
  return v > 0 ? "Infinity" : "-Infinity";
}

template <typename Record>
void add_names(std::unordered_map<uint16_t, std::string>& names,
               const std::optional<DecodedList<Record>>& list, const Cp865Table& cp865) {
  if (!list) return;
  for (const Record& r : list->records) names.try_emplace(r.id, cp865_to_utf8(cp865, r.name));
}

}  // namespace

std::string zrb_year_text(int64_t year) {
  char buf[32];
  std::snprintf(buf, sizeof buf, year < 0 ? "-%04lld" : "%04lld",
                static_cast<long long>(year < 0 ? -year : year));
  return buf;
}

std::string zrb_iso_date(int year, unsigned month, unsigned day) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "-%02u-%02u", month, day);
  return zrb_year_text(year) + buf;
}

std::string zrb_float_text(float v) {
  if (!std::isfinite(v)) return non_finite(v);
  char buf[32];
  // 32 characters hold every shortest float text ("-1.17549435e-38" is 15).
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, ec == std::errc() ? end : buf);
}

std::string zrb_fixed3(double v) {
  if (!std::isfinite(v)) return non_finite(v);
  char buf[400];  // the largest double has 309 digits before the point
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
  return std::string(buf, ec == std::errc() ? end : buf);
}

std::string zrb_hms(float seconds) {
  if (!std::isfinite(seconds) || std::fabs(seconds) > 3.6e12f) return "";
  long long s = std::llround(static_cast<double>(seconds));
  const bool negative = s < 0;
  if (negative) s = -s;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s%lld:%02lld:%02lld", negative ? "-" : "", s / 3600,
                s / 60 % 60, s % 60);
  return buf;
}

ZrbNames zrb_names(const DecodedDatabase& db, const Cp865Table& cp865) {
  ZrbNames names;
  add_names(names.bikes, db.bikes, cp865);
  add_names(names.trails, db.trails, cp865);
  add_names(names.types, db.types, cp865);
  if (db.rating) {
    for (const DecodedStep& s : db.rating->steps) {
      names.ratings.try_emplace(s.number, cp865_to_utf8(cp865, s.text));
    }
  }
  return names;
}

const std::string* zrb_name(const std::unordered_map<uint16_t, std::string>& names, uint16_t id) {
  if (id == 0) return nullptr;
  auto it = names.find(id);
  return it == names.end() ? nullptr : &it->second;
}

double zrb_corrected_km(const DecodedEntry& e) {
  return static_cast<double>(e.distance) * static_cast<double>(e.correction);
}
