// Round trips of generated databases of many shapes, in process. Binary: a
// loaded database is projected by hand onto what the binary file must hold,
// written with write_binary_database, decoded strictly and compared field by
// field. Text: a loaded database is saved with txt_save and loaded again; the
// two loads must hold the same records and convert to the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/gen_zr1.h"
#include "bindb/binary_file.h"
#include "bindb/decoder.h"
#include "db/database.h"
#include "msg/catalogue.h"
#include "msg/home.h"
#include "port/process.h"
#include "tests/support/files.h"
#include "tests/support/run_program.h"
#include "textdb/loader.h"
#include "textdb/scanner.h"
#include "textdb/writer.h"
#include "util/calendar.h"
#include "util/date.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t CASES = 200;  // the sanitizer build runs several times slower
#else
// Three tests run this many cases each: the two over generated databases and the one over quoted
// descriptions. Case numbers start at 1, so 300 cases hold seven multiples of 40, the ones
// shape_for may make large.
constexpr uint32_t CASES = 300;
#endif

// ---- Environment: catalogue, home directory, clock ----


std::time_t fixed_clock() { return 1700000000; }

// The messages a load or a save can give, each printing its arguments; the
// home directory that saves go to; a fixed clock for header line 1.
class RoundTripEnv : public ::testing::Environment {
 public:
  // Runs once before the first test. The order matters at the start: the catalogue file has to be
  // on disk before its path is handed over.
  void SetUp() override {
    const std::string catalogue = dir_.file("kv.err");
    std::string records;
    const std::pair<int, const char*> texts[] = {
        {0x067, "header %d line %d\n"},  {0x068, "rating line %d\n"},
        {0x075, "dropped %s line %d\n"}, {0x078, "dropped %s line %d\n"},
        {0x07E, "note line %d\n"},       {0x082, "count %s %d line %d\n"},
        {0x08C, "save %s %s\n"},         {0x12C, "memory %s"},
        {0x12F, "open %s\n"},            {0x136, "form line %d %d\n"},
        {0x137, "line %d section %d key %c\n"}, {0x13A, "rating %d entry %d line %d\n"},
        {0x13B, "no record line %d\n"}};
    for (const auto& [number, text] : texts) records += catalogue_record(number, text);
    write_file(catalogue, records);
    // The path is kept in a member so that the pointer passed on the next line stays valid for the
    // whole run, not only until SetUp returns.
    catalogue_ = catalogue;
    msg_set_file(catalogue_.c_str());
    // home_dir is an owned array made with new[], so the old one is released in the matching way.
    // The new one has one byte more than the path, and the copy of size() + 1 bytes brings the
    // terminating zero along.
    delete[] home_dir;
    home_dir = new char[home_.path().size() + 1];
    std::memcpy(home_dir, home_.path().c_str(), home_.path().size() + 1);
    // Kept so that TearDown can put back the clock that was in place. The fixed clock makes the
    // time a save sees the same on each run.
    saved_clock_ = txt_clock;
    txt_clock = fixed_clock;
  }
  // Closes the catalogue while dir_, which holds its file, still exists: the two directories are
  // members and live until the environment object is destroyed.
  void TearDown() override {
    msg_close();
    txt_clock = saved_clock_;
  }
  const std::string& home() const { return home_.path(); }

 private:
  TempDir dir_;
  TempDir home_;
  std::string catalogue_;
  std::time_t (*saved_clock_)() = nullptr;
};

// Registered during static initialisation, before main runs the tests. GoogleTest takes ownership
// of the object and deletes it at the end, so nothing here may delete it.
RoundTripEnv* const env =
    static_cast<RoundTripEnv*>(::testing::AddGlobalTestEnvironment(new RoundTripEnv));

// ---- Shapes of the generated databases ----

struct Case {
  std::string name;  // at most 8 characters: the root keeps 8
  std::string text;
};

// Small counts of every kind, each section present or not, every description
// mode (full ones small), order and odd mode; every 40th case larger.
GenOptions shape_for(uint32_t n) {
  // The product wraps modulo 2^32, which is well defined for unsigned values, and the odd
  // multiplier gives different n different seeds. The standard fixes the output of mt19937, so
  // case n has the same shape on every platform.
  std::mt19937 r(n * 2654435761u + 17u);
  // Gives 0 to k - 1. A plain remainder is used because the standard distributions may differ
  // between library implementations. Each call uses up one number, so adding, removing or moving a
  // draw changes the options drawn after it.
  auto draw = [&r](uint32_t k) { return static_cast<int>(r() % k); };
  GenOptions o;
  o.seed = 5000u + n;
  // The draw is 0, 1 or 2 and is taken as the enumerator with that value. It comes first because
  // the limits below depend on whether descriptions are full.
  o.descriptions = static_cast<GenDescriptions>(draw(3));
  const bool full = o.descriptions == GenDescriptions::FULL;
  // Full descriptions rule out a large case, so a multiple of 40 such as 80 stays small when its
  // first draw picked FULL.
  const bool large = n % 40 == 0 && !full;
  // One case in five has no entries at all. Otherwise the count is at most 7 with full
  // descriptions, 599 in a large case and 69 in the rest, and may still come out as 0. The second
  // draw is skipped when the first gives 0, which shifts the numbers that later options get.
  o.entries = draw(5) == 0 ? 0 : draw(full ? 8 : large ? 600 : 70);
  o.bikes = draw(full ? 3 : large ? 40 : 8);
  o.trails = draw(full ? 3 : large ? 40 : 8);
  o.types = draw(full ? 3 : large ? 40 : 8);
  // Goals do not depend on the description mode: up to 59 in a large case and up to 11 in the
  // others.
  o.goals = draw(large ? 60 : 12);
  o.calendar = draw(5);
  o.personal = draw(2) == 0;
  o.hrm = draw(2) == 0;
  // A rating section is present in three cases of four, while the personal and monitor sections
  // above are each present in about half.
  o.rating = draw(4) != 0;
  o.order = static_cast<GenOrder>(draw(3));
  o.odd = draw(3) == 0;
  return o;
}

// The prefix keeps the names of different tests apart. With one letter and a number up to 300 a
// name takes at most four characters, well inside the limit of eight. The text depends on n alone,
// so B17 and T17 hold the same database.
std::vector<Case> generated_cases(const char* prefix) {
  std::vector<Case> cases;
  for (uint32_t n = 1; n <= CASES; ++n) {
    cases.push_back({prefix + std::to_string(n), gen_zr1(shape_for(n))});
  }
  return cases;
}

// ---- Loading ----

