// The checks across records. One walk over the log follows the reader's
// framing and notes where each field of an entry or a goal lies; their
// values are converted from those texts with the reader's conversions, a
// repeated key overwriting as it does, so that a finding stands at its
// value. The walk keeps no texts but those, so it costs far less than a
// load.
#include "check/check_across.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "db/section_table.h"
#include "textdb/convert.h"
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

bool control(char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\n'; }

// A field's place: from its key to one past its value.
struct Place {
  size_t begin = NOWHERE;
  size_t end = NOWHERE;
};

// One field as the reader takes it: its key, where the key and the value
// lie, and the bytes of the value's text (control bytes in it still there).
struct Field {
  char key;
  Place place;
  size_t textBegin;
  size_t textEnd;
};

enum Form : char {
  PLAIN = 'p',
  QUOTED = 'q',
  TUPLE = 't',
  PLAIN_OR_TUPLE = 'o',
  BLOCK = 'b',     // a description block, or a quoted text where one comes first
  COMPUTER = 'c',  // a bike's computer: a record inside the record
};

// The keys of each section whose value is not a plain one, with their form.
struct KeyForms {
  const char* keys;
  const char* forms;
};
constexpr KeyForms KEY_FORMS[SECTION_TOTAL] = {
    {"nap", "qqq"},           {"ns", "qq"},     {"nbmsyGdC", "qqqqttbc"}, {"nmad", "qqtb"},
    {"nvzhd", "qtttb"},       {"d", "b"},       {"DRozhrTd", "ttttttt" "b"},
    {"nDPr", "qtto"},         {"Dd", "tq"},
};
constexpr KeyForms COMPUTER_FORMS = {"bmsz", "qqqt"};

char form_of(const KeyForms& k, char key) {
  const char* at = key != '\0' ? std::strchr(k.keys, key) : nullptr;
  return at != nullptr ? k.forms[at - k.keys] : static_cast<char>(PLAIN);
}

// Walks the log by the reader's framing without keeping its texts: the
// header lines, then each section's records, each from its '{' to past its
// '}'. Every walk returns false where the bytes end too soon.
struct Walk {
  std::string_view b;
  size_t pos = 0;

  bool closes_after(size_t at) const {
    while (at < b.size() && control(b[at])) ++at;
    return at >= b.size() || b[at] == ',' || b[at] == '}' || b[at] == '\n';
  }
  bool skip_to(char wanted) {
    const size_t at = b.find(wanted, pos);
    pos = at == std::string_view::npos ? b.size() : at;
    return pos < b.size();
  }
  // From the opening character to past the closing one that a ',', '}' or
  // line end follows; the text between them.
  bool closed(char open, char close, Field& f) {
    if (!skip_to(open)) return false;
    f.textBegin = ++pos;
    for (; pos < b.size(); ++pos) {
      if (b[pos] == close && closes_after(pos + 1)) {
        f.textEnd = pos++;
        return true;
      }
    }
    return false;
  }
  void plain(Field& f) {
    while (pos < b.size() && (b[pos] == ' ' || control(b[pos]))) ++pos;
    f.textBegin = pos;
    for (; pos < b.size(); ++pos) {
      if (b[pos] == '}') break;  // it ends the record as well
      if (b[pos] == ',' || b[pos] == '\n') {
        f.textEnd = pos++;
        return;
      }
    }
    f.textEnd = pos;
  }
  // A block ends at the first '}' that no backslash escapes: one after an
  // odd run of backslashes is escaped, as each backslash takes the byte
  // after it. Blocks are most of a log's bytes, so the '}' are found by
  // memchr and only the bytes before each are looked at.
  bool block() {
    for (++pos;;) {
      const void* at = std::memchr(b.data() + pos, '}', b.size() - pos);
      if (at == nullptr) {
        pos = b.size();
        return false;
      }
      const size_t close = static_cast<size_t>(static_cast<const char*>(at) - b.data());
      size_t run = 0;
      while (close - run > pos && b[close - run - 1] == '\\') ++run;
      pos = close + 1;
      if (run % 2 == 0) return true;
    }
  }
  bool value(char form, Field& f) {
    switch (form) {
      case QUOTED: return closed('"', '"', f);
      case TUPLE: return closed('(', ')', f);
      case PLAIN_OR_TUPLE: {
        size_t at = pos;
        while (at < b.size() && (b[at] == ' ' || control(b[at]))) ++at;
        if (at < b.size() && b[at] == '(') return closed('(', ')', f);
        plain(f);
        return true;
      }
      case BLOCK: {
        const size_t at = b.find_first_of("{\"", pos);
        if (at == std::string_view::npos) return false;
        pos = at;
        if (b[at] == '"') return closed('"', '"', f);
        return block();
      }
      case COMPUTER:
        if (!skip_to('{')) return false;
        ++pos;
        return record(COMPUTER_FORMS, nullptr);
      default: plain(f); return true;
    }
  }
  // One record from past its '{' to past its '}', its fields into out
  // when it is given.
  bool record(const KeyForms& forms, std::vector<Field>* out) {
    char last = '?';
    size_t lastAt = pos;
    bool fresh = true;  // nothing read since the previous value
    while (pos < b.size()) {
      const char c = b[pos];
      if (c == '}') {
        ++pos;
        return true;
      }
      if (c == '=') {
        Field f{fresh ? '?' : last, {fresh ? pos : lastAt, NOWHERE}, pos, pos};
        ++pos;
        if (!value(form_of(forms, f.key), f)) return false;
        size_t end = pos;
        while (end > f.place.begin && (b[end - 1] == ',' || b[end - 1] == '\n' || control(b[end - 1]))) --end;
        f.place.end = end;
        if (out != nullptr) out->push_back(f);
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
    return false;
  }

  // The next header line that holds a character that counts: its first
  // numbers (as many as asked, into out, when given). False at the end.
  bool header_line(int n, int* out, bool& numbers) {
    while (pos < b.size()) {
      size_t stop = b.find('\n', pos);
      if (stop == std::string_view::npos) stop = b.size();
      bool counts = false;
      for (size_t at = pos; at < stop && !counts; ++at) counts = !control(b[at]);
      const size_t begin = pos;
      pos = stop < b.size() ? stop + 1 : stop;
      if (!counts) continue;
      numbers = true;
      size_t i = begin;
      for (int k = 0; k < n; ++k) {
        std::string word;
        while (i < stop && (b[i] == ' ' || control(b[i]))) ++i;
        for (; i < stop && b[i] != ' '; ++i) {
          if (!control(b[i])) word += b[i];
        }
        char* end = nullptr;
        out[k] = static_cast<int>(std::strtol(word.c_str(), &end, 10));
        numbers = numbers && !word.empty() && end != word.c_str();
      }
      return true;
    }
    return false;
  }
};

// The text of a field's value as the reader keeps it: control bytes dropped.
std::string text_of(std::string_view b, const Field& f) {
  std::string t;
  t.reserve(f.textEnd - f.textBegin);
  for (size_t i = f.textBegin; i < f.textEnd; ++i) {
    if (!control(b[i])) t += b[i];
  }
  return t;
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

// An entry's values, converted as the reader converts them; a repeated key
// overwrites.
Ride ride_of(std::string_view b, const std::vector<Field>& fields, size_t begin) {
  Ride r;
  r.begin = begin;
  for (const Field& field : fields) {
    if (std::strchr("IDRtolch", field.key) == nullptr || field.key == '\0') continue;
    const std::string v = text_of(b, field);
    unsigned short u[4];
    float f;
    switch (field.key) {
      case 'I':
        if (convert(v, "%hu", &u[0]) == 1) r.id = u[0];
        break;
      case 'D': convert_date(v, r.date), r.atD = field.place; break;
      case 'R':
        if (convert(v, "%hu,%hu,%hu,%hu", &u[0], &u[1], &u[2], &u[3]) >= 1) r.bike = u[0];
        break;
      case 't':
        if (convert(v, "%f", &f) == 1) r.time = f;
        r.atT = field.place;
        break;
      case 'o': convert_floats(v, r.odometer), r.atO = field.place; break;
      case 'l':
        if (convert(v, "%f", &f) == 1) r.distance = f;
        r.atL = field.place;
        break;
      case 'c':
        if (convert(v, "%e", &f) == 1) r.correction = f;
        break;
      case 'h': convert_floats(v, r.heart), r.atH = field.place; break;
      default: break;
    }
  }
  return r;
}

GoalValues goal_of(std::string_view b, const std::vector<Field>& fields, size_t begin) {
  GoalValues g;
  g.begin = begin;
  for (const Field& field : fields) {
    if (std::strchr("TnDP", field.key) == nullptr || field.key == '\0') continue;
    const std::string v = text_of(b, field);
    int n[6];
    switch (field.key) {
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
        g.atD = field.place;
        break;
      }
      case 'P': {
        const int got = convert(v, "%d,%d,%d,%d", &n[0], &n[1], &n[2], &n[3]);
        for (int k = 0; k < got; ++k) g.weeks[k] = static_cast<int16_t>(n[k]);
        g.atP = field.place;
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

  // Whether check c runs and the record does not keep it quiet: asked
  // before a finding's texts are made.
  bool wants(AcrossCheck c, AcrossSet quiet) const {
    return (which & across_bit(c)) != 0 && (quiet & across_bit(c)) == 0;
  }

  // A finding of check c at place (the record's '{' when the value's place
  // is not known).
  void add(AcrossCheck c, AcrossSet, Place at, size_t record, std::string message, std::string expected) {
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
        if (out.wants(AcrossCheck::SPAN, r.quiet)) out.add(AcrossCheck::SPAN, r.quiet, r.atL, r.begin,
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
      if (out.wants(AcrossCheck::ODOMETER, r.quiet)) out.add(AcrossCheck::ODOMETER, r.quiet, r.atO, r.begin,
              text("bike %u's odometer starts at %.1f km", r.bike, static_cast<double>(r.odometer[0])),
              text("%.1f km, where its previous ride ended (%s, %s)", static_cast<double>(p.odometer[1]),
                   out.entry_name(p).c_str(), date_text(p.date).c_str()));
    }
  }
}

void check_speed(Findings& out, const Ride& r) {
  if (r.time <= 0.0f || r.distance <= 0.0f) return;
  const double ridden = static_cast<double>(r.distance) * r.correction;
  const double kmh = ridden / (static_cast<double>(r.time) / 3600.0);
  if (kmh <= ACROSS_SPEED_MAX_KMH) return;
  if (out.wants(AcrossCheck::SPEED, r.quiet)) out.add(AcrossCheck::SPEED, r.quiet, r.atT, r.begin,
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
  if (out.wants(AcrossCheck::HEART, r.quiet)) out.add(AcrossCheck::HEART, r.quiet, r.atH, r.begin,
          text("heart rates %.0f, %.0f, %.0f are out of order", static_cast<double>(r.heart[0]),
               static_cast<double>(r.heart[1]), static_cast<double>(r.heart[2])),
          text("the rates in rising order, as (%.0f,%.0f,%.0f)",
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
    if (out.wants(AcrossCheck::DUPLICATE, r.quiet)) out.add(AcrossCheck::DUPLICATE, r.quiet, r.atD, r.begin,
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
    if (out.wants(AcrossCheck::ORDER, r.quiet)) out.add(AcrossCheck::ORDER, r.quiet, r.atD, r.begin,
            text("dated %s, before %s above it (%s)", date_text(r.date).c_str(), out.entry_name(p).c_str(),
                 date_text(p.date).c_str()),
            "entries in the order of their dates");
  }
}

void check_goal(Findings& out, const GoalValues& g) {
  if (g.type <= 0 || !g.named || g.type > 4) return;  // not kept by the reader, or no period
  if (g.type == 3) {
    if (g.weeks[2] * 64 + g.weeks[3] >= g.weeks[0] * 64 + g.weeks[1]) return;
    if (out.wants(AcrossCheck::GOAL, g.quiet)) out.add(AcrossCheck::GOAL, g.quiet, g.atP, g.begin,
            text("the goal ends in week %d of %d, before it starts in week %d of %d", g.weeks[3], g.weeks[2],
                 g.weeks[1], g.weeks[0]),
            "a last week on or after the first");
    return;
  }
  if (date_key(g.end) >= date_key(g.start)) return;
  if (out.wants(AcrossCheck::GOAL, g.quiet)) out.add(AcrossCheck::GOAL, g.quiet, g.atD, g.begin,
          text("the goal ends on %s, before it starts on %s", date_text(g.end).c_str(), date_text(g.start).c_str()),
          "a last day on or after the first");
}

// The header and every record the header announces, section by section;
// the entries the reader keeps into rides and the goals into goals, when
// given, each with what the comments before it keep quiet.
bool frame(std::string_view b, AcrossRecords& records, std::vector<Ride>* rides,
           std::vector<GoalValues>* goals) {
  Walk w{b, 0};
  int line3[5] = {};
  int line5[4] = {};
  int ignored[1];
  const struct {
    int n;
    int* out;
  } header[5] = {{0, ignored}, {0, ignored}, {5, line3}, {0, ignored}, {4, line5}};
  for (const auto& h : header) {
    bool numbers = false;
    if (!w.header_line(h.n, h.out, numbers) || !numbers) return false;
  }
  size_t gapStart = w.pos;
  std::vector<Field> fields;
  for (const SectionInfo& info : SECTIONS) {
    const int v = info.headerLine == 3 ? line3[info.headerPlace - 1] : line5[info.headerPlace - 1];
    const int count = info.list ? std::max(v, 0) : (v != 0 ? 1 : 0);
    const bool entry = info.section == Section::ENTRY && rides != nullptr;
    const bool goal = info.section == Section::GOAL && goals != nullptr;
    auto& list = records[static_cast<size_t>(section_index(info.section))];
    for (int i = 0; i < count; ++i) {
      if (!w.skip_to('{')) return false;
      const size_t begin = w.pos++;
      fields.clear();
      if (!w.record(KEY_FORMS[section_index(info.section)], entry || goal ? &fields : nullptr)) return false;
      list.push_back({begin, w.pos});
      if (entry) {
        Ride r = ride_of(b, fields, begin);
        r.quiet = quiet_in(b, gapStart, begin);
        if (r.id != 0) rides->push_back(r);  // the reader drops it otherwise
      } else if (goal) {
        GoalValues g = goal_of(b, fields, begin);
        g.quiet = quiet_in(b, gapStart, begin);
        goals->push_back(g);
      }
      gapStart = w.pos;
    }
  }
  return true;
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

bool check_across_frame(std::string_view bytes, AcrossRecords& records) {
  return frame(bytes, records, nullptr, nullptr);
}

std::vector<CheckDiagnostic> check_across(std::string_view bytes, AcrossSet which) {
  if (which == ACROSS_NONE) return {};
  std::vector<Ride> rides;
  std::vector<GoalValues> goals;
  AcrossRecords records;
  rides.reserve(bytes.size() / 512);
  if (!frame(bytes, records, &rides, &goals)) return {};
  Findings out{bytes, which, {0}, {}};
  for (size_t at = bytes.find('\n'); at != std::string_view::npos; at = bytes.find('\n', at + 1)) {
    out.lineStarts.push_back(at + 1);
  }
  check_odometers(out, rides);
  for (const Ride& r : rides) {
    check_speed(out, r);
    check_heart(out, r);
  }
  check_duplicates(out, rides);
  check_order(out, rides);
  for (const GoalValues& g : goals) check_goal(out, g);

  std::stable_sort(out.list.begin(), out.list.end(), [](const CheckDiagnostic& a, const CheckDiagnostic& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
  return std::move(out.list);
}
