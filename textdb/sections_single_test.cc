// The personal, heart-rate monitor, rating and calendar readers: every key
// in its field, the rating block's rules and the calendar's drop rule.
#include <string>
#include <vector>

#include "tests/support/text_sections.h"

namespace {

using Personal = SectionTest;
using Hrm = SectionTest;
using Rating = SectionTest;
using Calendar = SectionTest;

// The comma in the address lies inside the quotes and so does not end the value. Between a and p
// the line break alone separates the keys.
TEST_F(Personal, EveryKeyLandsInItsField) {
  const ReadOutcome o = read(
      "#\r\n# personal data\r\n#\r\n"
      "{n=\"Kari Nordmann\", a=\"Storgata 1, Oslo\"\r\n"
      "p=\"22 33 44 55\", y=1961, s=2, h=182.5}\r\n",
      txt_read_personal);
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.err, "");
  const PersonalInfo* p = db.personal;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->name, padded("Kari Nordmann", 40));
  EXPECT_EQ(p->address, padded("Storgata 1, Oslo", 40));
  EXPECT_EQ(p->phone, padded("22 33 44 55", 20));
  EXPECT_EQ(p->birthYear, 1961);
  EXPECT_EQ(p->sex, 2);
  EXPECT_FLOAT_EQ(p->height, 182.5f);
}

// Neither abc nor an empty value can be converted, and the scan then leaves the field as
// new_personal_info set it. The record is still accepted, because this reader has no required key.
TEST_F(Personal, AbsentOrUnconvertibleKeysKeepTheStartingValues) {
  const ReadOutcome o = read("{n=\"Pat\", y=abc, s=}\n", txt_read_personal);
  ASSERT_EQ(o.result, 1);
  const PersonalInfo* p = db.personal;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->name, padded("Pat", 40));
  EXPECT_STREQ(p->address, "");
  EXPECT_STREQ(p->phone, "");
  EXPECT_EQ(p->birthYear, 0);
  EXPECT_EQ(p->sex, 0);
  EXPECT_FLOAT_EQ(p->height, 0.0f);
}

// txt_find_record fails before a record is created, so nothing is attached and the root's pointer
// stays null.
TEST_F(Personal, FileWithoutRecordFails) {
  const ReadOutcome o = read("# nothing here\n", txt_read_personal);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.err, "315 1\n");
  EXPECT_EQ(db.personal, nullptr);
}

// f is hexadecimal, so 1F gives 31, while l is a signed decimal number.
TEST_F(Hrm, EveryKeyLandsInItsField) {
  const ReadOutcome o = read("{n=\"Pulsar 4\",  s=\"A-1234\", f=1F, l=-3}\r\n", txt_read_hrm);
  ASSERT_EQ(o.result, 1);
  const HeartRateMonitor* m = db.heartRateMonitor;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->name, padded("Pulsar 4", 20));
  EXPECT_EQ(m->serialNumber, padded("A-1234", 20));
  EXPECT_EQ(m->features, 0x1Fu);
  EXPECT_EQ(m->valueL, -3);
}

// The key loop ends at once, and the record is attached without any condition. The name is empty
// rather than blank, since the padding comes only with reading an n key.
TEST_F(Hrm, EmptyRecordIsAttachedWithClearedFields) {
  ASSERT_EQ(read("{}\n", txt_read_hrm).result, 1);
  const HeartRateMonitor* m = db.heartRateMonitor;
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->name, "");
  EXPECT_EQ(m->features, 0u);
  EXPECT_EQ(m->valueL, 0);
}