// Loads text from a file of its own in dir (the path holds '/', so the home
// directory is not used) into a fresh db, then selects formats and units as
// the converter does after a load. False (after a failure) when the load
// failed or stopped the program.
bool load_file(Database& db, const std::string& path) {
  int result = 0;
  // GoogleTest allows one stderr capture at a time, so each path out of this function must end the
  // capture before it returns, the catch branch included. Otherwise the next capture would stop
  // the test program.
  testing::internal::CaptureStderr();
  try {
    result = load_database(db, path.c_str());
  } catch (const ProcessExit& e) {
    const std::string err = testing::internal::GetCapturedStderr();
    ADD_FAILURE() << "load of " << path << " stopped with status " << e.status << ": " << err;
    return false;
  }
  const std::string err = testing::internal::GetCapturedStderr();
  // A load has to be silent: any output on stderr is a failure even when the load reports success.
  // The check is not fatal, so the result is still looked at below.
  EXPECT_EQ(err, "") << path;
  if (result != 1) {
    ADD_FAILURE() << "load of " << path << " failed: " << err;
    return false;
  }
  return true;
}

// The input file is removed whether or not the load worked. A file found under the same path
// later, as in check_text_round_trip, therefore comes from the save and is not the old input.
bool load_text(Database& db, const TempDir& dir, const Case& c) {
  const std::string path = dir.file(c.name + ".zr1");
  write_file(path, c.text);
  const bool loaded = load_file(db, path);
  std::remove(path.c_str());
  return loaded;
}

// Writes current_database as base.zrb and returns its bytes.
std::string convert(const std::string& base) {
  testing::internal::CaptureStderr();
  // The start value -2 and the exit values keep the ways of failing apart in the report: a stop
  // with status 1 shows as -101, which is not mistaken for an ordinary return value. Only 0 counts
  // as written.
  int written = -2;
  try {
    written = write_binary_database(base.c_str());
  } catch (const ProcessExit& e) {
    written = -100 - e.status;
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(written, 0) << err;
  const std::string path = base + ".zrb";
  // A missing file gives an empty string instead of a further failure here, so callers must not
  // take two equal results as proof that something was written.
  std::string bytes = file_exists(path) ? read_file(path) : "";
  std::remove(path.c_str());
  return bytes;
}

// ---- Comparing values field by field ----

std::string shown(const std::string& s) {
  std::string out = "\"";
  // The bytes are read as unsigned char. As a negative char, 0xAD would be widened with its sign
  // and printed as ffffffad, which does not fit in hex either.
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out + "\"";
}

// The fields where two values differ, one line each: "where: want X, got Y".
// Floats are compared by their bits.
class Diff {
 public:
  // Both values share the one type T, so two fields of different integer types do not compile
  // instead of being converted silently. bool is integral too and prints as 0 or 1.
  template <typename T>
    requires std::integral<T>
  void same(const std::string& at, T want, T got) {
    if (want != got) {
      add(at, std::to_string(static_cast<long long>(want)),
          std::to_string(static_cast<long long>(got)));
    }
  }
  void same(const std::string& at, float want, float got) {
    // Comparing bits is stricter than == in one way and looser in another: 0.0 and -0.0 count as
    // different, while two NaNs with the same bits count as equal.
    const uint32_t w = std::bit_cast<uint32_t>(want);
    const uint32_t g = std::bit_cast<uint32_t>(got);
    if (w != g) add(at, float_text(want, w), float_text(got, g));
  }
  void same(const std::string& at, const std::string& want, const std::string& got) {
    if (want != got) add(at, shown(want), shown(got));
  }
  void same(const std::string& at, const std::optional<std::string>& want,
            const std::optional<std::string>& got) {
    // A missing text and an empty one are different: the first prints as none, the second as a
    // pair of quotes.
    if (want.has_value() != got.has_value()) {
      add(at, want ? shown(*want) : "none", got ? shown(*got) : "none");
    } else if (want) {
      same(at, *want, *got);
    }
  }
  // Both present or both absent; true when both are present.
  bool both(const std::string& at, bool want, bool got) {
    // The result serves as a guard: callers that go on to dereference both sides do so only when
    // it is true. Absent on both sides is no difference and adds no line.
    if (want != got) add(at, want ? "present" : "absent", got ? "present" : "absent");
    return want && got;
  }
  // Equal sizes; the smaller one otherwise.
  size_t sizes(const std::string& at, size_t want, size_t got) {
    // The smaller size bounds the caller's loop, so the common part is still compared element by
    // element and neither side is read past its end.
    if (want != got) add(at + ".size()", std::to_string(want), std::to_string(got));
    return std::min(want, got);
  }
  const std::string& text() const { return text_; }

 private:
  // Nine significant digits are enough to tell any two finite floats apart. The bits are added for
  // what the digits cannot show, such as two different NaNs.
  static std::string float_text(float v, uint32_t bits) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.9g (%08x)", static_cast<double>(v), bits);
    return buf;
  }
  void add(const std::string& at, const std::string& want, const std::string& got) {
    // Only the first 30 lines are kept, so one early mistake does not flood the report. The first
    // difference is always among them, hence text() is empty exactly when nothing differed.
    if (++lines_ <= 30) text_ += at + ": want " + want + ", got " + got + "\n";
  }
  std::string text_;
  int lines_ = 0;
};

// Expects variables named d, at, want and got in scope, which is why the comparing functions share
// these names. The label is the spelling of the argument, so inside a loop it shows the index as i
// and not its value.
#define SAME(field) d.same(at + "." #field, want.field, got.field)

// ---- What the binary file must hold, projected from the loaded records ----

// Trimmed at both ends of blanks; a text of blanks only stays whole.
std::string trimmed(const char* s) {
  // With two blanks before and one after "ab", first is 2 and the last position is 3, so two
  // characters are taken. An empty text also finds no first character and comes back unchanged.
  const std::string t(s);
  const size_t first = t.find_first_not_of(' ');
  if (first == std::string::npos) return t;
  return t.substr(first, t.find_last_not_of(' ') - first + 1);
}

// Trimmed first, then every newline a blank (so a newline at an end stays).
std::optional<std::string> described(const HeapText& text) {
  if (!text) return std::nullopt;
  // The order is visible in the result: blank, a, b, newline is trimmed to "ab" and newline, and
  // then becomes "ab" with a blank at its end. Replacing first would let the trim remove that last
  // blank.
  std::string t = trimmed(text.get());
  std::replace(t.begin(), t.end(), '\n', ' ');
  return t;
}

