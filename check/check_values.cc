// The check's findings on single values: how a value ended (a lost quote,
// a ')' not followed by a separator, an empty value), whether its numbers
// are whole and fit their fields, and whether a date exists. Each value
// gives at most one finding, at the line of its key.
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "check/check_state.h"
#include "db/section_table.h"
#include "textdb/scanner.h"
#include "textdb/sections.h"
#include "util/calendar.h"

namespace {

constexpr size_t SHOWN_MAX = 40;  // characters of a value shown in a finding
constexpr int YEAR_MIN = 1900;
constexpr int YEAR_MAX = 2099;
constexpr int GOAL_TYPE_WEEKS = 3;  // the goal type whose period is kept by year and week

// White space as the number conversions skip it.
bool blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

enum class Conv { U16, I16, HEX8, HEX32, FLOAT };

std::string hex_byte(unsigned char c) {
  const char* digits = "0123456789abcdef";
  return std::string("\\x") + digits[c >> 4] + digits[c & 15];
}

// The conversions of a value: no format of the reader has more than six.
struct Convs {
  Conv at[8];
  size_t n = 0;
  size_t size() const { return n; }
  Conv operator[](size_t i) const { return at[i]; }
};

// The conversions of a format such as "%hu,%hu,%d".
Convs conversions(const char* format) {
  Convs out;
  for (const char* p = format; *p != '\0' && out.n < 8; ++p) {
    if (*p != '%') continue;
    Conv c = Conv::FLOAT;
    if (p[1] == 'h') c = Conv::U16;
    else if (p[1] == 'd') c = Conv::I16;
    else if (p[1] == 'l') c = Conv::HEX32;
    else if (p[1] == 'x') c = Conv::HEX8;
    out.at[out.n++] = c;
  }
  return out;
}

const char* plain_expectation(Conv c) {
  switch (c) {
    case Conv::U16: return "a whole number from 0 to 65535";
    case Conv::I16: return "a whole number from -32768 to 32767";
    case Conv::HEX8: return "a hexadecimal number from 0 to ff";
    case Conv::HEX32: return "a hexadecimal number up to ffffffff";
    case Conv::FLOAT: return "a decimal number";
  }
  return "";
}

const char* short_name(Conv c) {
  switch (c) {
    case Conv::U16: return "0-65535";
    case Conv::I16: return "whole number";
    case Conv::HEX8:
    case Conv::HEX32: return "hexadecimal";
    case Conv::FLOAT: return "number";
  }
  return "";
}

// The tuples whose values have names of their own.
const char* tuple_names(int slot, char key) {
  const bool entry = slot == section_index(Section::ENTRY);
  const bool goal = slot == section_index(Section::GOAL);
  if (key == 'D' && (entry || slot == section_index(Section::CALENDAR))) return "(year,month,day)";
  if (key == 'D' && goal) return "(year,month,day,year,month,day)";
  if (key == 'P' && goal) return "(year,week,year,week)";
  if (key == 'R' && entry) return "(bike,trail,training type,rating)";
  return nullptr;
}

// What the value's conversions expect; a text of its own only for a tuple
// without names, built in `room`.
std::string_view expectation(const CheckPass& s, const Convs& convs, std::string& room) {
  if (s.valueForm != VALUE_TUPLE) {
    return convs.size() == 1 ? plain_expectation(convs[0]) : "whole numbers separated by ','";
  }
  if (const char* names = tuple_names(s.slot, s.key)) return names;
  room = "(";
  for (size_t i = 0; i < convs.size(); ++i) {
    if (i > 0) room += ',';
    room += short_name(convs[i]);
  }
  room += ')';
  return room;
}

void flag(CheckPass& s, CheckCode code, std::string_view problem, std::string_view expected,
          const FindingPlace* place = nullptr) {
  // The values of a record of another section that this one swallowed are
  // misread by this section's reader: nothing to tell of them.
  if (!(s.ranOn && s.ranIntoOther)) {
    // One text kept from finding to finding: a log can hold one in every entry.
    static std::string text;
    text.clear();
    check_put_shown_value(text, s);
    text += ": ";
    text += problem;
    text += "; expected ";
    text += expected;
    s.add(s.keyLine,
          place != nullptr ? *place : place_at(code, PlaceKind::VALUE, s.key, s.keyColumn), text);
  }
  if (s.key == 'I') s.idFlagged = true;
  s.valueFlagged = true;
}

enum class Fault { NONE, MISSING, NOT_A_NUMBER, RANGE };

bool digit(char c) { return c >= '0' && c <= '9'; }

bool hex_digit(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A float that may be beyond the largest one: strtod tells.
bool float_in_range(const char* start, const char* end) {
  const std::string token(start, end);
  errno = 0;
  const double v = std::strtod(token.c_str(), nullptr);
  return errno != ERANGE && std::fabs(v) <= FLT_MAX;
}

// One number of the conversion at p (blanks before it skipped, as the
// conversion skips them); p is left behind it, or on it when it is none.
Fault one_number(const char*& p, Conv c) {
  while (blank(*p)) ++p;
  const char* start = p;
  const Fault none = *start == '\0' || *start == ',' ? Fault::MISSING : Fault::NOT_A_NUMBER;
  if (c == Conv::FLOAT) {
    const char* q = p;
    if (*q == '+' || *q == '-') ++q;
    int digits = 0;
    for (; digit(*q); ++q) ++digits;
    if (*q == '.') {
      for (++q; digit(*q); ++q) ++digits;
    }
    if (digits == 0) return none;
    bool exponent = false;
    if (*q == 'e' || *q == 'E') {
      const char* e = q + 1;
      if (*e == '+' || *e == '-') ++e;
      if (digit(*e)) {
        while (digit(*e)) ++e;
        q = e;
        exponent = true;
      }
    }
    p = q;
    // Without an exponent only a number of more than 38 digits can exceed
    // the largest float.
    if (!exponent && digits <= FLT_MAX_10_EXP) return Fault::NONE;
    return float_in_range(start, q) ? Fault::NONE : Fault::RANGE;
  }
  const bool hex = c == Conv::HEX8 || c == Conv::HEX32;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (hex && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hex_digit(p[2])) p += 2;
  const char* digits = p;
  unsigned long long v = 0;
  for (; hex ? hex_digit(*p) : digit(*p); ++p) {
    const int d = digit(*p) ? *p - '0' : (*p | 0x20) - 'a' + 10;
    if (v < (1ull << 40)) v = v * (hex ? 16 : 10) + static_cast<unsigned>(d);
  }
  if (p == digits) {
    p = start;
    return none;
  }
  unsigned long long limit = 0;
  switch (c) {
    case Conv::U16: limit = negative ? 0 : 65535; break;
    case Conv::I16: limit = negative ? 32768 : 32767; break;
    case Conv::HEX8: limit = negative ? 0 : 0xFF; break;
    case Conv::HEX32: limit = negative ? 0 : 0xFFFFFFFF; break;
    case Conv::FLOAT: break;
  }
  return v > limit ? Fault::RANGE : Fault::NONE;
}

// A problem's text lives until the next problem is judged: a text of its
// own is built in room kept from value to value, as a log can have such a
// value in every entry.
struct Problem {
  CheckCode code = CheckCode::VALUE_TRAILING;
  std::string_view text;  // empty: none
};

std::string& problem_room() {
  static std::string room;
  return room;
}

Problem built(CheckCode code, std::string text) {
  problem_room() = std::move(text);
  return {code, problem_room()};
}

// "'REST' follows NUMBERS": the text from `rest` on is not the numbers'.
Problem trailing(const char* text, const char* rest) {
  std::string& room = problem_room();
  const std::string_view after(rest);
  room.clear();
  room += '\'';
  room += after;
  room += "' follows ";
  room.append(text, rest);
  return {CheckCode::VALUE_TRAILING, room};
}

// The first problem of a value text against its conversions, or none.
Problem number_problem(const char* text, const Convs& convs) {
  using C = CheckCode;
  const char* p = text;
  while (*p == ' ') ++p;
  if (*p == '\0') return {C::VALUE_EMPTY, "the value is empty"};
  for (size_t i = 0; i < convs.size(); ++i) {
    if (i > 0) {
      if (*p == '\0') {
        return built(C::VALUE_MISSING,
                     std::to_string(i) + " of " + std::to_string(convs.size()) + " values given");
      }
      if (*p != ',') return trailing(text, p);
      ++p;
    }
    const char* before = p;
    switch (one_number(p, convs[i])) {
      case Fault::NONE: break;
      case Fault::MISSING: return {C::VALUE_MISSING, "a value is missing"};
      case Fault::NOT_A_NUMBER:
        return built(C::VALUE_NOT_NUMBER, "'" + std::string(before) + "' is not a number");
      case Fault::RANGE: {
        while (blank(*before)) ++before;
        return built(C::VALUE_RANGE, std::string(before, p) + " is out of range");
      }
    }
  }
  const char* end = p;
  while (*p == ' ') ++p;
  if (*p == ',') {
    return built(C::VALUE_TOO_MANY, "more than " + std::to_string(convs.size()) + " values");
  }
  if (*p != '\0') return trailing(text, end);
  return {};
}

// Whether the text is numbers of the usual shape that surely fit their
// conversions: blanks, then an optional sign and a few digits (a float's
// with a '.' and more digits, a hexadecimal number's without a sign),
// ',' between them, blanks after. Anything else is for number_problem to
// judge.
bool plainly_sound(const char* p, const Convs& convs) {
  for (size_t i = 0; i < convs.n; ++i) {
    if (i > 0 && *p++ != ',') return false;
    while (*p == ' ') ++p;
    const bool negative = *p == '-';
    const bool sign = negative || *p == '+';
    if (sign) ++p;
    const char* digits = p;
    switch (convs.at[i]) {
      case Conv::U16:
      case Conv::I16:
        while (digit(*p)) ++p;
        // Four digits fit either field, with any sign (a negative U16 is
        // judged by number_problem).
        if (p == digits || p - digits > 4 || (convs.at[i] == Conv::U16 && negative)) {
          return false;
        }
        break;
      case Conv::HEX8:
      case Conv::HEX32:
        while (hex_digit(*p)) ++p;
        // Two hexadecimal digits fit 0-ff, eight 0-ffffffff; a sign or an
        // 0x is for number_problem.
        if (sign || p == digits || p - digits > (convs.at[i] == Conv::HEX8 ? 2 : 8) || *p == 'x' ||
            *p == 'X') {
          return false;
        }
        break;
      case Conv::FLOAT: {
        while (digit(*p)) ++p;
        if (*p == '.') {
          ++p;
          while (digit(*p)) ++p;
        }
        const long n = p - digits;
        if (n == 0 || n > 30 || (n == 1 && *digits == '.')) return false;
        break;
      }
    }
  }
  while (*p == ' ') ++p;
  return *p == '\0';
}

// A date's numbers with '-' between them where ',' belongs: "1994-4-2".
bool dashed_date(const char* text) {
  int dashes = 0;
  bool digits = false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (digit(*p)) {
      digits = true;
    } else if (*p == '-' && digits) {
      ++dashes;
      digits = false;
    } else if (*p != ' ') {
      return false;
    }
  }
  return dashes > 0 && digits;
}

// Looks like a ", k=" that begins a further field (with words between, as
// ", and k="), or a '" k=' after a closing quote whose ',' was lost.
bool holds_keys(std::string_view t) {
  bool separated = false;  // a ',', line end or quote came before
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    const char c = t[i];
    if (c == ',' || c == '\0' || c == '"') {
      separated = true;
    } else if (separated && t[i + 1] == '=' && std::isalpha(static_cast<unsigned char>(c)) &&
               i > 0 && (t[i - 1] == ' ' || t[i - 1] == ',' || t[i - 1] == '\0' ||
                         t[i - 1] == '"')) {
      return true;
    }
  }
  return false;
}

