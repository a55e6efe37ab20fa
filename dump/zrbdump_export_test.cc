// zrbdump's tables, summaries and text-log input end to end: hand-made logs
// against expected files written by hand, the same output for a log and its
// conversion, and the refusals (damaged, oversized and endless input, memory
// running out, a log that does not load, usage errors).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run_program.h"

namespace {

const std::string kFixtures = "tests/fixtures/export/";

class ZrbdumpExport : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir_.file("kv.err"), read_file(catalogue_path()));
    write_file(dir_.file("EDGES.zr1"), read_file(src_path(kFixtures + "EDGES.zr1")));
  }
  RunResult run(const std::vector<std::string>& args) {
    RunOptions o;
    o.cwd = dir_.path();
    o.env.push_back({"KVDIR", dir_.path()});
    return run_program(bin_path("zrbdump"), args, o);
  }
  RunResult shell(const std::string& script) {
    RunOptions o;
    o.cwd = dir_.path();
    o.env.push_back({"ZRBDUMP", bin_path("zrbdump")});
    return run_program("/bin/sh", {"-c", script}, o);
  }
  // EDGES.zrb as the converter writes it.
  void convert() {
    RunOptions o;
    o.cwd = dir_.path();
    o.env.push_back({"KVDIR", dir_.path()});
    RunResult r = run_program(bin_path("ri2vod"), {"EDGES"}, o);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  TempDir dir_;
};

TEST_F(ZrbdumpExport, TablesAndSummariesMatchTheHandWrittenFilesForLogAndConversion) {
  // Two bikes of which one is ridden, an entry without a bike, one with a bike
  // no record has, a correction factor of 1.1, a description with quotes and
  // a line break, code page 865 letters, a month and a year boundary, ISO
  // week 53 of 2020 holding days of 2021, weeks without training between.
  convert();
  struct Case {
    std::vector<std::string> args;
    const char* expected;
  };
  const Case cases[] = {
      {{"--csv", "entries"}, "EDGES.entries.csv"},
      {{"--summary", "month"}, "EDGES.month.csv"},
      {{"--summary=week"}, "EDGES.week.csv"},
      {{"--summary", "year", "--by", "bike"}, "EDGES.year-by-bike.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    const std::string expected = read_file(src_path(kFixtures + c.expected));
    for (const char* input : {"EDGES.zr1", "EDGES.zrb"}) {
      SCOPED_TRACE(input);
      std::vector<std::string> args = c.args;
      args.push_back(input);
      RunResult r = run(args);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.out, expected);
    }
  }
}

TEST_F(ZrbdumpExport, EveryModeGivesTheSameBytesForTheLogAsForItsConversion) {
  convert();
  const std::vector<std::vector<std::string>> modes = {
      {},
      {"--csv", "bikes"},
      {"--csv", "trails"},
      {"--csv", "types"},
      {"--csv", "goals"},
      {"--csv", "setup"},
      {"--csv", "personal"},
      {"--csv", "monitor"},
      {"--csv", "rating"},
      {"--summary", "week", "--by", "trail"},
      {"--summary", "month", "--by", "type", "--svg", "-"},
  };
  for (const auto& mode : modes) {
    std::vector<std::string> text = mode, binary = mode;
    text.push_back("EDGES.zr1");
    binary.push_back("EDGES.zrb");
    RunResult a = run(text), b = run(binary);
    SCOPED_TRACE(mode.empty() ? "json" : mode[0] + " " + mode[1]);
    EXPECT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(b.status, 0) << b.err;
    EXPECT_FALSE(a.out.empty());
    if (mode.empty()) {
      // Only the log has calendar notes: its JSON ends with them, which the
      // binary file's lacks.
      const std::string notes = ",\n  \"calendar\": {\n    \"count\": 0,\n    \"records\": []\n  }\n}\n";
      ASSERT_GT(a.out.size(), notes.size());
      EXPECT_EQ(a.out.substr(a.out.size() - notes.size()), notes);
      EXPECT_EQ(a.out.substr(0, a.out.size() - notes.size()) + "\n}\n", b.out);
      continue;
    }
    EXPECT_EQ(a.out, b.out);
  }
}

