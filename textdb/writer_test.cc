// Tests of txt_save: the header, the canonical text of every record kind, the
// section order, the backup, and saves that fail without changing anything.
// Expected texts are written out by hand from the record formats.
#include "textdb/writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>

#include "db/database.h"
#include "db/lists.h"
#include "msg/catalogue.h"
#include "msg/home.h"
#include "tests/support/files.h"
#include "tests/support/run_program.h"
#include "textdb/loader.h"
#include "textdb/scanner.h"
#include "textdb/write_records.h"

namespace {


// A catalogue of our own, so that the tests do not depend on its wording.
class WriterEnv : public ::testing::Environment {
 public:
  // GoogleTest runs this once before the first test. Message 0x08C is 140, the report of a failed
  // save; its two arguments are the path and the reason, so the tests below can compare stderr
  // with "cannot save PATH: REASON" to the letter.
  void SetUp() override {
    catalogue_ = dir_.file("kv.err");
    write_file(catalogue_, catalogue_record(0x08C, "cannot save %s: %s\n") +
                               catalogue_record(0x12F, "cannot open %s\n") +
                               catalogue_record(0x067, "header step %d line %d\n"));
    // The path is held in a member, so the pointer handed over stays valid for as long as the
    // environment lives.
    msg_set_file(catalogue_.c_str());
    // The header takes its date and time from localtime_r, so the fixed clock gives 14:07:09 only
    // when the zone is UTC. tzset makes the C library take up the new TZ; localtime_r is not bound
    // to do that by itself.
    setenv("TZ", "UTC", 1);
    tzset();
  }

 private:
  TempDir dir_;
  std::string catalogue_;
};

::testing::Environment* const env = ::testing::AddGlobalTestEnvironment(new WriterEnv);

// 2026-03-05 14:07:09 UTC.
std::time_t fixed_clock() { return 1772719629; }

// Line 1 with the default formats (day-month name-year, 12-hour time) and
// line 2 with the default setup.
std::string header12(int revision) {
  return "05-mar-2026 02:07:09 pm rev=" + std::to_string(revision) +
         "\r\n0 - 0 : 0 0 0 0 0 a1f\r\n";
}

// A record text field as the reader leaves it: blank-padded to its size.
template <size_t N>
void set_text(char (&field)[N], const char* text) {
  // The order matters: blanks first, then the terminator in the last byte, then the text without
  // its own terminator, so the blanks after it stay. A text longer than N - 1 bytes is cut and the
  // field still ends in '\0'.
  std::memset(field, ' ', N - 1);
  field[N - 1] = '\0';
  std::memcpy(field, text, std::min(std::strlen(text), N - 1));
}

// The record that receives the result owns it. The caller must set descriptionLines as well,
// because the block writer writes nothing for a line count of 0.
HeapText heap_text(const char* text) {
  HeapText t = new_heap_text(std::strlen(text) + 1);
  std::strcpy(t.get(), text);
  return t;
}

// Everything after the five header lines.
std::string body(const std::string& file) {
  // Steps over five CR LF pairs. A file with fewer of them gives an empty string, so a broken
  // header shows up as a mismatch of the expected body instead of an exception from substr.
  size_t at = 0;
  for (int i = 0; i < 5 && at != std::string::npos; ++i) {
    at = file.find("\r\n", at);
    if (at != std::string::npos) at += 2;
  }
  return at == std::string::npos ? "" : file.substr(at);
}

// Lines count from 1 and are returned without their CR LF. The file must hold at least n line
// ends, since the searches here are not checked.
std::string line(const std::string& file, int n) {
  size_t start = 0;
  for (int i = 1; i < n; ++i) start = file.find("\r\n", start) + 2;
  return file.substr(start, file.find("\r\n", start) - start);
}

// Gives each test its own home directory and an empty root that is also current_database. The root
// has no path of its own, so txt_log_path falls back to the home directory and the trimmed name,
// and saves go to MYLOG.zr1 there.
class Writer : public ::testing::Test {
 protected:
  void SetUp() override {
    // KVDIR has to be set before home_init, which takes the home directory from it; txt_log_path
    // then builds its path on home_dir.
    setenv("KVDIR", home.path().c_str(), 1);
    home_init("writer_test");
    init_database(&db);
    current_database = &db;
    // Nine bytes are five letters, three blanks and the terminator. The padding is deliberate:
    // base_name has to trim it, or the file would not be called MYLOG.zr1.
    std::memcpy(db.name, "MYLOG   ", 9);
    txt_clock = fixed_clock;
  }
  void TearDown() override { txt_clock = saved_clock; }

  // EXPECT is used because ASSERT cannot stand in a function that returns a value. After a failed
  // save the test goes on with whatever the file holds, so the comparison that follows may fail
  // too.
  std::string save() {
    EXPECT_EQ(txt_save(), 1);
    return read_file(home.file("MYLOG.zr1"));
  }
  // Lists the whole directory, so that a comparison with the expected names also catches a
  // temporary file left behind by a save.
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(home.path())) {
      names.insert(e.path().filename().string());
    }
    return names;
  }

  TempDir home;
  Database db;
  // Initialised when the fixture is built, which is before SetUp installs fixed_clock; so it holds
  // the clock that was in use before the test, and TearDown can put it back.
  std::time_t (*saved_clock)() = txt_clock;
};

// With no records, write_single and write_list return before they write their comment lines, so
// nothing follows the header. Starting with modified at 1 makes the later 0 the work of the save.
TEST_F(Writer, EmptyDatabaseIsTheFiveHeaderLines) {
  db.modified = 1;
  EXPECT_EQ(save(), header12(1) +
                        "0 0 0 0 0\r\n"
                        "0 0 0 0 0 0 0\r\n"
                        "0 0 0 0 0 0\r\n");
  EXPECT_EQ(db.revision, 1);
  EXPECT_EQ(db.modified, 0);
}

TEST_F(Writer, RevisionGrowsByOneAndHeaderUsesTheDatabaseFormats) {
  db.revision = 7;
  db.nextBikeId = 2;
  db.nextTrailId = 300;
  db.nextTypeId = 4;
  // The largest value of a 16-bit identifier; the header must write it unsigned, as 65535 and not
  // as -1.
  db.nextEntryId = 65535;
  SetupData& s = *db.setup;
  s.dateFormat = 2;
  s.timeFormat = 1;
  s.dateSeparator = '/';
  s.timeSeparator = '.';
  s.distanceUnit = 1;
  s.temperatureUnit = 1;
  s.options = 0x2b;
  select_formats();
  apply_separators('/', '.');
  const std::string file = save();
  apply_separators('-', ':');  // the format tables are program-wide
  EXPECT_EQ(file,
            "05/03/2026 14.07.09 rev=8\r\n"
            "2 / 1 . 1 0 0 0 1 2b\r\n"
            "0 0 0 0 0\r\n"
            "2 300 4 65535 0 0 0\r\n"
            "0 0 0 0 0 0\r\n");
  EXPECT_EQ(db.revision, 8);
}

// One case per record kind: the database holds that section only.
struct RecordCase {
  const char* name;
  // A plain function pointer, so the builders must be lambdas without captures. Those that ignore
  // the argument reach the same root through current_database, because the insert functions are
  // not given one.
  void (*build)(Database& db);
  // The file's text after the header, starting with the three comment lines of the section.
  std::string expected;
};

