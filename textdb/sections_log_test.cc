// The training-entry and goal readers: every key in its field, the rating
// check, the selection at load and the drop rules.
#include <string>
#include <vector>

#include "tests/support/text_sections.h"

namespace {

using Entries = SectionTest;
using Goals = SectionTest;

// The byte 0xAD marks a line break inside a description. Here CR LF follows it and in MESSY_ENTRY
// nothing does, yet both must give "Fine\nride" and two lines, so the layout break after the mark
// adds no line of its own. I=007 must read as decimal 7, and X is hexadecimal in either letter
// case.
const std::string CANONICAL_ENTRY =
    "#\r\n# Training entry data\r\n#\r\n"
    "{I=007, D=(1994,5,9), R=(1,2,3,4), t=  3600, o=(1200.5,1242.7), l=  42.20\r\n"
    "h=(   150,   165,   180), r=(12,34,-5), z=(6,-7), c=1.100000e+000, X=1f, "
    "T=( 12.5, 30.0), A=  250.0\r\n"
    "d={Fine\xAD\r\nride}}\r\n#\r\n";

// The same entry without the writer's layout.
const std::string MESSY_ENTRY =
    "{D=(1994,5,9)\n"
    "ref R=(1,2,3,4),t=3600,o=(1200.5,1242.7)\n"
    "\tdistance l=42.2\n"
    "d={Fine\xAD" "ride}h=(150,165,180),r=(12,34,-5),z=(6,-7),c=1.1\n"
    "X=1F,T=(12.5,30),A=250,I=7}\n";

// Shared by both spellings of the entry, so a key whose result depends on blanks, order or
// separators fails for one of them. The two ASSERT_NE checks come before the pointer is used; when
// one fails it ends this helper but not the calling test.
void expect_canonical_entry(const TrainingEntry* e) {
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->self, e);
  EXPECT_EQ(e->id, 7);
  EXPECT_EQ(e->date.year, 1994);
  EXPECT_EQ(e->date.month, 5);
  EXPECT_EQ(e->date.day, 9);
  EXPECT_EQ(e->refIds[0], 1);
  EXPECT_EQ(e->refIds[1], 2);
  EXPECT_EQ(e->refIds[2], 3);
  EXPECT_EQ(e->ratingIndex, 4);
  EXPECT_FLOAT_EQ(e->time, 3600.0f);
  EXPECT_FLOAT_EQ(e->odometer[0], 1200.5f);
  EXPECT_FLOAT_EQ(e->odometer[1], 1242.7f);
  EXPECT_FLOAT_EQ(e->distance, 42.2f);
  EXPECT_FLOAT_EQ(e->tripleH[0], 150.0f);
  EXPECT_FLOAT_EQ(e->tripleH[1], 165.0f);
  EXPECT_FLOAT_EQ(e->tripleH[2], 180.0f);
  EXPECT_EQ(e->tripleR.first, 12);
  EXPECT_EQ(e->tripleR.second, 34);
  EXPECT_EQ(e->tripleR.third, -5);
  EXPECT_EQ(e->pairZ[0], 6);
  EXPECT_EQ(e->pairZ[1], -7);
  EXPECT_FLOAT_EQ(e->correction, 1.1f);
  EXPECT_EQ(e->flags, 0x1Fu);
  EXPECT_FLOAT_EQ(e->pairT[0], 12.5f);
  EXPECT_FLOAT_EQ(e->pairT[1], 30.0f);
  EXPECT_FLOAT_EQ(e->valueA, 250.0f);
  EXPECT_EQ(e->descriptionLines, 2);
  ASSERT_NE(e->description, nullptr);
  EXPECT_STREQ(e->description.get(), "Fine\nride");
}

TEST_F(Entries, CanonicalAndLooseFormsGiveTheSameEntry) {
  for (const std::string* text : {&CANONICAL_ENTRY, &MESSY_ENTRY}) {
    SCOPED_TRACE(text == &CANONICAL_ENTRY ? "canonical" : "loose");
    Database fresh;
    init_database(&fresh);
    // The readers take the database from this pointer rather than as an argument, so it must be
    // set before the scale is set up and the text is read.
    current_database = &fresh;
    // The scale's span is 5 - 1 = 4, which just admits the rating index 4 in both texts.
    set_rating(1, 5);
    const ReadOutcome o = read(*text, entries(1));
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(fresh.entryCount, 1);
    expect_canonical_entry(fresh.entryHead);
  }
  // The last fresh database has gone out of scope, so the pointer goes back to the fixture's own
  // one rather than dangle.
  current_database = &db;
}

