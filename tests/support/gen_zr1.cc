// The generator of text databases. Every record is drawn from a generator of
// its own, seeded from the run's seed, its section and its number, so the
// values of a record do not depend on the order in which the file lists the
// records nor on odd mode. A list section is made in two passes: the first
// draws only each record's sort key (its name or date, always the first
// draws), the second draws the whole record again in the file's order.
#include "tests/support/gen_zr1.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <numeric>
#include <random>
#include <string_view>
#include <vector>

namespace {

constexpr char LINE_BREAK_CHAR = '\xAD';
constexpr unsigned char EXTRA_LETTERS[6] = {0x91, 0x9B, 0x86, 0x92, 0x9D, 0x8F};
constexpr const char* MONTH_NAMES[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};

// The sources of the records' generators; ORDER_STREAM and ODD_STREAM keep
// the permutations and the odd formatting apart from the values.
enum Stream : uint32_t {
  SETUP_STREAM = 1,
  PERSONAL_STREAM,
  HRM_STREAM,
  BIKE_STREAM,
  TRAIL_STREAM,
  TYPE_STREAM,
  RATING_STREAM,
  ENTRY_STREAM,
  GOAL_STREAM,
  CALENDAR_STREAM,
  ORDER_STREAM = 0x100,
  ODD_STREAM = 0x200,
};

// Draws with plain modular arithmetic: the std distributions give other
// numbers on other libraries.
struct Rng {
  std::mt19937 engine;
};

uint32_t mix(uint32_t seed, uint32_t stream, uint32_t index) {
  uint32_t h =
      seed * 0x9E3779B1u ^ (stream + 0x7F4A7C15u) * 0x85EBCA77u ^ (index + 1u) * 0xC2B2AE3Du;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

Rng rng_for(uint32_t seed, uint32_t stream, uint32_t index) {
  return Rng{std::mt19937(mix(seed, stream, index))};
}

uint32_t below(Rng& r, uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(r.engine() % n); }

// lo to hi, both included.
int range(Rng& r, int lo, int hi) {
  return lo + static_cast<int>(below(r, static_cast<uint32_t>(hi - lo + 1)));
}

bool one_in(Rng& r, uint32_t n) { return below(r, n) == 0; }

float tenths(int k) { return static_cast<float>(k) / 10.0f; }
float hundredths(int k) { return static_cast<float>(k) / 100.0f; }
float thousandths(int k) { return static_cast<float>(k) / 1000.0f; }

[[gnu::format(printf, 1, 2)]] std::string fmt(const char* format, ...) {
  char small[256];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string s;
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    s.assign(small, static_cast<size_t>(n));
  } else if (n >= 0) {
    s.resize(static_cast<size_t>(n));
    std::vsnprintf(s.data(), s.size() + 1, format, again);
  }
  va_end(again);
  return s;
}

// ---- Texts ----

char letter(Rng& r) {
  const int c = range(r, 0, 51);
  return static_cast<char>(c < 26 ? 'a' + c : 'A' + c - 26);
}

// Mostly letters, now and then a digit, another printable character or one
// of the six extra letters; never a blank.
char text_char(Rng& r) {
  const uint32_t pick = below(r, 100);
  if (pick < 3) return static_cast<char>(EXTRA_LETTERS[below(r, 6)]);
  if (pick < 8) return static_cast<char>(range(r, 0x21, 0x7E));
  if (pick < 12) return static_cast<char>(range(r, '0', '9'));
  return letter(r);
}

// Words of such characters, one blank between words: length characters.
std::string words(Rng& r, int length) {
  std::string s;
  s.reserve(static_cast<size_t>(length));
  int left_in_word = range(r, 2, 9);
  while (static_cast<int>(s.size()) < length) {
    if (left_in_word == 0) {
      s += ' ';
      left_in_word = range(r, 2, 9);
    } else {
      s += text_char(r);
      --left_in_word;
    }
  }
  return s;
}

// A quoted text of min_len to max_len characters that a save writes back
// unchanged: no blank at either end, and no '"' that a ',' or '}' follows
// (the reader would end the value there).
std::string quoted_text(Rng& r, int min_len, int max_len) {
  std::string s = words(r, range(r, min_len, max_len));
  if (!s.empty() && s.back() == ' ') s.back() = letter(r);
  for (size_t i = 0; i < s.size(); ++i) {
    const bool last = i + 1 == s.size();
    if (s[i] == '"' && (last || s[i + 1] == ',' || s[i + 1] == '}')) s[i] = '\'';
  }
  return s;
}

// A description line: any characters a block keeps, with now and then one
// that needs an escape.
std::string description_line(Rng& r, int length) {
  std::string s = words(r, length);
  for (char& c : s) {
    if (one_in(r, 50)) c = "{}\\"[below(r, 3)];
  }
  return s;
}

void append_escaped(std::string& s, std::string_view text) {
  for (char c : text) {
    if (c == '{' || c == '}' || c == '\\') s += '\\';
    s += c;
  }
}

// A block of lines as the writer puts it: escapes, and LINE_BREAK and a line
// end between lines.
std::string block(const std::vector<std::string>& lines) {
  std::string s = "d={";
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      s += LINE_BREAK_CHAR;
      s += '\n';
    }
    append_escaped(s, lines[i]);
  }
  s += '}';
  return s;
}