// The order of the results is the order in DecodedFlags, not the order of the bits, and three of
// the four are inverted. For example 0x14 gives false, true, true, true, and 0 gives true, true,
// false, true.
DecodedFlags flags_of(uint8_t f) {
  return {(f & 0x04) == 0, (f & 0x08) == 0, (f & 0x10) != 0, (f & 0x01) == 0};
}

// Moves each setup bit to its place in the file word, and setup bits without a row in the table
// are dropped. Options 0x120 hold setup bits 0x020 and 0x100, which become 0x008 and 0x010, so the
// word is 0x018.
uint32_t file_options(uint32_t options) {
  // file bit, setup bit
  static constexpr std::pair<uint32_t, uint32_t> MOVES[] = {
      {0x001, 0x001}, {0x002, 0x002}, {0x004, 0x004}, {0x008, 0x020}, {0x010, 0x100},
      {0x020, 0x400}, {0x040, 0x800}, {0x080, 0x010}, {0x100, 0x080}};
  uint32_t word = 0;
  for (const auto& [file_bit, setup_bit] : MOVES) {
    if (options & setup_bit) word |= file_bit;
  }
  return word;
}

// The first day of week `week` of `year`: the earliest day of the year whose
// date_week is that week, found by walking the year day by day. Week 0 or
// below is 1 January; a week no day of the year has gives 1 December.
Date first_day_of_week(int16_t week, int16_t year) {
  // Must come before the walk, since a goal may hold a week number that no calendar day can match,
  // such as 0 or -3.
  if (week <= 0) return Date{1, 1, year};
  for (int month = 1; month <= 12; ++month) {
    const int days = cal_month_length(year, month);
    for (int day = 1; day <= days; ++day) {
      const Date d{static_cast<uint8_t>(day), static_cast<uint8_t>(month), year};
      // Days are tried in ascending order, so the first match is the earliest. This matters when a
      // week number occurs at both ends of a year: in 2024 both 1 January and 30 December are week
      // 1, and the answer is 1 January.
      if (date_week(d) == week) return d;
    }
  }
  return Date{1, 12, year};
}

// Unit 0 sets the flag and every other value clears it. Of the two length units only lengthUnit1
// has a part in the result.
DecodedSetup project_setup(const SetupData& s) {
  DecodedSetup p;
  p.options = file_options(s.options);
  p.metricDistance = s.distanceUnit == 0;
  p.metricLength = s.lengthUnit1 == 0;
  p.metricSpeed = s.speedUnit == 0;
  p.celsius = s.temperatureUnit == 0;
  return p;
}

DecodedPersonal project_personal(const PersonalInfo& r) {
  // The initialisers go by position, so they must stay in the order in which DecodedPersonal
  // declares its members.
  return DecodedPersonal{r.birthYear, trimmed(r.name), trimmed(r.address), trimmed(r.phone),
                         r.sex == 1};
}

DecodedMonitor project_monitor(const HeartRateMonitor& r) {
  DecodedMonitor p;
  p.name = trimmed(r.name);
  p.serialNumber = trimmed(r.serialNumber);
  // Each of the five low bits is checked on its own, so a mix-up of two bits shows up under the
  // name of the field it hit.
  p.feature01 = (r.features & 0x01) != 0;
  p.feature02 = (r.features & 0x02) != 0;
  p.feature04 = (r.features & 0x04) != 0;
  p.feature08 = (r.features & 0x08) != 0;
  p.feature10 = (r.features & 0x10) != 0;
  p.valueL = r.valueL;
  return p;
}

DecodedEntry project_entry(const TrainingEntry& e) {
  DecodedEntry p;
  p.id = e.id;
  p.year = e.date.year;
  p.month = e.date.month;
  p.day = e.date.day;
  // refIds holds bike, trail and type in that order, while the decoded fields are filled as bike,
  // type and trail. Hence the indexes 0, 2, 1.
  p.bikeId = e.refIds[0];
  p.typeId = e.refIds[2];
  p.trailId = e.refIds[1];
  // The record counts rating steps from 0 and the file from 1, as project_rating does too, so
  // index 2 becomes 3.
  p.rating = static_cast<uint16_t>(e.ratingIndex + 1);
  p.time = e.time;
  p.distance = e.distance;
  p.valueA = e.valueA;
  p.correction = e.correction;
  p.t1 = e.pairT[0];
  p.t2 = e.pairT[1];
  p.description = described(e.description);
  p.odometerStart = e.odometer[0];
  p.odometerEnd = e.odometer[1];
  p.z2 = e.pairZ[1];
  p.z1 = e.pairZ[0];
  p.h1 = e.tripleH[0];
  p.h2 = e.tripleH[1];
  p.h3 = e.tripleH[2];
  p.r1 = e.tripleR.first;
  p.r2 = e.tripleR.second;
  p.r3 = e.tripleR.third;
  return p;
}

DecodedBike project_bike(const Bike& b) {
  DecodedBike p;
  p.id = b.id;
  p.name = trimmed(b.name);
  p.description = described(b.description);
  p.brand = trimmed(b.brand);
  p.model = trimmed(b.model);
  p.serialNumber = trimmed(b.serialNumber);
  p.attribute08 = (b.attributes & 0x08) != 0;
  p.attribute02 = (b.attributes & 0x02) != 0;
  p.attribute01 = (b.attributes & 0x01) != 0;
  // A bike without a computer or without gears has a null pointer there, and the optional stays
  // empty, so the decoder must report the part as absent.
  if (b.computer) {
    const BikeComputer& c = *b.computer;
    // Only the option bits in 0x008F are expected in the file: 0x01FF, for example, becomes
    // 0x008F.
    p.computer = DecodedComputer{trimmed(c.brand), trimmed(c.model), trimmed(c.serialNumber),
                                 c.pairZ[0], c.pairZ[1],
                                 static_cast<uint16_t>(c.options & 0x008F)};
  }
  if (b.gears) {
    const GearTable& g = *b.gears;
    DecodedGears q;
    // The counts are taken as stored, while the lists below are capped at 4 and 9, the slots a
    // record has. A front count of 5 would thus be expected as 5 together with four values, and
    // the copy stays inside the array.
    q.frontCount = g.frontCount;
    q.rearCount = g.rearCount;
    q.valueG = g.valueG;
    q.front.assign(g.front, g.front + std::min<int>(g.frontCount, 4));
    q.rear.assign(g.rear, g.rear + std::min<int>(g.rearCount, 9));
    p.gears = q;
  }
  p.flags = flags_of(b.flags);
  return p;
}

