/*
 * Builds FIT files byte by byte in memory and checks what fit_read makes of them: the rides, or
 * the exact reason for a refusal. Small encoders return strings that are joined into messages, and
 * fit_file wraps the records in a header and checksums. Order matters: a definition has to stand
 * before the data of its local type, and the values have to follow the order of its fields. Two
 * tables of cases feed the loops that compare rides and errors; further tests cover the CRC, the
 * header's variants and truncation.
 */
#include "import/fit_read.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "import/fit_crc.h"

namespace {

// FIT date_time values (seconds from 1989-12-31 00:00 UTC), worked out by hand.
constexpr uint32_t MAY4_0600 = 1083736800;  // 2024-05-04 06:00:00 UTC
constexpr uint32_t MAY3_2330 = 1083713400;  // 2024-05-03 23:30:00 UTC
constexpr uint32_t MAY4_1800 = 1083780000;  // 2024-05-04 18:00:00 UTC
constexpr uint32_t MAY5_0000 = 1083801600;  // 2024-05-05 00:00:00 UTC
constexpr uint32_t Y2100 = 3471379200;      // 2100-01-01 00:00:00 UTC
constexpr uint32_t NONE32 = 0xffffffff;
constexpr uint8_t NONE8 = 0xff;

// --- A small writer of FIT bytes for the cases below: test code only, with
// a bitwise CRC of its own so that the reader's nibble table is checked
// against something else.

uint16_t bitwise_crc(const std::string& bytes) {
  uint16_t crc = 0;
  // Read as unsigned char, since a plain char may be signed and a byte of 0x80 or more would then
  // spread its sign into the high half of the CRC.
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int i = 0; i < 8; ++i)
      crc = static_cast<uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
  }
  return crc;
}

// The mask keeps the low byte, so the wider writers can pass a value whole: u16(2132), which is
// 0x0854, gives 54 08, the low byte first.
std::string u8(unsigned v) { return std::string(1, static_cast<char>(v & 0xff)); }
std::string u16(unsigned v) { return u8(v) + u8(v >> 8); }
std::string u32(uint32_t v) { return u16(v & 0xffff) + u16(v >> 16); }
std::string u32be(uint32_t v) { return u8(v >> 24) + u8(v >> 16) + u8(v >> 8) + u8(v); }

struct Field {
  uint8_t number;
  uint8_t size;
};

// A definition message; dev lists the sizes of developer fields.
std::string definition(int local, uint16_t global, const std::vector<Field>& fields,
                       bool big = false, const std::vector<uint8_t>& dev = {}) {
  // 0x40 marks a definition and 0x20 announces developer fields after the normal ones. The flag
  // big changes the byte order of the global number alone; the caller has to write the data with
  // u32be to match.
  std::string s = u8(0x40 | (dev.empty() ? 0 : 0x20) | local) + u8(0) + u8(big ? 1 : 0);
  s += big ? u8(global >> 8) + u8(global) : u16(global);
  s += u8(static_cast<unsigned>(fields.size()));
  // The base type follows from the size: uint8 for one byte, uint32 for anything else, so only
  // fields of 1 or 4 bytes come out well formed.
  for (const Field& f : fields) s += u8(f.number) + u8(f.size) + u8(f.size == 1 ? 0x02 : 0x86);
  if (!dev.empty()) {
    s += u8(static_cast<unsigned>(dev.size()));
    for (size_t i = 0; i < dev.size(); ++i) s += u8(static_cast<unsigned>(i)) + u8(dev[i]) + u8(0);
  }
  return s;
}

std::string data(int local, const std::string& fields) { return u8(local) + fields; }

// A whole file: a 14-byte header with its CRC, the records, the file CRC.
std::string fit_file(const std::string& records) {
  // The length counts the records alone, without the header or the file CRC. The header's CRC
  // covers its first 12 bytes; the file's CRC covers the whole header, that CRC included, and the
  // records.
  std::string h =
      u8(14) + u8(0x20) + u16(2132) + u32(static_cast<uint32_t>(records.size())) + ".FIT";
  h += u16(bitwise_crc(h));
  const std::string body = h + records;
  return body + u16(bitwise_crc(body));
}

// Timestamp, start, elapsed time, timer time, distance, average and maximum heart rate: 22 bytes,
// in the order in which session() writes them, so the two have to change together.
const std::vector<Field> SESSION = {{253, 4}, {2, 4}, {7, 4}, {8, 4}, {9, 4}, {16, 1}, {17, 1}};

std::string file_id(unsigned type) { return definition(0, 0, {{0, 1}}) + data(0, u8(type)); }

