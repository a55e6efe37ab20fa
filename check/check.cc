// The check's hooks for records, keys, reports and bytes. A record of one
// section that the reader takes for one of another (a header count that
// does not match) ends the pass: the count is corrected and the log read
// again, so that every later section is checked where it really stands.
#include "textdb/check.h"

#include <array>
#include <cstring>
#include <string>

#include "msg/numbers.h"
#include "check/check_state.h"
#include "textdb/scanner.h"
#include "textdb/sections.h"

CheckState* txt_check = nullptr;

int check_line() { return txt_line_of_piece(); }

namespace {

constexpr size_t BYTES_PER_LINE = 4;  // distinct dropped bytes noted per line
constexpr int SKIP_SIZE = 256;

// Section codes of message 311, and each one's slot.
constexpr int SLOT_OF_SECTION[11] = {-1,          SLOT_PERSONAL, SLOT_HRM,   SLOT_BIKE,
                                     -1,          SLOT_RATING,   SLOT_TYPE,  SLOT_TRAIL,
                                     SLOT_ENTRY,  SLOT_GOAL,     SLOT_CALENDAR};

constexpr const char* NAMES[SLOT_COUNT] = {"personal", "HRM",            "Bike",
                                           "Trail",    "Training types", "Rating",
                                           "Training entry", "Goal",     "Calendar"};

constexpr const char* KEYS[SLOT_COUNT] = {"napysh", "nsfl",           "InbmsSyAXdCG",
                                          "InmAalsMXd", "InvzhXd",    "lhd",
                                          "IDRtolAczhrTXd", "TnlrcDP", "DXd"};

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
    std::array<KeySet, SLOT_COUNT> m;
    for (int t = 0; t < SLOT_COUNT; ++t) {
      for (const char* k = KEYS[t]; *k != '\0'; ++k) add_key(m[t], *k);
    }
    return m;
  }();
  return (keys & ~masks[slot]).none();
}

namespace {

// The section the slot reads while its records are begun: the first one
// that has begun fewer records than it is to read.
int section_being_read(const CheckState& s) {
  for (int t = 0; t < SLOT_COUNT; ++t) {
    if (s.begun[t] < s.effective[t]) return t;
  }
  return -1;
}

void note_byte(std::map<int, std::string>& bytes, int line, int byte) {
  std::string& b = bytes[line];
  const char c = static_cast<char>(byte);
  if (b.size() < BYTES_PER_LINE && b.find(c) == std::string::npos) b += c;
}

const char* const HEADER_EXPECTED[6] = {
    "",
    "a first line holding rev= and the revision",
    ("the ten setup values: date format, date separator, time format, time separator, "
     "five unit numbers and the options in hexadecimal"),
    "five counts: bikes, trails, training types, training entries, goals",
    "four next identifiers: bike, trail, training type, training entry",
    "the rating, personal and heart-rate monitor presence (1 or 0) and the calendar count"};

std::string dropped_text(const char* kind) {
  const std::string k = kind != nullptr ? kind : "";
  if (k == "bike") return "the Bike record is dropped: it has no identifier or no name; "
                          "expected a nonzero I= and an n=";
  if (k == "trail") return "the Trail record is dropped: it has no identifier; expected a nonzero I=";
  if (k == "training") {
    return "the Training types record is dropped: it has no identifier; expected a nonzero I=";
  }
  if (k == "goal") {
    const std::string top = std::to_string(MAX_GOAL_TYPE);
    return "the Goal record is dropped: its type is not 1-" + top +
           " or it has no name; expected T= from 1 to " + top + " and an n=";
  }
  return "the Training entry record is dropped: it has no identifier; expected a nonzero I=";
}

}  // namespace

int check_slot_of(int section) {
  return section >= 0 && section <= 10 ? SLOT_OF_SECTION[section] : -1;
}

const char* check_section_name(int slot) { return NAMES[slot]; }

const char* check_section_keys(int slot) { return KEYS[slot]; }

namespace {

// The record is the first of a section after this one: this one holds
// fewer records than announced (none more for a single record).
bool fewer(CheckState& s, int slot) {
  const int exact = check_slot_is_list(slot) ? s.begun[slot] - 1 : 0;
  if (exact == s.effective[slot]) return false;
  s.override[slot] = exact;
  return true;
}

// The record belongs to section t before this one: t holds more records than
// announced (or is there though not announced).
bool more(CheckState& s, int t) {
  const int open = check_slot_is_list(t) ? COUNT_OPEN : 1;
  if (s.effective[t] == open) return false;
  s.override[t] = open;
  return true;
}

}  // namespace

