// zrbdump's reports for a rider run end to end: the sample's goals, bikes
// and records worked out by hand, their refusals, and over generated logs
// every number of the goals, bikes, records and years side by side
// recomputed here from the JSON dump of the same log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/gen_zr1.h"
#include "tests/support/run_program.h"

namespace {

using Json = nlohmann::json;
using Row = std::vector<std::string>;

// The rows of a CSV table whose fields hold no quotes (names of generated
// logs are quoted only when they hold a comma: those are not compared).
std::vector<Row> rows_of(const std::string& text) {
  // Splits on CRLF, and every row is expected to end in it, the last one too. Within a row a quote
  // mark only switches the quoted state and is dropped, so "a, b" in quotes comes back as the one
  // field a, b.
  std::vector<Row> rows;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    Row row;
    bool quoted = false;
    std::string field;
    for (size_t i = start; i < end; ++i) {
      if (text[i] == '"') {
        quoted = !quoted;
      } else if (text[i] == ',' && !quoted) {
        row.push_back(field);
        field.clear();
      } else {
        field += text[i];
      }
    }
    // The last field has no comma after it, so it is added here; an empty line becomes a row of
    // one empty field.
    row.push_back(field);
    rows.push_back(row);
    start = end + 2;
  }
  return rows;
}

// Days since 1970 of a calendar date, -1e9 when it is none.
long long day_number(long long y, long long m, long long d) {
  std::tm tm{};
  // A tm counts years from 1900 and months from 0, so April 1994 goes in as 94 and 3.
  tm.tm_year = static_cast<int>(y - 1900);
  tm.tm_mon = static_cast<int>(m - 1);
  tm.tm_mday = static_cast<int>(d);
  // timegm does not refuse a day or month out of range but carries it over: 31 February 1994
  // becomes 3 March. Reading the time back and comparing month and day with the arguments shows
  // that the date was none.
  const time_t t = timegm(&tm);
  std::tm back{};
  gmtime_r(&t, &back);
  if (back.tm_year != tm.tm_year || back.tm_mon != m - 1 || back.tm_mday != d || m < 1) {
    return -1000000000;
  }
  // The time is midnight UTC, an exact multiple of 86400, so days before 1970 divide without
  // rounding too.
  return static_cast<long long>(t / 86400);
}

// The way back from day_number, also in UTC. The format is one of strftime's, which lets the
// callers below ask for months and ISO weeks as well as dates.
std::string date_text(long long day, const char* format = "%Y-%m-%d") {
  const time_t t = static_cast<time_t>(day) * 86400;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

// The tables print three decimals, so a correct cell may be off by half a thousandth; the margin
// allows a little more, and the relative part grows with large sums. An empty cell ends this
// helper before std::stod could throw on it, but the calling test goes on.
void expect_km(const std::string& cell, double expected, const std::string& what) {
  ASSERT_FALSE(cell.empty()) << what;
  EXPECT_NEAR(std::stod(cell), expected, 0.0011 + 1e-9 * std::fabs(expected)) << what;
}

// Every test works in a temporary directory of its own, holding the catalogue and the sample log,
// so converted logs and reports written by one test cannot reach another.
class ZrbdumpReport : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir_.file("kv.err"), read_file(catalogue_path()));
    write_file(dir_.file("MYLOG.zr1"), read_file(src_path("sample/MYLOG.zr1")));
  }
  // The program starts inside the temporary directory, which is why arguments and expected
  // messages can use bare file names. KVDIR points to the same place, where SetUp put kv.err.
  RunResult run(const std::string& program, const std::vector<std::string>& args) {
    RunOptions o;
    o.cwd = dir_.path();
    o.env.push_back({"KVDIR", dir_.path()});
    o.timeout_seconds = 120;
    return run_program(bin_path(program), args, o);
  }
  // For runs that must succeed: anything on stderr is a failure even with status 0. The checks do
  // not stop the test, so the caller still gets whatever was printed.
  std::string out(const std::vector<std::string>& args) {
    RunResult r = run("zrbdump", args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return r.out;
  }
  // With a filter, the reports are asked for with its options and the
  // recomputation takes only the rides accept takes.
  void check_generated(const std::string& name, const GenOptions& options,
                       const std::vector<std::string>& filter = {},
                       const std::function<bool(long long day, unsigned bike)>& accept = {});
  TempDir dir_;
};

