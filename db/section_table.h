// The sections of a log, one row each, in the order the text file holds
// them: what the reader, the writer, the checker and the dump know about a
// section, kept here and nowhere else.
//
// Header line 3 holds the counts of the five lists (bikes, trails, training
// types, entries, goals, in that order); line 4 the next free identifiers of
// the four lists that have one; line 5 the presence values of the rating,
// the personal data and the heart-rate monitor (1 or 0), then the count of
// calendar notes. `headerPlace` is the 1-based place of a section's number
// on its line.
#pragma once

#include <array>
#include <cstdint>

// The sections in file order (the order the loader reads them).
enum class Section : uint8_t { PERSONAL, HRM, BIKE, TRAIL, TYPE, RATING, ENTRY, GOAL, CALENDAR };
inline constexpr int SECTION_TOTAL = 9;

// What identifies a record of the section.
enum class IdKind : uint8_t {
  NONE,        // no identifier (single records, goals, calendar notes)
  REFERENCED,  // I=, 16 bits, named by the R= of entries and the r= of goals
  OWN,         // I=, 16 bits, named by no other record
};

struct SectionInfo {
  Section section;
  int code;           // the section code of message 311 ("in section %d")
  const char* label;  // its comment line in the text file: "# <label> data"
  const char* noun;   // what a record is, as people write it ("training type"):
                      // "2 training type records announced"
  const char* table;  // the dump's name of its table ("types")
  const char* keys;   // the keys a record of it may hold
  bool list;          // a list with a count, not a single record with a presence value
  int headerLine;     // 3 or 5: the line that holds its count or presence
  int headerPlace;    // 1-based place on that line
  int idPlace;        // 1-based place of its next identifier on line 4, or 0
  int countBits;      // width of its count in the root (1: a presence value)
  IdKind idKind;
};

inline constexpr std::array<SectionInfo, SECTION_TOTAL> SECTIONS{{
    {Section::PERSONAL, 1, "personal", "personal data", "personal", "napysh", false, 5, 2, 0, 1,
     IdKind::NONE},
    {Section::HRM, 2, "HRM", "heart-rate monitor", "monitor", "nsfl", false, 5, 3, 0, 1,
     IdKind::NONE},
    {Section::BIKE, 3, "Bike", "bike", "bikes", "InbmsSyAXdCG", true, 3, 1, 1, 16,
     IdKind::REFERENCED},
    {Section::TRAIL, 7, "Trail", "trail", "trails", "InmAalsMXd", true, 3, 2, 2, 16,
     IdKind::REFERENCED},
    {Section::TYPE, 6, "Training types", "training type", "types", "InvzhXd", true, 3, 3, 3, 16,
     IdKind::REFERENCED},
    {Section::RATING, 5, "Rating", "rating", "rating", "lhd", false, 5, 1, 0, 1, IdKind::NONE},
    {Section::ENTRY, 8, "Training entry", "training entry", "entries", "IDRtolAczhrTXd", true, 3, 4,
     4, 16, IdKind::OWN},
    {Section::GOAL, 9, "Goal", "goal", "goals", "TnlrcDP", true, 3, 5, 0, 16, IdKind::NONE},
    {Section::CALENDAR, 10, "Calendar", "calendar note", "calendar", "DXd", true, 5, 4, 0, 16,
     IdKind::NONE},
}};

// The section code of message 311 for a bike's computer sub-record, which
// is part of a bike and has no row of its own.
inline constexpr int COMPUTER_SECTION_CODE = 4;
inline constexpr const char* COMPUTER_KEYS = "bmsoz";

constexpr int section_index(Section s) { return static_cast<int>(s); }

// A number for each section, indexed by section_index: what the header
// holds for it (a count, or a presence value for a single record).
using SectionCounts = std::array<int, SECTION_TOTAL>;

constexpr const SectionInfo& section_info(Section s) { return SECTIONS[section_index(s)]; }

// Each row stands at the place of its section, so section_info is an index.
constexpr bool sections_in_order() {
  for (int i = 0; i < SECTION_TOTAL; ++i) {
    if (section_index(SECTIONS[i].section) != i) return false;
  }
  return true;
}
static_assert(sections_in_order());

// The row of a message-311 section code, or null (the computer, anything else).
constexpr const SectionInfo* section_of_code(int code) {
  for (const SectionInfo& info : SECTIONS) {
    if (info.code == code) return &info;
  }
  return nullptr;
}

// The message-311 section code of the section.
constexpr int section_code(Section s) { return section_info(s).code; }