// The likeliest first: the next section read, the one read before, then the
// sections not announced nearest to this one, then any later one.
bool check_reclassify(CheckState& s, int slot, const KeySet& keys) {
  if (!s.restartAllowed) return false;
  const int here = slot >= 0 ? slot : SLOT_COUNT;
  for (int t = here + 1; t < SLOT_COUNT; ++t) {
    if (s.effective[t] > 0) {
      if (check_fits(t, keys) && fewer(s, slot)) return true;
      break;
    }
  }
  for (int t = here - 1; t >= 0; --t) {
    if (s.effective[t] > 0) {
      if (check_slot_is_list(t) && check_fits(t, keys) && more(s, t)) return true;
      break;
    }
  }
  for (int d = 1; d < SLOT_COUNT; ++d) {
    const int before = here - d;
    const int after = here + d;
    if (before >= 0 && s.effective[before] == 0 && check_fits(before, keys) && more(s, before)) {
      return true;
    }
    if (slot >= 0 && after < SLOT_COUNT && s.effective[after] == 0 && check_fits(after, keys) &&
        fewer(s, slot)) {
      return true;
    }
  }
  for (int t = here + 1; slot >= 0 && t < SLOT_COUNT; ++t) {
    if (check_fits(t, keys) && fewer(s, slot)) return true;
  }
  return false;
}

void check_skip_value(FILE* f) {
  CheckState& s = *txt_check;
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

bool check_report(int number, MsgArgs args) {
  CheckState& s = *txt_check;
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
      s.add(line(0), "the Rating record has its d= before both l= and h=, or h= below l=; "
                     "expected l= and h= (h not below l) before d=");
      return true;
    case MSG_RECORD_DROPPED:
    case MSG_LOG_DROPPED:
      s.add(line(1), dropped_text(arg(0).text));
      return true;
    case MSG_NOTE_DROPPED:
      s.add(line(0), "the Calendar record is dropped: it has neither a date nor a text; "
                     "expected D= or d=");
      return true;
    case MSG_NO_RECORD: {
      if (s.inRecord) return true;  // a bike computer cut off: the record's end says it
      const int slot = section_being_read(s);
      if (slot >= 0 && s.restartAllowed) {
        s.override[slot] = check_slot_is_list(slot) ? s.begun[slot] : 0;
        throw CheckRestart{};
      }
      s.add(line(0), std::string("the file ends where a record of section ") +
                         (slot >= 0 ? NAMES[slot] : "?") + " should begin; expected " +
                         "header counts that match the records");
      return true;
    }
    default: return false;  // not about the log's text
  }
}

void check_header_line(int step) {
  if (step >= 1 && step <= 5) txt_check->headerLine[step] = check_line();
}

void check_section_counts(int (&counts)[5], int (&present)[4]) {
  CheckState& s = *txt_check;
  int* const list[5] = {&counts[0], &counts[1], &counts[2], &counts[3], &counts[4]};
  const int list_slots[5] = {SLOT_BIKE, SLOT_TRAIL, SLOT_TYPE, SLOT_ENTRY, SLOT_GOAL};
  int* const single[4] = {&present[0], &present[1], &present[2], &present[3]};
  const int single_slots[4] = {SLOT_RATING, SLOT_PERSONAL, SLOT_HRM, SLOT_CALENDAR};
  const auto apply = [&](int slot, int* value) {
    const int announced = check_slot_is_list(slot) ? (*value > 0 ? *value : 0) : (*value != 0 ? 1 : 0);
    s.headerCount[slot] = announced;
    if (s.override[slot] >= 0) *value = s.override[slot];
    s.effective[slot] = check_slot_is_list(slot) ? (*value > 0 ? *value : 0) : (*value != 0 ? 1 : 0);
  };
  for (int i = 0; i < 5; ++i) apply(list_slots[i], list[i]);
  for (int i = 0; i < 4; ++i) apply(single_slots[i], single[i]);
}

void check_record_begin(int section) {
  CheckState& s = *txt_check;
  s.slot = check_slot_of(section);
  if (s.slot >= 0) ++s.begun[s.slot];
  s.inRecord = true;
  s.endOfFileInRecord = false;
  s.ranOn = false;
  s.unknownKeys.clear();
  s.recordLine = check_line();
  s.recordKeys.reset();
  s.swallowedKeys.reset();
}