// The running goal's figures: 14 May to 5 June, both days counted, is 18 + 5 = 23 days; 242.152 of
// 1200 km is 20.179 %; and the remaining 957.848 km × 7 / 23 gives 291.519 km a week. A coming
// goal is planned over its whole length instead.
TEST_F(ZrbdumpReport, SampleGoalsBikesAndRecordsAsWorkedOutByHand) {
  // Vaartrening runs from the Monday of week 14 to the Sunday of week 22 (5
  // June) and counts bikes 1 to 3: entries 2 to 7, 242.152 km ridden, with
  // 23 days left after 14 May. The other goals have not begun.
  EXPECT_EQ(out({"--goals", "--today", "1994-05-14", "MYLOG.zr1"}),
            "number,name,type,refs,ref_bikes,start_date,end_date,target_km,done_km,"
            "remaining_km,share_pct,state,days_left,km_per_week\r\n"
            "1,Host,4,1 3,Terreng; Byssykkel,1994-09-01,1994-11-30,600.000,0.000,600.000,"
            "0.000,coming,91,46.154\r\n"
            "2,Juni km,1,2,Landevei,1994-06-01,1994-06-30,800.000,0.000,800.000,0.000,coming,"
            "30,186.667\r\n"
            "3,Sommer,2,2 1 3,Landevei; Terreng; Byssykkel,1994-06-01,1994-08-31,2500.000,"
            "0.000,2500.000,0.000,coming,92,190.217\r\n"
            "4,Vaartrening,3,1 2 3 4,Terreng; Landevei; Byssykkel; ?,1994-04-04,1994-06-05,"
            "1200.000,242.152,957.848,20.179,running,23,291.519\r\n");
  // After the end of every goal: nothing is left to plan.
  const std::string later = out({"--goals", "--today=1995-01-01", "MYLOG.zr1"});
  // The km done and remaining are those of the earlier run, since they do not depend on today;
  // only the state changes, and days_left and km_per_week are left empty, hence the two commas
  // before the line end.
  EXPECT_NE(later.find(",957.848,20.179,over,,\r\n"), std::string::npos) << later;
  // Landevei's odometer counted 2515.8 − 2310.0 km, as much as its four rides.
  EXPECT_EQ(out({"--bikes", "--since", "1994-05-01", "MYLOG.zr1"}),
            "bike_id,bike,rides,distance_km,corrected_km,time_s,time_hms,first_ride,last_ride,"
            "odometer_first_km,odometer_last_km,odometer_km,drift_km,since_km\r\n"
            "3,Byssykkel,1,14.800,15.540,2700.000,0:45:00,1994-04-09,1994-04-09,355.200,"
            "370.000,14.800,0.000,0.000\r\n"
            "2,Landevei,4,205.800,205.112,23100.000,6:25:00,1994-04-09,1994-05-07,2310.000,"
            "2515.800,205.800,0.000,84.212\r\n"
            "1,Terreng,2,67.000,67.000,8400.000,2:20:00,1994-04-02,1994-04-23,1020.500,"
            "1087.500,67.000,0.000,0.000\r\n");
  // The longest week has no entry_id, as a week is not one entry. W15 runs from 11 to 17 April,
  // and its km equal those of the ride on the 16th.
  EXPECT_EQ(out({"--records", "MYLOG.zr1"}),
            "record,value,unit,date,entry_id\r\n"
            "longest_ride,88.500,km,1994-04-16,4\r\n"
            "fastest_ride,35.400,km/h,1994-04-16,4\r\n"
            "longest_week,88.500,km,1994-W15,\r\n");
  const std::string days = out({"--days", "MYLOG.zr1"});
  // Two bikes were out on 9 April. Byssykkel's ride counts with its corrected 15.540 km, not the
  // 14.800 recorded, which leaves 32.400 km for Landevei's.
  EXPECT_NE(days.find("\r\n1994-04-09,2,47.940\r\n"), std::string::npos) << days;
}

