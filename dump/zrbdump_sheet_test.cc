// zrbdump's tables opened by a real spreadsheet: LibreOffice, headless, with
// a fresh profile of a Norwegian locale (decimal comma), reads the
// comma-decimal tables of the sample log and writes them as flat
// OpenDocument; every cell must have the type its column promises: dates as
// dates, numbers as numbers of the same value, names as the same text. The
// reports' tables of bikes and goals are read the same way. The
// default table is read with an English profile to the same end. Skipped
// when soffice is not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

#include "tests/support/csv_rows.h"
#include "tests/support/files.h"
#include "tests/support/run_program.h"

namespace {

using Row = CsvRow;

// A cell as the spreadsheet took it: its type (float, date, string, or ""
// when empty), its value (the number or the date) and its text.
struct Cell {
  std::string type, value, text;
};

// The cells of the first sheet of a flat OpenDocument spreadsheet, repeated
// cells written out.
std::vector<std::vector<Cell>> read_sheet(const std::string& path) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_file(path.c_str())) << path;
  std::vector<std::vector<Cell>> rows;
  const pugi::xml_node table = doc.select_node("//table:table").node();
  for (pugi::xml_node r : table.children("table:table-row")) {
    std::vector<Cell> row;
    for (pugi::xml_node c : r.children("table:table-cell")) {
      Cell cell;
      cell.type = c.attribute("office:value-type").value();
      cell.value = cell.type == "date" ? c.attribute("office:date-value").value()
                                       : c.attribute("office:value").value();
      for (pugi::xml_node p : c.children("text:p")) cell.text += p.text().get();
      const int repeated = c.attribute("table:number-columns-repeated").as_int(1);
      // A run of empty cells at the end of a row stands for the rest.
      if (cell.type.empty() && repeated > 1) break;
      for (int i = 0; i < repeated; ++i) row.push_back(cell);
    }
    rows.push_back(row);
  }
  return rows;
}

class ZrbdumpSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v soffice > /dev/null 2>&1") != 0) {
      GTEST_SKIP() << "soffice (LibreOffice) is not installed";
    }
    write_file(dir_.file("kv.err"), read_file(catalogue_path()));
    write_file(dir_.file("MYLOG.zr1"), read_file(src_path("sample/MYLOG.zr1")));
  }
  std::string dump(const std::vector<std::string>& args) {
    RunOptions o;
    o.cwd = dir_.path();
    o.env.push_back({"KVDIR", dir_.path()});
    RunResult r = run_program(bin_path("zrbdump"), args, o);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
  // Opens the tables (names in the directory) in LibreOffice with a fresh
  // profile of locale and separator sep, and writes each as NAME.fods.
  void open_in_spreadsheet(const std::string& locale, char sep,
                           const std::vector<std::string>& tables) {
    const std::string profile = dir_.file("profile-" + locale);
    ASSERT_EQ(std::system(("mkdir -p '" + profile + "/user'").c_str()), 0);
    write_file(profile + "/user/registrymodifications.xcu",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
               "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
               "<item oor:path=\"/org.openoffice.Setup/L10N\"><prop "
               "oor:name=\"ooSetupSystemLocale\" oor:op=\"fuse\"><value>" +
                   locale + "</value></prop></item>\n</oor:items>\n");
    // Separator, quote, UTF-8 (76), from line 1, standard columns, the
    // locale of the profile (0), and the other choices as the import
    // dialog first offers them ("detect special numbers" off).
    std::vector<std::string> args = {
        "--headless", "-env:UserInstallation=file://" + profile,
        "--infilter=CSV:" + std::to_string(static_cast<int>(sep)) + ",34,76,1,,0,false,false,false",
        "--convert-to", "fods", "--outdir", dir_.file("out")};
    for (const std::string& t : tables) args.push_back(dir_.file(t));
    RunOptions o;
    o.cwd = dir_.path();
    o.env.push_back({"HOME", dir_.path()});
    o.timeout_seconds = 120;
    RunResult r = run_program("/usr/bin/env", [&] {
      std::vector<std::string> a = {"soffice"};
      a.insert(a.end(), args.begin(), args.end());
      return a;
    }(), o);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  TempDir dir_;
};

// The columns of a table that a spreadsheet should take as dates and as
// texts, and those of numbers separated by blanks (one alone is a number,
// several a text); every other column holds numbers.
struct Columns {
  std::set<std::string> dates, texts, lists;
};
// The entries table and the summary.
const Columns kEntries = {{"date"},
                          {"bike", "trail", "type", "rating_text", "description", "time_hms",
                           "period"},
                          {}};
const Columns kBikes = {{"first_ride", "last_ride"}, {"bike", "time_hms"}, {}};
// A goal's type is a number here.
const Columns kGoals = {{"start_date", "end_date"}, {"name", "ref_bikes", "state"}, {"refs"}};

// Each cell of the sheet against the field of the table it was read from.
void expect_cells_typed(const std::vector<Row>& table, const std::vector<std::vector<Cell>>& sheet,
                        char decimal, const Columns& columns = kEntries) {
  ASSERT_GE(sheet.size(), table.size());
  ASSERT_GT(table.size(), 1u);
  const Row& header = table[0];
  for (size_t c = 0; c < header.size(); ++c) {
    EXPECT_EQ(sheet[0].at(c).text, header[c]) << "the header, its first cell without a mark";
  }
  for (size_t r = 1; r < table.size(); ++r) {
    for (size_t c = 0; c < header.size(); ++c) {
      const std::string& field = table[r][c];
      const Cell cell = c < sheet[r].size() ? sheet[r][c] : Cell{};
      SCOPED_TRACE("row " + std::to_string(r) + " " + header[c] + " '" + field + "'");
      if (field.empty()) {
        EXPECT_EQ(cell.type, "");
      } else if (columns.dates.count(header[c])) {
        EXPECT_EQ(cell.type, "date");
        EXPECT_EQ(cell.value, field);
      } else if (columns.texts.count(header[c]) ||
                 (columns.lists.count(header[c]) && field.find(' ') != std::string::npos)) {
        EXPECT_EQ(cell.type, "string");
        EXPECT_EQ(cell.text, field);
      } else {
        std::string number = field;
        for (char& ch : number) ch = ch == decimal ? '.' : ch;
        EXPECT_EQ(cell.type, "float");
        EXPECT_DOUBLE_EQ(std::strtod(cell.value.c_str(), nullptr),
                         std::strtod(number.c_str(), nullptr));
      }
    }
  }
}

TEST_F(ZrbdumpSheet, NorwegianSpreadsheetTakesCommaDecimalTablesAsNumbersDatesAndNames) {
  const std::string entries = dump({"--csv", "entries", "--decimal-comma", "--bom", "MYLOG.zr1"});
  const std::string summary =
      dump({"--summary", "month", "--by", "bike", "--decimal-comma", "--bom", "MYLOG.zr1"});
  // Some goals still ahead on that day, so that every column has values.
  const std::string goals =
      dump({"--goals", "--today", "1994-05-14", "--decimal-comma", "--bom", "MYLOG.zr1"});
  const std::string bikes =
      dump({"--bikes", "--since", "1994-05-01", "--decimal-comma", "MYLOG.zr1"});
  const std::string plain = dump({"--csv", "entries", "MYLOG.zr1"});
  write_file(dir_.file("entries.csv"), entries);
  write_file(dir_.file("summary.csv"), summary);
  write_file(dir_.file("goals.csv"), goals);
  write_file(dir_.file("bikes.csv"), bikes);
  write_file(dir_.file("plain.csv"), plain);
  open_in_spreadsheet("nb-NO", ';', {"entries.csv", "summary.csv", "goals.csv", "bikes.csv"});
  const std::string bom = "\xEF\xBB\xBF";
  ASSERT_EQ(entries.substr(0, 3), bom);
  const std::vector<Row> table = csv_rows(entries.substr(3), ';');
  const auto sheet = read_sheet(dir_.file("out/entries.fods"));
  expect_cells_typed(table, sheet, ',');
  // The sample's own letters come through whole.
  EXPECT_EQ(sheet[1][table[0].size() - 1].text.rfind("F\xC3\xB8rste tur i \xC3\xA5r", 0), 0u);
  expect_cells_typed(csv_rows(summary.substr(3), ';'),
                     read_sheet(dir_.file("out/summary.fods")), ',');
  ASSERT_EQ(goals.substr(0, 3), bom);
  const std::vector<Row> goal_rows = csv_rows(goals.substr(3), ';');
  const auto goal_sheet = read_sheet(dir_.file("out/goals.fods"));
  expect_cells_typed(goal_rows, goal_sheet, ',', kGoals);
  // A list of bikes that holds the separator is one cell.
  EXPECT_EQ(goal_sheet.at(1).at(4).text, "Terreng; Byssykkel");
  expect_cells_typed(csv_rows(bikes, ';'), read_sheet(dir_.file("out/bikes.fods")), ',', kBikes);
  // The default table is what the Norwegian spreadsheet gets wrong: its
  // distances stay text. (This shows the check above can tell.)
  open_in_spreadsheet("nb-NO", ',', {"plain.csv"});
  const auto wrong = read_sheet(dir_.file("out/plain.fods"));
  EXPECT_EQ(wrong.at(1).at(10).text, "45.5");
  EXPECT_NE(wrong.at(1).at(10).type, "float");
}

TEST_F(ZrbdumpSheet, EnglishSpreadsheetTakesTheDefaultTableAsNumbersDatesAndNames) {
  const std::string plain = dump({"--csv", "entries", "MYLOG.zr1"});
  write_file(dir_.file("plain.csv"), plain);
  open_in_spreadsheet("en-US", ',', {"plain.csv"});
  expect_cells_typed(csv_rows(plain, ','), read_sheet(dir_.file("out/plain.fods")), '.');
}

}  // namespace
