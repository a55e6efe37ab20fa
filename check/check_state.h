// What a check of the log keeps while the reader runs, and the hooks it
// gives the reader (textdb/read_hooks.h). A check reads the log in passes:
// what one pass finds (the findings so far, where the reader stands, what
// the kept records need for the checks after the load) is made afresh for
// each pass; what the passes hand on to each other is kept apart. Sections
// are numbered by section_index (db/section_table.h). Shared by the
// check's files.
#pragma once

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check/check_findings.h"
#include "db/section_table.h"
#include "textdb/read_hooks.h"

// A set of key characters.
using KeySet = std::bitset<256>;

inline void add_key(KeySet& keys, char key) { keys.set(static_cast<unsigned char>(key)); }

// A pass ends early when the reader took a record of one section for one of
// another: the header's counts are corrected and the log is read again.
struct CheckRestart {};

// Reading a section until a record of another one (a count the header gave
// too low); the pass that meets it makes the count exact.
inline constexpr int COUNT_OPEN = 65535;

struct IdLine {
  uint16_t id;
  int line;
};

// The bytes a block dropped at a line: the first few distinct ones.
struct LineBytes {
  int line;
  uint8_t n;
  char bytes[4];
};

// Characters of a block dropped at a line (the first cut there).
struct LineCut {
  int line;
  bool lines;  // beyond the block's lines, else beyond a line's width
  int limit;
};

struct EntryRefs {
  uint16_t id;
  uint16_t refs[3];
  int line;     // of its I=
  int refLine;  // of its R=
};

// A record that may have swallowed the next one: a '{' among its fields
// (a lost '}', or only a stray '{'), or a value that ran on over the line.
// A key given before it and again after it tells that the keys after it
// are the next record's; after a value that ran over lines, so does a key
// of another section.
struct MaybeSwallowed {
  int line = 0;  // of the '{' or of the value's key; 0: none pending
  uint32_t column = 0;  // of the '{', as the reader had it
  bool brace = false;
  bool crossed = false;  // a value that ran on over a line end or its field's end
  bool inComputer = false;
  KeySet before;  // the keys given before it
  CheckFindings unknownKeys;  // unknown keys after it, told only if it was not
};

// What one pass finds; a pass begins with a fresh one.
struct CheckPass {
  CheckFindings findings;
  bool restartAllowed = true;  // whether this pass may end to have the log read again

  // What the header says, as this pass read it.
  int headerLine[6] = {};               // line of header step 1-5
  int headerCount[SECTION_TOTAL] = {};  // count announced (1 or 0 for a single record)

  int effective[SECTION_TOTAL] = {};  // the count (or presence) this pass reads with
  int begun[SECTION_TOTAL] = {};      // records begun in each section
  bool lostBrace[SECTION_TOTAL] = {};
  int slot = -1;  // section of the record being read, -1 between records
  int recordLine = 0;
  uint32_t recordColumn = 0;  // of its '{', as the reader had it
  KeySet recordKeys;     // keys of the record so far
  KeySet swallowedKeys;  // keys inside its values (lost quotes and the like)
  bool inRecord = false;
  bool endOfFileInRecord = false;
  bool ranOn = false;  // the record ran into the next '{'
  bool ranIntoOther = false;  // into a record of another section, whose values it misreads
  CheckFindings unknownKeys;  // of the record, told when it has ended
  // The line each key of the record (of its bike computer) was first given
  // on; only those of its keys so far mean anything.
  int keyFirstLine[256] = {};
  int computerKeyFirstLine[256] = {};
  std::string periodShown;  // that value as findings show it
  bool idFlagged = false;   // an I= value had a finding: what the reader took is no guide
  MaybeSwallowed maybe;

  // The line of the record's key, or of its '{' when it has none.
  int line_of(char key) const {
    const auto k = static_cast<unsigned char>(key);
    return recordKeys[k] ? keyFirstLine[k] : recordLine;
  }
  bool cutShort = false;  // the record was ended early: the reader passes over its rest
  bool inComputer = false;
  int computerLine = 0;
  KeySet computerKeys;
  char key = 0;
  int keyLine = 0;
  uint32_t keyColumn = 0;  // of the key, as the reader had it
  int valueForm = 0;
  // The start of the key's value, without its quotes or parentheses, as
  // findings show it (empty when the file ended before it).
  // At most VALUE_KEPT bytes of it, in a room of its own: it is kept for
  // every value read.
  static constexpr size_t VALUE_KEPT = 41;
  char valueBytes[VALUE_KEPT] = {};
  uint8_t valueSize = 0;
  std::string_view value_text() const { return {valueBytes, valueSize}; }
  void keep_value(std::string_view v) {
    valueSize = static_cast<uint8_t>(std::min(v.size(), VALUE_KEPT));
    std::memcpy(valueBytes, v.data(), valueSize);
  }
  bool valueFlagged = false;
  int quiet = 0;
  bool skipping = false;
  // Kept records of the sections that entries refer to; the entries' own
  // identifiers are those in entries.
  std::vector<IdLine> ids[SECTION_TOTAL];
  std::vector<EntryRefs> entries;
  std::vector<LineBytes> blockBytes;  // in the order of lines
  std::vector<LineCut> blockCuts;     // in the order of lines
  bool newSwallow = false;  // a swallowed record was found that the counts do not allow for yet
  // Values that ran on over a line end with nothing after them to tell
  // whether they swallowed the next record (a text cut at its field's end
  // hides what it ran over): the likelier cause when a count proves wrong.
  std::vector<IdLine> suspects;  // their places, as for check_swallowed (line), and the
                                 // section being read then (id)
  bool recordInBlock = false;  // the next record is read from a block ('{' of a d=)
  bool afterBlockRecord = false;  // the fields next passed over are the rest of its record
  std::string gap;          // what the reader passed over before a key