// The expected texts show the padding of the number formats: %5.2f turns 26.5 into "26.50" but 0
// into " 0.00", with a leading blank. A change to a width or precision in the record writers has
// to be matched here.
const RecordCase kRecordCases[] = {
    {"bike without computer and gear table",
     [](Database&) {
       Bike* b = new_bike();
       b->id = 3;
       set_text(b->name, "Zeta");
       // The leading blank is there to be trimmed: the written value is "Brand". The computer and
       // gear table stay unset, which gives the empty C={} and the single 0 in G=(0).
       set_text(b->brand, " Brand");
       set_text(b->model, "Model");
       set_text(b->serialNumber, "SN1");
       b->valueS = 26.5f;
       b->pairY[0] = 1;
       b->pairY[1] = 2;
       b->attributes = 0x1f;
       insert_bike(b);
     },
     "#\r\n# Bike data\r\n#\r\n"
     "{I=3, n=\"Zeta\", b=\"Brand\", m=\"Model\", s=\"SN1\"\r\n"
     "S=26.50, y=(1,2), A=1f, X=0\r\n"
     "C={}, G=(0)}\r\n"},
    {"bike with description, computer and gear table",
     [](Database&) {
       Bike* b = new_bike();
       b->id = 4;
       set_text(b->name, "Alpha");
       b->flags = 0x81;
       // Each brace gets a backslash in the block; otherwise the '}' inside the text would end the
       // block early on reading.
       b->description = heap_text("a{b}");
       b->descriptionLines = 1;
       b->computer.reset(new_bike_computer());
       set_text(b->computer->brand, "Cyc");
       set_text(b->computer->model, "M1");
       set_text(b->computer->serialNumber, "S9");
       b->computer->options = 3;
       // With %4.0f and %6.2f the pair becomes "( 210,  1.50)"; the blanks belong to the numbers'
       // widths, not to the separator.
       b->computer->pairZ[0] = 210.0f;
       b->computer->pairZ[1] = 1.5f;
       // The table has room for four front and nine rear values, but only as many as the counts
       // say are written: 2 and 3 here, giving 52,42 and 13,15,17. The last rear value has no
       // comma after it.
       b->gears.reset(new_gear_table());
       *b->gears = GearTable{2, 3, 2.1f, {52, 42}, {13, 15, 17}};
       insert_bike(b);
     },
     "#\r\n# Bike data\r\n#\r\n"
     "{I=4, n=\"Alpha\", b=\"\", m=\"\", s=\"\"\r\n"
     "S= 0.00, y=(0,0), A=0, X=81\r\n"
     "d={a\\{b\\}}\r\n"
     "C={b=\"Cyc\", m=\"M1\"\r\n"
     "o=3, s=\"S9\", z=( 210,  1.50)}, G=(2,3, 2.10,52,42,13,15,17)}\r\n"},
    {"bike whose gear table has no values",
     [](Database&) {
       Bike* b = new_bike();
       b->id = 5;
       set_text(b->name, "Fix");
       b->gears.reset(new_gear_table());
       // Both counts stay 0, so neither loop of write_gears writes a value and the comma after
       // 2.10 ends the list. A table without values, "(0,0, 2.10,)", thus stays distinct from no
       // table, "(0)".
       b->gears->valueG = 2.1f;
       insert_bike(b);
     },
     "#\r\n# Bike data\r\n#\r\n"
     "{I=5, n=\"Fix\", b=\"\", m=\"\", s=\"\"\r\n"
     "S= 0.00, y=(0,0), A=0, X=0\r\n"
     "C={}, G=(0,0, 2.10,)}\r\n"},
    {"trail with a two-line description and no length",
     [](Database&) {
       Trail* t = new_trail();
       t->id = 5;
       set_text(t->name, "Ring");
       set_text(t->textM, "Flat");
       t->valueA = 1.5f;
       t->valueS = 2;
       // Any value other than 0 is written as 1, so 5 appears as M=1. The length is left as
       // new_trail sets it, which the expected text shows to be -1.
       t->flagM = 5;
       // Covers both special cases of a joined block: the line end gets the break byte \xad before
       // it, and the final backslash is doubled. A single one would escape the brace that closes
       // the block.
       t->description = heap_text("up\ndown\\");
       t->descriptionLines = 2;
       insert_trail(t);
     },
     "#\r\n# Trail data\r\n#\r\n"
     "{I=5, n=\"Ring\", m=\"Flat\", A=    1.500, a=(    0.000,    0.000), l=  -1.00, s=2\r\n"
     "X=0, M=1\r\n"
     "d={up\xad\r\ndown\\\\}}\r\n"},
    {"training type with its starting values",
     [](Database&) {
       // tripleV is not set here, so the three -1.000 values in the expected text are the starting
       // values from new_training_type.
       TrainingType* t = new_training_type();
       t->id = 6;
       set_text(t->name, "Easy");
       t->pairZ[0] = 1;
       t->pairZ[1] = 2;
       t->pairH[0] = 120.0f;
       t->pairH[1] = 60.5f;
       t->flags = 4;
       insert_training_type(t);
     },
     "#\r\n# Training types data\r\n#\r\n"
     "{I=6, n=\"Easy\", v=( -1.000, -1.000, -1.000), z=(1,2)\r\n"
     "h=( 120, 60.5), X=4}\r\n"},
    {"rating scale of three steps",
     [](Database& db) {
       db.rating = new_rating();
       RatingData& r = *db.rating;
       r.low = 1;
       r.high = 3;
       // The count equals high - low + 1, that is 3 - 1 + 1 = 3, so txt_write_rating takes its
       // plain form, with the bounds once and before the block.
       r.count = 3;
       // One allocation holds three slots of 21 bytes, 20 characters and a terminator, and texts
       // points into it at 0, 21 and 42. The blank filling and the leading blank of the second
       // text are trimmed when the block is written.
       r.textBlock.reset(new char[3 * 21]);
       r.texts.reset(new char*[3]);
       const char* texts[3] = {"good", " so}so", "bad"};
       for (int i = 0; i < 3; ++i) {
         r.texts[i] = r.textBlock.get() + i * 21;
         std::memset(r.texts[i], ' ', 20);
         std::memcpy(r.texts[i], texts[i], std::strlen(texts[i]));
         r.texts[i][20] = '\0';
       }
     },
     "#\r\n# Rating data\r\n#\r\n"
     "{l=1, h=3\r\nd={good\xad\r\nso\\}so\xad\r\nbad}}\r\n"},
    {"rating scale without texts",
     [](Database& db) {
       // The bounds span five steps but count stays 0, so no block is written: the block depends
       // on count and not on the bounds.
       db.rating = new_rating();
       db.rating->low = 1;
       db.rating->high = 5;
     },
     "#\r\n# Rating data\r\n#\r\n{l=1, h=5}\r\n"},
    {"personal data",
     [](Database& db) {
       // The record hangs directly on the root and not in a list; write_single leaves the section
       // out when this pointer is null.
       db.personal = new_personal_info();
       set_text(db.personal->name, "Ann Rider");
       set_text(db.personal->address, "1 Road");
       set_text(db.personal->phone, "555");
       db.personal->birthYear = 1970;
       db.personal->sex = 2;
       db.personal->height = 172.5f;
     },
     "#\r\n# personal data\r\n#\r\n"
     "{n=\"Ann Rider\", a=\"1 Road\"\r\n"
     "p=\"555\", y=1970, s=2, h=172.5}\r\n"},
    {"heart-rate monitor",
     [](Database& db) {
       // The two blanks before s= in the expected text are part of the format: one string ends
       // with a blank and the next begins with one.
       db.heartRateMonitor = new_heart_rate_monitor();
       set_text(db.heartRateMonitor->name, "Pulse");
       set_text(db.heartRateMonitor->serialNumber, "X1");
       db.heartRateMonitor->features = 0x1f;
       db.heartRateMonitor->valueL = 3;
     },
     "#\r\n# HRM data\r\n#\r\n{n=\"Pulse\",  s=\"X1\", f=1f, l=3}\r\n"},
    {"training entries with and without h, c and X",
     [](Database&) {
       TrainingEntry* a = new_training_entry();
       a->id = 7;
       // Date is built as day, month, year but written as year, month, day: {6, 5, 2024} becomes
       // (2024,5,6). The identifier 7 is filled with zeros to three digits.
       a->date = Date{6, 5, 2024};
       a->refIds[0] = 1;
       a->refIds[1] = 2;
       a->refIds[2] = 3;
       a->ratingIndex = 2;
       a->time = 3600.0f;
       a->odometer[0] = 100.5f;
       a->odometer[1] = 140.3f;
       a->distance = 39.75f;
       a->pairT[0] = 20.5f;
       a->pairT[1] = 18.0f;
       a->valueA = 250.0f;
       // A second h value of 0 leaves out h, r and z, whatever r and z hold.
       a->tripleH[0] = 5.0f;
       a->tripleH[2] = 9.0f;
       a->tripleR = {1, 2, 3};
       a->pairZ[0] = 4;
       TrainingEntry* b = new_training_entry();
       b->id = 250;
       b->date = Date{7, 5, 2024};
       b->tripleH[0] = 130.0f;
       // A second h value above 0 brings in h, r and z together. The correction differs from 1 and
       // the flags from 0, so c and X follow; entry 7 leaves them out because it keeps the neutral
       // values.
       b->tripleH[1] = 150.0f;
       b->tripleH[2] = 170.0f;
       b->tripleR = {1, 2, -3};
       b->pairZ[0] = 4;
       b->pairZ[1] = -5;
       b->correction = 1.1f;
       b->flags = 0x1a;
       b->description = heap_text("x");
       b->descriptionLines = 1;
       // Entry 250 goes in first, yet entry 7 is expected first in the file. Each entry is
       // followed by a "#" line of its own, so the text ends with one.
       insert_training_entry(b);
       insert_training_entry(a);
     },
     "#\r\n# Training entry data\r\n#\r\n"
     "{I=007, D=(2024,5,6), R=(1,2,3,2), t=  3600, o=( 100.5, 140.3), l=  39.75\r\n"
     "T=( 20.5, 18.0), A=  250.0}\r\n#\r\n"
     "{I=250, D=(2024,5,7), R=(0,0,0,0), t=     0, o=(   0.0,   0.0), l=   0.00\r\n"
     "h=(   130,   150,   170), r=(1,2,-3), z=(4,-5), c=1.100000e+00, X=1a, "
     "T=(  0.0,  0.0), A=    0.0\r\nd={x}}\r\n#\r\n"},
    {"goals of types 1 to 4 and of an unknown type",
     [](Database&) {
       // Takes up to four references, the size of refIds; those not given stay 0, and the first 0
       // after the first place ends the written list.
       auto goal = [](int16_t type, const char* name, float target,
                      std::initializer_list<uint16_t> refs) {
         Goal* g = new_goal();
         g->type = type;
         set_text(g->name, name);
         g->target = target;
         std::copy(refs.begin(), refs.end(), g->refIds);
         return g;
       };
       Goal* g1 = goal(1, "A", 1000.0f, {3});
       g1->period.dates = {Date{1, 3, 2024}, Date{30, 6, 2024}};
       Goal* g2 = goal(2, "B", 50.5f, {3, 7, 9, 12});
       g2->valueC = 4;
       g2->period.dates = {Date{1, 1, 2024}, Date{31, 12, 2024}};
       // Without references the list is still written as (0), because the first place is always
       // included. Type 3 is the one type whose period is written as P= from weekPeriod.
       Goal* g3 = goal(3, "C", 0.0f, {});
       g3->period.weekPeriod[0] = 2024;
       g3->period.weekPeriod[1] = 10;
       g3->period.weekPeriod[2] = 2024;
       g3->period.weekPeriod[3] = 20;
       // The 9 stands behind a 0 and is therefore not written: the list comes out as (3). The save
       // is still expected to succeed, so its comparison has to let this difference pass.
       Goal* g4 = goal(4, "D", 0.0f, {3, 0, 9});
       g4->period.dates = {Date{2, 1, 2025}, Date{3, 2, 2025}};
       for (Goal* g : {g4, g3, g2, g1}) insert_goal(g);
     },
     "#\r\n# Goal data\r\n#\r\n"
     "{T=1, n=\"A\", l= 1000.0, r=(3), D=(2024,3,1,2024,6,30)}\r\n"
     "{T=2, n=\"B\", l=   50.5, r=(3,7,9,12), c=4, D=(2024,1,1,2024,12,31)}\r\n"
     "{T=3, n=\"C\", l=    0.0, r=(0), P=(2024,10,2024,20)}\r\n"
     "{T=4, n=\"D\", l=    0.0, r=(3), D=(2025,1,2,2025,2,3)}\r\n"},
    {"calendar notes in date order, untrimmed",
     [](Database&) {
       CalendarEntry* later = new_calendar_entry();
       later->date = Date{1, 3, 2024};
       set_text(later->text, "later");
       CalendarEntry* note = new_calendar_entry();
       note->date = Date{29, 2, 2024};
       note->flags = 5;
       // Unlike the bike's " Brand", the leading blank stays, because calendar texts are copied
       // with trim off. The 5 characters and 35 blanks of the expected text fill the 40 characters
       // of the field.
       set_text(note->text, " note");
       insert_calendar_entry(later);
       insert_calendar_entry(note);
     },
     "#\r\n# Calendar data\r\n#\r\n"
     "{D=(2024,2,29), X=5, d=\" note" +
         std::string(35, ' ') +
         "\"}\r\n"
         "{D=(2024,3,1), X=0, d=\"later" +
         std::string(35, ' ') + "\"}\r\n"},
};

