// The read-back of a written text database and its comparison, field by
// field, with the database it was written from.
#include "textdb/save_check.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "db/records.h"
#include "db/section_table.h"
#include "textdb/loader.h"
#include "textdb/read_hooks.h"
#include "textdb/scanner.h"
#include "textdb/write_records.h"

namespace {

// --- The comparison. Each step records the first field that differs; once
// one has, the rest is passed over.

struct Compare {
  std::string where;       // the record being compared
  std::string difference;  // the first difference, or empty

  bool differs() const { return !difference.empty(); }
  void note(const char* field) {
    if (!differs()) difference = where + ", field " + field;
  }
  // Both sides share one T, so a call with two different types does not compile instead of
  // converting silently.
  template <typename T>
  void value(const char* field, T a, T b) {
    if (a != b) note(field);
  }
  // A number as written: printf's format of the writer, so both sides round alike.
  void real(const char* field, const char* format, float a, float b) {
    // 64 bytes hold the widest float: about 39 digits before the point, a sign, the point and the
    // few decimals of the formats used here. With "%5.1f", 12.34 and 12.3 both print as " 12.3"
    // and count as equal.
    char x[64];
    char y[64];
    std::snprintf(x, sizeof x, format, static_cast<double>(a));
    std::snprintf(y, sizeof y, format, static_cast<double>(b));
    if (std::strcmp(x, y) != 0) note(field);
  }
  template <size_t N>
  void text(const char* field, const char (&a)[N], const char (&b)[N]);
};

std::string trimmed_both(std::string s) {
  // For a text of blanks only, find_last_not_of gives npos, which wraps to 0 when 1 is added, so
  // everything is erased; the second erase then works on an empty string. Only ' ' is trimmed, not
  // tabs or line ends.
  s.erase(s.find_last_not_of(' ') + 1);
  s.erase(0, s.find_first_not_of(' '));
  return s;
}

// A quoted text as written, without the blanks around it (a text of blanks
// only is written as it stands, and reads back as blanks).
template <size_t N>
std::string quoted(const char (&field)[N]) {
  return trimmed_both(txt_quoted_copy(field, N, false));
}

// Defined outside the struct because it needs quoted, which is declared after Compare. Both sides
// go through the writer's own copy, so a change that writing makes to the kept text does not count
// as a difference.
template <size_t N>
void Compare::text(const char* field, const char (&a)[N], const char (&b)[N]) {
  if (quoted(a) != quoted(b)) note(field);
}

// A null text and an empty one both become "", so the two compare as equal.
std::string heap(const HeapText& t) { return t ? std::string(t.get()) : std::string(); }

std::string trimmed_end(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

void description(Compare& c, int16_t linesA, const HeapText& a, int16_t linesB,
                 const HeapText& b) {
  c.value("d", heap(a), heap(b));
  // Line counts matter only when at least one side has a text; with both null, whatever the counts
  // hold is ignored. A null text against an empty one passes the comparison above but must still
  // agree here.
  if (a || b) c.value("d (lines)", linesA, linesB);
}

// The compare overloads are chosen by record type, which lets single and list below serve every
// kind of record. Field names passed to c are the ones that appear in the resulting message, so
// they follow the keys of the text.
void compare(Compare& c, const PersonalInfo& a, const PersonalInfo& b) {
  c.text("n", a.name, b.name);
  c.text("a", a.address, b.address);
  c.text("p", a.phone, b.phone);
  c.value("y", a.birthYear, b.birthYear);
  c.value("s", a.sex, b.sex);
  c.real("h", "%5.1f", a.height, b.height);
}

void compare(Compare& c, const HeartRateMonitor& a, const HeartRateMonitor& b) {
  c.text("n", a.name, b.name);
  c.text("s", a.serialNumber, b.serialNumber);
  c.value("f", a.features, b.features);
  c.value("l", a.valueL, b.valueL);
}

void compare(Compare& c, const RatingData& a, const RatingData& b) {
  c.value("l", a.low, b.low);
  c.value("h", a.high, b.high);
  // A missing texts array counts as zero steps whatever count says. This also keeps the loop below
  // from indexing a null array, and its double bound stops at the shorter scale when the step
  // counts differ.
  const int16_t countA = a.texts ? a.count : 0;
  const int16_t countB = b.texts ? b.count : 0;
  c.value("d (steps)", countA, countB);
  for (int i = 0; i < countA && i < countB; ++i) {
    c.value("d", trimmed_both(a.texts[i]), trimmed_both(b.texts[i]));
  }
}

void compare(Compare& c, const CalendarEntry& a, const CalendarEntry& b) {
  c.value("D", a.date.year, b.date.year);
  c.value("D", a.date.month, b.date.month);
  c.value("D", a.date.day, b.date.day);
  c.value("X", a.flags, b.flags);
  // Only the end is trimmed, so a blank added or lost at the start of a note is a difference,
  // unlike in the name fields.
  c.value("d", trimmed_end(txt_quoted_copy(a.text, sizeof a.text, false)),
          trimmed_end(txt_quoted_copy(b.text, sizeof b.text, false)));
}

void compare_computer(Compare& c, const BikeComputer* a, const BikeComputer* b) {
  // Stands in for a missing computer, so that null against a computer equal to this
  // value-initialised one gives no difference, while null against one with a brand is reported at
  // "C: b".
  static const BikeComputer none{};
  const BikeComputer& x = a != nullptr ? *a : none;
  const BikeComputer& y = b != nullptr ? *b : none;
  c.text("C: b", x.brand, y.brand);
  c.text("C: m", x.model, y.model);
  c.text("C: s", x.serialNumber, y.serialNumber);
  c.value("C: o", x.options, y.options);
  c.real("C: z", "%4.0f", x.pairZ[0], y.pairZ[0]);
  c.real("C: z", "%6.2f", x.pairZ[1], y.pairZ[1]);
}

void compare_gears(Compare& c, const GearTable* a, const GearTable* b) {
  static const GearTable none{};
  const GearTable& x = a != nullptr ? *a : none;
  const GearTable& y = b != nullptr ? *b : none;
  // The counts are capped at 4 and 9 before use, so the loops below stay within the entries the
  // text can hold, and a count of 12 rear gears equals one of 9.
  const int frontX = x.frontCount < 4 ? x.frontCount : 4;
  const int rearX = x.rearCount < 9 ? x.rearCount : 9;
  const int frontY = y.frontCount < 4 ? y.frontCount : 4;
  const int rearY = y.rearCount < 9 ? y.rearCount : 9;
  // Packs both counts into one number so that they are compared in one step: 2 front and 7 rear
  // give 2 * 16 + 7 = 39. The rear count is at most 9, below 16, so it cannot run into the front
  // count.
  c.value("G (counts)", frontX * 16 + rearX, frontY * 16 + rearY);
  // A table without counts is written as G=(0) unless it is a table at all.
  if (a != nullptr || b != nullptr) c.real("G", "%5.2f", x.valueG, y.valueG);
  for (int i = 0; i < frontX && i < frontY; ++i) c.value("G", x.front[i], y.front[i]);
  for (int j = 0; j < rearX && j < rearY; ++j) c.value("G", x.rear[j], y.rear[j]);
}

void compare(Compare& c, const Bike& a, const Bike& b) {
  c.value("I", a.id, b.id);
  c.text("n", a.name, b.name);
  c.text("b", a.brand, b.brand);
  c.text("m", a.model, b.model);
  c.text("s", a.serialNumber, b.serialNumber);
  c.real("S", "%5.2f", a.valueS, b.valueS);
  c.value("y", a.pairY[0], b.pairY[0]);
  c.value("y", a.pairY[1], b.pairY[1]);
  c.value("A", a.attributes, b.attributes);
  c.value("X", a.flags, b.flags);
  description(c, a.descriptionLines, a.description, b.descriptionLines, b.description);
  // get() passes null for a missing sub-record, which both helpers accept and replace by an empty
  // one.
  compare_computer(c, a.computer.get(), b.computer.get());
  compare_gears(c, a.gears.get(), b.gears.get());
}

void compare(Compare& c, const Trail& a, const Trail& b) {
  c.value("I", a.id, b.id);
  c.text("n", a.name, b.name);
  c.text("m", a.textM, b.textM);
  c.real("A", "%9.3f", a.valueA, b.valueA);
  c.real("a", "%9.3f", a.pairA[0], b.pairA[0]);
  c.real("a", "%9.3f", a.pairA[1], b.pairA[1]);
  c.real("l", "%7.2f", a.length, b.length);
  c.value("s", a.valueS, b.valueS);
  c.value("X", a.flags, b.flags);
  c.value("M", a.flagM != 0, b.flagM != 0);
  description(c, a.descriptionLines, a.description, b.descriptionLines, b.description);
}

void compare(Compare& c, const TrainingType& a, const TrainingType& b) {
  c.value("I", a.id, b.id);
  c.text("n", a.name, b.name);
  for (int i = 0; i < 3; ++i) c.real("v", "%7.3f", a.tripleV[i], b.tripleV[i]);
  c.value("z", a.pairZ[0], b.pairZ[0]);
  c.value("z", a.pairZ[1], b.pairZ[1]);
  c.real("h", "%4.0f", a.pairH[0], b.pairH[0]);
  c.real("h", "%5.1f", a.pairH[1], b.pairH[1]);
  c.value("X", a.flags, b.flags);
  description(c, a.descriptionLines, a.description, b.descriptionLines, b.description);
}

void compare(Compare& c, const TrainingEntry& a, const TrainingEntry& b) {
  c.value("I", a.id, b.id);
  c.value("D", a.date.year, b.date.year);
  c.value("D", a.date.month, b.date.month);
  c.value("D", a.date.day, b.date.day);
  for (int i = 0; i < 3; ++i) c.value("R", a.refIds[i], b.refIds[i]);
  c.value("R", a.ratingIndex, b.ratingIndex);
  c.real("t", "%6.0f", a.time, b.time);
  c.real("o", "%6.1f", a.odometer[0], b.odometer[0]);
  c.real("o", "%6.1f", a.odometer[1], b.odometer[1]);
  c.real("l", "%7.2f", a.distance, b.distance);
  // Written when the kept second value is above 0, though it may read back
  // as 0 (written without its fraction).
  if (a.tripleH[1] > 0.0f) {
    // The "%6.0f" format makes a kept 0.4 print as 0, so it agrees with the 0 read back.
    for (int i = 0; i < 3; ++i) c.real("h", "%6.0f", a.tripleH[i], b.tripleH[i]);
    c.value("r", a.tripleR.first, b.tripleR.first);
    c.value("r", a.tripleR.second, b.tripleR.second);
    c.value("r", a.tripleR.third, b.tripleR.third);
    c.value("z", a.pairZ[0], b.pairZ[0]);
    c.value("z", a.pairZ[1], b.pairZ[1]);
  }
  // "%e" keeps six digits after the point of the mantissa, so the tolerance follows the size of
  // the number, unlike the fixed decimals of the other fields.
  c.real("c", "%e", a.correction, b.correction);
  c.value("X", a.flags, b.flags);
  c.real("T", "%5.1f", a.pairT[0], b.pairT[0]);
  c.real("T", "%5.1f", a.pairT[1], b.pairT[1]);
  c.real("A", "%7.1f", a.valueA, b.valueA);
  description(c, a.descriptionLines, a.description, b.descriptionLines, b.description);
}

// The identifiers the writer writes: the first, then up to the first 0.
int goal_refs_written(const Goal& g) {
  // Starts at 1 because the first identifier counts even when it is 0. So {3, 0, 5, 0} gives 1,
  // the 5 being ignored, and {0, 4, 0, 0} gives 2. The bound of 4 is tested before refIds is read.
  int used = 1;
  while (used < 4 && g.refIds[used] != 0) ++used;
  return used;
}

void compare(Compare& c, const Goal& a, const Goal& b) {
  c.value("T", a.type, b.type);
  c.text("n", a.name, b.name);
  c.real("l", "%7.1f", a.target, b.target);
  // The kept side's count, at most 4, bounds the loop for both arrays. If the counts differ, that
  // has already been noted and the loop adds nothing.
  const int used = goal_refs_written(a);
  c.value("r (count)", used, goal_refs_written(b));
  for (int i = 0; i < used; ++i) c.value("r", a.refIds[i], b.refIds[i]);
  if (a.type == 2) c.value("c", a.valueC, b.valueC);
  // The kept goal's type selects which form of period is read on both sides. A type that differs
  // was noted above, so comparing the other side in the wrong form cannot replace that message.
  if (a.type == 1 || a.type == 2 || a.type == 4) {
    const auto& x = a.period.dates;
    const auto& y = b.period.dates;
    c.value("D", x.startDate.year, y.startDate.year);
    c.value("D", x.startDate.month, y.startDate.month);
    c.value("D", x.startDate.day, y.startDate.day);
    c.value("D", x.endDate.year, y.endDate.year);
    c.value("D", x.endDate.month, y.endDate.month);
    c.value("D", x.endDate.day, y.endDate.day);
  } else if (a.type == 3) {
    for (int i = 0; i < 4; ++i) c.value("P", a.period.weekPeriod[i], b.period.weekPeriod[i]);
  }
}

const char* noun_of(Section s) { return section_info(s).label; }

template <typename Record>
void single(Compare& c, Section s, const Record* a, const Record* b) {
  if (c.differs()) return;
  c.where = noun_of(s);
  // Exactly one side being null is a difference: "is missing" when only the kept record exists,
  // "appears" when only the read one does. With both null there is nothing to compare.
  if ((a == nullptr) != (b == nullptr)) {
    c.difference = c.where + (a != nullptr ? " is missing" : " appears");
    return;
  }
  if (a != nullptr) compare(c, *a, *b);
}

// What a record is told by in its list: its identifier, a goal its name as
// written, a note its date. The reader puts some lists in an order of their
// texts, which the written form (trimmed) may change; so the records are
// matched by this key, in list order among those that share it.
template <typename Record>
std::string key_of(const Record& r) {
  // The order of the tests matters: a training entry has both an id and a date and must be told by
  // its id. Goals have no id but a period, and what is left is told by its date, as in
  // "D=(1992,5,1)".
  if constexpr (requires { r.id; }) {
    return "I=" + std::to_string(r.id);
  } else if constexpr (requires { r.period; }) {
    return "n=\"" + quoted(r.name) + "\"";
  } else {
    return "D=(" + std::to_string(r.date.year) + "," + std::to_string(r.date.month) + "," +
           std::to_string(r.date.day) + ")";
  }
}

// The records written of the kept list (up to `limit`, all when negative),
// each with the record of the read list that has its key.
template <typename Record>
void list(Compare& c, Section s, const Record* a, const Record* b, int limit) {
  if (c.differs()) return;
  std::map<std::string, std::vector<const Record*>> read;
  // Appending in list order keeps records that share a key in sequence, so the second kept note of
  // a date is paired with the second one read for that date.
  for (const Record* r = b; r != nullptr; r = r->next) read[key_of(*r)].push_back(r);
  std::map<std::string, size_t> taken;
  std::set<const Record*> matched;
  int n = 1;
  // A limit of 3 stops after three records even if the list goes on. A negative limit only moves
  // further from 0, so the list is followed to its end.
  for (; a != nullptr && limit != 0; a = a->next, ++n, --limit) {
    const std::string key = key_of(*a);
    c.where = std::string(noun_of(s)) + " record " + std::to_string(n) + " (" + key + ")";
    const auto found = read.find(key);
    // A reference, so that the increment below is remembered for the next record with this key; a
    // new key starts at 0. Once used reaches the number of records read under the key, the kept
    // record has no partner.
    size_t& used = taken[key];
    if (found == read.end() || used >= found->second.size()) {
      c.difference = c.where + " is missing";
      return;
    }
    const Record* other = found->second[used++];
    matched.insert(other);
    compare(c, *a, *other);
    if (c.differs()) return;
  }
  // Reached when every written record found an equal partner; a record read beyond those is
  // reported. Here the number is its position in the read list, while n above counts in the kept
  // list.
  int m = 1;
  for (const Record* r = b; r != nullptr; r = r->next, ++m) {
    if (matched.count(r) == 0) {
      c.difference = std::string(noun_of(s)) + " record " + std::to_string(m) + " (" +
                     key_of(*r) + ") appears";
      return;
    }
  }
}

// Dereferences both setup records without a test, so the caller must rule out null first, as
// txt_first_difference does.
void header(Compare& c, const Database& a, const Database& b) {
  c.where = "header line 1";
  c.value("rev", a.revision, b.revision);
  c.where = "header line 2";
  const SetupData& s = *a.setup;
  const SetupData& t = *b.setup;
  c.value("date format", s.dateFormat, t.dateFormat);
  c.value("date separator", s.dateSeparator, t.dateSeparator);
  c.value("time format", s.timeFormat, t.timeFormat);
  c.value("time separator", s.timeSeparator, t.timeSeparator);
  c.value("distance unit", s.distanceUnit, t.distanceUnit);
  c.value("length unit 1", s.lengthUnit1, t.lengthUnit1);
  c.value("length unit 2", s.lengthUnit2, t.lengthUnit2);
  c.value("speed unit", s.speedUnit, t.speedUnit);
  c.value("temperature unit", s.temperatureUnit, t.temperatureUnit);
  c.value("options", s.options, t.options);
  c.where = "header line 4";
  c.value("next bike id", a.nextBikeId, b.nextBikeId);
  c.value("next trail id", a.nextTrailId, b.nextTrailId);
  c.value("next type id", a.nextTypeId, b.nextTypeId);
  c.value("next entry id", a.nextEntryId, b.nextEntryId);
}

// --- The read-back: the reader's reports are kept, the first one named.

std::string first_report;

// The hooks are plain functions with no object of their own, so the report is held in a variable
// of this file. The line is asked for at once, while the reader still stands at the piece
// concerned; later reports are dropped.
void keep(const std::string& what) {
  if (first_report.empty()) {
    first_report = what + " at line " + std::to_string(txt_line_of_piece());
  }
}

bool on_report(int number, MsgArgs) {
  keep("message " + std::to_string(number));
  return true;
}
void on_unknown_key(FILE*, int section, char key) {
  keep("unknown key '" + std::string(1, key) + "' in section " + std::to_string(section));
}
void on_rating_index(int index, int id, int) {
  keep("rating " + std::to_string(index) + " of entry " + std::to_string(id) +
       " beyond the scale");
}



// Empty bodies for events that do not count against the file. Hooks with the same signature share
// one: no_int serves headerLine and recordBegin, no_event serves three slots.
void no_int(int) {}
void no_counts(SectionCounts&) {}
void no_end(bool, uint16_t) {}
void no_refs(uint16_t, const uint16_t (&)[3]) {}
void no_key(char, int) {}
void no_event() {}
void no_value(int, const char*, int, ValueEnd, const std::string&) {}
void no_numbers(const char*, const char*, int, bool) {}
void no_date(const int*, int) {}
void no_text(const char*) {}
void no_goal(int, const int16_t (&)[4]) {}
void no_gears(const char*, bool) {}
void no_computer_end(bool, float) {}
// A byte or a line that a block cannot hold shows as a difference of its field.
void no_byte(int, int) {}
void no_cut(int, bool, int) {}

// Only report, unknownKey and ratingIndex lead to keep, so these alone can make a read-back fail
// by a report. Designated initialisers must stay in the order in which ReadHooks declares its
// members.
const ReadHooks READ_BACK_HOOKS = {
    .report = on_report,
    .headerLine = no_int,
    .sectionCounts = no_counts,
    .recordBegin = no_int,
    .recordEnd = no_end,
    .entryRefs = no_refs,
    .key = no_key,
    .readKey = nullptr,
    .findRecord = nullptr,
    .unknownKey = on_unknown_key,
    .value = no_value,
    .numbers = no_numbers,
    .date = no_date,
    .quietBegin = no_event,
    .quietEnd = no_event,
    .goalRefs = no_text,
    .goalKept = no_goal,
    .gears = no_gears,
    .computerBegin = no_event,
    .computerEnd = no_computer_end,
    .ratingIndex = on_rating_index,
    .blockByte = no_byte,
    .blockCut = no_cut,
};

struct FileCloser {
  // unique_ptr calls this only for a non-null pointer, so a failed fopen does not reach fclose.
  void operator()(FILE* f) const { std::fclose(f); }
};

// Puts current_database and the hooks back however the read ends.
struct Restore {
  // Both values are taken when the object is made, so it must be created before either global is
  // changed.
  Database* database = current_database;
  const ReadHooks* hooks = txt_read_hooks;
  ~Restore() {
    current_database = database;
    txt_read_hooks = hooks;
  }
};

}  // namespace

// Goes through the header and then the sections in the order of the text, so the difference
// returned is the earliest by section. After one is found, single and list return at once.
std::string txt_first_difference(const Database& kept, const Database& back) {
  Compare c;
  if (kept.setup == nullptr || back.setup == nullptr) return "no setup record";
  header(c, kept, back);
  single(c, Section::PERSONAL, kept.personal, back.personal);
  single(c, Section::HRM, kept.heartRateMonitor, back.heartRateMonitor);
  list(c, Section::BIKE, kept.bikeHead, back.bikeHead, kept.bikeCount);
  list(c, Section::TRAIL, kept.trailHead, back.trailHead, kept.trailCount);
  list(c, Section::TYPE, kept.typeHead, back.typeHead, kept.typeCount);
  single(c, Section::RATING, kept.rating, back.rating);
  list(c, Section::ENTRY, kept.entryHead, back.entryHead, kept.entryCount);
  list(c, Section::GOAL, kept.goalHead, back.goalHead, kept.goalCount);
  // No count is passed for the calendar: -1 compares the whole kept list.
  list(c, Section::CALENDAR, kept.calendarHead, back.calendarHead, -1);
  return c.difference;
}

std::string txt_read_back(const std::string& path, const Database& kept, Database& back) {
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) return "cannot be read back";
  int loaded = 0;
  {
    // The inner block ends this object's life right after the load, so the caller's database and
    // hooks are back before the result is judged and on every return below.
    const Restore restore;
    // Clears what an earlier read-back may have left, which would otherwise be taken for a report
    // on this file.
    first_report.clear();
    init_database(&back);
    current_database = &back;
    txt_read_hooks = &READ_BACK_HOOKS;
    loaded = txt_load_stream(f.get(), "READBACK.zr1");
  }
  // Reports are checked before the load's result, so a load that failed with a report is explained
  // by it, and one that returned 1 but reported something is refused too.
  if (!first_report.empty()) return "reads back with " + first_report;
  if (loaded != 1) return "does not read back";
  const std::string difference = txt_first_difference(kept, back);
  if (!difference.empty()) return "reads back otherwise: " + difference;
  return std::string();
}
