// The field tables of the list records: one row a field, with how its value
// is read from the command line and how it is shown.
#include "edit/record_fields.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "db/lists.h"
#include "textdb/header_texts.h"
#include "util/calendar.h"
#include "util/text.h"

namespace {

// What every setter and getter receives beside the record: the database supplies the lists that
// references name, the rating scale and the setup's date, time and distance conventions. It holds
// a reference only, so the database must outlive the call.
struct Context {
  const Database& db;
};

// One row of a table, R being the record type. A null set makes the field read-only, as id is; a
// null get makes it input only, as miles is. set returns false with its reason in the last
// argument, get returns the text to show. The lambdas in the tables capture nothing, which is what
// lets them convert to these plain function pointers.
template <typename R>
struct Field {
  const char* name;
  const char* alias;  // another name the command line takes, or null
  bool (*set)(const Context&, R&, const std::string&, std::string&);
  std::string (*get)(const Context&, const R&);
};

// --- Reading values.

bool fail(std::string& error, const std::string& why) {
  // The constant false lets a setter report and leave in one statement, return fail(error, ...).
  error = why;
  return false;
}

// Takes the whole text or nothing: strtod stops at the first character it cannot use, so "12km"
// leaves end at 'k' and is refused. An empty text is refused first, because strtod would convert
// nothing and still leave end on the terminator. strtod also accepts "inf" and "nan", which
// isfinite keeps out, so the range checks that follow can compare plain numbers.
bool parse_double(const std::string& v, double& out) {
  if (v.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtod(v.c_str(), &end);
  return errno == 0 && *end == '\0' && std::isfinite(out);
}

// The same whole-text rule as parse_double, for integers. errno is cleared before the call because
// strtoll sets it on overflow but never resets it; an old value would make a good number fail.
// "1.5" is refused at the point.
bool parse_long(const std::string& v, long long& out, int base = 10) {
  if (v.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtoll(v.c_str(), &end, base);
  return errno == 0 && *end == '\0';
}

std::string range_text(double low, double high) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "a number from %g to %g", low, high);
  return buf;
}

// A float as the log's text keeps it: printed with the writer's format and
// read back, so the record holds what a load of the written text gives.
bool set_float(const std::string& v, const char* format, double low, double high, float& out,
               std::string& error) {
  double d = 0;
  if (!parse_double(v, d)) return fail(error, "'" + v + "' is not a number");
  // The limits apply to the number as typed, before the format rounds it.
  if (d < low || d > high) return fail(error, v + " is beyond the field; expected " + range_text(low, high));
  char buf[64];
  // With "%.2f", 12.347 becomes the text "12.35" and the record gets the float nearest to 12.35,
  // not to 12.347. Converting d directly would leave digits in memory that the written log does
  // not have.
  std::snprintf(buf, sizeof buf, format, d);
  out = std::strtof(buf, nullptr);
  return true;
}

// The range test runs on the long long, before the cast to T. Each caller therefore has to pass
// limits that fit its field: 70000 for a uint16_t with the limits 0 to 65535 is refused here,
// where the cast alone would have made it 4464.
template <typename T>
bool set_int(const std::string& v, long long low, long long high, T& out, std::string& error) {
  long long n = 0;
  if (!parse_long(v, n)) return fail(error, "'" + v + "' is not a whole number");
  if (n < low || n > high) {
    return fail(error, v + " is beyond the field; expected a whole number from " +
                           std::to_string(low) + " to " + std::to_string(high));
  }
  out = static_cast<T>(n);
  return true;
}

// Reads base 16 with or without a 0x prefix, so "10" means sixteen, and the text show_hex prints
// can be given back unchanged. high is the largest value of the field, 0xFF for one byte of flags
// or 0xFFFFFFFF for four; negative input is refused before the comparison turns n into an unsigned
// number.
template <typename T>
bool set_hex(const std::string& v, unsigned long long high, T& out, std::string& error) {
  long long n = 0;
  if (!parse_long(v, n, 16) || n < 0) return fail(error, "'" + v + "' is not a hexadecimal number");
  if (static_cast<unsigned long long>(n) > high) {
    return fail(error, v + " is beyond the field; expected at most " + std::to_string(high));
  }
  out = static_cast<T>(n);
  return true;
}

// The six letters of code page 865 that the log holds beyond ASCII, with
// their UTF-8 forms.
struct Letter {
  unsigned char cp865;
  const char* utf8;
};
constexpr Letter LETTERS[] = {{0x91, "\xC3\xA6"}, {0x9B, "\xC3\xB8"}, {0x86, "\xC3\xA5"},
                              {0x92, "\xC3\x86"}, {0x9D, "\xC3\x98"}, {0x8F, "\xC3\x85"}};

// UTF-8 text in the log's code page; false for a byte it cannot hold.
bool to_cp865(const std::string& v, std::string& out, bool lines, std::string& error) {
  // Each accepted letter becomes one byte, so the length limits of set_text and set_description,
  // tested on the result, count characters and not UTF-8 bytes. For "blå", four bytes in, out gets
  // three.
  out.clear();
  for (size_t i = 0; i < v.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(v[i]);
    // A line end passes only when lines is true, as for a description. In a quoted text field it
    // falls through to the control character error below, as a tab does in both cases.
    if (c == '\n' && lines) {
      out += '\n';
    } else if (c < 0x20 || c == 0x7F) {
      return fail(error, "the text holds a control character");
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      bool found = false;
      for (const Letter& l : LETTERS) {
        // Both bytes of the UTF-8 form must match. At the end of the text compare sees a shorter
        // piece, so a cut-off letter does not match and is refused.
        if (v.compare(i, 2, l.utf8) == 0) {
          out += static_cast<char>(l.cp865);
          // Steps over the second byte of the pair; the loop's own increment steps over the first.
          ++i;
          found = true;
          break;
        }
      }
      if (!found) return fail(error, "the text holds a letter the log cannot hold (beyond ASCII only æ ø å Æ Ø Å)");
    }
  }
  return true;
}

// The way back from to_cp865, except that it never fails: a byte the table lacks, or a control
// character other than a line end, is shown as an escape such as \x80, so that a log with
// unexpected bytes can still be listed. That escape is for reading only; typed on the command line
// it is stored as four ordinary characters.
std::string from_cp865(std::string_view s) {
  std::string out;
  for (char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    const char* utf8 = nullptr;
    for (const Letter& l : LETTERS) {
      if (l.cp865 == c) utf8 = l.utf8;
    }
    if (utf8 != nullptr) {
      out += utf8;
    } else if (c >= 0x80 || (c < 0x20 && c != '\n')) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out;
}

// A quoted text field, blank-padded to its room as the reader stores it.
template <size_t N>
bool set_text(const std::string& v, char (&field)[N], std::string& error) {
  std::string text;
  if (!to_cp865(v, text, false, error)) return false;
  // N counts the terminating zero too, so a field of 41 bytes would take 40 characters. The length
  // is tested before the memcpy below, which relies on it.
  if (text.size() > N - 1) {
    return fail(error, "'" + v + "' is longer than the field's " + std::to_string(N - 1) + " characters");
  }
  // In the log a quote followed by a comma or a closing brace would look like the end of the
  // quoted text. A quote elsewhere is accepted: 'the "old" bike' passes, 'a", b' does not.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '"' && (text[i + 1] == ',' || text[i + 1] == '}')) {
      return fail(error, "a '\"' before ',' or '}' cannot be kept in a quoted text");
    }
  }
  // The padding goes in first and the text over its start, so nothing of a longer former value
  // remains. show_text trims the blanks off again, which is why a name typed without them compares
  // equal.
  std::memset(field, ' ', N - 1);
  std::memcpy(field, text.data(), text.size());
  field[N - 1] = '\0';
  return true;
}

