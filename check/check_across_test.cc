// Tests of the checks across records: a small clean log, broken by hand one
// way per case, the finding each break gives (line, columns, code), the
// comment that keeps it quiet, and near cases that must stay clean.
#include "check/check_across.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/gen_zr1.h"
#include "tests/support/run_program.h"
#include "textdb/record_spans.h"

namespace {

// Entries on lines 9-10 (001), 12-13 (002), 15-16 (003), 18-20 (004),
// 21-22 (005); goals on lines 27 and 28. Bike 1 rides 001 and 004, bike 2
// rides 002, 003 and 005; 003 has a correction factor, which neither its
// odometer nor its distance takes.
const char kLog[] =
    "01-jan-1994 10:00:00 am rev=1\n"
    "0 - 0 : 0 0 0 0 0 a1f\n"
    "0 0 0 5 2\n"
    "0 0 0 6 0 0 0\n"
    "0 0 0 0 0 0\n"
    "#\n"
    "# Training entry data\n"
    "#\n"
    "{I=001, D=(1994,4,2), R=(1,3,1,2), t=  5400, o=(1020.5,1066.0), l=  45.50\n"
    "h=(   128,   142,   168), T=(  8.0, 12.5), A=  210.0}\n"
    "#\n"
    "{I=002, D=(1994,4,9), R=(2,2,2,4), t=  3600, o=(2310.0,2342.4), l=  32.40\n"
    "T=( 11.0, 14.0), A=  150.0}\n"
    "#\n"
    "{I=003, D=(1994,4,16), R=(2,1,1,3), t=  9000, o=(2342.4,2430.9), l=  88.50\n"
    "h=(   118,   139,   171), c=9.800000e-001, T=(  9.5, 16.0), A=  640.0}\n"
    "#\n"
    "{I=004, D=(1994,4,23), R=(1,3,3,1), t=  3000, o=(1066.0,1087.5), l=  21.50\n"
    "T=( 14.0, 15.5), A=   95.0\n"
    "d={Rolig i skogen, o=(1,2) \\} h=(3,2,1)}}\n"
    "{I=005, D=(1994,5,1), R=(2,2,1,3), t=  4200, o=(2430.9,2465.3), l=  34.40\n"
    "T=( 10.0, 13.0), A=  180.0}\n"
    "#\n"
    "#\n"
    "# Goal data\n"
    "#\n"
    "{T=1, n=\"Juni km\", l=  800.0, r=(2), D=(1994,6,1,1994,6,30)}\n"
    "{T=3, n=\"Vaar\", l= 1200.0, r=(1,2), P=(1994,14,1994,22)}\n";

using Edits = std::vector<std::pair<std::string, std::string>>;

// Applies the edits in order, each to the first occurrence of its text in the log as the earlier
// edits left it, so a text to be replaced must be unique or come first. A text that is not found
// fails the test through EXPECT_NE and is skipped; otherwise a stale edit could leave the log
// unbroken and pass as a near case.
std::string edited(const Edits& edits, const std::string& base = kLog) {
  std::string log = base;
  for (const auto& [from, to] : edits) {
    const size_t at = log.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) log.replace(at, from.size(), to);
  }
  return log;
}

