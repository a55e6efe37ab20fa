// What a conversion's reader passes over without a word: the damage that
// ri2vod --check names one by one, counted here by kind, so that the
// converter can say there was some and name the command that lists it. The
// counting sites lie where the reader already leaves its fast paths (or,
// for dates and the list pass, cost a few compares), so a clean log reads
// as fast as before. The counts belong to one load at a time.
#pragma once

#include <cstdint>
#include <string>

// The kinds counted, in the order the notice names them.
enum class Passed : int {
  NUMBER,      // stray characters after a number, or a number beyond its field
  EMPTY,       // an empty value
  DATE,        // a date that does not exist, or a year outside 1900-2099
  CUT,         // a value cut at its field's end
  UNCLOSED,    // no '(' or opening quote, a ')' or closing quote that runs on
  RECORD,      // a record that runs into the next '{' or to the end of the file
  UNREAD,      // records after the last section the header announces
  REFERENCE,   // a training entry's reference to a record that does not exist
  DUPLICATE,   // an identifier used twice in its list
  GEARS,       // a gear table that does not parse, dropped
  COMPUTER,    // a bike computer dropped
  BYTE,        // description lines holding bytes a description cannot hold
  BLOCK_CUT,   // description lines beyond their width, or lines beyond the block's room
  UTF8,        // the file is UTF-8
};
inline constexpr int PASSED_KINDS = static_cast<int>(Passed::UTF8) + 1;

struct PassedOver {
  int count[PASSED_KINDS];
  int reports;            // the reader's own reports (dropped records and the like)
  unsigned keys;          // keys read: a value is counted at most once
  unsigned faultKey;      // the key whose value was counted last
  unsigned records;       // records begun
  unsigned braceRecord;   // the record last counted for running on
  int quiet;              // while above 0, number conversions are judged by their caller
  int byteLine;           // the last line a dropped byte was counted on
  int lowByteLine;        // the last line a dropped byte below 0x80 was counted on
  int byteLines;          // lines with dropped bytes
  int lowByteLines;       // of them, lines with a dropped byte below 0x80
  int cutLine;            // the last line a block cut was counted on
};

extern PassedOver txt_passed;

// Forgets every count (each load begins with this).
void passed_over_reset();

// Counts damage of the value being read, at most one for a value.
void passed_over_value(Passed kind);

// Counts damage that is not a value's (a record's, a list's, the file's).
void passed_over_note(Passed kind);

// A record begins; the reader met a '{' inside one (counted once a record).
inline void passed_over_record() { ++txt_passed.records; }
void passed_over_brace();

// A byte that a description cannot hold, dropped at line.
void passed_over_block_byte(int byte, int line);

// Characters of a block dropped at line (beyond its width or its lines).
void passed_over_block_cut(int line);

// The number conversion of text with a format such as "%hu,%hu,%d", when it
// is not exactly those numbers: counted as an empty value or a number.
void passed_over_numbers(const char* text, const char* format);

// A quoted text or a tuple as a scanner read it: `stored` characters of
// text (not terminated), after passing over non-blank characters before its
// opening one (skipped) and a '{' among them (brace); ended by the end of
// the file (eof) or cut at its field's end (cut).
void passed_over_delimited(bool tuple, const char* text, int stored, bool skipped, bool brace,
                           bool eof, bool cut);

// Up to four identifiers separated by ',' (a goal's r value).
void passed_over_goal_refs(const char* text);

// Year, month and day as they are stored (the first n of values).
void passed_over_date_judged(const int* values, int n);
inline void passed_over_date(const int* v, int n) {
  // Days 1 to 28 of 1900-2099 exist in every month: the rest is judged.
  const bool plain = n >= 3 && v[0] >= 1900 && v[0] <= 2099 &&
                     static_cast<unsigned>(v[1] - 1) < 12 && static_cast<unsigned>(v[2] - 1) < 28;
  if (!plain) passed_over_date_judged(v, n);
}

// A record kept with its identifier: a bike, trail or training type (by the
// section code of message 311), counted when its list has it already.
void passed_over_kept(int section, uint16_t id);

// The identifiers kept so far, a bit each in the set of its list: small,
// so that the sets of the lists read stay in the nearest cache.
enum PassedIdList { ID_BIKE, ID_TRAIL, ID_TYPE, ID_ENTRY, ID_LISTS };
extern uint64_t txt_passed_ids[ID_LISTS][65536 / 64];

inline bool passed_over_has_id(PassedIdList list, uint16_t id) {
  return (txt_passed_ids[list][id >> 6] >> (id & 63) & 1) != 0;
}

// Marks id kept in its list; one kept before is counted.
inline void passed_over_mark_id(PassedIdList list, uint16_t id) {
  if (passed_over_has_id(list, id)) passed_over_note(Passed::DUPLICATE);
  txt_passed_ids[list][id >> 6] |= uint64_t{1} << (id & 63);
}

// A training entry kept: its identifier as above, and each reference to a
// bike, trail or training type that was not kept before (all three lists
// come before the entries).
inline void passed_over_entry(uint16_t id, const uint16_t (&refIds)[3]) {
  passed_over_mark_id(ID_ENTRY, id);
  const PassedIdList lists[3] = {ID_BIKE, ID_TRAIL, ID_TYPE};
  for (int k = 0; k < 3; ++k) {
    if (refIds[k] != 0 && !passed_over_has_id(lists[k], refIds[k])) {
      passed_over_note(Passed::REFERENCE);
    }
  }
}

// All counted so far, and their kinds as text ("2 numbers, 1 date").
int passed_over_total();
std::string passed_over_summary();

// Number conversions judged by their caller while one of these lives.
struct PassedOverQuiet {
  PassedOverQuiet() { ++txt_passed.quiet; }
  ~PassedOverQuiet() { --txt_passed.quiet; }
  PassedOverQuiet(const PassedOverQuiet&) = delete;
  PassedOverQuiet& operator=(const PassedOverQuiet&) = delete;
};

// 0 when text is exactly the numbers of format (blanks before each number
// and after the last allowed), else the kind of its fault. Each scanner
// brings its own (convert.cc, and the twin's by sscanf), which the
// differential tests compare.
int txt_number_fault(const char* text, const char* format);
inline constexpr int NUMBER_FAULT_EMPTY = 1;
inline constexpr int NUMBER_FAULT_NUMBER = 2;