// The keys of what look like fields in t: a letter and '=' after a blank,
// a ',', a line end or a quote (not a word that holds an '=').
void note_swallowed_keys(CheckPass& s, std::string_view t) {
  if (s.inComputer) return;
  for (size_t i = 1; i < t.size(); ++i) {
    const char k = t[i - 1];
    const char before = i >= 2 ? t[i - 2] : 'x';  // the value's first letter is its own
    if (t[i] == '=' && std::isalpha(static_cast<unsigned char>(k)) &&
        (before == ' ' || before == ',' || before == '\0' || before == '"')) {
      add_key(s.swallowedKeys, k);
    }
  }
}

// A value that ran into the next record ('{' among what it passed): the
// record may be of another section (the count before it is wrong); else
// what follows is the next record's and tells nothing more, and that
// record is not read as one of its own.
void check_value_ran_on(CheckState& state) {
  CheckPass& s = state.pass;
  if (!s.inRecord || s.slot < 0 || s.inComputer) return;
  if (s.ranOn) {
    // A value of the swallowed record ran into a further one.
    check_swallowed(state, s.keyLine * 4 + 3);
    return;
  }
  // Keys before the value that are not the section's: the record is
  // another section's, read where it is for a count that is wrong.
  const KeySet keys = s.recordKeys | s.swallowedKeys;
  if ((!check_fits(s.slot, s.recordKeys) && check_reclassify(state, s.slot, keys)) ||
      check_unannounced_single(state, s.slot, s.recordKeys)) {
    throw CheckRestart{};
  }
  check_swallowed(state, s.keyLine * 4 + 3);
  s.maybe.unknownKeys.clear();
  s.maybe.line = 0;
  s.ranOn = true;
}

