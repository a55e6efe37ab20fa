// The records of a decoded binary database moved into the in-memory form
// the text writer writes: texts padded into their fields, references and
// pairs put back in the places the binary writer took them from, flags and
// options turned back into their bits. Then the log written through the
// text writer's record writers, with the few changes that a log the binary
// file came from needs to read back the same.
#include "dump/zrb_to_zr1.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <vector>

#include "db/lists.h"
#include "db/section_table.h"
#include "textdb/blocks.h"
#include "textdb/write_records.h"
#include "textdb/writer.h"
#include "util/calendar.h"

const char* const ZRB_TO_ZR1_LOST =
    "the binary file keeps no calendar notes, date and time formats or separators, revision, "
    "next free identifiers, description line breaks, heights, bike S and y values or entry "
    "flags: defaults written";

namespace {

// A text into a fixed field, blank-padded to its capacity as the reader
// pads it; a longer text is cut at the capacity.
// An empty text stays empty, as a field the log does not give.
template <size_t N>
void put_field(char (&field)[N], const std::string& text) {
  if (text.empty()) {
    std::memset(field, 0, N);
    return;
  }
  std::memset(field, ' ', N - 1);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
  field[N - 1] = '\0';
}

// A description block holds up to 20 lines of 60 characters.
constexpr size_t DESCRIPTION_WIDTH = 60;

// The binary file keeps a description trimmed, with each line break as a
// blank. Back in lines: the blanks at either end were line breaks (trimming
// would have removed real ones), and the text between is cut at blanks into
// lines as long as the block allows, the fewest lines that hold it.
std::string description_lines(const std::string& text, int16_t& lines) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {  // only blanks, which trimming keeps
    lines = 1;
    return text;
  }
  const size_t end = text.find_last_not_of(' ') + 1;
  std::string out(first, '\n');
  lines = static_cast<int16_t>(first + 1);
  size_t start = first;
  while (end - start > DESCRIPTION_WIDTH) {
    // The last blank that ends a line of at most the width; a longer run
    // without one is cut at the width, as the reader would.
    size_t cut = text.rfind(' ', start + DESCRIPTION_WIDTH);
    const bool at_blank = cut != std::string::npos && cut > start;
    if (!at_blank) cut = start + DESCRIPTION_WIDTH;
    out.append(text, start, cut - start);
    out += '\n';
    ++lines;
    start = at_blank ? cut + 1 : cut;
  }
  out.append(text, start, end - start);
  out.append(text.size() - end, '\n');
  lines = static_cast<int16_t>(lines + static_cast<int16_t>(text.size() - end));
  return out;
}

HeapText description_of(const std::optional<std::string>& text, int16_t& lines) {
  lines = 0;
  if (!text) return HeapText();
  const std::string joined = description_lines(*text, lines);
  HeapText h = new_heap_text(joined.size() + 1);
  std::memcpy(h.get(), joined.data(), joined.size());
  return h;
}

// The four flag bytes back into the record's bits.
uint8_t flags_of(const DecodedFlags& f) {
  return static_cast<uint8_t>((f[0] ? 0 : 0x04) | (f[1] ? 0 : 0x08) | (f[2] ? 0x10 : 0) |
                              (f[3] ? 0 : 0x01));
}

// The file's nine option bits back into the setup's.
uint32_t options_of(uint32_t word) {
  // {bit in the file, bit of the setup's options}
  static constexpr uint32_t moves[][2] = {
      {0x001, 0x001}, {0x002, 0x002}, {0x004, 0x004}, {0x008, 0x020}, {0x010, 0x100},
      {0x020, 0x400}, {0x040, 0x800}, {0x080, 0x010}, {0x100, 0x080},
  };
  uint32_t options = 0;
  for (const auto& m : moves) {
    if (word & m[0]) options |= m[1];
  }
  return options;
}

Date date_of(int16_t year, uint16_t month, uint16_t day) {
  return Date{static_cast<uint8_t>(day), static_cast<uint8_t>(month), year};
}

