// The comparison of a database with its read-back: what it names as the
// first difference, and the writer's normal forms it lets pass.
#include "textdb/save_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "db/database.h"
#include "db/lists.h"

namespace {

// Builds two databases with the same content, lets one row of kCases change one or both, and
// compares the text from txt_first_difference with the row's expected text. fill gives each side
// the same start, so what a row changes is the sole source of a difference. The later of the two
// fills leaves current_database on the database read back. Rows expecting an empty text cover
// values that differ in memory yet count as equal.
template <size_t N>
void set_text(char (&field)[N], const char* text) {
  std::memset(field, ' ', N - 1);
  field[N - 1] = '\0';
  std::memcpy(field, text, std::min(std::strlen(text), N - 1));
}

// One bike, one entry and one goal, as a load would leave them.
void fill(Database& db) {
  init_database(&db);
  // Set before the new_ and insert_ calls, which are not told which database they work on.
  current_database = &db;
  Bike* b = new_bike();
  b->id = 2;
  set_text(b->name, "Road");
  b->valueS = 26.5f;
  insert_bike(b);
  TrainingEntry* e = new_training_entry();
  e->id = 7;
  e->date = Date{6, 5, 2024};
  e->refIds[0] = 2;
  e->distance = 39.75f;
  insert_training_entry(e);
  Goal* g = new_goal();
  // Type 3 matters to two rows: a changed weekPeriod is reported for it, a changed valueC is not.
  g->type = 3;
  set_text(g->name, "Spring");
  g->refIds[0] = 1;
  g->period.weekPeriod[0] = 2024;
  insert_goal(g);
  db.setup->options = 0xa1f;
}

// Each case changes the database kept and the one read back from the same start.
struct Case {
  const char* what;
  void (*change)(Database& kept, Database& back);
  const char* difference;  // empty: none
};

const Case kCases[] = {
    {"the same", [](Database&, Database&) {}, ""},
    {"a quote before a comma, written as an apostrophe",
     [](Database& k, Database& b) {
       // The second quote stands before a comma, where a reader would take it for the end of the
       // value; the first, before d, stays.
       set_text(k.bikeHead->name, "Ro\"d\",x");
       set_text(b.bikeHead->name, "Ro\"d',x");
     },
     ""},
    {"a quote kept where it reads back",
     [](Database& k, Database& b) {
       set_text(k.bikeHead->name, "Ro\"d");
       set_text(b.bikeHead->name, "Ro'd");
     },
     "Bike record 1 (I=2), field n"},
    {"a control byte, written as a blank",
     [](Database& k, Database& b) {
       set_text(k.bikeHead->name, "Ro\td");
       set_text(b.bikeHead->name, "Ro d");
     },
     ""},
    {"blanks around a text",
     [](Database&, Database& b) { set_text(b.bikeHead->name, "  Road"); }, ""},
    {"a number beyond its written digits",
     [](Database&, Database& b) { b.bikeHead->valueS = 26.501f; }, ""},
    {"a number within them", [](Database&, Database& b) { b.bikeHead->valueS = 26.51f; },
     "Bike record 1 (I=2), field S"},
    {"r not written (second h value 0)",
     [](Database& k, Database&) { k.entryHead->tripleR.first = 5; }, ""},
    {"r written (second h value above 0)",
     [](Database& k, Database& b) {
       // Both sides get 120, so the h values agree and r is left as the difference.
       k.entryHead->tripleH[1] = 120.0f;
       b.entryHead->tripleH[1] = 120.0f;
       k.entryHead->tripleR.first = 5;
     },
     "Training entry record 1 (I=7), field r"},
    {"a week period of a goal of type 3",
     [](Database&, Database& b) { b.goalHead->period.weekPeriod[1] = 9; },
     "Goal record 1 (n=\"Spring\"), field P"},
    {"c of a goal that is not of type 2", [](Database&, Database& b) { b.goalHead->valueC = 4; },
     ""},
    {"identifiers after the first 0", [](Database& k, Database&) { k.goalHead->refIds[2] = 4; },
     ""},
    {"a record missing", [](Database&, Database& b) { b.bikeHead->id = 3; },
     "Bike record 1 (I=2) is missing"},
    {"a trail that appears",
     [](Database&, Database& b) {
       // Chosen explicitly, so the trail goes into the database read back whatever the order of
       // the fills.
       current_database = &b;
       Trail* t = new_trail();
       t->id = 4;
       insert_trail(t);
     },
     "Trail record 1 (I=4) appears"},
    {"a setup value", [](Database&, Database& b) { b.setup->options = 0xa1b; },
     "header line 2, field options"},
    {"a rating scale that appears", [](Database&, Database& b) { b.rating = new_rating(); },
     "Rating appears"},
};

TEST(SaveCheck, NamesTheFirstDifferenceAndLetsTheWrittenFormsPass) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Database kept;
    fill(kept);
    Database back;
    fill(back);
    c.change(kept, back);
    EXPECT_EQ(txt_first_difference(kept, back), c.difference);
  }
  // Still points to the last pass's back, which is destroyed by now; a later test must not find
  // it.
  current_database = nullptr;
}

}  // namespace
