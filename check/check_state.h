// What a check of the log keeps while the reader runs: the findings so far,
// where the reader stands (section, record, key, value) and what the kept
// records need for the checks after the load. Shared by the check's files.
#pragma once

#include <bitset>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The sections in the order the loader reads them.
enum CheckSlot {
  SLOT_PERSONAL,
  SLOT_HRM,
  SLOT_BIKE,
  SLOT_TRAIL,
  SLOT_TYPE,
  SLOT_RATING,
  SLOT_ENTRY,
  SLOT_GOAL,
  SLOT_CALENDAR,
  SLOT_COUNT
};

// A section of records counted in the header, not a single record.
inline bool check_slot_is_list(int slot) { return slot >= SLOT_BIKE && slot != SLOT_RATING; }

// A set of key characters.
using KeySet = std::bitset<256>;

inline void add_key(KeySet& keys, char key) { keys.set(static_cast<unsigned char>(key)); }

struct CheckFinding {
  int line;
  std::string text;
};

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

struct EntryRefs {
  uint16_t id;
  uint16_t refs[3];
  int line;
};

struct CheckState {
  std::vector<CheckFinding> findings;

  // Kept across passes.
  int override[SLOT_COUNT];     // the count (or presence) to read with; -1: the header's
  int headerCount[SLOT_COUNT];  // what the header announced
  int headerLine[6] = {};       // line of header step 1-5
  bool restartAllowed = true;
  bool utf8 = false;

  // Per pass.
  int effective[SLOT_COUNT] = {};
  int begun[SLOT_COUNT] = {};  // records begun in each section
  bool lostBrace[SLOT_COUNT] = {};
  int slot = -1;  // section of the record being read, -1 between records
  int recordLine = 0;
  KeySet recordKeys;     // keys of the record so far
  KeySet swallowedKeys;  // keys inside its values (lost quotes and the like)
  bool inRecord = false;
  bool endOfFileInRecord = false;
  bool ranOn = false;  // the record ran into the next '{'
  std::vector<CheckFinding> unknownKeys;  // of the record, told when it has ended
  bool inComputer = false;
  int computerLine = 0;
  KeySet computerKeys;
  char key = 0;
  int keyLine = 0;
  int valueForm = 0;
  // The start of the key's value, without its quotes or parentheses, as
  // findings show it (empty when the file ended before it).
  std::string valueText;
  bool valueFlagged = false;
  int quiet = 0;
  bool skipping = false;
  std::vector<IdLine> ids[4];  // kept bikes, trails, training types, entries
  std::vector<EntryRefs> entries;
  std::map<int, std::string> blockBytes;  // line -> the bytes dropped there
  std::map<int, std::pair<bool, int>> blockCuts;  // line -> lines?, limit

  CheckState() {
    for (int& o : override) o = -1;
    for (int& c : headerCount) c = 0;
  }

  // Forgets what a pass found.
  void new_pass() {
    findings.clear();
    for (int s = 0; s < SLOT_COUNT; ++s) {
      effective[s] = 0;
      begun[s] = 0;
      lostBrace[s] = false;
    }
    slot = -1;
    inRecord = false;
    endOfFileInRecord = false;
    ranOn = false;
    unknownKeys.clear();
    inComputer = false;
    recordKeys.reset();
    swallowedKeys.reset();
    key = 0;
    valueFlagged = false;
    quiet = 0;
    skipping = false;
    for (auto& v : ids) v.clear();
    entries.clear();
    blockBytes.clear();
    blockCuts.clear();
  }

  void add(int line, std::string text) { findings.push_back({line, std::move(text)}); }
};

// The slot of a section code of message 311 (-1 for the bike computer).
int check_slot_of(int section);

// The section's name as its comment line has it ("Bike", "Training entry").
const char* check_section_name(int slot);

// The keys a record of the section may hold.
const char* check_section_keys(int slot);

// A value as it stood after its key, for findings: key=text, with quotes or
// parentheses by its form, unprintable bytes as \xHH, long texts shortened.
std::string check_shown_value(const CheckState& s);

// Takes a record with these keys, met in the slot's section (or after the
// last section when slot is -1), for one of another section when its keys
// say so, and corrects the count to read with: true when the log is to be
// read again.
bool check_reclassify(CheckState& s, int slot, const KeySet& keys);

// Whether every key is one the section's records may hold.
bool check_fits(int slot, const KeySet& keys);

// Reads past the value after an unknown key, whatever its form.
void check_skip_value(FILE* f);
