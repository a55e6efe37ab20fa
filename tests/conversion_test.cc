// Whole conversions: text databases of tests/fixtures/conversion run through
// the real converter, and the binary files compared byte for byte with their
// layout worked out field by field. Also the progress lines, a database at
// the size limits, the locale, and failed runs that must leave NAME.zrb alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run_program.h"

namespace {

// Hex of the characters of a text (the count and the NUL are written by hand).
std::string chars(const std::string& text) {
  std::string hex;
  char buf[4];
  for (unsigned char c : text) {
    std::snprintf(buf, sizeof buf, "%02x ", c);
    hex += buf;
  }
  return hex;
}

// The bytes as hex, 16 to a line, so that a failed comparison shows a diff
// around the first wrong byte.
std::string hex_lines(const std::string& bytes) {
  std::string out;
  for (size_t at = 0; at < bytes.size(); at += 16) out += to_hex(bytes.substr(at, 16)) + "\n";
  return out;
}

std::string blanks(int n) { return chars(std::string(static_cast<size_t>(n), ' ')); }

std::string fixture(const std::string& name) {
  const std::string path = src_path("tests/fixtures/conversion/" + name);
  EXPECT_TRUE(file_exists(path)) << path;
  return read_file(path);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

const char kBanner[] = "RI2VOD converter program version 1.06a, revision 2";

// The standard error stream of a successful run: the banner (whose second
// line is free), the reading line, then exactly the given lines.
void expect_progress(const std::string& err, const std::vector<std::string>& after_reading) {
  std::vector<std::string> lines = lines_of(err);
  ASSERT_GE(lines.size(), 3u) << err;
  EXPECT_EQ(lines[0], kBanner);
  EXPECT_EQ(lines[2], "Reading database file... Done.") << err;
  std::vector<std::string> rest(lines.begin() + 3, lines.end());
  EXPECT_EQ(rest, after_reading) << err;
  EXPECT_EQ(err.back(), '\n');
}

const std::vector<std::string> kAllSections = {
    "Writing setup data.",      "Writing personal information data.",
    "Writing heart rate monitor data.",
    "Writing training entries.", "Writing bikes.",
    "Writing trails.",          "Writing training types.",
    "Writing rating data.",     "Writing goals."};

class Conversion : public ::testing::Test {
 protected:
  void SetUp() override { write_file(dir.file("kv.err"), read_file(catalogue_path())); }

  RunResult convert(const std::string& name, RunOptions o = {}) {
    o.cwd = dir.path();
    o.env.push_back({"KVDIR", dir.path()});
    return run_program(bin_path("ri2vod"), {name}, o);
  }
  // Writes NAME.zr1, converts it and returns the binary file's bytes.
  std::string convert_text(const std::string& name, const std::string& text, RunResult* run,
                           RunOptions o = {}) {
    write_file(dir.file(name + ".zr1"), text);
    *run = convert(name, std::move(o));
    return file_exists(dir.file(name + ".zrb")) ? read_file(dir.file(name + ".zrb")) : "";
  }

  TempDir dir;
};

// FULL.zr1: one record of each single kind, two bikes, trails and training
// types in reverse name order, three training entries out of date order, four
// goals of types 1 to 4 out of name order. CR LF line ends.
std::string full_expected() {
  return
      // header: binary revision 2
      "02 00"
      // setup: present; options 0x17b1 -> 0x1b9 (0x200 and 0x1000 dropped);
      // distance miles, length metres, speed km/h, temperature Fahrenheit
      "| 01 | b9 01 00 00 | 00 01 01 00"
      // personal: present, born 1970, name trimmed of its outer blanks,
      // address, no phone key (empty), sex 1
      "| 01 | b2 07 | 0a 00 " + chars("Ann Smith") + "00 | 0e 00 " + chars("Main Street 1") +
      "00 | 01 00 00 | 01"
      // monitor: present, name, serial "" (20 blanks, kept by the trim),
      // features 0x35 -> bits 01 04 10, value L -7
      "| 01 | 08 00 " + chars("Pulse 2") + "00 | 15 00 " + blanks(20) +
      "00 | 01 00 01 00 01 | f9 ff"
      // training entries: 3, by date, the two of 5 March in file order
      "| 03 00"
      // entry 250, 20 Jan 2024, references 0 0 0, rating step 1
      "| fa 00 | e8 07 01 00 14 00 | 00 00 00 00 00 00 | 01 00"
      // time 1800, distance 10, value A 0, correction 1.0 (default), T 0 0
      "| 00 00 e1 44 | 00 00 20 41 | 00 00 00 00 | 00 00 80 3f | 00 00 00 00 00 00 00 00"
      // no description, odometer 0 0, z 0 0, h 0 0 0, r 0 0 0
      "| 00 00 | 00 00 00 00 00 00 00 00 | 00 00 00 00 | " +
      std::string(24, '0') + " | 00 00 00 00 00 00"
      // entry 7, 5 Mar 2024, references 5 7 9 written as 5 9 7, rating index 2 -> step 3
      "| 07 00 | e8 07 03 00 05 00 | 05 00 09 00 07 00 | 03 00"
      // time 3600, distance 42.5, value A 250, correction 1.1, T 12.5 18
      "| 00 00 61 45 | 00 00 2a 42 | 00 00 7a 43 | cd cc 8c 3f | 00 00 48 41 00 00 90 41"
      // description of two lines, the break written as a blank
      "| 10 00 " + chars("Good ride windy") +
      "00"
      // odometer 1000 1042.5; z (-1,2) written second first
      "| 00 00 7a 44 00 50 82 44 | 02 00 ff ff"
      // h 130 175 95; r 3 4 -5
      "| 00 00 02 43 00 00 2f 43 00 00 be 42 | 03 00 04 00 fb ff"
      // entry 8, 5 Mar 2024, references 1 2 3 written as 1 3 2, rating index 4 -> step 5
      "| 08 00 | e8 07 03 00 05 00 | 01 00 03 00 02 00 | 05 00"
      // time 600, distance 5, value A 0, correction 1.0, T 1 2
      "| 00 00 16 44 | 00 00 a0 40 | 00 00 00 00 | 00 00 80 3f | 00 00 80 3f 00 00 00 40"
      // description: leading blanks trimmed, then the final newline (not a
      // blank, so the trailing blanks stay) turned into a blank
      "| 0c 00 " + chars("Rest day   ") +
      "00"
      // odometer, z, h, r all 0
      "| 00 00 00 00 00 00 00 00 | 00 00 00 00 | " + std::string(24, '0') +
      " | 00 00 00 00 00 00"
      // bikes: 2, by name
      "| 02 00"
      // bike 2 Commuter: quoted description trimmed; no brand, model, serial;
      // attributes 0; no computer, no gears; flags 0
      "| 02 00 | 09 00 " + chars("Commuter") + "00 | 0b 00 " + chars("Short note") +
      "00 | 01 00 00 | 01 00 00 | 01 00 00 | 00 00 00 | 00 | 00 | 01 01 00 01"
      // bike 4 Road bike: description block of two lines
      "| 04 00 | 0a 00 " + chars("Road bike") + "00 | 17 00 " +
      chars("First line second line") +
      "00"
      // brand, model, serial; attributes 0x0b -> 08 02 01 all set
      "| 05 00 " + chars("Acme") + "00 | 03 00 " + chars("R1") + "00 | 05 00 " + chars("SN-9") +
      "00 | 01 01 01"
      // computer: brand, model, serial, z 210 1.5, options ffffffff AND 0x8f
      "| 01 | 0a 00 " + chars("CycloComp") + "00 | 03 00 " + chars("C2") + "00 | 03 00 " +
      chars("77") +
      "00 | 00 00 52 43 00 00 c0 3f | 8f 00"
      // gears: 3 front, 2 rear, 2.1, 50 39 30, 12 13
      "| 01 | 03 00 02 00 | 66 66 06 40 | 32 00 27 00 1e 00 | 0c 00 0d 00"
      // flags 0x1d
      "| 00 00 01 00"
      // trails: 2, by name
      "| 02 00"
      // trail 9 Hill: description "x" and an empty line -> "x "; no text M;
      // a 0 0, A 0, no length (-1.0), s 0, flag M 0, flags 0x10
      "| 09 00 | 05 00 " + chars("Hill") +
      "00 | 03 00 78 20 00 | 01 00 00"
      "| 00 00 00 00 00 00 00 00 | 00 00 00 00 | 00 00 80 bf | 00 00 | 00 | 01 01 01 01"
      // trail 3 Lake loop: description with an empty middle line -> two blanks
      "| 03 00 | 0a 00 " + chars("Lake loop") + "00 | 1f 00 " +
      chars("Around the lake  past the mill") + "00 | 05 00 " + chars("flat") +
      "00"
      // a 2.5 -0.75, A 1.25, length 12.25, s 7, flag M 1, flags 0x04
      "| 00 00 20 40 00 00 40 bf | 00 00 a0 3f | 00 00 44 41 | 07 00 | 01 | 00 01 00 01"
      // training types: 2, by name
      "| 02 00"
      // type 6 Easy: no description, v -1 -1 -1 (no v key), h 0 0, z 0 0, flags 0
      "| 06 00 | 05 00 " + chars("Easy") +
      "00 | 00 00 | 00 00 80 bf 00 00 80 bf 00 00 80 bf"
      "| 00 00 00 00 00 00 00 00 | 00 00 00 00 | 01 01 00 01"
      // type 5 Intervals: description, v 1.5 2 -1, h 140 0.5, z 3 4, flags 0x08
      "| 05 00 | 0a 00 " + chars("Intervals") + "00 | 0a 00 " + chars("Hard work") +
      "00 | 00 00 c0 3f 00 00 00 40 00 00 80 bf | 00 00 0c 43 00 00 00 3f | 03 00 04 00"
      "| 01 00 00 01"
      // rating: present, 5 steps valued 9 * step / 5
      "| 01 | 05 00"
      "| 01 00 | 04 00 " + chars("bad") +
      "00 | 66 66 e6 3f"
      // a line of blanks stays 20 blanks
      "| 02 00 | 15 00 " + blanks(20) + "00 | 66 66 66 40 | 03 00 | 03 00 " + chars("ok") +
      "00 | cd cc ac 40 | 04 00 | 06 00 " + chars("great") +
      "00 | 66 66 e6 40"
      // the block had four lines: the fifth text is empty
      "| 05 00 | 01 00 00 | 00 00 10 41"
      // goals: 4, by name, numbered from 1
      "| 04 00"
      // 1 Alps, type 1, four references, target 500, 1 Jun 2024 - 31 Aug 2024
      "| 01 00 | 01 00 | 05 00 " + chars("Alps") +
      "00 | 04 00 | 03 00 07 00 09 00 0c 00 | 00 00 fa 43"
      "| e8 07 06 00 01 00 | e8 07 08 00 1f 00"
      // 2 Base, type 2, references 3 0 9 count as one, target 1000, value C -3,
      // 31 Dec 2023 - 1 Jan 2024
      "| 02 00 | 02 00 | 05 00 " + chars("Base") +
      "00 | 01 00 | 03 00 | 00 00 7a 44 | fd ff"
      "| e7 07 0c 00 1f 00 | e8 07 01 00 01 00"
      // 3 Cups, type 4, r=0: no references, target 2.5, 29 Feb 2024 - 1 Mar 2024
      "| 03 00 | 04 00 | 05 00 " + chars("Cups") +
      "00 | 00 00 | 00 00 20 40 | e8 07 02 00 1d 00 | e8 07 03 00 01 00"
      // 4 Dash, type 3, plain r=(5), target 10, weeks 5 and 8 of 2024 (a year
      // starting on Monday): 29 Jan 2024 - 19 Feb 2024
      "| 04 00 | 03 00 | 05 00 " + chars("Dash") +
      "00 | 01 00 | 05 00 | 00 00 20 41 | e8 07 01 00 1d 00 | e8 07 02 00 13 00";
}

TEST_F(Conversion, EveryKindOfRecord) {
  RunResult r;
  std::string bytes = convert_text("FULL", fixture("FULL.zr1"), &r);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(hex_lines(bytes), hex_lines(from_hex(full_expected())));
  // Entries 7 and 8 refer to a bike, a trail and a type each that the log
  // does not hold: the binary keeps them, and the run says so in one line.
  std::vector<std::string> lines = kAllSections;
  lines.push_back(
      "ri2vod: FULL.zr1: the reader passed over 6 faults without a report (6 references); "
      "ri2vod --check FULL lists them");
  expect_progress(r.err, lines);
  EXPECT_EQ(r.out, "");
}

// WEEKS.zr1: a scale of ten steps and type-3 goals whose weeks test the
// placing of a week on its first day. LF line ends.
std::string weeks_expected() {
  std::string steps;
  const char* values[10] = {"66 66 66 3f", "66 66 e6 3f", "cd cc 2c 40", "66 66 66 40",
                            "00 00 90 40", "cd cc ac 40", "9a 99 c9 40", "66 66 e6 40",
                            "9a 99 01 41", "00 00 10 41"};  // 0.9, 1.8 ... 9.0
  for (int i = 0; i < 10; ++i) {
    char head[32];
    std::snprintf(head, sizeof head, "| %02x 00 | 02 00 %02x 00 | ", i + 1, '0' + i);
    steps += head + std::string(values[i]);
  }
  return
      // header; default setup (options 0xa1f -> 0xc7, all metric); no
      // personal, monitor, entries, bikes, trails, types
      "02 00 | 01 c7 00 00 00 01 01 01 01 | 00 | 00 | 00 00 | 00 00 | 00 00 | 00 00"
      // rating: present, 10 steps, texts "0" to "9"
      "| 01 | 0a 00 " +
      steps +
      // goals: 5, each type 3 with no references
      "| 05 00"
      // W1: target 1, weeks 5 and 8 of 2024 -> 29 Jan 2024, 19 Feb 2024
      "| 01 00 03 00 | 03 00 " + chars("W1") +
      "00 | 00 00 | 00 00 80 3f | e8 07 01 00 1d 00 | e8 07 02 00 13 00"
      // W2: target 2, 2020 (1 Jan a Wednesday): week 2 -> 6 Jan, week 14 -> 30 Mar
      "| 02 00 03 00 | 03 00 " + chars("W2") +
      "00 | 00 00 | 00 00 00 40 | e4 07 01 00 06 00 | e4 07 03 00 1e 00"
      // W3: target 3, 2021 (1 Jan a Friday, counted as week 53): week 1 ->
      // Monday 4 Jan, week 53 -> 1 Jan
      "| 03 00 03 00 | 03 00 " + chars("W3") +
      "00 | 00 00 | 00 00 40 40 | e5 07 01 00 04 00 | e5 07 01 00 01 00"
      // W4: target 4, week 1 of 2025 (its Monday is in 2024) -> 1 Jan 2025;
      // week 0 of 2024 -> 1 Jan 2024
      "| 04 00 03 00 | 03 00 " + chars("W4") +
      "00 | 00 00 | 00 00 80 40 | e9 07 01 00 01 00 | e8 07 01 00 01 00"
      // W5: target 5, weeks 53 and 60 of 2024 do not exist -> 1 Dec 2024 twice
      "| 05 00 03 00 | 03 00 " + chars("W5") +
      "00 | 00 00 | 00 00 a0 40 | e8 07 0c 00 01 00 | e8 07 0c 00 01 00";
}

TEST_F(Conversion, WeekPeriodsAndTenRatingSteps) {
  RunResult r;
  std::string bytes = convert_text("WEEKS", fixture("WEEKS.zr1"), &r);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(hex_lines(bytes), hex_lines(from_hex(weeks_expected())));
  // Each week that cannot be placed reports its month and then its day.
  expect_progress(r.err, {"Writing setup data.", "Writing training entries.", "Writing bikes.",
                          "Writing trails.", "Writing training types.", "Writing rating data.",
                          "Writing goals.", "ri2vod: exception 1, continuing...",
                          "ri2vod: exception 3, continuing...",
                          "ri2vod: exception 1, continuing...",
                          "ri2vod: exception 3, continuing..."});
  EXPECT_EQ(r.out, "");
}

// NOTES.zr1: a scale of one step, one training entry with a DOS-style
// exponent, and two calendar notes. CR LF line ends.
const char kNotesExpected[] =
    // header; default setup; no personal, no monitor
    "02 00 | 01 c7 00 00 00 01 01 01 01 | 00 | 00"
    // one entry: id 1, 31 Dec 2025, no references, rating step 1
    "| 01 00 | 01 00 | e9 07 0c 00 1f 00 | 00 00 00 00 00 00 | 01 00"
    // time 5400, distance 7.5, value A -1.5, correction 0.95, T -2.5 3.5
    "| 00 c0 a8 45 | 00 00 f0 40 | 00 00 c0 bf | 33 33 73 3f | 00 00 20 c0 00 00 60 40"
    // no description, odometer 12.5 20, z, h, r all 0
    "| 00 00 | 00 00 48 41 00 00 a0 41 | 00 00 00 00 | 00 00 00 00 00 00 00 00 00 00 00 00"
    "| 00 00 00 00 00 00"
    // no bikes, trails, types
    "| 00 00 | 00 00 | 00 00"
    // rating: present, one step "only" valued 9.0
    "| 01 | 01 00 | 01 00 | 05 00 6f 6e 6c 79 00 | 00 00 10 41"
    // no goals; the calendar notes leave no trace
    "| 00 00";

TEST_F(Conversion, CalendarNotesChangeNothingInTheBinaryFile) {
  const std::string with_notes = fixture("NOTES.zr1");
  // The same database without its calendar section: presence line says 0
  // notes and the section's text is gone.
  std::string without = with_notes;
  const std::string line5 = "\r\n1 0 0 2 0 0\r\n";
  size_t at = without.find(line5);
  ASSERT_NE(at, std::string::npos);
  without.replace(at, line5.size(), "\r\n1 0 0 0 0 0\r\n");
  size_t calendar = without.find("# Calendar data");
  ASSERT_NE(calendar, std::string::npos);
  without.erase(calendar);

  const std::vector<std::string> progress = {
      "Writing setup data.", "Writing training entries.", "Writing bikes.",
      "Writing trails.",     "Writing training types.",   "Writing rating data.",
      "Writing goals."};
  for (const auto& [name, text] : {std::pair<std::string, std::string>{"WITH", with_notes},
                                   {"WITHOUT", without}}) {
    SCOPED_TRACE(name);
    RunResult r;
    std::string bytes = convert_text(name, text, &r);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(hex_lines(bytes), hex_lines(from_hex(kNotesExpected)));
    expect_progress(r.err, progress);
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(Conversion, LocaleDoesNotChangeTheBytes) {
  const std::string expected = hex_lines(from_hex(full_expected()));
  std::vector<std::string> locales = {"C", "C.UTF-8"};
  RunResult list = run_program("/usr/bin/locale", {"-a"});
  bool have_german = false;
  for (const std::string& l : lines_of(list.out)) {
    if (l == "de_DE.utf8" || l == "de_DE.UTF-8") have_german = true;
  }
  if (have_german) locales.push_back("de_DE.UTF-8");
  for (const std::string& locale : locales) {
    SCOPED_TRACE(locale);
    RunOptions o;
    o.env = {{"LC_ALL", locale}, {"LANG", locale}};
    RunResult r;
    std::string bytes = convert_text("FULL", fixture("FULL.zr1"), &r, o);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(hex_lines(bytes), expected);
  }
  if (!have_german) GTEST_SKIP() << "de_DE.UTF-8 is not installed; ran C and C.UTF-8 only";
}

// 65,535 training entries and 300 bikes (more than an 8-bit count holds), all
// of known record sizes, so the counts can be found by walking the file.
TEST_F(Conversion, LargestCountsMatchTheRecords) {
  const int entries = 65535;
  const int bikes = 300;
  std::string text = "rev=1\n0 - 0 : 0 0 0 0 0 a1f\n" + std::to_string(bikes) + " 0 0 " +
                     std::to_string(entries) + " 0\n0 0 0 0\n1 0 0 0\n";
  char record[160];
  for (int i = 1; i <= bikes; ++i) {
    std::snprintf(record, sizeof record, "{I=%d, n=\"Bike%03d\", C={}, G=(0)}\n", i, i);
    text += record;
  }
  text += "{l=1, h=1\nd={x}}\n";
  // Dates rise with the identifier, so the list keeps the file order.
  for (int i = 1; i <= entries; ++i) {
    int k = i - 1;
    std::snprintf(record, sizeof record,
                  "{I=%d, D=(%d,%d,%d), R=(0,0,0,0), t=60, o=(0,0), l=1, T=(0,0), A=0}\n", i,
                  1990 + k / 372, k / 31 % 12 + 1, k % 31 + 1);
    text += record;
  }
  RunResult r;
  std::string bytes = convert_text("BIG", text, &r);
  ASSERT_EQ(r.status, 0) << r.err;
  auto u16 = [&](size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes.at(at)) |
                                 static_cast<unsigned char>(bytes.at(at + 1)) << 8);
  };

  // header 2, setup 9, personal 1, monitor 1
  size_t at = 13;
  ASSERT_EQ(u16(at), 65535u);
  at += 2;
  // An entry without description is 72 bytes: 8 id and date, 6 references,
  // 2 rating, 24 floats, 2 description, 8 odometer, 4 z, 12 h, 6 r.
  const size_t entry_size = 72;
  for (int i = 0; i < entries; ++i) {
    ASSERT_EQ(u16(at + i * entry_size), static_cast<unsigned>(i + 1)) << "entry " << i;
  }
  at += entries * entry_size;
  ASSERT_EQ(u16(at), 300u);
  at += 2;
  // A bike is 32 bytes: id, name "BikeNNN" (08 00 + 7 + NUL), no description,
  // three empty texts, attributes, no computer, no gears, flags.
  for (int i = 0; i < bikes; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Bike%03d", i + 1);
    std::string expected = "08 00 " + chars(name) + "00 | 00 00 | 01 00 00 01 00 00 01 00 00" +
                           "| 00 00 00 | 00 | 00 | 01 01 00 01";
    ASSERT_EQ(u16(at), static_cast<unsigned>(i + 1)) << "bike " << i;
    ASSERT_EQ(to_hex(bytes.substr(at + 2, 30)), to_hex(from_hex(expected))) << "bike " << i;
    at += 32;
  }
  // no trails, no types; rating of one step "x"; no goals; the end
  EXPECT_EQ(to_hex(bytes.substr(at)),
            to_hex(from_hex("00 00 | 00 00 | 01 01 00 01 00 02 00 78 00 00 00 10 41 | 00 00")));
  EXPECT_EQ(r.out, "");
}

// A run that fails before writing leaves an existing binary file as it was.
TEST_F(Conversion, FailedRunLeavesThePreviousBinaryFile) {
  const std::string head = "rev=1\n0 - 0 : 0 0 0 0 0 a1f\n";
  struct Case {
    const char* what;
    std::string text;
    bool fatal;           // ended through the fatal exit (status 1, exit line)
    std::string message;  // part of the report on the standard error stream
  };
  const Case cases[] = {
      {"unknown key", head + "1 0 0 0 0\n0 0 0 0\n0 0 0 0\n{I=1, n=\"Bike\",\nQ=3}\n", true,
       "Line 7: section 3 has no key 'Q'"},
      {"rating beyond the scale",
       head + "0 0 0 1 0\n0 0 0 0\n1 0 0 0\n{l=1, h=5, d={a}}\n{I=4, R=(0,0,0,5)}\n", true,
       "Rating 5 of training entry 4 is outside the rating scale"},
      {"short header line 3", head + "0 0 0 0\n0 0 0 0\n0 0 0 0\n", false,
       "Header line 3 cannot be read (line 3 of the file)"},
      {"fewer records than announced", head + "0 2 0 0 0\n0 0 0 0\n0 0 0 0\n{I=1}\n", false,
       "The file ends at line"},
  };
  const std::string previous("previous\r\n\0\xad", 12);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir.file("OLD.zrb"), previous);
    RunResult r;
    std::string bytes = convert_text("OLD", c.text, &r);
    EXPECT_EQ(bytes, previous);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    if (c.fatal) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out.rfind("Exit KV 1.06a [1]...\n", 0), 0u) << r.out;
      EXPECT_EQ(r.err.find(" Error during read."), std::string::npos) << r.err;
    } else {
      EXPECT_NE(r.status, 0);
      const std::string tail = " Error during read.\n";
      EXPECT_TRUE(r.err.size() >= tail.size() &&
                  r.err.compare(r.err.size() - tail.size(), tail.size(), tail) == 0)
          << r.err;
      EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(r.err.find("Writing"), std::string::npos) << r.err;
  }
}

}  // namespace
