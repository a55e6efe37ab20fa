// Rows of RFC 4180 CSV into a string: fields separated by commas, rows ended
// by CR LF, a field quoted when it holds a comma, a quote, CR or LF, and a
// quote inside a quoted field doubled. Texts must already be UTF-8.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

struct CsvOut {
  std::string text;
  bool rowStarted = false;
};

// Appends one field to the current row.
void csv_field(CsvOut& out, std::string_view utf8);
// Ends the current row.
void csv_end_row(CsvOut& out);
// A whole row of fields.
void csv_row(CsvOut& out, std::initializer_list<std::string_view> fields);
