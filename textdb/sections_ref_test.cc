// The bike, trail and training-type readers: every key in its field, the
// bike's two forms of description, its computer and gear table, and the
// drop rules of the three kinds.
#include <string>
#include <vector>

#include "tests/support/text_sections.h"

namespace {

using Bikes = SectionTest;
using Trails = SectionTest;
using Types = SectionTest;

const std::string CANONICAL_BIKE =
    "#\r\n# Bike data\r\n#\r\n"
    "{I=3, n=\"Racer\", b=\"Brand\", m=\"Model X\", s=\"SN-77\"\r\n"
    "S= 2.10, y=(12,34), A=b, X=15\r\n"
    "d={Line one\xAD\r\n"
    "with \\{braces\\} and \\\\}\r\n"
    "C={b=\"CompBrand\", m=\"CM 2\"\r\n"
    "o=8f, s=\"C-9\", z=( 210,  2.13)}, G=(2,3, 2.10,52,42,13,15,17)}\r\n";

// The same bike written loosely: LF only, tabs, words before keys, commas
// without blanks or no commas at all, the fields in another order, upper-case
// hexadecimal digits.
const std::string MESSY_BIKE =
    "{X=15,the brand b=\"Brand\",model m=\"Model X\"\n"
    "s=\"SN-77\"\n"
    "\tI=3,n=\"Ra\tcer\"\n"
    "size S=2.10\n"
    "y=(12, 34)\n"
    "A=B,d={Line one\xAD\n\twith \\{braces\\} and \\\\}\n"
    "G=(2,3,2.10,52,42,13,15,17),C={o=8F\n"
    "z=(210,2.13),b=\"CompBrand\",m=\"CM 2\",s=\"C-9\"}}\n";

// Returns void because the ASSERT_ macros leave by a plain return. A failed one ends only this
// helper and not the test that called it, so a caller must not take b as checked afterwards.
void expect_canonical_bike(const Bike* b) {
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->self, b);
  EXPECT_EQ(b->id, 3);
  // Quoted fields are stored filled up with blanks to their full width, so "Racer" becomes five
  // letters and 15 blanks. The loose text has a tab inside the name, which must vanish for this to
  // hold.
  EXPECT_EQ(b->name, padded("Racer", 20));
  EXPECT_EQ(b->brand, padded("Brand", 40));
  EXPECT_EQ(b->model, padded("Model X", 40));
  EXPECT_EQ(b->serialNumber, padded("SN-77", 20));
  EXPECT_FLOAT_EQ(b->valueS, 2.10f);
  EXPECT_EQ(b->pairY[0], 12);
  EXPECT_EQ(b->pairY[1], 34);
  EXPECT_EQ(b->attributes, 0xBu);
  EXPECT_EQ(b->flags, 0x15);
  EXPECT_EQ(b->descriptionLines, 2);
  ASSERT_NE(b->description, nullptr);
  // In the file the text ends in \\}: the pair gives one backslash, and the brace then closes the
  // block instead of joining the text. The two lines are joined by a single \n, with none after
  // the last.
  EXPECT_STREQ(b->description.get(), "Line one\nwith {braces} and \\");
  ASSERT_NE(b->computer, nullptr);
  EXPECT_EQ(b->computer->brand, padded("CompBrand", 30));
  EXPECT_EQ(b->computer->model, padded("CM 2", 30));
  EXPECT_EQ(b->computer->serialNumber, padded("C-9", 20));
  EXPECT_EQ(b->computer->options, 0x8Fu);
  EXPECT_FLOAT_EQ(b->computer->pairZ[0], 210.0f);
  EXPECT_FLOAT_EQ(b->computer->pairZ[1], 2.13f);
  ASSERT_NE(b->gears, nullptr);
  // The first two numbers of G say how the values behind 2.10 are divided: 52 and 42 are front
  // values, then 13, 15 and 17 are rear values.
  EXPECT_EQ(b->gears->frontCount, 2);
  EXPECT_EQ(b->gears->rearCount, 3);
  EXPECT_FLOAT_EQ(b->gears->valueG, 2.10f);
  EXPECT_EQ(b->gears->front[0], 52);
  EXPECT_EQ(b->gears->front[1], 42);
  EXPECT_EQ(b->gears->rear[0], 13);
  EXPECT_EQ(b->gears->rear[1], 15);
  EXPECT_EQ(b->gears->rear[2], 17);
  EXPECT_EQ(b->next, nullptr);
}