TEST_F(ZrbdumpReport, TheLogAndItsConversionGiveTheSameReports) {
  // The conversion takes the log's name without extension and leaves MYLOG.zrb beside it, which
  // the rest of the test reads.
  ASSERT_EQ(run("ri2vod", {"MYLOG"}).status, 0);
  for (const std::vector<std::string>& mode :
       std::vector<std::vector<std::string>>{{"--goals", "--today", "1994-05-01"},
                                             {"--bikes", "--since", "1994-04-10"},
                                             {"--records"},
                                             {"--cumulative"},
                                             {"--cumulative", "--svg", "-"},
                                             {"--days"},
                                             {"--days", "--svg", "-"}}) {
    SCOPED_TRACE(mode[0] + " " + mode.back());
    std::vector<std::string> text = mode, binary = mode;
    text.push_back("MYLOG.zr1");
    binary.push_back("MYLOG.zrb");
    const std::string a = out(text);
    // Without this, two empty outputs would pass as equal.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, out(binary));
  }
  // The page differs only in the file name of its title.
  std::string page = out({"--html", "-", "--today", "1994-05-01", "MYLOG.zr1"});
  // Both names are nine characters long, and the new one does not contain the old, so searching
  // again from the start comes to an end.
  for (size_t at = page.find("MYLOG.zr1"); at != std::string::npos; at = page.find("MYLOG.zr1"))
    page.replace(at, 9, "MYLOG.zrb");
  // Compared inside EXPECT_TRUE, so a difference does not print both pages in full.
  EXPECT_TRUE(page == out({"--html", "-", "--today", "1994-05-01", "MYLOG.zrb"}));
}