// ---- Dates ----

struct Day {
  int year, month, day;
};

int month_length(int year, int month) {
  static constexpr int LENGTHS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : LENGTHS[month - 1];
}

Day random_day(Rng& r, int first_year, int last_year) {
  Day d{range(r, first_year, last_year), range(r, 1, 12), 1};
  d.day = range(r, 1, month_length(d.year, d.month));
  return d;
}

bool day_before(const Day& a, const Day& b) {
  if (a.year != b.year) return a.year < b.year;
  if (a.month != b.month) return a.month < b.month;
  return a.day < b.day;
}

// Sorts as the lists order dates: year, month, day.
std::string day_key(const Day& d) { return fmt("%05d%02d%02d", d.year, d.month, d.day); }

// ---- Records ----

// One field as the canonical form writes it: what goes before it (a line
// end before a block), the key and value, and the separator after it.
struct Piece {
  std::string lead;
  std::string text;
  std::string trail;
};

struct Record {
  std::vector<Piece> pieces;
  bool fixedOrder = false;   // odd mode keeps the order (the rating's d needs l and h first)
  std::string after = "\n";  // what follows the closing '}'
};

void add(Record& rec, std::string text, const char* trail, const char* lead = "") {
  rec.pieces.push_back(Piece{lead, std::move(text), trail});
}

// The first draws of a list record: its sort key, and the name or date it
// comes from.
struct Key {
  std::string sortKey;
  std::string name;
  int width = 0;  // the name's field
  Day day{};
};

// What the records of one database share.
struct Context {
  GenCounts counts;
  GenDescriptions descriptions;
  int ratingSpan;  // high - low, or -1 without a scale
};

Key name_key(Rng& r, int width, int min_len) {
  Key k;
  k.name = quoted_text(r, min_len, width);
  k.width = width;
  k.sortKey = k.name;
  k.sortKey.resize(static_cast<size_t>(width), ' ');  // names sort blank-padded
  return k;
}

Key date_key(Rng& r) {
  Key k;
  k.day = random_day(r, 1990, 2025);
  k.sortKey = day_key(k.day);
  return k;
}

void add_description(Record& rec, Rng& r, GenDescriptions mode) {
  std::vector<std::string> lines;
  if (mode == GenDescriptions::FULL) {
    for (int i = 0; i < 20; ++i) lines.push_back(description_line(r, 60));
  } else if (mode == GenDescriptions::TYPICAL && one_in(r, 2)) {
    const int n = range(r, 1, 3);
    for (int i = 0; i < n; ++i) lines.push_back(description_line(r, range(r, 0, 40)));
  }
  if (!lines.empty()) add(rec, block(lines), "", "\n");
}

// key="text". A text read from quotes fills its field with blanks, and a
// save trims them, except from a text of blanks only, which stays whole: so
// an empty text is written as a field of blanks.
std::string quoted_field(char key, const std::string& text, int width) {
  const std::string shown = text.empty() ? std::string(static_cast<size_t>(width), ' ') : text;
  return fmt("%c=\"%s\"", key, shown.c_str());
}

