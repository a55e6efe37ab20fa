// The check's hooks for records, keys, reports and bytes, and the table of
// all its hooks that a check installs into the reader. A record of one
// section that the reader takes for one of another (a header count that
// does not match) ends the pass: the count is corrected and the log read
// again, so that every later section is checked where it really stands.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>

#include "check/check_state.h"
#include "db/section_table.h"
#include "msg/numbers.h"
#include "textdb/pieces.h"
#include "textdb/scanner.h"
#include "textdb/sections.h"

CheckState* check_current = nullptr;

uint32_t check_column_back(int back) {
  const int at = txt_pieces.pos - back;
  return at >= 0 ? static_cast<uint32_t>(at + 1) : 0;
}

// The reader names sections by the codes of message 311; the check finds
// their rows by the same codes.
static_assert(section_code(Section::PERSONAL) == SECTION_PERSONAL &&
              section_code(Section::HRM) == SECTION_HRM &&
              section_code(Section::BIKE) == SECTION_BIKE &&
              section_code(Section::TRAIL) == SECTION_TRAIL &&
              section_code(Section::TYPE) == SECTION_TYPE &&
              section_code(Section::RATING) == SECTION_RATING &&
              section_code(Section::ENTRY) == SECTION_ENTRY &&
              section_code(Section::GOAL) == SECTION_GOAL &&
              section_code(Section::CALENDAR) == SECTION_CALENDAR &&
              COMPUTER_SECTION_CODE == SECTION_COMPUTER);

namespace {

constexpr size_t BYTES_PER_LINE = 4;  // distinct dropped bytes noted per line
constexpr int SKIP_SIZE = 256;

std::string spaced(const char* keys) {
  std::string out;
  for (const char* k = keys; *k != '\0'; ++k) {
    if (!out.empty()) out += ' ';
    out += *k;
  }
  return out;
}

std::string shown_key(char key) {
  const auto k = static_cast<unsigned char>(key);
  if (k >= 0x20 && k < 0x7F) return std::string("'") + key + "'";
  const char* digits = "0123456789abcdef";
  return std::string("byte 0x") + digits[k >> 4] + digits[k & 15];
}

}  // namespace

bool check_fits(int slot, const KeySet& keys) {
  static const auto masks = [] {
    std::array<KeySet, SECTION_TOTAL> m;
    for (int t = 0; t < SECTION_TOTAL; ++t) {
      for (const char* k = SECTIONS[t].keys; *k != '\0'; ++k) add_key(m[t], *k);
    }
    return m;
  }();
  return (keys & ~masks[slot]).none();
}

namespace {

// The section the slot reads while its records are begun: the first one
// that has begun fewer records than it is to read.
int section_being_read(const CheckPass& s) {
  for (int t = 0; t < SECTION_TOTAL; ++t) {
    if (s.begun[t] < s.effective[t]) return t;
  }
  return -1;
}

// The entry of the line in a list kept in the order of lines, made when
// it has none. The reader goes forward, so the entry is almost always the
// last one or a new one after it.
template <typename T>
T& line_entry(std::vector<T>& list, int line, bool& made) {
  made = list.empty() || list.back().line < line;
  if (made) return list.emplace_back(T{line, {}, {}});
  if (list.back().line == line) return list.back();
  const auto at = std::lower_bound(list.begin(), list.end(), line,
                                   [](const T& e, int l) { return e.line < l; });
  made = at == list.end() || at->line != line;
  return made ? *list.insert(at, T{line, {}, {}}) : *at;
}

void note_byte(std::vector<LineBytes>& bytes, int line, int byte) {
  bool made = false;
  LineBytes& b = line_entry(bytes, line, made);
  const char c = static_cast<char>(byte);
  static_assert(sizeof b.bytes == BYTES_PER_LINE);
  if (b.n < BYTES_PER_LINE && std::memchr(b.bytes, c, b.n) == nullptr) b.bytes[b.n++] = c;
}

const char* const HEADER_EXPECTED[6] = {
    "",
    "a first line holding rev= and the revision",
    ("the ten setup values: date format, date separator, time format, time separator, "
     "five unit numbers and the options in hexadecimal"),
    "five counts: bikes, trails, training types, training entries, goals",
    "four next identifiers: bike, trail, training type, training entry",
    "the rating, personal and heart-rate monitor presence (1 or 0) and the calendar count"};

// Why the reader drops a record of the section.
std::string dropped_reason(Section section) {
  switch (section) {
    case Section::BIKE:
      return "it has no identifier or no name; expected a nonzero I= and an n=";
    case Section::GOAL: {
      const std::string top = std::to_string(MAX_GOAL_TYPE);
      return "its type is not 1-" + top + " or it has no name; expected T= from 1 to " + top +
             " and an n=";
    }
    default:
      return "it has no identifier; expected a nonzero I=";
  }
}

// The record the reader has just ended and dropped (message 117 or 120).
std::string dropped_text(int slot) {
  const Section section = slot >= 0 ? SECTIONS[slot].section : Section::ENTRY;
  return std::string("the ") + section_info(section).noun +
         " record is dropped: " + dropped_reason(section);
}

CheckCode dropped_code(int slot) {
  const Section section = slot >= 0 ? SECTIONS[slot].section : Section::ENTRY;
  if (section == Section::BIKE) return CheckCode::BIKE_DROPPED;
  if (section == Section::GOAL) return CheckCode::GOAL_DROPPED;
  return CheckCode::RECORD_DROPPED;
}

// A record told at a line: at its '{' when that is the line it begins on.
FindingPlace record_place(const CheckPass& s, CheckCode code, int line) {
  if (line != s.recordLine) return place_line(code);
  return place_at(code, PlaceKind::BRACE, '{', s.recordColumn);
}

}  // namespace