DecodedTrail project_trail(const Trail& t) {
  DecodedTrail p;
  p.id = t.id;
  p.name = trimmed(t.name);
  p.description = described(t.description);
  p.textM = trimmed(t.textM);
  p.a1 = t.pairA[0];
  p.a2 = t.pairA[1];
  p.valueA = t.valueA;
  p.length = t.length;
  p.valueS = t.valueS;
  // Any nonzero value counts as set, so a stored 2 is expected as true.
  p.flagM = t.flagM != 0;
  p.flags = flags_of(t.flags);
  return p;
}

DecodedType project_type(const TrainingType& t) {
  DecodedType p;
  p.id = t.id;
  p.name = trimmed(t.name);
  p.description = described(t.description);
  p.v1 = t.tripleV[0];
  p.v2 = t.tripleV[1];
  p.v3 = t.tripleV[2];
  p.h1 = t.pairH[0];
  p.h2 = t.pairH[1];
  p.z1 = t.pairZ[0];
  p.z2 = t.pairZ[1];
  p.flags = flags_of(t.flags);
  return p;
}

DecodedRating project_rating(const RatingData& r) {
  DecodedRating p;
  p.count = r.count;
  for (int i = 0; i < r.count; ++i) {
    // Spreads the steps evenly up to 9: a count of 4 gives 2.25, 4.5, 6.75 and 9. The sum is done
    // in double and rounded to float once. As Diff compares bits, another order of operations
    // could give a different last bit. With a count of 0 the loop does not run, so nothing is
    // divided by zero.
    const double value = (i + 1) * 9.0 / r.count;
    p.steps.push_back(DecodedStep{static_cast<uint16_t>(i + 1), trimmed(r.texts[i]),
                                  static_cast<float>(value)});
  }
  return p;
}

// References are taken up to the first zero or the fourth slot. Ids 7, 9, 0, 5 give a refCount of
// 2 and the list 7, 9; the 5 behind the gap is not expected in the file.
DecodedGoal project_goal(const Goal& g, uint16_t number) {
  DecodedGoal p;
  p.number = number;
  p.type = g.type;
  p.name = trimmed(g.name);
  while (p.refCount < 4 && g.refIds[p.refCount] != 0) p.refs.push_back(g.refIds[p.refCount++]);
  p.target = g.target;
  // For the other types the optional stays empty, so a decoded value there is reported as a
  // difference.
  if (g.type == 2) p.valueC = g.valueC;
  Date start = g.period.dates.startDate;
  Date end = g.period.dates.endDate;
  // Type 3 keeps its period as weeks, in the order start year, start week, end year, end week, and
  // the dates read above are replaced. The values 2024, 5, 2024, 8 give 29 January to 19 February
  // 2024: the end too is the first day of its week.
  if (g.type == 3) {
    const int16_t* w = g.period.weekPeriod;
    start = first_day_of_week(w[1], w[0]);
    end = first_day_of_week(w[3], w[2]);
  }
  p.startYear = start.year;
  p.startMonth = start.month;
  p.startDay = start.day;
  p.endYear = end.year;
  p.endMonth = end.month;
  p.endDay = end.day;
  return p;
}

// Decoded cannot be deduced from the arguments, so callers name it and leave the other two to the
// compiler. The count comes from the root and the records from walking the chain, which keeps the
// two separate for same_list.
template <typename Decoded, typename Record, typename Project>
DecodedList<Decoded> project_list(uint16_t count, const Record* head, Project project) {
  DecodedList<Decoded> list;
  list.count = count;
  for (const Record* r = head; r != nullptr; r = r->next) list.records.push_back(project(*r));
  return list;
}

// Everything the binary file of db must hold, worked out from the records
// before the writer trims them.
DecodedDatabase project(const Database& db) {
  DecodedDatabase p;
  // The revision expected in the binary file is this constant. It is unrelated to db.revision,
  // which goes up with each text save.
  p.revision = 2;
  if (db.setup) p.setup = project_setup(*db.setup);
  if (db.personal) p.personal = project_personal(*db.personal);
  if (db.heartRateMonitor) p.monitor = project_monitor(*db.heartRateMonitor);
  // The four record lists and the goals are set even when they are empty, so a database without
  // entries must still decode to a present list with count 0. The single sections around them may
  // be absent.
  p.entries = project_list<DecodedEntry>(db.entryCount, db.entryHead, project_entry);
  p.bikes = project_list<DecodedBike>(db.bikeCount, db.bikeHead, project_bike);
  p.trails = project_list<DecodedTrail>(db.trailCount, db.trailHead, project_trail);
  p.types = project_list<DecodedType>(db.typeCount, db.typeHead, project_type);
  if (db.rating) p.rating = project_rating(*db.rating);
  // Goals are numbered by their place in the chain, from 1. The lambda holds the counter by
  // reference, so the numbers are right only because project_list visits the records once and in
  // order.
  uint16_t number = 0;
  p.goals = project_list<DecodedGoal>(db.goalCount, db.goalHead, [&number](const Goal& g) {
    return project_goal(g, ++number);
  });
  return p;
}

// ---- Comparing a projection with what was decoded ----

void same_flags(Diff& d, const std::string& at, const DecodedFlags& want,
                const DecodedFlags& got) {
  // The index in the label follows the order of flags_of: 0 stands for bit 0x04, 1 for 0x08, 2 for
  // 0x10 and 3 for 0x01.
  for (size_t i = 0; i < want.size(); ++i) {
    d.same(at + ".flags[" + std::to_string(i) + "]", want[i], got[i]);
  }
}

void same_setup(Diff& d, const std::string& at, const DecodedSetup& want,
                const DecodedSetup& got) {
  SAME(options);
  SAME(metricDistance);
  SAME(metricLength);
  SAME(metricSpeed);
  SAME(celsius);
}

void same_personal(Diff& d, const std::string& at, const DecodedPersonal& want,
                   const DecodedPersonal& got) {
  SAME(birthYear);
  SAME(name);
  SAME(address);
  SAME(phone);
  SAME(sexIs1);
}

void same_monitor(Diff& d, const std::string& at, const DecodedMonitor& want,
                  const DecodedMonitor& got) {
  SAME(name);
  SAME(serialNumber);
  SAME(feature01);
  SAME(feature02);
  SAME(feature04);
  SAME(feature08);
  SAME(feature10);
  SAME(valueL);
}