TEST_F(ZrbdumpExport, JsonGainsDatesAndJoinedNamesBesideTheFields) {
  RunResult r = run({"EDGES.zr1"});
  ASSERT_EQ(r.status, 0) << r.err;
  const char* pieces[] = {
      "\"day\": 30,\n        \"date\": \"2020-11-30\",\n        \"bikeId\": 1,\n"
      "        \"bikeName\": \"Gr\xC3\xB8nn\",\n        \"typeId\": 1,\n"
      "        \"typeName\": \"Tur p\xC3\xA5 vidda\",\n        \"trailId\": 1,\n"
      "        \"trailName\": \"Sj\xC3\xB8""en rundt\",\n        \"rating\": 1,\n"
      "        \"ratingText\": \"Lett\",\n",
      "\"bikeId\": 0,\n        \"bikeName\": null,",
      "\"bikeId\": 9,\n        \"bikeName\": null,",
      "\"trailId\": 0,\n        \"trailName\": null,",
      "\"correction\": 1.1,",
  };
  for (const char* piece : pieces) EXPECT_NE(r.out.find(piece), std::string::npos) << piece;
}

TEST_F(ZrbdumpExport, RatingAndSingleRecordsAreOneRowTables) {
  RunResult rating = run({"--csv", "rating", "EDGES.zr1"});
  EXPECT_EQ(rating.out,
            "count,step1_number,step1_text,step1_value,step2_number,step2_text,step2_value,"
            "step3_number,step3_text,step3_value\r\n"
            "3,1,Lett,3,2,Middels,6,3,Hard,9\r\n");
  RunResult personal = run({"--csv", "personal", "EDGES.zr1"});
  EXPECT_EQ(personal.out, "birth_year,name,address,phone,sex_is_1\r\n");
  RunResult setup = run({"--csv", "setup", "EDGES.zr1"});
  EXPECT_EQ(setup.out,
            "options,metric_distance,metric_length,metric_speed,celsius\r\n199,1,1,1,1\r\n");
}

TEST_F(ZrbdumpExport, ImpossibleDatesAndRawLineBreaksFromABinaryFileArePrintedWhole) {
  convert();
  std::string bytes = read_file(dir_.file("EDGES.zrb"));
  // The first entry's month (after header, setup, two absent records, the
  // count, its id and year) becomes 13; the bike name Grønn gets a line feed.
  ASSERT_EQ(bytes.substr(19, 2), std::string("\x0b\x00", 2));
  bytes[19] = 13;
  const size_t name = bytes.find("Gr\x9bnn");
  ASSERT_NE(name, std::string::npos);
  bytes[name + 1] = '\n';
  write_file(dir_.file("ODD.zrb"), bytes);
  RunResult entries = run({"--csv", "entries", "ODD.zrb"});
  EXPECT_EQ(entries.status, 0);
  EXPECT_NE(entries.out.find("\r\n2020-13-30,1,1,\"G\n\xC3\xB8nn\",1,"), std::string::npos)
      << entries.out;
  RunResult month = run({"--summary", "month", "ODD.zrb"});
  EXPECT_EQ(month.status, 0);
  EXPECT_EQ(month.err, "zrbdump: ODD.zrb: 1 entry without a calendar date left out\n");
  EXPECT_EQ(month.out,
            "period,entries,distance_km,corrected_km,time_s,time_hms,avg_kmh,longest_km\r\n"
            "2020-12,1,25.500,25.500,3000.000,0:50:00,30.600,25.500\r\n"
            "2021-01,2,15.000,16.000,1800.000,0:30:00,22.000,11.000\r\n");
}