// Puts '\r' before each '\n' and nowhere else. Columns within a line stay as they were, so one set
// of expected positions serves both line endings.
std::string with_crlf(const std::string& log) {
  std::string out;
  for (char c : log) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The log with line (from 1) preceded by a line of its own.
std::string with_line_before(const std::string& log, int line, const std::string& text) {
  size_t at = 0;
  // Passes line - 1 line ends to reach the start of the wanted line. That line must exist: past
  // the last '\n', find gives npos, and npos + 1 wraps to 0. The inserted text has to bring its
  // own '\n'.
  for (int n = 1; n < line; ++n) at = log.find('\n', at) + 1;
  return log.substr(0, at) + text + log.substr(at);
}

// Limits a case to its own check, as one edit can trip others too. Moving entry 003 to 1993 also
// breaks bike 2's odometer chain: 002 would then follow a ride that ended at 2430.9 but starts at
// 2310.0.
AcrossSet only(AcrossCheck c) { return across_bit(c); }
// The table is indexed by the check's value, which holds because row n describes the check of
// value n.
const char* name_of(AcrossCheck c) { return ACROSS_CHECKS[static_cast<int>(c)].name; }
const char* code_of(AcrossCheck c) { return ACROSS_CHECKS[static_cast<int>(c)].code; }

// The log has to be clean under all checks, or the cases below could not put a finding down to
// their edit. Entry 003 also guards the span check: 2430.9 - 2342.4 is 88.5 km, as logged, while
// the corrected 88.5 * 0.98 = 86.73 km would be far outside the 0.15 km allowed.
TEST(CheckAcross, CleanLogHasNoFindings) {
  EXPECT_TRUE(check_across(kLog, ACROSS_ALL).empty());
  EXPECT_TRUE(check_across(with_crlf(kLog), ACROSS_ALL).empty());
}

struct Case {
  const char* name;
  AcrossCheck check;
  Edits edits;
  // The finding: 0 for a near case that must give none.
  int line;
  int column;
  // One past the value's last byte, with the comma after it left out: o=(1070.0,1091.5) is 17
  // bytes long, so it runs from 47 to 64.
  int endColumn;
  int recordLine;  // where the record with the finding opens
};

// Near cases sit close to each bound. For speed, 88.5 km * 0.98 = 86.73 km takes 3902.85 s at 80
// km/h, so 3902 s is reported and 3903 s is not. For the span, 21.4 km against 21.50 is within
// 0.15 km and 21.3 is not. Weeks compare as year * 64 + week, so 1995 week 14 (127694) comes after
// 1994 week 22 (127638).
const std::vector<Case>& cases() {
  // The duplicate cases add a sixth entry and so must raise the header's entry count from 5 to 6.
  // The walk takes as many records as the header announces; with 5, entry 005 would be read as the
  // first goal.
  static const std::vector<Case> table = {
      // Odometers, bike by bike in date order.
      {"odometer jumps on the same bike", AcrossCheck::ODOMETER,
       {{"o=(1066.0,1087.5)", "o=(1070.0,1091.5)"}}, 18, 47, 64, 18},
      {"odometer of another bike's ride", AcrossCheck::ODOMETER,
       {{"R=(1,3,3,1), t=  3000, o=(1066.0,1087.5)", "R=(3,3,3,1), t=  3000, o=(1070.0,1091.5)"}}, 0, 0, 0,
       0},
      {"ride without an odometer keeps the chain", AcrossCheck::ODOMETER,
       {{"o=(2342.4,2430.9)", "o=(   0.0,   0.0)"}, {"o=(2430.9,2465.3)", "o=(2342.4,2376.8)"}}, 0, 0, 0, 0},
      {"chain follows dates, not the file", AcrossCheck::ODOMETER,
       {{"D=(1994,5,1), R=(2,2,1,3), t=  4200, o=(2430.9,2465.3)",
         "D=(1994,4,12), R=(2,2,1,3), t=  4200, o=(2342.4,2376.8)"},
        {"o=(2342.4,2430.9)", "o=(2376.8,2465.3)"}},
       0, 0, 0, 0},
      // Odometer span against the logged distance.
      {"span of 1 km on a 21.5 km ride", AcrossCheck::SPAN, {{"o=(1066.0,1087.5)", "o=(1066.0,1067.0)"}}, 18, 66,
       75, 18},
      {"span a tenth short of the distance", AcrossCheck::SPAN, {{"o=(1066.0,1087.5)", "o=(1066.0,1087.4)"}}, 0, 0,
       0, 0},
      {"span two tenths short of the distance", AcrossCheck::SPAN,
       {{"o=(1066.0,1087.5)", "o=(1066.0,1087.3)"}}, 18, 66, 75, 18},
      // Average speed: distance times its correction over the time.
      {"a minute for 88.5 km", AcrossCheck::SPEED, {{"t=  9000", "t=    60"}}, 15, 37, 45, 15},
      {"a second under the bound", AcrossCheck::SPEED, {{"t=  9000", "t=  3902"}}, 15, 37, 45, 15},
      {"at the bound with the correction", AcrossCheck::SPEED, {{"t=  9000", "t=  3903"}}, 0, 0, 0, 0},
      {"no time logged", AcrossCheck::SPEED, {{"t=  9000", "t=     0"}}, 0, 0, 0, 0},
      // Heart rates.
      {"heart rates in reverse", AcrossCheck::HEART,
       {{"h=(   128,   142,   168)", "h=(   171,   139,   118)"}}, 10, 1, 25, 9},
      {"highest below the average", AcrossCheck::HEART,
       {{"h=(   118,   139,   171)", "h=(   118,   139,   131)"}}, 16, 1, 25, 15},
      {"equal rates", AcrossCheck::HEART, {{"h=(   128,   142,   168)", "h=(   142,   142,   168)"}}, 0, 0, 0, 0},
      {"highest not logged", AcrossCheck::HEART, {{"h=(   128,   142,   168)", "h=(   128,   142,     0)"}}, 0,
       0, 0, 0},
      {"no average: rates not kept", AcrossCheck::HEART,
       {{"h=(   128,   142,   168)", "h=(   171,     0,   118)"}}, 0, 0, 0, 0},
      // The same ride twice: date, bike, distance and time.
      {"ride logged twice", AcrossCheck::DUPLICATE,
       {{"0 0 0 5 2", "0 0 0 6 2"},
        {"#\n{I=003", "#\n{I=006, D=(1994,4,9), R=(2,2,2,4), t=  3600, l=  32.40}\n#\n{I=003"}},
       15, 9, 21, 15},
      {"a second longer", AcrossCheck::DUPLICATE,
       {{"0 0 0 5 2", "0 0 0 6 2"},
        {"#\n{I=003", "#\n{I=006, D=(1994,4,9), R=(2,2,2,4), t=  3601, l=  32.40}\n#\n{I=003"}},
       0, 0, 0, 0},
      {"on another bike", AcrossCheck::DUPLICATE,
       {{"0 0 0 5 2", "0 0 0 6 2"},
        {"#\n{I=003", "#\n{I=006, D=(1994,4,9), R=(1,2,2,4), t=  3600, l=  32.40}\n#\n{I=003"}},
       0, 0, 0, 0},
      // File order against dates.
      {"entry moved a year back", AcrossCheck::ORDER, {{"D=(1994,4,16)", "D=(1993,4,16)"}}, 15, 9, 22, 15},
      {"same date as the entry above", AcrossCheck::ORDER, {{"D=(1994,4,16)", "D=(1994,4,9)"}}, 0, 0, 0, 0},
      // Goal periods.
      {"dates in reverse", AcrossCheck::GOAL, {{"D=(1994,6,1,1994,6,30)", "D=(1994,6,30,1994,6,1)"}}, 27, 38, 60,
       27},
      {"one day", AcrossCheck::GOAL, {{"D=(1994,6,1,1994,6,30)", "D=(1994,6,30,1994,6,30)"}}, 0, 0, 0, 0},
      {"weeks in reverse", AcrossCheck::GOAL, {{"P=(1994,14,1994,22)", "P=(1994,22,1994,14)"}}, 28, 37, 56, 28},
      {"later week number in an earlier year", AcrossCheck::GOAL,
       {{"P=(1994,14,1994,22)", "P=(1994,22,1995,14)"}}, 0, 0, 0, 0},
  };
  return table;
}

TEST(CheckAcross, EachCheckFindsItsFaultAtTheValue) {
  for (const Case& c : cases()) {
    for (bool crlf : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (crlf ? " (CR LF)" : ""));
      const std::string lf = edited(c.edits);
      const std::string log = crlf ? with_crlf(lf) : lf;
      const std::vector<CheckDiagnostic> found = check_across(log, only(c.check));
      if (c.line == 0) {
        // The streamed message is evaluated only when the expectation fails, that is when found
        // has an element, so front() is not called on an empty vector.
        EXPECT_TRUE(found.empty()) << found.front().message;
        continue;
      }
      // ASSERT leaves the test at once, so found[0] is read only when it exists; the cases after a
      // failing one are then not run.
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0].line, c.line);
      EXPECT_EQ(found[0].column, c.column);
      EXPECT_EQ(found[0].endColumn, c.endColumn);
      EXPECT_EQ(found[0].code, code_of(c.check));
      EXPECT_EQ(found[0].severity, CheckSeverity::WARNING);
      // The texts are only required to be present, so their wording can change without touching
      // the table.
      EXPECT_FALSE(found[0].message.empty());
      EXPECT_FALSE(found[0].expected.empty());
    }
  }
}

