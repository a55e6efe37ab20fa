// The counts of what the reader passed over, the judgement of a value's
// end, of a goal's identifiers and of a stored date, the identifiers kept
// and referred to, and the counts as text.
#include "textdb/passed_over.h"

#include <cstring>
#include <string>

#include "textdb/scanner.h"
#include "util/calendar.h"

PassedOver txt_passed;
uint64_t txt_passed_ids[ID_LISTS][65536 / 64];

namespace {

constexpr int YEAR_MIN = 1900;
constexpr int YEAR_MAX = 2099;
constexpr int MAX_GOAL_REFS = 4;

// The noun of each kind, for one and for more.
struct KindName {
  const char* one;
  const char* more;
};
constexpr KindName KIND_NAMES[PASSED_KINDS] = {
    {"number", "numbers"},
    {"empty value", "empty values"},
    {"date", "dates"},
    {"value cut short", "values cut short"},
    {"unclosed value", "unclosed values"},
    {"record running on", "records running on"},
    {"record never read", "records never read"},
    {"reference", "references"},
    {"identifier used twice", "identifiers used twice"},
    {"gear table", "gear tables"},
    {"bike computer", "bike computers"},
    {"description byte", "description bytes"},
    {"block line cut", "block lines cut"},
    {"UTF-8 file", "UTF-8 files"},
};

// The count of a kind; dropped bytes of a UTF-8 file are its letters, which
// the UTF-8 count names once.
int count_of(int kind) {
  if (kind != static_cast<int>(Passed::BYTE)) return txt_passed.count[kind];
  const bool utf8 = txt_passed.count[static_cast<int>(Passed::UTF8)] > 0;
  return utf8 ? txt_passed.lowByteLines : txt_passed.byteLines;
}

// Looks like a ", k=" that begins a further field.
bool holds_keys(const char* t, int n) {
  for (int i = 0; i < n; ++i) {
    if (t[i] != ',' && t[i] != '\0') continue;
    int j = i + 1;
    while (j < n && t[j] == ' ') ++j;
    const char k = j < n ? t[j] : '\0';
    const bool letter = (k >= 'a' && k <= 'z') || (k >= 'A' && k <= 'Z');
    if (j + 1 < n && letter && t[j + 1] == '=') return true;
  }
  return false;
}

}  // namespace

void passed_over_reset() {
  txt_passed = PassedOver{};
  std::memset(txt_passed_ids, 0, sizeof txt_passed_ids);
  txt_passed.byteLine = txt_passed.lowByteLine = txt_passed.cutLine = -1;
}

void passed_over_value(Passed kind) {
  if (txt_passed.keys != 0 && txt_passed.faultKey == txt_passed.keys) return;
  txt_passed.faultKey = txt_passed.keys;
  ++txt_passed.count[static_cast<int>(kind)];
}

void passed_over_note(Passed kind) {
  // A file is UTF-8 once.
  if (kind == Passed::UTF8 && txt_passed.count[static_cast<int>(kind)] > 0) return;
  ++txt_passed.count[static_cast<int>(kind)];
}

void passed_over_brace() {
  if (txt_passed.braceRecord == txt_passed.records) return;
  txt_passed.braceRecord = txt_passed.records;
  passed_over_note(Passed::RECORD);
}

void passed_over_block_byte(int byte, int line) {
  if (line != txt_passed.byteLine) {
    txt_passed.byteLine = line;
    ++txt_passed.byteLines;
  }
  if (byte < 0x80 && line != txt_passed.lowByteLine) {
    txt_passed.lowByteLine = line;
    ++txt_passed.lowByteLines;
  }
}

void passed_over_block_cut(int line) {
  if (line == txt_passed.cutLine) return;
  txt_passed.cutLine = line;
  passed_over_note(Passed::BLOCK_CUT);
}

void passed_over_numbers(const char* text, const char* format) {
  if (txt_passed.quiet > 0) return;
  const int fault = txt_number_fault(text, format);
  if (fault == NUMBER_FAULT_EMPTY) passed_over_value(Passed::EMPTY);
  if (fault == NUMBER_FAULT_NUMBER) passed_over_value(Passed::NUMBER);
}

void passed_over_delimited(bool tuple, const char* text, int stored, bool skipped, bool brace,
                           bool eof, bool cut) {
  bool line_end = false;
  bool keys = false;
  bool close = false;
  for (int i = 0; i < stored; ++i) {
    const char c = text[i];
    line_end = line_end || c == '\0';
    keys = keys || c == '=';
    close = close || c == ')';
    brace = brace || c == '{';
  }
  // A value that ran into the next record has said so: the '{' it passed
  // is not counted again.
  if (brace) txt_passed.braceRecord = txt_passed.records;
  if (skipped || eof) {
    passed_over_value(Passed::UNCLOSED);
  } else if (tuple) {
    if (close || line_end || cut) passed_over_value(Passed::UNCLOSED);
  } else if (line_end || (keys && holds_keys(text, stored))) {
    passed_over_value(Passed::UNCLOSED);
  } else if (cut) {
    passed_over_value(Passed::CUT);
  }
}

void passed_over_goal_refs(const char* text) {
  int values = 1;
  for (const char* p = text; *p != '\0'; ++p) values += *p == ',' ? 1 : 0;
  std::string format;
  for (int i = 0; i < values && i < MAX_GOAL_REFS; ++i) format += i > 0 ? ",%hu" : "%hu";
  passed_over_numbers(text, format.c_str());
}

void passed_over_date_judged(const int* v, int n) {
  if (n < 3) return;  // the numbers' own count says it
  const bool exists = v[0] >= YEAR_MIN && v[0] <= YEAR_MAX && v[1] >= 1 && v[1] <= 12 &&
                      v[2] >= 1 && v[2] <= cal_month_length(v[0], v[1]);
  if (!exists) passed_over_value(Passed::DATE);
}

void passed_over_kept(int section, uint16_t id) {
  switch (section) {
    case SECTION_BIKE: passed_over_mark_id(ID_BIKE, id); break;
    case SECTION_TRAIL: passed_over_mark_id(ID_TRAIL, id); break;
    case SECTION_TYPE: passed_over_mark_id(ID_TYPE, id); break;
    default: break;
  }
}

int passed_over_total() {
  int total = 0;
  for (int k = 0; k < PASSED_KINDS; ++k) total += count_of(k);
  return total;
}

std::string passed_over_summary() {
  std::string out;
  for (int k = 0; k < PASSED_KINDS; ++k) {
    const int n = count_of(k);
    if (n == 0) continue;
    if (!out.empty()) out += ", ";
    out += std::to_string(n) + " " + (n == 1 ? KIND_NAMES[k].one : KIND_NAMES[k].more);
  }
  return out;
}