TEST_F(Bikes, CanonicalAndLooseFormsGiveTheSameBike) {
  for (const std::string* text : {&CANONICAL_BIKE, &MESSY_BIKE}) {
    SCOPED_TRACE(text == &CANONICAL_BIKE ? "canonical" : "loose");
    // Each pass needs an empty database, because the bike of the pass before would otherwise be
    // counted too. The reader puts its records where current_database points, so the switch has to
    // come before the call of read.
    Database fresh;
    init_database(&fresh);
    current_database = &fresh;
    const ReadOutcome o = read(*text, bikes(1));
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(fresh.bikeCount, 1);
    expect_canonical_bike(fresh.bikeHead);
  }
  // The last fresh is gone once the loop ends, so the global must point to the fixture's db again.
  current_database = &db;
}

// A bike needs both a nonzero identifier and an n key. I=0 counts as no identifier, just like a
// missing I.
TEST_F(Bikes, BikeWithoutIdentifierOrNameIsDropped) {
  struct Case {
    const char* text;
    bool kept;
  };
  const Case cases[] = {
      {"{I=0, n=\"A\"}\n", false},
      {"{n=\"A\"}\n", false},
      {"{I=4}\n", false},
      {"{I=4, n=\"\"}\n", true},  // an empty quoted name is 20 blanks: present
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Database fresh;
    init_database(&fresh);
    current_database = &fresh;
    const ReadOutcome o = read(c.text, bikes(1));
    // Dropping a record is not a read error: the result stays 1, and the loss shows only in
    // message 117 and in the count.
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(o.err, c.kept ? "" : "117 bike 1\n");
    EXPECT_EQ(fresh.bikeCount, c.kept ? 1 : 0);
    EXPECT_EQ(fresh.bikeHead != nullptr, c.kept);
    if (c.kept) {
      EXPECT_EQ(fresh.bikeHead->name, padded("", 20));
    }
  }
  current_database = &db;
}

TEST_F(Bikes, BikesAreOrderedByNameAndCountOnlyTheKeptOnes) {
  const ReadOutcome o = read(
      "{I=1, n=\"Zeta\"}\n"
      "{I=2, n=\"alpha\"}\n"
      "{I=0, n=\"Dropped\"\nd={owned\xAD text}\nC={z=(200,1.0)}, G=(1,1, 1.00,40,12)}\n"
      "{I=3, n=\"Beta\"}\n",
      bikes(4));
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.err, "117 bike 5\n");
  EXPECT_EQ(db.bikeCount, 3);
  std::vector<uint16_t> ids;
  for (const Bike* b = db.bikeHead; b != nullptr; b = b->next) ids.push_back(b->id);
  EXPECT_EQ(ids, (std::vector<uint16_t>{3, 1, 2}));
}

// Two bikes are announced but the text holds one. The search for the second gives message 315 and
// the result 0, yet the first is already linked and counted, so a caller that gets 0 can be left
// with a partly filled list.
TEST_F(Bikes, FileEndingBeforeAnnouncedBikeFailsAndKeepsTheBikesRead) {
  const ReadOutcome o = read("{I=1, n=\"One\"}\n", bikes(2));
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.err, "315 1\n");
  EXPECT_EQ(db.bikeCount, 1);
  ASSERT_NE(db.bikeHead, nullptr);
}

TEST_F(Bikes, DescriptionIsAQuotedTextOrABlock) {
  struct Case {
    const char* name;
    std::string text;
    const char* description;
    int16_t lines;
    bool computer;
  };
  // In the second row the cut comes before the trim: the first 20 characters end in the blank
  // after klmnopqr, and trimming leaves 19. A quoted text counts as one line, while a block has
  // one line more than it has \xAD marks, so two marks give three. In the row with the blank, the
  // block uses up the braces of C, which is why no computer is expected there.
  const Case cases[] = {
      {"quoted, trimmed", "{I=1, n=\"B\", d=\"  Short one  \"}\n", "Short one", 1, false},
      {"quoted, cut at 20", "{I=1, n=\"B\", d=\"abcdefghij klmnopqr stuvwxyz\"}\n",
       "abcdefghij klmnopqr", 1, false},
      {"block", "{I=1, n=\"B\", d={one\xAD" "two\xAD" "three}}\n", "one\ntwo\nthree", 3, false},
      // Only a quote right after the '=' makes a quoted text: after a blank
      // the block reader skips to the computer's '{' and takes its fields.
      {"blank before the quote", "{I=1, n=\"B\", d= \"x\", C={b=\"Q\", z=(200,1.0)}, G=(0)}\n",
       "b=\"Q\", z=(200,1.0)", 1, false},
      {"block then computer", "{I=1, n=\"B\", d={x}\nC={z=(200,1.0)}}\n", "x", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Database fresh;
    init_database(&fresh);
    current_database = &fresh;
    ASSERT_EQ(read(c.text, bikes(1)).result, 1);
    const Bike* b = fresh.bikeHead;
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->description, nullptr);
    EXPECT_STREQ(b->description.get(), c.description);
    EXPECT_EQ(b->descriptionLines, c.lines);
    EXPECT_EQ(b->computer != nullptr, c.computer);
  }
  current_database = &db;
}

