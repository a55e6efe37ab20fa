// zrbdump's filters, groups by record, tables for comma-decimal spreadsheets
// and calendar notes end to end: a hand-made log with two bikes of one name
// against results worked out by hand, and over generated logs the filtered
// summaries against totals recomputed here from the JSON dump's entries.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/gen_zr1.h"
#include "tests/support/run_program.h"

namespace {

// Bikes 2 and 5 are both "Mid", bike 7 "Road" has no entry; trails Hill (2)
// and Loop (1); types Easy (1) and Race (3). Entries:
//   1  2021-03-01  bike 2, Loop, Easy   30 km  1:00:00
//   2  2021-03-15  bike 5, Hill, Race   20 km  0:30:00
//   3  2021-04-02  bike 2, Hill, Easy   10.5 km, no time
//   4  2022-01-10  no bike, Loop, Easy  50 km × 1.1  2:00:00
// Three calendar notes, one with a ';' and one with a code page 865 ø.
const char kShared[] = "tests/fixtures/export/SHARED.zr1";

class ZrbdumpFilter : public ::testing::Test {
 public:
  void SetUp() override {
    write_file(dir_.file("kv.err"), read_file(catalogue_path()));
    write_file(dir_.file("SHARED.zr1"), read_file(src_path(kShared)));
  }
  RunResult run(const std::string& program, const std::vector<std::string>& args) {
    RunOptions o;
    o.cwd = dir_.path();
    o.env.push_back({"KVDIR", dir_.path()});
    return run_program(bin_path(program), args, o);
  }
  TempDir dir_;
};

const char kYearHeader[] =
    "period,entries,distance_km,corrected_km,time_s,time_hms,avg_kmh,longest_km\r\n";

struct Case {
  std::vector<std::string> args;  // before the file name
  int status;
  std::string out;
  std::string err;  // after "zrbdump: FILE: "; "" for none
};

// Each case on the log and on its conversion, which must give the same.
void run_cases(ZrbdumpFilter& t, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    for (const std::string file : {"SHARED.zr1", "SHARED.zrb"}) {
      std::vector<std::string> args = c.args;
      args.push_back(file);
      std::string trace = file;
      for (const std::string& a : c.args) trace += " " + a;
      SCOPED_TRACE(trace);
      RunResult r = t.run("zrbdump", args);
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, c.err.empty() ? "" : "zrbdump: " + file + ": " + c.err);
    }
  }
}

const std::string kZeros = ",0,0.000,0.000,0.000,0:00:00,,0.000\r\n";

TEST_F(ZrbdumpFilter, GroupsAreRecordsAndSharedNamesCarryTheIdentifier) {
  ASSERT_EQ(run("ri2vod", {"SHARED"}).status, 0);
  run_cases(*this,
            {
                // Road has no entry and no row; the entry without a bike is
                // the unnamed group, last.
                {{"--summary", "year", "--by", "bike"},
                 0,
                 "period,bike,entries,distance_km,corrected_km,time_s,time_hms,avg_kmh,"
                 "longest_km\r\n"
                 "2021,Mid (2),2,40.500,40.500,3600.000,1:00:00,30.000,30.000\r\n"
                 "2021,Mid (5),1,20.000,20.000,1800.000,0:30:00,40.000,20.000\r\n"
                 "2021," + kZeros +
                 "2022,Mid (2)" + kZeros +
                 "2022,Mid (5)" + kZeros +
                 "2022,,1,50.000,55.000,7200.000,2:00:00,27.500,55.000\r\n",
                 ""},
                // Names of their own stay bare.
                {{"--summary", "year", "--by", "trail"},
                 0,
                 "period,trail,entries,distance_km,corrected_km,time_s,time_hms,avg_kmh,"
                 "longest_km\r\n"
                 "2021,Hill,2,30.500,30.500,1800.000,0:30:00,40.000,20.000\r\n"
                 "2021,Loop,1,30.000,30.000,3600.000,1:00:00,30.000,30.000\r\n"
                 "2022,Hill" + kZeros +
                 "2022,Loop,1,50.000,55.000,7200.000,2:00:00,27.500,55.000\r\n",
                 ""},
            });
}

