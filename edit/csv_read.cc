/*
 * Parses CSV text in one forward pass, with the dialect settled before the first row is split.
 * csv_read picks the separator from the header line and derives the decimal mark from it, then
 * calls read_row until the text is used up. The Reader carries the position and line count from
 * one row to the next, so a message can name its line. The first row that isn't blank becomes the
 * header, whose field count every later row must match unless it is blank.
 */
#include "edit/csv_read.h"

namespace {

// The separator the header line uses: ';' when it holds one outside quotes
// and no ',' there, else ','.
char header_separator(std::string_view text) {
  // Each quote flips the state, so a doubled quote flips it twice and leaves it as it was.
  bool quoted = false;
  bool semicolon = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n') break;
    if (c == ',') return ',';
    if (c == ';') semicolon = true;
  }
  return semicolon ? ';' : ',';
}

bool fail(std::string& error, int line, const std::string& why) {
  error = "line " + std::to_string(line) + ": " + why;
  return false;
}

struct Reader {
  std::string_view text;
  char separator;
  size_t at = 0;
  int line = 1;
};

// One row from r.at on; false at a malformed field (why in error).
bool read_row(Reader& r, std::vector<std::string>& fields, std::string& error) {
  fields.assign(1, std::string());
  bool quoted = false;
  bool was_quoted = false;
  while (r.at < r.text.size()) {
    const char c = r.text[r.at++];
    if (quoted) {
      if (c == '"' && r.at < r.text.size() && r.text[r.at] == '"') {
        fields.back() += '"';
        ++r.at;
      } else if (c == '"') {
        quoted = false;
      } else {
        if (c == '\n') ++r.line;
        fields.back() += c;
      }
      continue;
    }
    if (c == '\n') {
      ++r.line;
      break;
    }
    // This has to come before the was_quoted test below: a CR LF right after a closing quote would
    // otherwise be refused as text after the quote.
    if (c == '\r' && r.at < r.text.size() && r.text[r.at] == '\n') continue;
    if (c == r.separator) {
      fields.emplace_back();
      was_quoted = false;
    } else if (c == '"' && fields.back().empty() && !was_quoted) {
      quoted = true;
      was_quoted = true;
    } else if (c == '"' || was_quoted) {
      return fail(error, r.line, "a '\"' inside a field that is not quoted whole");
    } else {
      fields.back() += c;
    }
  }
  if (quoted) return fail(error, r.line, "a quoted field is not closed");
  return true;
}

}  // namespace

bool csv_read(std::string_view text, CsvTable& table, std::string& error) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  table = CsvTable{};
  table.separator = header_separator(text);
  table.decimal = table.separator == ';' ? ',' : '.';
  Reader r{text, table.separator};
  std::vector<std::string> fields;
  bool header = true;
  while (r.at < text.size()) {
    // Taken before read_row, which moves r.line past line ends inside quotes.
    const int line = r.line;
    if (!read_row(r, fields, error)) return false;
    // A blank line comes back as one empty field.
    if (fields.size() == 1 && fields[0].empty()) continue;
    if (header) {
      table.header = fields;
      header = false;
    } else if (fields.size() != table.header.size()) {
      return fail(error, line, std::to_string(fields.size()) + " fields where the header has " +
                                   std::to_string(table.header.size()));
    } else {
      table.rows.push_back({line, fields});
    }
  }
  if (header) return fail(error, 1, "no header line");
  return true;
}

std::string csv_number(const CsvTable& table, const std::string& field) {
  std::string s = field;
  if (table.decimal != '.') {
    for (char& c : s) {
      if (c == table.decimal) c = '.';
    }
  }
  return s;
}