TEST_F(Bikes, ComputerIsKeptOnlyWithFirstZValueStrictlyBetweenBounds) {
  struct Case {
    const char* computer;
    bool kept;
  };
  // The first z value is compared as a float with 99.9 and 999.9. Through the rounding, 99.9
  // passes the strict lower test and 999.9 fails the upper one, so in effect the lower bound is
  // included and the upper one is not. The last two rows have no z at all, and an option value
  // alone does not save the computer.
  const Case cases[] = {
      {"C={b=\"x\", z=(100,1.5)}", true},
      // 99.9 as a float lies just above the double 99.9, 999.9 just above 999.9.
      {"C={b=\"x\", z=(99.9,1.5)}", true},
      {"C={b=\"x\", z=(999.8,1.5)}", true},
      {"C={b=\"x\", z=(99.8,1.5)}", false},
      {"C={b=\"x\", z=(999.9,1.5)}", false},
      {"C={b=\"x\", o=8f}", false},
      {"C={}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.computer);
    Database fresh;
    init_database(&fresh);
    current_database = &fresh;
    const ReadOutcome o = read(std::string("{I=1, n=\"B\"\n") + c.computer + ", G=(0)}\n", bikes(1));
    ASSERT_EQ(o.result, 1);
    // Losing the computer does not cost the bike, which needs only its identifier and name.
    ASSERT_NE(fresh.bikeHead, nullptr);
    EXPECT_EQ(fresh.bikeHead->computer != nullptr, c.kept);
    // G=(0) ends after the first count, so no table is built and the pointer stays null.
    EXPECT_EQ(fresh.bikeHead->gears, nullptr);
  }
  current_database = &db;
}

// txt_read_gears takes the text between the parentheses of G, so this test needs neither a file
// nor a database and is a plain TEST.
TEST(GearTableText, ParsesOnlyCompleteTuplesThatFit) {
  struct Case {
    const char* text;
    bool parses;
    std::vector<uint16_t> front, rear;
    float valueG;
  };
  // Two counts come first, then a number with a decimal point, then the front and the rear values.
  // So 2,1, 2.10,52,42,12 gives front 52 and 42 and rear 12. Up to four front and nine rear values
  // fit; one more of either rejects the whole text instead of cutting it. A blank may stand before
  // the third number but not between the front values.
  const Case cases[] = {
      {"0", false, {}, {}, 0},
      {"2,3, 2.10,52,42,13,15,17", true, {52, 42}, {13, 15, 17}, 2.10f},
      {"2,1, 2.10,52,42,12", true, {52, 42}, {12}, 2.10f},
      {"0,0, 2.10,", true, {}, {}, 2.10f},
      {"1,1, 1.50,44,11 and more", true, {44}, {11}, 1.50f},  // text after the last value
      {"4,9,3.0,1,2,3,4,11,12,13,14,15,16,17,18,19", true, {1, 2, 3, 4},
       {11, 12, 13, 14, 15, 16, 17, 18, 19}, 3.0f},
      {"2,3,2,52,42,13,15,17", false, {}, {}, 0},        // no decimal point in the third
      {"2,3, 2.10,52, 42,13,15,17", false, {}, {}, 0},   // a blank in the front list
      {"2,3, 2.10,52,42,13,15", false, {}, {}, 0},       // a rear value short
      {"2,0, 2.10,52,42", false, {}, {}, 0},             // the last front value needs a comma
      {"0,0, 2.10", false, {}, {}, 0},                   // no comma after the third
      {"5,1, 2.10,1,2,3,4,5,6", false, {}, {}, 0},       // five front values
      {"1,10, 2.10,1,1,2,3,4,5,6,7,8,9,10", false, {}, {}, 0},  // ten rear values
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The caller owns the returned table; unique_ptr also releases it when an assertion leaves the
    // loop early.
    std::unique_ptr<GearTable> g(txt_read_gears(c.text));
    ASSERT_EQ(g != nullptr, c.parses);
    if (!g) continue;
    EXPECT_FLOAT_EQ(g->valueG, c.valueG);
    // The counts are checked before the loops, which run to the expected sizes and would otherwise
    // compare entries that the table does not claim to have.
    ASSERT_EQ(g->frontCount, c.front.size());
    ASSERT_EQ(g->rearCount, c.rear.size());
    for (size_t i = 0; i < c.front.size(); ++i) EXPECT_EQ(g->front[i], c.front[i]);
    for (size_t j = 0; j < c.rear.size(); ++j) EXPECT_EQ(g->rear[j], c.rear[j]);
  }
}

// Keys differ by case: A is a single value and a is a pair, m is a text and M is a flag. Blanks
// that fill up a number, as in a=(   59.900,   10.750), do not disturb the conversion.
TEST_F(Trails, EveryKeyLandsInItsField) {
  const ReadOutcome o = read(
      "{I=2, n=\"Forest loop\", m=\"Gravel\", A=  123.500, a=(   59.900,   10.750), "
      "l=  42.50, s=7\r\n"
      "X=9, M=1\r\n"
      "d={Nice\xAD\r\nviews}}\r\n",
      trails(1));
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.err, "");
  const Trail* t = db.trailHead;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->self, t);
  EXPECT_EQ(t->id, 2);
  EXPECT_EQ(t->name, padded("Forest loop", 40));
  EXPECT_EQ(t->textM, padded("Gravel", 40));
  EXPECT_FLOAT_EQ(t->valueA, 123.5f);
  EXPECT_FLOAT_EQ(t->pairA[0], 59.9f);
  EXPECT_FLOAT_EQ(t->pairA[1], 10.75f);
  EXPECT_FLOAT_EQ(t->length, 42.5f);
  EXPECT_EQ(t->valueS, 7);
  EXPECT_EQ(t->flags, 9);
  EXPECT_EQ(t->flagM, 1);
  EXPECT_EQ(t->descriptionLines, 2);
  EXPECT_STREQ(t->description.get(), "Nice\nviews");
  EXPECT_EQ(db.trailCount, 1);
}

