// Reading a CSV table as zrbdump writes one, in either of its dialects:
// ',' between fields and '.' as the decimal mark, or ';' between fields and
// ',' as the decimal mark (as spreadsheets of many languages save it). The
// header line tells which. Quoted fields hold doubled quotes and line ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct CsvRow {
  int line = 0;  // the line the row begins on, from 1
  std::vector<std::string> fields;
};

struct CsvTable {
  char separator = ',';
  char decimal = '.';
  std::vector<std::string> header;
  std::vector<CsvRow> rows;  // without the header; blank lines left out
};

// Reads text (UTF-8, a leading byte order mark passed over, lines ending
// in LF or CR LF). False with "line N: why" in error when a quote is not
// closed, a quote stands inside an unquoted field, or a row has another
// number of fields than the header.
bool csv_read(std::string_view text, CsvTable& table, std::string& error);

// A number of the table's dialect in the form strtod reads ("12,5" → "12.5").
std::string csv_number(const CsvTable& table, const std::string& field);