// A value that ran on over its field's end: when a key given before it
// comes again, or one of another section after it ran over a line end, it
// swallowed the next record's start (check_key).
void maybe_swallowed(CheckPass& s, bool crossed) {
  if (!s.inRecord || s.slot < 0 || s.ranOn || s.inComputer || s.maybe.line != 0) return;
  s.maybe.line = s.keyLine;
  s.maybe.brace = false;
  s.maybe.crossed = crossed;
  if (crossed) check_suspect(*check_current, s.keyLine * 4 + 3);
  s.maybe.inComputer = false;
  s.maybe.before = s.recordKeys;
}

// Whether a byte of the word is c.
bool holds_byte(uint64_t word, char c) {
  constexpr uint64_t ONES = 0x0101010101010101ull;
  const uint64_t x = word ^ (ONES * static_cast<unsigned char>(c));
  return ((x - ONES) & ~x & (ONES << 7)) != 0;
}

const char* const MONTH_NAMES[13] = {"",     "January", "February",  "March",   "April",
                                     "May",  "June",    "July",      "August",  "September",
                                     "October", "November", "December"};

}  // namespace

void check_put_shown_value(std::string& out, const CheckPass& s) {
  const auto k = static_cast<unsigned char>(s.key);
  if (k < 0x20 || k >= 0x7F) {
    out += hex_byte(k);
  } else {
    out += s.key;
  }
  out += '=';
  if (s.valueForm == VALUE_QUOTED) out += '"';
  if (s.valueForm == VALUE_TUPLE) out += '(';
  const std::string_view value = s.value_text();
  // The usual value is printable ASCII throughout: it goes in one piece.
  size_t printable = 0;
  while (printable < value.size()) {
    const auto c = static_cast<unsigned char>(value[printable]);
    if (c < 0x20 || c >= 0x7F) break;
    ++printable;
  }
  if (printable == value.size()) {
    out.append(value.substr(0, SHOWN_MAX));
    if (value.size() > SHOWN_MAX) out += "...";
    if (s.valueForm == VALUE_QUOTED) out += '"';
    if (s.valueForm == VALUE_TUPLE) out += ')';
    return;
  }
  const size_t start = out.size();
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (out.size() - start >= SHOWN_MAX) {
      out += "...";
      break;
    }
    if (c == 0) {
      out += "\\n";
    } else if (c < 0x20 || c >= 0x7F) {
      out += hex_byte(c);
    } else {
      out += ch;
    }
  }
  if (s.valueForm == VALUE_QUOTED) out += '"';
  if (s.valueForm == VALUE_TUPLE) out += ')';
}

