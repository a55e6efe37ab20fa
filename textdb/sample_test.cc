// The bundled sample database: it is in canonical form and loads completely,
// without a single report, into the records it was written from.
#include <cstdlib>
#include <string>
#include <vector>

#include "db/integrity.h"
#include "tests/support/run_program.h"
#include "textdb/loader.h"
#include "tests/support/text_sections.h"

namespace {

using Sample = SectionTest;

// The sample in the source tree: through RI2VOD_SRC when it is set, else
// beside this file's own folder.
std::string sample_path() {
  if (std::getenv("RI2VOD_SRC") != nullptr) return src_path("sample/MYLOG.zr1");
  std::string here = __FILE__;
  // When the path holds no '/', find_last_of gives npos and adding 1 wraps it to 0, so the whole
  // name is erased and the result is "../sample/MYLOG.zr1", relative to the working directory.
  here.erase(here.find_last_of('/') + 1);
  return here + "../sample/MYLOG.zr1";
}

template <typename Record>
std::vector<int> ids_of(const Record* head) {
  // Ids come out in link order, so comparing the vector checks content and list order at once; a
  // null head gives an empty vector.
  std::vector<int> ids;
  for (const Record* r = head; r != nullptr; r = r->next) ids.push_back(r->id);
  return ids;
}

TEST(SampleFile, IsInCanonicalFraming) {
  const std::string text = read_file(sample_path());
  // An empty text must stop here, because size() - 2 below would wrap and substr would throw.
  ASSERT_FALSE(text.empty());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at byte " << i;
    }
  }
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_NE(text.find('\xAD'), std::string::npos);
  // Each section with its comment, in the fixed order.
  size_t at = 0;
  for (const char* label : {"personal", "HRM", "Bike", "Trail", "Training types", "Rating",
                            "Training entry", "Goal", "Calendar"}) {
    // The search starts at the previous hit, so a section out of order is not found. Starting at
    // the hit and not past it lets one "#" line close a heading and open the next; the labels
    // differ, so one heading cannot match twice.
    const size_t found = text.find(std::string("#\r\n# ") + label + " data\r\n#\r\n", at);
    ASSERT_NE(found, std::string::npos) << label;
    at = found;
  }
}

TEST_F(Sample, LoadsWithoutAnyReport) {
  testing::internal::CaptureStderr();
  const int result = txt_load(sample_path().c_str());
  // The capture is ended before the assertion on result, since a failed ASSERT leaves the test at
  // once and stderr would stay captured.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(result, 1);
  check_integrity();

  EXPECT_STREQ(db.name, "MYLOG   ");
  EXPECT_EQ(db.revision, 23);
  EXPECT_EQ(db.setup->options, 0xA1Fu);
  // Each next id is one above the highest loaded: bikes 1 to 3 give 4, entries 1 to 7 give 8.
  EXPECT_EQ(db.nextBikeId, 4);
  EXPECT_EQ(db.nextTrailId, 4);
  EXPECT_EQ(db.nextTypeId, 4);
  EXPECT_EQ(db.nextEntryId, 8);
  ASSERT_NE(db.personal, nullptr);
  ASSERT_NE(db.heartRateMonitor, nullptr);
  ASSERT_NE(db.rating, nullptr);
  EXPECT_EQ(db.rating->count, 5);

  // Every announced record is kept, in list order.
  EXPECT_EQ(ids_of(db.bikeHead), (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(ids_of(db.trailHead), (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(ids_of(db.typeHead), (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(ids_of(db.entryHead), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(db.bikeCount, 3);
  EXPECT_EQ(db.trailCount, 3);
  EXPECT_EQ(db.typeCount, 3);
  EXPECT_EQ(db.entryCount, 7);
  EXPECT_EQ(db.selectedCount, 7);
  EXPECT_EQ(db.goalCount, 4);
  EXPECT_EQ(db.calendarCount, 4);
  // Goals have no id for ids_of to collect, so their types show the list order instead.
  std::vector<int> goalTypes;
  for (const Goal* g = db.goalHead; g != nullptr; g = g->next) goalTypes.push_back(g->type);
  EXPECT_EQ(goalTypes, (std::vector<int>{4, 1, 2, 3}));
}

TEST_F(Sample, BikesHoldTheirSubRecordsAndEscapedDescriptions) {
  ASSERT_EQ(txt_load(sample_path().c_str()), 1);
  // The list runs 3, 2, 1, as the test above checks, so city is bike 3, road is 2 and mountain is
  // 1.
  const Bike* city = db.bikeHead;
  ASSERT_NE(city, nullptr);
  const Bike* road = city->next;
  ASSERT_NE(road, nullptr);
  const Bike* mountain = road->next;
  ASSERT_NE(mountain, nullptr);

  EXPECT_NE(city->computer, nullptr);
  EXPECT_EQ(city->gears, nullptr);
  EXPECT_EQ(city->description, nullptr);

  ASSERT_NE(road->computer, nullptr);
  ASSERT_NE(road->gears, nullptr);
  EXPECT_EQ(road->gears->frontCount, 2);
  EXPECT_EQ(road->gears->rearCount, 7);
  EXPECT_EQ(road->gears->rear[6], 21);
  EXPECT_EQ(road->descriptionLines, 3);
  EXPECT_STREQ(road->description.get(),
               "Kj\x9Bpt v\x86ren 1992 hos Sykkelhuset\n"
               "Dekk 700x23c {Conti}, ramme 56 cm\n"
               "Servicelogg: C:\\KV\\SERVICE.TXT");

  EXPECT_EQ(mountain->computer, nullptr);
  EXPECT_EQ(mountain->gears, nullptr);
  ASSERT_NE(mountain->description, nullptr);
  const std::string text = mountain->description.get();
  for (char letter : {'\x91', '\x9B', '\x86', '\x92', '\x9D', '\x8F'}) {
    // The mask prints the byte's own value: where char is signed, '\x91' would otherwise show as
    // -111 instead of 145.
    EXPECT_NE(text.find(letter), std::string::npos) << static_cast<int>(letter & 0xFF);
  }
}

}  // namespace
