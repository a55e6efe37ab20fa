// The check's hooks for records, keys, reports and bytes, and the table of
// all its hooks that a check installs into the reader. A record of one
// section that the reader takes for one of another (a header count that
// does not match) ends the pass: the count is corrected and the log read
// again, so that every later section is checked where it really stands.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "check/check_state.h"
#include "db/section_table.h"
#include "msg/numbers.h"
#include "textdb/scanner.h"
#include "textdb/sections.h"

CheckState* check_current = nullptr;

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
      s.add(line(1), "header line " + std::to_string(step) + " cannot be read; expected " +
                         HEADER_EXPECTED[step >= 1 && step <= 5 ? step : 0]);
      return true;
    }
    case MSG_RATING_BLOCK:
      s.add(line(0),
            "the rating record has its d= before both l= and h=, or h= below l=; "
            "expected l= and h= (h not below l) before d=");
      return true;
    case MSG_RECORD_DROPPED:
    case MSG_LOG_DROPPED:
      // Told right after the record's end: the slot is still the record's.
      s.add(line(1), dropped_text(s.slot));
      return true;
    case MSG_NOTE_DROPPED:
      s.add(line(0),
            "the calendar note record is dropped: it has neither a date nor a text; "
            "expected D= or d=");
      return true;
    case MSG_NO_RECORD: {
      if (s.inRecord) return true;  // a bike computer cut off: the record's end says it
      const int slot = section_being_read(s);
      if (slot >= 0 && s.restartAllowed) {
        state.across.override[slot] = check_slot_is_list(slot) ? s.begun[slot] : 0;
        throw CheckRestart{};
      }
      s.add(line(0),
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
    if (s.across.override[slot] >= 0) value = s.across.override[slot];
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
  s.unknownKeys.clear();
  s.recordLine = txt_line_of_piece();
  s.recordKeys.reset();
  s.swallowedKeys.reset();
}

void check_record_end(bool kept, uint16_t id) {
  CheckState& state = *check_current;
  CheckPass& s = state.pass;
  // A record whose keys, those its values swallowed among them, belong to
  // another section: the header's count of one of them is wrong.
  const KeySet keys = s.recordKeys | s.swallowedKeys;
  if (s.slot >= 0 && !s.ranOn && !check_fits(s.slot, keys) &&
      check_reclassify(state, s.slot, keys)) {
    throw CheckRestart{};
  }
  s.findings.append(s.unknownKeys);
  s.unknownKeys.clear();
  if (s.endOfFileInRecord && s.slot >= 0) {
    s.add(s.recordLine, std::string("the ") + SECTIONS[s.slot].noun +
                            " record begun here is not closed before the end of the file; "
                            "expected '}'");
  }
  // Entries are noted with their references (check_entry_refs).
  if (kept && s.slot >= 0 && SECTIONS[s.slot].idKind == IdKind::REFERENCED) {
    s.ids[s.slot].push_back({id, s.recordLine});
  }
  s.inRecord = false;
}

void check_entry_refs(uint16_t id, const uint16_t (&refIds)[3]) {
  CheckPass& s = check_current->pass;
  s.entries.push_back({id, {refIds[0], refIds[1], refIds[2]}, s.recordLine});
}

void check_key(char key, int result) {
  CheckPass& s = check_current->pass;
  if (result < 0) {
    if (s.inRecord) s.endOfFileInRecord = true;
    return;
  }
  if (key == 0 || s.skipping) return;
  s.key = key;
  s.keyLine = txt_line_of_piece();
  s.valueForm = VALUE_PLAIN;
  s.valueText.clear();
  s.valueFlagged = false;
  add_key(s.inComputer ? s.computerKeys : s.recordKeys, key);
}

void check_brace() {
  CheckPass& s = check_current->pass;
  if (!s.inRecord || s.skipping || s.ranOn) return;
  s.ranOn = true;
  if (s.slot >= 0) s.lostBrace[s.slot] = true;
  s.add(txt_line_of_piece(), "the record begun at line " + std::to_string(s.recordLine) +
                                 " runs into this '{'; expected '}' to close it first");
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
    (s.inRecord ? s.unknownKeys : s.findings).add(txt_line_of_piece(), text);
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
  s.inComputer = false;
  if (kept || s.computerKeys.none() || s.skipping) return;
  char value[32];
  std::snprintf(value, sizeof value, "%g", static_cast<double>(z));
  char range[64];
  std::snprintf(range, sizeof range, "between %g and %g", MIN_COMPUTER_Z, MAX_COMPUTER_Z);
  const std::string why = !s.computerKeys.test('z')
                              ? "it has no z="
                              : std::string("its first z value ") + value + " is not " + range;
  s.add(s.computerLine,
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
    .brace = check_brace,
    .unknownKey = check_unknown_key,
    .value = check_value,
    .numbers = check_numbers,
    .date = check_date,
    .quietBegin = check_quiet_begin,
    .quietEnd = check_quiet_end,
    .goalRefs = check_goal_refs,
    .gears = check_gears,
    .computerBegin = check_computer_begin,
    .computerEnd = check_computer_end,
    .ratingIndex = check_rating_index,
    .blockByte = check_block_byte,
    .blockCut = check_block_cut,
};