std::string check_shown_value(const CheckPass& s) {
  std::string shown;
  check_put_shown_value(shown, s);
  return shown;
}

void check_value(int form, const char* text, int stored, ValueEnd how,
                 const std::string& passed) {
  CheckPass& s = check_current->pass;
  if (s.skipping) return;
  // Keys the value swallowed belong to the record all the same: they tell
  // which section it is of.
  const std::string_view value(text, static_cast<size_t>(stored > 0 ? stored : 0));
  bool keys = false;
  bool line_end = false;
  bool close = false;
  bool brace = false;
  // Most values hold none of these: one test a byte finds that.
  static constexpr auto SPECIAL = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : {'=', '\0', ')', '{'}) t[c] = true;
    return t;
  }();
  const auto note = [&](char c) {
    if (!SPECIAL[static_cast<unsigned char>(c)]) return;
    keys = keys || c == '=';
    line_end = line_end || c == '\0';
    close = close || c == ')';
    brace = brace || c == '{';
  };
  // Eight bytes at a time while they hold none of them.
  size_t tested = 0;
  for (; tested + 8 <= value.size(); tested += 8) {
    uint64_t word = 0;
    std::memcpy(&word, value.data() + tested, 8);
    if (holds_byte(word, '=') || holds_byte(word, '\0') || holds_byte(word, ')') ||
        holds_byte(word, '{')) {
      for (size_t k = 0; k < 8; ++k) note(value[tested + k]);
    }
  }
  for (; tested < value.size(); ++tested) note(value[tested]);
  // What the value swallowed up to a '{' is of this record; from there on,
  // of the next one.
  const size_t passed_brace = passed.find('{');
  if (!passed.empty()) note_swallowed_keys(s, std::string_view(passed).substr(0, passed_brace));
  // A text that ended as a value ends holds no fields, whatever '=' it holds.
  if (passed_brace == std::string::npos && keys &&
      (how != ValueEnd::ENDED || line_end || holds_keys(value))) {
    note_swallowed_keys(s, value.substr(0, value.find('{')));
  }
  int skipped = 0;
  for (char c : passed) skipped += c != ' ' && c != '\0' ? 1 : 0;
  s.valueForm = form == VALUE_QUOTED ? VALUE_QUOTED : form == VALUE_TUPLE ? VALUE_TUPLE : VALUE_PLAIN;
  static_assert(CheckPass::VALUE_KEPT == SHOWN_MAX + 1, "one more than is shown tells a cut");
  s.keep_value(value);
  const std::string key(1, s.key);
  if (form == VALUE_QUOTED) {
    if (skipped > 0) {
      flag(s, CheckCode::QUOTE_NOT_OPENED,
           "the text does not begin with '\"', so the reader takes the next quoted text",
           key + "=\"...\"");
    } else if (how == ValueEnd::END_OF_FILE) {
      flag(s, CheckCode::QUOTE_TO_END, "the quoted text runs to the end of the file",
           "a closing '\"'");
    } else if (line_end || (keys && holds_keys(value))) {
      flag(s, CheckCode::QUOTE_RUNS_ON, "the quoted text runs on into what look like further keys",
           "a closing '\"' followed by ',', '}' or the line end");
    } else if (how == ValueEnd::CUT) {
      flag(s, CheckCode::TEXT_TOO_LONG,
           "longer than " + std::to_string(stored) + " characters, the rest is dropped",
           "at most " + std::to_string(stored) + " characters");
    }
  } else if (form == VALUE_TUPLE) {
    if (skipped > 0) {
      flag(s, CheckCode::TUPLE_NOT_OPENED, "no '(' after '=', so the reader takes the next tuple",
           key + "=(...)");
    } else if (how == ValueEnd::END_OF_FILE) {
      flag(s, CheckCode::TUPLE_TO_END, "the tuple runs to the end of the file", "a closing ')'");
    } else if (close) {
      flag(s, CheckCode::TUPLE_RUNS_ON,
           "')' is not followed by ',', '}' or the line end, so the value runs on",
           "',' after ')'");
    } else if (line_end || how == ValueEnd::CUT) {
      flag(s, CheckCode::TUPLE_NOT_CLOSED, "the tuple has no closing ')' on its line", "')'");
    }
  } else if (how != ValueEnd::END_OF_FILE) {
    const char first = value.empty() ? '\0' : value[0];
    if (first == ',' || first == '}' || first == '\0') {
      flag(s, CheckCode::VALUE_EMPTY, "the value is empty (the reader takes what follows it instead)",
           "a value");
    }
  }
  // A '{' in a text that ended as a value ends is the text's own.
  if (passed_brace != std::string::npos ||
      (brace && (how != ValueEnd::ENDED || line_end || (keys && holds_keys(value)) ||
                 (form == VALUE_TUPLE && close)))) {
    check_value_ran_on(*check_current);
  } else if (s.valueFlagged && form != VALUE_PLAIN && how != ValueEnd::END_OF_FILE) {
    maybe_swallowed(s, how == ValueEnd::CUT || line_end || txt_line_of_piece() > s.keyLine);
  }
  if ((s.key == 'P' || s.key == 'D') && s.slot == section_index(Section::GOAL) && !s.inComputer) {
    s.periodShown = check_shown_value(s);
  }
}

