// The record loop that every section reader shares: an unknown key stops the
// program with message 311 and its three arguments, and a key taken from the
// end-of-line mark ends the record.
#include <functional>
#include <string>

#include "tests/support/text_sections.h"

namespace {

using RecordLoop = SectionTest;

TEST_F(RecordLoop, UnknownKeyStopsWithLineSectionAndKey) {
  struct Case {
    const char* section;
    std::function<int(FILE*)> reader;
    std::string text;
    const char* err;
  };
  const Case cases[] = {
      {"personal", txt_read_personal, "{n=\"A\",\nq=1}\n", "311 2 1 113\n"},
      {"heart-rate monitor", txt_read_hrm, "{x=1}\n", "311 1 2 120\n"},
      {"bike", bikes(1), "{I=1, Q=2}\n", "311 1 3 81\n"},
      {"bike computer", bikes(1), "{I=1, n=\"B\"\nC={b=\"x\", q=1}}\n", "311 2 4 113\n"},
      {"rating", txt_read_rating, "{l=1, x=2}\n", "311 1 5 120\n"},
      {"training type", types(1), "{I=1, l=2}\n", "311 1 6 108\n"},
      {"trail", trails(1), "{I=1, v=(1,2,3)}\n", "311 1 7 118\n"},
      {"training entry", entries(1), "{I=1, n=\"x\"}\n", "311 1 8 110\n"},
      {"goal", goals(1), "{T=1, I=2}\n", "311 1 9 73\n"},
      {"calendar", calendar(1), "{D=(1994,1,1), n=\"x\"}\n", "311 1 10 110\n"},
      // '=' straight after a value has no key character before it: '?'.
      {"no key character", bikes(1), "{I=1,=2}\n", "311 1 3 63\n"},
      // A key from 0x80 up is passed as its unsigned byte value.
      {"8-bit key", trails(1), "{I=1, \x91=2}\n", "311 1 7 145\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    Database fresh;
    init_database(&fresh);
    current_database = &fresh;
    const ReadOutcome o = read(c.text, c.reader);
    EXPECT_EQ(o.exitStatus, 1);
    EXPECT_EQ(o.err, c.err);
  }
  current_database = &db;
}

TEST_F(RecordLoop, EqualsSignStartingALineAfterTextEndsTheRecord) {
  // The key is then the end-of-line mark; the rest of the line is outside
  // any record and the s key is never read.
  const ReadOutcome o = read("{n=\"A\", note\n=x, s=1}\n", txt_read_personal);
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.err, "");
  ASSERT_NE(db.personal, nullptr);
  EXPECT_EQ(db.personal->name, padded("A", 40));
  EXPECT_EQ(db.personal->sex, 0);
}

TEST_F(RecordLoop, RecordEndingWithTheFileIsKept) {
  const ReadOutcome o = read("{n=\"Open\", I=5", bikes(1));
  ASSERT_EQ(o.result, 1);
  ASSERT_NE(db.bikeHead, nullptr);
  EXPECT_EQ(db.bikeHead->id, 5);
  EXPECT_EQ(db.bikeHead->name, padded("Open", 20));
}

}  // namespace
