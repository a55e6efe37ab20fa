/*
 * Checks the writers of the three single records: personal information, monitor and rating. A test
 * hangs a record on db, captures the writer's output through run_writer, and compares the bytes,
 * and mostly the progress line too, with hand-built strings. The records hang on db as raw
 * pointers, so a loop that creates them deletes its record and nulls the pointer before the next
 * row assigns a new one.
 */
#include <string>
#include <vector>

#include "bindb/sections.h"
#include "tests/support/binary_sections.h"
#include "db/lists.h"

namespace {

using SingleSections = SectionTest;

// An absent record still costs its presence byte, 00, but write_presence returns before printing,
// so stderr stays empty.
TEST_F(SingleSections, AbsentRecordsAreOneZeroByteEachWithoutProgressLines) {
  for (auto writer : {write_personal_section, write_monitor_section, write_rating_section}) {
    Written w = run_writer(writer);
    EXPECT_BYTES(bytes("00"), w.bytes);
    EXPECT_EQ("", w.err);
  }
}

// The birth year comes ahead of the name, and the count 04 00 covers Ann and the terminator.
TEST_F(SingleSections, PersonalInformationOfAnn) {
  PersonalInfo* p = new_personal_info();
  db.personal = p;
  set_padded(p->name, "Ann");  // address and phone keep their empty texts
  p->birthYear = 1970;
  p->sex = 1;
  p->height = 170.0f;  // not carried
  Written w = run_writer(write_personal_section);
  // presence | birth year 1970 | name | empty address | empty phone | sex 1
  std::string expected =
      bytes("01 | B2 07 | 04 00") + "Ann" + bytes("00 | 01 00 00 | 01 00 00 | 01");
  EXPECT_BYTES(expected, w.bytes);
  EXPECT_EQ("Writing personal information data.\n", w.err);
}

// The writer compares sex with 1, so 2, 0 and -1 end in the same byte and cannot be told apart in
// the file.
TEST_F(SingleSections, OnlySexOneGivesTheByteOne) {
  const struct {
    int16_t sex;
    const char* last;
  } cases[] = {{1, "01"}, {2, "00"}, {0, "00"}, {-1, "00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sex);
    db.personal = new_personal_info();
    db.personal->sex = c.sex;
    Written w = run_writer(write_personal_section);
    // presence, year 0, three empty texts, the sex byte
    EXPECT_BYTES(bytes("01 00 00 01 00 00 01 00 00 01 00 00") + bytes(c.last), w.bytes);
    delete db.personal;
    db.personal = nullptr;
  }
}

// Lowest bit first: 0x15 is 1 + 4 + 16, hence 01 00 01 00 01.
TEST_F(SingleSections, MonitorCarriesFiveFeatureBitsAndValueL) {
  const struct {
    uint32_t features;
    const char* bits;  // features 0x01, 0x02, 0x04, 0x08, 0x10
  } cases[] = {
      {0x15, "01 00 01 00 01"},
      {0x0A, "00 01 00 01 00"},
      {0xFFFFFFE0, "00 00 00 00 00"},  // only higher bits: none carried
      {0xFFFFFFFF, "01 01 01 01 01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.features);
    HeartRateMonitor* m = new_heart_rate_monitor();
    db.heartRateMonitor = m;
    set_padded(m->name, "Pulse");
    set_padded(m->serialNumber, "X-7");
    m->features = c.features;
    // A negative value shows that the sign is kept: -2 is FE FF in two's complement.
    m->valueL = -2;
    Written w = run_writer(write_monitor_section);
    // presence | name | serial number | five feature bytes | value L -2
    std::string expected = bytes("01 | 06 00") + "Pulse" + bytes("00 | 04 00") + "X-7" +
                           bytes("00") + bytes(c.bits) + bytes("FE FF");
    EXPECT_BYTES(expected, w.bytes);
    EXPECT_EQ("Writing heart rate monitor data.\n", w.err);
    delete db.heartRateMonitor;
    db.heartRateMonitor = nullptr;
  }
}

// A scale as the reader builds it: one block of 21-byte texts, each padded
// with blanks to 20 characters.
void set_rating(Database& db, const std::vector<std::string>& texts) {
  auto* r = new_rating();
  r->count = static_cast<int16_t>(texts.size());
  r->low = 1;
  r->high = r->count;
  // One block owns the characters and texts only points into it: five texts take 105 bytes, and
  // the third begins at offset 42. The block must live as long as the pointers are used.
  r->textBlock.reset(new char[texts.size() * 21]);
  r->texts.reset(new char*[texts.size()]);
  for (size_t i = 0; i < texts.size(); ++i) {
    char padded[21];
    set_padded(padded, texts[i].c_str());
    r->texts[i] = &r->textBlock[i * 21];
    std::memcpy(r->texts[i], padded, sizeof padded);
  }
  db.rating = r;
}

// Step i has the value i * 9.0 / 5, and the blanks that pad a text to 20 characters are trimmed,
// so "poor" has a count of 5.
TEST_F(SingleSections, RatingOfFiveSteps) {
  set_rating(db, {"poor", "weak", "fair", "good", "top"});
  Written w = run_writer(write_rating_section);
  // step number, text, value: 1.8, 3.6, 5.4, 7.2, 9.0 as 32-bit floats
  std::string expected = bytes("01 | 05 00") +  //
                         bytes("01 00 | 05 00") + "poor" + bytes("00 | 66 66 E6 3F") +
                         bytes("02 00 | 05 00") + "weak" + bytes("00 | 66 66 66 40") +
                         bytes("03 00 | 05 00") + "fair" + bytes("00 | CD CC AC 40") +
                         bytes("04 00 | 05 00") + "good" + bytes("00 | 66 66 E6 40") +
                         bytes("05 00 | 04 00") + "top" + bytes("00 | 00 00 10 41");
  EXPECT_BYTES(expected, w.bytes);
  EXPECT_EQ("Writing rating data.\n", w.err);
}

TEST_F(SingleSections, RatingValuesSpreadUpToNine) {
  const struct {
    std::vector<const char*> values;  // f32 of (i + 1) * 9.0 / count
  } cases[] = {
      {{"00 00 10 41"}},  // 9.0
      {{"66 66 66 3F", "66 66 E6 3F", "CD CC 2C 40", "66 66 66 40", "00 00 90 40", "CD CC AC 40",
        "9A 99 C9 40", "66 66 E6 40", "9A 99 01 41", "00 00 10 41"}},
      // 0.9, 1.8, 2.7, 3.6, 4.5, 5.4, 6.3, 7.2, 8.1, 9.0
  };
  for (const auto& c : cases) {
    size_t count = c.values.size();
    SCOPED_TRACE(count);
    std::vector<std::string> texts;
    std::string expected = bytes("01") + static_cast<char>(count) + bytes("00");
    for (size_t i = 0; i < count; ++i) {
      std::string letter(1, static_cast<char>('a' + i));
      texts.push_back(letter);
      // The first 00 is the high byte of the step number; 02 00 counts the letter and its
      // terminator.
      expected += static_cast<char>(i + 1) + bytes("00 | 02 00") + letter + bytes("00") +
                  bytes(c.values[i]);
    }
    set_rating(db, texts);
    Written w = run_writer(write_rating_section);
    EXPECT_BYTES(expected, w.bytes);
    delete db.rating;
    db.rating = nullptr;
  }
}

// Padding turns the empty text into 20 blanks, which are not trimmed away: the count is 15 00, 21
// with the terminator. A text that is truly empty, such as an unset address, goes out as 01 00 00.
TEST_F(SingleSections, AllBlankRatingTextKeepsItsBlanks) {
  set_rating(db, {"", "x"});
  Written w = run_writer(write_rating_section);
  std::string expected = bytes("01 | 02 00") +                                          //
                         bytes("01 00 | 15 00") + std::string(20, ' ') + bytes("00") +  //
                         bytes("00 00 90 40") +                                         // 4.5
                         bytes("02 00 | 02 00") + "x" + bytes("00 | 00 00 10 41");
  EXPECT_BYTES(expected, w.bytes);
}

// The count of 3 is replaced by 0 when texts is null, so the loop that would read texts and divide
// by the count does not run.
TEST_F(SingleSections, RatingWithoutTextsHasNoSteps) {
  db.rating = new_rating();
  db.rating->low = 1;
  db.rating->high = 3;
  db.rating->count = 3;  // texts null: nothing to write for the steps
  Written w = run_writer(write_rating_section);
  EXPECT_BYTES(bytes("01 | 00 00"), w.bytes);
}

}  // namespace