void same_entry(Diff& d, const std::string& at, const DecodedEntry& want,
                const DecodedEntry& got) {
  SAME(id);
  SAME(year);
  SAME(month);
  SAME(day);
  SAME(bikeId);
  SAME(typeId);
  SAME(trailId);
  SAME(rating);
  SAME(time);
  SAME(distance);
  SAME(valueA);
  SAME(correction);
  SAME(t1);
  SAME(t2);
  SAME(description);
  SAME(odometerStart);
  SAME(odometerEnd);
  SAME(z2);
  SAME(z1);
  SAME(h1);
  SAME(h2);
  SAME(h3);
  SAME(r1);
  SAME(r2);
  SAME(r3);
}

void same_bike(Diff& d, const std::string& at, const DecodedBike& want, const DecodedBike& got) {
  SAME(id);
  SAME(name);
  SAME(description);
  SAME(brand);
  SAME(model);
  SAME(serialNumber);
  SAME(attribute08);
  SAME(attribute02);
  SAME(attribute01);
  // The optional parts are dereferenced only inside this guard. When one side lacks the part, a
  // single line says so and its fields are skipped.
  if (d.both(at + ".computer", want.computer.has_value(), got.computer.has_value())) {
    SAME(computer->brand);
    SAME(computer->model);
    SAME(computer->serialNumber);
    SAME(computer->z1);
    SAME(computer->z2);
    SAME(computer->options);
  }
  if (d.both(at + ".gears", want.gears.has_value(), got.gears.has_value())) {
    SAME(gears->frontCount);
    SAME(gears->rearCount);
    SAME(gears->valueG);
    const size_t fronts = d.sizes(at + ".gears->front", want.gears->front.size(),
                                  got.gears->front.size());
    for (size_t i = 0; i < fronts; ++i) SAME(gears->front[i]);
    const size_t rears =
        d.sizes(at + ".gears->rear", want.gears->rear.size(), got.gears->rear.size());
    for (size_t i = 0; i < rears; ++i) SAME(gears->rear[i]);
  }
  same_flags(d, at, want.flags, got.flags);
}

void same_trail(Diff& d, const std::string& at, const DecodedTrail& want,
                const DecodedTrail& got) {
  SAME(id);
  SAME(name);
  SAME(description);
  SAME(textM);
  SAME(a1);
  SAME(a2);
  SAME(valueA);
  SAME(length);
  SAME(valueS);
  SAME(flagM);
  same_flags(d, at, want.flags, got.flags);
}

void same_type(Diff& d, const std::string& at, const DecodedType& want, const DecodedType& got) {
  SAME(id);
  SAME(name);
  SAME(description);
  SAME(v1);
  SAME(v2);
  SAME(v3);
  SAME(h1);
  SAME(h2);
  SAME(z1);
  SAME(z2);
  same_flags(d, at, want.flags, got.flags);
}

void same_rating(Diff& d, const std::string& at, const DecodedRating& want,
                 const DecodedRating& got) {
  SAME(count);
  // Count and list length are checked separately, because a decoded count could be right while
  // steps are missing.
  const size_t n = d.sizes(at + ".steps", want.steps.size(), got.steps.size());
  for (size_t i = 0; i < n; ++i) {
    SAME(steps[i].number);
    SAME(steps[i].text);
    SAME(steps[i].value);
  }
}

void same_goal(Diff& d, const std::string& at, const DecodedGoal& want, const DecodedGoal& got) {
  SAME(number);
  SAME(type);
  SAME(name);
  SAME(refCount);
  const size_t n = d.sizes(at + ".refs", want.refs.size(), got.refs.size());
  for (size_t i = 0; i < n; ++i) SAME(refs[i]);
  SAME(target);
  if (d.both(at + ".valueC", want.valueC.has_value(), got.valueC.has_value())) {
    // Written out because SAME on the optional itself would find no fitting overload: the only one
    // for optionals takes texts.
    d.same(at + ".valueC", *want.valueC, *got.valueC);
  }
  SAME(startYear);
  SAME(startMonth);
  SAME(startDay);
  SAME(endYear);
  SAME(endMonth);
  SAME(endDay);
}

// Compares a section that may be missing. Absent on both sides passes, absent on one side gives
// one line, and only two present sections reach the function passed in.
template <typename T, typename Same>
void same_optional(Diff& d, const std::string& at, const std::optional<T>& want,
                   const std::optional<T>& got, Same same) {
  if (d.both(at, want.has_value(), got.has_value())) same(d, at, *want, *got);
}

template <typename T, typename Same>
void same_list(Diff& d, const std::string& at, const std::optional<DecodedList<T>>& want,
               const std::optional<DecodedList<T>>& got, Same same) {
  if (!d.both(at, want.has_value(), got.has_value())) return;
  d.same(at + ".count", want->count, got->count);
  const size_t n = d.sizes(at + ".records", want->records.size(), got->records.size());
  // The position goes into the label, so a line reads like "entries[3].distance: want ..., got
  // ...". Positions start at 0, unlike the goal numbers.
  for (size_t i = 0; i < n; ++i) {
    same(d, at + "[" + std::to_string(i) + "]", want->records[i], got->records[i]);
  }
}

// Returns an empty string when everything agrees, which lets the tests compare with "" and print
// the whole list on failure. The sections are visited in a fixed order, so with more than 30
// differences the later ones are not shown.
std::string differences(const DecodedDatabase& want, const DecodedDatabase& got) {
  Diff d;
  d.same("revision", want.revision, got.revision);
  same_optional(d, "setup", want.setup, got.setup, same_setup);
  same_optional(d, "personal", want.personal, got.personal, same_personal);
  same_optional(d, "monitor", want.monitor, got.monitor, same_monitor);
  same_list(d, "entries", want.entries, got.entries, same_entry);
  same_list(d, "bikes", want.bikes, got.bikes, same_bike);
  same_list(d, "trails", want.trails, got.trails, same_trail);
  same_list(d, "types", want.types, got.types, same_type);
  same_optional(d, "rating", want.rating, got.rating, same_rating);
  same_list(d, "goals", want.goals, got.goals, same_goal);
  return d.text();
}

DecodeResult decode(const std::string& bytes) {
  // The span only looks at the bytes of the string and copies nothing, so the string has to live
  // until the decoder is done with it.
  return bin_decode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()),
                                             bytes.size()));
}