// Times go in as milliseconds and the distance as centimetres, while the timestamp is the start
// plus whole seconds: 3723500 ms adds 3723. The data names local type 1, so a definition of that
// type has to come first.
std::string session(uint32_t start, uint32_t elapsedMs, uint32_t timerMs, uint32_t cm, unsigned avg,
                    unsigned max) {
  return data(1, u32(start + elapsedMs / 1000) + u32(start) + u32(elapsedMs) + u32(timerMs) +
                     u32(cm) + u8(avg) + u8(max));
}

std::string activity_file(const std::string& sessions) {
  return fit_file(file_id(4) + definition(1, 18, SESSION) + sessions);
}

// The activity message with its UTC and local timestamps.
std::string activity(uint32_t utc, uint32_t local) {
  // The gap between the two values is the zone's offset: 7200 s moves a start at 23:30 UTC on 3
  // May to 01:30 on 4 May.
  return definition(2, 34, {{253, 4}, {5, 4}}) + data(2, u32(utc) + u32(local));
}

TrackRead read(const std::string& bytes, TrackTime time = TrackTime::MOVING) {
  TrackOptions options;
  options.time = time;
  return fit_read("ride.fit", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                  options);
}

TEST(FitCrc, MatchesTheCheckValueOfItsPolynomial) {
  const std::string check = "123456789";
  EXPECT_EQ(fit_crc(0, reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xBB3D);
  EXPECT_EQ(bitwise_crc(check), 0xBB3D);
}

struct RideCase {
  const char* name;
  std::string bytes;
  TrackTime time;
  std::vector<ImportedRide> rides;  // where holds only the part after "ride.fit: "
};

std::vector<RideCase> ride_cases() {
  const std::string one = session(MAY4_0600, 3723500, 3600000, 2345678, 131, 172);
  // A session that gives no start time, after an event message whose
  // timestamp ends in the five bits 30 (MAY5_0000 is a multiple of 32): its
  // compressed header's offset 3 rolls over to the timestamp 5 seconds
  // later, 00:10:11; less its 600 s, the ride began 11 s into 5 May (without
  // the roll-over, 21 s before it).
  const uint32_t base = MAY5_0000 + 606;
  // The session's header byte, 0x80 | (1 << 5) | 3, is 0xA3: the compressed flag, local type 1 in
  // bits 5 and 6, and the time offset in the low five bits.
  const std::string compressed = definition(3, 21, {{253, 4}}) + data(3, u32(base)) +
                                 definition(1, 18, {{7, 4}, {8, 4}, {9, 4}}) +
                                 u8(0x80 | (1 << 5) | 3) + u32(600000) + u32(600000) + u32(300000);
  const std::string bigEndian = file_id(4) + definition(1, 18, SESSION, true) +
                                data(1, u32be(MAY4_0600 + 60) + u32be(MAY4_0600) + u32be(60000) +
                                            u32be(50000) + u32be(100000) + u8(120) + u8(150));
  // The definition adds developer fields of 3 and 1 bytes, so "dev" and the 7 belong to the
  // message. A reader that left them unskipped would take the "d" for the header of the next
  // record.
  const std::string developer = file_id(4) + definition(1, 18, SESSION, false, {3, 1}) +
                                session(MAY4_0600, 1000000, 900000, 700000, 140, 160) + "dev" +
                                u8(7);
  // A lap keeps its average and maximum heart rate in fields 15 and 16, where a session has them
  // in 16 and 17; with the session's numbers, the lap's maximum would pass for its average.
  const std::string course =
      file_id(6) + definition(4, 19, {{2, 4}, {7, 4}, {8, 4}, {9, 4}, {15, 1}, {16, 1}}) +
      data(4, u32(MAY4_0600) + u32(40000) + u32(40000) + u32(22263) + u8(125) + u8(140)) +
      data(4, u32(MAY4_1800) + u32(80000) + u32(80000) + u32(122451) + u8(NONE8) + u8(NONE8));
  // Each expected ride lists the date, kilometres, seconds, average and maximum heart rate, and
  // its place. The numbering runs on through chained files, so the only session of the second file
  // is "session 2".
  return {
      {"the session's totals, timer time as moving",
       activity_file(one),
       TrackTime::MOVING,
       {{2024, 5, 4, 23.45678, 3600, 131, 172, "session 1"}}},
      {"elapsed time, rounded to the second",
       activity_file(one),
       TrackTime::ELAPSED,
       {{2024, 5, 4, 23.45678, 3724, 131, 172, "session 1"}}},
      {"a start before midnight UTC is the next day on the local clock",
       fit_file(file_id(4) + definition(1, 18, SESSION) +
                session(MAY3_2330, 3600000, 3600000, 1000000, 130, 150) +
                activity(MAY3_2330 + 3600, MAY3_2330 + 3600 + 7200)),
       TrackTime::MOVING,
       {{2024, 5, 4, 10, 3600, 130, 150, "session 1"}}},
      {"without an activity message the date is UTC's",
       activity_file(session(MAY3_2330, 3600000, 3600000, 1000000, 130, 150)),
       TrackTime::MOVING,
       {{2024, 5, 3, 10, 3600, 130, 150, "session 1"}}},
      {"two sessions give two rides",
       activity_file(one + session(MAY4_1800, 1800000, 1700000, 1200000, NONE8, NONE8)),
       TrackTime::MOVING,
       {{2024, 5, 4, 23.45678, 3600, 131, 172, "session 1"},
        {2024, 5, 4, 12, 1700, 0, 0, "session 2"}}},
      {"no start time: the compressed timestamp less the elapsed time",
       fit_file(file_id(4) + compressed),
       TrackTime::MOVING,
       {{2024, 5, 5, 3, 600, 0, 0, "session 1"}}},
      {"a big-endian definition",
       fit_file(bigEndian),
       TrackTime::MOVING,
       {{2024, 5, 4, 1, 50, 120, 150, "session 1"}}},
      {"developer fields are skipped",
       fit_file(developer),
       TrackTime::MOVING,
       {{2024, 5, 4, 7, 900, 140, 160, "session 1"}}},
      {"invalid values: no distance, no heart rate, no timer time (the elapsed one stands in)",
       activity_file(session(MAY4_0600, 1200000, NONE32, NONE32, NONE8, NONE8)),
       TrackTime::MOVING,
       {{2024, 5, 4, 0, 1200, 0, 0, "session 1"}}},
      {"a course: one ride per lap",
       fit_file(course),
       TrackTime::ELAPSED,
       {{2024, 5, 4, 0.22263, 40, 125, 140, "lap 1"}, {2024, 5, 4, 1.22451, 80, 0, 0, "lap 2"}}},
      {"chained files",
       activity_file(one) + activity_file(one),
       TrackTime::MOVING,
       {{2024, 5, 4, 23.45678, 3600, 131, 172, "session 1"},
        {2024, 5, 4, 23.45678, 3600, 131, 172, "session 2"}}},
  };
}

TEST(FitRead, TakesEachRideFromItsSessionOrLap) {
  for (const RideCase& c : ride_cases()) {
    SCOPED_TRACE(c.name);
    const TrackRead r = read(c.bytes, c.time);
    EXPECT_EQ(r.error, "");
    // Ends the test on a wrong count, since the loop below indexes both lists by the same i.
    ASSERT_EQ(r.rides.size(), c.rides.size());
    for (size_t i = 0; i < c.rides.size(); ++i) {
      const ImportedRide& got = r.rides[i];
      const ImportedRide& want = c.rides[i];
      EXPECT_EQ(got.year, want.year);
      EXPECT_EQ(got.month, want.month);
      EXPECT_EQ(got.day, want.day);
      EXPECT_NEAR(got.distanceKm, want.distanceKm, 1e-9);
      EXPECT_EQ(got.seconds, want.seconds);
      EXPECT_EQ(got.heartAverage, want.heartAverage);
      EXPECT_EQ(got.heartMax, want.heartMax);
      EXPECT_EQ(got.where, "ride.fit: " + want.where);
    }
  }
}

TEST(FitRead, AcceptsAHeaderOfTwelveBytesOrAHeaderCrcOfZero) {
  const std::string records = file_id(4) + definition(1, 18, SESSION) +
                              session(MAY4_0600, 60000, 60000, 100000, NONE8, NONE8);
  // Built by hand because fit_file writes just the 14-byte form with a real CRC. The 12-byte
  // header has no CRC of its own, and in the longer one 0 means that none was computed; the file's
  // CRC is right in both.
  std::string h12 =
      u8(12) + u8(0x10) + u16(100) + u32(static_cast<uint32_t>(records.size())) + ".FIT";
  std::string h14 =
      u8(14) + u8(0x10) + u16(100) + u32(static_cast<uint32_t>(records.size())) + ".FIT" + u16(0);
  for (const std::string& h : {h12, h14}) {
    SCOPED_TRACE(h.size());
    const std::string body = h + records;
    const TrackRead r = read(body + u16(bitwise_crc(body)));
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.rides.size(), 1u);
  }
}