Record personal_record(Rng& r) {
  Record rec;
  add(rec, quoted_field('n', quoted_text(r, 1, 40), 40), ", ");
  add(rec, quoted_field('a', quoted_text(r, 0, 40), 40), "\n");
  add(rec, quoted_field('p', quoted_text(r, 0, 20), 20), ", ");
  add(rec, fmt("y=%hu", static_cast<unsigned short>(range(r, 1930, 2005))), ", ");
  add(rec, fmt("s=%d", range(r, 0, 2)), ", ");
  add(rec, fmt("h=%5.1f", tenths(range(r, 1500, 2050))), "");
  return rec;
}

Record hrm_record(Rng& r) {
  Record rec;
  add(rec, quoted_field('n', quoted_text(r, 1, 20), 20), ",  ");
  add(rec, quoted_field('s', quoted_text(r, 0, 20), 20), ", ");
  add(rec, fmt("f=%lx", static_cast<unsigned long>(below(r, 0x20))), ", ");
  add(rec, fmt("l=%d", range(r, 0, 250)), "");
  return rec;
}

struct Scale {
  int low, high;
};

Scale rating_scale(Rng& r) {
  const int low = range(r, -3, 3);
  return Scale{low, low + range(r, 1, 9)};
}

Record rating_record(Rng& r, const Scale& scale) {
  Record rec;
  rec.fixedOrder = true;
  add(rec, fmt("l=%d", scale.low), ", ");
  add(rec, fmt("h=%d", scale.high), "");
  std::vector<std::string> texts;
  for (int i = scale.low; i <= scale.high; ++i) {
    // An empty step reads back as 20 blanks, which a save keeps whole.
    texts.push_back(one_in(r, 20) ? std::string(20, ' ') : quoted_text(r, 1, 20));
  }
  add(rec, block(texts), "", "\n");
  return rec;
}

std::string computer_text(Rng& r) {
  if (one_in(r, 3)) return "C={}";
  const std::string brand = quoted_text(r, 0, 30);
  const std::string model = quoted_text(r, 0, 30);
  const unsigned long options = below(r, 0x100);
  const std::string serial = quoted_field('s', quoted_text(r, 0, 20), 20);
  const float z0 = static_cast<float>(range(r, 100, 999));  // kept only within 99.9-999.9
  const float z1 = hundredths(range(r, 0, 9999));
  return "C={" + quoted_field('b', brand, 30) + ", " + quoted_field('m', model, 30) + "\n" +
         fmt("o=%lx, %s, z=(%4.0f,%6.2f)", options, serial.c_str(), z0, z1) + "}";
}

std::string gears_text(Rng& r) {
  if (one_in(r, 3)) return "G=(0)";
  const int front = range(r, 1, 4);
  const int rear = range(r, 1, 9);
  std::string s = fmt("G=(%hu,%hu,%5.2f,", static_cast<unsigned short>(front),
                      static_cast<unsigned short>(rear), hundredths(range(r, 100, 250)));
  for (int i = 0; i < front; ++i) s += fmt("%hu,", static_cast<unsigned short>(range(r, 22, 56)));
  for (int j = 0; j < rear; ++j) {
    s += fmt(j + 1 < rear ? "%hu," : "%hu", static_cast<unsigned short>(range(r, 11, 34)));
  }
  return s + ")";
}

Record bike_record(Rng& r, const Context& ctx, int index, const Key& key) {
  Record rec;
  add(rec, fmt("I=%hu", static_cast<unsigned short>(index + 1)), ", ");
  add(rec, quoted_field('n', key.name, key.width), ", ");
  add(rec, quoted_field('b', quoted_text(r, 0, 40), 40), ", ");
  add(rec, quoted_field('m', quoted_text(r, 0, 40), 40), ", ");
  add(rec, quoted_field('s', quoted_text(r, 0, 20), 20), "\n");
  add(rec, fmt("S=%5.2f", hundredths(range(r, 0, 9999))), ", ");
  add(rec,
      fmt("y=(%hu,%hu)", static_cast<unsigned short>(range(r, 1980, 2025)),
          static_cast<unsigned short>(below(r, 100))),
      ", ");
  add(rec, fmt("A=%lx", static_cast<unsigned long>(below(r, 0x10))), ", ");
  add(rec, fmt("X=%x", below(r, 0x100)), "");
  add_description(rec, r, ctx.descriptions);
  add(rec, computer_text(r), ", ", "\n");
  add(rec, gears_text(r), "");
  return rec;
}

