// The checks across records. The log's framing comes from the record spans
// (the reader's own rules); each entry's and goal's values are converted
// from their texts with the reader's conversions, a repeated key
// overwriting as it does, and each field's place is found by walking the
// record once more, so that a finding stands at its value.
#include "check/check_across.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "db/section_table.h"
#include "textdb/convert.h"
#include "textdb/record_spans.h"
#include "util/date.h"

namespace {

constexpr size_t NOWHERE = static_cast<size_t>(-1);

// A finding's check picks its row by value.
constexpr bool rows_in_order() {
  for (int i = 0; i < ACROSS_CHECK_COUNT; ++i) {
    if (static_cast<int>(ACROSS_CHECKS[i].check) != i) return false;
  }
  return true;
}
static_assert(rows_in_order());

bool same_word(std::string_view a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The check a word names (by name or by code), or -1.
int check_named(std::string_view word) {
  for (const AcrossCheckInfo& info : ACROSS_CHECKS) {
    if (same_word(word, info.name) || same_word(word, info.code)) return static_cast<int>(info.check);
  }
  return -1;
}

// ---- Where the values are ----

// A field's place: from its key to one past its value.
struct Place {
  size_t begin = NOWHERE;
  size_t end = NOWHERE;
};

struct FieldPlace {
  char key;
  Place place;
};

bool control(char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\n'; }

// Walks one entry or goal record as the reader takes it, for where each
// field lies (what it holds is in the record's span).
struct FieldWalk {
  std::string_view b;
  size_t pos;
  size_t stop;  // the record's end

  bool closes_after(size_t at) const {
    while (at < stop && control(b[at])) ++at;
    return at >= stop || b[at] == ',' || b[at] == '}' || b[at] == '\n';
  }
  void closed(char open, char close) {
    while (pos < stop && b[pos] != open) ++pos;
    for (++pos; pos < stop; ++pos) {
      if (b[pos] == close && closes_after(pos + 1)) {
        ++pos;
        return;
      }
    }
  }
  void plain() {
    while (pos < stop && (b[pos] == ' ' || control(b[pos]))) ++pos;
    for (; pos < stop; ++pos) {
      if (b[pos] == '}') return;  // it ends the record as well
      if (b[pos] == ',' || b[pos] == '\n') {
        ++pos;
        return;
      }
    }
  }
  // A block, or a quoted text where one comes first, as the spans take it.
  void block() {
    while (pos < stop && b[pos] != '{' && b[pos] != '"') ++pos;
    if (pos < stop && b[pos] == '"') return closed('"', '"');
    for (++pos; pos < stop; ++pos) {
      if (b[pos] == '\\') {
        ++pos;
      } else if (b[pos] == '}') {
        ++pos;
        return;
      }
    }
  }
  void value(Section s, char key) {
    if (s == Section::ENTRY) {
      if (key == 'd') return block();
      if (key != '\0' && std::strchr("DRozhrT", key) != nullptr) return closed('(', ')');
      return plain();
    }
    if (key == 'n') return closed('"', '"');
    if (key == 'D' || key == 'P') return closed('(', ')');
    if (key == 'r') {
      size_t at = pos;
      while (at < stop && (b[at] == ' ' || control(b[at]))) ++at;
      if (at < stop && b[at] == '(') return closed('(', ')');
    }
    plain();
  }

  std::vector<FieldPlace> fields(Section s) {
    std::vector<FieldPlace> out;
    char last = '?';
    size_t lastAt = pos;
    bool fresh = true;
    ++pos;  // the '{'
    while (pos < stop) {
      const char c = b[pos];
      if (c == '}') break;
      if (c == '=') {
        const size_t keyAt = fresh ? pos : lastAt;
        const char key = fresh ? '?' : last;
        ++pos;
        value(s, key);
        size_t end = pos;
        while (end > keyAt && (b[end - 1] == ',' || b[end - 1] == '\n' || control(b[end - 1]))) --end;
        out.push_back({key, {keyAt, end}});
        fresh = true;
        continue;
      }
      if (!control(c)) {
        last = c == '\n' ? '\0' : c;
        lastAt = pos;
        fresh = false;
      }
      ++pos;
    }
    return out;
  }
};

// The places of a record's fields, in the order of its span's fields; an
// empty list when the two disagree (then findings stand at the record).
std::vector<FieldPlace> field_places(std::string_view b, const RecordSpan& span, Section s) {
  FieldWalk walk{b, span.begin, span.end};
  std::vector<FieldPlace> places = walk.fields(s);
  if (places.size() != span.fields.size()) return {};
  for (size_t i = 0; i < places.size(); ++i) {
    if (places[i].key != span.fields[i].key) return {};
  }
  return places;
}

// ---- Quieting comments ----

// The checks that the comments in the bytes [from, to) between two records
// keep quiet: each '#' that blanks and "quiet:" follow, then the names and
// codes up to the line's end.
AcrossSet quiet_in(std::string_view b, size_t from, size_t to) {
  AcrossSet set = ACROSS_NONE;
  const std::string_view gap = b.substr(from, to - from);
  for (size_t at = gap.find('#'); at != std::string_view::npos; at = gap.find('#', at + 1)) {
    size_t p = at + 1;
    while (p < gap.size() && (gap[p] == ' ' || control(gap[p]))) ++p;
    if (gap.substr(p, ACROSS_QUIET_WORD.size()) != ACROSS_QUIET_WORD) continue;
    p += ACROSS_QUIET_WORD.size();
    const size_t eol = std::min(gap.find('\n', p), gap.size());
    while (p < eol) {
      const auto in_word = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
      };
      while (p < eol && !in_word(gap[p])) ++p;
      const size_t start = p;
      while (p < eol && in_word(gap[p])) ++p;
      const int named = check_named(gap.substr(start, p - start));
      if (named >= 0) set |= 1u << named;
    }
  }
  return set;
}

// ---- The values ----

struct Ride {
  uint16_t id = 0;
  Date date{0, 0, 0};
  uint16_t bike = 0;
  float time = 0;
  float odometer[2] = {0, 0};
  float distance = 0;
  float correction = 1.0f;
  float heart[3] = {0, 0, 0};
  Place atD, atT, atO, atL, atH;
  size_t begin = 0;
  AcrossSet quiet = ACROSS_NONE;
};

struct GoalValues {
  int16_t type = 0;
  bool named = false;
  Date start{0, 0, 0};
  Date end{0, 0, 0};
  int weeks[4] = {0, 0, 0, 0};
  Place atD, atP;
  size_t begin = 0;
  AcrossSet quiet = ACROSS_NONE;
};

template <typename... T>
int convert(const std::string& text, std::type_identity_t<TxtFormat<T...>> format, T*... out) {
  return txt_sscanf_converted(text.c_str(), format, out...);
}

void convert_date(const std::string& text, Date& date) {
  int v[3];
  const int n = convert(text, "%d,%d,%d", &v[0], &v[1], &v[2]);
  if (n >= 1) date.year = static_cast<int16_t>(v[0]);
  if (n >= 2) date.month = static_cast<uint8_t>(v[1]);
  if (n >= 3) date.day = static_cast<uint8_t>(v[2]);
}

template <int N>
void convert_floats(const std::string& text, float (&fields)[N]) {
  float v[3];
  const int n = N == 2 ? convert(text, "%f,%f", &v[0], &v[1]) : convert(text, "%f,%f,%f", &v[0], &v[1], &v[2]);
  for (int i = 0; i < n && i < N; ++i) fields[i] = v[i];
}

Place place_of(const std::vector<FieldPlace>& places, size_t i) {
  return i < places.size() ? places[i].place : Place{};
}

Ride ride_of(const RecordSpan& span, const std::vector<FieldPlace>& places) {
  Ride r;
  r.begin = span.begin;
  for (size_t i = 0; i < span.fields.size(); ++i) {
    const std::string& v = span.fields[i].value;
    unsigned short u[4];
    float f;
    switch (span.fields[i].key) {
      case 'I':
        if (convert(v, "%hu", &u[0]) == 1) r.id = u[0];
        break;
      case 'D': convert_date(v, r.date), r.atD = place_of(places, i); break;
      case 'R':
        if (convert(v, "%hu,%hu,%hu,%hu", &u[0], &u[1], &u[2], &u[3]) >= 1) r.bike = u[0];
        break;
      case 't':
        if (convert(v, "%f", &f) == 1) r.time = f;
        r.atT = place_of(places, i);
        break;
      case 'o': convert_floats(v, r.odometer), r.atO = place_of(places, i); break;
      case 'l':
        if (convert(v, "%f", &f) == 1) r.distance = f;
        r.atL = place_of(places, i);
        break;
      case 'c':
        if (convert(v, "%e", &f) == 1) r.correction = f;
        break;
      case 'h': convert_floats(v, r.heart), r.atH = place_of(places, i); break;
      default: break;
    }
  }
  return r;
}

GoalValues goal_of(const RecordSpan& span, const std::vector<FieldPlace>& places) {
  GoalValues g;
  g.begin = span.begin;
  for (size_t i = 0; i < span.fields.size(); ++i) {
    const std::string& v = span.fields[i].value;
    int n[6];
    switch (span.fields[i].key) {
      case 'T':
        if (convert(v, "%d", &n[0]) == 1) g.type = static_cast<int16_t>(n[0]);
        break;
      case 'n': g.named = true; break;
      case 'D': {
        const int got = convert(v, "%d,%d,%d,%d,%d,%d", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]);
        Date* dates[2] = {&g.start, &g.end};
        for (int k = 0; k < got; ++k) {
          Date& d = *dates[k / 3];
          if (k % 3 == 0) d.year = static_cast<int16_t>(n[k]);
          if (k % 3 == 1) d.month = static_cast<uint8_t>(n[k]);
          if (k % 3 == 2) d.day = static_cast<uint8_t>(n[k]);
        }
        g.atD = place_of(places, i);
        break;
      }
      case 'P': {
        const int got = convert(v, "%d,%d,%d,%d", &n[0], &n[1], &n[2], &n[3]);
        for (int k = 0; k < got; ++k) g.weeks[k] = static_cast<int16_t>(n[k]);
        g.atP = place_of(places, i);
        break;
      }
      default: break;
    }
  }
  return g;
}

// ---- Findings ----

std::string text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string text(const char* format, ...) {
  char buf[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

std::string date_text(const Date& d) { return text("%d-%02d-%02d", d.year, d.month, d.day); }

int date_key(const Date& d) { return (d.year * 16 + d.month) * 32 + d.day; }

struct Findings {
  std::string_view b;
  AcrossSet which;
  std::vector<size_t> lineStarts;
  std::vector<CheckDiagnostic> list;

  int line_of(size_t pos) const {
    return static_cast<int>(std::upper_bound(lineStarts.begin(), lineStarts.end(), pos) - lineStarts.begin());
  }

  // A finding of check c at place (the record's '{' when the value's place
  // is not known), unless the record keeps it quiet.
  void add(AcrossCheck c, AcrossSet quiet, Place at, size_t record, std::string message,
           std::string expected) {
    const AcrossSet bit = across_bit(c);
    if ((which & bit) == 0 || (quiet & bit) != 0) return;
    if (at.begin == NOWHERE) at = {record, record + 1};
    CheckDiagnostic d;
    d.line = line_of(at.begin);
    const size_t lineBegin = lineStarts[static_cast<size_t>(d.line - 1)];
    size_t lineEnd = b.find('\n', at.begin);
    if (lineEnd == std::string_view::npos) lineEnd = b.size();
    if (lineEnd > lineBegin && b[lineEnd - 1] == '\r') --lineEnd;
    d.column = static_cast<int>(at.begin - lineBegin) + 1;
    d.endColumn = static_cast<int>(std::min(at.end, std::max(lineEnd, at.begin + 1)) - lineBegin) + 1;
    d.code = ACROSS_CHECKS[static_cast<int>(c)].code;
    d.severity = CheckSeverity::WARNING;
    d.message = std::move(message);
    d.expected = std::move(expected);
    list.push_back(std::move(d));
  }

  std::string entry_name(const Ride& r) const {
    return text("entry %03u on line %d", r.id, line_of(r.begin));
  }
};

// ---- The checks ----

void check_odometers(Findings& out, const std::vector<Ride>& rides) {
  std::vector<size_t> byDate(rides.size());
  for (size_t i = 0; i < rides.size(); ++i) byDate[i] = i;
  std::stable_sort(byDate.begin(), byDate.end(),
                   [&](size_t a, size_t b) { return date_key(rides[a].date) < date_key(rides[b].date); });
  std::unordered_map<uint16_t, size_t> previous;  // bike -> its last ride with an odometer
  for (size_t i : byDate) {
    const Ride& r = rides[i];
    if (r.odometer[0] == 0.0f && r.odometer[1] == 0.0f) continue;  // not logged
    if (r.distance > 0.0f) {
      const double span = static_cast<double>(r.odometer[1]) - r.odometer[0];
      if (std::fabs(span - r.distance) > ACROSS_SPAN_TOLERANCE_KM) {
        out.add(AcrossCheck::SPAN, r.quiet, r.atL, r.begin,
                text("the odometer counts %.1f km (%.1f to %.1f), the ride logs %.2f km", span,
                     static_cast<double>(r.odometer[0]), static_cast<double>(r.odometer[1]),
                     static_cast<double>(r.distance)),
                text("the two within %.2f km of each other", ACROSS_SPAN_TOLERANCE_KM));
      }
    }
    if (r.bike == 0) continue;
    const auto [it, first] = previous.try_emplace(r.bike, i);
    if (first) continue;
    const Ride& p = rides[it->second];
    it->second = i;
    if (std::fabs(static_cast<double>(r.odometer[0]) - p.odometer[1]) > ACROSS_ODOMETER_GAP_KM) {
      out.add(AcrossCheck::ODOMETER, r.quiet, r.atO, r.begin,
              text("bike %u's odometer starts at %.1f km", r.bike, static_cast<double>(r.odometer[0])),
              text("%.1f km, where its ride before (%s, %s) ended", static_cast<double>(p.odometer[1]),
                   out.entry_name(p).c_str(), date_text(p.date).c_str()));
    }
  }
}

void check_speed(Findings& out, const Ride& r) {
  if (r.time <= 0.0f || r.distance <= 0.0f) return;
  const double ridden = static_cast<double>(r.distance) * r.correction;
  const double kmh = ridden / (static_cast<double>(r.time) / 3600.0);
  if (kmh <= ACROSS_SPEED_MAX_KMH) return;
  out.add(AcrossCheck::SPEED, r.quiet, r.atT, r.begin,
          text("an average of %.1f km/h (%.2f km in %.0f s)", kmh, ridden, static_cast<double>(r.time)),
          text("at most %.0f km/h: a time of at least %.0f s for this distance", ACROSS_SPEED_MAX_KMH,
               std::ceil(ridden / ACROSS_SPEED_MAX_KMH * 3600.0)));
}

void check_heart(Findings& out, const Ride& r) {
  if (r.heart[1] <= 0.0f) return;  // rates not logged: the writer leaves them out
  bool rising = true;
  for (int i = 0; i < 3; ++i) {
    for (int j = i + 1; j < 3; ++j) {
      if (r.heart[i] > 0.0f && r.heart[j] > 0.0f &&
          static_cast<double>(r.heart[j]) < static_cast<double>(r.heart[i]) - ACROSS_HEART_SLACK) {
        rising = false;
      }
    }
  }
  if (rising) return;
  float sorted[3] = {r.heart[0], r.heart[1], r.heart[2]};
  std::sort(sorted, sorted + 3);
  out.add(AcrossCheck::HEART, r.quiet, r.atH, r.begin,
          text("heart rates %.0f, %.0f, %.0f are out of order", static_cast<double>(r.heart[0]),
               static_cast<double>(r.heart[1]), static_cast<double>(r.heart[2])),
          text("lowest, average, highest in rising order, as (%.0f,%.0f,%.0f)",
               static_cast<double>(sorted[0]), static_cast<double>(sorted[1]),
               static_cast<double>(sorted[2])));
}

// Rides that print alike: the same date and bike, the distance to the
// hundredth and the time to the second.
struct RideKey {
  int date;
  uint16_t bike;
  long long distance;
  long long time;
  bool operator==(const RideKey&) const = default;
};
struct RideKeyHash {
  size_t operator()(const RideKey& k) const {
    size_t h = std::hash<long long>()(k.distance);
    h = h * 31 + std::hash<long long>()(k.time);
    return h * 31 + static_cast<size_t>(k.date) * 65537 + k.bike;
  }
};

void check_duplicates(Findings& out, const std::vector<Ride>& rides) {
  std::unordered_map<RideKey, size_t, RideKeyHash> seen;
  for (size_t i = 0; i < rides.size(); ++i) {
    const Ride& r = rides[i];
    if (r.distance <= 0.0f) continue;  // no ride to compare
    const RideKey key{date_key(r.date), r.bike, std::llround(static_cast<double>(r.distance) * 100.0),
                      std::llround(static_cast<double>(r.time))};
    const auto [it, first] = seen.try_emplace(key, i);
    if (first) continue;
    out.add(AcrossCheck::DUPLICATE, r.quiet, r.atD, r.begin,
            text("the same ride as %s (%s, bike %u, %.2f km, %.0f s)", out.entry_name(rides[it->second]).c_str(),
                 date_text(r.date).c_str(), r.bike, static_cast<double>(r.distance),
                 static_cast<double>(r.time)),
            "each ride logged once");
  }
}

void check_order(Findings& out, const std::vector<Ride>& rides) {
  for (size_t i = 1; i < rides.size(); ++i) {
    const Ride& r = rides[i];
    const Ride& p = rides[i - 1];
    if (date_key(r.date) >= date_key(p.date)) continue;
    out.add(AcrossCheck::ORDER, r.quiet, r.atD, r.begin,
            text("dated %s, before %s above it (%s)", date_text(r.date).c_str(), out.entry_name(p).c_str(),
                 date_text(p.date).c_str()),
            "entries in the order of their dates");
  }
}

void check_goal(Findings& out, const GoalValues& g) {
  if (g.type <= 0 || !g.named || g.type > 4) return;  // not kept by the reader, or no period
  if (g.type == 3) {
    if (g.weeks[2] * 64 + g.weeks[3] >= g.weeks[0] * 64 + g.weeks[1]) return;
    out.add(AcrossCheck::GOAL, g.quiet, g.atP, g.begin,
            text("the goal ends in week %d of %d, before it starts in week %d of %d", g.weeks[3], g.weeks[2],
                 g.weeks[1], g.weeks[0]),
            "a last week on or after the first");
    return;
  }
  if (date_key(g.end) >= date_key(g.start)) return;
  out.add(AcrossCheck::GOAL, g.quiet, g.atD, g.begin,
          text("the goal ends on %s, before it starts on %s", date_text(g.end).c_str(), date_text(g.start).c_str()),
          "a last day on or after the first");
}

// Where the text before each record of the list starts: the end of the
// record before it in the file, or of the header.
size_t gap_start(const LogSpans& spans, Section s, size_t i) {
  const auto& list = spans.records[section_index(s)];
  if (i > 0) return list[i - 1].end;
  for (int k = section_index(s) - 1; k >= 0; --k) {
    if (!spans.records[static_cast<size_t>(k)].empty()) return spans.records[static_cast<size_t>(k)].back().end;
  }
  return spans.header[4].end;
}

}  // namespace

bool check_across_parse(std::string_view list, AcrossSet& set, std::string& error) {
  set = ACROSS_NONE;
  if (same_word(list, "all")) {
    set = ACROSS_ALL;
    return true;
  }
  size_t at = 0;
  do {
    const size_t comma = std::min(list.find(',', at), list.size());
    const std::string_view word = list.substr(at, comma - at);
    const int named = check_named(word);
    if (named < 0) {
      error = word.empty() ? "an empty name in the list of checks" : "no check is named " + std::string(word);
      return false;
    }
    set |= 1u << named;
    at = comma + 1;
  } while (at <= list.size());
  return true;
}

std::vector<CheckDiagnostic> check_across(std::string_view bytes, AcrossSet which) {
  LogSpans spans;
  std::string error;
  if (which == ACROSS_NONE || !txt_record_spans(bytes, spans, error)) return {};
  Findings out{bytes, which, {0}, {}};
  for (size_t at = bytes.find('\n'); at != std::string_view::npos; at = bytes.find('\n', at + 1)) {
    out.lineStarts.push_back(at + 1);
  }

  std::vector<Ride> rides;
  const auto& entries = spans.records[section_index(Section::ENTRY)];
  for (size_t i = 0; i < entries.size(); ++i) {
    Ride r = ride_of(entries[i], field_places(bytes, entries[i], Section::ENTRY));
    if (r.id == 0) continue;  // the reader drops it
    r.quiet = quiet_in(bytes, gap_start(spans, Section::ENTRY, i), entries[i].begin);
    rides.push_back(r);
  }
  check_odometers(out, rides);
  for (const Ride& r : rides) {
    check_speed(out, r);
    check_heart(out, r);
  }
  check_duplicates(out, rides);
  check_order(out, rides);

  const auto& goals = spans.records[section_index(Section::GOAL)];
  for (size_t i = 0; i < goals.size(); ++i) {
    GoalValues g = goal_of(goals[i], field_places(bytes, goals[i], Section::GOAL));
    g.quiet = quiet_in(bytes, gap_start(spans, Section::GOAL, i), goals[i].begin);
    check_goal(out, g);
  }

  std::stable_sort(out.list.begin(), out.list.end(), [](const CheckDiagnostic& a, const CheckDiagnostic& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
  return std::move(out.list);
}