// A description: lines separated by line ends, at most 20 of 60 characters.
bool set_description(const std::string& v, HeapText& text, int16_t& lines, std::string& error) {
  // The new text is converted and checked completely before text and lines change, so a refused
  // value leaves the old description in place. The two outputs always change together: text holds
  // the lines joined by line ends, lines their number.
  std::string s;
  if (!to_cp865(v, s, true, error)) return false;
  // An empty value removes the description: no heap text and a count of 0, the state
  // show_description shows as empty.
  if (s.empty()) {
    text.reset();
    lines = 0;
    return true;
  }
  // n starts at 1 because the last line has no line end after it. "a\n\nb" counts as three lines,
  // the empty middle one being allowed; "a\n" counts as two.
  int n = 1;
  size_t start = 0;
  for (;;) {
    const size_t nl = s.find('\n', start);
    const size_t len = (nl == std::string::npos ? s.size() : nl) - start;
    if (len > 60) return fail(error, "a description line is longer than 60 characters");
    std::string line = s.substr(start, len);
    // The test for an empty line comes first, since front and back need at least one character.
    if (!line.empty() && (line.front() == ' ' || line.back() == ' ')) {
      return fail(error, "a description line begins or ends with a blank, which the log drops");
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
    ++n;
  }
  if (n > 20) return fail(error, "a description holds at most 20 lines");
  // One byte more than the text is asked for and only the text itself is copied, so the terminator
  // that show_description depends on has to come from new_heap_text.
  text = new_heap_text(s.size() + 1);
  std::memcpy(text.get(), s.data(), s.size());
  lines = static_cast<int16_t>(n);
  return true;
}

std::string show_description(const HeapText& text) {
  return text ? from_cp865(text.get()) : std::string();
}

std::string show_float(float v, const char* format) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, static_cast<double>(v));
  return buf;
}

// Removes the blank padding set_text adds and turns the rest into UTF-8. Lookups by name and by
// rating text compare against this form, the same form the user types.
std::string show_text(const char* field) { return from_cp865(edit_trimmed(field)); }

std::string show_hex(unsigned long v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lx", v);
  return buf;
}