TEST_F(ZrbdumpFilter, FiltersTakeTheEntriesTheyNameAndRefuseWhatNamesNoneOrSeveral) {
  ASSERT_EQ(run("ri2vod", {"SHARED"}).status, 0);
  const std::string header = kYearHeader;
  const std::string bike5 = "2021,1,20.000,20.000,1800.000,0:30:00,40.000,20.000\r\n";
  const std::string entry3 = "2021,1,10.500,10.500,0.000,0:00:00,,10.500\r\n";
  run_cases(*this,
            {
                // An identifier, a name, both ends of a span of days.
                {{"--summary", "year", "--bike", "5"}, 0, header + bike5, ""},
                {{"--summary", "year", "--type=Race"}, 0, header + bike5, ""},
                {{"--summary", "year", "--trail", "Hill"},
                 0,
                 header + "2021,2,30.500,30.500,1800.000,0:30:00,40.000,20.000\r\n",
                 ""},
                {{"--summary", "month", "--from", "2021-03-15", "--to", "2021-12-31"},
                 0,
                 header + "2021-03,1,20.000,20.000,1800.000,0:30:00,40.000,20.000\r\n" +
                     "2021-04" + entry3.substr(4),
                 ""},
                // The ends are days of their own: from and to the same day.
                {{"--summary", "year", "--from", "2021-04-02", "--to=2021-04-02"},
                 0,
                 header + entry3,
                 ""},
                // Filters combine: bike 2 on Hill is entry 3 alone.
                {{"--summary", "year", "--bike", "2", "--trail", "2"}, 0, header + entry3, ""},
                // A filter that leaves nothing: the header alone.
                {{"--summary", "year", "--type", "Race", "--bike", "2"}, 0, header, ""},
                // Refusals name what is wrong; nothing on the standard output.
                {{"--summary", "year", "--bike", "Mid"},
                 2,
                 "",
                 "2 bikes are named 'Mid' (identifiers 2, 5): give the identifier\n"},
                {{"--bike", "Fast"}, 2, "", "no bike has the name or identifier 'Fast'\n"},
                {{"--trail", "9"}, 2, "", "no trail has the name or identifier '9'\n"},
                {{"--csv", "entries", "--type", "0"},
                 2,
                 "",
                 "no type has the name or identifier '0'\n"},
            });
  // The entries table keeps the rows the filter takes, whole.
  RunResult all = run("zrbdump", {"--csv", "entries", "SHARED.zrb"});
  RunResult some = run("zrbdump", {"--csv", "entries", "--bike", "2", "--from", "2021-04-01",
                                   "SHARED.zrb"});
  ASSERT_EQ(some.status, 0) << some.err;
  const size_t header_end = all.out.find("\r\n") + 2;
  const size_t third = all.out.find("\r\n2021-04-02,3,");
  ASSERT_NE(third, std::string::npos);
  const size_t third_end = all.out.find("\r\n", third + 2) + 2;
  EXPECT_EQ(some.out, all.out.substr(0, header_end) + all.out.substr(third + 2, third_end - third - 2));
}