Record trail_record(Rng& r, const Context& ctx, int index, const Key& key) {
  Record rec;
  add(rec, fmt("I=%hu", static_cast<unsigned short>(index + 1)), ", ");
  add(rec, quoted_field('n', key.name, key.width), ", ");
  add(rec, quoted_field('m', quoted_text(r, 0, 40), 40), ", ");
  add(rec, fmt("A=%9.3f", thousandths(range(r, 0, 9999999))), ", ");
  add(rec,
      fmt("a=(%9.3f,%9.3f)", thousandths(range(r, -999999, 999999)),
          thousandths(range(r, -999999, 999999))),
      ", ");
  const float length = one_in(r, 10) ? -1.0f : hundredths(range(r, 50, 30000));
  add(rec, fmt("l=%7.2f", length), ", ");
  add(rec, fmt("s=%hu", static_cast<unsigned short>(below(r, 1001))), "\n");
  add(rec, fmt("X=%x", below(r, 0x100)), ", ");
  add(rec, fmt("M=%d", range(r, 0, 1)), "");
  add_description(rec, r, ctx.descriptions);
  return rec;
}

Record type_record(Rng& r, const Context& ctx, int index, const Key& key) {
  Record rec;
  add(rec, fmt("I=%hu", static_cast<unsigned short>(index + 1)), ", ");
  add(rec, quoted_field('n', key.name, key.width), ", ");
  float v[3] = {-1.0f, -1.0f, -1.0f};  // what a type without v holds
  if (!one_in(r, 4)) {
    for (float& x : v) x = thousandths(range(r, 0, 99999));
  }
  add(rec, fmt("v=(%7.3f,%7.3f,%7.3f)", v[0], v[1], v[2]), ", ");
  add(rec,
      fmt("z=(%hu,%hu)", static_cast<unsigned short>(below(r, 500)),
          static_cast<unsigned short>(below(r, 500))),
      "\n");
  add(rec, fmt("h=(%4.0f,%5.1f)", static_cast<float>(range(r, 0, 300)), tenths(range(r, 0, 9999))),
      ", ");
  add(rec, fmt("X=%x", below(r, 0x100)), "");
  add_description(rec, r, ctx.descriptions);
  return rec;
}

// The optional middle of an entry: heart rates (written only when the
// second is above 0, so it always is here), correction and flags.
void add_entry_options(Record& rec, Rng& r) {
  if (one_in(r, 2)) {
    const int average = range(r, 90, 170);
    add(rec,
        fmt("h=(%6.0f,%6.0f,%6.0f)", static_cast<float>(range(r, 40, average)),
            static_cast<float>(average), static_cast<float>(range(r, average, 200))),
        ", ");
    add(rec,
        fmt("r=(%hu,%hu,%d)", static_cast<unsigned short>(below(r, 300)),
            static_cast<unsigned short>(below(r, 300)), range(r, -50, 50)),
        ", ");
    add(rec, fmt("z=(%d,%d)", range(r, -100, 100), range(r, -100, 100)), ", ");
  }
  if (one_in(r, 5)) {
    int k = range(r, 900, 1099);
    if (k >= 1000) ++k;  // never 1.0, which is written without c
    add(rec, fmt("c=%e", thousandths(k)), ", ");
  }
  if (one_in(r, 8)) add(rec, fmt("X=%lx", static_cast<unsigned long>(r.engine() | 1u)), ", ");
}