// Loads the case, projects it, writes it and decodes the file.
void check_binary_round_trip(const TempDir& dir, const Case& c) {
  Database db;
  // load_file has already recorded the failure, so nothing is added here.
  if (!load_text(db, dir, c)) return;
  // Must stand before convert: afterwards the texts would already be trimmed, and the projection
  // would no longer be worked out independently of the writer.
  const DecodedDatabase want = project(db);
  const std::string bytes = convert(dir.file(c.name));
  // db is a local object, so the global pointer is cleared before db goes away. It cannot be
  // cleared earlier because convert works from it.
  current_database = nullptr;
  const DecodeResult got = decode(bytes);
  // A fatal assertion leaves only this function, so the caller's loop goes on with the next case.
  ASSERT_FALSE(got.fault.has_value()) << bin_fault_text(*got.fault);
  EXPECT_EQ(differences(want, got.database), "");
}

// A failure carries the case name through the trace. The number in it is enough to rebuild the
// case: B17 is gen_zr1(shape_for(17)).
TEST(BinaryRoundTrip, GeneratedDatabasesDecodeToTheirProjection) {
  TempDir dir;
  for (const Case& c : generated_cases("B")) {
    SCOPED_TRACE(c.name);
    check_binary_round_trip(dir, c);
  }
}

// Hand-written files with what the generator never makes: texts with blanks
// at the ends, descriptions ending in a newline, week 0, week 53 at the start
// of a year and weeks that the year lacks.
TEST(BinaryRoundTrip, SampleAndFixturesDecodeToTheirProjection) {
  TempDir dir;
  const std::pair<const char*, const char*> files[] = {
      {"MYLOG", "sample/MYLOG.zr1"},
      {"FULL", "tests/fixtures/conversion/FULL.zr1"},
      {"NOTES", "tests/fixtures/conversion/NOTES.zr1"},
      {"WEEKS", "tests/fixtures/conversion/WEEKS.zr1"},
  };
  for (const auto& [name, relative] : files) {
    SCOPED_TRACE(name);
    const std::string path = src_path(relative);
    // A missing file stops the whole test here, since it points to a wrong source path and not to
    // a conversion error.
    ASSERT_TRUE(file_exists(path)) << path;
    check_binary_round_trip(dir, Case{name, read_file(path)});
  }
}

// The walk itself, on the days worked out from the calendar: 1 January 2024
// is a Monday, 2020 begins on a Wednesday, 2021 on a Friday (its first three
// days count as week 53), 30 December 2024 is week 1 of 2025.
TEST(BinaryRoundTrip, FirstDayOfWeekWalkFindsTheEarliestDay) {
  struct WeekCase {
    int16_t week, year;
    int month, day;
  };
  // Week 5 of 2024 starts 28 days after Monday 1 January, on the 29th. Week 1 of 2020 begins in
  // December 2019, so its earliest day within 2020 is 1 January, and week 2 follows on the 6th.
  // Weeks 0 and -3 take the early return, while 53 and 60 of 2024 run through the whole year and
  // end at 1 December.
  const WeekCase cases[] = {
      {5, 2024, 1, 29}, {8, 2024, 2, 19}, {1, 2024, 1, 1},   {2, 2020, 1, 6},
      {1, 2020, 1, 1},  {14, 2020, 3, 30}, {53, 2021, 1, 1}, {1, 2021, 1, 4},
      {0, 2024, 1, 1},  {-3, 2024, 1, 1}, {53, 2024, 12, 1}, {60, 2024, 12, 1},
      {52, 2024, 12, 23}, {53, 2020, 12, 28},
  };
  for (const WeekCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.week) + "/" + std::to_string(c.year));
    const Date d = first_day_of_week(c.week, c.year);
    EXPECT_EQ(d.year, c.year);
    EXPECT_EQ(d.month, c.month);
    EXPECT_EQ(d.day, c.day);
  }
}

// ---- Text round trip ----

std::optional<std::string> heap_text(const HeapText& text) {
  // The text is taken as it is, without the trimming and newline replacement of described, because
  // a text save has to keep every byte of it. Null stays distinct from an empty text.
  if (!text) return std::nullopt;
  return std::string(text.get());
}

// The explicit std::string selects the text overload of same; a bare char array could convert to
// the string or to the optional one and would be ambiguous. The comparison ends at the terminating
// zero, so bytes behind it do not count.
#define SAME_TEXT(field) d.same(at + "." #field, std::string(want.field), std::string(got.field))
// Expands to three statements, so it may only be used inside braces: under an if without them,
// just the first would be conditional.
#define SAME_DATE(field) \
  SAME(field.day);       \
  SAME(field.month);     \
  SAME(field.year)

// Compares the stored values themselves, so a change from one nonzero unit to another is caught
// here, though it would be lost in the flags of the binary file.
void same_setup_record(Diff& d, const std::string& at, const SetupData& want,
                       const SetupData& got) {
  SAME(dateFormat);
  SAME(dateLayout);
  SAME(dateSeparator);
  SAME(timeFormat);
  SAME(timeSeparator);
  SAME(distanceUnit);
  SAME(lengthUnit1);
  SAME(lengthUnit2);
  SAME(speedUnit);
  SAME(temperatureUnit);
  SAME(options);
}

void same_personal_record(Diff& d, const std::string& at, const PersonalInfo& want,
                          const PersonalInfo& got) {
  SAME_TEXT(name);
  SAME_TEXT(address);
  SAME_TEXT(phone);
  SAME(birthYear);
  SAME(sex);
  SAME(height);
}

void same_monitor_record(Diff& d, const std::string& at, const HeartRateMonitor& want,
                         const HeartRateMonitor& got) {
  SAME_TEXT(name);
  SAME_TEXT(serialNumber);
  SAME(features);
  SAME(valueL);
}

void same_rating_record(Diff& d, const std::string& at, const RatingData& want,
                        const RatingData& got) {
  SAME(low);
  SAME(high);
  SAME(count);
  // The texts are indexed only after both pointers are known to be set. The loop stops at the
  // smaller count, as a difference in count has its own line already.
  if (!d.both(at + ".texts", want.texts != nullptr, got.texts != nullptr)) return;
  for (int i = 0; i < std::min(want.count, got.count); ++i) SAME_TEXT(texts[i]);
}

void same_calendar_record(Diff& d, const std::string& at, const CalendarEntry& want,
                          const CalendarEntry& got) {
  SAME_DATE(date);
  SAME(flags);
  SAME_TEXT(text);
}

