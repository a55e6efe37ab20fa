// End-to-end runs of the converter in a fresh directory: its lines, status
// and the bytes it writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run_program.h"

namespace {

const char kEmptyDatabase[] =
    "01-jan-2026 10:00:00 am rev=3\r\n"
    "0 - 0 : 0 0 0 0 0 a1f\r\n"
    "0 0 0 0 0\r\n"
    "1 1 1 1 0 0 0\r\n"
    "0 0 0 0 0 0\r\n";

// The binary form of a database with default setup and no records:
// header | setup | personal | monitor | entries | bikes | trails | types | rating | goals.
const char kEmptyBinary[] =
    "02 00 | 01 c7 00 00 00 01 01 01 01 | 00 | 00 | 00 00 | 00 00 | 00 00 | 00 00 | 00 | 00 00";

// A bike record with the unknown key Q: a fatal stop at line 7.
const char kUnknownKey[] =
    "01-jan-2026 10:00:00 am rev=3\r\n"
    "0 - 0 : 0 0 0 0 0 a1f\r\n"
    "1 0 0 0 0\r\n"
    "1 1 1 1 0 0 0\r\n"
    "0 0 0 0 0 0\r\n"
    "{I=1, n=\"B\", Q=1}\r\n";

class Converter : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir.file("kv.err"), read_file(catalogue_path()));
  }
  RunResult convert(const std::vector<std::string>& args, RunOptions o = {}) {
    if (o.cwd.empty()) o.cwd = dir.path();
    o.env.push_back({"KVDIR", dir.path()});
    return run_program(bin_path("ri2vod"), args, o);
  }
  TempDir dir;
};