Record entry_record(Rng& r, const Context& ctx, int index, const Key& key) {
  Record rec;
  rec.after = "\n#\n";
  const GenCounts& c = ctx.counts;
  const int rating = ctx.ratingSpan >= 0 ? range(r, 0, ctx.ratingSpan) : range(r, 0, 4);
  add(rec, fmt("I=%03hu", static_cast<unsigned short>(index + 1)), ", ");
  add(rec,
      fmt("D=(%hu,%d,%d)", static_cast<unsigned short>(key.day.year), key.day.month, key.day.day),
      ", ");
  add(rec,
      fmt("R=(%hu,%hu,%hu,%hu)", static_cast<unsigned short>(range(r, 0, c.bikes)),
          static_cast<unsigned short>(range(r, 0, c.trails)),
          static_cast<unsigned short>(range(r, 0, c.types)), static_cast<unsigned short>(rating)),
      ", ");
  add(rec, fmt("t=%6.0f", static_cast<float>(range(r, 300, 30000))), ", ");
  const int distance = range(r, 100, 30000);  // hundredths of a kilometre
  const int start = range(r, 0, 500000);      // tenths
  add(rec, fmt("o=(%6.1f,%6.1f)", tenths(start), tenths(start + distance / 10)), ", ");
  add(rec, fmt("l=%7.2f", hundredths(distance)), "\n");
  add_entry_options(rec, r);
  add(rec, fmt("T=(%5.1f,%5.1f)", tenths(range(r, -150, 350)), tenths(range(r, -150, 350))), ", ");
  add(rec, fmt("A=%7.1f", tenths(range(r, 0, 30000))), "");
  add_description(rec, r, ctx.descriptions);
  return rec;
}

std::string goal_period(Rng& r, int type) {
  if (type == 3) {
    int year1 = range(r, 1990, 2025), week1 = range(r, 1, 52);
    int year2 = range(r, year1, year1 + 1), week2 = range(r, 1, 52);
    if (year2 == year1 && week2 < week1) std::swap(week1, week2);
    return fmt("P=(%d,%d,%d,%d)", year1, week1, year2, week2);
  }
  Day a = random_day(r, 1990, 2025);
  Day b = random_day(r, a.year, a.year + 1);
  if (day_before(b, a)) std::swap(a, b);
  return fmt("D=(%hu,%d,%d,%hu,%d,%d)", static_cast<unsigned short>(a.year), a.month, a.day,
             static_cast<unsigned short>(b.year), b.month, b.day);
}

Record goal_record(Rng& r, const Context&, int, const Key& key) {
  Record rec;
  const int type = range(r, 1, 4);
  add(rec, fmt("T=%d", type), ", ");
  add(rec, quoted_field('n', key.name, key.width), ", ");
  add(rec, fmt("l=%7.1f", tenths(range(r, 0, 200000))), ", ");
  const int used = range(r, 1, 4);
  std::string refs = "r=(";
  for (int i = 0; i < used; ++i) {
    refs += fmt(i + 1 < used ? "%hu," : "%hu)", static_cast<unsigned short>(range(r, 1, 300)));
  }
  add(rec, refs, ", ");
  if (type == 2) add(rec, fmt("c=%d", range(r, -100, 100)), ", ");
  add(rec, goal_period(r, type), "");
  return rec;
}

// A note keeps the blanks that fill it to 40 characters: the writer writes
// calendar texts as they are stored.
Record calendar_record(Rng& r, const Context&, int, const Key& key) {
  Record rec;
  add(rec,
      fmt("D=(%hu,%d,%d)", static_cast<unsigned short>(key.day.year), key.day.month, key.day.day),
      ", ");
  add(rec, fmt("X=%x", below(r, 0x100)), ", ");
  std::string text = quoted_text(r, 0, 40);
  text.resize(40, ' ');
  add(rec, quoted_field('d', text, 40), "");
  return rec;
}

// ---- Output ----

struct Out {
  std::string text;
  bool odd;
  Rng oddRng;  // draws of the odd formatting only
};

// Appends s with every '\n' as CR LF (in odd mode CR LF or LF, by chance).
void emit(Out& out, std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    const size_t nl = s.find('\n', start);
    const size_t end = nl == std::string_view::npos ? s.size() : nl;
    out.text.append(s.substr(start, end - start));
    if (nl == std::string_view::npos) break;
    out.text += (out.odd && one_in(out.oddRng, 2)) ? "\n" : "\r\n";
    start = nl + 1;
  }
}

void emit_canonical(Out& out, const Record& rec) {
  std::string s = "{";
  for (const Piece& p : rec.pieces) s += p.lead + p.text + p.trail;
  s += "}";
  s += rec.after;
  emit(out, s);
}