std::string iso_date(const Date& d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

// The setup must be present, since it is dereferenced here to read dates in the log's own format;
// set_time and log_distance_factor need it in the same way.
bool set_date(const Context& c, Date& d, const std::string& v, std::string& error) {
  return edit_parse_date(v, *c.db.setup, d, error);
}

// Seconds as H:MM:SS (or H:MM), with ':' or the log's time separator, or
// as a number of seconds.
bool set_time(const Context& c, float& out, const std::string& v, std::string& error) {
  long long parts[3] = {0, 0, 0};
  int n = 0;
  std::string piece;
  bool ok = !v.empty();
  // The loop runs one position past the last character, so that the end of the text closes the
  // last piece as a separator would. An empty piece, as in "1::5" or "1:30:", fails in parse_long.
  for (size_t i = 0; i <= v.size() && ok; ++i) {
    if (i == v.size() || v[i] == ':' || v[i] == c.db.setup->timeSeparator) {
      // n < 3 is tested first and keeps a fourth piece from being written beyond parts.
      ok = n < 3 && parse_long(piece, parts[n]) && parts[n] >= 0;
      ++n;
      piece.clear();
    } else {
      piece += v[i];
    }
  }
  // The first piece has no limit of 59: alone it is a number of seconds, before a separator it is
  // hours. Only the minutes, and the seconds when there are three pieces, are held to 59.
  if (!ok || (n > 1 && (parts[1] > 59 || (n == 3 && parts[2] > 59)))) {
    return fail(error, "'" + v + "' is no time; expected H:MM:SS or seconds");
  }
  // Two pieces are hours and minutes, not minutes and seconds: "1:30" gives 3600 + 1800 = 5400
  // seconds, "1:02:05" gives 3725, and "90" stays 90.
  const long long seconds = n == 1 ? parts[0] : n == 2 ? parts[0] * 3600 + parts[1] * 60
                                                        : parts[0] * 3600 + parts[1] * 60 + parts[2];
  if (seconds > 999999) return fail(error, v + " is beyond the field; expected at most 277:46:39");
  // The cast is exact, because a float holds every whole number up to 16777216 and the limit above
  // is 999999.
  out = static_cast<float>(seconds);
  return true;
}

// Rounds to whole seconds before splitting, so a fraction carries into the minutes and hours:
// 3599.6 becomes 3600 and shows as 1:00:00, not as 0:59:60. Hours are neither padded nor wrapped
// at 24.
std::string show_hms(float seconds) {
  const long long s = std::llround(static_cast<double>(seconds));
  char buf[40];
  std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  return buf;
}

// --- References to bikes, trails and training types.

template <typename R>
const R* find_by_id(const R* head, long long id) {
  // id is a long long so that a typed number is compared in full: 65537 matches no record, where a
  // cut to sixteen bits would have made it 1.
  for (const R* r = head; r != nullptr; r = r->next) {
    if (r->id == id) return r;
  }
  return nullptr;
}

// Turns a typed name or identifier into the identifier an entry stores. The list is searched by
// name first, so a bike called "2" is chosen for "2" even when another bike has the identifier 2.
// With two records of one name the first in the list is taken.
template <typename R>
bool set_ref(const R* head, const char* noun, const std::string& v, uint16_t& out,
             std::string& error) {
  // Identifier 0 is how an entry says that it refers to nothing. These words are handled before
  // the search, so a record named "none" can be reached only by its identifier.
  if (v.empty() || v == "0" || v == "none") {
    out = 0;
    return true;
  }
  for (const R* r = head; r != nullptr; r = r->next) {
    if (show_text(r->name) == v) {
      out = r->id;
      return true;
    }
  }
  long long id = 0;
  if (parse_long(v, id) && find_by_id(head, id) != nullptr) {
    out = static_cast<uint16_t>(id);
    return true;
  }
  // The search has failed, so the message lists the names that would have worked.
  std::string names;
  for (const R* r = head; r != nullptr; r = r->next) names += (names.empty() ? "" : ", ") + show_text(r->name);
  return fail(error, std::string("there is no ") + noun + " '" + v + "'; expected one of: " +
                         (names.empty() ? "(none)" : names) + ", or its identifier");
}

// An identifier no record has gives an empty text, not an error. The raw number can still be read
// in the bike_id, trail_id and type_id rows.
template <typename R>
std::string show_ref(const R* head, uint16_t id) {
  const R* r = find_by_id(head, id);
  return r != nullptr ? show_text(r->name) : std::string();
}

// --- Ratings: the step's number from 1, or its text.

std::string rating_text(const Database& db, uint16_t index) {
  // The scale may be absent, have no texts, or have fewer texts than steps. All three give an
  // empty text, so callers need no test of their own before asking for a step.
  if (db.rating == nullptr || index >= db.rating->count || !db.rating->texts) return "";
  return show_text(db.rating->texts[index]);
}

bool set_rating(const Context& c, uint16_t& out, const std::string& v, std::string& error) {
  // A scale from low to high includes both ends: 1 to 5 has 5 steps. Without a scale there is one
  // step, so only "1" is accepted and index 0 is stored.
  const int steps = c.db.rating != nullptr ? c.db.rating->high - c.db.rating->low + 1 : 1;
  for (int i = 0; i < steps; ++i) {
    // The empty value is excluded because rating_text returns an empty text for a step that has
    // none, and the two would match. Texts are tried before numbers, so on a scale whose texts are
    // themselves digits the text decides.
    if (!v.empty() && rating_text(c.db, static_cast<uint16_t>(i)) == v) {
      out = static_cast<uint16_t>(i);
      return true;
    }
  }
  long long n = 0;
  if (!parse_long(v, n) || n < 1 || n > steps) {
    return fail(error, "'" + v + "' is no step of the rating scale; expected 1 to " +
                           std::to_string(steps) + " or a step's text");
  }
  // Steps are typed and shown counting from 1 but stored counting from 0: "3" stores 2, and the
  // rating row adds the 1 again.
  out = static_cast<uint16_t>(n - 1);
  return true;
}

// Distances in the log's own unit (the setup's) or in km or miles.
constexpr double MILES_PER_KM = 0.621371192;
// Divides by the number of units in a kilometre, so the record holds kilometres whatever unit was
// typed. Ten miles with "%.2f": 10 / 0.621371192 is printed as 16.09344 and stored as 16.09. Since
// set_float sees the converted number, its limits are kilometres too.
bool set_km(const std::string& v, double factor, const char* format, float& out,
            std::string& error) {
  double d = 0;
  if (!parse_double(v, d)) return fail(error, "'" + v + "' is not a number");
  char buf[64];
  // Nine significant digits are enough for the largest value set_float accepts here with two
  // decimals, 999999.00, which has eight.
  std::snprintf(buf, sizeof buf, "%.9g", d / factor);
  return set_float(buf, format, -99999.0, 999999.0, out, error);
}
// Kilometres have the factor 1.0, so the distance row can divide on input and multiply on output
// without asking for the unit again.
double log_distance_factor(const Context& c) {
  return c.db.setup->distanceUnit != 0 ? MILES_PER_KM : 1.0;
}

// --- The tables.

using E = TrainingEntry;
// Rows are shown in this order. An alias lets a setter answer to the name of a read-only row:
// bike_id on the command line reaches the bike row, while the bike_id row itself only shows the
// stored number. Several rows may share one member: distance_km, distance and miles all write
// e.distance, and time_hms and time_s both write e.time, so the last one given counts. The printf
// formats fix how many decimals a value keeps.
const Field<E> ENTRY_FIELDS[] = {
    {"id", nullptr, nullptr, [](const Context&, const E& e) { return std::to_string(e.id); }},
    {"date", nullptr, [](const Context& c, E& e, const std::string& v, std::string& err) { return set_date(c, e.date, v, err); },
     [](const Context&, const E& e) { return iso_date(e.date); }},
    {"bike", "bike_id", [](const Context& c, E& e, const std::string& v, std::string& err) { return set_ref(c.db.bikeHead, "bike", v, e.refIds[0], err); },
     [](const Context& c, const E& e) { return show_ref(c.db.bikeHead, e.refIds[0]); }},
    {"trail", "trail_id", [](const Context& c, E& e, const std::string& v, std::string& err) { return set_ref(c.db.trailHead, "trail", v, e.refIds[1], err); },
     [](const Context& c, const E& e) { return show_ref(c.db.trailHead, e.refIds[1]); }},
    {"type", "type_id", [](const Context& c, E& e, const std::string& v, std::string& err) { return set_ref(c.db.typeHead, "training type", v, e.refIds[2], err); },
     [](const Context& c, const E& e) { return show_ref(c.db.typeHead, e.refIds[2]); }},
    {"bike_id", nullptr, nullptr, [](const Context&, const E& e) { return std::to_string(e.refIds[0]); }},
    {"trail_id", nullptr, nullptr, [](const Context&, const E& e) { return std::to_string(e.refIds[1]); }},
    {"type_id", nullptr, nullptr, [](const Context&, const E& e) { return std::to_string(e.refIds[2]); }},
    {"rating", "rating_text", [](const Context& c, E& e, const std::string& v, std::string& err) { return set_rating(c, e.ratingIndex, v, err); },
     [](const Context&, const E& e) { return std::to_string(e.ratingIndex + 1); }},
    {"rating_text", nullptr, nullptr, [](const Context& c, const E& e) { return rating_text(c.db, e.ratingIndex); }},
    {"distance_km", "km", [](const Context&, E& e, const std::string& v, std::string& err) { return set_km(v, 1.0, "%.2f", e.distance, err); },
     [](const Context&, const E& e) { return show_float(e.distance, "%.2f"); }},
    {"distance", nullptr, [](const Context& c, E& e, const std::string& v, std::string& err) { return set_km(v, log_distance_factor(c), "%.2f", e.distance, err); },
     [](const Context& c, const E& e) { return show_float(static_cast<float>(e.distance * log_distance_factor(c)), "%.2f"); }},
    {"miles", nullptr, [](const Context&, E& e, const std::string& v, std::string& err) { return set_km(v, MILES_PER_KM, "%.2f", e.distance, err); },
     nullptr},
    {"correction", nullptr, [](const Context&, E& e, const std::string& v, std::string& err) { return set_float(v, "%e", 0.01, 100.0, e.correction, err); },
     [](const Context&, const E& e) { return show_float(e.correction, "%g"); }},
    {"time_hms", "time", [](const Context& c, E& e, const std::string& v, std::string& err) { return set_time(c, e.time, v, err); },
     [](const Context&, const E& e) { return show_hms(e.time); }},
    {"time_s", nullptr, [](const Context&, E& e, const std::string& v, std::string& err) { return set_float(v, "%.0f", 0, 999999, e.time, err); },
     [](const Context&, const E& e) { return show_float(e.time, "%.0f"); }},
    {"odometer_start_km", nullptr, [](const Context&, E& e, const std::string& v, std::string& err) { return set_km(v, 1.0, "%.1f", e.odometer[0], err); },
     [](const Context&, const E& e) { return show_float(e.odometer[0], "%.1f"); }},
    {"odometer_end_km", nullptr, [](const Context&, E& e, const std::string& v, std::string& err) { return set_km(v, 1.0, "%.1f", e.odometer[1], err); },
     [](const Context&, const E& e) { return show_float(e.odometer[1], "%.1f"); }},
    {"value_a", nullptr, [](const Context&, E& e, const std::string& v, std::string& err) { return set_float(v, "%.1f", -99999, 999999, e.valueA, err); },
     [](const Context&, const E& e) { return show_float(e.valueA, "%.1f"); }},
    {"t1", nullptr, [](const Context&, E& e, const std::string& v, std::string& err) { return set_float(v, "%.1f", -9999, 99999, e.pairT[0], err); },
     [](const Context&, const E& e) { return show_float(e.pairT[0], "%.1f"); }},
    {"t2", nullptr, [](const Context&, E& e, const std::string& v, std::string& err) { return set_float(v, "%.1f", -9999, 99999, e.pairT[1], err); },
     [](const Context&, const E& e) { return show_float(e.pairT[1], "%.1f"); }},
    {"z1", nullptr, [](const Context&, E& e, const std::string& v, std::string& err) { return set_int(v, -32768, 32767, e.pairZ[0], err); },
     [](const Context&, const E& e) { return std::to_string(e.pairZ[0]); }},
    {"z2", nullptr, [](const Context&, E& e, const std::string& v, std::string& err) { return set_int(v, -32768, 32767, e.pairZ[1], err); },
     [](const Context&, const E& e) { return std::to_string(e.pairZ[1]); }},
    {"h1", nullptr, [](const Context&, E& e, const std::string& v, std::string& err) { return set_float(v, "%.0f", 0, 999999, e.tripleH[0], err); },
     [](const Context&, const E& e) { return show_float(e.tripleH[0], "%.0f"); }},
    {"h2", nullptr, [](const Context&, E& e, const std::string& v, std::string& err) { return set_float(v, "%.0f", 0, 999999, e.tripleH[1], err); },
     [](const Context&, const E& e) { return show_float(e.tripleH[1], "%.0f"); }},
    {"h3", nullptr, [](const Context&, E& e, const std::string& v, std::string& err) { return set_float(v, "%.0f", 0, 999999, e.tripleH[2], err); },
     [](const Context&, const E& e) { return show_float(e.tripleH[2], "%.0f"); }},
    {"r1", nullptr, [](const Context&, E& e, const std::string& v, std::string& err) { return set_int(v, 0, 65535, e.tripleR.first, err); },
     [](const Context&, const E& e) { return std::to_string(e.tripleR.first); }},
    {"r2", nullptr, [](const Context&, E& e, const std::string& v, std::string& err) { return set_int(v, 0, 65535, e.tripleR.second, err); },
     [](const Context&, const E& e) { return std::to_string(e.tripleR.second); }},
    {"r3", nullptr, [](const Context&, E& e, const std::string& v, std::string& err) { return set_int(v, -32768, 32767, e.tripleR.third, err); },
     [](const Context&, const E& e) { return std::to_string(e.tripleR.third); }},
    {"flags", nullptr, [](const Context&, E& e, const std::string& v, std::string& err) { return set_hex(v, 0xFFFFFFFFull, e.flags, err); },
     [](const Context&, const E& e) { return show_hex(e.flags); }},
    {"description", "note", [](const Context&, E& e, const std::string& v, std::string& err) { return set_description(v, e.description, e.descriptionLines, err); },
     [](const Context&, const E& e) { return show_description(e.description); }},
};

using B = Bike;
// The computer and gears rows only tell whether the bike has such a record, 1 or 0; neither can be
// set from here. The same two-digit limit on flags, 0xFF, holds for trails, types and calendar
// notes, while an entry's flags may use 0xFFFFFFFF.
const Field<B> BIKE_FIELDS[] = {
    {"id", nullptr, nullptr, [](const Context&, const B& b) { return std::to_string(b.id); }},
    {"name", nullptr, [](const Context&, B& b, const std::string& v, std::string& err) { return set_text(v, b.name, err); },
     [](const Context&, const B& b) { return show_text(b.name); }},
    {"description", nullptr, [](const Context&, B& b, const std::string& v, std::string& err) { return set_description(v, b.description, b.descriptionLines, err); },
     [](const Context&, const B& b) { return show_description(b.description); }},
    {"brand", nullptr, [](const Context&, B& b, const std::string& v, std::string& err) { return set_text(v, b.brand, err); },
     [](const Context&, const B& b) { return show_text(b.brand); }},
    {"model", nullptr, [](const Context&, B& b, const std::string& v, std::string& err) { return set_text(v, b.model, err); },
     [](const Context&, const B& b) { return show_text(b.model); }},
    {"serial_number", nullptr, [](const Context&, B& b, const std::string& v, std::string& err) { return set_text(v, b.serialNumber, err); },
     [](const Context&, const B& b) { return show_text(b.serialNumber); }},
    {"attributes", nullptr, [](const Context&, B& b, const std::string& v, std::string& err) { return set_hex(v, 0xFFFFFFFFull, b.attributes, err); },
     [](const Context&, const B& b) { return show_hex(b.attributes); }},
    {"value_s", nullptr, [](const Context&, B& b, const std::string& v, std::string& err) { return set_float(v, "%.2f", -999, 9999, b.valueS, err); },
     [](const Context&, const B& b) { return show_float(b.valueS, "%.2f"); }},
    {"y1", nullptr, [](const Context&, B& b, const std::string& v, std::string& err) { return set_int(v, 0, 65535, b.pairY[0], err); },
     [](const Context&, const B& b) { return std::to_string(b.pairY[0]); }},
    {"y2", nullptr, [](const Context&, B& b, const std::string& v, std::string& err) { return set_int(v, 0, 65535, b.pairY[1], err); },
     [](const Context&, const B& b) { return std::to_string(b.pairY[1]); }},
    {"flags", nullptr, [](const Context&, B& b, const std::string& v, std::string& err) { return set_hex(v, 0xFF, b.flags, err); },
     [](const Context&, const B& b) { return show_hex(b.flags); }},
    {"computer", nullptr, nullptr, [](const Context&, const B& b) { return std::string(b.computer ? "1" : "0"); }},
    {"gears", nullptr, nullptr, [](const Context&, const B& b) { return std::string(b.gears ? "1" : "0"); }},
};

using L = Trail;
// flag_m takes 0 or 1 only, and its getter shows any other stored non-zero value as 1.
const Field<L> TRAIL_FIELDS[] = {
    {"id", nullptr, nullptr, [](const Context&, const L& t) { return std::to_string(t.id); }},
    {"name", nullptr, [](const Context&, L& t, const std::string& v, std::string& err) { return set_text(v, t.name, err); },
     [](const Context&, const L& t) { return show_text(t.name); }},
    {"description", nullptr, [](const Context&, L& t, const std::string& v, std::string& err) { return set_description(v, t.description, t.descriptionLines, err); },
     [](const Context&, const L& t) { return show_description(t.description); }},
    {"text_m", nullptr, [](const Context&, L& t, const std::string& v, std::string& err) { return set_text(v, t.textM, err); },
     [](const Context&, const L& t) { return show_text(t.textM); }},
    {"a1", nullptr, [](const Context&, L& t, const std::string& v, std::string& err) { return set_float(v, "%.3f", -99999, 999999, t.pairA[0], err); },
     [](const Context&, const L& t) { return show_float(t.pairA[0], "%.3f"); }},
    {"a2", nullptr, [](const Context&, L& t, const std::string& v, std::string& err) { return set_float(v, "%.3f", -99999, 999999, t.pairA[1], err); },
     [](const Context&, const L& t) { return show_float(t.pairA[1], "%.3f"); }},
    {"value_a", nullptr, [](const Context&, L& t, const std::string& v, std::string& err) { return set_float(v, "%.3f", -99999, 999999, t.valueA, err); },
     [](const Context&, const L& t) { return show_float(t.valueA, "%.3f"); }},
    {"length_km", "km", [](const Context&, L& t, const std::string& v, std::string& err) { return set_km(v, 1.0, "%.2f", t.length, err); },
     [](const Context&, const L& t) { return show_float(t.length, "%.2f"); }},
    {"value_s", nullptr, [](const Context&, L& t, const std::string& v, std::string& err) { return set_int(v, 0, 65535, t.valueS, err); },
     [](const Context&, const L& t) { return std::to_string(t.valueS); }},
    {"flag_m", nullptr, [](const Context&, L& t, const std::string& v, std::string& err) { return set_int(v, 0, 1, t.flagM, err); },
     [](const Context&, const L& t) { return std::to_string(t.flagM != 0 ? 1 : 0); }},
    {"flags", nullptr, [](const Context&, L& t, const std::string& v, std::string& err) { return set_hex(v, 0xFF, t.flags, err); },
     [](const Context&, const L& t) { return show_hex(t.flags); }},
};

using Y = TrainingType;
// The formats and limits differ within one array: h1 keeps no decimals and goes to 9999, h2 keeps
// one and goes to 999. Change a row's setter and getter format together, or the value shown has
// other decimals than the one stored.
const Field<Y> TYPE_FIELDS[] = {
    {"id", nullptr, nullptr, [](const Context&, const Y& t) { return std::to_string(t.id); }},
    {"name", nullptr, [](const Context&, Y& t, const std::string& v, std::string& err) { return set_text(v, t.name, err); },
     [](const Context&, const Y& t) { return show_text(t.name); }},
    {"description", nullptr, [](const Context&, Y& t, const std::string& v, std::string& err) { return set_description(v, t.description, t.descriptionLines, err); },
     [](const Context&, const Y& t) { return show_description(t.description); }},
    {"v1", nullptr, [](const Context&, Y& t, const std::string& v, std::string& err) { return set_float(v, "%.3f", -1, 9999, t.tripleV[0], err); },
     [](const Context&, const Y& t) { return show_float(t.tripleV[0], "%.3f"); }},
    {"v2", nullptr, [](const Context&, Y& t, const std::string& v, std::string& err) { return set_float(v, "%.3f", -1, 9999, t.tripleV[1], err); },
     [](const Context&, const Y& t) { return show_float(t.tripleV[1], "%.3f"); }},
    {"v3", nullptr, [](const Context&, Y& t, const std::string& v, std::string& err) { return set_float(v, "%.3f", -1, 9999, t.tripleV[2], err); },
     [](const Context&, const Y& t) { return show_float(t.tripleV[2], "%.3f"); }},
    {"h1", nullptr, [](const Context&, Y& t, const std::string& v, std::string& err) { return set_float(v, "%.0f", 0, 9999, t.pairH[0], err); },
     [](const Context&, const Y& t) { return show_float(t.pairH[0], "%.0f"); }},
    {"h2", nullptr, [](const Context&, Y& t, const std::string& v, std::string& err) { return set_float(v, "%.1f", 0, 999, t.pairH[1], err); },
     [](const Context&, const Y& t) { return show_float(t.pairH[1], "%.1f"); }},
    {"z1", nullptr, [](const Context&, Y& t, const std::string& v, std::string& err) { return set_int(v, 0, 65535, t.pairZ[0], err); },
     [](const Context&, const Y& t) { return std::to_string(t.pairZ[0]); }},
    {"z2", nullptr, [](const Context&, Y& t, const std::string& v, std::string& err) { return set_int(v, 0, 65535, t.pairZ[1], err); },
     [](const Context&, const Y& t) { return std::to_string(t.pairZ[1]); }},
    {"flags", nullptr, [](const Context&, Y& t, const std::string& v, std::string& err) { return set_hex(v, 0xFF, t.flags, err); },
     [](const Context&, const Y& t) { return show_hex(t.flags); }},
};

// Goals of types 1, 2 and 4 hold two dates, type 3 two goal weeks
// (YYYY-Www, as date_week counts them).
bool set_week(const std::string& v, int16_t* pair, std::string& error) {
  // rest is there to be left unread: "2024-W05" converts three items and passes, "2024-W05x"
  // converts a fourth and is refused. The letter may be small, and the week may have one digit.
  // Week 53 is accepted for every year, without asking whether that year has one.
  int year = 0;
  int week = 0;
  char w = 0;
  char rest = 0;
  if (std::sscanf(v.c_str(), "%d-%c%d%c", &year, &w, &week, &rest) != 3 || (w != 'W' && w != 'w') ||
      year < 1900 || year > 2099 || week < 1 || week > 53) {
    return fail(error, "'" + v + "' is no week; expected YYYY-Www (week 1 to 53)");
  }
  // Both numbers are written only after all checks, so a refused week leaves the pair as it was.
  pair[0] = static_cast<int16_t>(year);
  pair[1] = static_cast<int16_t>(week);
  return true;
}

std::string show_week(const int16_t* pair) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-W%02d", pair[0], pair[1]);
  return buf;
}