namespace {

// The conversions of a format. The reader's formats are constants: their
// conversions are kept by their address, a few at a time.
const Convs& conversions_kept(const char* format) {
  struct Kept {
    const char* format = nullptr;
    Convs convs;
  };
  static Kept kept[64];
  const auto address = reinterpret_cast<uintptr_t>(format);
  Kept& k = kept[(address ^ (address >> 6)) % 64];
  if (k.format != format) {
    k.convs = conversions(format);
    k.format = format;
  }
  return k.convs;
}

}  // namespace

bool check_numbers_sound(const char* text, const char* format) {
  const Convs& convs = conversions_kept(format);
  return plainly_sound(text, convs) || number_problem(text, convs).text.empty();
}

void check_numbers(const char* text, const char* format, int /*converted*/, bool whole) {
  // A text the reader took whole is sound: nothing to judge again.
  if (whole) return;
  CheckPass& s = check_current->pass;
  if (s.quiet > 0 || s.valueFlagged || s.skipping) return;
  const Convs& convs = conversions_kept(format);
  if (plainly_sound(text, convs)) return;
  Problem problem = number_problem(text, convs);
  if (problem.text.empty()) return;
  if (problem.code == CheckCode::VALUE_TRAILING && s.key == 'D' && dashed_date(text)) {
    problem.code = CheckCode::DATE_DASHES;
  }
  std::string room;
  flag(s, problem.code, problem.text, expectation(s, convs, room));
}

