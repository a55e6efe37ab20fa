// zrbdump's report tables in the spreadsheet dialects: the same rows and
// cells as the default tables, texts untouched and every number with the
// chosen decimal mark; --bom puts the mark before the same bytes; the page
// and the charts refuse the options.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/csv_rows.h"
#include "tests/support/files.h"
#include "tests/support/gen_zr1.h"
#include "tests/support/run_program.h"

namespace {

// Whether a whole field reads as a number.
bool is_number(const std::string& field) {
  // strtod consumes nothing of an empty string and leaves end at its terminator, so without this
  // line an empty cell would pass as a number.
  if (field.empty()) return false;
  char* end = nullptr;
  std::strtod(field.c_str(), &end);
  // Parsing must reach the end of the field: 12.5 does, while 1:30:00 stops at the first colon and
  // 1994-05-14 at the first hyphen.
  return *end == '\0';
}

class ZrbdumpReportDialect : public ::testing::Test {
 protected:
  // Runs before each test, in a fresh directory. The fixed seed makes the generated log the same
  // each time, and it is given goals for the --goals report to list.
  void SetUp() override {
    write_file(dir_.file("kv.err"), read_file(catalogue_path()));
    write_file(dir_.file("MYLOG.zr1"), read_file(src_path("sample/MYLOG.zr1")));
    GenOptions o;
    o.seed = 25;
    o.entries = 400;
    o.goals = 6;
    write_file(dir_.file("GEN.zr1"), gen_zr1(o));
  }
  RunResult run(const std::vector<std::string>& args) {
    RunOptions o;
    o.cwd = dir_.path();
    o.env.push_back({"KVDIR", dir_.path()});
    return run_program(bin_path("zrbdump"), args, o);
  }
  // A failed status is recorded but the output is still returned, so the caller's comparison runs
  // as well.
  std::string out(const std::vector<std::string>& args) {
    RunResult r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
  TempDir dir_;
};

// Each report of both logs, as asked for.
std::vector<std::vector<std::string>> reports() {
  std::vector<std::vector<std::string>> all;
  for (const char* log : {"MYLOG.zr1", "GEN.zr1"}) {
    // The day is given so that the goals table does not depend on when the test runs.
    all.push_back({"--goals", "--today", "1994-05-14", log});
    all.push_back({"--bikes", "--since", "1994-05-01", log});
    all.push_back({"--records", log});
    all.push_back({"--cumulative", log});
    all.push_back({"--days", log});
  }
  return all;
}

// The default table of each report is the reference; each dialect's output is parsed with its own
// separator and compared cell by cell, so quoting that differs between separators does not matter.
TEST_F(ZrbdumpReportDialect, DialectTablesHoldTheDefaultTablesValues) {
  // The expected separator and mark are stated apart from the options, since --decimal-comma alone
  // sets both. The last dialect keeps the point and changes only the separator.
  const struct {
    std::vector<std::string> options;
    char separator, decimal;
  } dialects[] = {
      {{"--decimal-comma"}, ';', ','},
      {{"--sep", "tab", "--decimal", ","}, '\t', ','},
      {{"--sep", "|"}, '|', '.'},
  };
  for (const std::vector<std::string>& report : reports()) {
    const std::vector<CsvRow> plain = csv_rows(out(report));
    // A header alone would leave no values to compare.
    ASSERT_GT(plain.size(), 1u) << report[0];
    for (const auto& d : dialects) {
      std::vector<std::string> args = d.options;
      args.insert(args.end(), report.begin(), report.end());
      SCOPED_TRACE(report[0] + " " + report.back() + " " + d.options[0]);
      const std::vector<CsvRow> rows = csv_rows(out(args), d.separator);
      ASSERT_EQ(rows.size(), plain.size());
      size_t marked = 0;  // numbers with a decimal mark
      for (size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), plain[r].size()) << "row " << r;
        for (size_t c = 0; c < rows[r].size(); ++c) {
          std::string expected = plain[r][c];
          // Only data cells that read as a number and contain a point are rewritten, so 12.500
          // becomes 12,500 while the header, whole numbers, dates and texts must come out
          // unchanged.
          if (r > 0 && is_number(expected) && expected.find('.') != std::string::npos) {
            for (char& ch : expected) ch = ch == '.' ? d.decimal : ch;
            ++marked;
          }
          EXPECT_EQ(rows[r][c], expected) << "row " << r << " " << plain[0][c];
        }
      }
      EXPECT_GT(marked, 0u) << "a table without a decimal number shows nothing";
    }
  }
}

TEST_F(ZrbdumpReportDialect, BomGoesBeforeTheSameTable) {
  for (const std::vector<std::string>& report : reports()) {
    SCOPED_TRACE(report[0] + " " + report.back());
    // Both runs use the comma dialect, which leaves --bom as the only difference between them.
    std::vector<std::string> with_bom = {"--bom", "--decimal-comma"};
    with_bom.insert(with_bom.end(), report.begin(), report.end());
    std::vector<std::string> without = {"--decimal-comma"};
    without.insert(without.end(), report.begin(), report.end());
    // The three bytes are the UTF-8 byte order mark, expected once, before the header row.
    EXPECT_EQ(out(with_bom), "\xEF\xBB\xBF" + out(without));
  }
}

TEST_F(ZrbdumpReportDialect, PageAndChartsRefuseTheDialect) {
  // The page, a chart written to a file and a chart sent to standard output, each with a different
  // dialect option.
  const std::vector<std::vector<std::string>> cases = {
      {"--html", "page.html", "--decimal-comma", "MYLOG.zr1"},
      {"--cumulative", "--svg", "years.svg", "--sep", ";", "MYLOG.zr1"},
      {"--days", "--svg", "-", "--bom", "MYLOG.zr1"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args[0]);
    RunResult r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // rfind with position 0 matches only at the start, so the message must come first but more
    // text may follow it.
    EXPECT_EQ(r.err.rfind("zrbdump: --sep, --decimal, --decimal-comma and --bom go with --csv, a "
                          "--summary table or a report's table\n",
                          0),
              0u)
        << r.err;
    // The refusal has to come before an output file is created; an empty page or chart left behind
    // would fail here.
    EXPECT_FALSE(file_exists(dir_.file("page.html")) || file_exists(dir_.file("years.svg")));
  }
}

}  // namespace