TEST(CheckAcross, QuietCommentBeforeTheRecordKeepsItsFindingQuiet) {
  for (const Case& c : cases()) {
    // A near case gives no finding, so there is nothing to quiet.
    if (c.line == 0) continue;
    SCOPED_TRACE(c.name);
    const std::string log = edited(c.edits);
    // A check other than the case's own: quieting it must leave the finding in place, and listing
    // it first must not hide the name after it.
    const std::string other = c.check == AcrossCheck::SPEED ? "date-order" : "speed";
    // The quieting lines cover a name, a code with no blanks around "quiet:" and free words behind
    // it, and a list. quiet_in looks up each word up to the line's end and passes over those that
    // name no check, so a remark must not itself contain a check's name unless that check is
    // meant. The last line lacks "quiet:" and so counts as a plain comment.
    const struct {
      std::string line;
      bool quiet;
    } comments[] = {
        {std::string("# quiet: ") + name_of(c.check) + "\n", true},
        {std::string("#quiet:") + code_of(c.check) + " new computer fitted\n", true},
        {"# quiet: " + other + ", " + name_of(c.check) + "\n", true},
        {"# quiet: " + other + "\n", false},
        {std::string("# ") + name_of(c.check) + "\n", false},
    };
    for (const auto& comment : comments) {
      SCOPED_TRACE(comment.line);
      const std::string quieted = with_line_before(log, c.recordLine, comment.line);
      // The inserted line moves the finding down by one, so its position is not compared here,
      // only whether it is given.
      EXPECT_EQ(check_across(quieted, only(c.check)).size(), comment.quiet ? 0u : 1u);
    }
    // A comment before another record quiets nothing here.
    const int elsewhere = c.recordLine == 9 ? 12 : 9;
    // The comment goes before entry 001, or before 002 when 001 holds the finding. The walk starts
    // a new gap after each record, so a comment reaches only the record that directly follows it.
    EXPECT_EQ(check_across(with_line_before(log, elsewhere, std::string("# quiet: ") + name_of(c.check) + "\n"),
                           only(c.check))
                  .size(),
              1u);
  }
}