// i picks one of the four references and must be 0 to 3. Unlike set_ref it takes plain numbers
// only and does not look for a record with that identifier.
bool goal_ref(Goal& g, int i, const std::string& v, std::string& error) {
  return set_int(v, 0, 65535, g.refIds[i], error);
}

using G = Goal;
// weekPeriod holds four numbers, start year and week and then end year and week, hence the + 2 for
// end_week. The type decides which period is shown: for type 3 the two date rows come back empty,
// for the others the two week rows do. There is no id row, so asking edit_field_text for one gives
// an empty text.
const Field<G> GOAL_FIELDS[] = {
    {"type", nullptr, [](const Context&, G& g, const std::string& v, std::string& err) { return set_int(v, 1, 4, g.type, err); },
     [](const Context&, const G& g) { return std::to_string(g.type); }},
    {"name", nullptr, [](const Context&, G& g, const std::string& v, std::string& err) { return set_text(v, g.name, err); },
     [](const Context&, const G& g) { return show_text(g.name); }},
    {"target", nullptr, [](const Context&, G& g, const std::string& v, std::string& err) { return set_float(v, "%.1f", 0, 999999, g.target, err); },
     [](const Context&, const G& g) { return show_float(g.target, "%.1f"); }},
    {"ref1", nullptr, [](const Context&, G& g, const std::string& v, std::string& err) { return goal_ref(g, 0, v, err); },
     [](const Context&, const G& g) { return std::to_string(g.refIds[0]); }},
    {"ref2", nullptr, [](const Context&, G& g, const std::string& v, std::string& err) { return goal_ref(g, 1, v, err); },
     [](const Context&, const G& g) { return std::to_string(g.refIds[1]); }},
    {"ref3", nullptr, [](const Context&, G& g, const std::string& v, std::string& err) { return goal_ref(g, 2, v, err); },
     [](const Context&, const G& g) { return std::to_string(g.refIds[2]); }},
    {"ref4", nullptr, [](const Context&, G& g, const std::string& v, std::string& err) { return goal_ref(g, 3, v, err); },
     [](const Context&, const G& g) { return std::to_string(g.refIds[3]); }},
    {"value_c", nullptr, [](const Context&, G& g, const std::string& v, std::string& err) { return set_int(v, -32768, 32767, g.valueC, err); },
     [](const Context&, const G& g) { return std::to_string(g.valueC); }},
    {"start_date", nullptr, [](const Context& c, G& g, const std::string& v, std::string& err) { return set_date(c, g.period.dates.startDate, v, err); },
     [](const Context&, const G& g) { return g.type == 3 ? std::string() : iso_date(g.period.dates.startDate); }},
    {"end_date", nullptr, [](const Context& c, G& g, const std::string& v, std::string& err) { return set_date(c, g.period.dates.endDate, v, err); },
     [](const Context&, const G& g) { return g.type == 3 ? std::string() : iso_date(g.period.dates.endDate); }},
    {"start_week", nullptr, [](const Context&, G& g, const std::string& v, std::string& err) { return set_week(v, g.period.weekPeriod, err); },
     [](const Context&, const G& g) { return g.type == 3 ? show_week(g.period.weekPeriod) : std::string(); }},
    {"end_week", nullptr, [](const Context&, G& g, const std::string& v, std::string& err) { return set_week(v, g.period.weekPeriod + 2, err); },
     [](const Context&, const G& g) { return g.type == 3 ? show_week(g.period.weekPeriod + 2) : std::string(); }},
};