// Only the first digit after any blanks decides. 10 gives 1 because of its leading digit, and 2
// gives 0, so the flag is not a test for nonzero.
TEST_F(Trails, FlagMIsSetByALeadingDigitOne) {
  const struct {
    const char* value;
    uint8_t flagM;
  } cases[] = {{"1", 1}, {"0", 0}, {"2", 0}, {"10", 1}, {" 1", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Database fresh;
    init_database(&fresh);
    current_database = &fresh;
    ASSERT_EQ(read(std::string("{I=1, M=") + c.value + "}\n", trails(1)).result, 1);
    ASSERT_NE(fresh.trailHead, nullptr);
    EXPECT_EQ(fresh.trailHead->flagM, c.flagM);
  }
  current_database = &db;
}

TEST_F(Trails, OnlyTheIdentifierIsRequired) {
  const ReadOutcome o = read("{n=\"No id\", l=5}\n{I=8}\n{I=9, n=\"Named\"}\n", trails(3));
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.err, "117 trail 1\n");
  EXPECT_EQ(db.trailCount, 2);
  const Trail* t = db.trailHead;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->id, 8);  // the empty name sorts first
  // Without an n key the name stays the empty string it starts as. That differs from n="", which
  // for a bike stores 20 blanks.
  EXPECT_STREQ(t->name, "");
  // Without l the length keeps its starting value of -1, which sets it apart from a given 0.
  EXPECT_FLOAT_EQ(t->length, -1.0f);
  EXPECT_EQ(t->description, nullptr);
  ASSERT_NE(t->next, nullptr);
  EXPECT_EQ(t->next->id, 9);
}

TEST_F(Types, EveryKeyLandsInItsField) {
  const ReadOutcome o = read(
      "{I=5, n=\"Intervals\", v=( 10.500, 20.250,  1.000), z=(3,4)\r\n"
      "h=( 150,  2.5), X=11\r\n"
      "d={Hard work}}\r\n",
      types(1));
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.err, "");
  const TrainingType* t = db.typeHead;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->self, t);
  EXPECT_EQ(t->id, 5);
  EXPECT_EQ(t->name, padded("Intervals", 20));
  EXPECT_FLOAT_EQ(t->tripleV[0], 10.5f);
  EXPECT_FLOAT_EQ(t->tripleV[1], 20.25f);
  EXPECT_FLOAT_EQ(t->tripleV[2], 1.0f);
  EXPECT_EQ(t->pairZ[0], 3);
  EXPECT_EQ(t->pairZ[1], 4);
  EXPECT_FLOAT_EQ(t->pairH[0], 150.0f);
  EXPECT_FLOAT_EQ(t->pairH[1], 2.5f);
  // X is hexadecimal here as well, so 11 gives 17.
  EXPECT_EQ(t->flags, 0x11);
  EXPECT_EQ(t->descriptionLines, 1);
  EXPECT_STREQ(t->description.get(), "Hard work");
}

// As with trails, the identifier alone is enough to keep the record. The starting value of -1
// applies to all three numbers of v, so a missing v can be told from one given as zeros.
TEST_F(Types, TypeWithoutIdentifierIsDroppedAndOneWithoutVKeepsMinusOne) {
  const ReadOutcome o = read("{n=\"Lost\"}\n{I=6}\n", types(2));
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.err, "117 training 1\n");
  EXPECT_EQ(db.typeCount, 1);
  const TrainingType* t = db.typeHead;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->id, 6);
  for (float v : t->tripleV) EXPECT_FLOAT_EQ(v, -1.0f);
}

}  // namespace