TEST(CheckAcross, QuietCommentLeavesTheConversionAlone) {
  // Entry 004 now starts at 0.0 where bike 1's previous ride ended at 1066.0. An end of 21.5 keeps
  // the span equal to the distance, so ODOMETER is the only finding; it also keeps the pair from
  // being 0 and 0, which counts as not logged.
  const std::string broken = edited({{"o=(1066.0,1087.5)", "o=(   0.0,  21.5)"}});
  ASSERT_EQ(check_across(broken, ACROSS_ALL).size(), 1u);
  const std::string quieted = with_line_before(broken, 18, "# quiet: odometer (reset to 0 on a new computer)\n");
  EXPECT_TRUE(check_across(quieted, ACROSS_ALL).empty());
  const std::string plain = convert_with_built_converter(broken);
  // Two empty results would compare equal and prove nothing.
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(convert_with_built_converter(quieted), plain);
}

TEST(CheckAcross, FindingsComeInTheOrderOfLinesAndOnlyForTheChecksAsked) {
  const std::string log = edited({{"o=(1066.0,1087.5)", "o=(1066.0,1067.0)"},
                                  {"h=(   128,   142,   168)", "h=(   171,   139,   118)"},
                                  {"D=(1994,6,1,1994,6,30)", "D=(1994,6,30,1994,6,1)"}});
  std::vector<std::string> codes;
  for (const CheckDiagnostic& d : check_across(log, ACROSS_ALL)) codes.push_back(std::to_string(d.line) + " " + d.code);
  EXPECT_EQ(codes, (std::vector<std::string>{"10 ZX04", "18 ZX02", "27 ZX07"}));
  AcrossSet set = ACROSS_NONE;
  std::string error;
  // Named in the reverse of their order in the log: the list picks checks and has no say in the
  // order of findings.
  ASSERT_TRUE(check_across_parse("goal-period,heart-rates", set, error));
  codes.clear();
  for (const CheckDiagnostic& d : check_across(log, set)) codes.push_back(d.code);
  EXPECT_EQ(codes, (std::vector<std::string>{"ZX04", "ZX07"}));
  EXPECT_TRUE(check_across(log, ACROSS_NONE).empty());
}

