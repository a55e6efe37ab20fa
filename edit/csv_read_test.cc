// The CSV reader: quoting, line ends, the dialect the header tells, and the
// refusals with the line they are on.
#include "edit/csv_read.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// One text that must be read, with what the table should then hold. The header is put first in
// rows so that one comparison covers it too; lines therefore has one number fewer than rows.
struct ReadCase {
  const char* name;
  std::string text;
  char separator;
  Rows rows;  // the header first
  std::vector<int> lines;  // where the rows after the header begin
};

TEST(CsvRead, FieldsLinesAndDialects) {
  // Line numbers follow the text, not the row count: the row with a quoted line end begins at 2
  // and the next one at 4, and after a blank second line the first row is at 3.
  const ReadCase cases[] = {
      {"plain, LF", "a,b\n1,2\n", ',', {{"a", "b"}, {"1", "2"}}, {2}},
      {"CR LF and no last line end", "a,b\r\n1,2\r\n3,4", ',', {{"a", "b"}, {"1", "2"}, {"3", "4"}}, {2, 3}},
      {"a byte order mark before the header", "\xEF\xBB\xBF" "a\n1\n", ',', {{"a"}, {"1"}}, {2}},
      {"quotes doubled inside quotes", "a,b\n\"say \"\"hi\"\"\",\"x,y\"\n", ',',
       {{"a", "b"}, {"say \"hi\"", "x,y"}}, {2}},
      {"a line end inside quotes", "a,b\n\"one\ntwo\",2\n3,4\n", ',',
       {{"a", "b"}, {"one\ntwo", "2"}, {"3", "4"}}, {2, 4}},
      {"empty fields", "a,b,c\n,,\n", ',', {{"a", "b", "c"}, {"", "", ""}}, {2}},
      {"blank lines left out", "a\n\n1\n\n", ',', {{"a"}, {"1"}}, {3}},
      {"semicolons in the header", "a;b\n1,5;\"x;y\"\n", ';', {{"a", "b"}, {"1,5", "x;y"}}, {2}},
      {"a semicolon inside a quoted header name", "\"a;b\",c\n1,2\n", ',', {{"a;b", "c"}, {"1", "2"}}, {2}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    CsvTable t;
    std::string error;
    ASSERT_TRUE(csv_read(c.text, t, error)) << error;
    EXPECT_EQ(t.separator, c.separator);
    EXPECT_EQ(t.decimal, c.separator == ';' ? ',' : '.');
    Rows got = {t.header};
    std::vector<int> lines;
    for (const CsvRow& r : t.rows) {
      got.push_back(r.fields);
      lines.push_back(r.line);
    }
    EXPECT_EQ(got, c.rows);
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(CsvRead, MalformedTablesAreRefusedWithTheirLine) {
  const struct {
    const char* name;
    std::string text;
    const char* error;
  } cases[] = {
      {"a row with a field too few", "a,b\n1,2\n3\n", "line 3: 1 fields where the header has 2"},
      {"a row with a field too many", "a\n1,2\n", "line 2: 2 fields where the header has 1"},
      {"a quote that is not closed", "a,b\n1,\"2\n", "line 3: a quoted field is not closed"},
      {"a quote inside a field", "a,b\n1,2\"3\n", "line 2: a '\"' inside a field that is not quoted whole"},
      {"text after a closing quote", "a,b\n1,\"2\"3\n", "line 2: a '\"' inside a field"},
      {"nothing at all", "", "line 1: no header line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CsvTable t;
    std::string error;
    EXPECT_FALSE(csv_read(c.text, t, error));
    // Searching backwards from position 0 can match only at the start, so the expected text may be
    // just the beginning of the message, as it is for text after a closing quote.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

// The header alone settles the dialect, so tables without rows are enough for csv_number.
TEST(CsvRead, NumbersOfTheDecimalCommaDialectReadAsNumbers) {
  CsvTable comma;
  CsvTable point;
  std::string error;
  ASSERT_TRUE(csv_read("a;b\n", comma, error));
  ASSERT_TRUE(csv_read("a,b\n", point, error));
  EXPECT_EQ(csv_number(comma, "45,25"), "45.25");
  EXPECT_EQ(csv_number(comma, "-0,5"), "-0.5");
  EXPECT_EQ(csv_number(point, "45.25"), "45.25");
}

}  // namespace