struct RefusalCase {
  const char* name;
  std::string bytes;
  std::string reason;  // the error after "ride.fit: ", up to its length
};

// The damaged-record cases go through fit_file, which computes valid checksums over the bad
// records, so the reader gets past the CRC and has to find the damage itself. The cases made from
// good alter finished bytes instead and leave the checksums as they were.
std::vector<RefusalCase> refusal_cases() {
  const std::string good = activity_file(session(MAY4_0600, 60000, 60000, 100000, NONE8, NONE8));
  // Byte 12 is the low byte of the header's CRC. The change also upsets the file's CRC, so the
  // expected reason shows that the header is checked first.
  std::string badHeaderCrc = good;
  badHeaderCrc[12] ^= 1;
  // Byte 20 is the field number in file_id's definition, turned from 0 into 16. The record keeps
  // its shape, yet the refusal has to name the checksum, not a missing file type.
  std::string badCrc = good;
  badCrc[20] ^= 0x10;
  std::string shortHeader = good;
  shortHeader[0] = 8;
  // The good file: the header (bytes 0-13), file_id's definition and data
  // (14-24), the session's definition (25-51) and data (52-74): 61 bytes of
  // records; its CRC ends it at byte 77.
  return {
      {"cut short by a byte", good.substr(0, good.size() - 1),
       "truncated: the header announces 61 bytes of records, which with the header and the CRC "
       "make 77 "
       "bytes; there are 76"},
      {"cut inside the header", good.substr(0, 13), "truncated: the file ends inside its header"},
      {"a header too short to be one", shortHeader, "not a FIT file"},
      {"a bad header CRC", badHeaderCrc, "bad header CRC"},
      {"a bad file CRC", badCrc, "bad CRC: the records do not match their checksum"},
      {"a device file", fit_file(file_id(1)), "not an activity: its file type is 1"},
      {"no file_id message",
       fit_file(definition(1, 18, SESSION) + session(MAY4_0600, 1, 1, 1, 1, 1)),
       "not an activity: the file does not name its type"},
      {"an activity without a session", fit_file(file_id(4)), "an activity without a session"},
      {"a course without laps", fit_file(file_id(6)), "a course without laps"},
      {"data of an undefined local type", fit_file(file_id(4) + data(3, "x")),
       "damaged record at byte 25: a data message of local type 3, which no definition before it "
       "gives"},
      {"a definition cut off by the end of the records",
       fit_file(file_id(4) + definition(1, 18, SESSION).substr(0, 10)),
       "damaged record at byte 25: a definition runs past the end of the data"},
      {"an unknown byte order", fit_file(file_id(4) + u8(0x41) + u8(0) + u8(2) + u16(18) + u8(0)),
       "damaged record at byte 25: a definition names an unknown byte order"},
      {"a message cut off by the end of the records",
       fit_file(file_id(4) + definition(1, 18, SESSION) +
                session(MAY4_0600, 1, 1, 1, 1, 1).substr(0, 9)),
       "damaged record at byte 52: a message runs past the end of the data"},
      {"a start counted from the device's power-up",
       activity_file(session(1000, 60000, 60000, 1, 1, 1)),
       "session 1 counts its start from the device's power-up, not from a date"},
      {"a date the log cannot hold", activity_file(session(Y2100, 60000, 60000, 1, 1, 1)),
       "session 1: the ride's date 2100-01-01 is outside the years 1900-2099 that a log holds"},
      {"no start time", fit_file(file_id(4) + definition(1, 18, {{9, 4}}) + data(1, u32(100))),
       "session 1 has no start time"},
      {"no time", fit_file(file_id(4) + definition(1, 18, {{2, 4}}) + data(1, u32(MAY4_0600))),
       "session 1 has no time"},
      {"bytes after the file", good + "junk", "bytes after the end of the FIT data, at byte 77"},
  };
}

TEST(FitRead, RefusesWhatItCannotReadWithTheFileAndTheReason) {
  for (const RefusalCase& c : refusal_cases()) {
    SCOPED_TRACE(c.name);
    const TrackRead r = read(c.bytes);
    EXPECT_EQ(r.error, "ride.fit: " + c.reason);
    EXPECT_TRUE(r.rides.empty());
  }
}

TEST(FitRead, RefusesEveryTruncationOfAGoodFile) {
  const std::string good = activity_file(session(MAY4_0600, 60000, 60000, 100000, 120, 130));
  ASSERT_EQ(read(good).error, "");
  // Runs from no bytes at all to one short of the whole. The reason differs with the place of the
  // cut, so the test asks just for an error and no rides.
  for (size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    const TrackRead r = read(good.substr(0, n));
    EXPECT_NE(r.error, "");
    EXPECT_TRUE(r.rides.empty());
  }
}

}  // namespace