// The reader sets correction to 1 and flags to 0 before the first key, so an entry without c keeps
// a neutral factor. With no d key the description stays null, not an empty text.
TEST_F(Entries, EntryWithoutKeysHasTheReaderStartingValues) {
  const ReadOutcome o = read("{I=1}\n", entries(1));
  ASSERT_EQ(o.result, 1);
  const TrainingEntry* e = db.entryHead;
  ASSERT_NE(e, nullptr);
  EXPECT_FLOAT_EQ(e->correction, 1.0f);
  EXPECT_EQ(e->flags, 0u);
  EXPECT_EQ(e->ratingIndex, 0);
  EXPECT_EQ(e->description, nullptr);
  EXPECT_EQ(e->descriptionLines, 0);
}

TEST_F(Entries, EntryWithoutIdentifierIsDropped) {
  const ReadOutcome o = read(
      "{D=(1994,5,5), I=0}\n"
      "{I=3, D=(1994,5,5)}\n"
      "{D=(1994,5,1)}\n"
      "{I=2, D=(1994,5,1)}\n",
      entries(4));
  ASSERT_EQ(o.result, 1);
  // Each report ends with the line the reader had reached, here 1 and 3 for the first and third
  // blocks.
  EXPECT_EQ(o.err, "120 log entry 1\n120 log entry 3\n");
  EXPECT_EQ(db.entryCount, 2);
  ASSERT_NE(db.entryHead, nullptr);
  // Entry 2 is read after entry 3 but has the earlier date, so it heads the list.
  EXPECT_EQ(db.entryHead->id, 2);
  ASSERT_NE(db.entryHead->next, nullptr);
  EXPECT_EQ(db.entryHead->next->id, 3);
  EXPECT_EQ(db.entryHead->next->prev, db.entryHead);
}

TEST_F(Entries, EntriesAreOrderedByDateAndStableForEqualDates) {
  ASSERT_EQ(read("{I=1, D=(1994,5,5)}\n{I=2, D=(1994,5,1)}\n{I=3, D=(1994,5,5)}\n"
                 "{I=4, D=(1994,5,9)}\n",
                 entries(4))
                .result,
            1);
  std::vector<uint16_t> forward;
  const TrainingEntry* last = nullptr;
  for (const TrainingEntry* e = db.entryHead; e != nullptr; e = e->next) {
    forward.push_back(e->id);
    last = e;
  }
  // Entries 1 and 3 share 5 May and keep their reading order; 2 moves ahead of them by date.
  EXPECT_EQ(forward, (std::vector<uint16_t>{2, 1, 3, 4}));
  // Walking back from the last node checks the prev links, which a forward walk would not notice
  // being wrong.
  std::vector<uint16_t> backward;
  for (const TrainingEntry* e = last; e != nullptr; e = e->prev) backward.push_back(e->id);
  EXPECT_EQ(backward, (std::vector<uint16_t>{4, 3, 1, 2}));
}

TEST_F(Entries, RatingIndexBeyondTheScaleStopsTheProgram) {
  struct Case {
    const char* name;
    const char* text;
    const char* err;  // empty: the entry is read
  };
  const Case cases[] = {
      {"index equal to the span", "{I=9, R=(1,2,3,4)}\n", ""},
      {"index above the span", "{I=9, R=(1,2,3,5)}\n", "314 5 9 1\n"},
      {"R before I", "{D=(1994,1,1)\nR=(1,2,3,5), I=9}\n", "314 5 0 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Database fresh;
    init_database(&fresh);
    current_database = &fresh;
    set_rating(1, 5);
    const ReadOutcome o = read(c.text, entries(1));
    EXPECT_EQ(o.err, c.err);
    if (*c.err == '\0') {
      EXPECT_EQ(o.result, 1);
      EXPECT_EQ(fresh.entryCount, 1);
    } else {
      // The stop comes from fatal_exit(1) in the middle of the record, so there is no reader
      // result to compare.
      EXPECT_EQ(o.exitStatus, 1);
    }
  }
  current_database = &db;
}

TEST_F(Entries, WithoutRatingScaleEveryIndexIsKept) {
  const ReadOutcome o = read("{I=9, R=(1,2,3,40)}\n", entries(1));
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.err, "");
  ASSERT_NE(db.entryHead, nullptr);
  EXPECT_EQ(db.entryHead->ratingIndex, 40);
}