TEST_F(Writer, EachRecordKindHasItsCanonicalText) {
  for (const RecordCase& c : kRecordCases) {
    SCOPED_TRACE(c.name);
    // Empties the root so that the file holds the section of this case alone. The name has to be
    // set again because the log's path is made from it.
    init_database(&db);
    std::memcpy(db.name, "MYLOG   ", 9);
    c.build(db);
    // A save returns 1 only after its own read-back agreed, so a passing case shows that the
    // reader takes the expected text as well.
    EXPECT_EQ(body(save()), c.expected);
  }
}

TEST_F(Writer, SectionsComeInTheirFixedOrderAndTheHeaderCountsThem) {
  // Bee is inserted before Ant, with the identifiers 2 and 1, while the file is expected to list
  // Ant first.
  for (const char* name : {"Bee", "Ant"}) {
    Bike* b = new_bike();
    b->id = name[0] == 'A' ? 1 : 2;
    set_text(b->name, name);
    insert_bike(b);
  }
  Trail* t = new_trail();
  t->id = 1;
  insert_trail(t);
  TrainingType* type = new_training_type();
  type->id = 1;
  insert_training_type(type);
  for (int i = 0; i < 3; ++i) {
    TrainingEntry* e = new_training_entry();
    e->id = static_cast<uint16_t>(i + 1);
    insert_training_entry(e);
  }
  Goal* g = new_goal();
  // The type matters: a goal of a type that the reader drops makes the save refuse its own text,
  // as a later test shows with type 7.
  g->type = 1;
  insert_goal(g);
  insert_calendar_entry(new_calendar_entry());
  db.rating = new_rating();
  db.personal = new_personal_info();
  db.heartRateMonitor = new_heart_rate_monitor();
  db.nextBikeId = 3;
  db.nextEntryId = 9;

  const std::string file = save();
  EXPECT_EQ(line(file, 3), "2 1 1 3 1");
  EXPECT_EQ(line(file, 4), "3 0 0 9 0 0 0");
  // The first three values are 1 or 0 for rating, personal data and heart-rate monitor, in this
  // order and not in that of the sections; the fourth is the number of calendar entries.
  EXPECT_EQ(line(file, 5), "1 1 1 1 0 0");
  size_t at = 0;
  // Each search starts where the last label was found, so a section in the wrong place is not
  // found at all. The two bike names check the order within one section too.
  for (const char* label : {"# personal data", "# HRM data", "# Bike data", "n=\"Ant\"",
                            "n=\"Bee\"", "# Trail data", "# Training types data", "# Rating data",
                            "# Training entry data", "# Goal data", "# Calendar data"}) {
    SCOPED_TRACE(label);
    const size_t next = file.find(label, at);
    // Has to stop the test: npos carried over as the next starting point would make the remaining
    // searches fail as well.
    ASSERT_NE(next, std::string::npos);
    at = next;
  }
  // Every line ends with CR LF; no LF stands alone.
  for (size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '\n') {
      ASSERT_TRUE(i > 0 && file[i - 1] == '\r') << "at byte " << i;
    }
  }
}