TEST_F(Rating, AcceptedBlocksGiveOnePaddedTextPerStep) {
  struct Case {
    const char* name;
    std::string text;
    int16_t low, high, count;
    std::vector<std::string> texts;  // exactly as stored
  };
  const std::string five = "d={Very easy\xAD\r\nEasy\xAD\r\nMedium\xAD\r\nHard\xAD\r\nVery hard}";
  const std::vector<std::string> fiveTexts = {padded("Very easy", 20), padded("Easy", 20),
                                              padded("Medium", 20), padded("Hard", 20),
                                              padded("Very hard", 20)};
  // The number of steps is high - low + 1: l=1, h=5 gives 5, l=3, h=3 gives 1, and l=0, h=1 gives
  // 2. Either order of l and h brings the tally to 3. The literals are split after \xAD because a
  // following letter from a to f would be taken as part of the hexadecimal escape.
  const Case cases[] = {
      {"l before h", "{l=1, h=5\r\n" + five + "}\r\n", 1, 5, 5, fiveTexts},
      {"h before l", "{h=5, l=1\r\n" + five + "}\r\n", 1, 5, 5, fiveTexts},
      {"one step", "{l=3, h=3\nd={Only}}\n", 3, 3, 1, {padded("Only", 20)}},
      // Lines the block did not reach stay empty, unpadded.
      {"three lines for five steps", "{l=1, h=5\nd={a\xAD" "b\xAD" "c}}\n", 1, 5, 5,
       {padded("a", 20), padded("b", 20), padded("c", 20), "", ""}},
      {"lines beyond the scale are skipped", "{l=0, h=1\nd={a\xAD" "b\xAD" "c}}\n", 0, 1, 2,
       {padded("a", 20), padded("b", 20)}},
      {"a long line is cut at 20", "{l=1, h=1, d={abcdefghijklmnopqrstuvwxyz}}\n", 1, 1, 1,
       {"abcdefghijklmnopqrst"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one db. Each read deletes the record of the case before, so r must be
    // fetched again in every pass.
    ASSERT_EQ(read(c.text, txt_read_rating).result, 1);
    const RatingData* r = db.rating;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->low, c.low);
    EXPECT_EQ(r->high, c.high);
    ASSERT_EQ(r->count, c.count);
    ASSERT_NE(r->texts, nullptr);
    // texts holds pointers into textBlock, the first one at its start, so they are valid only as
    // long as the record keeps that block.
    EXPECT_EQ(r->texts[0], r->textBlock.get());
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(r->texts[i], c.texts[i]) << "step " << i;
  }
}

TEST_F(Rating, BlockOutOfPlaceFailsWithMessage104) {
  struct Case {
    const char* name;
    const char* text;
    const char* err;
  };
  // When d is met the tally is 2 in the first row, 0 in the second and 2 + 2 + 1 = 5 in the last,
  // never the required 3. The third row reaches 3 but gives 3 - 5 + 1 = -1 steps. The number after
  // 104 is the line of the d key, and an h that follows d comes too late.
  const Case cases[] = {
      {"d before h", "{l=1\nd={a}, h=5}\n", "104 2\n"},
      {"d before both", "{d={a}, l=1, h=1}\n", "104 1\n"},
      {"high below low", "{l=5, h=3, d={a}}\n", "104 1\n"},
      {"two l keys", "{l=1, l=1, h=5,\n\nd={a}}\n", "104 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadOutcome o = read(c.text, txt_read_rating);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.err, c.err);
    // The reader returns before attach, so the unique_ptr releases the unfinished record and the
    // slot stays as it was.
    EXPECT_EQ(db.rating, nullptr);
  }
}

TEST_F(Rating, RecordWithoutBlockIsAttachedWithoutTexts) {
  ASSERT_EQ(read("{l=1, h=5}\n", txt_read_rating).result, 1);
  ASSERT_NE(db.rating, nullptr);
  EXPECT_EQ(db.rating->low, 1);
  EXPECT_EQ(db.rating->high, 5);
  // count is set only when a block is read, so it stays 0 although 1 to 5 would make five steps.
  // Code that walks the texts must go by count, not by low and high.
  EXPECT_EQ(db.rating->count, 0);
  EXPECT_EQ(db.rating->texts, nullptr);
}

TEST_F(Calendar, NotesAreOrderedByDateAndNoteWithoutDateOrTextIsDropped) {
  const ReadOutcome o = read(
      "{D=(1994,3,1), X=1, d=\"first\"}\n"
      "{D=(1993,12,31), X=1ff, d=\"New Year's Eve\"}\n"
      "{D=(1994,3,1)}\n"
      "{X=5}\n"
      "{d=\"undated\"}\n",
      calendar(5));
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.err, "126 4\n");
  EXPECT_EQ(db.calendarCount, 4);
  struct Want {
    int16_t year;
    uint8_t month, day, flags;
    std::string text;
  };
  // A note without D keeps the date 0, 0, 0 and so comes first. The two notes of 1 March 1994 come
  // out in file order. X=1ff is too large for the 8-bit flags, and the low byte 0xFF is what
  // remains.
  const Want want[] = {
      {0, 0, 0, 0, padded("undated", 40)},
      {1993, 12, 31, 0xFF, padded("New Year's Eve", 40)},
      {1994, 3, 1, 1, padded("first", 40)},
      {1994, 3, 1, 0, ""},
  };
  const CalendarEntry* e = db.calendarHead;
  for (const Want& w : want) {
    ASSERT_NE(e, nullptr);
    SCOPED_TRACE(w.text);
    EXPECT_EQ(e->self, e);
    EXPECT_EQ(e->date.year, w.year);
    EXPECT_EQ(e->date.month, w.month);
    EXPECT_EQ(e->date.day, w.day);
    EXPECT_EQ(e->flags, w.flags);
    EXPECT_EQ(e->text, w.text);
    e = e->next;
  }
  EXPECT_EQ(e, nullptr);
}

TEST_F(Calendar, FileEndingBeforeAnnouncedNoteFails) {
  // Two notes are announced, so the second txt_find_record finds nothing and the reader returns 0
  // at once.
  const ReadOutcome o = read("{D=(1994,3,1)}\n", calendar(2));
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.err, "315 1\n");
  EXPECT_EQ(db.calendarCount, 1);
}

}  // namespace