TEST(CheckAcross, ValuesInsideADescriptionAreNotFields) {
  // Entry 004's description holds "o=(1,2)" and "h=(3,2,1)" (the clean log
  // has no findings); a repeated key after it overwrites as the reader does.
  const std::string log = edited(
      {{"h=(3,2,1)}}", "h=(3,2,1)}, o=(1070.0,1091.5)}"}});
  const std::vector<CheckDiagnostic> found = check_across(log, only(AcrossCheck::ODOMETER));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].line, 20);
  EXPECT_EQ(found[0].column, 43);
  EXPECT_EQ(found[0].endColumn, 60);
}

TEST(CheckAcross, CutShortLogGivesNothing) {
  const std::string log = kLog;
  // The header still announces two goals, so the walk looks for a second '{', reaches the end of
  // the bytes and fails, and check_across returns nothing even though the entries before the cut
  // were read.
  EXPECT_TRUE(check_across(log.substr(0, log.find("{T=3")), ACROSS_ALL).empty());
  EXPECT_TRUE(check_across("", ACROSS_ALL).empty());
}

TEST(CheckAcross, ParsesNamesCodesAndAll) {
  const struct {
    const char* list;
    bool ok;
    // Compared only for lists that parse. A failing list can leave the bits of the names before
    // the bad one, as "speed,pace" leaves SPEED.
    AcrossSet set;
  } table[] = {
      {"odometer,speed", true, across_bit(AcrossCheck::ODOMETER) | across_bit(AcrossCheck::SPEED)},
      {"all", true, ACROSS_ALL},
      {"ALL", true, ACROSS_ALL},
      {"ZX03", true, across_bit(AcrossCheck::SPEED)},
      {"zx07,Duplicate", true, across_bit(AcrossCheck::GOAL) | across_bit(AcrossCheck::DUPLICATE)},
      {"odometer-span,odometer-span", true, across_bit(AcrossCheck::SPAN)},
      {"", false, 0},
      {"odometer,", false, 0},
      {"odometer,,speed", false, 0},
      {"speed,pace", false, 0},
      {"all,speed", false, 0},
      {"ZX08", false, 0},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.list);
    // Starts with stray bits, so a list passes only if the parse clears the set before adding to
    // it.
    AcrossSet set = 12345;
    std::string error;
    // An empty item is an error even at the end: after the comma of "odometer," the position is 9,
    // equal to the length, and the loop takes one more, empty, word. "all" is matched against the
    // whole list only, so in "all,speed" it is an unknown name.
    EXPECT_EQ(check_across_parse(c.list, set, error), c.ok);
    if (c.ok) {
      EXPECT_EQ(set, c.set);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
  std::string error;
  AcrossSet set = 0;
  check_across_parse("speed,pace", set, error);
  EXPECT_NE(error.find("pace"), std::string::npos) << error;
}

TEST(CheckAcross, SampleLogIsClean) {
  EXPECT_TRUE(check_across(read_file(src_path("sample/MYLOG.zr1")), ACROSS_ALL).empty());
}

// The generator orders heart rates, goal periods and (sorted) dates, and
// makes each odometer span its distance cut to the tenth; its odometers and
// times are drawn at random, so those checks may report.
TEST(CheckAcross, GeneratedLogsGiveNoFalseFindings) {
  // A check belongs in this set only if the generator's values are bound to satisfy it.
  const AcrossSet sound = across_bit(AcrossCheck::SPAN) | across_bit(AcrossCheck::HEART) |
                          across_bit(AcrossCheck::ORDER) | across_bit(AcrossCheck::GOAL);
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    GenOptions o;
    o.seed = seed;
    o.entries = 400;
    o.goals = 40;
    o.odd = seed % 2 == 0;
    const std::vector<CheckDiagnostic> found = check_across(gen_zr1(o), sound);
    EXPECT_TRUE(found.empty()) << found.front().line << ": " << found.front().message;
    // The same log options with only the order changed: this shows that the date check does report
    // on generated logs, so its silence above means something.
    o.order = GenOrder::REVERSED;
    EXPECT_FALSE(check_across(gen_zr1(o), across_bit(AcrossCheck::ORDER)).empty());
  }
}