TEST_F(ZrbdumpReport, RefusalsOfTheReportsOptions) {
  std::string log = read_file(dir_.file("MYLOG.zr1"));
  // Moves one ride from 1994 to 1800, so the log covers 1800 to 1994, 195 years with both ends
  // counted. Should the sample lose this date, find returns npos and replace throws, so the test
  // cannot pass unnoticed.
  log.replace(log.find("D=(1994,4,2)"), 12, "D=(1800,4,2)");
  write_file(dir_.file("OLD.zr1"), log);
  const struct {
    std::vector<std::string> args;
    // 2 where the options themselves are refused, 1 where the options are in order but the log or
    // the output file stops the report.
    int status;
    const char* err;
  } cases[] = {
      {{"--goals", "--today", "1994-13-01", "MYLOG.zr1"},
       2,
       "zrbdump: --today needs a date YYYY-MM-DD, not '1994-13-01'\n"},
      {{"--bikes", "--since", "yesterday", "MYLOG.zr1"},
       2,
       "zrbdump: --since needs a date YYYY-MM-DD, not 'yesterday'\n"},
      {{"--today", "1994-05-01", "MYLOG.zr1"}, 2, "zrbdump: --today goes with --goals or --html\n"},
      {{"--goals", "--since", "1994-05-01", "MYLOG.zr1"},
       2,
       "zrbdump: --since goes with --bikes or --html\n"},
      {{"--goals", "--json", "MYLOG.zr1"},
       2,
       "zrbdump: --goals, --bikes, --records, --cumulative, --days and --html exclude each "
       "other and every other output\n"},
      {{"--summary", "week", "--records", "MYLOG.zr1"},
       2,
       "zrbdump: --goals, --bikes, --records, --cumulative, --days and --html exclude each "
       "other and every other output\n"},
      {{"--goals", "--svg", "g.svg", "MYLOG.zr1"},
       2,
       "zrbdump: --svg goes with --summary, --cumulative or --days\n"},
      {{"--records", "--csv-safe", "MYLOG.zr1"},
       2,
       "zrbdump: --csv-safe goes with --csv, --goals, --bikes or a --summary table\n"},
      {{"--html", "", "MYLOG.zr1"}, 2, "zrbdump: --html needs a file name\n"},
      {{"--cumulative", "OLD.zr1"},
       1,
       "zrbdump: OLD.zr1: the entries span 195 years, more than the 100 a report of years "
       "shows\n"},
      {{"--html", "r.html", "OLD.zr1"},
       1,
       "zrbdump: OLD.zr1: the entries span 195 years, more than the 100 a report of years "
       "shows\n"},
      {{"--html", "no/such/dir/r.html", "MYLOG.zr1"},
       1,
       "zrbdump: cannot write no/such/dir/r.html: no/such/dir: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    RunResult r = run("zrbdump", c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    // Only the beginning of stderr is compared, so more text may follow the message. Output
    // shorter than expected still fails.
    EXPECT_EQ(r.err.substr(0, std::string(c.err).size()), c.err) << r.err;
  }
  // The refused log was also asked for as r.html, and a refusal must leave no file behind.
  EXPECT_FALSE(file_exists(dir_.file("r.html")));
}

TEST_F(ZrbdumpReport, HelpAndManualNameEveryOptionAndColumn) {
  const std::string help = out({"--help"});
  const std::string manual = read_file(src_path("man/zrbdump.1"));
  std::vector<std::string> names = {"--goals", "--bikes", "--records", "--cumulative",
                                    "--days",  "--html",  "--today",   "--since"};
  for (const std::vector<std::string>& mode : std::vector<std::vector<std::string>>{
           {"--goals"}, {"--bikes", "--since", "1994-01-01"}, {"--records"}, {"--days"}}) {
    std::vector<std::string> args = mode;
    args.push_back("MYLOG.zr1");
    const std::vector<Row> rows = rows_of(out(args));
    // The header row of each table supplies its column names, so a new column in these reports
    // must be documented before this test passes.
    names.insert(names.end(), rows[0].begin(), rows[0].end());
  }
  // Taken by value because the name is rewritten for the manual, after the help has been searched
  // for it unchanged.
  for (std::string name : names) {
    EXPECT_NE(help.find(name), std::string::npos) << "--help lacks " << name;
    // The manual page writes a minus as \-.
    for (size_t at = name.find('-'); at != std::string::npos; at = name.find('-', at + 2)) {
      // The search resumes two characters on, past the backslash and its minus; one less would
      // find the same minus for ever. --goals becomes \-\-goals.
      name.insert(at, "\\");
    }
    EXPECT_NE(manual.find(name), std::string::npos) << "the manual lacks " << name;
  }
}

// Each report on its own, so that the runs of the sweep, many in the
// sanitizer build, are spread over the test runner's jobs.
class ZrbdumpReportSweep : public ZrbdumpReport,
                           public ::testing::WithParamInterface<std::vector<std::string>> {};

// A first run without failures counts the allocations; the report is then run again for each k up
// to that count, in both modes. Every such run must end the same way, whichever allocation failed.
TEST_P(ZrbdumpReportSweep, EveryAllocationThatFailsEndsWithStatus1AndNoReport) {
  ASSERT_EQ(run("ri2vod", {"MYLOG"}).status, 0);
  const std::vector<std::string>& args = GetParam();
  RunOptions o;
  o.cwd = dir_.path();
  o.env = {{"RI2VOD_FAULT_REPORT", dir_.file("count")}};
  ASSERT_EQ(run_program(bin_path("zrbdump_faults"), args, o).status, 0);
  const std::string report = read_file(dir_.file("count"));
  // The number follows "allocations ", which is 12 characters long; atoi stops at the first
  // character that is not a digit.
  const int count = std::atoi(report.c_str() + report.find("allocations ") + 12);
  // A count of zero would leave the loops below with nothing to do and the test passing.
  ASSERT_GT(count, 10);
  // The counting run of the --html case has just written this file, so it must go before its
  // absence can mean anything. In the other cases there is nothing to remove.
  std::remove(dir_.file("report.html").c_str());
  for (const char* mode : {"once", "from"}) {
    for (int k = 1; k <= count; ++k) {
      SCOPED_TRACE(std::string(mode) + " " + std::to_string(k));
      // A fresh copy for each run, so that the settings of one k do not pile up on those of the
      // next.
      RunOptions f = o;
      f.env.push_back({"RI2VOD_FAIL_ALLOC", std::to_string(k)});
      f.env.push_back({"RI2VOD_FAIL_ALLOC_MODE", mode});
      RunResult r = run_program(bin_path("zrbdump_faults"), args, f);
      ASSERT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "zrbdump: out of memory\n");
      ASSERT_FALSE(file_exists(dir_.file("report.html")));
    }
  }
}