TEST_F(ZrbdumpExport, DamagedFileGivesTheFaultAndNothingOnTheStandardOutput) {
  convert();
  std::string bytes = read_file(dir_.file("EDGES.zrb"));
  write_file(dir_.file("CUT.zrb"), bytes.substr(0, bytes.size() - 3));
  const std::vector<std::vector<std::string>> modes = {
      {"--csv", "entries"}, {"--csv", "goals"}, {"--summary", "week"},
      {"--summary", "year", "--svg", "chart.svg"}};
  for (const auto& mode : modes) {
    std::vector<std::string> args = mode;
    args.push_back("CUT.zrb");
    RunResult r = run(args);
    SCOPED_TRACE(mode[0] + " " + mode[1]);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("zrbdump: CUT.zrb: offset ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("section rating, field steps[2].value"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(file_exists(dir_.file("chart.svg")));
}

TEST_F(ZrbdumpExport, OutputThatCannotBeWrittenIsReportedWithStatus1) {
  RunResult full = shell("exec \"$ZRBDUMP\" --csv entries EDGES.zr1 > /dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("zrbdump: standard output: No space left on device\n"),
            std::string::npos)
      << full.err;
  RunResult chart = run({"--summary", "week", "--svg", "no/such/dir/chart.svg", "EDGES.zr1"});
  EXPECT_EQ(chart.status, 1);
  EXPECT_EQ(chart.out, "");
  EXPECT_NE(chart.err.find(
                "zrbdump: cannot write no/such/dir/chart.svg: no/such/dir: No such file or directory\n"),
            std::string::npos)
      << chart.err;
}

TEST_F(ZrbdumpExport, LogThatDoesNotLoadPutsNothingOnTheStandardOutput) {
  // A bike with the key Q, which bikes lack: a fatal stop of the loader.
  std::string log = read_file(dir_.file("EDGES.zr1"));
  const std::string bike = "{I=2, n=\"Bl\x86\"}";
  log.replace(log.find(bike), bike.size(), "{I=2, n=\"B\", Q=1}");
  write_file(dir_.file("BAD.zr1"), log);
  for (const char* mode : {"--json", "--csv"}) {
    SCOPED_TRACE(mode);
    std::vector<std::string> args = {mode};
    if (std::string(mode) == "--csv") args.push_back("entries");
    args.push_back("BAD.zr1");
    RunResult r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Exit KV 1.06a [1]..."), std::string::npos) << r.err;
  }
  RunResult missing = run({"--csv", "entries", "NONE.zr1"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("zrbdump: NONE.zr1: the log could not be read\n"), std::string::npos)
      << missing.err;
}

TEST_F(ZrbdumpExport, UsageErrorsEndWithStatus2) {
  const std::vector<std::vector<std::string>> cases = {
      {"--csv", "laps", "EDGES.zr1"},       {"--summary", "day", "EDGES.zr1"},
      {"--summary", "week", "--by", "rider", "EDGES.zr1"},
      {"--by", "bike", "EDGES.zr1"},         {"--svg", "c.svg", "EDGES.zr1"},
      {"--csv", "entries", "--summary", "week", "EDGES.zr1"},
      {"--csv-safe", "EDGES.zr1"},
      {"--csv-safe", "--summary", "week", "--svg", "c.svg", "EDGES.zr1"},
      {"--csv"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + " " + args.back());
    RunResult r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("usage: zrbdump"), std::string::npos) << r.err;
  }
}

TEST_F(ZrbdumpExport, FileSizeLimitMakesTheWriteFailWithAMessage) {
  // Status 1 and the reason, no death by SIGXFSZ, both for the standard
  // output redirected to a file and for the chart's own file.
  const char* commands[] = {
      "exec \"$ZRBDUMP\" EDGES.zr1 > out.txt",
      "exec \"$ZRBDUMP\" --csv entries EDGES.zr1 > out.txt",
      "exec \"$ZRBDUMP\" --summary week EDGES.zr1 > out.txt",
  };
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    RunOptions o;
    o.cwd = dir_.path();
    o.env.push_back({"ZRBDUMP", bin_path("zrbdump")});
    o.file_size_limit = 64;
    RunResult r = run_program("/bin/sh", {"-c", command}, o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zrbdump: standard output: File too large\n");
  }
  write_file(dir_.file("chart.svg"), "the previous chart");
  RunOptions o;
  o.cwd = dir_.path();
  o.file_size_limit = 64;
  RunResult chart =
      run_program(bin_path("zrbdump"), {"--summary", "week", "--svg", "chart.svg", "EDGES.zr1"}, o);
  EXPECT_EQ(chart.status, 1);
  EXPECT_EQ(chart.out, "");
  EXPECT_EQ(chart.err, "zrbdump: chart.svg: File too large\n");
  EXPECT_EQ(read_file(dir_.file("chart.svg")), "the previous chart");
}

// EDGES.zr1 with its first entry's date and its last's replaced.
std::string log_spanning(const std::string& log, const std::string& first,
                         const std::string& last) {
  std::string text = log;
  text.replace(text.find("D=(2020,11,30)"), 14, "D=(" + first + ")");
  text.replace(text.find("D=(2021,1,4)"), 12, "D=(" + last + ")");
  return text;
}

TEST_F(ZrbdumpExport, SummaryOfMoreThan10000PeriodsIsRefused) {
  const std::string log = read_file(dir_.file("EDGES.zr1"));
  write_file(dir_.file("HUGE.zr1"), log_spanning(log, "-32768,1,1", "32767,12,31"));
  const struct {
    std::vector<std::string> args;
    const char* span;
  } refused[] = {
      {{"--summary", "week"}, "3419505 weeks"},
      {{"--summary", "month", "--by", "bike"}, "786432 months"},
      {{"--summary", "year"}, "65536 years"},
      {{"--summary", "week", "--svg", "chart.svg"}, "3419505 weeks"},
      {{"--summary", "week", "--svg", "-"}, "3419505 weeks"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.span);
    std::vector<std::string> args = c.args;
    args.push_back("HUGE.zr1");
    RunResult r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("zrbdump: HUGE.zr1: the entries span ") + c.span +
                         ", more than the 10000 a summary or chart shows\n");
  }
  EXPECT_FALSE(file_exists(dir_.file("chart.svg")));
  // 10,000 years are the most; one more is refused.
  write_file(dir_.file("LONG.zr1"), log_spanning(log, "2000,1,1", "11999,12,31"));
  write_file(dir_.file("LONGER.zr1"), log_spanning(log, "2000,1,1", "12000,1,1"));
  RunResult longest = run({"--summary", "year", "LONG.zr1"});
  EXPECT_EQ(longest.status, 0) << longest.err;
  EXPECT_EQ(longest.err, "");
  EXPECT_EQ(longest.out.rfind("period,entries,", 0), 0u);
  // A year above 9999 has its sign (ISO 8601's expanded form).
  EXPECT_NE(longest.out.find("\r\n+11999,1,"), std::string::npos);
  EXPECT_NE(longest.out.find("\r\n9999,"), std::string::npos);
  size_t rows = 0;
  for (char ch : longest.out) rows += ch == '\n';
  EXPECT_EQ(rows, 10001u);
  RunResult longer = run({"--summary", "year", "LONGER.zr1"});
  EXPECT_EQ(longer.status, 1);
  EXPECT_EQ(longer.out, "");
  EXPECT_NE(longer.err.find("span 10001 years"), std::string::npos) << longer.err;
}

TEST_F(ZrbdumpExport, CsvSafeGuardsTextCellsAndLeavesTheRestAsItWas) {
  // A log without a text that begins as a formula: every table the same
  // bytes with and without the guard (numbers such as -1 included).
  for (const char* section : {"entries", "bikes", "trails", "types", "goals", "setup",
                              "personal", "monitor", "rating"}) {
    SCOPED_TRACE(section);
    RunResult plain = run({"--csv", section, "EDGES.zr1"});
    RunResult safe = run({"--csv", section, "--csv-safe", "EDGES.zr1"});
    EXPECT_EQ(safe.status, 0);
    EXPECT_EQ(safe.out, plain.out);
  }
  std::string log = read_file(dir_.file("EDGES.zr1"));
  const std::string bike = "n=\"Gr\x9bnn\"";
  log.replace(log.find(bike), bike.size(), "n=\"=cmd|' /C calc'!A0\"");
  const std::string trail = "n=\"Sj\x9b""en rundt\"";
  log.replace(log.find(trail), trail.size(), "n=\"-Sj\x9b""en, rundt\"");
  write_file(dir_.file("EVIL.zr1"), log);
  const struct {
    std::vector<std::string> args;
    std::string plain, guarded;  // a piece of the table without and with the guard
  } cases[] = {
      {{"--csv", "bikes"}, "\r\n1,=cmd|' /C calc'!A0,", "\r\n1,'=cmd|' /C calc'!A0,"},
      {{"--csv", "trails"}, "\r\n1,\"-Sj\xC3\xB8""en, rundt\",", "\r\n1,\"'-Sj\xC3\xB8""en, rundt\","},
      {{"--csv", "entries"}, ",1,=cmd|' /C calc'!A0,1,\"-Sj", ",1,'=cmd|' /C calc'!A0,1,\"'-Sj"},
      {{"--summary", "year", "--by", "bike"}, "\r\n2020,=cmd|' /C calc'!A0,1,",
       "\r\n2020,'=cmd|' /C calc'!A0,1,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    std::vector<std::string> args = c.args;
    args.push_back("EVIL.zr1");
    RunResult plain = run(args);
    args.insert(args.begin(), "--csv-safe");
    RunResult safe = run(args);
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(safe.status, 0);
    EXPECT_NE(plain.out.find(c.plain), std::string::npos) << plain.out;
    EXPECT_NE(safe.out.find(c.guarded), std::string::npos) << safe.out;
  }
}

TEST_F(ZrbdumpExport, MissingFileSuggestsTheNameWithAnExtension) {
  const struct {
    std::vector<std::string> present;
    const char* hint;
  } cases[] = {
      {{}, ""},
      {{"LOG.zrb"}, "; did you mean LOG.zrb?"},
      {{"LOG.zr1"}, "; did you mean LOG.zr1?"},
      {{"LOG.zrb", "LOG.zr1"}, "; did you mean LOG.zrb or LOG.zr1?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hint);
    TempDir dir;
    for (const std::string& name : c.present) write_file(dir.file(name), "");
    RunOptions o;
    o.cwd = dir.path();
    RunResult r = run_program(bin_path("zrbdump"), {"--csv", "entries", "LOG"}, o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("zrbdump: LOG: No such file or directory") + c.hint + "\n");
  }
}

// The names of a CSV header row (the first line of a table).
std::vector<std::string> header_columns(const std::string& table) {
  std::vector<std::string> names;
  const std::string header = table.substr(0, table.find('\r'));
  size_t start = 0;
  while (start <= header.size()) {
    size_t end = header.find(',', start);
    if (end == std::string::npos) end = header.size();
    names.push_back(header.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// The member names of a JSON text ("name": ...).
std::vector<std::string> json_keys(const std::string& json) {
  std::vector<std::string> keys;
  for (size_t at = json.find("\": "); at != std::string::npos; at = json.find("\": ", at + 1)) {
    const size_t open = json.rfind('"', at - 1);
    keys.push_back(json.substr(open + 1, at - open - 1));
  }
  return keys;
}

TEST_F(ZrbdumpExport, HelpAndManualNameEveryColumnAndField) {
  RunResult version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.out, "zrbdump (RI2VOD) 1.06a\nbinary database revision 2\n");
  RunResult help = run({"-h"});
  EXPECT_EQ(help.status, 0);
  const std::string manual = read_file(src_path("man/zrbdump.1"));
  std::vector<std::string> names;
  for (const char* section : {"entries", "bikes", "trails", "types", "goals", "setup",
                              "personal", "monitor", "calendar"}) {
    for (const std::string& c : header_columns(run({"--csv", section, "EDGES.zr1"}).out)) {
      names.push_back(c);
    }
  }
  for (const std::string& c : header_columns(run({"--summary", "week", "EDGES.zr1"}).out)) {
    names.push_back(c);
  }
  for (const std::string& k : json_keys(run({"EDGES.zr1"}).out)) names.push_back(k);
  ASSERT_GT(names.size(), 100u);
  for (const std::string& name : names) {
    EXPECT_NE(help.out.find(name), std::string::npos) << "--help lacks " << name;
    EXPECT_NE(manual.find(name), std::string::npos) << "the manual lacks " << name;
  }
}

TEST_F(ZrbdumpExport, EndlessOrOversizedInputIsRefusedWithoutReadingItAll) {
  // A header of another revision stops the read at once.
  RunResult zero = run({"/dev/zero"});
  EXPECT_EQ(zero.status, 1);
  EXPECT_NE(zero.err.find("revision 0, expected 2"), std::string::npos) << zero.err;
  RunResult piped = shell("exec \"$ZRBDUMP\" --csv entries - < /dev/zero");
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.out, "");
  // A sparse file beyond the largest database is refused from its size.
  const std::string big = dir_.file("BIG.zrb");
  write_file(big, std::string("\x02\x00", 2));
  if (truncate(big.c_str(), 80LL << 30) == 0) {
    RunResult r = run({"--csv", "entries", "BIG.zrb"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("larger than the largest binary database"), std::string::npos) << r.err;
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST_F(ZrbdumpExport, MemoryRunningOutEndsWithAMessageAndStatus1) {
  // The sanitizers reserve more address space than the limit allows.
  if (kSanitized) GTEST_SKIP() << "an address-space limit does not suit the sanitizer build";
  // A valid header and then endless bytes on a pipe, under 256 MiB.
  RunResult r = shell(
      "ulimit -v 262144; { printf '\\002\\000'; cat /dev/zero; } | "
      "\"$ZRBDUMP\" --summary week -; echo \"status $?\" >&2");
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("zrbdump: out of memory\nstatus 1\n"), std::string::npos) << r.err;
}

// A run of zrbdump under an address-space limit of kib KiB.
RunResult run_limited(const std::string& dir, long kib, const std::string& args) {
  RunOptions o;
  o.cwd = dir;
  o.env = {{"ZRBDUMP", bin_path("zrbdump")}, {"KVDIR", dir}};
  return run_program("/bin/sh",
                     {"-c", "ulimit -v " + std::to_string(kib) + " && exec \"$ZRBDUMP\" " + args},
                     o);
}

TEST_F(ZrbdumpExport, AHealthyLogUnderAnyMemoryLimitIsNeverReportedDamaged) {
  if (kSanitized) GTEST_SKIP() << "an address-space limit does not suit the sanitizer build";
  write_file(dir_.file("MYLOG.zr1"), read_file(src_path("sample/MYLOG.zr1")));
  // From the least address space the program starts in to the least it
  // finishes in, and a little more: in between, memory runs out somewhere
  // on the way, in the loader, the conversion, the decoding or the output.
  long low = 1024;
  while (low < (1L << 20) && run_limited(dir_.path(), low, "--version").status != 0) low += 64;
  ASSERT_LT(low, 1L << 20) << "zrbdump does not start under any limit";
  for (const char* mode : {"--csv entries", "--summary week --by bike", ""}) {
    SCOPED_TRACE(mode);
    const std::string args = std::string(mode) + " MYLOG.zr1";
    const RunResult full = run_limited(dir_.path(), 1L << 22, args);
    ASSERT_EQ(full.status, 0) << full.err;
    long high = low;
    while (high < (1L << 20) && run_limited(dir_.path(), high, args).status != 0) high += 512;
    const long step = std::max(16L, (high + 2048 - low) / 60);
    int failed = 0;
    for (long kib = low; kib <= high + 2048; kib += step) {
      SCOPED_TRACE(kib);
      const RunResult r = run_limited(dir_.path(), kib, args);
      EXPECT_EQ(r.err.find("offset "), std::string::npos) << r.err;
      if (r.status == 0) {
        EXPECT_EQ(r.out, full.out);
        EXPECT_EQ(r.err, "");
        continue;
      }
      ++failed;
      EXPECT_EQ(r.out, "");
      // The dump's own message, or the loader's stop for want of memory as
      // the converter's (its message and exit lines, or silently with 2
      // where it has no memory for the message).
      const bool own = r.status == 1 && r.err == "zrbdump: out of memory\n";
      const bool loader = (r.status == 1 && r.err.find("Out of memory") != std::string::npos) ||
                          (r.status == 2 && r.err.empty());
      EXPECT_TRUE(own || loader) << r.status << " " << r.err;
    }
    EXPECT_GT(failed, 0) << "no limit made memory run out";
  }
}

// The number of allocations of a run of the fault build, as it reports them.
int allocations_of(const std::string& report) {
  const std::string text = read_file(report);
  return std::atoi(text.c_str() + text.find("allocations ") + 12);
}

TEST_F(ZrbdumpExport, EveryAllocationThatFailsEndsWithStatus1AndNoOutput) {
  convert();
  const std::vector<std::vector<std::string>> commands = {
      {"--csv", "entries", "EDGES.zrb"},
      {"--summary", "week", "--by", "bike", "EDGES.zrb"},
      {"--summary", "month", "--svg", "-", "EDGES.zrb"},
      {"--csv", "entries", "EDGES.zr1"},
      // A filtered comma-decimal table, and the calendar notes of a log.
      {"--summary", "week", "--by", "bike", "--bike", "1", "--from", "2020-12-01",
       "--decimal-comma", "--bom", "EDGES.zrb"},
      {"--csv", "calendar", "EDGES.zr1"},
  };
  for (const auto& args : commands) {
    const std::string what = args[0] + " " + args[1] + " " + args.back();
    SCOPED_TRACE(what);
    RunOptions o;
    o.cwd = dir_.path();
    o.env = {{"RI2VOD_FAULT_REPORT", dir_.file("report")}};
    RunResult clean = run_program(bin_path("zrbdump_faults"), args, o);
    ASSERT_EQ(clean.status, 0) << clean.err;
    const int count = allocations_of(dir_.file("report"));
    ASSERT_GT(count, 10);
    const bool text_log = args.back() == "EDGES.zr1";
    for (const char* mode : {"once", "from"}) {
      for (int k = 1; k <= count; ++k) {
        SCOPED_TRACE(std::string(mode) + " " + std::to_string(k));
        RunOptions f = o;
        f.env.push_back({"RI2VOD_FAIL_ALLOC", std::to_string(k)});
        f.env.push_back({"RI2VOD_FAIL_ALLOC_MODE", mode});
        RunResult r = run_program(bin_path("zrbdump_faults"), args, f);
        EXPECT_EQ(r.out, "");
        if (!text_log) {
          EXPECT_EQ(r.status, 1);
          EXPECT_EQ(r.err, "zrbdump: out of memory\n");
          continue;
        }
        // The text loader stops as the converter does: message 300 with its
        // exit lines, or silently where it has no memory for a message (1
        // for the setup record, 2 for the catalogue's index).
        EXPECT_TRUE(r.status == 1 || (r.status == 2 && r.err.empty())) << r.status << r.err;
        EXPECT_TRUE(r.err.empty() || r.err.find("out of memory") != std::string::npos ||
                    r.err.find("Out of memory") != std::string::npos)
            << r.err;
      }
    }
  }
}

}  // namespace