// The checks' own walk over the log finds the records where the record
// spans of the text module find them.
TEST(CheckAcross, FramingAgreesWithTheRecordSpans) {
  std::vector<std::pair<std::string, std::string>> logs = {
      {"clean", kLog}, {"sample", read_file(src_path("sample/MYLOG.zr1"))}};
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    GenOptions o;
    o.seed = seed;
    o.entries = 200;
    o.odd = seed % 2 == 1;
    // Together with odd, the four seeds cover each pairing once: odd is set for 1 and 3, full
    // descriptions for 3 and 4.
    o.descriptions = seed > 2 ? GenDescriptions::FULL : GenDescriptions::TYPICAL;
    logs.push_back({"generated " + std::to_string(seed), gen_zr1(o)});
  }
  for (const auto& [name, log] : logs) {
    SCOPED_TRACE(name);
    LogSpans spans;
    std::string error;
    ASSERT_TRUE(txt_record_spans(log, spans, error)) << error;
    // Made anew for each log, because the walk appends to the lists and does not clear them.
    AcrossRecords records;
    ASSERT_TRUE(check_across_frame(log, records));
    for (int s = 0; s < SECTION_TOTAL; ++s) {
      SCOPED_TRACE(SECTIONS[static_cast<size_t>(s)].noun);
      const auto& expected = spans.records[static_cast<size_t>(s)];
      const auto& got = records[static_cast<size_t>(s)];
      // Has to stop the test on a mismatch, as the loop below indexes expected by got's size.
      ASSERT_EQ(got.size(), expected.size());
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, expected[i].begin);
        EXPECT_EQ(got[i].second, expected[i].end);
      }
    }
  }
  AcrossRecords records;
  const std::string log = kLog;
  // With the second announced goal cut off the walk returns false, though the records found before
  // the cut have already been added.
  EXPECT_FALSE(check_across_frame(log.substr(0, log.find("{T=3")), records));
}

}  // namespace
