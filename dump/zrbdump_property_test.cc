// Properties of zrbdump's tables over generated logs: the entries table of
// NAME.zr1 equals that of its conversion NAME.zrb, and every summary row
// holds the totals of the table's rows of its period (and group), with every
// period from the first to the last present exactly once, in order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "tests/support/csv_rows.h"
#include "tests/support/gen_zr1.h"
#include "tests/support/files.h"
#include "tests/support/run_program.h"

namespace {

using Row = CsvRow;

// The failure recorded here does not stop the test, so the 0 returned after it only keeps the
// caller's indexing within a row that has at least one field.
size_t column(const Row& header, const std::string& name) {
  for (size_t i = 0; i < header.size(); ++i) {
    if (header[i] == name) return i;
  }
  ADD_FAILURE() << "no column " << name;
  return 0;
}

// The period of an ISO date, as the C library names it.
std::string period_of(const std::string& date, const std::string& period) {
  // Prefixes of the ISO date are labels already: 2021-03-15 gives 2021 for the year and 2021-03
  // for the month.
  if (period == "year") return date.substr(0, 4);
  if (period == "month") return date.substr(0, 7);
  std::tm tm{};
  tm.tm_year = std::stoi(date.substr(0, 4)) - 1900;
  tm.tm_mon = std::stoi(date.substr(5, 2)) - 1;
  tm.tm_mday = std::stoi(date.substr(8, 2));
  // The round trip through timegm and gmtime_r fills in the weekday and day of the year, which the
  // week formats below read and the three parsed fields do not supply. Working in UTC keeps the
  // local time zone from moving the day.
  time_t t = timegm(&tm);
  std::tm norm{};
  gmtime_r(&t, &norm);
  char buf[16];
  // %G is the year the ISO week belongs to, which can differ from the calendar year: 2021-01-01 is
  // a Friday and gives 2020-W53.
  std::strftime(buf, sizeof buf, "%G-W%V", &norm);
  return buf;
}

// Every period label from the one of first to the one of last, stepping by
// days through the calendar.
std::vector<std::string> all_periods(const std::string& first, const std::string& last,
                                     const std::string& period) {
  std::tm tm{};
  tm.tm_year = std::stoi(first.substr(0, 4)) - 1900;
  tm.tm_mon = std::stoi(first.substr(5, 2)) - 1;
  tm.tm_mday = std::stoi(first.substr(8, 2));
  time_t t = timegm(&tm);
  const std::string end = period_of(last, period);
  std::vector<std::string> labels;
  // UTC days are all 86400 seconds, so each step lands on the next date. The loop ends only on
  // meeting the label of last, so last must not fall in a period before that of first.
  for (;; t += 86400) {
    std::tm day{};
    gmtime_r(&t, &day);
    char iso[16];
    std::strftime(iso, sizeof iso, "%Y-%m-%d", &day);
    const std::string label = period_of(iso, period);
    // Days of one period follow each other, so comparing with the last label is enough to keep one
    // label per period.
    if (labels.empty() || labels.back() != label) labels.push_back(label);
    if (label == end) {
      break;
    }
  }
  return labels;
}

// A default Sums, all zeros, is also what a summary row without entries is compared with.
struct Sums {
  int entries = 0;
  double distance = 0;
  double corrected = 0;
  double time = 0;
};

class ZrbdumpProperty : public ::testing::Test {
 protected:
  // The working directory and KVDIR are both the test's own temporary directory, so logs and
  // conversions can be named without a path.
  RunResult run(const std::string& program, const std::vector<std::string>& args) {
    RunOptions o;
    o.cwd = dir_.path();
    o.env.push_back({"KVDIR", dir_.path()});
    return run_program(bin_path(program), args, o);
  }
  std::vector<Row> table(const std::vector<std::string>& args) {
    RunResult r = run("zrbdump", args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.empty() || r.out.ends_with("\r\n")) << "the table does not end with CR LF";
    return csv_rows(r.out);
  }
  void check_log(const std::string& name, const GenOptions& options);
  TempDir dir_;
};

std::string two_digits(long long v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// The tolerance is half a unit of the third decimal for the summary's rounding, the same again for
// each added cell that was itself rounded, and a relative part for double addition. Four corrected
// distances thus allow 0.0005 + 4 × 0.0005 = 0.0025 and a little more.
void expect_near_sum(double summary, double sum, int rows, double rounding, const char* what) {
  // The summary rounds its double sum to three decimals; a table's computed
  // columns are themselves rounded to three.
  EXPECT_LE(std::fabs(summary - sum), 0.0005 + rows * rounding + 1e-9 * std::fabs(sum)) << what;
}

// A failed ASSERT leaves only this function, so the calling test goes on with its next log.
void ZrbdumpProperty::check_log(const std::string& name, const GenOptions& options) {
  write_file(dir_.file("kv.err"), read_file(catalogue_path()));
  write_file(dir_.file(name + ".zr1"), gen_zr1(options));
  // This run has to come before the .zrb file is read, because it is what creates it.
  RunResult conversion = run("ri2vod", {name});
  ASSERT_EQ(conversion.status, 0) << conversion.err;
  RunResult from_text = run("zrbdump", {"--csv", "entries", name + ".zr1"});
  RunResult from_binary = run("zrbdump", {"--csv", "entries", name + ".zrb"});
  ASSERT_EQ(from_binary.status, 0) << from_binary.err;
  EXPECT_EQ(from_text.out, from_binary.out);

  const std::vector<Row> entries = csv_rows(from_binary.out);
  // One row more than the entries, for the header. With at least one entry generated, this also
  // guards the use of entries[1] below.
  ASSERT_EQ(entries.size(), static_cast<size_t>(gen_counts(options).entries) + 1);
  const Row& h = entries[0];
  const size_t date = column(h, "date"), bike = column(h, "bike"),
               distance = column(h, "distance_km"), corrected = column(h, "corrected_km"),
               time = column(h, "time_s");
  for (const char* period : {"week", "month", "year"}) {
    for (bool by_bike : {false, true}) {
      SCOPED_TRACE(std::string(period) + (by_bike ? " by bike" : ""));
      std::map<std::pair<std::string, std::string>, Sums> expected;
      for (size_t i = 1; i < entries.size(); ++i) {
        const Row& e = entries[i];
        // Without --by the second half of the key is empty for each entry, so a period has one
        // group; with it, an entry whose bike cell is empty falls in the group with the empty
        // label.
        Sums& s = expected[{period_of(e[date], period), by_bike ? e[bike] : ""}];
        ++s.entries;
        // Distance and time are read as float and then widened, so the sum is over single
        // precision values: 10.1 adds about 10.10000038. The corrected column is read as double,
        // and its rounding is allowed for in the comparison.
        s.distance += std::strtof(e[distance].c_str(), nullptr);
        s.corrected += std::strtod(e[corrected].c_str(), nullptr);
        s.time += std::strtof(e[time].c_str(), nullptr);
      }
      std::vector<std::string> args = {"--summary", period};
      if (by_bike) args.insert(args.end(), {"--by", "bike"});
      args.push_back(name + ".zrb");
      const std::vector<Row> summary = table(args);
      ASSERT_FALSE(summary.empty());
      // The group label takes column 1 when there is one, which moves the seven value columns
      // along by one.
      const size_t first_value = by_bike ? 2 : 1;
      std::vector<std::string> periods;
      for (size_t i = 1; i < summary.size(); ++i) {
        const Row& row = summary[i];
        ASSERT_EQ(row.size(), first_value + 7);
        // Only neighbouring repeats are merged, so a period that came back later would be listed
        // twice and fail the comparison with all_periods.
        if (periods.empty() || periods.back() != row[0]) periods.push_back(row[0]);
        const auto it = expected.find({row[0], by_bike ? row[1] : ""});
        const Sums s = it == expected.end() ? Sums{} : it->second;
        SCOPED_TRACE(row[0] + " " + (by_bike ? row[1] : ""));
        EXPECT_EQ(std::stoi(row[first_value]), s.entries);
        expect_near_sum(std::stod(row[first_value + 1]), s.distance, 0, 0, "distance_km");
        expect_near_sum(std::stod(row[first_value + 2]), s.corrected, s.entries, 0.0005,
                        "corrected_km");
        expect_near_sum(std::stod(row[first_value + 3]), s.time, 0, 0, "time_s");
        // time_hms is time_s to the second.
        const long long seconds = std::llround(std::stod(row[first_value + 3]));
        // Hours are not padded, minutes and seconds are: 5405 seconds give 1, 90 % 60 = 30 and 5,
        // hence 1:30:05.
        EXPECT_EQ(row[first_value + 4], std::to_string(seconds / 3600) + ":" +
                                            two_digits(seconds / 60 % 60) + ":" +
                                            two_digits(seconds % 60));
        // What is left in the map afterwards had no row. A second row for the same group would
        // find nothing here and be held against zeros.
        if (it != expected.end()) expected.erase(it);
      }
      EXPECT_TRUE(expected.empty()) << expected.size() << " groups of entries missing";
      // The first and last table rows stand for the earliest and latest dates, so this also relies
      // on the table being in date order, even for the log generated shuffled.
      EXPECT_EQ(periods, all_periods(entries[1][date], entries.back()[date], period));
    }
  }
}

TEST_F(ZrbdumpProperty, SummariesAddUpTheTableAndTheLogEqualsItsConversion) {
  GenOptions plain;
  plain.seed = 7;
  plain.entries = 400;
  check_log("PLAIN", plain);
  GenOptions odd;
  odd.seed = 11;
  odd.entries = 1500;
  odd.bikes = 12;
  odd.odd = true;
  odd.order = GenOrder::SHUFFLED;
  odd.descriptions = GenDescriptions::FULL;
  check_log("ODD", odd);
}

}  // namespace