int check_slot_of(int section) {
  const SectionInfo* info = section_of_code(section);
  return info != nullptr ? section_index(info->section) : -1;
}

namespace {

// The record is the first of a section after this one: this one holds
// fewer records than announced (none more for a single record).
bool fewer(CheckState& s, int slot) {
  const int exact = check_slot_is_list(slot) ? s.pass.begun[slot] - 1 : 0;
  if (exact == s.pass.effective[slot]) return false;
  s.across.override[slot] = exact;
  return true;
}

// The record belongs to section t before this one: t holds more records than
// announced (or is there though not announced).
bool more(CheckState& s, int t) {
  const int open = check_slot_is_list(t) ? COUNT_OPEN : 1;
  if (s.pass.effective[t] == open) return false;
  s.across.override[t] = open;
  return true;
}

}  // namespace

// The likeliest first: the next section read, the one read before, then the
// sections not announced nearest to this one, then any later one.
bool check_reclassify(CheckState& s, int slot, const KeySet& keys) {
  if (!s.pass.restartAllowed) return false;
  // Records swallowed so far shift what follows: read again with them
  // allowed for before judging any count.
  if (check_suspect_first(s)) return true;
  const int here = slot >= 0 ? slot : SECTION_TOTAL;
  for (int t = here + 1; t < SECTION_TOTAL; ++t) {
    if (s.pass.effective[t] > 0) {
      if (check_fits(t, keys) && fewer(s, slot)) return true;
      break;
    }
  }
  for (int t = here - 1; t >= 0; --t) {
    if (s.pass.effective[t] > 0) {
      if (check_slot_is_list(t) && check_fits(t, keys) && more(s, t)) return true;
      break;
    }
  }
  for (int d = 1; d < SECTION_TOTAL; ++d) {
    const int before = here - d;
    const int after = here + d;
    if (before >= 0 && s.pass.effective[before] == 0 && check_fits(before, keys) &&
        more(s, before)) {
      return true;
    }
    if (slot >= 0 && after < SECTION_TOTAL && s.pass.effective[after] == 0 &&
        check_fits(after, keys) && fewer(s, slot)) {
      return true;
    }
  }
  for (int t = here + 1; slot >= 0 && t < SECTION_TOTAL; ++t) {
    if (check_fits(t, keys) && fewer(s, slot)) return true;
  }
  return false;
}

namespace {

// A record met while a section is read to find its count, which fits the
// next section read: the section ends before it.
bool open_count_ends(CheckState& s, int slot, const KeySet& keys) {
  if (!s.pass.restartAllowed) return false;
  if (check_suspect_first(s)) return true;
  for (int t = slot + 1; t < SECTION_TOTAL; ++t) {
    if (s.pass.effective[t] > 0) return check_fits(t, keys) && fewer(s, slot);
  }
  return false;
}

}  // namespace

bool check_unannounced_single(CheckState& s, int slot, const KeySet& keys) {
  if (!s.pass.restartAllowed || s.pass.begun[slot] != 1 ||
      SECTIONS[slot].idKind == IdKind::NONE || keys.test('I')) {
    return false;
  }
  for (int t = slot - 1; t >= 0 && s.pass.effective[t] == 0; --t) {
    if (!check_slot_is_list(t) && check_fits(t, keys)) return more(s, t);
  }
  return false;
}