TEST(WriterQuoted, TextsTheReaderWouldCutAreMended) {
  struct Case {
    const char* text;
    bool trim;
    const char* written;
  } cases[] = {
      {"  plain text  ", true, "plain text"},
      {"  plain text  ", false, "  plain text  "},
      {"    ", true, "    "},  // a text of blanks only stays as it is
      {"a\",b", true, "a',b"},
      {"say \"hi\"}", true, "say \"hi'}"},
      {"\",\"", true, "',\""},
      {"quote\" inside", true, "quote\" inside"},
      {"ends in \"", true, "ends in \""},
      {"a\tb\nc\r", true, "a b c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Control bytes become blanks before the trimming, so "a\tb\nc\r" loses its last byte and
    // gives "a b c". In say "hi"} only the second quote stands before '}' and becomes an
    // apostrophe; the quote before h stays.
    EXPECT_EQ(txt_quoted_copy(c.text, std::strlen(c.text) + 1, c.trim), c.written);
  }
  // The length search is bounded by the size passed, so six characters filling the field are
  // copied whole without reading past it.
  char field[6] = {'a', 'b', 'c', 'd', 'e', 'f'};  // no terminator within the field
  EXPECT_EQ(txt_quoted_copy(field, sizeof field, false), "abcdef");
}

TEST(WriterBlock, LinesAreTrimmedAndEscapedAndNothingIsWrittenForNoLines) {
  char one[] = "  {x}  ";
  char two[] = "y\\";
  char* lines[] = {one, two};
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  // In this mode the text is an array of n pointers, and each line is trimmed and escaped by
  // itself: "  {x}  " becomes \{x\}. The break byte stands between lines and not after the last.
  txt_write_block(f, lines, 2, BLOCK_LINES);
  txt_write_block(f, lines, 0, BLOCK_LINES);
  txt_write_block(f, nullptr, 3, BLOCK_JOINED);
  // In this mode the line ends in the text make the lines; n only has to be above 0 for the block
  // to be written.
  txt_write_block(f, "p\nq", 2, BLOCK_JOINED);
  // C requires a repositioning between writing to a stream and reading from it; this also goes
  // back to the start.
  std::rewind(f);
  std::string written;
  // c is an int so that a byte such as \xad comes back as a positive value and cannot be taken for
  // EOF.
  for (int c; (c = std::fgetc(f)) != EOF;) written += static_cast<char>(c);
  std::fclose(f);
  EXPECT_EQ(written, "\r\nd={\\{x\\}\xad\r\ny\\\\}\r\nd={p\xad\r\nq}");
}

// A one-line bike description with a byte a block drops is written in its
// quoted form where the block would stand; one a block holds, as a block.
TEST_F(Writer, BikeDescriptionThatABlockCannotHoldIsWrittenQuoted) {
  const struct {
    const char* description;
    int lines;
    const char* written;
  } cases[] = {
      {"Caf\xe9 \xe6 x\xady", 1, "\r\nd=\"Caf\xe9 \xe6 x\xady\"\r\nC={}"},
      {"r\x9b {x}", 1, "\r\nd={r\x9b \\{x\\}}\r\nC={}"},
  };
  // The second case shows that braces alone do not force the quoted form, as a block can escape
  // them. Both expected pieces run from the line end before d= to C={}, which pins down where the
  // description stands in the record.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    init_database(&db);
    std::memcpy(db.name, "MYLOG   ", 9);
    Bike* b = new_bike();
    b->id = 1;
    set_text(b->name, "Only");
    b->description = heap_text(c.description);
    b->descriptionLines = static_cast<int16_t>(c.lines);
    insert_bike(b);
    const std::string file = save();
    EXPECT_NE(file.find(c.written), std::string::npos) << file;
  }
}

// --- Replacing the file, the backup, and failed saves.

class WriterFiles : public Writer {
 protected:
  void SetUp() override {
    // The base has to run first: it makes the root current, which insert_bike needs. The two old
    // files are not valid logs, and need not be, since a save copies or replaces them without
    // parsing them.
    Writer::SetUp();
    Bike* b = new_bike();
    b->id = 1;
    set_text(b->name, "Only");
    insert_bike(b);
    write_file(home.file("MYLOG.zr1"), "old log\r\n");
    write_file(home.file("MYLOG.bak"), "older log\r\n");
  }
};

TEST_F(WriterFiles, WithBackupBitTheOldLogBecomesTheBackup) {
  db.setup->options = OPTION_BACKUP;
  const std::string file = save();
  EXPECT_NE(file.find("n=\"Only\""), std::string::npos);
  EXPECT_EQ(read_file(home.file("MYLOG.bak")), "old log\r\n");
  // The exact set of names shows that the temporary files are gone, and with them the older backup
  // that was exchanged out.
  EXPECT_EQ(files(), (std::set<std::string>{"MYLOG.zr1", "MYLOG.bak"}));
}