using N = CalendarEntry;
// A note has no identifier, only its day, text and flags. The word note is an alias for setting
// text; the row is shown as text.
const Field<N> CALENDAR_FIELDS[] = {
    {"date", nullptr, [](const Context& c, N& n, const std::string& v, std::string& err) { return set_date(c, n.date, v, err); },
     [](const Context&, const N& n) { return iso_date(n.date); }},
    {"text", "note", [](const Context&, N& n, const std::string& v, std::string& err) { return set_text(v, n.text, err); },
     [](const Context&, const N& n) { return show_text(n.text); }},
    {"flags", nullptr, [](const Context&, N& n, const std::string& v, std::string& err) { return set_hex(v, 0xFF, n.flags, err); },
     [](const Context&, const N& n) { return show_hex(n.flags); }},
};

// Applies the values in the order given, so a field named twice keeps the last value. It stops at
// the first failure, and the values before that one are then already in the record: on false the
// caller must not go on to use the record as if it were unchanged.
template <typename R, size_t K>
bool set_all(const Field<R> (&table)[K], R& r, const Database& db,
             const std::vector<FieldValue>& values, std::string& error) {
  const Context c{db};
  for (const FieldValue& fv : values) {
    const Field<R>* field = nullptr;
    for (const Field<R>& f : table) {
      if (fv.name == f.name || (f.alias != nullptr && fv.name == f.alias)) {
        // A match on a read-only row does not end the search, since a later row might take the
        // same name as its alias. A name found only on read-only rows, such as id, ends in the
        // same error as an unknown one.
        if (f.set != nullptr) {
          field = &f;
          break;
        }
      }
    }
    if (field == nullptr) {
      std::string names;
      for (const Field<R>& f : table) {
        if (f.set != nullptr) names += (names.empty() ? "" : ", ") + std::string(f.name);
      }
      return fail(error, "there is no field '" + fv.name + "' to set; expected one of: " + names);
    }
    std::string why;
    // The setter's reason gets the argument in front of it, as in "rating=9: '9' is no step of the
    // rating scale; ...", so that with several arguments the user sees which one failed.
    if (!field->set(c, r, fv.value, why)) return fail(error, fv.name + "=" + fv.value + ": " + why);
  }
  return true;
}