void check_skip_value(FILE* f) {
  CheckPass& s = check_current->pass;
  s.skipping = true;
  char ch = 0;
  do {
    if (txt_getc(f, &ch) != 1) break;
  } while (ch == ' ');
  if (ch != ' ') txt_ungetc(ch);
  char buf[SKIP_SIZE];
  if (ch == '"') {
    txt_read_value(f, buf, SKIP_SIZE, VALUE_QUOTED);
  } else if (ch == '(') {
    txt_read_value(f, buf, SKIP_SIZE, VALUE_TUPLE);
  } else if (ch == '{') {
    BlockText block;
    txt_read_block(f, block, 1, 0, BLOCK_JOINED);
  } else {
    txt_read_value(f, buf, SKIP_SIZE, VALUE_PLAIN);
  }
  s.skipping = false;
}

namespace {

bool check_report(int number, MsgArgs args) {
  CheckState& state = *check_current;
  CheckPass& s = state.pass;
  const auto arg = [&](size_t i) { return args.size() > i ? args.begin()[i] : MsgArg(0); };
  const auto line = [&](size_t i) { return static_cast<int>(arg(i).number); };
  switch (number) {
    case MSG_HEADER: {
      const int step = line(0);
      s.add(line(1), place_line(CheckCode::HEADER_UNREADABLE),
            "header line " + std::to_string(step) + " cannot be read; expected " +
                         HEADER_EXPECTED[step >= 1 && step <= 5 ? step : 0]);
      return true;
    }
    case MSG_RATING_BLOCK:
      // A record of another section read as the rating (one announced
      // that is not there): the load ends here unless the count is put
      // right.
      if (s.slot >= 0 && !check_fits(s.slot, s.recordKeys) &&
          check_reclassify(state, s.slot, s.recordKeys | s.swallowedKeys)) {
        throw CheckRestart{};
      }
      s.add(line(0), place_line(CheckCode::RATING_ORDER),
            "the rating record has its d= before both l= and h=, or h= below l=; "
            "expected l= and h= (h not below l) before d=");
      return true;
    case MSG_RECORD_DROPPED:
    case MSG_LOG_DROPPED:
      // Told right after the record's end: the slot is still the record's.
      s.add(line(1), record_place(s, dropped_code(s.slot), line(1)), dropped_text(s.slot));
      return true;
    case MSG_NOTE_DROPPED:
      s.add(line(0), record_place(s, CheckCode::NOTE_DROPPED, line(0)),
            "the calendar note record is dropped: it has neither a date nor a text; "
            "expected D= or d=");
      return true;
    case MSG_NO_RECORD: {
      if (s.inRecord) return true;  // a bike computer cut off: the record's end says it
      if (check_suspect_first(state)) throw CheckRestart{};
      const int slot = section_being_read(s);
      if (slot >= 0 && s.restartAllowed) {
        state.across.override[slot] = check_slot_is_list(slot) ? s.begun[slot] : 0;
        throw CheckRestart{};
      }
      s.add(line(0), place_line(CheckCode::FILE_ENDS),
            std::string("the file ends where a ") + (slot >= 0 ? SECTIONS[slot].noun : "further") +
                " record should begin; expected " + "header counts that match the records");
      return true;
    }
    default:
      return false;  // not about the log's text
  }
}

void check_header_line(int step) {
  if (step >= 1 && step <= 5) check_current->pass.headerLine[step] = txt_line_of_piece();
}

// A list is there with a count above 0, a single record with a presence
// value other than 0.
int records_announced(int slot, int value) {
  if (check_slot_is_list(slot)) return value > 0 ? value : 0;
  return value != 0 ? 1 : 0;
}

void check_section_counts(SectionCounts& counts) {
  CheckState& s = *check_current;
  for (int slot = 0; slot < SECTION_TOTAL; ++slot) {
    int& value = counts[slot];
    s.pass.headerCount[slot] = records_announced(slot, value);
    // A corrected count is what the reader met; the header's counts the
    // swallowed records too.
    if (s.across.override[slot] >= 0) {
      value = s.across.override[slot];
    } else if (s.across.swallowed[slot] != 0 && check_slot_is_list(slot)) {
      value = std::max(0, value - s.across.swallowed[slot]);
    } else if (s.across.swallowed[slot] > 0) {
      value = 0;
    }
    s.pass.effective[slot] = records_announced(slot, value);
  }
}

void check_record_begin(int section) {
  CheckPass& s = check_current->pass;
  s.slot = check_slot_of(section);
  if (s.slot >= 0) ++s.begun[s.slot];
  s.inRecord = true;
  s.endOfFileInRecord = false;
  s.ranOn = false;
  s.ranIntoOther = false;
  s.unknownKeys.clear();
  s.recordLine = txt_line_of_piece();
  s.recordColumn = check_column_back(1);
  s.periodShown.clear();
  s.recordKeys.reset();
  s.swallowedKeys.reset();
  s.maybe.line = 0;
  if (s.recordInBlock) {
    // A description read as a record: what it holds tells nothing.
    s.recordInBlock = false;
    s.afterBlockRecord = true;
    s.ranOn = true;
    s.ranIntoOther = true;
  }
}

constexpr const char* STRAY_BRACE =
    " stands among the fields, and the reader passes over it; expected no '{' between the "
    "fields of a record";

// What follows a MaybeSwallowed is the record's own after all: a '{' among
// its fields is a stray one, and the unknown keys after it are told.
void maybe_was_not(CheckPass& s) {
  if (s.maybe.line == 0) return;
  if (s.maybe.brace) {
    s.add(s.maybe.line, place_at(CheckCode::BRACE_STRAY, PlaceKind::BRACE, '{', s.maybe.column),
          std::string("a '{' inside the ") +
                            (s.maybe.inComputer ? "bike computer (C=)" : "record") +
                            " begun at line " +
                            std::to_string(s.maybe.inComputer ? s.computerLine : s.recordLine) +
                            STRAY_BRACE);
  }
  s.unknownKeys.append(s.maybe.unknownKeys);
  s.maybe.unknownKeys.clear();
  s.maybe.line = 0;
}

void check_record_end(bool kept, uint16_t id) {
  CheckState& state = *check_current;
  CheckPass& s = state.pass;
  if (s.inComputer) s.inComputer = false;  // cut off by the end of the file
  maybe_was_not(s);
  // A record whose keys, those its values swallowed among them, belong to
  // another section: the header's count of one of them is wrong. Read with
  // a count too low to be sure of (the count is being found), a record
  // that is one of the next section's is taken for one.
  const KeySet keys = s.recordKeys | s.swallowedKeys;
  if (s.slot >= 0 && !s.ranOn) {
    const bool fits = check_fits(s.slot, keys);
    if ((!fits && check_reclassify(state, s.slot, keys)) ||
        (fits && state.across.override[s.slot] == COUNT_OPEN &&
         open_count_ends(state, s.slot, keys)) ||
        (fits && s.begun[s.slot] == 1 && check_unannounced_single(state, s.slot, keys))) {
      throw CheckRestart{};
    }
  }
  s.findings.append(s.unknownKeys);
  s.unknownKeys.clear();
  if (s.endOfFileInRecord && s.slot >= 0) {
    s.add(s.recordLine, record_place(s, CheckCode::RECORD_OPEN, s.recordLine),
          std::string("the ") + SECTIONS[s.slot].noun +
                            " record begun here is not closed before the end of the file; "
                            "expected '}'");
  }
  // Entries are noted with their references (check_entry_refs).
  if (kept && s.slot >= 0 && SECTIONS[s.slot].idKind == IdKind::REFERENCED) {
    s.ids[s.slot].push_back({id, s.line_of('I')});
  }
  s.inRecord = false;
}

void check_entry_refs(uint16_t id, const uint16_t (&refIds)[3]) {
  CheckPass& s = check_current->pass;
  s.entries.push_back({id, {refIds[0], refIds[1], refIds[2]}, s.line_of('I'), s.line_of('R')});
}

// A key that the slot's records do not take and another section's do.
bool of_another_section(int slot, char key) {
  if (slot < 0 || std::strchr(SECTIONS[slot].keys, key) != nullptr) return false;
  for (const SectionInfo& info : SECTIONS) {
    if (std::strchr(info.keys, key) != nullptr) return true;
  }
  return false;
}

// A key of the record (or of its computer) given again, or any key after a
// MaybeSwallowed. Apart from check_key, which runs for every key.
[[gnu::noinline]] void key_again(CheckState& state, char key, bool computer, bool again) {
  CheckPass& s = state.pass;
  const auto k = static_cast<unsigned char>(key);
  if (s.maybe.line != 0) {
    // A key given again after a '{' or a value that ran on: from there on
    // the keys are the next record's.
    if (s.maybe.inComputer == computer &&
        (s.maybe.before[k] || (s.maybe.crossed && of_another_section(s.slot, key)))) {
      check_swallow_confirmed(state);
    }
  } else if (again && !s.ranOn && s.slot >= 0 &&
             std::strchr(computer ? COMPUTER_KEYS : SECTIONS[s.slot].keys, key) != nullptr) {
    // An unknown key is told as such each time.
    const int first = (computer ? s.computerKeyFirstLine : s.keyFirstLine)[k];
    s.add(s.keyLine, place_at(CheckCode::KEY_AGAIN, PlaceKind::KEY, key, s.keyColumn),
          "key " + shown_key(key) + " is given again in this " +
                         (computer ? std::string("bike computer") : std::string("record")) +
                         " (first at line " + std::to_string(first) +
                         "), and the reader keeps only the last value; expected each key once");
  }
}

// txt_line_of_piece() where it is taken for every key: inline.
int line_here() { return txt_pieces.lineNumber + (txt_pieces.lineOpen ? 1 : 0); }

void check_key(char key, int result) {
  CheckPass& s = check_current->pass;
  if (result < 0) {
    if (s.inRecord) s.endOfFileInRecord = true;
    return;
  }
  if (key == 0 || s.skipping) return;
  s.key = key;
  s.keyLine = line_here();
  s.keyColumn = check_column_back(2);
  s.valueForm = VALUE_PLAIN;
  s.valueSize = 0;
  s.valueFlagged = false;
  const bool computer = s.inComputer;
  KeySet& keys = computer ? s.computerKeys : s.recordKeys;
  const auto k = static_cast<unsigned char>(key);
  const bool again = keys[k];
  if (!again) {
    (computer ? s.computerKeyFirstLine : s.keyFirstLine)[k] = s.keyLine;
    keys[k] = true;
  }
  // Last, so that the call ends the hook.
  if (again || s.maybe.line != 0) key_again(*check_current, key, computer, again);
}

}  // namespace

