// zrbdump's filters, groups by record, tables for comma-decimal spreadsheets
// and calendar notes end to end: a hand-made log with two bikes of one name
// against results worked out by hand, and over generated logs the filtered
// summaries against totals recomputed here from the JSON dump's entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/csv_rows.h"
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
      {{"--zr1", "--bike", "2"}, "--from, --to, --bike, --trail and --type go with --json, --csv entries, --summary and the reports"},
      {{"--csv", "bikes", "--from", "2021-01-01"}, "--from, --to, --bike, --trail and --type go with --json, --csv entries, --summary and the reports"},
      {{"--json", "--decimal-comma"}, "--sep, --decimal, --decimal-comma and --bom go with --csv, a --summary table or a report's table"},
      {{"--summary", "year", "--svg", "-", "--bom"}, "--sep, --decimal, --decimal-comma and --bom go with --csv, a --summary table or a report's table"},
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
  // A binary file that is not there is missing, not without notes.
  RunResult missing = run("zrbdump", {"--csv", "calendar", "NONE.zrb"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "zrbdump: NONE.zrb: No such file or directory\n");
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

// The filtered summaries of generated logs against totals that this test
// works out itself from the entries of the whole JSON dump.
struct Recomputed {
  int entries = 0;
  double distance = 0;
  double corrected = 0;
  double time = 0;
};

std::string month_of(const std::string& date) { return date.substr(0, date.size() - 3); }

// The label of the record of kind (a JSON list) with identifier id: its name,
// with the identifier when another record of the list has the same name.
std::string label_of(const nlohmann::json& list, int id) {
  std::string name;
  std::map<std::string, std::vector<int>> ids_of;
  for (const nlohmann::json& r : list["records"]) {
    std::vector<int>& ids = ids_of[r["name"].get<std::string>()];
    if (std::find(ids.begin(), ids.end(), r["id"].get<int>()) == ids.end()) {
      ids.push_back(r["id"].get<int>());
    }
    if (r["id"] == id && name.empty()) name = r["name"].get<std::string>();
  }
  const std::string number = "(" + std::to_string(id) + ")";
  if (name.empty()) return number;
  return ids_of[name].size() > 1 ? name + " " + number : name;
}

struct Filter {
  std::string from, to;   // "" for none
  int bike = -1, type = -1;
  std::string trailName;  // "" for none
};

bool takes(const Filter& f, const nlohmann::json& e, const nlohmann::json& db) {
  const std::string date = e["date"];
  if (!f.from.empty() && date < f.from) return false;
  if (!f.to.empty() && date > f.to) return false;
  if (f.bike >= 0 && e["bikeId"] != f.bike) return false;
  if (f.type >= 0 && e["typeId"] != f.type) return false;
  if (!f.trailName.empty()) {
    bool named = false;
    for (const nlohmann::json& t : db["trails"]["records"]) {
      named = named || (t["id"] == e["trailId"] && t["name"] == f.trailName);
    }
    if (!named) return false;
  }
  return true;
}

TEST_F(ZrbdumpFilter, FilteredSummariesOfGeneratedLogsAgreeWithTheirJsonEntries) {
  for (uint32_t seed : {3u, 8u, 21u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    GenOptions options;
    options.seed = seed;
    options.entries = 600;
    options.bikes = 6;
    options.trails = 7;
    write_file(dir_.file("GEN.zr1"), gen_zr1(options));
    ASSERT_EQ(run("ri2vod", {"GEN"}).status, 0);
    const nlohmann::json db = nlohmann::json::parse(run("zrbdump", {"GEN.zrb"}).out);
    const nlohmann::json& entries = db["entries"]["records"];
    ASSERT_EQ(entries.size(), 600u);
    // The entries are in date order: a span of their middle third.
    Filter days;
    days.from = entries[200]["date"];
    days.to = entries[399]["date"];
    // The first bike and type that an entry names.
    const auto named = [&](const char* id, const char* name) {
      for (const nlohmann::json& e : entries) {
        if (!e[name].is_null()) return e[id].get<int>();
      }
      return -1;
    };
    Filter bike;
    bike.bike = named("bikeId", "bikeName");
    Filter trail_and_days = days;
    trail_and_days.trailName = db["trails"]["records"][2]["name"];
    Filter type;
    type.type = named("typeId", "typeName");
    type.from = entries[450]["date"];
    const struct {
      Filter filter;
      std::vector<std::string> args;
    } cases[] = {
        {days, {"--from", days.from, "--to", days.to}},
        {bike, {"--bike", std::to_string(bike.bike)}},
        {trail_and_days, {"--from", days.from, "--to", days.to, "--trail", trail_and_days.trailName}},
        {type, {"--type", std::to_string(type.type), "--from", type.from}},
    };
    for (const auto& c : cases) {
      std::string trace;
      for (const std::string& a : c.args) trace += a + " ";
      SCOPED_TRACE(trace);
      std::map<std::pair<std::string, std::string>, Recomputed> expected;
      std::vector<int> ids;
      for (const nlohmann::json& e : entries) {
        if (!takes(c.filter, e, db)) continue;
        ids.push_back(e["id"]);
        const bool known = !e["bikeName"].is_null();
        Recomputed& r = expected[{month_of(e["date"]),
                                  known ? label_of(db["bikes"], e["bikeId"]) : ""}];
        ++r.entries;
        const double distance = e["distance"].get<float>();
        r.distance += distance;
        r.corrected += distance * static_cast<double>(e["correction"].get<float>());
        r.time += e["time"].get<float>();
      }
      ASSERT_FALSE(ids.empty());
      // The JSON and the entries table list exactly the entries taken.
      std::vector<std::string> args = c.args;
      args.push_back("GEN.zrb");
      RunResult json = run("zrbdump", args);
      ASSERT_EQ(json.status, 0) << json.err;
      const nlohmann::json filtered = nlohmann::json::parse(json.out);
      EXPECT_EQ(filtered["entries"]["count"], ids.size());
      std::vector<int> listed;
      for (const nlohmann::json& e : filtered["entries"]["records"]) listed.push_back(e["id"]);
      EXPECT_EQ(listed, ids);
      args.insert(args.begin(), {"--csv", "entries"});
      const auto table = csv_rows(run("zrbdump", args).out);
      ASSERT_EQ(table.size(), ids.size() + 1);
      for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(table[i + 1][1], std::to_string(ids[i]));
      // The summary by month and bike: every row with entries is one group
      // recomputed; the others are zeros.
      args = c.args;
      args.insert(args.end(), {"--summary", "month", "--by", "bike", "GEN.zrb"});
      RunResult summary = run("zrbdump", args);
      ASSERT_EQ(summary.status, 0) << summary.err;
      std::map<std::string, int> groups;
      for (const auto& [key, r] : expected) ++groups[key.second];
      const auto rows = csv_rows(summary.out);
      size_t months = 0;
      for (size_t i = 1; i < rows.size(); ++i) {
        const auto& row = rows[i];
        ASSERT_EQ(row.size(), 9u);
        EXPECT_TRUE(groups.count(row[1])) << "a row for " << row[1] << " without entries";
        if (i == 1 || row[0] != rows[i - 1][0]) ++months;
        const auto it = expected.find({row[0], row[1]});
        const Recomputed r = it == expected.end() ? Recomputed{} : it->second;
        SCOPED_TRACE(row[0] + " " + row[1]);
        EXPECT_EQ(std::stoi(row[2]), r.entries);
        EXPECT_NEAR(std::stod(row[3]), r.distance, 0.0005 + 1e-9 * r.distance);
        EXPECT_NEAR(std::stod(row[4]), r.corrected, 0.0005 + 1e-9 * r.corrected);
        EXPECT_NEAR(std::stod(row[5]), r.time, 0.0005 + 1e-9 * r.time);
        if (it != expected.end()) expected.erase(it);
      }
      EXPECT_TRUE(expected.empty()) << expected.size() << " groups of entries without a row";
      EXPECT_EQ(rows.size() - 1, months * groups.size());
    }
  }
}

}  // namespace