// Separators the reader takes like ", ": each begins with a comma or a line
// end, because a quoted value or a tuple ends only at one of those (or '}').
constexpr const char* ODD_SEPARATORS[] = {",",     ", ",     ",\n",   "\n",
                                          ",  \t", ", and ", "\n   ", ",\t"};
constexpr const char* ODD_CLOSES[] = {"}", "\n}", ",}", ",\n}"};

template <typename T, size_t N>
const T& pick(Rng& r, const T (&options)[N]) {
  return options[below(r, static_cast<uint32_t>(N))];
}

void emit_odd(Out& out, Record rec) {
  Rng& r = out.oddRng;
  if (!rec.fixedOrder) {
    for (size_t i = rec.pieces.size(); i > 1; --i) {
      std::swap(rec.pieces[i - 1], rec.pieces[below(r, static_cast<uint32_t>(i))]);
    }
  }
  std::string s = one_in(r, 3) ? "  {" : "{";
  if (one_in(r, 3)) s += one_in(r, 2) ? " " : "\n";
  for (size_t i = 0; i < rec.pieces.size(); ++i) {
    if (i > 0) s += pick(r, ODD_SEPARATORS);
    s += rec.pieces[i].text;
  }
  s += pick(r, ODD_CLOSES);
  s += rec.after == "\n" ? (one_in(r, 4) ? "\n\n" : "\n") : (one_in(r, 2) ? "\n" : " # next\n");
  emit(out, s);
}

void emit_record(Out& out, Record rec) {
  if (out.odd) {
    emit_odd(out, std::move(rec));
  } else {
    emit_canonical(out, rec);
  }
}

void emit_comment(Out& out, const char* label) {
  if (!out.odd) {
    emit(out, fmt("#\n# %s data\n#\n", label));
    return;
  }
  switch (below(out.oddRng, 4)) {
    case 0:
      break;
    case 1:
      emit(out, fmt("#\n# %s data\n#\n", label));
      break;
    case 2:
      emit(out, fmt("\n; %s follow here\n", label));
      break;
    default:
      emit(out, fmt("# %s\n\n", label));
      break;
  }
}

// ---- Header ----

struct Setup {
  int dateFormat;
  char dateSeparator;
  int timeFormat;
  char timeSeparator;
  int units[5];
  unsigned long options;
  int revision;
  Day saved;
  int hour, minute, second;
};

Setup draw_setup(Rng& r) {
  Setup s{};
  s.dateFormat = range(r, 0, 9);
  s.dateSeparator = "-/."[below(r, 3)];
  s.timeFormat = range(r, 0, 3);
  s.timeSeparator = ":."[below(r, 2)];
  for (int& u : s.units) u = range(r, 0, 1);
  s.options = one_in(r, 2) ? 0xA1Ful : below(r, 0x1000);
  s.revision = range(r, 1, 999);
  s.saved = random_day(r, 1995, 2030);
  s.hour = range(r, 0, 23);
  s.minute = range(r, 0, 59);
  s.second = range(r, 0, 59);
  return s;
}

// The save's date in the database's date format, as line 1 shows it.
std::string date_text(const Setup& s) {
  const Day& d = s.saved;
  const char* name = MONTH_NAMES[d.month - 1];
  const int yy = d.year - 1900;
  const char sep = s.dateSeparator;
  switch (s.dateFormat) {
    case 2:
      return fmt("%2.2d%c%2.2d%c%4.4d", d.day, sep, d.month, sep, d.year);
    case 3:
      return fmt("%2.2d%c%2.2d%c%2.2d", d.day, sep, d.month, sep, yy);
    case 4:
      return fmt("%2.2d%c%2.2d%c%4.4d", d.month, sep, d.day, sep, d.year);
    case 5:
    case 6:
      return fmt("%s%c%2.2d%c%4.4d", name, sep, d.day, sep, d.year);
    case 7:
      return fmt("%2.2d%c%2.2d%c%2.2d", d.month, sep, d.day, sep, yy);
    case 8:
    case 9:
      return fmt("%s%c%2.2d%c%2.2d", name, sep, d.day, sep, yy);
    default:
      return fmt("%2.2d%c%s%c%4.4d", d.day, sep, name, sep, d.year);
  }
}