TEST_F(WriterFiles, WithoutBackupBitTheBackupIsNotTouched) {
  // 0xA1F without 0x04 is 0xA1B: the other default options stay on, so the result depends on the
  // backup bit alone.
  db.setup->options = 0xA1F & ~OPTION_BACKUP;
  const std::string file = save();
  EXPECT_NE(file.find("n=\"Only\""), std::string::npos);
  EXPECT_EQ(read_file(home.file("MYLOG.bak")), "older log\r\n");
  EXPECT_EQ(files(), (std::set<std::string>{"MYLOG.zr1", "MYLOG.bak"}));
}

TEST_F(WriterFiles, BackupAloneCopiesThePresentLogAndNeedsOne) {
  txt_backup();
  EXPECT_EQ(read_file(home.file("MYLOG.bak")), "old log\r\n");
  EXPECT_EQ(read_file(home.file("MYLOG.zr1")), "old log\r\n");
  std::filesystem::remove(home.file("MYLOG.zr1"));
  // Without a log, txt_backup does nothing: the backup made by the first call must survive and no
  // empty one may replace it.
  txt_backup();
  EXPECT_EQ(read_file(home.file("MYLOG.bak")), "old log\r\n");
  EXPECT_EQ(files(), std::set<std::string>{"MYLOG.bak"});
}

TEST_F(WriterFiles, WithoutPreviousLogNoBackupAppears) {
  std::filesystem::remove(home.file("MYLOG.zr1"));
  std::filesystem::remove(home.file("MYLOG.bak"));
  // The bit is on, but save_files stages a copy only when the log exists, so the first save leaves
  // the log alone in the directory.
  db.setup->options = OPTION_BACKUP;
  save();
  EXPECT_EQ(files(), std::set<std::string>{"MYLOG.zr1"});
}

