/*
 * Checks the decoder against files written by hand as hex. kRich spells out a full file with one
 * field per row; it is the input of the value tests and also the map of offsets for the truncation
 * test, so its paths and its order have to follow the decoder field by field. Sections describes
 * an empty database in which a case replaces one section, to provoke one fault with a known text
 * or to reach the limits of a shape. All input passes through decode, and the value tests assert
 * that there is no fault before they look into a section.
 */
#include "bindb/decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

using S = BinSection;

// The size is passed along, so zero bytes in the string count as data. The span is used only
// during the call and the result owns its texts, which is why a temporary string may be given.
DecodeResult decode(const std::string& bytes) {
  return bin_decode({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

// Streamed into assertions that expect no fault, so that a failure shows where decoding stopped.
// The test of the optional keeps it usable when there is none.
std::string fault_text(const DecodeResult& r) {
  return r.fault ? bin_fault_text(*r.fault) : "no fault";
}

// One field of a hand-written file: where it belongs and its bytes.
struct Field {
  BinSection section;
  // The whole path as a fault reports it, such as "records[0].gears.front[1]". The truncation test
  // compares it character by character.
  const char* field;
  // The bytes of one read unit. A counted text keeps its length and characters in one row, because
  // a fault in either is placed at the first byte of the length.
  const char* hex;
};

// A database with every section present or filled, one row per field.
const Field kRich[] = {
    {S::header, "revision", "02 00"},
    // setup: options 0x1C7, distance and speed metric, length and temperature not
    {S::setup, "presence", "01"},
    {S::setup, "options", "C7 01 00 00"},
    {S::setup, "metricDistance", "01"},
    {S::setup, "metricLength", "00"},
    {S::setup, "metricSpeed", "01"},
    {S::setup, "celsius", "00"},
    // personal: born 1970, name "\x8Fse" (code page 865 capital A with ring), no address
    {S::personal, "presence", "01"},
    {S::personal, "birthYear", "B2 07"},
    {S::personal, "name", "04 00 8F 73 65 00"},
    {S::personal, "address", "01 00 00"},
    {S::personal, "phone", "05 00 35 35 35 31 00"},
    {S::personal, "sexIs1", "01"},
    // monitor: "HR", serial "7", features 0x15, valueL -5
    {S::monitor, "presence", "01"},
    {S::monitor, "name", "03 00 48 52 00"},
    {S::monitor, "serialNumber", "02 00 37 00"},
    {S::monitor, "feature01", "01"},
    {S::monitor, "feature02", "00"},
    {S::monitor, "feature04", "01"},
    {S::monitor, "feature08", "00"},
    {S::monitor, "feature10", "01"},
    {S::monitor, "valueL", "FB FF"},
    // one entry: id 3 on 29 Jan 2024, bike 5, type 9, trail 7, step 2
    {S::entries, "count", "01 00"},
    {S::entries, "records[0].id", "03 00"},
    {S::entries, "records[0].year", "E8 07"},
    {S::entries, "records[0].month", "01 00"},
    {S::entries, "records[0].day", "1D 00"},
    {S::entries, "records[0].bikeId", "05 00"},
    {S::entries, "records[0].typeId", "09 00"},
    {S::entries, "records[0].trailId", "07 00"},
    {S::entries, "records[0].rating", "02 00"},
    // time 1.5, distance 42, valueA 0, correction 1, T 2 and -1
    {S::entries, "records[0].time", "00 00 C0 3F"},
    {S::entries, "records[0].distance", "00 00 28 42"},
    {S::entries, "records[0].valueA", "00 00 00 00"},
    {S::entries, "records[0].correction", "00 00 80 3F"},
    {S::entries, "records[0].t1", "00 00 00 40"},
    {S::entries, "records[0].t2", "00 00 80 BF"},
    // "Long ride with rain", odometer 100 and 0.5, z2 2, z1 -1
    {S::entries, "records[0].description",
     "14 00 4C 6F 6E 67 20 72 69 64 65 20 77 69 74 68 20 72 61 69 6E 00"},
    {S::entries, "records[0].odometerStart", "00 00 C8 42"},
    {S::entries, "records[0].odometerEnd", "00 00 00 3F"},
    {S::entries, "records[0].z2", "02 00"},
    {S::entries, "records[0].z1", "FF FF"},
    // H 3, 4, 0.25; R 10, 20, -2
    {S::entries, "records[0].h1", "00 00 40 40"},
    {S::entries, "records[0].h2", "00 00 80 40"},
    {S::entries, "records[0].h3", "00 00 80 3E"},
    {S::entries, "records[0].r1", "0A 00"},
    {S::entries, "records[0].r2", "14 00"},
    {S::entries, "records[0].r3", "FE FF"},
    // bike 1 "Road bike": no description, brand "X", attributes 0x0B
    {S::bikes, "count", "02 00"},
    {S::bikes, "records[0].id", "01 00"},
    {S::bikes, "records[0].name", "0A 00 52 6F 61 64 20 62 69 6B 65 00"},
    {S::bikes, "records[0].description", "00 00"},
    {S::bikes, "records[0].brand", "02 00 58 00"},
    {S::bikes, "records[0].model", "01 00 00"},
    {S::bikes, "records[0].serialNumber", "01 00 00"},
    {S::bikes, "records[0].attribute08", "01"},
    {S::bikes, "records[0].attribute02", "01"},
    {S::bikes, "records[0].attribute01", "01"},
    // its computer: "C", "M", no serial, z 210.5 and 1, options 0x8F
    {S::bikes, "records[0].computer", "01"},
    {S::bikes, "records[0].computer.brand", "02 00 43 00"},
    {S::bikes, "records[0].computer.model", "02 00 4D 00"},
    {S::bikes, "records[0].computer.serialNumber", "01 00 00"},
    {S::bikes, "records[0].computer.z1", "00 80 52 43"},
    {S::bikes, "records[0].computer.z2", "00 00 80 3F"},
    {S::bikes, "records[0].computer.options", "8F 00"},
    // its gears: 50 39 30 / 12 13, valueG 2.1; flags 0
    {S::bikes, "records[0].gears", "01"},
    {S::bikes, "records[0].gears.frontCount", "03 00"},
    {S::bikes, "records[0].gears.rearCount", "02 00"},
    {S::bikes, "records[0].gears.valueG", "66 66 06 40"},
    {S::bikes, "records[0].gears.front[0]", "32 00"},
    {S::bikes, "records[0].gears.front[1]", "27 00"},
    {S::bikes, "records[0].gears.front[2]", "1E 00"},
    {S::bikes, "records[0].gears.rear[0]", "0C 00"},
    {S::bikes, "records[0].gears.rear[1]", "0D 00"},
    {S::bikes, "records[0].flags[0]", "01"},
    {S::bikes, "records[0].flags[1]", "01"},
    {S::bikes, "records[0].flags[2]", "00"},
    {S::bikes, "records[0].flags[3]", "01"},
    // bike 2 "Zed": an empty description, no computer, no gears, flags 0x1D
    {S::bikes, "records[1].id", "02 00"},
    {S::bikes, "records[1].name", "04 00 5A 65 64 00"},
    {S::bikes, "records[1].description", "01 00 00"},
    {S::bikes, "records[1].brand", "01 00 00"},
    {S::bikes, "records[1].model", "01 00 00"},
    {S::bikes, "records[1].serialNumber", "01 00 00"},
    {S::bikes, "records[1].attribute08", "00"},
    {S::bikes, "records[1].attribute02", "00"},
    {S::bikes, "records[1].attribute01", "00"},
    {S::bikes, "records[1].computer", "00"},
    {S::bikes, "records[1].gears", "00"},
    {S::bikes, "records[1].flags[0]", "00"},
    {S::bikes, "records[1].flags[1]", "00"},
    {S::bikes, "records[1].flags[2]", "01"},
    {S::bikes, "records[1].flags[3]", "00"},
    // trail 7 "Hill", "Steep", A 1 and 2, valueA 0, no length, valueS 0x1234
    {S::trails, "count", "01 00"},
    {S::trails, "records[0].id", "07 00"},
    {S::trails, "records[0].name", "05 00 48 69 6C 6C 00"},
    {S::trails, "records[0].description", "06 00 53 74 65 65 70 00"},
    {S::trails, "records[0].textM", "01 00 00"},
    {S::trails, "records[0].a1", "00 00 80 3F"},
    {S::trails, "records[0].a2", "00 00 00 40"},
    {S::trails, "records[0].valueA", "00 00 00 00"},
    {S::trails, "records[0].length", "00 00 80 BF"},
    {S::trails, "records[0].valueS", "34 12"},
    {S::trails, "records[0].flagM", "01"},
    {S::trails, "records[0].flags[0]", "01"},
    {S::trails, "records[0].flags[1]", "01"},
    {S::trails, "records[0].flags[2]", "00"},
    {S::trails, "records[0].flags[3]", "01"},
    // type 9 "Easy": V -1, 1, 2; H 0.5, 0.25; Z 100, 200
    {S::types, "count", "01 00"},
    {S::types, "records[0].id", "09 00"},
    {S::types, "records[0].name", "05 00 45 61 73 79 00"},
    {S::types, "records[0].description", "00 00"},
    {S::types, "records[0].v1", "00 00 80 BF"},
    {S::types, "records[0].v2", "00 00 80 3F"},
    {S::types, "records[0].v3", "00 00 00 40"},
    {S::types, "records[0].h1", "00 00 00 3F"},
    {S::types, "records[0].h2", "00 00 80 3E"},
    {S::types, "records[0].z1", "64 00"},
    {S::types, "records[0].z2", "C8 00"},
    {S::types, "records[0].flags[0]", "00"},
    {S::types, "records[0].flags[1]", "01"},
    {S::types, "records[0].flags[2]", "01"},
    {S::types, "records[0].flags[3]", "01"},
    // rating: two steps, "Bad" 4.5 and "Good" 9
    {S::rating, "presence", "01"},
    {S::rating, "count", "02 00"},
    {S::rating, "steps[0].number", "01 00"},
    {S::rating, "steps[0].text", "04 00 42 61 64 00"},
    {S::rating, "steps[0].value", "00 00 90 40"},
    {S::rating, "steps[1].number", "02 00"},
    {S::rating, "steps[1].text", "05 00 47 6F 6F 64 00"},
    {S::rating, "steps[1].value", "00 00 10 41"},
    // goal 1: type 2 "Climb", refs 3 and 7, target 100, valueC -3, 29 Jan - 19 Feb 2024
    {S::goals, "count", "02 00"},
    {S::goals, "records[0].number", "01 00"},
    {S::goals, "records[0].type", "02 00"},
    {S::goals, "records[0].name", "06 00 43 6C 69 6D 62 00"},
    {S::goals, "records[0].refCount", "02 00"},
    {S::goals, "records[0].refs[0]", "03 00"},
    {S::goals, "records[0].refs[1]", "07 00"},
    {S::goals, "records[0].target", "00 00 C8 42"},
    {S::goals, "records[0].valueC", "FD FF"},
    {S::goals, "records[0].startYear", "E8 07"},
    {S::goals, "records[0].startMonth", "01 00"},
    {S::goals, "records[0].startDay", "1D 00"},
    {S::goals, "records[0].endYear", "E8 07"},
    {S::goals, "records[0].endMonth", "02 00"},
    {S::goals, "records[0].endDay", "13 00"},
    // goal 2: type 3 "Km", no refs, target 500, 1 Dec 2024 twice
    {S::goals, "records[1].number", "02 00"},
    {S::goals, "records[1].type", "03 00"},
    {S::goals, "records[1].name", "03 00 4B 6D 00"},
    {S::goals, "records[1].refCount", "00 00"},
    {S::goals, "records[1].target", "00 00 FA 43"},
    {S::goals, "records[1].startYear", "E8 07"},
    {S::goals, "records[1].startMonth", "0C 00"},
    {S::goals, "records[1].startDay", "01 00"},
    {S::goals, "records[1].endYear", "E8 07"},
    {S::goals, "records[1].endMonth", "0C 00"},
    {S::goals, "records[1].endDay", "01 00"},
};

// The rows are joined in table order, so the table must be in file order; a row in the wrong place
// would make the decoder read its bytes as another field.
std::string rich_bytes() {
  std::string bytes;
  for (const Field& f : kRich) bytes += from_hex(f.hex);
  return bytes;
}

// The bars separate the ten parts of the file: 2 bytes of header, 9 of setup, 1 each for personal
// and monitor, four counts of 2, 1 for the rating and 2 for the goals, 24 in all.
TEST(Decoder, EmptyDatabaseOf24Bytes) {
  DecodeResult r = decode(from_hex(
      "02 00 | 01 C7 00 00 00 01 01 01 01 | 00 | 00 | 00 00 | 00 00 | 00 00 | 00 00 | 00 | 00 00"));
  ASSERT_FALSE(r.fault) << fault_text(r);
  const DecodedDatabase& db = r.database;
  EXPECT_EQ(db.revision, 2);
  ASSERT_TRUE(db.setup);
  EXPECT_EQ(db.setup->options, 0xC7u);
  EXPECT_TRUE(db.setup->metricDistance && db.setup->metricLength && db.setup->metricSpeed &&
              db.setup->celsius);
  // A presence byte of 0 leaves the optional empty, whereas a list with a count of 0 is present
  // with no records. The loop below may therefore dereference all five lists once the fault is
  // ruled out.
  EXPECT_FALSE(db.personal || db.monitor || db.rating);
  for (auto count :
       {db.entries->count, db.bikes->count, db.trails->count, db.types->count, db.goals->count}) {
    EXPECT_EQ(count, 0);
  }
  EXPECT_TRUE(db.entries->records.empty() && db.bikes->records.empty() &&
              db.trails->records.empty() && db.types->records.empty() && db.goals->records.empty());
}

// Covers the sections that hold one record. The flags mix true and false, so two neighbours read
// in the wrong order would show up in most places.
TEST(Decoder, RichSampleSingleRecords) {
  DecodeResult r = decode(rich_bytes());
  ASSERT_FALSE(r.fault) << fault_text(r);
  const DecodedDatabase& db = r.database;
  ASSERT_TRUE(db.setup && db.personal && db.monitor && db.rating);
  // C7 01 00 00 is 0x1C7 read from the low byte up; a value above 0xFF shows that the second byte
  // counts.
  EXPECT_EQ(db.setup->options, 0x1C7u);
  EXPECT_TRUE(db.setup->metricDistance && db.setup->metricSpeed);
  EXPECT_FALSE(db.setup->metricLength || db.setup->celsius);

  // B2 07 is 0x07B2, which is 7 * 256 + 178 = 1970.
  EXPECT_EQ(db.personal->birthYear, 1970);
  EXPECT_EQ(db.personal->name, "\x8Fse");  // bytes kept as the file has them
  EXPECT_EQ(db.personal->address, "");
  EXPECT_EQ(db.personal->phone, "5551");
  EXPECT_TRUE(db.personal->sexIs1);

  const DecodedMonitor& m = *db.monitor;
  EXPECT_EQ(m.name, "HR");
  EXPECT_EQ(m.serialNumber, "7");
  EXPECT_TRUE(m.feature01 && m.feature04 && m.feature10);
  EXPECT_FALSE(m.feature02 || m.feature08);
  // FB FF is 0xFFFB, so this also checks that the field is read as signed.
  EXPECT_EQ(m.valueL, -5);

  ASSERT_EQ(db.rating->count, 2);
  ASSERT_EQ(db.rating->steps.size(), 2u);
  EXPECT_EQ(db.rating->steps[0].number, 1);
  EXPECT_EQ(db.rating->steps[0].text, "Bad");
  // Exact comparison is right here: 4.5 and 9 have exact float forms, and the decoder copies bits
  // without any arithmetic.
  EXPECT_EQ(db.rating->steps[0].value, 4.5f);
  EXPECT_EQ(db.rating->steps[1].number, 2);
  EXPECT_EQ(db.rating->steps[1].text, "Good");
  EXPECT_EQ(db.rating->steps[1].value, 9.0f);
}

// The type id stands before the trail id in the file, and z2 before z1. The sample gives each pair
// different values (9 and 7, 2 and -1), so reading either pair the other way round fails.
TEST(Decoder, RichSampleEntryKeepsFileOrderOfSwappedFields) {
  DecodeResult r = decode(rich_bytes());
  ASSERT_FALSE(r.fault) << fault_text(r);
  ASSERT_EQ(r.database.entries->records.size(), 1u);
  const DecodedEntry& e = r.database.entries->records[0];
  EXPECT_EQ(e.id, 3);
  EXPECT_EQ(e.year, 2024);
  EXPECT_EQ(e.month, 1);
  EXPECT_EQ(e.day, 29);
  EXPECT_EQ(e.bikeId, 5);
  EXPECT_EQ(e.typeId, 9);
  EXPECT_EQ(e.trailId, 7);
  EXPECT_EQ(e.rating, 2);
  EXPECT_EQ(e.time, 1.5f);
  EXPECT_EQ(e.distance, 42.0f);
  EXPECT_EQ(e.valueA, 0.0f);
  EXPECT_EQ(e.correction, 1.0f);
  EXPECT_EQ(e.t1, 2.0f);
  EXPECT_EQ(e.t2, -1.0f);
  // The stored length 0x14 is 20, the 19 characters and the NUL. An absent description would
  // compare unequal here, not crash.
  EXPECT_EQ(e.description, "Long ride with rain");
  EXPECT_EQ(e.odometerStart, 100.0f);
  EXPECT_EQ(e.odometerEnd, 0.5f);
  EXPECT_EQ(e.z2, 2);
  EXPECT_EQ(e.z1, -1);
  EXPECT_EQ(e.h1, 3.0f);
  EXPECT_EQ(e.h2, 4.0f);
  EXPECT_EQ(e.h3, 0.25f);
  EXPECT_EQ(e.r1, 10);
  EXPECT_EQ(e.r2, 20);
  EXPECT_EQ(e.r3, -2);
}

// Bike 1 has both optional parts and no description, bike 2 has an empty description and neither
// part. Together they show that nothing of one record is carried into the next.
TEST(Decoder, RichSampleReferenceRecords) {
  DecodeResult r = decode(rich_bytes());
  ASSERT_FALSE(r.fault) << fault_text(r);
  const DecodedDatabase& db = r.database;
  ASSERT_EQ(db.bikes->count, 2);
  ASSERT_EQ(db.bikes->records.size(), 2u);
  const DecodedBike& road = db.bikes->records[0];
  EXPECT_EQ(road.id, 1);
  EXPECT_EQ(road.name, "Road bike");
  EXPECT_FALSE(road.description);
  EXPECT_EQ(road.brand, "X");
  EXPECT_TRUE(road.attribute08 && road.attribute02 && road.attribute01);
  ASSERT_TRUE(road.computer);
  EXPECT_EQ(road.computer->brand, "C");
  EXPECT_EQ(road.computer->model, "M");
  EXPECT_EQ(road.computer->serialNumber, "");
  EXPECT_EQ(road.computer->z1, 210.5f);
  EXPECT_EQ(road.computer->z2, 1.0f);
  EXPECT_EQ(road.computer->options, 0x8F);
  ASSERT_TRUE(road.gears);
  // 2.1 has no exact binary form, yet equality holds: 66 66 06 40 is 0x40066666, the float nearest
  // to 2.1, and 2.1f is that same float.
  EXPECT_EQ(road.gears->valueG, 2.1f);
  EXPECT_EQ(road.gears->front, (std::vector<uint16_t>{50, 39, 30}));
  EXPECT_EQ(road.gears->rear, (std::vector<uint16_t>{12, 13}));
  // The four bytes are expected as stored, in file order. By the meaning given for DecodedFlags,
  // record flags of 0 are written as 1, 1, 0, 1, since only the third byte stands for a set bit.
  EXPECT_EQ(road.flags, (DecodedFlags{true, true, false, true}));

  const DecodedBike& zed = db.bikes->records[1];
  EXPECT_EQ(zed.description, "");  // present but empty, unlike no description
  EXPECT_FALSE(zed.computer || zed.gears);
  // Flags 0x1D have all four tested bits set, so each byte is the opposite of the first bike's.
  EXPECT_EQ(zed.flags, (DecodedFlags{false, false, true, false}));

  ASSERT_EQ(db.trails->records.size(), 1u);
  const DecodedTrail& hill = db.trails->records[0];
  EXPECT_EQ(hill.name, "Hill");
  EXPECT_EQ(hill.description, "Steep");
  EXPECT_EQ(hill.a2, 2.0f);
  EXPECT_EQ(hill.length, -1.0f);
  // The two bytes differ, so a swapped byte order would give 0x3412.
  EXPECT_EQ(hill.valueS, 0x1234);
  EXPECT_TRUE(hill.flagM);

  ASSERT_EQ(db.types->records.size(), 1u);
  const DecodedType& easy = db.types->records[0];
  EXPECT_EQ(easy.id, 9);
  EXPECT_FALSE(easy.description);
  EXPECT_EQ(easy.v1, -1.0f);
  EXPECT_EQ(easy.v3, 2.0f);
  EXPECT_EQ(easy.h2, 0.25f);
  EXPECT_EQ(easy.z1, 100);
  EXPECT_EQ(easy.z2, 200);
  EXPECT_EQ(easy.flags, (DecodedFlags{false, true, true, true}));
}

// One goal of type 2 and one of another type, because only the first has valueC in the file.
TEST(Decoder, RichSampleGoals) {
  DecodeResult r = decode(rich_bytes());
  ASSERT_FALSE(r.fault) << fault_text(r);
  ASSERT_EQ(r.database.goals->records.size(), 2u);
  const DecodedGoal& climb = r.database.goals->records[0];
  EXPECT_EQ(climb.number, 1);
  EXPECT_EQ(climb.type, 2);
  EXPECT_EQ(climb.name, "Climb");
  EXPECT_EQ(climb.refs, (std::vector<uint16_t>{3, 7}));
  EXPECT_EQ(climb.target, 100.0f);
  // FD FF is 0xFFFD, or -3. The dates checked next come right after this field, so they would be
  // off by two bytes if it were skipped.
  EXPECT_EQ(climb.valueC, -3);
  EXPECT_EQ(climb.startYear, 2024);
  EXPECT_EQ(climb.startDay, 29);
  EXPECT_EQ(climb.endMonth, 2);
  EXPECT_EQ(climb.endDay, 19);
  const DecodedGoal& km = r.database.goals->records[1];
  EXPECT_EQ(km.type, 3);
  EXPECT_TRUE(km.refs.empty());
  // No valueC was read, and the month of 12 below shows that the dates were found directly after
  // the target.
  EXPECT_FALSE(km.valueC);
  EXPECT_EQ(km.target, 500.0f);
  EXPECT_EQ(km.startMonth, 12);
  EXPECT_EQ(km.endDay, 1);
}

// Cutting the rich sample at any byte must blame the field that the cut
// falls into (or that starts right at it), at that field's first byte.
TEST(Decoder, TruncationAtEveryOffsetNamesTheCutField) {
  // start follows the offset of the current row. The header row covers bytes 0 and 1, so cuts at 0
  // and 1 must blame the revision, and a cut at 2 blames the presence byte of the setup, which
  // starts there.
  std::string bytes = rich_bytes();
  size_t start = 0;
  for (const Field& f : kRich) {
    size_t size = from_hex(f.hex).size();
    // The loop stops before start + size, where the field would be whole. A cut equal to start
    // leaves the field no bytes at all, which must be blamed on it too.
    for (size_t cut = start; cut < start + size; ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      // The fresh string ends exactly at the cut, so the decoder gets a span that holds nothing of
      // the rest.
      DecodeResult r = decode(bytes.substr(0, cut));
      ASSERT_TRUE(r.fault);
      EXPECT_EQ(r.fault->offset, start);
      EXPECT_EQ(r.fault->section, f.section);
      EXPECT_EQ(r.fault->field, f.field);
      // Both reasons for missing bytes end in "left", the one for plain fields and the one for
      // texts. Any other reason would mean that a value was judged before its bytes were known to
      // be there.
      EXPECT_NE(r.fault->reason.find("left"), std::string::npos) << r.fault->reason;
    }
    start += size;
  }
  // The sizes of the rows add up to the file, so no offset was left out.
  EXPECT_EQ(start, bytes.size());
}

TEST(Decoder, OneByteAfterTheGoalsIsAFault) {
  std::string bytes = rich_bytes();
  // Adding a char appends one zero byte. A string literal "\0" would add nothing, as it counts as
  // empty.
  DecodeResult r = decode(bytes + '\0');
  ASSERT_TRUE(r.fault);
  EXPECT_EQ(bin_fault_text(*r.fault), "offset " + std::to_string(bytes.size()) +
                                          ": section end, field end of file: "
                                          "1 byte after the goal section");
  // Everything before it was decoded.
  ASSERT_TRUE(r.database.goals);
  EXPECT_EQ(r.database.goals->records.size(), 2u);
}

// The empty database's sections, to replace one at a time.
struct Sections {
  // Each default is the section's shortest form except the setup, which is present with its 8
  // bytes. Replacing one section leaves the offsets of all sections before it unchanged.
  std::string header = "02 00";
  std::string setup = "01 C7 00 00 00 01 01 01 01";
  std::string personal = "00";
  std::string monitor = "00";
  std::string entries = "00 00";
  std::string bikes = "00 00";
  std::string trails = "00 00";
  std::string types = "00 00";
  std::string rating = "00";
  std::string goals = "00 00";
  // The parts are joined in file order and without a space, so the end of one and the start of the
  // next meet as "0001"; from_hex has to take the digits in pairs.
  std::string bytes() const {
    return from_hex(header + setup + personal + monitor + entries + bikes + trails + types +
                    rating + goals);
  }
};

// Offsets in the empty database: setup 2, personal 11, monitor 12, bikes 15,
// trails 17, rating 21, goals 22. A bike 1 named "A" with no description
// and empty texts, up to its computer: 20 bytes.
const char kBike[] = "01 00 02 00 41 00 00 00 01 00 00 01 00 00 01 00 00 00 00 00";

// Compares the whole message, so offset, section, path and wording are fixed together. Each offset
// follows from the layout: bikes start at 15, the count takes 2 bytes and the bike's head 20, so
// its computer byte is at 37.
TEST(Decoder, FaultsNameOffsetSectionFieldAndReason) {
  struct Case {
    const char* name;
    Sections file;
    const char* text;
  };
  // Takes a pointer to a member of Sections, so a case names the section it replaces and keeps the
  // nine others as they are.
  auto with = [](auto member, std::string hex) {
    Sections s;
    s.*member = std::move(hex);
    return s;
  };
  // One bike up to its computer; the part under test follows.
  const std::string bike_head = std::string("01 00 | ") + kBike;
  // Bytes after the refused one do not matter, since decoding stops there. In "text past the end"
  // they do: the file has 28 bytes and the text would begin at 15, which leaves the 13 in the
  // message.
  const Case cases[] = {
      {"revision 3", with(&Sections::header, "03 00"),
       "offset 0: section header, field revision: revision 3, expected 2"},
      {"setup presence 2", with(&Sections::setup, "02"),
       "offset 2: section setup, field presence: presence byte 0x02, expected 0 or 1"},
      {"bool8 2", with(&Sections::setup, "01 C7 00 00 00 01 01 02 01"),
       "offset 9: section setup, field metricSpeed: bool8 byte 0x02, expected 0 or 1"},
      {"presence 0xFF", with(&Sections::personal, "FF"),
       "offset 11: section personal, field presence: presence byte 0xFF, expected 0 or 1"},
      {"text of length 0", with(&Sections::personal, "01 B2 07 00 00"),
       "offset 14: section personal, field name: counted text of length 0"},
      {"text past the end", with(&Sections::monitor, "01 FF 00 41 00"),
       "offset 13: section monitor, field name: the text runs past the end: "
       "255 bytes needed, 13 left"},
      {"text without NUL", with(&Sections::monitor, "01 02 00 41 41"),
       "offset 13: section monitor, field name: the text does not end in NUL (last byte 0x41)"},
      {"description without NUL",
       with(&Sections::trails, "01 00 | 01 00 02 00 41 00 | 02 00 41 42"),
       "offset 25: section trails, field records[0].description: "
       "the text does not end in NUL (last byte 0x42)"},
      {"computer presence 2", with(&Sections::bikes, bike_head + " 02"),
       "offset 37: section bikes, field records[0].computer: presence byte 0x02, expected 0 or 1"},
      {"record flag 2", with(&Sections::bikes, bike_head + " 00 00 01 01 02 01"),
       "offset 41: section bikes, field records[0].flags[2]: bool8 byte 0x02, expected 0 or 1"},
      {"five front gears", with(&Sections::bikes, bike_head + " 00 01 05 00 01 00"),
       "offset 39: section bikes, field records[0].gears.frontCount: frontCount 5 above 4"},
      {"ten rear gears", with(&Sections::bikes, bike_head + " 00 01 04 00 0A 00"),
       "offset 41: section bikes, field records[0].gears.rearCount: rearCount 10 above 9"},
      {"rating step text of length 0", with(&Sections::rating, "01 01 00 01 00 00 00"),
       "offset 26: section rating, field steps[0].text: counted text of length 0"},
      {"goal type 0", with(&Sections::goals, "01 00 01 00 00 00"),
       "offset 26: section goals, field records[0].type: goal type 0 outside 1-4"},
      {"goal type 5", with(&Sections::goals, "01 00 01 00 05 00"),
       "offset 26: section goals, field records[0].type: goal type 5 outside 1-4"},
      {"goal type -1", with(&Sections::goals, "01 00 01 00 FF FF"),
       "offset 26: section goals, field records[0].type: goal type -1 outside 1-4"},
      {"five goal references", with(&Sections::goals, "01 00 01 00 01 00 02 00 41 00 05 00"),
       "offset 32: section goals, field records[0].refCount: refCount 5 above 4"},
      {"bytes after the goals", with(&Sections::goals, "00 00 00 00 00"),
       "offset 24: section end, field end of file: 3 bytes after the goal section"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodeResult r = decode(c.file.bytes());
    // Fatal, because the next line dereferences the fault; a case that decodes without one ends
    // the test here.
    ASSERT_TRUE(r.fault);
    EXPECT_EQ(bin_fault_text(*r.fault), c.text);
  }
}

// The counterpart of the fault cases: counts of exactly 4 and 9, goal types 1 and 4 and a negative
// step count must all pass, so a limit that is one too strict is noticed.
TEST(Decoder, AcceptsTheLimitsOfEachShape) {
  struct Case {
    const char* name;
    Sections file;
  };
  auto with = [](auto member, std::string hex) {
    Sections s;
    s.*member = std::move(hex);
    return s;
  };
  const std::string bike_head = std::string("01 00 | ") + kBike;
  // The checks after the loop pick cases by index (0, 1 and 3), so a new case belongs at the end.
  const Case cases[] = {
      {"4 front and 9 rear gears",
       with(&Sections::bikes,
            bike_head + " 00 01 04 00 09 00 00 00 00 00 " + "01 00 02 00 03 00 04 00 " +
                "01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00 09 00 " + "01 01 01 01")},
      {"setup absent", with(&Sections::setup, "00")},
      {"rating count -1 has no steps", with(&Sections::rating, "01 FF FF")},
      {"goal types 1 and 4 have no valueC, four references",
       with(&Sections::goals,
            "02 00 | 01 00 01 00 02 00 41 00 04 00 01 00 02 00 03 00 04 00 00 00 80 3F"
            " E8 07 01 00 01 00 E8 07 02 00 01 00"
            " | 02 00 04 00 02 00 42 00 00 00 00 00 80 3F E8 07 01 00 01 00 E8 07 02 00 01 00")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodeResult r = decode(c.file.bytes());
    // Not fatal, so the remaining cases still run after one fails.
    EXPECT_FALSE(r.fault) << fault_text(r);
  }
  DecodeResult gears = decode(cases[0].file.bytes());
  ASSERT_EQ(gears.database.bikes->records.size(), 1u);
  EXPECT_EQ(gears.database.bikes->records[0].gears->rear.size(), 9u);
  // The rear values are 1 to 9 in order, so the ninth being 9 shows that none was dropped or taken
  // from the front values.
  EXPECT_EQ(gears.database.bikes->records[0].gears->rear[8], 9);
  DecodeResult goals = decode(cases[3].file.bytes());
  ASSERT_EQ(goals.database.goals->records.size(), 2u);
  EXPECT_EQ(goals.database.goals->records[0].refs, (std::vector<uint16_t>{1, 2, 3, 4}));
  EXPECT_EQ(goals.database.goals->records[1].type, 4);
  // The end month is almost the last field of the file. Finding 2 there shows that neither goal
  // took two bytes for a valueC.
  EXPECT_EQ(goals.database.goals->records[1].endMonth, 2);
  // An absent setup is no fault, but it must not appear as a record of default values either.
  EXPECT_FALSE(decode(cases[1].file.bytes()).database.setup);
}

// A fault keeps the sections before it and the whole records of its own.
TEST(Decoder, FaultKeepsWhatCameBefore) {
  Sections s;
  // The count promises two bikes and the first is complete. The second has its id, then a name of
  // length 0x30 = 48, while only the 7 bytes of the sections behind it are left.
  s.bikes = std::string("02 00 | ") + kBike + " 00 00 01 01 01 01 | 02 00 30 00";
  DecodeResult r = decode(s.bytes());
  ASSERT_TRUE(r.fault);
  EXPECT_EQ(r.fault->section, BinSection::bikes);
  EXPECT_EQ(r.fault->field, "records[1].name");
  ASSERT_TRUE(r.database.setup && r.database.entries && r.database.bikes);
  // The count stays as the file gave it although only one record follows, so a caller can see that
  // the list is incomplete.
  EXPECT_EQ(r.database.bikes->count, 2);
  ASSERT_EQ(r.database.bikes->records.size(), 1u);
  EXPECT_EQ(r.database.bikes->records[0].name, "A");
  // Sections after the fault were not begun, so these optionals are empty, unlike the entries,
  // which are present with a count of 0.
  EXPECT_FALSE(r.database.trails || r.database.types || r.database.goals);
}

}  // namespace