void check_record_end(bool kept, uint16_t id) {
  CheckState& s = *txt_check;
  // A record whose keys, those its values swallowed among them, belong to
  // another section: the header's count of one of them is wrong.
  const KeySet keys = s.recordKeys | s.swallowedKeys;
  if (s.slot >= 0 && !s.ranOn && !check_fits(s.slot, keys) && check_reclassify(s, s.slot, keys)) {
    throw CheckRestart{};
  }
  s.findings.insert(s.findings.end(), s.unknownKeys.begin(), s.unknownKeys.end());
  s.unknownKeys.clear();
  if (s.endOfFileInRecord && s.slot >= 0) {
    s.add(s.recordLine, std::string("the ") + NAMES[s.slot] +
                            " record begun here is not closed before the end of the file; "
                            "expected '}'");
  }
  if (kept && s.slot >= SLOT_BIKE && s.slot <= SLOT_TYPE) {
    s.ids[s.slot - SLOT_BIKE].push_back({id, s.recordLine});
  }
  s.inRecord = false;
}

void check_entry_refs(uint16_t id, const uint16_t (&refIds)[3]) {
  CheckState& s = *txt_check;
  s.ids[3].push_back({id, s.recordLine});
  s.entries.push_back({id, {refIds[0], refIds[1], refIds[2]}, s.recordLine});
}

void check_key(char key, int result) {
  CheckState& s = *txt_check;
  if (result < 0) {
    if (s.inRecord) s.endOfFileInRecord = true;
    return;
  }
  if (key == 0 || s.skipping) return;
  s.key = key;
  s.keyLine = check_line();
  s.valueForm = VALUE_PLAIN;
  s.valueText.clear();
  s.valueFlagged = false;
  add_key(s.inComputer ? s.computerKeys : s.recordKeys, key);
}

void check_brace() {
  CheckState& s = *txt_check;
  if (!s.inRecord || s.skipping || s.ranOn) return;
  s.ranOn = true;
  if (s.slot >= 0) s.lostBrace[s.slot] = true;
  s.add(check_line(), "the record begun at line " + std::to_string(s.recordLine) +
                         " runs into this '{'; expected '}' to close it first");
}

// Whether the record is of another section is told by all its keys, at its
// end; so are the unknown keys of a record that is not.
void check_unknown_key(FILE* f, int section, char key) {
  CheckState& s = *txt_check;
  const int slot = check_slot_of(section);
  if (!s.ranOn) {
    const std::string keys = slot >= 0 ? KEYS[slot] : COMPUTER_KEYS;
    const std::string where = slot >= 0 ? std::string("a ") + NAMES[slot] + " record"
                                        : std::string("a bike computer (C=)");
    const CheckFinding finding{check_line(), "unknown key " + shown_key(key) + " in " + where +
                                                "; expected one of " + spaced(keys.c_str())};
    if (s.inRecord) {
      s.unknownKeys.push_back(finding);
    } else {
      s.findings.push_back(finding);
    }
  }
  check_skip_value(f);
}

void check_computer_begin() {
  CheckState& s = *txt_check;
  s.inComputer = true;
  s.computerLine = check_line();
  s.computerKeys.reset();
}

void check_computer_end(bool kept, float z) {
  CheckState& s = *txt_check;
  s.inComputer = false;
  if (kept || s.computerKeys.none() || s.skipping) return;
  char value[32];
  std::snprintf(value, sizeof value, "%g", static_cast<double>(z));
  char range[64];
  std::snprintf(range, sizeof range, "between %g and %g", MIN_COMPUTER_Z, MAX_COMPUTER_Z);
  const std::string why = !s.computerKeys.test('z')
                              ? "it has no z="
                              : std::string("its first z value ") + value + " is not " + range;
  s.add(s.computerLine, "the bike computer (C=) is dropped: " + why +
                            "; expected z= with a first value " + range);
}

void check_block_byte(int byte, int line) {
  if (txt_check->skipping) return;
  note_byte(txt_check->blockBytes, line, byte);
}

void check_block_cut(int line, bool lines, int limit) {
  if (txt_check->skipping) return;
  txt_check->blockCuts.emplace(line, std::make_pair(lines, limit));
}