void fill_setup(const DecodedSetup& d, SetupData& s) {
  s.options = options_of(d.options);
  s.distanceUnit = d.metricDistance ? 0 : 1;
  s.lengthUnit1 = d.metricLength ? 0 : 1;
  s.lengthUnit2 = s.lengthUnit1;
  s.speedUnit = d.metricSpeed ? 0 : 1;
  s.temperatureUnit = d.celsius ? 0 : 1;
}

PersonalInfo* personal_of(const DecodedPersonal& d) {
  PersonalInfo* p = new_personal_info();
  put_field(p->name, d.name);
  put_field(p->address, d.address);
  put_field(p->phone, d.phone);
  p->birthYear = d.birthYear;
  p->sex = d.sexIs1 ? 1 : 0;
  return p;
}

HeartRateMonitor* monitor_of(const DecodedMonitor& d) {
  HeartRateMonitor* m = new_heart_rate_monitor();
  put_field(m->name, d.name);
  put_field(m->serialNumber, d.serialNumber);
  const bool bits[] = {d.feature01, d.feature02, d.feature04, d.feature08, d.feature10};
  for (uint32_t i = 0; i < 5; ++i) {
    if (bits[i]) m->features |= 1u << i;
  }
  m->valueL = d.valueL;
  return m;
}

// Steps 1 to n as a scale from 1 to n: the file keeps the texts, not the
// bounds, and the step values follow from the count alone.
RatingData* rating_of(const DecodedRating& d) {
  RatingData* r = new_rating();
  const auto n = static_cast<int16_t>(d.steps.size());
  if (n == 0) return r;
  constexpr size_t width = 21;  // 20 characters of a step and the NUL
  r->low = 1;
  r->high = n;
  r->count = n;
  r->textBlock = std::make_unique<char[]>(static_cast<size_t>(n) * width);
  r->texts = std::make_unique<char*[]>(static_cast<size_t>(n));
  for (int16_t i = 0; i < n; ++i) {
    char* text = r->textBlock.get() + static_cast<size_t>(i) * width;
    const std::string& s = d.steps[static_cast<size_t>(i)].text;
    // An empty text is a step the block had no line for.
    if (!s.empty()) {
      std::memset(text, ' ', width - 1);
      std::memcpy(text, s.data(), std::min(s.size(), width - 1));
    }
    r->texts[i] = text;
  }
  return r;
}

Bike* bike_of(const DecodedBike& d) {
  Bike* b = new_bike();
  b->id = d.id;
  b->flags = flags_of(d.flags);
  put_field(b->name, d.name);
  put_field(b->brand, d.brand);
  put_field(b->model, d.model);
  put_field(b->serialNumber, d.serialNumber);
  b->attributes =
      (d.attribute08 ? 0x08u : 0u) | (d.attribute02 ? 0x02u : 0u) | (d.attribute01 ? 0x01u : 0u);
  b->description = description_of(d.description, b->descriptionLines);
  if (d.computer) {
    b->computer.reset(new_bike_computer());
    put_field(b->computer->brand, d.computer->brand);
    put_field(b->computer->model, d.computer->model);
    put_field(b->computer->serialNumber, d.computer->serialNumber);
    b->computer->pairZ[0] = d.computer->z1;
    b->computer->pairZ[1] = d.computer->z2;
    b->computer->options = d.computer->options;
  }
  if (d.gears) {
    b->gears.reset(new_gear_table());
    GearTable& g = *b->gears;
    g.frontCount = std::min<uint16_t>(d.gears->frontCount, 4);
    g.rearCount = std::min<uint16_t>(d.gears->rearCount, 9);
    g.valueG = d.gears->valueG;
    std::copy_n(d.gears->front.begin(), std::min<size_t>(d.gears->front.size(), 4), g.front);
    std::copy_n(d.gears->rear.begin(), std::min<size_t>(d.gears->rear.size(), 9), g.rear);
  }
  return b;
}

Trail* trail_of(const DecodedTrail& d) {
  Trail* t = new_trail();
  t->id = d.id;
  t->flags = flags_of(d.flags);
  put_field(t->name, d.name);
  put_field(t->textM, d.textM);
  t->pairA[0] = d.a1;
  t->pairA[1] = d.a2;
  t->valueA = d.valueA;
  t->length = d.length;
  t->valueS = d.valueS;
  t->flagM = d.flagM ? 1 : 0;
  t->description = description_of(d.description, t->descriptionLines);
  return t;
}