template <typename R, size_t K>
std::string show_all(const Field<R> (&table)[K], const R& r, const Database& db) {
  const Context c{db};
  std::string out;
  for (const Field<R>& f : table) {
    if (f.get != nullptr) out += std::string(f.name) + "=" + f.get(c, r) + "\n";
  }
  return out;
}

// Looks for the row's own name only, not its alias, and passes over rows without a getter. An
// unknown name therefore gives the same empty text as an empty field, so a mistyped name in a
// caller shows no error.
template <typename R, size_t K>
std::string text_of(const Field<R> (&table)[K], const R& r, const Database& db,
                    std::string_view name) {
  const Context c{db};
  for (const Field<R>& f : table) {
    if (f.get != nullptr && name == f.name) return f.get(c, r);
  }
  return "";
}

template <typename R, size_t K>
std::vector<std::string> names_of(const Field<R> (&table)[K]) {
  std::vector<std::string> names;
  for (const Field<R>& f : table) {
    // The names are those of the rows that can be shown, read-only ones included, in the order
    // show_all prints them. The list in set_all's error message is a different one: the rows that
    // can be set.
    if (f.get != nullptr) names.push_back(f.name);
  }
  return names;
}

// Calls fn with the kind's table and the record cast to its type.
template <typename Fn>
auto with_table(Section kind, Fn&& fn) {
  // The null pointer carries only the record type to the generic callback and is never
  // dereferenced. fn is instantiated once for each table, and since the return type is deduced,
  // all instantiations must return the same type. A new kind needs a case here: without one it
  // falls to the default and its record would be read as a training entry.
  switch (kind) {
    case Section::BIKE:
      return fn(BIKE_FIELDS, static_cast<B*>(nullptr));
    case Section::TRAIL:
      return fn(TRAIL_FIELDS, static_cast<L*>(nullptr));
    case Section::TYPE:
      return fn(TYPE_FIELDS, static_cast<Y*>(nullptr));
    case Section::GOAL:
      return fn(GOAL_FIELDS, static_cast<G*>(nullptr));
    case Section::CALENDAR:
      return fn(CALENDAR_FIELDS, static_cast<N*>(nullptr));
    default:
      return fn(ENTRY_FIELDS, static_cast<E*>(nullptr));
  }
}

}  // namespace