// The reports go to stdout except --html, which writes a file; that is why the sweep checks both
// for being empty or absent. A new case must put its mode option first, since the test's name is
// made from it.
INSTANTIATE_TEST_SUITE_P(
    Reports, ZrbdumpReportSweep,
    ::testing::Values(std::vector<std::string>{"--goals", "--today", "1994-05-01", "MYLOG.zrb"},
                      std::vector<std::string>{"--bikes", "--since", "1994-05-01", "MYLOG.zrb"},
                      std::vector<std::string>{"--records", "MYLOG.zrb"},
                      std::vector<std::string>{"--cumulative", "--svg", "-", "MYLOG.zrb"},
                      std::vector<std::string>{"--days", "--svg", "-", "MYLOG.zrb"},
                      std::vector<std::string>{"--html", "report.html", "--today", "1994-05-01",
                                               "MYLOG.zrb"}),
    [](const ::testing::TestParamInfo<std::vector<std::string>>& info) {
      // Drops the two dashes, as GoogleTest allows only letters, digits and underscores in these
      // names: --goals becomes goals.
      return info.param[0].substr(2);
    });

// Every goal, bike, record and month of years of the log recomputed from its
// JSON dump and compared with the reports.
void ZrbdumpReport::check_generated(const std::string& name, const GenOptions& options,
                                    const std::vector<std::string>& filter,
                                    const std::function<bool(long long day, unsigned bike)>& accept) {
  // Called again with the same name, this overwrites the earlier log and its conversion. The
  // ASSERTs here end only this helper, not the test that called it.
  write_file(dir_.file(name + ".zr1"), gen_zr1(options));
  ASSERT_EQ(run("ri2vod", {name}).status, 0);
  const std::string file = name + ".zrb";
  // Adds the filter's options and the file to a mode, so every report below is filtered alike.
  const auto report = [&](std::vector<std::string> args) {
    args.insert(args.end(), filter.begin(), filter.end());
    args.push_back(file);
    return rows_of(out(args));
  };
  // The dump is taken without the filter: it holds all entries, and accept picks from them here.
  // The filter is thus recomputed rather than taken from the program under test.
  const Json db = Json::parse(out({file}));
  struct Ride {
    long long day;
    unsigned bike;
    // distance is as recorded and km is distance × correction; the time is in seconds. Most sums
    // below use km, but the odometer's drift is measured against distance.
    double distance, km, time, odoStart, odoEnd;
    unsigned id;
  };
  std::vector<Ride> rides;
  for (const Json& e : db["entries"]["records"]) {
    const long long day = day_number(e["year"], e["month"], e["day"]);
    // An entry without a valid date got -1e9 from day_number, far below this limit, and counts in
    // none of the recomputed figures.
    if (day < -100000000) continue;
    if (accept && !accept(day, e["bikeId"].get<unsigned>())) continue;
    // The dump's decimals are first rounded to what a float holds and only then used as doubles:
    // 0.1 becomes 0.10000000149. The sums therefore start from single-precision values and add no
    // further float rounding.
    const double distance = static_cast<float>(e["distance"].get<double>());
    const double correction = static_cast<float>(e["correction"].get<double>());
    rides.push_back({day, e["bikeId"], distance, distance * correction,
                     static_cast<float>(e["time"].get<double>()),
                     static_cast<float>(e["odometerStart"].get<double>()),
                     static_cast<float>(e["odometerEnd"].get<double>()), e["id"]});
  }
  // Also needed by the code below, which takes rides[0] as its starting point.
  ASSERT_FALSE(rides.empty());

  // Goals, measured against 15 June 2000.
  const long long today = day_number(2000, 6, 15);
  const std::vector<Row> goals = report({"--goals", "--today", "2000-06-15"});
  // One row for each goal after the header, in the order of the dump. The filter drops rides, not
  // goals, so the rows can be paired by position.
  ASSERT_EQ(goals.size(), db["goals"]["records"].size() + 1);
  size_t g = 1;
  int counted = 0;
  for (const Json& goal : db["goals"]["records"]) {
    const Row& row = goals[g++];
    SCOPED_TRACE("goal " + row[0]);
    const long long start = day_number(goal["startYear"], goal["startMonth"], goal["startDay"]);
    long long end = day_number(goal["endYear"], goal["endMonth"], goal["endDay"]);
    // The end of a goal of type 3 is the first day of its last week, and six more days reach that
    // week's Sunday. An invalid end stays far below the limit tested next.
    if (goal["type"] == 3) end += 6;
    // Goals that end before they start are treated like those with an invalid date.
    if (start < -100000000 || end < -100000000 || start > end) {
      EXPECT_EQ(row[11], "undated");
      continue;
    }
    double done = 0;
    // Both the first and the last day count. A ride is added once even if the goal lists its bike
    // twice, and it may count toward several goals.
    for (const Ride& r : rides) {
      const auto& refs = goal["refs"];
      if (r.day >= start && r.day <= end &&
          std::find(refs.begin(), refs.end(), r.bike) != refs.end()) {
        done += r.km;
        ++counted;
      }
    }
    const double target = static_cast<float>(goal["target"].get<double>());
    expect_km(row[8], done, "done_km");
    // Remaining km stop at zero while the share goes on: 120 km done of 100 leaves 0 and shows 120
    // %.
    expect_km(row[9], std::max(0.0, target - done), "remaining_km");
    // A goal with no target has no share to compute, and dividing by it is avoided.
    if (target > 0) expect_km(row[10], done / target * 100, "share_pct");
    const std::string state = today < start ? "coming" : today > end ? "over" : "running";
    EXPECT_EQ(row[11], state);
    if (state != "over") {
      // Counted from today, or from the start if that is still ahead, with both ends included: 1
      // September to 30 November is 91 days. As the goal is not over, this is at least 1 and can
      // be divided by.
      const long long left = end - std::max(today, start) + 1;
      EXPECT_EQ(row[12], std::to_string(left));
      expect_km(row[13], std::max(0.0, target - done) * 7 / static_cast<double>(left),
                "km_per_week");
    }
  }
  // Guards against goals that agree only because every sum is zero. A filter may rightly leave no
  // ride for any goal, so it is checked without one.
  if (filter.empty()) {
    EXPECT_GT(counted, 0) << "no ride counted toward any goal";
  }

  // Bikes, with the km since 1 January 2010.
  const long long since = day_number(2010, 1, 1);
  const std::vector<Row> bikes = report({"--bikes", "--since", "2010-01-01"});
  std::map<unsigned, size_t> row_of;
  for (size_t i = 1; i < bikes.size(); ++i)
    row_of[static_cast<unsigned>(std::stoul(bikes[i][0]))] = i;
  // Holds pointers into rides, which must not grow from here on.
  std::map<unsigned, std::vector<const Ride*>> by_bike;
  for (const Ride& r : rides) by_bike[r.bike].push_back(&r);
  for (const auto& [id, list] : by_bike) {
    SCOPED_TRACE("bike " + std::to_string(id));
    // Checked first because row_of[id] would add a missing bike with row 0, the header.
    ASSERT_TRUE(row_of.count(id));
    const Row& row = bikes[row_of[id]];
    double km = 0, distance = 0, later = 0;
    for (const Ride* r : list) {
      km += r->km;
      distance += r->distance;
      if (r->day >= since) later += r->km;
    }
    EXPECT_EQ(row[2], std::to_string(list.size()));
    expect_km(row[4], km, "corrected_km");
    // The rides kept the dump's order, so this holds only if each bike's entries come out by date,
    // with the shuffled log as well.
    EXPECT_EQ(row[7], date_text(list.front()->day));
    EXPECT_EQ(row[8], date_text(list.back()->day));
    // From the first ride's start to the last ride's end, so km covered between entries are
    // included. The drift is what this exceeds the recorded, uncorrected distance by.
    const double odometer = list.back()->odoEnd - list.front()->odoStart;
    expect_km(row[11], odometer, "odometer_km");
    expect_km(row[12], odometer - distance, "drift_km");
    expect_km(row[13], later, "since_km");
  }
  // Bikes listed without a ride, or with none that accept took, must show zero rides.
  for (const auto& [id, i] : row_of) {
    if (!by_bike.count(id)) {
      EXPECT_EQ(bikes[i][2], "0") << "bike " << id;
    }
  }

  // Records.
  const Ride* longest = &rides[0];
  const Ride* fastest = nullptr;
  std::map<std::string, double> weeks;
  for (const Ride& r : rides) {
    // Strictly greater, so the earlier of two equally long rides stays; the entry's id is compared
    // below.
    if (r.km > longest->km) longest = &r;
    // Rides without a time or distance have no speed and are passed over, which also avoids a
    // division by zero.
    if (r.time > 0 && r.km > 0 && (!fastest || r.km / r.time > fastest->km / fastest->time)) {
      fastest = &r;
    }
    // %G is the year the ISO week belongs to, which can differ from the date's: Sunday 1 January
    // 1995 is in 1994-W52.
    weeks[date_text(r.day, "%G-W%V")] += r.km;
  }
  const std::vector<Row> records = report({"--records"});
  ASSERT_EQ(records.size(), 4u);
  expect_km(records[1][1], longest->km, "longest_ride");
  EXPECT_EQ(records[1][4], std::to_string(longest->id));
  ASSERT_NE(fastest, nullptr);
  expect_km(records[2][1], fastest->km / fastest->time * 3600, "fastest_ride");
  EXPECT_EQ(records[2][3], date_text(fastest->day));
  double week_km = 0;
  for (const auto& [label, km] : weeks) week_km = std::max(week_km, km);
  expect_km(records[3][1], week_km, "longest_week");
  // Looks up the week the report named instead of comparing labels, so either of two equal weeks
  // is accepted. A label no ride has would read as 0 km and fail.
  expect_km(std::to_string(weeks[records[3][3]]), week_km, "the longest week's km");

  // Years side by side: each cell the km from January to the end of its month.
  long long last_day = rides[0].day;
  for (const Ride& r : rides) last_day = std::max(last_day, r.day);
  const std::vector<Row> years = report({"--cumulative"});
  // A header with the years, then one row for each month, so the month's number is also its row.
  ASSERT_EQ(years.size(), 13u);
  for (size_t col = 1; col < years[0].size(); ++col) {
    const int year = std::stoi(years[0][col]);
    // Starts anew for each year but not for each month, so a month without rides repeats the total
    // before it.
    double total = 0;
    for (int month = 1; month <= 12; ++month) {
      for (const Ride& r : rides) {
        if (date_text(r.day, "%Y-%m") ==
            years[0][col] + (month < 10 ? "-0" : "-") + std::to_string(month)) {
          total += r.km;
        }
      }
      const std::string& cell = years[static_cast<size_t>(month)][col];
      SCOPED_TRACE(std::to_string(year) + "-" + std::to_string(month));
      if (cell.empty()) {
        // A cell may be empty only in the last column and only for a month that begins after the
        // last ride.
        EXPECT_EQ(col, years[0].size() - 1) << "only the last year stops early";
        EXPECT_GT(day_number(year, month, 1), last_day);
      } else {
        expect_km(cell, total, "cumulative");
      }
    }
  }
}

