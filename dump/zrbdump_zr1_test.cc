// zrbdump --zr1 end to end: a binary database written back as a text log
// converts again to the very same bytes, for the sample, the fixtures,
// hand-made edge cases and generated logs; the one line on the standard
// error stream; the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/gen_zr1.h"
#include "tests/support/run_program.h"

namespace {

const std::string kLostLine =
    "zrbdump: IN.zrb: the binary file keeps no calendar notes, date and time formats or "
    "separators, revision, next free identifiers, description line breaks, heights, bike S and "
    "y values or entry flags: defaults written\n";

// Where two byte strings first differ, for a readable failure.
std::string first_difference(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  if (i == a.size() && i == b.size()) return "equal";
  return "first difference at byte " + std::to_string(i) + " of " + std::to_string(a.size()) +
         " and " + std::to_string(b.size());
}

class ZrbdumpZr1 : public ::testing::Test {
 protected:
  RunResult dump(const std::vector<std::string>& args) {
    RunOptions o;
    o.cwd = dir_.path();
    return run_program(bin_path("zrbdump"), args, o);
  }

  // The log converted, dumped back as text and converted again: both binary
  // files must be the same bytes.
  void expect_round_trip(const std::string& log) {
    const std::string binary = convert_with_built_converter(log);
    ASSERT_FALSE(binary.empty());
    write_file(dir_.file("IN.zrb"), binary);
    const RunResult r = dump({"--zr1", "IN.zrb"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, kLostLine);
    const std::string again = convert_with_built_converter(r.out);
    EXPECT_TRUE(again == binary) << first_difference(binary, again) << "\n" << r.out;
  }

  TempDir dir_;
};

TEST_F(ZrbdumpZr1, SampleAndFixturesConvertBackToTheSameBinary) {
  for (const char* path :
       {"sample/MYLOG.zr1", "tests/fixtures/conversion/FULL.zr1",
        "tests/fixtures/conversion/NOTES.zr1", "tests/fixtures/conversion/WEEKS.zr1",
        "tests/fixtures/export/EDGES.zr1"}) {
    SCOPED_TRACE(path);
    expect_round_trip(read_file(src_path(path)));
  }
}

// A log of one record in one section after a header with matching counts.
std::string one_record_log(const std::string& counts, const std::string& singles,
                           const std::string& section, const std::string& record) {
  return "01-jan-2026 10:00:00 am rev=1\r\n0 - 0 : 0 0 0 0 0 a1f\r\n" + counts +
         "\r\n10 10 10 10 0 0 0\r\n" + singles + " 0 0 0\r\n#\r\n# " + section + " data\r\n#\r\n" +
         record + "\r\n";
}

TEST_F(ZrbdumpZr1, EdgeCasesOfTextsDescriptionsAndWeeksConvertBack) {
  const std::string br = "\xAD\r\n";
  struct Case {
    const char* what;
    std::string log;
  };
  const Case cases[] = {
      {"descriptions with empty first, inner and last lines and double blanks",
       one_record_log("0 1 0 0 0", "0 0 0", "Trail",
                      "{I=1, n=\"T\", d={" + br + "a  b" + br + br + " c " + br + br + "}}")},
      {"a description cut where a line has no blank",
       one_record_log(
           "0 1 0 0 0", "0 0 0", "Trail",
           "{I=1, n=\"T\", d={" + std::string(60, 'x') + br + std::string(60, 'y') + " z}}")},
      {"an empty description block",
       one_record_log("0 0 1 0 0", "0 0 0", "Training types", "{I=2, n=\"E\", d={}}")},
      {"a bike without texts, with a computer without texts",
       one_record_log("1 0 0 0 0", "0 0 0", "Bike", "{I=3, C={o=1, z=( 210,  1.50)}, G=(0)}")},
      {"a bike with blank texts and a quoted description",
       one_record_log("1 0 0 0 0", "0 0 0", "Bike",
                      "{I=3, n=\"  \", b=\"   \", d=\"  Short \x01 note  \", C={}, G=(0)}")},
      {"texts with quotes, commas and braces",
       one_record_log("0 0 0 0 1", "0 0 0", "Goal",
                      "{T=1, n=\"a\"\"b{c}\", l=1.0, r=(1), D=(2024,1,1,2024,2,1)}")},
      {"a rating scale whose block is shorter than its steps",
       one_record_log("0 0 0 0 0", "1 0 0", "Rating", "{l=1, h=4\r\nd={a" + br + " " + br + "}}")},
      {"a rating scale without texts",
       one_record_log("0 0 0 0 0", "1 0 0", "Rating", "{l=3, h=9}")},
      {"week periods at week 0, week 53 and a week the year lacks",
       one_record_log("0 0 0 0 2", "0 0 0", "Goal",
                      "{T=3, n=\"W\", l=1.0, r=(0), P=(2020,0,2020,53)}\r\n"
                      "{T=3, n=\"X\", l=1.0, r=(0), P=(2021,53,2022,60)}")},
      {"a personal record and a monitor without texts",
       one_record_log("0 0 0 0 0", "0 1 1", "personal",
                      "{y=1960, s=2}\r\n#\r\n# HRM data\r\n#\r\n{f=1f, l=3}")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_round_trip(c.log);
  }
}

// A thousand logs; the sanitizer build, whose programs start many times
// slower, runs the first two hundred of them.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t GENERATED_LOGS = 200;
#else
constexpr uint32_t GENERATED_LOGS = 1000;
#endif

TEST_F(ZrbdumpZr1, GeneratedLogsConvertBackToTheSameBinary) {
  const GenDescriptions descriptions[] = {GenDescriptions::NONE, GenDescriptions::TYPICAL,
                                          GenDescriptions::FULL};
  const GenOrder orders[] = {GenOrder::SORTED, GenOrder::REVERSED, GenOrder::SHUFFLED};
  for (uint32_t seed = 1; seed <= GENERATED_LOGS; ++seed) {
    GenOptions o;
    o.seed = seed;
    o.entries = static_cast<int>(seed * 7 % 90);
    o.bikes = static_cast<int>(seed % 5);
    o.trails = static_cast<int>(seed * 3 % 7);
    o.types = static_cast<int>(seed % 4);
    o.goals = static_cast<int>(seed * 5 % 9);
    o.calendar = static_cast<int>(seed % 3);
    o.personal = seed % 4 != 0;
    o.hrm = seed % 3 != 0;
    o.rating = seed % 5 != 0;
    o.descriptions = descriptions[seed % 3];
    o.order = orders[seed / 3 % 3];
    o.odd = seed % 2 == 0;
    SCOPED_TRACE("seed " + std::to_string(seed));
    expect_round_trip(gen_zr1(o));
  }
}

TEST_F(ZrbdumpZr1, StatusesOfRefusals) {
  write_file(dir_.file("BAD.zrb"), std::string("\x02\x00\x01", 3));
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err_start;
  };
  const Case cases[] = {
      {{"--zr1", "BAD.zrb"}, 1, "zrbdump: BAD.zrb: offset "},
      {{"--zr1", "NONE.zrb"}, 1, "zrbdump: NONE.zrb: No such file"},
      {{"--zr1", "--json", "BAD.zrb"}, 2, "zrbdump: --zr1 excludes --json, --csv and --summary"},
      {{"--csv", "bikes", "--zr1", "BAD.zrb"}, 2, "zrbdump: --zr1 excludes"},
      {{"--zr1", "--csv-safe", "BAD.zrb"}, 2, "zrbdump: --csv-safe goes with"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const RunResult r = dump(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << r.err;
  }
}

}  // namespace