TEST_F(Converter, WrongArgumentCountPrintsOnlyTheUsageLine) {
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"a", "b"}}) {
    RunResult r = convert(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Usage: ri2vod database-name\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(Converter, HelpAndVersionGoToTheStandardOutput) {
  struct Case {
    std::vector<std::string> args;
    std::string starts;
  };
  const Case cases[] = {
      {{"--help"}, "Usage: ri2vod database-name\n"},
      {{"-h"}, "Usage: ri2vod database-name\n"},
      {{"EMPTY", "--help"}, "Usage: ri2vod database-name\n"},  // anywhere before --
      {{"--version"}, "ri2vod (RI2VOD) 1.06a\nbinary database revision 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    RunResult r = convert(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.substr(0, c.starts.size()), c.starts) << r.out;
  }
  RunResult help = convert({"--help"});
  for (const char* part : {"KVDIR", "--quiet", "kv.err", "255"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
}

TEST_F(Converter, NamesThatLookLikeOptionsGoAfterTheDoubleDash) {
  RunResult unknown = convert({"-x"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("unknown option '-x'"), std::string::npos) << unknown.err;
  EXPECT_EQ(unknown.out, "");
  write_file(dir.file("--help.zr1"), kEmptyDatabase);
  RunResult named = convert({"--", "--help"});
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_TRUE(file_exists(dir.file("--help.zrb")));
}

// zr1save takes its options as the converter does: an unknown one ends the
// run with status 1 before the log is touched (its wrong argument counts are
// tested beside its writer).
TEST_F(Converter, Zr1saveUnknownOptionEndsWithStatus1) {
  write_file(dir.file("EMPTY.zr1"), kEmptyDatabase);
  RunOptions o;
  o.cwd = dir.path();
  o.env = {{"KVDIR", dir.path()}};
  RunResult r = run_program(bin_path("zr1save"), {"-x", "EMPTY"}, o);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "zr1save: unknown option '-x' (a name that starts with '-' goes after --)\n"
            "Try 'zr1save --help' for more information.\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(dir.file("EMPTY.zr1")), kEmptyDatabase);
  RunResult help = run_program(bin_path("zr1save"), {"--help"}, o);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Exit status: 0 saved; 1 wrong arguments"), std::string::npos)
      << help.out;
}

// A bare name missing from the home directory is read from the current one.
TEST_F(Converter, LogInTheCurrentDirectoryIsFound) {
  mkdir(dir.file("home").c_str(), 0755);
  write_file(dir.file("mylog.zr1"), kEmptyDatabase);
  RunOptions o;
  o.cwd = dir.path();
  o.env = {{"KVDIR", dir.file("home")}};
  RunResult r = run_program(bin_path("ri2vod"), {"mylog"}, o);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("mylog.zrb")).size(), 24u);
  RunResult missing = run_program(bin_path("ri2vod"), {"other"}, o);
  EXPECT_EQ(missing.status, 3);
  EXPECT_NE(missing.err.find(dir.file("home") + "/other.zr1 or ./other.zr1"), std::string::npos)
      << missing.err;
  // zr1save finds it the same way and saves it back where it was found.
  RunResult saved = run_program(bin_path("zr1save"), {"mylog"}, o);
  ASSERT_EQ(saved.status, 0) << saved.err;
  EXPECT_NE(read_file(dir.file("mylog.zr1")).find("rev=4\r\n"), std::string::npos);
  EXPECT_FALSE(file_exists(dir.file("home/mylog.zr1")));
}

// Lines of a quiet run on stderr, each checked to begin with prefix.
std::vector<std::string> prefixed_lines(const std::string& err, const std::string& prefix) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < err.size()) {
    size_t end = err.find('\n', start);
    EXPECT_NE(end, std::string::npos) << "a last line without its line end: " << err;
    if (end == std::string::npos) end = err.size();
    const std::string line = err.substr(start, end - start);
    EXPECT_EQ(line.substr(0, prefix.size()), prefix) << line;
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

TEST_F(Converter, QuietRunsPrintOnlyProblemsEachNamingTheLog) {
  write_file(dir.file("good.zr1"), kEmptyDatabase);
  RunResult good = convert({"-q", "good"});
  EXPECT_EQ(good.status, 0);
  EXPECT_EQ(good.err, "");
  EXPECT_EQ(good.out, "");
  EXPECT_EQ(read_file(dir.file("good.zrb")).size(), 24u);

  write_file(dir.file("bad.zr1"), kUnknownKey);
  RunResult bad = convert({"--quiet", "bad"});
  EXPECT_EQ(bad.status, 1);
  const std::vector<std::string> lines = prefixed_lines(bad.err, "bad.zr1: ");
  ASSERT_EQ(lines.size(), 1u) << bad.err;
  EXPECT_NE(lines[0].find("Line 6"), std::string::npos) << lines[0];
  // The exit lines as designed, named like the rest so that parallel runs can be told apart.
  EXPECT_EQ(bad.out, "bad.zr1: Exit KV 1.06a [1]...\nbad.zr1: Stopped; no file was changed.\n");

  RunResult missing = convert({"-q", "gone"});
  EXPECT_EQ(missing.status, 3);
  EXPECT_EQ(prefixed_lines(missing.err, "gone.zr1: ").size(), 1u) << missing.err;
}

// What a shell's completion gives, "mylog.zr1", names mylog.zr1 unless a
// mylog.zr1.zr1 exists; the quiet prefix and the check follow the name taken.
TEST_F(Converter, NameEndingInZr1IsTakenWithoutItWhenNoSuchLogExists) {
  write_file(dir.file("mylog.zr1"), kEmptyDatabase);
  RunResult r = convert({"-q", "mylog.zr1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("mylog.zrb")).size(), 24u);
  EXPECT_FALSE(file_exists(dir.file("mylog.zr1.zrb")));
  EXPECT_EQ(convert({"--check", "mylog.zr1"}).status, 0);

  write_file(dir.file("bad.zr1"), kUnknownKey);
  RunResult bad = convert({"-q", "bad.zr1"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(prefixed_lines(bad.err, "bad.zr1: ").size(), 1u) << bad.err;

  // A log really named with the ending is taken as it stands.
  write_file(dir.file("odd.zr1.zr1"), kEmptyDatabase);
  ASSERT_EQ(convert({"odd.zr1"}).status, 0);
  EXPECT_TRUE(file_exists(dir.file("odd.zr1.zrb")));
  EXPECT_FALSE(file_exists(dir.file("odd.zrb")));

  // Neither there: the report names the log without the ending.
  RunResult missing = convert({"gone.zr1"});
  EXPECT_EQ(missing.status, 3);
  EXPECT_NE(missing.err.find("/gone.zr1 or ./gone.zr1"), std::string::npos) << missing.err;
}

// A save in canonical form keeps records only: it says how many lines it did
// not keep and where they are, and says nothing when it kept everything.
TEST_F(Converter, Zr1saveSaysWhatItDidNotKeep) {
  const std::string log = std::string(kEmptyDatabase) +
                          "# my own note\r\n"
                          "#\r\n# Bike data\r\n#\r\n"
                          "{I=1, n=\"B\"} ridden daily\r\n";
  // Option bit 0x04 (a1f) keeps the previous log as NAME.bak.
  std::string counted = log;
  counted.replace(counted.find("0 0 0 0 0\r\n1 1"), 9, "1 0 0 0 0");
  write_file(dir.file("notes.zr1"), counted);
  RunOptions o;
  o.cwd = dir.path();
  o.env = {{"KVDIR", dir.path()}};
  RunResult first = run_program(bin_path("zr1save"), {"notes.zr1"}, o);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.err.find("zr1save: 2 lines outside the records (comments and the like) not "
                           "kept; they are in " + dir.file("notes.bak") + "\n"),
            std::string::npos)
      << first.err;
  EXPECT_EQ(read_file(dir.file("notes.bak")), counted);
  RunResult again = run_program(bin_path("zr1save"), {"notes"}, o);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err.find("not kept"), std::string::npos) << again.err;
}

TEST_F(Converter, EmptyDatabaseGivesTheTwentyFourBytes) {
  write_file(dir.file("EMPTY.zr1"), kEmptyDatabase);
  RunResult r = convert({"EMPTY"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(to_hex(read_file(dir.file("EMPTY.zrb"))), to_hex(from_hex(kEmptyBinary)));
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
            "RI2VOD converter program version 1.06a, revision 2\n");
  EXPECT_NE(r.err.find("Reading database file... Done.\n"
                       "Writing setup data.\n"
                       "Writing training entries.\n"
                       "Writing bikes.\n"
                       "Writing trails.\n"
                       "Writing training types.\n"
                       "Writing goals.\n"),
            std::string::npos)
      << r.err;
  // A longer previous file holds the new content only.
  write_file(dir.file("EMPTY.zrb"), std::string(1000, 'x'));
  ASSERT_EQ(convert({"EMPTY"}).status, 0);
  EXPECT_EQ(read_file(dir.file("EMPTY.zrb")).size(), 24u);
}

TEST_F(Converter, ReadErrorLeavesTheBinaryFileAlone) {
  write_file(dir.file("BAD.zr1"), "no header here\r\n");
  write_file(dir.file("BAD.zrb"), "previous");
  RunResult r = convert({"BAD"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find(" Error during read.\n"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(dir.file("BAD.zrb")), "previous");
  RunResult missing = convert({"NOSUCH"});
  EXPECT_NE(missing.status, 0);
  EXPECT_FALSE(file_exists(dir.file("NOSUCH.zrb")));
}

TEST_F(Converter, ReadOnlyBinaryFileCannotBeOpened) {
  if (geteuid() == 0) {
    // root may write a read-only file; a directory in its place refuses everyone.
    mkdir(dir.file("RO.zrb").c_str(), 0755);
  } else {
    write_file(dir.file("RO.zrb"), "previous");
    chmod(dir.file("RO.zrb").c_str(), 0444);
  }
  write_file(dir.file("RO.zr1"), kEmptyDatabase);
  RunResult r = convert({"RO"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ri2vod: error opening RO.zrb for writing\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(Converter, FullDiskIsReportedAndThePreviousFileSurvives) {
  write_file(dir.file("FULL.zr1"), kEmptyDatabase);
  write_file(dir.file("FULL.zrb"), "previous");
  RunOptions o;
  o.file_size_limit = 10;  // the 24 bytes do not fit
  o.ignore_sigxfsz = true;
  RunResult r = convert({"FULL"}, o);
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("ri2vod: error writing FULL.zrb: File too large\n"), std::string::npos)
      << r.err;
  EXPECT_EQ(read_file(dir.file("FULL.zrb")), "previous");
  // No temporary file is left behind.
  RunResult ls = run_program("/bin/ls", {"-A", dir.path()});
  EXPECT_EQ(ls.out.find(".FULL"), std::string::npos) << ls.out;
}

TEST_F(Converter, NameWithSlashIsAPathForBothFiles) {
  mkdir(dir.file("logs").c_str(), 0755);
  write_file(dir.file("logs/MYLOG.zr1"), kEmptyDatabase);
  RunResult r = convert({dir.file("logs/MYLOG")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(file_exists(dir.file("logs/MYLOG.zrb")));
}

TEST_F(Converter, LongNamesWork) {
  std::string name(60, 'N');
  write_file(dir.file(name + ".zr1"), kEmptyDatabase);
  RunResult r = convert({name});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file(name + ".zrb")).size(), 24u);
}

// --check prints the findings alone, writes nothing and says by its status
// whether it found anything.
TEST_F(Converter, CheckPrintsOnlyTheFindingsAndWritesNothing) {
  std::string broken = kEmptyDatabase;  // with one calendar note announced
  broken.replace(broken.rfind("0 0 0 0 0 0"), 11, "0 0 0 1 0 0");
  write_file(dir.file("BROKEN.zr1"), broken + "{D=(1994,2,30), X=0, d=\"Fri\"}\r\n");
  write_file(dir.file("BROKEN.zrb"), "previous");
  RunResult r = convert({"--check", "BROKEN"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "BROKEN.zr1:6:2: Z208: D=(1994,2,30): there is no day 30 in February 1994; "
                   "expected (year,month,day)\n"
                   "    6 | {D=(1994,2,30), X=0, d=\"Fri\"}\n"
                   "      |  ^~~~~~~~~~~~~\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(dir.file("BROKEN.zrb")), "previous");
  // Quiet changes nothing: each finding names its file already.
  RunResult quiet = convert({"-q", "--check", "BROKEN"});
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.err, r.err);
  // --brief: one line a finding.
  RunResult brief = convert({"--check", "--brief", "BROKEN"});
  EXPECT_EQ(brief.status, 1);
  EXPECT_EQ(brief.err, "BROKEN.zr1:6: D=(1994,2,30): there is no day 30 in February 1994; expected "
                       "(year,month,day)\n");

  write_file(dir.file("EMPTY.zr1"), kEmptyDatabase);
  RunResult clean = convert({"--check", "EMPTY"});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.err, "");
  EXPECT_FALSE(file_exists(dir.file("EMPTY.zrb")));
}

TEST_F(Converter, CheckCommandLineAndMissingFileEndAsAConversionDoes) {
  for (const auto& args : {std::vector<std::string>{"--check"},
                           std::vector<std::string>{"--check", "a", "b"}}) {
    RunResult r = convert(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Usage: ri2vod database-name\n");
  }
  RunResult missing = convert({"--check", "NOSUCH"});
  EXPECT_EQ(missing.status, 3);
  EXPECT_NE(missing.err.find("NOSUCH.zr1"), std::string::npos) << missing.err;
  std::remove(dir.file("kv.err").c_str());
  write_file(dir.file("EMPTY.zr1"), kEmptyDatabase);
  EXPECT_EQ(convert({"--check", "EMPTY"}).status, 0);  // no message needed: no catalogue either
  EXPECT_EQ(convert({"--check", "NOSUCH"}).status, 2);  // the catalogue was needed
}

// The checks across records run only when asked, by name or all together;
// their findings take their place among the others, in the order of lines.
TEST_F(Converter, ChecksAcrossRecordsRunWhenAskedAmongTheOtherFindings) {
  std::string log = read_file(src_path("sample/MYLOG.zr1"));
  // Entry 1 ridden in a minute (a speed no bicycle rides), entry 2 given a
  // date the reader refuses.
  log.replace(log.find("t=  5400"), 8, "t=    60");
  log.replace(log.find("D=(1994,4,9)"), 12, "D=(1994,4,31)");
  write_file(dir.file("LOG.zr1"), log);
  EXPECT_EQ(convert({"--check", "--brief", "LOG"}).err.find("ZX03"), std::string::npos);
  for (const std::vector<std::string>& ask :
       {std::vector<std::string>{"--check-all"}, {"--checks=speed"}, {"--checks", "zx03,goal-period"}}) {
    std::vector<std::string> args = {"--check"};
    args.insert(args.end(), ask.begin(), ask.end());
    args.push_back("LOG");
    RunResult r = convert(args);
    EXPECT_EQ(r.status, 1);
    const size_t speed = r.err.find(":70:36: ZX03: an average of 2730.0 km/h (45.50 km in 60 s)");
    const size_t day = r.err.find(": Z208: D=(1994,4,31)");
    ASSERT_NE(speed, std::string::npos) << r.err;
    ASSERT_NE(day, std::string::npos) << r.err;
    EXPECT_LT(speed, day) << "entry 1 comes before entry 2";
  }
  RunResult unknown = convert({"--check", "--checks=sped", "LOG"});
  EXPECT_EQ(unknown.status, 1);  // a usage error
  EXPECT_EQ(unknown.err, "ri2vod: --checks: no check is named sped\n");
  RunResult alone = convert({"--check-all", "LOG"});
  EXPECT_EQ(alone.status, 1);
  EXPECT_NE(alone.err.find("--check-all go with --check"), std::string::npos) << alone.err;
}

}  // namespace