TrainingType* type_of(const DecodedType& d) {
  TrainingType* t = new_training_type();
  t->id = d.id;
  t->flags = flags_of(d.flags);
  put_field(t->name, d.name);
  t->tripleV[0] = d.v1;
  t->tripleV[1] = d.v2;
  t->tripleV[2] = d.v3;
  t->pairH[0] = d.h1;
  t->pairH[1] = d.h2;
  t->pairZ[0] = d.z1;
  t->pairZ[1] = d.z2;
  t->description = description_of(d.description, t->descriptionLines);
  return t;
}

TrainingEntry* entry_of(const DecodedEntry& d) {
  TrainingEntry* e = new_training_entry();
  e->id = d.id;
  e->date = date_of(d.year, d.month, d.day);
  e->refIds[0] = d.bikeId;
  e->refIds[1] = d.trailId;
  e->refIds[2] = d.typeId;
  e->ratingIndex = static_cast<uint16_t>(d.rating - 1);
  e->time = d.time;
  e->distance = d.distance;
  e->valueA = d.valueA;
  e->correction = d.correction;
  e->pairT[0] = d.t1;
  e->pairT[1] = d.t2;
  e->odometer[0] = d.odometerStart;
  e->odometer[1] = d.odometerEnd;
  e->pairZ[0] = d.z1;
  e->pairZ[1] = d.z2;
  e->tripleH[0] = d.h1;
  e->tripleH[1] = d.h2;
  e->tripleH[2] = d.h3;
  e->tripleR.first = d.r1;
  e->tripleR.second = d.r2;
  e->tripleR.third = d.r3;
  e->description = description_of(d.description, e->descriptionLines);
  return e;
}

Goal* goal_of(const DecodedGoal& d) {
  Goal* g = new_goal();
  g->type = d.type;
  put_field(g->name, d.name);
  for (size_t i = 0; i < 4; ++i) g->refIds[i] = i < d.refs.size() ? d.refs[i] : 0;
  g->target = d.target;
  g->valueC = d.valueC.value_or(0);
  if (d.type == 3) {
    g->period.weekPeriod[0] = d.startYear;
    g->period.weekPeriod[1] = zrb_goal_week(d.startYear, d.startMonth, d.startDay);
    g->period.weekPeriod[2] = d.endYear;
    g->period.weekPeriod[3] = zrb_goal_week(d.endYear, d.endMonth, d.endDay);
  } else {
    g->period.dates.startDate = date_of(d.startYear, d.startMonth, d.startDay);
    g->period.dates.endDate = date_of(d.endYear, d.endMonth, d.endDay);
  }
  return g;
}

// Builds each record of a decoded list and links them in one batch; the
// file's order is the list's order, which the stable placement keeps.
template <typename Record, typename Decoded>
void link_list(const std::optional<DecodedList<Decoded>>& list, Record* (*build)(const Decoded&)) {
  if (!list) return;
  RecordBatch<Record> batch(list->records.size());
  for (const Decoded& d : list->records) batch.add(build(d));
  batch.link();
}

// One above the highest identifier in use, at least 1.
template <typename Record>
uint16_t next_id(const Record* head) {
  uint16_t top = 0;
  for (const Record* r = head; r != nullptr; r = r->next) top = std::max(top, r->id);
  return top == UINT16_MAX ? top : static_cast<uint16_t>(top + 1);
}

}  // namespace

int16_t zrb_goal_week(int16_t year, int month, int day) {
  int m = 0;
  int d = 0;
  for (int16_t week = 1; week <= 53; ++week) {
    if (cal_goal_week_start(week, year, m, d) && m == month && d == day) return week;
  }
  if (month == 1 && day == 1) return 0;
  if (month == 12 && day == 1) return 54;
  return 0;
}