TEST_F(ZrbdumpReport, GeneratedLogsAgreeWithARecomputationFromTheJsonDump) {
  GenOptions many_bikes;
  many_bikes.seed = 5;
  many_bikes.entries = 3000;
  many_bikes.bikes = GEN_MAX_REFS;  // so that goals' references name bikes that rode
  many_bikes.goals = 60;
  check_generated("MANY", many_bikes);
  GenOptions odd;
  odd.seed = 23;
  odd.entries = 800;
  odd.bikes = 12;
  odd.goals = 200;
  odd.odd = true;
  odd.order = GenOrder::SHUFFLED;
  check_generated("ODD", odd);
  // The filters: the reports take only the entries of those days and that bike.
  const long long from = day_number(1998, 3, 1), to = day_number(2006, 10, 31);
  // The function must say the same as the options beside it: both the first and the last day are
  // taken.
  check_generated("MANY", many_bikes, {"--from", "1998-03-01", "--to", "2006-10-31"},
                  [&](long long day, unsigned) { return day >= from && day <= to; });
  check_generated("MANY", many_bikes, {"--from", "1998-03-01", "--to", "2006-10-31", "--bike", "111"},
                  [&](long long day, unsigned bike) { return day >= from && day <= to && bike == 111; });
}

}  // namespace