void check_swallowed(CheckState& state, int at, int records) {
  CheckPass& s = state.pass;
  if (s.inRecord && s.afterBlockRecord) return;  // braces of a description read as a record
  const int t = section_being_read(s);
  if (s.inRecord) s.ranIntoOther = s.ranIntoOther || t != s.slot;
  // The counts from here on are read as the swallowed records make them,
  // which need not be what the header holds: they are not judged.
  const int from = s.inRecord && s.slot >= 0 ? s.slot : t;
  if (from >= 0) s.lostBrace[from] = true;
  if (t < 0 || state.across.swallowedAt.count(at) != 0 || !s.restartAllowed) return;
  state.across.swallowedAt.insert(at);
  state.across.swallowed[t] += records;
  s.newSwallow = true;
}

void check_suspect(CheckState& state, int at) {
  CheckPass& s = state.pass;
  const int t = section_being_read(s);
  if (s.restartAllowed && t >= 0 && state.across.swallowedAt.count(at) == 0) {
    s.suspects.push_back({static_cast<uint16_t>(t), at});
  }
}

bool check_suspect_first(CheckState& state) {
  CheckPass& s = state.pass;
  if (!s.restartAllowed) return false;
  if (s.newSwallow) return true;
  for (const IdLine& suspect : s.suspects) {
    if (state.across.swallowedAt.count(suspect.line) != 0) continue;
    // Counted against the section being read when the value ran on: the
    // one its next record belongs to.
    state.across.swallowedAt.insert(suspect.line);
    ++state.across.swallowed[suspect.id];
    s.newSwallow = true;
    return true;
  }
  return false;
}