void zrb_to_database(const DecodedDatabase& decoded, Database& db) {
  init_database(&db);
  current_database = &db;
  if (decoded.setup) fill_setup(*decoded.setup, *db.setup);
  if (decoded.personal) db.personal = personal_of(*decoded.personal);
  if (decoded.monitor) db.heartRateMonitor = monitor_of(*decoded.monitor);
  if (decoded.rating) db.rating = rating_of(*decoded.rating);
  link_list(decoded.bikes, bike_of);
  link_list(decoded.trails, trail_of);
  link_list(decoded.types, type_of);
  link_list(decoded.entries, entry_of);
  link_list(decoded.goals, goal_of);
  db.nextBikeId = next_id(db.bikeHead);
  db.nextTrailId = next_id(db.trailHead);
  db.nextTypeId = next_id(db.typeHead);
  db.nextEntryId = next_id(db.entryHead);
  db.modified = 0;
}

namespace {

// --- Writing the log.

// A text field of a record as the writer writes it: key="copy".
struct FieldRef {
  char key;
  const char* text;
  size_t size;
};

template <size_t N>
FieldRef field(char key, const char (&text)[N]) {
  return FieldRef{key, text, N};
}

bool any_empty(std::initializer_list<FieldRef> fields) {
  for (const FieldRef& f : fields) {
    if (f.text[0] == '\0') return true;
  }
  return false;
}

// Takes the empty fields out of a record's written text: a key the log does
// not give leaves its field empty, while key="" reads back as blanks. The
// fields are found in the order written, from `from` on, each after the one
// before, so a text that looks like a field is never taken for one.
void drop_empty(std::string& text, size_t from, std::initializer_list<FieldRef> fields) {
  size_t at = from;
  for (const FieldRef& f : fields) {
    const std::string token =
        std::string(1, f.key) + "=\"" + txt_quoted_copy(f.text, f.size, true) + "\"";
    const size_t pos = text.find(token, at);
    if (pos == std::string::npos) return;
    if (f.text[0] != '\0') {
      at = pos + token.size();
      continue;
    }
    if (text.compare(pos + token.size(), 2, ", ") == 0) {
      text.erase(pos, token.size() + 2);
      at = pos;
    } else if (pos >= 2 && text.compare(pos - 2, 2, ", ") == 0) {
      text.erase(pos - 2, token.size() + 2);
      at = pos - 2;
    } else {
      text.erase(pos, token.size());
      at = pos;
    }
  }
}

// One record written into a string through the record's writer.
template <typename Record>
std::string record_text(const Record& r, void (*write)(TextOut&, const Record&), int& error) {
  char* data = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&data, &size);
  if (f == nullptr) throw std::bad_alloc();
  TextOut out{f};
  write(out, r);
  if (std::fclose(f) != 0 && out.error == 0) out.error = errno;
  std::string text(data != nullptr ? data : "", size);
  std::free(data);
  if (out.error != 0) error = out.error;
  return text;
}

// A rating scale whose last steps have empty texts came from a block with
// fewer lines than steps: those lines are left out again.
void drop_empty_steps(std::string& text, const RatingData& r) {
  int empty = 0;
  while (empty < r.count && r.texts[r.count - 1 - empty][0] == '\0') ++empty;
  if (empty == 0 || empty == r.count) return;
  // The block closes just before the record's "}" and its line end.
  const std::string tail = "}}\r\n";
  const std::string line_break = {static_cast<char>(LINE_BREAK), '\r', '\n'};
  const auto ends_with = [&text](size_t end, const std::string& piece) {
    return end >= piece.size() && text.compare(end - piece.size(), piece.size(), piece) == 0;
  };
  if (!ends_with(text.size(), tail)) return;
  size_t end = text.size() - tail.size();
  for (int i = 0; i < empty; ++i) {
    if (!ends_with(end, line_break)) return;
    end -= line_break.size();
  }
  text.erase(end, text.size() - tail.size() - end);
}

// Text already in its written form (lines ending in CR LF).
void put_raw(TextOut& out, const std::string& text) {
  if (out.error != 0) return;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), out.f) != text.size()) {
    out.error = errno != 0 ? errno : EIO;
  }
}