std::string edit_trimmed(const char* text) {
  std::string s(text);
  // The trim works on the characters in place and cannot tell the string its new length, so the
  // next line takes the length from the terminator. Without it the size would still count the old
  // characters and comparisons with == would fail.
  text_trim(s.data(), TRIM_BOTH);
  s.resize(std::strlen(s.c_str()));
  return s;
}

bool edit_kind_of(std::string_view word, Section& kind) {
  struct Word {
    const char* one;
    const char* many;
    Section kind;
  };
  static constexpr Word WORDS[] = {
      {"entry", "entries", Section::ENTRY}, {"bike", "bikes", Section::BIKE},
      {"trail", "trails", Section::TRAIL},  {"type", "types", Section::TYPE},
      {"goal", "goals", Section::GOAL},     {"note", "calendar", Section::CALENDAR},
  };
  // The words must match exactly, small letters included. kind is written only on a match, so
  // after false it still has the caller's value.
  for (const Word& w : WORDS) {
    if (word == w.one || word == w.many) {
      kind = w.kind;
      return true;
    }
  }
  return false;
}

bool edit_field_split(std::string_view arg, FieldValue& out) {
  const size_t eq = arg.find('=');
  // Only the first '=' divides, so "text=a=b" gives the value "a=b". "text=" is accepted with an
  // empty value, which is how a field is cleared; "=x" is refused for want of a name.
  if (eq == std::string_view::npos || eq == 0) return false;
  out.name = std::string(arg.substr(0, eq));
  out.value = std::string(arg.substr(eq + 1));
  return true;
}