// 0xA1F and 0xA1D differ only in the bit 0x02, so any change in the outcome comes from that bit.
TEST_F(Entries, SelectionFollowsOptionBit2) {
  for (uint32_t options : {0xA1Fu, 0xA1Du}) {
    SCOPED_TRACE(options);
    Database fresh;
    init_database(&fresh);
    current_database = &fresh;
    fresh.setup->options = options;
    ASSERT_EQ(read("{I=1}\n{I=0}\n{I=2}\n", entries(3)).result, 1);
    const uint8_t selected = (options & 0x02) != 0 ? 1 : 0;
    EXPECT_EQ(fresh.entryCount, 2);
    // The block with I=0 is dropped, so the selected count is 2 and not the 3 blocks announced.
    EXPECT_EQ(fresh.selectedCount, selected ? 2 : 0);
    for (const TrainingEntry* e = fresh.entryHead; e != nullptr; e = e->next) {
      EXPECT_EQ(e->selected, selected);
    }
  }
  current_database = &db;
}

TEST_F(Goals, EveryKeyLandsInItsField) {
  const ReadOutcome o = read(
      "#\r\n# Goal data\r\n#\r\n"
      "{T=2, n=\"Summer km\", l= 3000.0, r=(3,7), c=12, D=(1994,6,1,1994,8,31)}\r\n"
      "{T=3, n=\"Weeks\", l=  500.0, r=(4), P=(1994,10,1995,2)}\r\n",
      goals(2));
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(db.goalCount, 2);
  const Goal* g = db.goalHead;
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->self, g);
  EXPECT_EQ(g->type, 2);
  EXPECT_EQ(g->name, padded("Summer km", 12));
  EXPECT_FLOAT_EQ(g->target, 3000.0f);
  // Two references are given; the remaining two slots keep their 0.
  EXPECT_EQ(std::vector<uint16_t>(g->refIds, g->refIds + 4), (std::vector<uint16_t>{3, 7, 0, 0}));
  EXPECT_EQ(g->valueC, 12);
  const Date& start = g->period.dates.startDate;
  const Date& end = g->period.dates.endDate;
  EXPECT_EQ(start.year, 1994);
  EXPECT_EQ(start.month, 6);
  EXPECT_EQ(start.day, 1);
  EXPECT_EQ(end.year, 1994);
  EXPECT_EQ(end.month, 8);
  EXPECT_EQ(end.day, 31);
  g = g->next;
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->type, 3);
  EXPECT_EQ(g->name, padded("Weeks", 12));
  EXPECT_EQ(g->refIds[0], 4);
  EXPECT_EQ(std::vector<int16_t>(g->period.weekPeriod, g->period.weekPeriod + 4),
            (std::vector<int16_t>{1994, 10, 1995, 2}));
}

// A 0 between commas keeps its place instead of closing the gap. For 3,0,9 the scan starts at
// offsets 0, 2 and 4, then reaches the end of the text and leaves the fourth slot at 0. A fifth
// value is ignored without rejecting the goal.
TEST_F(Goals, ReferencesAreUpToFourValues) {
  struct Case {
    const char* r;
    std::vector<uint16_t> refIds;
  };
  const Case cases[] = {
      {"(3)", {3, 0, 0, 0}},
      {"3", {3, 0, 0, 0}},
      {"(3,7,9,12)", {3, 7, 9, 12}},
      {"(3,7,9,12,15)", {3, 7, 9, 12}},
      {"(3,0,9)", {3, 0, 9, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r);
    Database fresh;
    init_database(&fresh);
    current_database = &fresh;
    ASSERT_EQ(read(std::string("{T=1, n=\"G\", r=") + c.r + "}\n", goals(1)).result, 1);
    ASSERT_NE(fresh.goalHead, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(fresh.goalHead->refIds, fresh.goalHead->refIds + 4),
              c.refIds);
  }
  current_database = &db;
}

// A goal without T has type 0 and is dropped like an explicit 0. T is read as a signed number, so
// -1 fails the lower limit rather than wrapping to a large type.
TEST_F(Goals, GoalNeedsATypeFrom1To4AndAName) {
  struct Case {
    const char* text;
    bool kept;
  };
  const Case cases[] = {
      {"{T=0, n=\"G\"}\n", false},  {"{T=-1, n=\"G\"}\n", false},
      {"{T=5, n=\"G\"}\n", false},  {"{n=\"G\"}\n", false},
      {"{T=1}\n", false},           {"{T=1, n=\"G\"}\n", true},
      {"{T=4, n=\"\"}\n", true},  // an empty quoted name is blanks: present
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Database fresh;
    init_database(&fresh);
    current_database = &fresh;
    const ReadOutcome o = read(c.text, goals(1));
    // Dropping a goal is reported but is no failure: the reader still returns 1 and leaves the
    // list empty.
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(o.err, c.kept ? "" : "120 goal 1\n");
    EXPECT_EQ(fresh.goalCount, c.kept ? 1 : 0);
    EXPECT_EQ(fresh.goalHead != nullptr, c.kept);
  }
  current_database = &db;
}

}  // namespace