// The save's time of day in the database's time format.
std::string time_text(const Setup& s) {
  const char sep = s.timeSeparator;
  const int h12 = s.hour > 12 ? s.hour - 12 : s.hour;
  const char* suffix = s.hour > 12 ? " pm" : " am";
  switch (s.timeFormat) {
    case 1:
      return fmt("%2.2d%c%2.2d%c%2.2d", s.hour, sep, s.minute, sep, s.second);
    case 2:
      return fmt("%2.2d%c%2.2d%s", h12, sep, s.minute, suffix);
    case 3:
      return fmt("%2.2d%c%2.2d", s.hour, sep, s.minute);
    default:
      return fmt("%2.2d%c%2.2d%c%2.2d%s", h12, sep, s.minute, sep, s.second, suffix);
  }
}

// Values joined by blanks; in odd mode by runs of blanks, now and then with
// blanks in front.
std::string header_values(Out& out, const std::vector<std::string>& values) {
  std::string s;
  if (out.odd && one_in(out.oddRng, 3)) s += "  ";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) s += out.odd ? std::string(1 + below(out.oddRng, 3), ' ') : " ";
    s += values[i];
  }
  return s + "\n";
}

std::vector<std::string> numbers(std::initializer_list<int> values) {
  std::vector<std::string> v;
  for (int x : values) v.push_back(fmt("%d", x));
  return v;
}

void emit_header_line(Out& out, const std::string& line) {
  if (out.odd) {
    for (uint32_t n = below(out.oddRng, 3); n > 0; --n) emit(out, "\n");  // skipped by the reader
  }
  emit(out, line);
}

void emit_header(Out& out, const Setup& s, const GenCounts& c) {
  std::string line1 = date_text(s) + " " + time_text(s) + fmt(" rev=%d\n", s.revision);
  if (out.odd && one_in(out.oddRng, 2)) line1 = "saved " + line1;
  emit_header_line(out, line1);
  std::vector<std::string> setup = numbers({s.dateFormat});
  setup.push_back(std::string(1, s.dateSeparator));
  setup.push_back(fmt("%d", s.timeFormat));
  setup.push_back(std::string(1, s.timeSeparator));
  for (int u : s.units) setup.push_back(fmt("%d", u));
  const bool upper = out.odd && one_in(out.oddRng, 2);  // the reader takes either case
  setup.push_back(fmt(upper ? "%lX" : "%lx", s.options));
  emit_header_line(out, header_values(out, setup));
  emit_header_line(out,
                   header_values(out, numbers({c.bikes, c.trails, c.types, c.entries, c.goals})));
  std::vector<std::string> ids;
  for (int n : {c.bikes, c.trails, c.types, c.entries}) {
    ids.push_back(fmt("%hu", static_cast<unsigned short>(n + 1)));  // 65536 wraps to 0
  }
  // The zeros after the values are not read.
  if (!out.odd || one_in(out.oddRng, 2)) ids.insert(ids.end(), {"0", "0", "0"});
  emit_header_line(out, header_values(out, ids));
  std::vector<std::string> presence = numbers({c.rating, c.personal, c.hrm, c.calendar});
  if (!out.odd || one_in(out.oddRng, 2)) presence.insert(presence.end(), {"0", "0"});
  emit_header_line(out, header_values(out, presence));
}

// ---- Sections ----

using KeyDraw = Key (*)(Rng&);
using RecordDraw = Record (*)(Rng&, const Context&, int, const Key&);

Key bike_key(Rng& r) { return name_key(r, 20, 1); }
Key trail_key(Rng& r) { return name_key(r, 40, one_in(r, 20) ? 0 : 1); }
Key type_key(Rng& r) { return name_key(r, 20, one_in(r, 30) ? 0 : 1); }
Key goal_key(Rng& r) { return name_key(r, 12, 1); }

// The record numbers in the file's order.
std::vector<int> file_order(const GenOptions& o, uint32_t stream, int count, KeyDraw draw) {
  std::vector<std::string> keys;
  keys.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    Rng r = rng_for(o.seed, stream, static_cast<uint32_t>(i));
    keys.push_back(draw(r).sortKey);
  }
  std::vector<int> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)];
  });
  if (o.order == GenOrder::REVERSED) std::reverse(order.begin(), order.end());
  if (o.order == GenOrder::SHUFFLED) {
    Rng r = rng_for(o.seed, ORDER_STREAM + stream, 0);
    for (size_t i = order.size(); i > 1; --i) {
      std::swap(order[i - 1], order[below(r, static_cast<uint32_t>(i))]);
    }
  }
  return order;
}