void check_swallow_confirmed(CheckState& state) {
  CheckPass& s = state.pass;
  if (s.maybe.brace) {
    s.add(s.maybe.line, place_at(CheckCode::BRACE_RUN_INTO, PlaceKind::BRACE, '{', s.maybe.column),
          std::string("the ") +
                            (s.maybe.inComputer ? "bike computer (C=)" : "record") +
                            " begun at line " +
                            std::to_string(s.maybe.inComputer ? s.computerLine : s.recordLine) +
                            " runs into this '{'; expected '}' to close it first");
  }
  // Places of different kinds of finding never meet: a brace at 4n+1, a
  // value at 4n+3 (a lost '{' at 4n+2).
  check_swallowed(state, s.maybe.line * 4 + (s.maybe.brace ? 1 : 3));
  s.maybe.unknownKeys.clear();
  s.maybe.line = 0;
  s.ranOn = true;
}

namespace {

bool junk_char(char c) { return (c >= '0' && c <= '9') || c == '"' || c == '(' || c == ')'; }

bool separator(char c) { return c == ',' || c == ' ' || c == '\0' || c == '{'; }

// The gap without the separators around it, line ends as blanks, shortened.
std::string gap_shown(const std::string& gap) {
  size_t from = 0;
  size_t to = gap.size();
  while (from < to && separator(gap[from])) ++from;
  while (to > from && separator(gap[to - 1])) --to;
  std::string out;
  for (size_t i = from; i < to && out.size() < 40; ++i) out += gap[i] == '\0' ? ' ' : gap[i];
  return out;
}

bool plain_number(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == ' ')) return false;
  }
  return true;
}

