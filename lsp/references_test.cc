// Where fields lie in a record, and an entry's references in logs whole and
// broken: what a hover shows and which record a value names.
#include "lsp/references.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/field_places.h"

namespace {

// A field as the text shows it: its key, the text from the key to the end
// of the value.
struct Shown {
  char key;
  std::string text;
};

// The record is passed whole, from 0 to its size, so keyAt and valueEnd can be used directly to
// cut the pieces out of it. In {I=1} the key stands at 1 and the value ends at 4, which gives
// "I=1".
std::vector<Shown> shown(const std::string& record) {
  std::vector<Shown> out;
  for (const FieldPlace& f : lsp_field_places(record, 0, record.size())) {
    out.push_back({f.key, record.substr(f.keyAt, f.valueEnd - f.keyAt)});
  }
  return out;
}

TEST(LspFieldPlaces, EachValueEndsAsItsFormEnds) {
  struct Case {
    const char* name;
    std::string record;
    std::vector<Shown> fields;
  };
  // The expected texts start at the key, so they also pin where the key is found: the tab before
  // '=' stays in the text although it is passed over. C={ ends at its opening brace and the fields
  // inside it follow in the same flat list, while d={...} is one value up to its unescaped closing
  // brace.
  const std::vector<Case> cases = {
      {"plain, quoted and tuple",
       "{I=1, n=\"a=b\", R=(1,2)}",
       {{'I', "I=1"}, {'n', "n=\"a=b\""}, {'R', "R=(1,2)"}}},
      {"blanks after a plain value are not part of it",
       "{I=12  , n=\"x\"}",
       {{'I', "I=12"}, {'n', "n=\"x\""}}},
      {"a quote followed by a letter is inside the text",
       "{n=\"a\"b\", I=1}",
       {{'n', "n=\"a\"b\""}, {'I', "I=1"}}},
      {"a ')' followed by a blank is inside the tuple",
       "{R=(1) 2), I=1}",
       {{'R', "R=(1) 2)"}, {'I', "I=1"}}},
      {"a block with a key's text and an escaped brace",
       "{I=3,\nd={x R=(1) \\} y}, R=(4,5,6,7)}",
       {{'I', "I=3"}, {'d', "d={x R=(1) \\} y}"}, {'R', "R=(4,5,6,7)"}}},
      {"a computer's fields follow as the bike's",
       "{I=2, C={b=\"S\", z=(1,2)}, n=\"N\"}",
       {{'I', "I=2"}, {'C', "C={"}, {'b', "b=\"S\""}, {'z', "z=(1,2)"}, {'n', "n=\"N\""}}},
      {"words before a key are passed over", "{I=1, Fine R=(1)}", {{'I', "I=1"}, {'R', "R=(1)"}}},
      {"'=' right after a value has the key '?'", "{I=1,=2}", {{'I', "I=1"}, {'?', "=2"}}},
      {"control bytes do not count", "{I\t=1}", {{'I', "I\t=1"}}},
      {"no fields", "{}", {}},
  };
  for (const Case& c : cases) {
    // The trace puts the case's name on a failure, as the line number alone is the same for the
    // whole table.
    SCOPED_TRACE(c.name);
    const std::vector<Shown> fields = shown(c.record);
    // A differing count ends the whole test here, later cases included, because the loop below
    // indexes both lists by the same i.
    ASSERT_EQ(fields.size(), c.fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
      EXPECT_EQ(fields[i].key, c.fields[i].key) << i;
      EXPECT_EQ(fields[i].text, c.fields[i].text) << i;
    }
  }
}

const std::string HEADER = "rev=1\n0 - 0 : 0 0 0 0 0 a1f\n";

// The hover text at the first "R=(" of text, or "none".
std::string hover_at_refs(const std::string& text, size_t nth = 0) {
  // nth counts from 0, and searching on from at + 1 keeps find from returning the same tuple
  // again. The text must hold more than nth tuples, as a failed find is not caught here. The
  // offset at + 3 is the first character after the parenthesis, so it lies inside the field.
  size_t at = text.find("R=(");
  for (size_t i = 0; i < nth; ++i) at = text.find("R=(", at + 1);
  const LogSpans spans = lsp_log_spans(text);
  EntryRefs refs;
  if (!lsp_refs_at(text, spans, at + 3, refs)) return "none";
  return lsp_refs_text(spans, refs);
}

TEST(LspReferences, AHoverNamesEachRecordOrSaysItIsMissing) {
  struct Case {
    const char* name;
    std::string text;
    size_t nth;
    std::string hover;
  };
  // In the line "1 1 1 2 0" the first four numbers announce one bike, one trail, one training type
  // and two entries. The three records all have I=1, so only their order tells which section each
  // belongs to. A case appends two entries, or only one to test a log that falls short.
  const std::string refs =
      "1 1 1 2 0\n2 2 2 3 0 0 0\n0 0 0 0 0 0\n"
      "{I=1, n=\"  Blue  \"}\n{I=1, n=\"Loop\"}\n{I=1, n=\"Easy\"}\n";
  // A value is converted to 16 bits, so 65537 becomes 65537 - 65536 = 1 and names training type 1.
  // That tuple has three values, so its hover has three lines and none for a rating.
  const std::vector<Case> cases = {
      {"all found, names trimmed", HEADER + refs + "{I=1, R=(1,1,1,3)}\n{I=2, R=(0,1,1,0)}\n", 0,
       "bike 1: Blue\ntrail 1: Loop\ntraining type 1: Easy\nrating 3"},
      {"0 names none", HEADER + refs + "{I=1, R=(1,1,1,3)}\n{I=2, R=(0,1,1,0)}\n", 1,
       "bike: none\ntrail 1: Loop\ntraining type 1: Easy\nrating 0"},
      {"missing records and a value that is no number",
       HEADER + refs + "{I=1, R=(7,x,65537)}\n{I=2, R=(0,1,1,0)}\n", 0,
       "bike 7: no such bike\ntrail: not a number\ntraining type 1: Easy"},
      // Broken further down: the records above the break still answer.
      {"a later entry never closed",
       HEADER + refs + "{I=1, R=(1,1,1,0)}\n{I=2, R=(1,1,1,0), t=60\n", 0,
       "bike 1: Blue\ntrail 1: Loop\ntraining type 1: Easy\nrating 0"},
      {"more entries announced than written", HEADER + refs + "{I=1, R=(1,1,1,0)}\n", 0,
       "bike 1: Blue\ntrail 1: Loop\ntraining type 1: Easy\nrating 0"},
      // What the header frames: with no entries announced, no record is an entry.
      {"no entries announced",
       HEADER +
           "1 1 1 0 0\n2 2 2 3 0 0 0\n0 0 0 0 0 0\n{I=1, n=\"B\"}\n{I=1, n=\"L\"}\n{I=1, n=\"E\"}\n"
           "{I=1, R=(1,1,1,0)}\n",
       0, "none"},
      {"a header that ends early", "rev=1\n0 - 0 : 0 0 0 0 0 a1f\n1 1 1 2 0\n{I=1, R=(1,1,1,0)}\n",
       0, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hover_at_refs(c.text, c.nth), c.hover);
  }
}

TEST(LspReferences, AValueNamesTheFirstRecordWithItsIdentifier) {
  // Two trails with I=4: the first, at line 7 (from 1), is the one named.
  const std::string text = HEADER +
                           "0 2 0 1 0\n0 5 0 2 0 0 0\n0 0 0 0 0 0\n"
                           "{n=\"First\", I= 4}\n{I=4, n=\"Second\"}\n{I=1, R=(0,4,0,0)}\n";
  const LogSpans spans = lsp_log_spans(text);
  const RecordSpan* trail = lsp_record_with_id(spans, Section::TRAIL, 4);
  // The record is dereferenced below, so a null one has to end the test here.
  ASSERT_NE(trail, nullptr);
  size_t begin = 0;
  size_t end = 0;
  lsp_id_place(text, *trail, begin, end);
  // The place starts at the key even though n= comes first in the record, and it takes in the
  // blank after '='. Only the first trail is written with that blank, so the text also proves
  // which of the two was found.
  EXPECT_EQ(text.substr(begin, end - begin), "I= 4");
  // An identifier counts only within its section: this log announces no bikes, so 4 names a trail
  // but no bike.
  EXPECT_EQ(lsp_record_with_id(spans, Section::BIKE, 4), nullptr);
  EXPECT_EQ(lsp_record_with_id(spans, Section::TRAIL, 5), nullptr);
}

}  // namespace