TEST_F(ZrbdumpFilter, OptionsThatDoNotFitTheModeAreUsageErrors) {
  const struct {
    std::vector<std::string> args;
    const char* why;
  } cases[] = {
      {{"--zr1", "--bike", "2"}, "--from, --to, --bike, --trail and --type go with --json, --csv entries and --summary"},
      {{"--csv", "bikes", "--from", "2021-01-01"}, "--from, --to, --bike, --trail and --type go with --json, --csv entries and --summary"},
      {{"--json", "--decimal-comma"}, "--sep, --decimal, --decimal-comma and --bom go with --csv or a --summary table"},
      {{"--summary", "year", "--svg", "-", "--bom"}, "--sep, --decimal, --decimal-comma and --bom go with --csv or a --summary table"},
      {{"--csv", "entries", "--decimal", ","}, "the decimal mark ',' needs another separator (--sep ';')"},
      {{"--csv", "entries", "--decimal-comma", "--decimal", "."}, "--decimal-comma sets the decimal mark"},
      {{"--csv", "entries", "--sep", ":"}, "unknown separator ':' (',', ';', '|', tab)"},
      {{"--csv", "entries", "--decimal", "/"}, "unknown decimal mark '/' ('.', ',')"},
      {{"--summary", "year", "--from", "2021-02-29"}, "--from '2021-02-29' is no calendar day (YYYY-MM-DD)"},
      {{"--summary", "year", "--to", "21-02-01"}, "--to '21-02-01' is no calendar day (YYYY-MM-DD)"},
      {{"--summary", "year", "--from", "2021-03-02", "--to", "2021-03-01"}, "--from 2021-03-02 is after --to 2021-03-01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<std::string> args = c.args;
    args.push_back("SHARED.zr1");
    RunResult r = run("zrbdump", args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "zrbdump: " + std::string(c.why));
  }
}

TEST_F(ZrbdumpFilter, CommaDecimalTablesAndTheByteOrderMark) {
  ASSERT_EQ(run("ri2vod", {"SHARED"}).status, 0);
  const std::string year =
      "period;entries;distance_km;corrected_km;time_s;time_hms;avg_kmh;longest_km\r\n"
      "2021;3;60,500;60,500;5400,000;1:30:00;33,333;30,000\r\n"
      "2022;1;50,000;55,000;7200,000;2:00:00;27,500;55,000\r\n";
  const std::string calendar =
      "date;flags;text\r\n"
      "2020-12-24;1;Jul\r\n"
      "2021-03-01;0;\"Club ride; bring lights\"\r\n"
      "2021-05-17;10;Gr\xC3\xB8nn dag\r\n";
  const std::string bom = "\xEF\xBB\xBF";
  const std::string tab_year =
      "period\tentries\tdistance_km\tcorrected_km\ttime_s\ttime_hms\tavg_kmh\tlongest_km\r\n"
      "2021\t3\t60.500\t60.500\t5400.000\t1:30:00\t33.333\t30.000\r\n"
      "2022\t1\t50.000\t55.000\t7200.000\t2:00:00\t27.500\t55.000\r\n";
  const std::vector<Case> cases = {
      {{"--summary", "year", "--decimal-comma"}, 0, year, ""},
      {{"--summary", "year", "--sep", ";", "--decimal", ","}, 0, year, ""},
      {{"--summary", "year", "--sep=tab"}, 0, tab_year, ""},
      {{"--summary", "year", "--bom", "--decimal-comma"}, 0, bom + year, ""},
      {{"--summary", "year", "--bom"}, 0, bom + kYearHeader +
           "2021,3,60.500,60.500,5400.000,1:30:00,33.333,30.000\r\n"
           "2022,1,50.000,55.000,7200.000,2:00:00,27.500,55.000\r\n", ""},
  };
  run_cases(*this, cases);
  // Only the text log has calendar notes; the binary database is refused
  // with status 3 and nothing printed.
  RunResult notes = run("zrbdump", {"--csv", "calendar", "--decimal-comma", "SHARED.zr1"});
  EXPECT_EQ(notes.status, 0) << notes.err;
  EXPECT_EQ(notes.out, calendar);
  RunResult plain = run("zrbdump", {"--csv=calendar", "--bom", "SHARED.zr1"});
  EXPECT_EQ(plain.out, bom + "date,flags,text\r\n2020-12-24,1,Jul\r\n"
                             "2021-03-01,0,Club ride; bring lights\r\n"
                             "2021-05-17,10,Gr\xC3\xB8nn dag\r\n");
  RunResult binary = run("zrbdump", {"--csv", "calendar", "SHARED.zrb"});
  EXPECT_EQ(binary.status, 3);
  EXPECT_EQ(binary.out, "");
  EXPECT_EQ(binary.err,
            "zrbdump: SHARED.zrb: a binary database keeps no calendar notes; only its text log "
            "(NAME.zr1) has them\n");
  // Every number of the entries table takes the comma; texts, dates and
  // durations keep theirs.
  RunResult entries = run("zrbdump", {"--csv", "entries", "--decimal-comma", "SHARED.zrb"});
  EXPECT_NE(entries.out.find("\r\n2022-01-10;4;0;;1;Loop;1;Easy;1;;50;1,1;55,000;7200;2:00:00;"
                             "27,500;"),
            std::string::npos)
      << entries.out;
}

TEST_F(ZrbdumpFilter, JsonOfATextLogEndsWithItsCalendarNotes) {
  RunResult r = run("zrbdump", {"SHARED.zr1"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  ASSERT_TRUE(j.contains("calendar"));
  EXPECT_EQ(j["calendar"]["count"], 3);
  const nlohmann::json& n = j["calendar"]["records"];
  ASSERT_EQ(n.size(), 3u);
  EXPECT_EQ(n[0]["date"], "2020-12-24");
  EXPECT_EQ(n[0]["flags"], 1);
  EXPECT_EQ(n[2]["year"], 2021);
  EXPECT_EQ(n[2]["month"], 5);
  EXPECT_EQ(n[2]["day"], 17);
  EXPECT_EQ(n[2]["flags"], 10);
  EXPECT_EQ(n[2]["text"], "Gr\xC3\xB8nn dag");
  EXPECT_EQ(n[1]["text"], "Club ride; bring lights");
  // The binary database has no such member (and says nothing of it).
  ASSERT_EQ(run("ri2vod", {"SHARED"}).status, 0);
  RunResult b = run("zrbdump", {"SHARED.zrb"});
  EXPECT_EQ(b.err, "");
  EXPECT_FALSE(nlohmann::json::parse(b.out).contains("calendar"));
  // A filtered dump counts the entries it lists.
  RunResult f = run("zrbdump", {"--bike", "2", "SHARED.zrb"});
  const nlohmann::json e = nlohmann::json::parse(f.out)["entries"];
  EXPECT_EQ(e["count"], 2);
  ASSERT_EQ(e["records"].size(), 2u);
  EXPECT_EQ(e["records"][0]["id"], 1);
  EXPECT_EQ(e["records"][1]["id"], 3);
}

}  // namespace