void emit_list(Out& out, const GenOptions& o, const Context& ctx, const char* label,
               uint32_t stream, int count, KeyDraw key_draw, RecordDraw record_draw) {
  if (count <= 0) return;
  emit_comment(out, label);
  for (int i : file_order(o, stream, count, key_draw)) {
    Rng r = rng_for(o.seed, stream, static_cast<uint32_t>(i));
    const Key key = key_draw(r);
    emit_record(out, record_draw(r, ctx, i, key));
  }
}

GenOptions clamped(GenOptions o) {
  o.entries = std::clamp(o.entries, 0, GEN_MAX_ENTRIES);
  o.bikes = std::clamp(o.bikes, 0, GEN_MAX_REFS);
  o.trails = std::clamp(o.trails, 0, GEN_MAX_REFS);
  o.types = std::clamp(o.types, 0, GEN_MAX_REFS);
  o.goals = std::clamp(o.goals, 0, GEN_MAX_NOTES);
  o.calendar = std::clamp(o.calendar, 0, GEN_MAX_NOTES);
  return o;
}

// Rough size of the file, so that the output grows once.
size_t size_estimate(const GenOptions& o) {
  const size_t per_entry = o.descriptions == GenDescriptions::FULL ? 1450 : 200;
  const size_t per_ref = o.descriptions == GenDescriptions::FULL ? 1550 : 250;
  return 1024 + per_entry * static_cast<size_t>(o.entries) +
         per_ref * static_cast<size_t>(o.bikes + o.trails + o.types) +
         120 * static_cast<size_t>(o.goals + o.calendar);
}

}  // namespace

GenCounts gen_counts(const GenOptions& options) {
  const GenOptions o = clamped(options);
  GenCounts c;
  c.bikes = o.bikes;
  c.trails = o.trails;
  c.types = o.types;
  c.entries = o.entries;
  c.goals = o.goals;
  c.calendar = o.calendar;
  c.personal = o.personal;
  c.hrm = o.hrm;
  c.rating = o.rating;
  return c;
}

std::string gen_zr1(const GenOptions& options) {
  const GenOptions o = clamped(options);
  Out out{std::string(), o.odd, rng_for(o.seed, ODD_STREAM, 0)};
  out.text.reserve(size_estimate(o));
  Rng setup_rng = rng_for(o.seed, SETUP_STREAM, 0);
  Rng rating_rng = rng_for(o.seed, RATING_STREAM, 0);
  const Scale scale = rating_scale(rating_rng);
  const Context ctx{gen_counts(o), o.descriptions, o.rating ? scale.high - scale.low : -1};

  emit_header(out, draw_setup(setup_rng), ctx.counts);
  if (o.personal) {
    Rng r = rng_for(o.seed, PERSONAL_STREAM, 0);
    emit_comment(out, "personal");
    emit_record(out, personal_record(r));
  }
  if (o.hrm) {
    Rng r = rng_for(o.seed, HRM_STREAM, 0);
    emit_comment(out, "HRM");
    emit_record(out, hrm_record(r));
  }
  emit_list(out, o, ctx, "Bike", BIKE_STREAM, o.bikes, bike_key, bike_record);
  emit_list(out, o, ctx, "Trail", TRAIL_STREAM, o.trails, trail_key, trail_record);
  emit_list(out, o, ctx, "Training types", TYPE_STREAM, o.types, type_key, type_record);
  if (o.rating) {
    emit_comment(out, "Rating");
    emit_record(out, rating_record(rating_rng, scale));
  }
  emit_list(out, o, ctx, "Training entry", ENTRY_STREAM, o.entries, date_key, entry_record);
  emit_list(out, o, ctx, "Goal", GOAL_STREAM, o.goals, goal_key, goal_record);
  emit_list(out, o, ctx, "Calendar", CALENDAR_STREAM, o.calendar, date_key, calendar_record);
  return std::move(out.text);
}