void same_bike_record(Diff& d, const std::string& at, const Bike& want, const Bike& got) {
  SAME(id);
  SAME(flags);
  SAME_TEXT(name);
  SAME_TEXT(brand);
  SAME_TEXT(model);
  SAME_TEXT(serialNumber);
  SAME(valueS);
  SAME(pairY[0]);
  SAME(pairY[1]);
  SAME(attributes);
  // The stored number of lines is compared as well as the text, so a reload that rebuilds the text
  // but counts its lines differently fails.
  SAME(descriptionLines);
  d.same(at + ".description", heap_text(want.description), heap_text(got.description));
  if (d.both(at + ".computer", want.computer != nullptr, got.computer != nullptr)) {
    SAME_TEXT(computer->brand);
    SAME_TEXT(computer->model);
    SAME_TEXT(computer->serialNumber);
    SAME(computer->pairZ[0]);
    SAME(computer->pairZ[1]);
    SAME(computer->options);
  }
  if (d.both(at + ".gears", want.gears != nullptr, got.gears != nullptr)) {
    SAME(gears->frontCount);
    SAME(gears->rearCount);
    SAME(gears->valueG);
    // All 4 and 9 slots are compared, whatever the counts say, so the slots beyond the count must
    // also agree after a reload.
    for (int i = 0; i < 4; ++i) SAME(gears->front[i]);
    for (int i = 0; i < 9; ++i) SAME(gears->rear[i]);
  }
}

void same_trail_record(Diff& d, const std::string& at, const Trail& want, const Trail& got) {
  SAME(id);
  SAME(flags);
  SAME_TEXT(name);
  SAME_TEXT(textM);
  SAME(pairA[0]);
  SAME(pairA[1]);
  SAME(valueA);
  SAME(length);
  SAME(valueS);
  SAME(flagM);
  SAME(descriptionLines);
  d.same(at + ".description", heap_text(want.description), heap_text(got.description));
}

void same_type_record(Diff& d, const std::string& at, const TrainingType& want,
                      const TrainingType& got) {
  SAME(id);
  SAME(flags);
  SAME_TEXT(name);
  SAME(tripleV[0]);
  SAME(tripleV[1]);
  SAME(tripleV[2]);
  SAME(pairZ[0]);
  SAME(pairZ[1]);
  SAME(pairH[0]);
  SAME(pairH[1]);
  SAME(descriptionLines);
  d.same(at + ".description", heap_text(want.description), heap_text(got.description));
}

void same_entry_record(Diff& d, const std::string& at, const TrainingEntry& want,
                       const TrainingEntry& got) {
  SAME(selected);
  SAME(id);
  SAME_DATE(date);
  for (int i = 0; i < 3; ++i) SAME(refIds[i]);
  // Compared as stored, counted from 0, without the step to 1 that the binary projection makes.
  SAME(ratingIndex);
  SAME(time);
  SAME(odometer[0]);
  SAME(odometer[1]);
  SAME(distance);
  SAME(valueA);
  SAME(correction);
  SAME(pairZ[0]);
  SAME(pairZ[1]);
  for (int i = 0; i < 3; ++i) SAME(tripleH[i]);
  SAME(tripleR.first);
  SAME(tripleR.second);
  SAME(tripleR.third);
  SAME(pairT[0]);
  SAME(pairT[1]);
  SAME(flags);
  SAME(descriptionLines);
  d.same(at + ".description", heap_text(want.description), heap_text(got.description));
}

void same_goal_record(Diff& d, const std::string& at, const Goal& want, const Goal& got) {
  SAME(type);
  SAME_TEXT(name);
  for (int i = 0; i < 4; ++i) SAME(refIds[i]);
  SAME(target);
  // The type of want decides which form of the period is read on both sides. If the types differ,
  // the line for type is already there and explains the differences that follow.
  if (want.type == 3) {
    for (int i = 0; i < 4; ++i) SAME(period.weekPeriod[i]);
  } else {
    SAME_DATE(period.dates.startDate);
    SAME_DATE(period.dates.endDate);
  }
  // Checked for every type here, while the binary projection expects it only for type 2.
  SAME(valueC);
}

template <typename Record, typename Same>
void same_records(Diff& d, const std::string& at, const Record* want, const Record* got,
                  Same same) {
  size_t i = 0;
  for (; want != nullptr && got != nullptr; want = want->next, got = got->next, ++i) {
    same(d, at + "[" + std::to_string(i) + "]", *want, *got);
  }
  // When one chain is longer, one line names the first position without a partner. For 3 records
  // wanted and 5 loaded it reads "[3]: want absent, got present", and the fifth record gets no
  // line.
  if (want != nullptr || got != nullptr) {
    d.both(at + "[" + std::to_string(i) + "]", want != nullptr, got != nullptr);
  }
}

// Does for owned pointers what same_optional does for optionals: two null pointers agree, and one
// null pointer gives a single line.
template <typename Record, typename Same>
void same_single(Diff& d, const std::string& at, const Record* want, const Record* got,
                 Same same) {
  if (d.both(at, want != nullptr, got != nullptr)) same(d, at, *want, *got);
}

// Every field of the two roots and of their records, the revision aside.
std::string record_differences(const Database& want, const Database& got) {
  Diff d;
  d.same("name", std::string(want.name), std::string(got.name));
  // SAME takes its label prefix from a variable named at, so the root fields need one as well.
  const std::string at = "root";
  SAME(calendarCount);
  SAME(bikeCount);
  // The next ids are compared along with the counts, because a reload could restore all records
  // and still hand out a wrong id for the next new one.
  SAME(nextBikeId);
  SAME(trailCount);
  SAME(nextTrailId);
  SAME(typeCount);
  SAME(nextTypeId);
  SAME(selectedCount);
  SAME(entryCount);
  SAME(nextEntryId);
  SAME(goalCount);
  same_single(d, "setup", want.setup, got.setup, same_setup_record);
  same_single(d, "personal", want.personal, got.personal, same_personal_record);
  same_single(d, "monitor", want.heartRateMonitor, got.heartRateMonitor, same_monitor_record);
  same_single(d, "rating", want.rating, got.rating, same_rating_record);
  same_records(d, "calendar", want.calendarHead, got.calendarHead, same_calendar_record);
  same_records(d, "bikes", want.bikeHead, got.bikeHead, same_bike_record);
  same_records(d, "trails", want.trailHead, got.trailHead, same_trail_record);
  same_records(d, "types", want.typeHead, got.typeHead, same_type_record);
  same_records(d, "entries", want.entryHead, got.entryHead, same_entry_record);
  same_records(d, "goals", want.goalHead, got.goalHead, same_goal_record);
  return d.text();
}

// Where two byte strings first differ, or "" when they are equal.
std::string first_difference(const std::string& a, const std::string& b) {
  if (a == b) return "";
  // The form with both ends stops at the shorter string. For "abc" and "ab" it reports sizes 3 and
  // 2 and byte 2, so a file that is merely cut short is reported at the point of the cut.
  const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
         ", first difference at byte " + std::to_string(at.first - a.begin());
}

