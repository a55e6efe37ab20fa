/*
 * Checks the exact bytes of the field writers and the setup section by running each against an
 * in-memory stream and comparing hex strings. Text cases also depend on the writers changing their
 * argument in place, so they pass writable arrays. The setup test goes through the global
 * current_database and changes one Database step by step, so its expectations build on each other.
 */
#include "bindb/framing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "db/database.h"
#include "tests/support/files.h"

namespace {

// Collects what a writer puts into a stream (through a buffer in front of
// it, when it takes one), as a hex string.
template <typename Fn>
std::string written(Fn fn) {
  // open_memstream allocates data and keeps data and size current only at a flush or close, so
  // both are read after fclose, and the caller frees the memory.
  char* data = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&data, &size);
  // The inner scope matters: b's destructor flushes into f before f is closed. Writers that take a
  // FILE* go to the other branch and handle their own buffering.
  if constexpr (std::is_invocable_v<Fn, BinBuffer&>) {
    BinBuffer b(f);
    fn(b);
  } else {
    fn(f);
  }
  std::fclose(f);
  std::string bytes(data, size);
  std::free(data);
  return to_hex(bytes);
}

TEST(Framing, IntegersAndFloatsAreLittleEndian) {
  EXPECT_EQ(written([](BinBuffer& b) { bin_put_u8(b, 0xAB); }), "ab");
  EXPECT_EQ(written([](BinBuffer& b) { bin_put_u16(b, 0x1234); }), "34 12");
  EXPECT_EQ(written([](BinBuffer& b) { bin_put_i16(b, -1); }), "ff ff");
  EXPECT_EQ(written([](BinBuffer& b) { bin_put_i16(b, -2); }), "fe ff");
  EXPECT_EQ(written([](BinBuffer& b) { bin_put_u32(b, 0xC7); }), "c7 00 00 00");
  EXPECT_EQ(written([](BinBuffer& b) { bin_put_u32(b, 0x01020304); }), "04 03 02 01");
  // -1.0f has the bit pattern 0xBF800000, and 9.0f has 0x41100000; the low byte comes first.
  EXPECT_EQ(written([](BinBuffer& b) { bin_put_f32(b, -1.0f); }), "00 00 80 bf");
  EXPECT_EQ(written([](BinBuffer& b) { bin_put_f32(b, 9.0f); }), "00 00 10 41");
}

TEST(Framing, CountedTextsAreTrimmedAndCounted) {
  // Nine characters remain after trimming, and the NUL makes the count 10, or 0a 00.
  char name[21] = "  Road bike ";
  EXPECT_EQ(written([&](BinBuffer& b) { bin_put_counted_text(b, name); }),
            "0a 00 52 6f 61 64 20 62 69 6b 65 00");
  EXPECT_STREQ(name, "Road bike");  // trimmed in place
  char empty[4] = "";
  EXPECT_EQ(written([&](BinBuffer& b) { bin_put_counted_text(b, empty); }), "01 00 00");
  char blanks[4] = "   ";  // all blanks stay
  EXPECT_EQ(written([&](BinBuffer& b) { bin_put_counted_text(b, blanks); }), "04 00 20 20 20 00");
}

TEST(Framing, DescriptionsTurnNewlinesIntoBlanks) {
  EXPECT_EQ(written([](BinBuffer& b) { bin_put_description(b, nullptr); }), "00 00");
  // Nineteen characters plus the NUL give 20, or 14 00; the newline between the words appears as
  // 20.
  char two[] = "Long ride\nwith rain";
  EXPECT_EQ(written([&](BinBuffer& b) { bin_put_description(b, two); }),
            "14 00 4c 6f 6e 67 20 72 69 64 65 20 77 69 74 68 20 72 61 69 6e 00");
  char empty[] = "";
  EXPECT_EQ(written([&](BinBuffer& b) { bin_put_description(b, empty); }), "01 00 00");
  // Trimmed before the newlines are replaced: an outer newline becomes a blank that stays.
  char edge[] = " a\n";
  EXPECT_EQ(written([&](BinBuffer& b) { bin_put_description(b, edge); }), "03 00 61 20 00");
}

TEST(Framing, RecordFlags) {
  EXPECT_EQ(written([](BinBuffer& b) { bin_put_record_flags(b, 0); }), "01 01 00 01");
  EXPECT_EQ(written([](BinBuffer& b) { bin_put_record_flags(b, 0x1D); }), "00 00 01 00");
  // 0xE2 has none of the four tested bits set, so it gives the same bytes as 0.
  EXPECT_EQ(written([](BinBuffer& b) { bin_put_record_flags(b, 0xE2); }), "01 01 00 01");
}

TEST(Framing, OptionBitsMove) {
  const struct {
    uint32_t options, file;
  } cases[] = {
      {0xA1F, 0xC7}, {0x080, 0x100}, {0x008, 0}, {0x040, 0}, {0x200, 0}, {0xFFFFF000u, 0},
      {0x001, 0x001}, {0x002, 0x002}, {0x004, 0x004}, {0x020, 0x008}, {0x100, 0x010},
      {0x400, 0x020}, {0x800, 0x040}, {0x010, 0x080}, {0xFFFFFFFFu, 0x1FF},
  };
  for (const auto& c : cases) {
    // Names the input value in a failure message, since all cases share one expectation.
    SCOPED_TRACE(c.options);
    EXPECT_EQ(bin_options(c.options), c.file);
  }
}

TEST(Framing, SetupSectionCarriesOptionsAndMetricUnits) {
  Database db;
  init_database(&db);
  current_database = &db;
  // This also pins the defaults from init_database: options that map to 0xC7 and zero in all four
  // units written.
  EXPECT_EQ(written(write_setup_section), "01 c7 00 00 00 01 01 01 01");
  // 0x080 moves to 0x100, which lands in the second byte of the little-endian word.
  db.setup->options = 0x080;
  db.setup->distanceUnit = 1;
  db.setup->lengthUnit2 = 1;  // not carried
  db.setup->temperatureUnit = 2;
  EXPECT_EQ(written(write_setup_section), "01 00 01 00 00 00 01 01 00");
  db.setup->lengthUnit1 = 1;
  // Only zero is written as 1, so a negative unit gives 0 just as 1 and 2 do.
  db.setup->speedUnit = -1;
  EXPECT_EQ(written(write_setup_section), "01 00 01 00 00 00 00 00 00");
}

}  // namespace
