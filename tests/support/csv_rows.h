// The rows of a table as the dump writes it, read back by the tests: fields
// separated by sep, quoted as RFC 4180 has it (a quoted field may hold the
// separator, doubled quotes and line ends), each row ended by CR LF.
#pragma once

#include <string>
#include <vector>

using CsvRow = std::vector<std::string>;

// The rows of text; a last row without its CR LF is left out, so a test
// that compares rows sees a table cut short.
inline std::vector<CsvRow> csv_rows(const std::string& text, char sep = ',') {
  std::vector<CsvRow> rows;
  CsvRow row;
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == sep) {
      row.push_back(field);
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      row.push_back(field);
      field.clear();
      rows.push_back(row);
      row.clear();
      ++i;
    } else {
      field += c;
    }
  }
  return rows;
}