// What the reader passed over before a key (or a record's '}'), judged:
// separators, blanks and words are nothing, but digits, quotes or
// parentheses are a value the reader does not take.
void judge_gap(CheckState& state, int junk_line, uint32_t junk_column) {
  CheckPass& s = state.pass;
  const std::string& gap = s.gap;
  const bool goal = s.slot == section_index(Section::GOAL);
  if (!gap.empty() && gap[0] >= '0' && gap[0] <= '9' && s.keyLine > 0 &&
      s.valueForm == VALUE_PLAIN && plain_number(s.value_text())) {
    // Right behind a plain number's ',': the rest of the number.
    size_t n = 0;
    while (n < gap.size() && !separator(gap[n])) ++n;
    const std::string rest = gap.substr(0, n);
    if (goal && s.key == 'r' && rest.find(')') != std::string::npos) {
      s.add(s.keyLine, place_at(CheckCode::LIST_NOT_OPENED, PlaceKind::VALUE, s.key, s.keyColumn),
            check_shown_value(s) + "," + rest + ": no '(' before the list, so the reader takes " +
                           std::string(s.value_text()) + " alone; expected " + std::string(1, s.key) + "=(...)");
    } else {
      s.add(s.keyLine, place_at(CheckCode::DECIMAL_COMMA, PlaceKind::DECIMAL, s.key, s.keyColumn),
            check_shown_value(s) + "," + rest +
                           ": a decimal comma, so the reader takes " + std::string(s.value_text()) +
                           " and passes over " + rest + "; expected a number with '.' for its decimals");
    }
    return;
  }
  const std::string shown = gap_shown(gap);
  const auto c0 = static_cast<unsigned char>(shown.empty() ? 0 : shown[0]);
  const bool lost_equals = std::isalpha(c0) && shown.size() > 1 &&
                           (shown[1] == ' ' || shown[1] == '"' || shown[1] == '(');
  s.add(junk_line, place_at(CheckCode::TEXT_BETWEEN, PlaceKind::GAP, 0, junk_column),
        "'" + shown + "' stands between two fields, and the reader passes over it" +
                       (lost_equals ? std::string(" (the '=' after '") + shown[0] + "' lost?)" : "") +
                       "; expected fields of the form key=value, separated by ','");
}