  void add(int line, const FindingPlace& place, std::string_view text) {
    findings.add(line, place, text);
  }
};

// What the passes hand on to each other.
struct CheckAcrossPasses {
  // The count (or presence) to read each section with; -1: the header's.
  int override[SECTION_TOTAL];
  bool utf8 = false;  // the file is taken for UTF-8
  // Records swallowed by the one before them, or passed over for a lost
  // '{': each is counted once (by the place it was found at) against the
  // section it belongs to, whose count is read one lower for it (or higher,
  // for blocks read as records).
  std::set<int> swallowedAt;
  int swallowed[SECTION_TOTAL] = {};

  CheckAcrossPasses() {
    for (int& o : override) o = -1;
  }
};

struct CheckState {
  CheckAcrossPasses across;
  CheckPass pass;
};

// Places of findings: the whole line, or the key (and its value) at the
// column the reader had.
inline FindingPlace place_line(CheckCode code) { return {code, PlaceKind::LINE, 0, 0, 0}; }
inline FindingPlace place_at(CheckCode code, PlaceKind kind, char key, uint32_t hint,
                             uint32_t extra = 0) {
  return {code, kind, key, hint, extra};
}

// The column (from 1) of the character the reader delivered `back` places
// before its position in the piece, as a hint for the finding's place.
uint32_t check_column_back(int back);

// The check in progress, while the reader runs with the check's hooks.
extern CheckState* check_current;

// The check's hooks, to install as txt_read_hooks while a check runs.
extern const ReadHooks CHECK_HOOKS;

// A section counted in the header, not a single record.
inline bool check_slot_is_list(int slot) { return SECTIONS[slot].list; }

// The slot of a section code of message 311 (-1 for the bike computer).
int check_slot_of(int section);

// A value as it stood after its key, for findings: key=text, with quotes or
// parentheses by its form, unprintable bytes as \xHH, long texts shortened.
std::string check_shown_value(const CheckPass& s);

// The same, appended to out.
void check_put_shown_value(std::string& out, const CheckPass& s);

// Takes a record with these keys, met in the slot's section (or after the
// last section when slot is -1), for one of another section when its keys
// say so, and corrects the count to read with: true when the log is to be
// read again.
bool check_reclassify(CheckState& s, int slot, const KeySet& keys);

// Whether every key is one the section's records may hold.
bool check_fits(int slot, const KeySet& keys);

// Reads past the value after an unknown key, whatever its form.
void check_skip_value(FILE* f);

// The record of the section being read swallowed the next one, or the
// reader passed over one without its '{', as found at `at` (a place that
// stays the same from pass to pass): the section it belongs to holds that
// many records fewer for the reader (-1: one more, a block of a record
// without its '{' read as one).
void check_swallowed(CheckState& s, int at, int records = 1);

// Reads up to the next '{' (true) or the end of the file, as the reader
// seeks a record, and tells of fields on the way: a record whose '{' is
// lost (with its '}', a whole record that the reader passes over).
bool check_gap_to_record(FILE* f);

// A value that ran on over a line end, at `at`, may have swallowed the
// next record.
void check_suspect(CheckState& s, int at);

// When a count proves wrong while a value may have swallowed a record, the
// value is taken to have: true when the log is to be read again for it.
bool check_suspect_first(CheckState& s);

// Keys after a record's MaybeSwallowed proved it swallowed the next one.
void check_swallow_confirmed(CheckState& s);

// A record with these keys, the first of the slot's section and without
// the identifier its records have, that is the record of a single-record
// section not announced just before (a rating read as an entry): its
// presence is corrected, true when the log is to be read again.
bool check_unannounced_single(CheckState& s, int slot, const KeySet& keys);

// The hooks on values (check_values.cc).
void check_value(int form, const char* text, int stored, ValueEnd how,
                 const std::string& skipped);
void check_numbers(const char* text, const char* format, int converted, bool whole);
// Whether the check finds no fault in the value text against the format:
// what check_numbers judges of a text the reader did not take whole.
bool check_numbers_sound(const char* text, const char* format);
void check_date(const int* values, int n);
void check_goal_refs(const char* text);
void check_gears(const char* text, bool parsed);
void check_rating_index(int index, int id, int span);
void check_quiet_begin();
void check_quiet_end();
void check_goal_kept(int type, const int16_t (&weeks)[4]);