// Loads the case, saves it into the home directory, loads the saved file and
// compares the two loads, then converts both.
void check_text_round_trip(const TempDir& dir, const Case& c) {
  Database first;
  if (!load_text(first, dir, c)) return;
  // Read before the save, because txt_save raises the number in the loaded database itself, as the
  // check after it expects.
  const uint16_t revision = first.revision;
  testing::internal::CaptureStderr();
  int saved = 0;
  try {
    // Takes no argument and saves the current database, so no other load may come between
    // load_text and this call.
    saved = txt_save();
  } catch (const ProcessExit& e) {
    saved = -100 - e.status;
  }
  const std::string save_err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(saved, 1) << save_err;
  EXPECT_EQ(first.revision, revision + 1);
  // The save goes back to the file that was loaded.
  const std::string saved_path = dir.file(c.name + ".zr1");
  Database second;
  // The result is looked at only after both files are gone, so a failed reload leaves nothing
  // behind in the shared directory. Removing a .bak file that does not exist does no harm, as the
  // result of remove is ignored.
  const bool reloaded = load_file(second, saved_path);
  std::remove(saved_path.c_str());
  std::remove(dir.file(c.name + ".bak").c_str());
  if (!reloaded) return;
  EXPECT_EQ(second.revision, revision + 1);
  // Has to come before the conversions below: the binary writer trims texts in the records, and
  // trimming both sides would hide a blank that the text save had lost.
  EXPECT_EQ(record_differences(first, second), "");

  // Both databases are alive at this point, so the one to write is chosen explicitly each time.
  // The letters a and b give the two output files names of their own.
  current_database = &first;
  const std::string first_bytes = convert(dir.file(c.name + "a"));
  current_database = &second;
  const std::string second_bytes = convert(dir.file(c.name + "b"));
  current_database = nullptr;
  // Two empty results would compare as equal, so one side is checked for content. If only the
  // second is empty, the comparison below reports it.
  EXPECT_FALSE(first_bytes.empty());
  EXPECT_EQ(first_difference(first_bytes, second_bytes), "");
}

TEST(TextRoundTrip, SavedGeneratedDatabasesLoadBackToTheSameRecords) {
  TempDir dir;
  for (const Case& c : generated_cases("T")) {
    SCOPED_TRACE(c.name);
    check_text_round_trip(dir, c);
  }
}

TEST(TextRoundTrip, SavedSampleLoadsBackToTheSameRecords) {
  TempDir dir;
  const std::string path = src_path("sample/MYLOG.zr1");
  ASSERT_TRUE(file_exists(path)) << path;
  check_text_round_trip(dir, Case{"MYLOG", read_file(path)});
}

// A log of bikes whose descriptions are quoted texts of any bytes a quoted
// value takes: blocks' letters, the line-break byte 0xAD, other bytes from
// 0x7F on, the characters a block escapes. Seeded per case.
std::string quoted_description_log(uint32_t seed) {
  std::mt19937 r(seed);
  const auto draw = [&r](uint32_t k) { return static_cast<uint32_t>(r() % k); };
  // Holds the characters that have a meaning in the text format, such as braces, comma, backslash
  // and the number sign, next to plain ones. The double quote is left out because it would end the
  // quoted value.
  const std::string letters = "aZ9 {}\\,=()#\x91\x9b\x86\x92\x9d\x8f";
  const int bikes = 1 + static_cast<int>(draw(5));
  // The header has to agree with the records that follow. For 3 bikes the count is 3 and the next
  // bike id is 4, one above the highest id written by the loop.
  std::string text = "rev=3\r\n0 - 0 : 0 0 0 0 0 a1b\r\n" + std::to_string(bikes) + " 0 0 0 0\r\n" +
                     std::to_string(bikes + 1) + " 1 1 1 0 0 0\r\n0 0 0 0 0 0\r\n" +
                     "#\r\n# Bike data\r\n#\r\n";
  for (int i = 1; i <= bikes; ++i) {
    std::string d;
    // Ranges from 0 to 23, so empty descriptions occur as well.
    const uint32_t length = draw(24);
    for (uint32_t k = 0; k < length; ++k) {
      // Roughly one byte in four is a line break, one in four is a high byte, and the other half
      // comes from letters.
      switch (draw(4)) {
        case 0:
          d += static_cast<char>(LINE_BREAK);
          break;
        case 1:
          // The draw gives 0 to 0x80, so the byte lies between 0x7F and 0xFF inclusive. Control
          // characters below the blank are not produced by any branch.
          d += static_cast<char>(0x7F + draw(0x81));
          break;
        default:
          d += letters[draw(static_cast<uint32_t>(letters.size()))];
          break;
      }
    }
    // The description goes between the quotes unescaped, which is why the bytes chosen above must
    // be ones that a quoted value can hold.
    text += "{I=" + std::to_string(i) + ", n=\"Bike " + std::to_string(i) +
            "\", b=\"\", m=\"\", s=\"\"\r\nS= 0.00, y=(0,0), A=0, X=0\r\nd=\"" + d +
            "\"\r\nC={}, G=(0)}\r\n";
  }
  return text;
}

// A bike's quoted description survives a save byte for byte: the binary file
// after the save equals the one before.
TEST(TextRoundTrip, QuotedBikeDescriptionsSurviveASave) {
  TempDir dir;
  // A fixed case that needs no random numbers to read. In the literal a hex escape takes in every
  // hex digit that follows it, so the character after \xad must not be one; the y is not.
  const std::string cafe =
      "rev=3\r\n0 - 0 : 0 0 0 0 0 a1b\r\n1 0 0 0 0\r\n2 1 1 1 0 0 0\r\n0 0 0 0 0 0\r\n"
      "#\r\n# Bike data\r\n#\r\n"
      "{I=1, n=\"Cafe\", b=\"\", m=\"\", s=\"\"\r\nS= 0.00, y=(0,0), A=0, X=0\r\n"
      "d=\"Caf\xe9 \xe6 x\xady\"\r\nC={}, G=(0)}\r\n";
  check_text_round_trip(dir, Case{"CAFE", cafe});
  // The case number is also the seed, so a failing case can be rebuilt from its number alone.
  for (uint32_t n = 1; n <= CASES; ++n) {
    SCOPED_TRACE("case " + std::to_string(n));
    check_text_round_trip(dir, Case{"Q" + std::to_string(n), quoted_description_log(n)});
  }
}

}  // namespace