// txt_read_key as the reader has it: the character before the next '=' is
// the key, a '}' ends the record. What it passes over on the way is kept
// to be judged (a '{' among the fields, a value without its key). It reads
// through the scanner's cursor, as the reader's own loops do.
[[gnu::noinline]] int read_key_judged(FILE* f, char* key) {
  CheckState& state = *check_current;
  CheckPass& s = state.pass;
  *key = 0;
  constexpr size_t GAP_KEPT = 64;
  char gap[GAP_KEPT];
  size_t gapSize = 0;  // kept from the first character that is no separator
  char last = '?';
  bool have = false;  // last is a character read, not the '?' of none
  int junkLine = 0;
  uint32_t junkColumn = 0;
  int braceLine = 0;
  uint32_t braceColumn = 0;
  char ch = 0;
  int result = -1;
  {
    PieceCursor c(f);
    // The column of `last`, the character before the one just read.
    const auto last_column = [&] { return c.pos >= 2 ? static_cast<uint32_t>(c.pos - 1) : 0; };
    // Passes over last: separators alone (", ", line ends) cost a test.
    const auto pass_over = [&] {
    if (gapSize == 0 && separator(last) && last != '{') return;
    if (gapSize < GAP_KEPT) gap[gapSize++] = last;
    if (last == '{') {
      if (braceLine == 0) {
        braceLine = txt_line_of_piece();
        braceColumn = last_column();
      }
    } else if (junk_char(last) && junkLine == 0) {
      junkLine = txt_line_of_piece();
      junkColumn = last_column();
    }
    };
    while (c.next(ch)) {
      if (ch == '=' || ch == '}') {
        if (ch == '}' && have) pass_over();
        if (ch == '=') *key = last;
        result = 1;
        break;
      }
      if (have) pass_over();
      last = ch;
      have = true;
    }
  }
  if (!s.inRecord || s.skipping || s.slot < 0) return result;
  if (s.ranOn) {
    // The swallowed record runs into a further one.
    if (braceLine != 0) check_swallowed(state, braceLine * 4 + 1);
    return result;
  }
  if (result == 1 && ch == '=' && have && last == '\0') {
    s.add(txt_line_of_piece(), place_at(CheckCode::EQUALS_FIRST, PlaceKind::EQUALS, '=', 0),
          "'=' begins the line, so the reader ends the record here and passes over the rest "
          "of it; expected the key before '='");
    s.cutShort = true;
  }
  if (braceLine != 0 && s.maybe.line == 0) {
    s.maybe.line = braceLine;
    s.maybe.column = braceColumn;
    s.maybe.brace = true;
    s.maybe.crossed = false;
    s.maybe.inComputer = s.inComputer;
    s.maybe.before = s.inComputer ? s.computerKeys : s.recordKeys;
  }
  if (junkLine != 0 && !s.valueFlagged) {
    s.gap.assign(gap, gapSize);
    judge_gap(state, junkLine, junkColumn);
  }
  return result;
}

// The key hook of the reader, for every field of the log: the fields as
// the writer puts them, "k=", " k=" (the ',' taken with the value) or
// ", k=" within the piece, pass over nothing to judge; the rest is read
// and judged by read_key_judged.
int check_read_key(FILE* f, char* key) {
  *key = 0;
  if (txt_pieces.pos > txt_pieces.len && !piece_load(f)) return -1;
  const char* p = txt_pieces.line + txt_pieces.pos;
  const int left = txt_pieces.len + 1 - txt_pieces.pos;
  const auto plain_key = [](char c) { return c != '=' && c != '}' && c != '{' && c != '\0'; };
  int used = 0;
  if (left >= 3 && p[0] == ' ' && p[2] == '=' && plain_key(p[1])) {
    used = 3;
  } else if (left >= 2 && p[1] == '=' && plain_key(p[0])) {
    used = 2;
  } else if (left >= 4 && p[0] == ',' && p[1] == ' ' && p[3] == '=' && plain_key(p[2])) {
    used = 4;
  } else {
    return read_key_judged(f, key);
  }
  *key = p[used - 2];
  txt_pieces.pos += used;
  return 1;
}

}  // namespace

bool check_gap_to_record(FILE* f) {
  CheckState& state = *check_current;
  CheckPass& s = state.pass;
  char ch = 0;
  char prev = 0;
  int fieldLine = 0;
  uint32_t fieldColumn = 0;
  char fieldKey = 0;
  bool closed = false;
  bool found = false;
  {
    PieceCursor c(f);
    while (c.next(ch)) {
      if (ch == '{') {
        found = true;
        break;
      }
      if (ch == '=' && fieldLine == 0 && std::isalpha(static_cast<unsigned char>(prev))) {
        fieldLine = txt_line_of_piece();
        fieldColumn = c.pos >= 2 ? static_cast<uint32_t>(c.pos - 1) : 0;
        fieldKey = prev;
      } else if (ch == '}' && fieldLine != 0) {
        closed = true;
      }
      prev = ch;
    }
  }
  if (fieldLine != 0 && !s.skipping && !s.cutShort) {
    if (!s.afterBlockRecord) {
      s.add(fieldLine, place_at(CheckCode::FIELDS_OUTSIDE, PlaceKind::KEY, fieldKey, fieldColumn),
            "fields outside any record, which the reader passes over (the record's '{' lost?); "
            "expected '{' before them");
      if (closed) check_swallowed(state, fieldLine * 4 + 2);
      // What the reader makes of the rest (braces in its blocks begin
      // records) is not the header's fault.
      const int t = section_being_read(s);
      if (t >= 0) s.lostBrace[t] = true;
    } else if (found && !closed) {
      // A further block of that record read as a record: the section
      // holds one more for the reader.
      check_swallowed(state, fieldLine * 4 + 2, -1);
    }
    // Fields, then a '{' before any '}': the '{' of one of their blocks,
    // read as a record; what follows its '}' is the rest of their record.
    s.recordInBlock = found && !closed;
  }
  s.afterBlockRecord = false;
  s.cutShort = false;
  return found;
}

