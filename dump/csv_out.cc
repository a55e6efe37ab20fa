#include "dump/csv_out.h"

void csv_field(CsvOut& out, std::string_view utf8) {
  if (out.rowStarted) out.text += ',';
  out.rowStarted = true;
  bool plain = true;
  for (char c : utf8) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') {
      plain = false;
      break;
    }
  }
  if (plain) {
    out.text += utf8;
    return;
  }
  out.text += '"';
  for (char c : utf8) {
    if (c == '"') out.text += '"';
    out.text += c;
  }
  out.text += '"';
}

void csv_end_row(CsvOut& out) {
  out.text += "\r\n";
  out.rowStarted = false;
}

void csv_row(CsvOut& out, std::initializer_list<std::string_view> fields) {
  for (std::string_view f : fields) csv_field(out, f);
  csv_end_row(out);
}