void check_goal_refs(const char* text) {
  CheckPass& s = check_current->pass;
  if (s.valueFlagged || s.skipping) return;
  int values = 1;
  for (const char* p = text; *p != '\0'; ++p) values += *p == ',' ? 1 : 0;
  Convs convs;
  for (; convs.n < static_cast<size_t>(std::min(values, GOAL_REF_COUNT)); ++convs.n) convs.at[convs.n] = Conv::U16;
  const Problem problem = number_problem(text, convs);
  static_assert(GOAL_REF_COUNT == 4, "the text below says four");
  if (!problem.text.empty()) {
    flag(s, problem.code, problem.text, "up to four identifiers (0-65535) separated by ','");
  }
}

void check_date(const int* v, int n) {
  CheckPass& s = check_current->pass;
  if (s.valueFlagged || s.skipping || n < 3) return;
  const std::string expected =
      tuple_names(s.slot, s.key) != nullptr ? tuple_names(s.slot, s.key) : "(year,month,day)";
  if (v[0] < YEAR_MIN || v[0] > YEAR_MAX) {
    flag(s, CheckCode::DATE_NONE, "the year " + std::to_string(v[0]) + " is outside 1900-2099",
         expected);
  } else if (v[1] < 1 || v[1] > 12) {
    flag(s, CheckCode::DATE_NONE, "there is no month " + std::to_string(v[1]), expected);
  } else if (v[2] < 1 || v[2] > cal_month_length(v[0], v[1])) {
    flag(s, CheckCode::DATE_NONE,
         "there is no day " + std::to_string(v[2]) + " in " + MONTH_NAMES[v[1]] + " " +
             std::to_string(v[0]),
         expected);
  }
}