// record must really be of the type that belongs to kind: the cast from void* below goes by kind
// alone and nothing checks it. The same holds for edit_fields_show and edit_field_text.
bool edit_fields_set(Section kind, void* record, const Database& db,
                     const std::vector<FieldValue>& values, std::string& error) {
  return with_table(kind, [&](const auto& table, auto* type) {
    using R = std::remove_pointer_t<decltype(type)>;
    return set_all(table, *static_cast<R*>(record), db, values, error);
  });
}

std::string edit_fields_show(Section kind, const void* record, const Database& db) {
  return with_table(kind, [&](const auto& table, auto* type) {
    using R = std::remove_pointer_t<decltype(type)>;
    return show_all(table, *static_cast<const R*>(record), db);
  });
}

std::vector<std::string> edit_field_names(Section kind) {
  return with_table(kind, [&](const auto& table, auto*) { return names_of(table); });
}

std::string edit_field_text(Section kind, const void* record, const Database& db,
                            std::string_view name) {
  return with_table(kind, [&](const auto& table, auto* type) {
    using R = std::remove_pointer_t<decltype(type)>;
    return text_of(table, *static_cast<const R*>(record), db, name);
  });
}

// Tries the fixed form YYYY-MM-DD first and then the format of the log's setup. Both ways end in
// the same checks of year and day, and out is written only when these pass.
bool edit_parse_date(std::string_view text, const SetupData& setup, Date& out,
                     std::string& error) {
  int y = 0;
  int m = 0;
  int d = 0;
  char rest = 0;
  const std::string t(text);
  // The length of 10 makes the zeros obligatory: "1994-05-14" is taken here, while "1994-5-14" has
  // nine characters and goes on to the log's own format.
  bool parsed = std::sscanf(t.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &rest) == 3 && t.size() == 10;
  if (!parsed) {
    // The log's own format: the date whose text in that format is the one given.
    std::string pieces[3];
    int n = 0;
    for (char c : t) {
      // Letters and digits collect in the current piece and any other character starts the next,
      // so "14.05.94" gives 14, 05 and 94. What follows a third separator is not looked at here,
      // but the comparison below uses the full text.
      if (std::isalnum(static_cast<unsigned char>(c))) {
        if (n < 3) pieces[n] += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      } else if (++n > 2) {
        break;
      }
    }
    // No parser for the setup's format is needed: each piece in turn is taken as the year, and
    // every day of that year is printed with date_to_text until one reads as the text given. With
    // a day.month.year format, "14.05.94" fails as 1914 and as 1905, whose printed years differ,
    // and matches in 1994 at month 5, day 14.
    for (int cy = 0; cy < 3 && !parsed; ++cy) {
      long long year = std::atoll(pieces[cy].c_str());
      // Two digits always mean the 1900s: "94" is 1994 and "05" is 1905. A year from 2000 on has
      // to be written with four digits.
      if (pieces[cy].size() == 2) year += 1900;
      for (int mm = 1; mm <= 12 && !parsed; ++mm) {
        for (int dd = 1; dd <= 31 && !parsed; ++dd) {
          // A piece that is empty or a month's name gives 0 in atoll and is passed over here. The
          // check also keeps the year within the int16_t it is cast to below.
          if (year < 1900 || year > 2099) continue;
          // Every month is tried with 31 days, so a day that does not exist can match as well;
          // cal_valid below then refuses it with a message that names the day and month.
          const Date candidate{static_cast<uint8_t>(dd), static_cast<uint8_t>(mm),
                               static_cast<int16_t>(year)};
          char buf[64];
          date_to_text(setup, candidate, buf, sizeof buf);
          std::string shown(buf);
          // Both sides are put in small letters, so a month's name is recognised however it is
          // typed.
          for (char& c : shown) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          std::string given = t;
          for (char& c : given) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          if (shown == given) {
            y = static_cast<int>(year);
            m = mm;
            d = dd;
            parsed = true;
          }
        }
      }
    }
    if (!parsed) {
      char example[64];
      // The example is printed with the same setup, so the message shows the form this log
      // expects.
      date_to_text(setup, Date{14, 5, 1994}, example, sizeof example);
      return fail(error, "'" + t + "' is no date; expected YYYY-MM-DD or the log's form, as " + example);
    }
  }
  if (y < 1900 || y > 2099) return fail(error, "the year " + std::to_string(y) + " is outside 1900-2099");
  // Reached from both forms, this is where a day such as 1995-02-29 is refused. The year has been
  // limited just before, so the casts that build out lose nothing.
  if (!cal_valid(y, static_cast<unsigned>(m), static_cast<unsigned>(d))) {
    return fail(error, "there is no day " + std::to_string(d) + " in month " + std::to_string(m) +
                           " of " + std::to_string(y));
  }
  out = Date{static_cast<uint8_t>(d), static_cast<uint8_t>(m), static_cast<int16_t>(y)};
  return true;
}