// Writes a record through its writer, without the keys of its empty fields;
// `from` finds where the fields start in the written text.
template <typename Record>
void write_dropping(TextOut& out, const Record& r, void (*write)(TextOut&, const Record&),
                    std::initializer_list<FieldRef> fields,
                    size_t (*from)(const std::string&) = nullptr) {
  if (!any_empty(fields)) {
    write(out, r);
    return;
  }
  std::string text = record_text(r, write, out.error);
  drop_empty(text, from != nullptr ? from(text) : 0, fields);
  put_raw(out, text);
}

void write_personal(TextOut& out, const PersonalInfo& p) {
  write_dropping(out, p, txt_write_personal,
                 {field('n', p.name), field('a', p.address), field('p', p.phone)});
}

void write_monitor(TextOut& out, const HeartRateMonitor& m) {
  write_dropping(out, m, txt_write_hrm, {field('n', m.name), field('s', m.serialNumber)});
}

void write_rating(TextOut& out, const RatingData& r) {
  if (r.count == 0 || !r.texts || r.texts[r.count - 1][0] != '\0') {
    txt_write_rating(out, r);
    return;
  }
  std::string text = record_text(r, txt_write_rating, out.error);
  drop_empty_steps(text, r);
  put_raw(out, text);
}

// The computer's fields come after the bike's description, on the last
// line that opens with "C={" (a written text holds no line end).
size_t computer_start(const std::string& text) {
  const size_t at = text.rfind("\r\nC={");
  return at == std::string::npos ? text.size() : at;
}

void write_bike(TextOut& out, const Bike& b) {
  write_dropping(
      out, b, txt_write_bike,
      {field('n', b.name), field('b', b.brand), field('m', b.model), field('s', b.serialNumber)});
}

void write_bike_and_computer(TextOut& out, const Bike& b) {
  if (!b.computer) {
    write_bike(out, b);
    return;
  }
  const BikeComputer& c = *b.computer;
  const auto bike_fields = {field('n', b.name), field('b', b.brand), field('m', b.model),
                            field('s', b.serialNumber)};
  const auto computer_fields = {field('b', c.brand), field('m', c.model),
                                field('s', c.serialNumber)};
  if (!any_empty(computer_fields)) {
    write_bike(out, b);
    return;
  }
  std::string text = record_text(b, txt_write_bike, out.error);
  // The computer first: taking the bike's fields out moves it.
  drop_empty(text, computer_start(text), computer_fields);
  drop_empty(text, 0, bike_fields);
  put_raw(out, text);
}

void write_trail(TextOut& out, const Trail& t) {
  write_dropping(out, t, txt_write_trail, {field('n', t.name), field('m', t.textM)});
}

void write_type(TextOut& out, const TrainingType& t) {
  write_dropping(out, t, txt_write_type, {field('n', t.name)});
}

void write_goal(TextOut& out, const Goal& g) {
  write_dropping(out, g, txt_write_goal, {field('n', g.name)});
}

template <typename Record>
void write_single(TextOut& out, Section section, const Record* r,
                  void (*write)(TextOut&, const Record&)) {
  if (r == nullptr) return;
  txt_write_comment(out, section_info(section).label);
  write(out, *r);
}

template <typename Record>
void write_list(TextOut& out, Section section, const Record* head,
                void (*write)(TextOut&, const Record&)) {
  if (head == nullptr) return;
  txt_write_comment(out, section_info(section).label);
  for (const Record* r = head; r != nullptr && out.error == 0; r = r->next) write(out, *r);
}

}  // namespace

int zrb_write_zr1(FILE* f, const Database& db) {
  TextOut out{f};
  txt_write_header(out, db);
  write_single(out, Section::PERSONAL, db.personal, write_personal);
  write_single(out, Section::HRM, db.heartRateMonitor, write_monitor);
  write_list(out, Section::BIKE, db.bikeHead, write_bike_and_computer);
  write_list(out, Section::TRAIL, db.trailHead, write_trail);
  write_list(out, Section::TYPE, db.typeHead, write_type);
  write_single(out, Section::RATING, db.rating, write_rating);
  write_list(out, Section::ENTRY, db.entryHead, txt_write_entry);
  write_list(out, Section::GOAL, db.goalHead, write_goal);
  return out.error;
}