// Whether the last tooth count of a gear table that parsed begins right
// after its ',': the reader takes its digits there, 0 when there are none
// (a blank before it, or nothing).
bool last_gear_whole(const char* text) {
  const char* comma = std::strrchr(text, ',');
  return comma != nullptr && digit(comma[1]);
}

void check_gears(const char* text, bool parsed) {
  CheckPass& s = check_current->pass;
  if (s.valueFlagged || s.skipping) return;
  const std::string expected =
      "(front count,rear count,ratio with '.',front teeth...,rear teeth...) with no blanks "
      "in the lists";
  if (parsed) {
    if (!last_gear_whole(text)) {
      flag(s, CheckCode::GEARS_LAST_TOOTH,
           "the last tooth count is not a number right after its ',', so the reader takes 0",
           expected);
    }
    return;
  }
  const char* p = text;
  while (*p == ' ') ++p;
  if (std::strcmp(p, "0") == 0) return;  // written so for a bike without gears
  flag(s, CheckCode::GEARS_UNPARSED, "the gear table does not parse, so the bike gets none",
       expected);
}

void check_goal_kept(int type, const int16_t (&weeks)[4]) {
  CheckPass& s = check_current->pass;
  if (type != GOAL_TYPE_WEEKS || s.skipping) return;
  for (int end = 0; end < 4; end += 2) {
    const int16_t year = weeks[end];
    const int16_t week = weeks[end + 1];
    int month = 0;
    int day = 0;
    if (cal_goal_week_start(week, year, month, day)) continue;
    const bool has53 = cal_goal_week_start(53, year, month, day);
    const std::string y = std::to_string(year);
    const std::string shown = s.periodShown.empty() ? std::string("the goal") : s.periodShown;
    // The period's keys share their room: the last of them given holds it.
    const int line = std::max(s.line_of('P'), s.line_of('D'));
    const char key = s.line_of('P') >= s.line_of('D') && s.recordKeys.test('P') ? 'P' : 'D';
    s.add(line, place_at(CheckCode::GOAL_WEEK, PlaceKind::VALUE, key, 0), shown + ": " + y + " has no week " + std::to_string(week) +
                            ", so the conversion reports exceptions 1 and 3 and writes 1 December; "
                            "expected a week from 1 to " + (has53 ? "53" : "52") + " of " + y);
  }
}

void check_rating_index(int index, int id, int span) {
  CheckPass& s = check_current->pass;
  const FindingPlace place = place_at(CheckCode::RATING_SCALE, PlaceKind::REFERENCE, 'R', s.keyColumn, 3);
  flag(s, CheckCode::RATING_SCALE,
       "rating " + std::to_string(index) + " of training entry " + std::to_string(id) +
           " is outside the rating scale",
       "a rating from 0 to " + std::to_string(span), &place);
}

void check_quiet_begin() { ++check_current->pass.quiet; }

void check_quiet_end() { --check_current->pass.quiet; }