TEST_F(WriterFiles, NewFileKeepsTheModeOfTheOldOneOrTakesTheUmask) {
  chmod(home.file("MYLOG.zr1").c_str(), 0640);
  save();
  struct stat st;
  ASSERT_EQ(stat(home.file("MYLOG.zr1").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  std::filesystem::remove(home.file("MYLOG.zr1"));
  // With no old file to take the mode from, a new one gets 0666 without the bits of the umask:
  // 0666 and 027 give 0640. The mask belongs to the whole process, so it is put back right after
  // the save.
  const mode_t old_mask = umask(027);
  save();
  umask(old_mask);
  ASSERT_EQ(stat(home.file("MYLOG.zr1").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A root that was not loaded from a file is saved into the home directory;
// when that directory takes no new file, the message names it and why.
TEST_F(WriterFiles, MissingHomeDirectoryGivesMessage140AndChangesNothing) {
  // The directory is named but never created, so replace_begin fails before the revision is
  // raised. What was refused is then the directory and not the log, which selects the longer
  // reason with "no new file can be made in".
  const std::string gone = home.file("gone");
  setenv("KVDIR", gone.c_str(), 1);
  home_init("writer_test");
  db.revision = 4;
  db.modified = 1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(txt_save(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "cannot save " + gone + "/MYLOG.zr1: no new file can be made in " + gone + " (" +
                std::strerror(ENOENT) + ")\n");
  EXPECT_EQ(db.revision, 4);
  EXPECT_EQ(db.modified, 1);
}

// A write that fails midway (here: the file size limit) leaves the old log,
// the old backup and the root as they were, and no temporary file behind.
TEST_F(WriterFiles, FailedWriteGivesMessage140AndChangesNothing) {
  // Fifty entries of two lines each take far more than the 1000 bytes allowed below, so the limit
  // is met while the new file is being written.
  for (int i = 0; i < 50; ++i) {
    TrainingEntry* e = new_training_entry();
    e->id = static_cast<uint16_t>(i + 1);
    insert_training_entry(e);
  }
  // With the backup bit on, the unchanged MYLOG.bak shows that the failure comes before any backup
  // is staged.
  db.setup->options = OPTION_BACKUP;
  db.revision = 4;
  db.modified = 1;
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit limit = old_limit;
  // Only the soft limit is lowered. The hard one stays, so the process may raise the soft limit
  // again afterwards.
  limit.rlim_cur = 1000;
  // By default SIGXFSZ ends the process. When it is ignored, the write fails with EFBIG instead,
  // which is the reason expected in the message.
  auto* old_handler = signal(SIGXFSZ, SIG_IGN);
  testing::internal::CaptureStderr();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const int result = txt_save();
  // Lifted before anything else is written or checked, since the limit holds for all files of the
  // process and not just for the log.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  const std::string err = testing::internal::GetCapturedStderr();
  signal(SIGXFSZ, old_handler);

  EXPECT_EQ(result, 0);
  EXPECT_EQ(err, "cannot save " + home.file("MYLOG.zr1") + ": " + std::strerror(EFBIG) + "\n");
  // The revision had already been raised to 5 for the header being written; 4 shows that txt_save
  // puts the old value back.
  EXPECT_EQ(db.revision, 4);
  EXPECT_EQ(db.modified, 1);
  EXPECT_EQ(read_file(home.file("MYLOG.zr1")), "old log\r\n");
  EXPECT_EQ(read_file(home.file("MYLOG.bak")), "older log\r\n");
  EXPECT_EQ(files(), (std::set<std::string>{"MYLOG.zr1", "MYLOG.bak"}));
}

// A record the text cannot hold as it is: the save reads back what it wrote,
// finds the difference and refuses, naming it; log, backup and root stay as
// they were. What the writer writes for such a record is shown as well.
TEST_F(WriterFiles, SaveThatDoesNotReadBackIsRefusedAndChangesNothing) {
  struct Case {
    const char* what;
    void (*build)(Database&);
    // What follows "the text written " in the message: either the first field that differs, or the
    // message and line at which the reader stopped.
    const char* reason;
    // Writes the one record again into memory, because the refused file has been removed by the
    // time the test could look at it.
    void (*write)(TextOut&, const Database&);
    const char* written;
  };
  const Case cases[] = {
      {"two-line bike description with a byte a block drops",
       [](Database& d) {
         // The quoted form is open to one-line descriptions only. Two lines go out as a block,
         // where the byte 0x7f is written but dropped on reading, so field d differs.
         d.bikeHead->description = heap_text("a\nb\x7f");
         d.bikeHead->descriptionLines = 2;
       },
       "reads back otherwise: Bike record 1 (I=1), field d",
       [](TextOut& out, const Database& d) { txt_write_bike(out, *d.bikeHead); },
       "\r\nd={a\xad\r\nb\x7f}\r\nC={}"},
      {"goal of a type above 4, which the reader drops",
       [](Database&) {
         Goal* g = new_goal();
         g->type = 7;
         set_text(g->name, "E");
         g->refIds[0] = 5;
         insert_goal(g);
       },
       "reads back with message 120 at line 15",
       [](TextOut& out, const Database& d) { txt_write_goal(out, *d.goalHead); },
       "{T=7, n=\"E\", l=    0.0, r=(5), }\r\n"},
      {"bike computer whose first z value the reader refuses",
       [](Database& d) {
         d.bikeHead->computer.reset(new_bike_computer());
         set_text(d.bikeHead->computer->brand, "Cyc");
         // The value is written as it is, with %4.0f as "  50". The expected reason names b of the
         // computer and not z, so the reader's refusal costs more than the one value.
         d.bikeHead->computer->pairZ[0] = 50.0f;
       },
       "reads back otherwise: Bike record 1 (I=1), field C: b",
       [](TextOut& out, const Database& d) { txt_write_bike(out, *d.bikeHead); },
       "C={b=\"Cyc\", m=\"\"\r\no=0, s=\"\", z=(  50,  0.00)}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    init_database(&db);
    std::memcpy(db.name, "MYLOG   ", 9);
    // The bike is there in all cases: two builders change it through bikeHead, and it fixes the
    // line number expected for the goal. The options must also be set after init_database, which
    // resets them.
    Bike* b = new_bike();
    b->id = 1;
    set_text(b->name, "Only");
    insert_bike(b);
    c.build(db);
    db.setup->options = OPTION_BACKUP;
    db.revision = 4;
    db.modified = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(txt_save(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "cannot save " + home.file("MYLOG.zr1") + ": the text written " + c.reason + "\n");
    EXPECT_EQ(db.revision, 4);
    EXPECT_EQ(db.modified, 1);
    // The read-back works on a second root that is local to the save; current_database must not be
    // left pointing at it once it is gone.
    EXPECT_EQ(current_database, &db);
    EXPECT_EQ(read_file(home.file("MYLOG.zr1")), "old log\r\n");
    EXPECT_EQ(read_file(home.file("MYLOG.bak")), "older log\r\n");
    EXPECT_EQ(files(), (std::set<std::string>{"MYLOG.zr1", "MYLOG.bak"}));

    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    ASSERT_NE(f, nullptr);
    TextOut out{f};
    c.write(out, db);
    // Closing comes before reading: open_memstream guarantees text and size only after a flush or
    // close. The buffer then belongs to the caller, who releases it with free.
    std::fclose(f);
    const std::string written(text, size);
    std::free(text);
    EXPECT_NE(written.find(c.written), std::string::npos) << written;
  }
}

// --- Reading back what was written.

std::string text_of(const char* field) {
  // Drops the blank filling at the end and keeps leading blanks. For a field of blanks only,
  // find_last_not_of returns npos, and npos + 1 is 0, so the result is empty.
  std::string t(field);
  return t.substr(0, t.find_last_not_of(' ') + 1);
}

// A quote that would end a value early is written as an apostrophe, so the
// rest of the text survives the reading; other quotes read back unchanged.
TEST_F(Writer, MendedQuotesAndEscapesReadBackWithTheirWholeText) {
  Bike* b = new_bike();
  b->id = 1;
  // Both quotes stand before a character that would end the value, ',' and '}', so both come back
  // as apostrophes. The quote at the end of the brand is followed by the closing quote and comes
  // back unchanged.
  set_text(b->name, "a\",b\"}c");
  set_text(b->brand, "ends in \"");
  b->description = heap_text("x{y}\\z\nsecond");
  b->descriptionLines = 2;
  insert_bike(b);
  CalendarEntry* note = new_calendar_entry();
  note->date = Date{1, 1, 2024};
  // The quote after hi is mended because a comma follows. The one after go is followed by the
  // field's blanks, which are written too, and stays.
  set_text(note->text, "say \"hi\", then \"go\"");
  insert_calendar_entry(note);
  save();

  // A second, empty root takes the loaded log, so nothing compared below can stem from the records
  // built above.
  Database back;
  init_database(&back);
  current_database = &back;
  testing::internal::CaptureStderr();
  ASSERT_EQ(txt_load("MYLOG.zr1"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(back.bikeHead, nullptr);
  EXPECT_EQ(text_of(back.bikeHead->name), "a',b'}c");
  EXPECT_EQ(text_of(back.bikeHead->brand), "ends in \"");
  ASSERT_TRUE(back.bikeHead->description);
  EXPECT_STREQ(back.bikeHead->description.get(), "x{y}\\z\nsecond");
  ASSERT_NE(back.calendarHead, nullptr);
  EXPECT_EQ(text_of(back.calendarHead->text), "say \"hi', then \"go\"");
  current_database = &db;
}

// The fields of each record, texts without their padding, for comparison.
std::string heap(const HeapText& t) { return t ? std::string(t.get()) : "<none>"; }

auto fields(const PersonalInfo& p) {
  return std::tuple(text_of(p.name), text_of(p.address), text_of(p.phone), p.birthYear, p.sex,
                    p.height);
}
auto fields(const HeartRateMonitor& h) {
  return std::tuple(text_of(h.name), text_of(h.serialNumber), h.features, h.valueL);
}
auto fields(const RatingData& r) {
  // The '|' after each text keeps the boundaries visible: "ab" and "c" would otherwise equal "a"
  // and "bc".
  std::string texts;
  for (int i = 0; r.texts && i < r.count; ++i) texts += text_of(r.texts[i]) + "|";
  return std::tuple(r.low, r.high, r.count, texts);
}
auto fields(const CalendarEntry& c) {
  // The text is compared with its blanks, because the writer does not trim calendar notes.
  return std::tuple(c.date.year, c.date.month, c.date.day, c.flags, std::string(c.text));
}
auto fields(const BikeComputer* c) {
  if (c == nullptr)
    return std::tuple(std::string("<none>"), std::string(), std::string(), 0.0f, 0.0f, 0u);
  return std::tuple(text_of(c->brand), text_of(c->model), text_of(c->serialNumber), c->pairZ[0],
                    c->pairZ[1], static_cast<unsigned>(c->options));
}
std::string fields(const GearTable* g) {
  if (g == nullptr) return "<none>";
  std::string s = std::to_string(g->frontCount) + "," + std::to_string(g->rearCount) + "," +
                  std::to_string(g->valueG);
  // The loops stop at the room of the table, 4 and 9, even when the counts are larger, as the
  // writer does.
  for (int i = 0; i < g->frontCount && i < 4; ++i) s += "," + std::to_string(g->front[i]);
  for (int i = 0; i < g->rearCount && i < 9; ++i) s += "," + std::to_string(g->rear[i]);
  return s;
}
auto fields(const Bike& b) {
  return std::tuple(b.id, b.flags, text_of(b.name), text_of(b.brand), text_of(b.model),
                    text_of(b.serialNumber), b.valueS, b.pairY[0], b.pairY[1], b.attributes,
                    b.descriptionLines, heap(b.description), fields(b.computer.get()),
                    fields(b.gears.get()));
}
auto fields(const Trail& t) {
  return std::tuple(t.id, t.flags, text_of(t.name), text_of(t.textM), t.pairA[0], t.pairA[1],
                    t.valueA, t.length, t.valueS, t.flagM, t.descriptionLines, heap(t.description));
}
auto fields(const TrainingType& t) {
  return std::tuple(t.id, t.flags, text_of(t.name), t.tripleV[0], t.tripleV[1], t.tripleV[2],
                    t.pairZ[0], t.pairZ[1], t.pairH[0], t.pairH[1], t.descriptionLines,
                    heap(t.description));
}
auto fields(const TrainingEntry& e) {
  return std::tuple(e.selected, e.id, e.date.year, e.date.month, e.date.day, e.refIds[0],
                    e.refIds[1], e.refIds[2], e.ratingIndex, e.time, e.odometer[0], e.odometer[1],
                    e.distance, e.valueA, e.correction, e.pairZ[0], e.pairZ[1],
                    std::tuple(e.tripleH[0], e.tripleH[1], e.tripleH[2], e.tripleR.first,
                               e.tripleR.second, e.tripleR.third),
                    e.pairT[0], e.pairT[1], e.flags, e.descriptionLines, heap(e.description));
}
auto fields(const Goal& g) {
  // The period is compared through its week form whatever the type is. valueC counts for type 2
  // alone, since the writer puts c= into no other type and the value would not survive a save.
  const int16_t* p = g.period.weekPeriod;
  return std::tuple(g.type, text_of(g.name), g.refIds[0], g.refIds[1], g.refIds[2], g.refIds[3],
                    g.target, p[0], p[1], p[2], p[3], g.type == 2 ? g.valueC : 0);
}

template <typename Record>
int expect_same_list(const Record* a, const Record* b) {
  // Walks both lists in step. After the loop both pointers must be null, or one list is longer;
  // the return value is the number of pairs compared.
  int n = 0;
  for (; a != nullptr && b != nullptr; a = a->next, b = b->next, ++n) {
    SCOPED_TRACE("record " + std::to_string(n));
    EXPECT_EQ(fields(*a), fields(*b));
  }
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, nullptr);
  return n;
}

template <typename Record>
void expect_same_single(const Record* a, const Record* b) {
  // Both present or both missing. A mismatch stops here, because the next step reads through both
  // pointers.
  ASSERT_EQ(a == nullptr, b == nullptr);
  if (a != nullptr) {
    EXPECT_EQ(fields(*a), fields(*b));
  }
}

void expect_same_database(const Database& a, const Database& b) {
  EXPECT_STREQ(a.name, b.name);
  const SetupData& s = *a.setup;
  const SetupData& t = *b.setup;
  EXPECT_EQ(std::tuple(s.dateFormat, s.dateSeparator, s.timeFormat, s.timeSeparator, s.distanceUnit,
                       s.lengthUnit1, s.lengthUnit2, s.speedUnit, s.temperatureUnit, s.options),
            std::tuple(t.dateFormat, t.dateSeparator, t.timeFormat, t.timeSeparator, t.distanceUnit,
                       t.lengthUnit1, t.lengthUnit2, t.speedUnit, t.temperatureUnit, t.options));
  EXPECT_EQ(std::tuple(a.bikeCount, a.trailCount, a.typeCount, a.entryCount, a.selectedCount,
                       a.goalCount, a.calendarCount),
            std::tuple(b.bikeCount, b.trailCount, b.typeCount, b.entryCount, b.selectedCount,
                       b.goalCount, b.calendarCount));
  EXPECT_EQ(std::tuple(a.nextBikeId, a.nextTrailId, a.nextTypeId, a.nextEntryId),
            std::tuple(b.nextBikeId, b.nextTrailId, b.nextTypeId, b.nextEntryId));
  expect_same_single(a.personal, b.personal);
  expect_same_single(a.heartRateMonitor, b.heartRateMonitor);
  expect_same_single(a.rating, b.rating);
  // Checks the chain itself against the count kept in the root, so a wrong count fails even if
  // both roots share it. The revision is not compared here and is left to the caller.
  EXPECT_EQ(expect_same_list(a.bikeHead, b.bikeHead), a.bikeCount);
  EXPECT_EQ(expect_same_list(a.trailHead, b.trailHead), a.trailCount);
  EXPECT_EQ(expect_same_list(a.typeHead, b.typeHead), a.typeCount);
  EXPECT_EQ(expect_same_list(a.entryHead, b.entryHead), a.entryCount);
  EXPECT_EQ(expect_same_list(a.goalHead, b.goalHead), a.goalCount);
  EXPECT_EQ(expect_same_list(a.calendarHead, b.calendarHead), a.calendarCount);
}

// The sample log of the source tree (RI2VOD_SRC, or found from this file).
std::string sample_path() {
  if (std::getenv("RI2VOD_SRC") != nullptr) return src_path("sample/MYLOG.zr1");
  // For /w/textdb/writer_test.cc this gives /w/sample/MYLOG.zr1. It needs a compiler path that
  // contains "/textdb/".
  const std::string here = __FILE__;
  return here.substr(0, here.rfind("/textdb/")) + "/sample/MYLOG.zr1";
}

// Load, save, load again: the same records, counts and next identifiers,
// with the revision one higher.
TEST_F(Writer, SampleLogReadsBackAsTheSameRecords) {
  write_file(home.file("MYLOG.zr1"), read_file(sample_path()));
  Database first;
  init_database(&first);
  current_database = &first;
  ASSERT_EQ(txt_load("MYLOG.zr1"), 1);
  // The saved header uses the program-wide format tables, so they are set to the formats and
  // separators of the loaded log before saving, and the default separators are put back
  // afterwards.
  select_formats();
  apply_separators(first.setup->dateSeparator, first.setup->timeSeparator);
  ASSERT_GT(first.entryCount, 0);
  // Taken before the save, which raises the field in the root itself; afterwards the starting
  // value could not be told from it.
  const uint16_t revision = first.revision;
  ASSERT_EQ(txt_save(), 1);
  apply_separators('-', ':');

  Database second;
  init_database(&second);
  current_database = &second;
  ASSERT_EQ(txt_load("MYLOG.zr1"), 1);
  EXPECT_EQ(second.revision, revision + 1);
  EXPECT_EQ(first.revision, revision + 1);
  // Values are compared exactly, floats included, so a sample value with more decimals than the
  // writer's format keeps would make this test fail.
  expect_same_database(first, second);
  current_database = &db;
}

// A rating scale whose bounds the log changes after its texts (l= after the
// block, which the reader takes) is saved so that it reads back: the same
// bounds and texts, and the converter takes the saved log.
TEST_F(Writer, RatingBoundsAfterTheTextsReadBackAfterASave) {
  const std::string sample = read_file(sample_path());
  // The first brace closes the block and the second the record. The replacement keeps the first
  // and puts the new bounds between the two.
  const std::string block_end = "Meget hard}}";
  ASSERT_NE(sample.find(block_end), std::string::npos);
  for (const char* after : {", l=7}", ", h=30}", ", h=9, l=-2}"}) {
    SCOPED_TRACE(after);
    std::string log = sample;
    log.replace(log.find(block_end), block_end.size(), "Meget hard}" + std::string(after));
    write_file(home.file("MYLOG.zr1"), log);
    Database first;
    init_database(&first);
    current_database = &first;
    ASSERT_EQ(txt_load("MYLOG.zr1"), 1);
    ASSERT_NE(first.rating, nullptr);
    // The count was fixed by the bounds before the block and stays 5. With h=9 and l=-2 the bounds
    // span 9 + 2 + 1 = 12 steps, so the writer puts l=0, h=4 before the block and the real bounds
    // after it.
    ASSERT_EQ(first.rating->count, 5);
    ASSERT_EQ(txt_save(), 1);

    Database second;
    init_database(&second);
    current_database = &second;
    testing::internal::CaptureStderr();
    ASSERT_EQ(txt_load("MYLOG.zr1"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    expect_same_database(first, second);
    EXPECT_EQ(convert_with_built_converter(read_file(home.file("MYLOG.zr1"))),
              convert_with_built_converter(log));
    current_database = &db;
  }
}

// --- The zr1save tool, run as a user would.

// A log in canonical form: saving it again changes line 1 only.
const char kCanonicalLog[] =
    "01-jan-2026 10:00:00 am rev=7\r\n"
    "0 - 0 : 0 0 0 0 0 a1f\r\n"
    "1 0 0 2 1\r\n"
    "2 1 1 9 0 0 0\r\n"
    "1 0 0 1 0 0\r\n"
    "#\r\n# Bike data\r\n#\r\n"
    "{I=1, n=\"Road\", b=\"Brand\", m=\"Model\", s=\"SN1\"\r\n"
    "S=26.50, y=(1,2), A=1f, X=0\r\n"
    "d={a\\{b\\}}\r\n"
    "C={b=\"Cyc\", m=\"M1\"\r\n"
    "o=3, s=\"S9\", z=( 210,  1.50)}, G=(2,3, 2.10,52,42,13,15,17)}\r\n"
    "#\r\n# Rating data\r\n#\r\n"
    "{l=1, h=3\r\nd={good\xad\r\nok\xad\r\nbad}}\r\n"
    "#\r\n# Training entry data\r\n#\r\n"
    "{I=007, D=(2024,5,6), R=(1,0,0,2), t=  3600, o=( 100.5, 140.3), l=  39.75\r\n"
    "T=( 20.5, 18.0), A=  250.0}\r\n#\r\n"
    "{I=008, D=(2024,5,7), R=(1,0,0,0), t=     0, o=(   0.0,   0.0), l=   0.00\r\n"
    "h=(   130,   150,   170), r=(1,2,-3), z=(4,-5), c=1.100000e+00, X=1a, "
    "T=(  0.0,  0.0), A=    0.0\r\nd={x\xad\r\ny}}\r\n#\r\n"
    "#\r\n# Goal data\r\n#\r\n"
    "{T=1, n=\"Spring\", l= 1000.0, r=(1), D=(2024,3,1,2024,6,30)}\r\n"
    "#\r\n# Calendar data\r\n#\r\n"
    "{D=(2024,2,29), X=5, d=\"note                                    \"}\r\n";

std::string after_line1(const std::string& file) { return file.substr(file.find("\r\n") + 2); }

// Runs the built tool as a process of its own. The fixed clock and test catalogue of this program
// do not reach it, so it gets a copy of the real catalogue, and the working directory and KVDIR
// both name the test's directory.
class Zr1save : public ::testing::Test {
 protected:
  void SetUp() override { write_file(dir.file("kv.err"), read_file(catalogue_path())); }
  // The options are taken by value, so the directory and KVDIR are added to a copy and the
  // caller's own settings, such as a size limit, are kept.
  RunResult run(const std::vector<std::string>& args, RunOptions o = {}) {
    o.cwd = dir.path();
    o.env.push_back({"KVDIR", dir.path()});
    return run_program(bin_path("zr1save"), args, o);
  }
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      names.insert(e.path().filename().string());
    }
    return names;
  }
  TempDir dir;
};

TEST_F(Zr1save, WrongArgumentCountPrintsTheUsageLine) {
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"a", "b"}}) {
    RunResult r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Usage: zr1save database-name\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(Zr1save, SavesTheLogBackWithTheNextRevisionAndKeepsTheBackup) {
  write_file(dir.file("MYLOG.zr1"), kCanonicalLog);
  write_file(dir.file("MYLOG.bak"), "older\r\n");
  RunResult r = run({"MYLOG"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "Saved " + dir.file("MYLOG.zr1") + " (revision 8)\nPrevious version kept as " +
                       dir.file("MYLOG.bak") + "\n");
  const std::string saved = read_file(dir.file("MYLOG.zr1"));
  const std::string first = saved.substr(0, saved.find("\r\n"));
  EXPECT_EQ(first.substr(first.size() - 6), " rev=8") << first;
  EXPECT_EQ(after_line1(saved), after_line1(kCanonicalLog));
  EXPECT_EQ(read_file(dir.file("MYLOG.bak")), kCanonicalLog);
  EXPECT_EQ(files(), (std::set<std::string>{"kv.err", "MYLOG.zr1", "MYLOG.bak"}));
}

TEST_F(Zr1save, WithoutTheBackupBitNoBackupIsKept) {
  std::string log = kCanonicalLog;
  log.replace(log.find(" a1f\r\n"), 6, " a1b\r\n");
  write_file(dir.file("MYLOG.zr1"), log);
  RunResult r = run({"MYLOG"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "Saved " + dir.file("MYLOG.zr1") + " (revision 8)\n");
  EXPECT_EQ(after_line1(read_file(dir.file("MYLOG.zr1"))), after_line1(log));
  EXPECT_EQ(files(), (std::set<std::string>{"kv.err", "MYLOG.zr1"}));
}

TEST_F(Zr1save, SaveUnderAFileSizeLimitFailsAndLeavesBothFilesAsTheyWere) {
  write_file(dir.file("MYLOG.zr1"), kCanonicalLog);
  write_file(dir.file("MYLOG.bak"), "older\r\n");
  RunOptions o;
  // Less than the canonical log takes, so the write of the new file fails midway; with the signal
  // ignored the tool lives on to report EFBIG.
  o.file_size_limit = 300;
  o.ignore_sigxfsz = true;
  RunResult r = run({"MYLOG"}, o);
  EXPECT_EQ(r.status, 1);
  // Searches for path and reason instead of comparing the whole line, because the wording around
  // them comes from the real catalogue.
  EXPECT_NE(r.err.find(dir.file("MYLOG.zr1") + ": " + std::strerror(EFBIG)), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("Saved"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(dir.file("MYLOG.zr1")), kCanonicalLog);
  EXPECT_EQ(read_file(dir.file("MYLOG.bak")), "older\r\n");
  EXPECT_EQ(files(), (std::set<std::string>{"kv.err", "MYLOG.zr1", "MYLOG.bak"}));
}

TEST_F(Zr1save, LogThatCannotBeLoadedIsNotSaved) {
  RunResult missing = run({"NOSUCH"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find(dir.file("NOSUCH.zr1")), std::string::npos) << missing.err;
  write_file(dir.file("BAD.zr1"), "no header\r\n");
  EXPECT_EQ(run({"BAD"}).status, 1);
  EXPECT_EQ(read_file(dir.file("BAD.zr1")), "no header\r\n");
  // Neither a new NOSUCH.zr1 nor a backup of BAD.zr1 may appear: a failed load has to end the tool
  // before it saves.
  EXPECT_EQ(files(), (std::set<std::string>{"kv.err", "BAD.zr1"}));
}

}  // namespace
