// The CSV writer's guard of text cells against spreadsheet formulas: which
// cells get the apostrophe, where it goes in a quoted one, and that numbers
// and unguarded tables keep their bytes.
#include "dump/csv_out.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of a text cell, a code page 865 cell of the same bytes and a
// plain number, written by a table that guards or not.
std::string row_of(std::string_view text, bool safe, const Cp865Table& cp865) {
  CsvOut out;
  out.safe = safe;
  csv_text(out, text);
  csv_cp865(out, text, cp865);
  csv_plain(out, "-1.5");
  csv_end_row(out);
  return out.text;
}

TEST(CsvOut, SafeTableGuardsTextCellsThatBeginAsAFormula) {
  const Cp865Table& cp865 = cp865_shared_table();
  const struct {
    std::string text;
    std::string guarded;  // the cell in a safe table
    std::string plain;    // the cell otherwise
  } cases[] = {
      {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0", "=cmd|' /C calc'!A0"},
      {"+1", "'+1", "+1"},
      {"-1.5", "'-1.5", "-1.5"},  // a text that looks like a number is still text
      {"@SUM(A1)", "'@SUM(A1)", "@SUM(A1)"},
      {"\tx", "'\tx", "\tx"},
      // a quoted cell gets the apostrophe inside its quotes
      {"\rx", "\"'\rx\"", "\"\rx\""},
      {"=a,b", "\"'=a,b\"", "\"=a,b\""},
      {"=\"q\"", "\"'=\"\"q\"\"\"", "\"=\"\"q\"\"\""},
      // only the first character counts
      {"a=b", "a=b", "a=b"},
      {" =x", " =x", " =x"},
      {"", "", ""},
      {"'=x", "'=x", "'=x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(row_of(c.text, true, cp865), c.guarded + "," + c.guarded + ",-1.5\r\n");
    EXPECT_EQ(row_of(c.text, false, cp865), c.plain + "," + c.plain + ",-1.5\r\n");
  }
}

TEST(CsvOut, CodePageTextIsGuardedAfterItsConversion) {
  const Cp865Table& cp865 = cp865_shared_table();
  CsvOut out;
  out.safe = true;
  csv_cp865(out, "=Gr\x9bnn", cp865);
  csv_cp865(out, "Gr\x9bnn", cp865);
  csv_cp865(out, "-\"\x86\"", cp865);
  csv_field(out, "=not a text cell");  // column names and numbers go as they are
  EXPECT_EQ(out.text, "'=Gr\xC3\xB8nn,Gr\xC3\xB8nn,\"'-\"\"\xC3\xA5\"\"\",=not a text cell");
}

// A row of a text, the same bytes as code page 865 text, a number and a
// date, in a table of the dialect.
std::string dialect_row(std::string_view text, const CsvDialect& dialect,
                        const Cp865Table& cp865) {
  CsvOut out;
  csv_use(out, dialect);
  csv_text(out, text);
  csv_cp865(out, text, cp865);
  csv_number(out, "-1234.5");
  csv_plain(out, "1994-04-02");
  csv_end_row(out);
  return out.text;
}

TEST(CsvOut, OtherSeparatorsAreQuotedInsteadOfTheCommaAndNumbersTakeTheDecimalMark) {
  const Cp865Table& cp865 = cp865_shared_table();
  const struct {
    char separator, decimal;
    std::string text;
    std::string cell;  // the text's cell
    std::string number;
  } cases[] = {
      {',', '.', "a,b", "\"a,b\"", "-1234.5"},
      {',', '.', "a;b", "a;b", "-1234.5"},
      {';', ',', "a;b", "\"a;b\"", "-1234,5"},
      {';', ',', "a,b", "a,b", "-1234,5"},
      {';', '.', "x \"q\"", "\"x \"\"q\"\"\"", "-1234.5"},
      {'\t', ',', "a\tb", "\"a\tb\"", "-1234,5"},
      {'|', '.', "a|b", "\"a|b\"", "-1234.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.separator) + " " + c.text);
    const std::string sep(1, c.separator);
    EXPECT_EQ(dialect_row(c.text, {c.separator, c.decimal}, cp865),
              c.cell + sep + c.cell + sep + c.number + sep + "1994-04-02\r\n");
  }
}

TEST(CsvOut, CodePageTextIsQuotedForTheSeparatorOfItsTable) {
  const Cp865Table& cp865 = cp865_shared_table();
  for (const char separator : {',', ';'}) {
    SCOPED_TRACE(separator);
    CsvOut out;
    csv_use(out, {separator, separator == ',' ? '.' : ','});
    csv_cp865(out, "Gr\x9bnn; \"x\"", cp865);
    csv_cp865(out, "Gr\x9bnn, 1", cp865);
    const std::string sep(1, separator);
    EXPECT_EQ(out.text, "\"Gr\xC3\xB8nn; \"\"x\"\"\"" + sep +
                            (separator == ',' ? "\"Gr\xC3\xB8nn, 1\"" : "Gr\xC3\xB8nn, 1"));
  }
}

TEST(CsvOut, DialectWordsAreCheckedTogether) {
  const struct {
    const char* separator;
    const char* decimal;
    bool ok;
    char wantSeparator, wantDecimal;
  } cases[] = {
      {",", ".", true, ',', '.'},   {";", ",", true, ';', ','},  {"tab", ",", true, '\t', ','},
      {"\t", ".", true, '\t', '.'}, {"|", ",", true, '|', ','},  {",", ",", false, 0, 0},
      {":", ".", false, 0, 0},      {";;", ".", false, 0, 0},    {";", "", false, 0, 0},
      {"", ".", false, 0, 0},       {";", ";", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.separator) + " " + c.decimal);
    CsvDialect d;
    std::string why;
    EXPECT_EQ(csv_dialect_from(c.separator, c.decimal, d, why), c.ok);
    EXPECT_EQ(why.empty(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(d.separator, c.wantSeparator);
    EXPECT_EQ(d.decimal, c.wantDecimal);
  }
}

}  // namespace