namespace {

// txt_find_record as the reader has it.
int check_find_record(FILE* f) {
  if (check_gap_to_record(f)) return 1;
  txt_report(MSG_NO_RECORD, 0, {txt_line_number()});
  return 0;
}

// Whether the record is of another section is told by all its keys, at its
// end; so are the unknown keys of a record that is not.
void check_unknown_key(FILE* f, int section, char key) {
  CheckPass& s = check_current->pass;
  const int slot = check_slot_of(section);
  if (!s.ranOn) {
    const std::string keys = slot >= 0 ? SECTIONS[slot].keys : COMPUTER_KEYS;
    const std::string where = slot >= 0 ? std::string("a ") + SECTIONS[slot].noun + " record"
                                        : std::string("a bike computer (C=)");
    const std::string text =
        "unknown key " + shown_key(key) + " in " + where + "; expected one of " + spaced(keys.c_str());
    CheckFindings& held = s.maybe.line != 0 ? s.maybe.unknownKeys : s.unknownKeys;
    const FindingPlace place =
        place_at(CheckCode::KEY_UNKNOWN, PlaceKind::KEY, key, check_column_back(2));
    (s.inRecord ? held : s.findings).add(txt_line_of_piece(), place, text);
  }
  check_skip_value(f);
}

void check_computer_begin() {
  CheckPass& s = check_current->pass;
  s.inComputer = true;
  s.computerLine = txt_line_of_piece();
  s.computerKeys.reset();
}

void check_computer_end(bool kept, float z) {
  CheckPass& s = check_current->pass;
  if (s.maybe.line != 0 && s.maybe.inComputer) maybe_was_not(s);
  s.inComputer = false;
  if (kept || s.computerKeys.none() || s.skipping) return;
  char value[32];
  std::snprintf(value, sizeof value, "%g", static_cast<double>(z));
  char range[64];
  std::snprintf(range, sizeof range, "between %g and %g", MIN_COMPUTER_Z, MAX_COMPUTER_Z);
  const bool has_z = s.computerKeys.test('z');
  const std::string why = !has_z ? "it has no z="
                                 : std::string("its first z value ") + value + " is not " + range;
  s.add(has_z ? s.computerKeyFirstLine[static_cast<unsigned char>('z')] : s.computerLine,
        place_at(CheckCode::COMPUTER_DROPPED, has_z ? PlaceKind::VALUE : PlaceKind::KEY,
                 has_z ? 'z' : 'C', 0),
        "the bike computer (C=) is dropped: " + why + "; expected z= with a first value " + range);
}

void check_block_byte(int byte, int line) {
  CheckPass& s = check_current->pass;
  if (s.skipping) return;
  note_byte(s.blockBytes, line, byte);
}

void check_block_cut(int line, bool lines, int limit) {
  CheckPass& s = check_current->pass;
  if (s.skipping) return;
  bool made = false;
  LineCut& cut = line_entry(s.blockCuts, line, made);
  if (made) cut = {line, lines, limit};
}

}  // namespace

const ReadHooks CHECK_HOOKS = {
    .report = check_report,
    .headerLine = check_header_line,
    .sectionCounts = check_section_counts,
    .recordBegin = check_record_begin,
    .recordEnd = check_record_end,
    .entryRefs = check_entry_refs,
    .key = check_key,
    .readKey = check_read_key,
    .findRecord = check_find_record,
    .unknownKey = check_unknown_key,
    .value = check_value,
    .numbers = check_numbers,
    .date = check_date,
    .quietBegin = check_quiet_begin,
    .quietEnd = check_quiet_end,
    .goalRefs = check_goal_refs,
    .goalKept = check_goal_kept,
    .gears = check_gears,
    .computerBegin = check_computer_begin,
    .computerEnd = check_computer_end,
    .ratingIndex = check_rating_index,
    .blockByte = check_block_byte,
    .blockCut = check_block_cut,
};
