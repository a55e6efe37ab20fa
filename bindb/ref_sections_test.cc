/*
 * Compares the bytes and progress lines of the bike, trail and training type writers with strings
 * assembled by hand. A test builds a record with its new_ helper, sets the name before inserting
 * it because the lists are in name order, and captures the writer's output through run_writer.
 * Where a loop inserts one record per row, the database is set up afresh each time so that the
 * leading count stays 1. Some fields that the format leaves out are given values too, so that
 * writing one would change the bytes.
 */
#include <cstring>
#include <string>

#include "bindb/sections.h"
#include "tests/support/binary_sections.h"
#include "db/lists.h"

namespace {

using RefSections = SectionTest;

// Allocates the length plus one for the terminator that strcpy writes; ownership passes to the
// caller through the returned HeapText. The text must be a non-null string.
HeapText heap_text(const char* text) {
  HeapText h = new_heap_text(std::strlen(text) + 1);
  std::strcpy(h.get(), text);
  return h;
}

// An empty list still writes its u16 count and its progress line, unlike an absent single record,
// which prints nothing.
TEST_F(RefSections, EmptyListsAreACountOfZeroWithTheirProgressLine) {
  const struct {
    void (*writer)(FILE*);
    const char* line;
  } cases[] = {
      {write_bike_section, "Writing bikes.\n"},
      {write_trail_section, "Writing trails.\n"},
      {write_type_section, "Writing training types.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Written w = run_writer(c.writer);
    EXPECT_BYTES(bytes("00 00"), w.bytes);
    EXPECT_EQ(c.line, w.err);
  }
}

// An empty text is a count of 1 and its terminator, 01 00 00, whereas an absent description is a
// bare 00 00.
TEST_F(RefSections, BikeWithoutDescriptionComputerOrGears) {
  Bike* b = new_bike();
  b->id = 7;
  set_padded(b->name, "Road bike");
  b->valueS = 2.5f;  // valueS and pairY are not carried
  b->pairY[0] = 9;
  insert_bike(b);
  Written w = run_writer(write_bike_section);
  std::string expected = bytes("01 00 | 07 00 | 0A 00") + "Road bike" + bytes("00") +
                         bytes("00 00") +                           // no description
                         bytes("01 00 00 | 01 00 00 | 01 00 00") +  // brand, model, serial
                         bytes("00 00 00") +                        // attributes
                         bytes("00 | 00") +                         // no computer, no gears
                         bytes("01 01 00 01");                      // flags 0
  EXPECT_BYTES(expected, w.bytes);
  EXPECT_EQ("Writing bikes.\n", w.err);
}

// The rows vary the attribute and option bits while the other fields stay fixed. Attribute 0x04
// lies outside the bits written, and 0x0170 AND 0x8F is 0.
TEST_F(RefSections, BikeWithDescriptionComputerAndGears) {
  const struct {
    uint32_t attributes;
    const char* attributeBytes;  // bits 0x08, 0x02, 0x01
    uint32_t options;
    const char* optionBytes;  // options AND 0x8F as u16
  } cases[] = {
      {0x0B, "01 01 01", 0xFFFFFFFF, "8F 00"},
      {0x04, "00 00 00", 0x0170, "00 00"},
      {0x08, "01 00 00", 0x0081, "81 00"},
      {0x01, "00 00 01", 0x000E, "0E 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attributes);
    init_database(&db);
    Bike* b = new_bike();
    b->id = 300;
    b->flags = 0x1D;
    set_padded(b->name, "Tourer");
    set_padded(b->brand, "Acme");
    set_padded(b->model, "T2");
    set_padded(b->serialNumber, "S-100");
    b->attributes = c.attributes;
    // bin_put_description is given the text alone, so the line count leaves no trace in the bytes.
    b->descriptionLines = 2;
    b->description = heap_text("Long ride\nwith rain");
    // The bike owns its computer from here on, and the non-null pointer is what makes the presence
    // byte 01.
    b->computer.reset(new_bike_computer());
    set_padded(b->computer->brand, "Cat");
    set_padded(b->computer->model, "M1");
    b->computer->pairZ[0] = 210.0f;
    b->computer->pairZ[1] = 1.5f;
    b->computer->options = c.options;
    // Counts of 3 and 2 in the table set next make 99 and both 77s unused slots; finding them in
    // the output would mean that the counts were ignored.
    b->gears.reset(new_gear_table());
    *b->gears = GearTable{3, 2, 2.1f, {50, 39, 30, 99}, {12, 13, 77, 77}};
    insert_bike(b);
    Written w = run_writer(write_bike_section);
    std::string expected = bytes("01 00 | 2C 01 | 07 00") + "Tourer" + bytes("00") +  //
                           bytes("14 00") + "Long ride with rain" + bytes("00") +     // description
                           bytes("05 00") + "Acme" + bytes("00 | 03 00") + "T2" + bytes("00") +  //
                           bytes("06 00") + "S-100" + bytes("00") + bytes(c.attributeBytes) +    //
                           bytes("01 | 04 00") + "Cat" + bytes("00 | 03 00") + "M1" + bytes("00") +
                           bytes("01 00 00") +                          // computer serial empty
                           bytes("00 00 52 43 | 00 00 C0 3F") +         // z 210.0, 1.5
                           bytes(c.optionBytes) +                       //
                           bytes("01 | 03 00 | 02 00 | 66 66 06 40") +  // gears: counts, 2.1
                           bytes("32 00 27 00 1E 00 | 0C 00 0D 00") +   // 50 39 30 | 12 13
                           bytes("00 00 01 00");                        // flags 0x1D
    EXPECT_BYTES(expected, w.bytes);
  }
}

// Ids 1, 2, 3 are inserted as Zed, Alpha, Mid and come out as 2, 3, 1, so neither the id nor the
// order of insertion decides.
TEST_F(RefSections, BikesGoInNameOrderWhateverTheirIds) {
  const struct {
    uint16_t id;
    const char* name;
  } bikes[] = {{1, "Zed"}, {2, "Alpha"}, {3, "Mid"}};
  for (const auto& bike : bikes) {
    Bike* b = new_bike();
    b->id = bike.id;
    set_padded(b->name, bike.name);
    insert_bike(b);
  }
  // The fields after the name of a bike with nothing else set.
  std::string rest = bytes("00 00 | 01 00 00 01 00 00 01 00 00 | 00 00 00 | 00 | 00 | 01 01 00 01");
  std::string expected = bytes("03 00") +                                         //
                         bytes("02 00 | 06 00") + "Alpha" + bytes("00") + rest +  //
                         bytes("03 00 | 04 00") + "Mid" + bytes("00") + rest +    //
                         bytes("01 00 | 04 00") + "Zed" + bytes("00") + rest;
  EXPECT_BYTES(expected, run_writer(write_bike_section).bytes);
}

// A flagM of 2 is expected as 01, since the writer tests for nonzero. The unset length is written
// as it stands, -1.0, which is 00 00 80 BF.
TEST_F(RefSections, TrailWithFlagMAndNoLength) {
  const struct {
    uint8_t flagM;
    const char* flagByte;
  } cases[] = {{1, "01"}, {0, "00"}, {2, "01"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flagM);
    init_database(&db);
    Trail* t = new_trail();  // length stays -1.0: the text gave none
    t->id = 4;
    // Compared with flags of 0, this bit turns the first of the four flag bytes from 1 to 0.
    t->flags = 0x04;
    set_padded(t->name, "Hill loop");
    set_padded(t->textM, "north");
    t->pairA[0] = 1.5f;
    t->pairA[1] = 2.0f;
    t->valueA = 0.25f;
    t->valueS = 300;
    t->flagM = c.flagM;
    t->descriptionLines = 2;
    t->description = heap_text("Steep\nclimb");
    insert_trail(t);
    Written w = run_writer(write_trail_section);
    std::string expected = bytes("01 00 | 04 00 | 0A 00") + "Hill loop" + bytes("00") +
                           bytes("0C 00") + "Steep climb" + bytes("00") +  //
                           bytes("06 00") + "north" + bytes("00") +        //
                           bytes("00 00 C0 3F | 00 00 00 40") +            // a 1.5, 2.0
                           bytes("00 00 80 3E") +                          // A 0.25
                           bytes("00 00 80 BF") +                          // length -1.0
                           bytes("2C 01") + bytes(c.flagByte) +            // s 300, flag M
                           bytes("00 01 00 01");                           // flags 0x04
    EXPECT_BYTES(expected, w.bytes);
    EXPECT_EQ("Writing trails.\n", w.err);
  }
}

TEST_F(RefSections, TrainingType) {
  TrainingType* t = new_training_type();
  t->id = 9;
  // This bit sets the third flag byte, which is 0 when no flag is set.
  t->flags = 0x10;
  set_padded(t->name, "Intervals");
  t->tripleV[0] = 1.0f;
  t->tripleV[1] = 2.0f;  // the third keeps -1.0
  t->pairH[0] = 120.0f;
  t->pairH[1] = 0.5f;
  t->pairZ[0] = 3;
  // The top of the u16 range, to show that the pair is written at full width and without a sign.
  t->pairZ[1] = 65535;
  insert_training_type(t);
  Written w = run_writer(write_type_section);
  std::string expected = bytes("01 00 | 09 00 | 0A 00") + "Intervals" + bytes("00") +
                         bytes("00 00") +                                    // no description
                         bytes("00 00 80 3F | 00 00 00 40 | 00 00 80 BF") +  // v
                         bytes("00 00 F0 42 | 00 00 00 3F") +                // h
                         bytes("03 00 | FF FF") +                            // z
                         bytes("01 01 01 01");                               // flags 0x10
  EXPECT_BYTES(expected, w.bytes);
  EXPECT_EQ("Writing training types.\n", w.err);
}

}  // namespace
