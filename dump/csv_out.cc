/*
 * Builds CSV cells and rows, sending the bytes to the buffer behind out.sink when one is set and
 * appending them to out.text otherwise. The cell writers begin with start_field, which puts the
 * separator before every cell but the first of a row, and csv_end_row clears rowStarted for the
 * next one. Texts are scanned for characters that force quotes, while csv_plain and csv_number
 * copy without a scan and rely on their input. The dialect is read again for every cell, so
 * csv_use belongs before the first one.
 */
#include "dump/csv_out.h"

namespace {

[[gnu::always_inline]] inline void put(CsvOut& out, const char* data, size_t n) {
  if (out.sink != nullptr) {
    dump_put(*out.sink, data, n);
  } else {
    out.text.append(data, n);
  }
}

[[gnu::always_inline]] inline void put(CsvOut& out, char c) {
  if (out.sink != nullptr) {
    dump_char(*out.sink, c);
  } else {
    out.text += c;
  }
}

// The comma counts only when it is the separator: in a ';' table "a,b" stays bare and "a;b" gets
// quotes.
bool has_special(std::string_view utf8, char separator) {
  for (char c : utf8) {
    if (c == separator || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

// A flag, not the length of the text, tells whether a cell came before, so an empty first cell is
// still followed by a separator.
[[gnu::always_inline]] inline void start_field(CsvOut& out) {
  if (out.rowStarted) put(out, out.separator);
  out.rowStarted = true;
}

// utf8 inside quotes, its quotes doubled.
void put_doubled(CsvOut& out, std::string_view utf8) {
  size_t from = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] != '"') continue;
    put(out, utf8.data() + from, i + 1 - from);
    // For a"b the loop writes a" and leaves from on the quote, so the last put writes "b and the
    // result is a""b.
    from = i;  // the quote goes out again
  }
  put(out, utf8.data() + from, utf8.size() - from);
}

// The UTF-8 of bytes, runs of bytes that are their own UTF-8 at once;
// quotes doubled when quoted.
void put_converted(CsvOut& out, std::string_view bytes, const Cp865Table& cp865, bool quoted) {
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  while (p < end) {
    // A quote ends a run although its text is the byte itself, because it has to pass through
    // put_doubled. "Gr\x9bnn" goes out in three parts: Gr, the two bytes of the converted letter,
    // and nn.
    const char* run = p;
    while (p < end && (cp865.kind[static_cast<unsigned char>(*p)] & CP865_SAME) && *p != '"') ++p;
    if (p > run) put(out, run, static_cast<size_t>(p - run));
    if (p == end) break;
    const std::string& utf8 = cp865.utf8[static_cast<unsigned char>(*p++)];
    if (quoted) {
      put_doubled(out, utf8);
    } else {
      put(out, utf8.data(), utf8.size());
    }
  }
}

// Whether a cell that begins with these bytes would be read as a formula.
bool formula_start(std::string_view utf8) {
  if (utf8.empty()) return false;
  const char c = utf8[0];
  return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

void put_field(CsvOut& out, std::string_view utf8, bool guarded) {
  if (!has_special(utf8, out.separator)) {
    if (guarded) put(out, '\'');
    put(out, utf8.data(), utf8.size());
    return;
  }
  put(out, '"');
  // The apostrophe goes after the opening quote so that a reader finds it as the cell's first
  // character: =a,b becomes "'=a,b".
  if (guarded) put(out, '\'');
  put_doubled(out, utf8);
  put(out, '"');
}

}  // namespace

void csv_text(CsvOut& out, std::string_view utf8) {
  start_field(out);
  put_field(out, utf8, out.safe && formula_start(utf8));
}

void csv_field(CsvOut& out, std::string_view utf8) {
  start_field(out);
  if (!has_special(utf8, out.separator)) {
    put(out, utf8.data(), utf8.size());
    return;
  }
  put(out, '"');
  put_doubled(out, utf8);
  put(out, '"');
}

void csv_plain(CsvOut& out, std::string_view text) {
  start_field(out);
  put(out, text.data(), text.size());
}

void csv_number(CsvOut& out, std::string_view text) {
  start_field(out);
  if (out.decimal == '.') {
    put(out, text.data(), text.size());
    return;
  }
  // Nothing is quoted here, so a decimal mark equal to the separator would split the number in
  // two; csv_dialect_from refuses that pair. With ',' the text -1234.5 becomes -1234,5.
  for (char c : text) put(out, c == '.' ? out.decimal : c);
}

// Use dialect only after true: the separator is stored before the decimal mark is judged, so a
// refusal can leave it half set.
bool csv_dialect_from(std::string_view separator, std::string_view decimal, CsvDialect& dialect,
                      std::string& why) {
  if (separator == "tab" || separator == "\t") {
    dialect.separator = '\t';
  } else if (separator == "," || separator == ";" || separator == "|") {
    dialect.separator = separator[0];
  } else {
    why = "unknown separator '" + std::string(separator) + "' (',', ';', '|', tab)";
    return false;
  }
  if (decimal != "." && decimal != ",") {
    why = "unknown decimal mark '" + std::string(decimal) + "' ('.', ',')";
    return false;
  }
  dialect.decimal = decimal[0];
  // Only the comma can clash, as '.' is never accepted as a separator.
  if (dialect.decimal == dialect.separator) {
    why = "the decimal mark ',' needs another separator (--sep ';')";
    return false;
  }
  return true;
}

void csv_use(CsvOut& out, const CsvDialect& dialect) {
  out.separator = dialect.separator;
  out.decimal = dialect.decimal;
}

void csv_cp865(CsvOut& out, std::string_view bytes, const Cp865Table& cp865) {
  // The table's kinds know the comma only; another separator takes the
  // general way, which quotes what it must.
  if (out.separator != ',' ||
      (out.safe && !bytes.empty() &&
       formula_start(cp865.utf8[static_cast<unsigned char>(bytes[0])]))) {
    // csv_text starts the field itself, so this branch must leave before the start_field below, or
    // the cell would get two separators.
    csv_text(out, cp865_to_utf8(cp865, bytes));
    return;
  }
  start_field(out);
  // What the bytes all are, and what any of them is.
  unsigned all = 0xFF, any = 0;
  for (char c : bytes) {
    const unsigned k = cp865.kind[static_cast<unsigned char>(c)];
    all &= k;
    any |= k;
  }
  // A bit survives in all only if every byte has it. An empty text leaves all at 0xFF and comes
  // through here too, writing nothing after the separator.
  if (all & CP865_CSV_PLAIN) {
    put(out, bytes.data(), bytes.size());
    return;
  }
  // One byte with this bit is enough to quote the whole cell, and put_converted must know it to
  // double the quotes inside.
  const bool quoted = (any & CP865_CSV_QUOTED) != 0;
  if (quoted) put(out, '"');
  put_converted(out, bytes, cp865, quoted);
  if (quoted) put(out, '"');
}

void csv_end_row(CsvOut& out) {
  put(out, "\r\n", 2);
  out.rowStarted = false;
}

// Continues a row already begun, since only csv_end_row resets rowStarted.
void csv_row(CsvOut& out, std::initializer_list<std::string_view> fields) {
  for (std::string_view f : fields) csv_field(out, f);
  csv_end_row(out);
}
