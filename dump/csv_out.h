// Rows of RFC 4180 CSV into a string or through the dump's output buffer:
// fields separated by commas, rows ended by CR LF, a field quoted when it
// holds a comma, a quote, CR or LF, and a quote inside a quoted field
// doubled. Texts are UTF-8, or code page 865 converted on the way.
// A table for a spreadsheet of another locale may separate its fields by
// another character (then that one is quoted instead of the comma) and
// write numbers with a decimal comma.
// A safe table guards its text cells against being taken for formulas by a
// spreadsheet: one that begins with '=', '+', '-', '@', TAB or CR gets a
// "'" before it. Numbers, dates and names of columns are never guarded.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "dump/cp865.h"
#include "dump/dump_out.h"

struct CsvOut {
  std::string text;         // the table, when there is no sink
  DumpOut* sink = nullptr;  // else where it goes
  bool rowStarted = false;
  bool safe = false;        // text cells guarded
  char separator = ',';     // between fields: ',' ';' '|' or TAB
  char decimal = '.';       // the decimal mark of numbers: '.' or ','
};

// The separator and decimal mark a caller chose, checked by csv_dialect_from.
struct CsvDialect {
  char separator = ',';
  char decimal = '.';
};

// The dialect of "--sep" and "--decimal" words: a separator of ",", ";",
// "|" or "tab" (or a TAB itself), a decimal mark of "." or ",", the two
// different. On false why says what is wrong.
bool csv_dialect_from(std::string_view separator, std::string_view decimal, CsvDialect& dialect,
                      std::string& why);

// Sets the dialect of out.
void csv_use(CsvOut& out, const CsvDialect& dialect);

// The byte-order mark that tells a spreadsheet the table is UTF-8.
inline constexpr std::string_view CSV_UTF8_BOM = "\xEF\xBB\xBF";

// Appends one field to the current row.
void csv_field(CsvOut& out, std::string_view utf8);
// A field of a text (a name, a description), guarded in a safe table.
void csv_text(CsvOut& out, std::string_view utf8);
// A field known to hold no comma, quote, CR or LF (a date, a duration).
void csv_plain(CsvOut& out, std::string_view text);
// A number written with a '.' as its decimal mark, which the table's own
// decimal mark replaces.
void csv_number(CsvOut& out, std::string_view text);
// A field of a text in code page 865, in its UTF-8 form, guarded in a safe
// table.
void csv_cp865(CsvOut& out, std::string_view bytes, const Cp865Table& cp865);
// Ends the current row.
void csv_end_row(CsvOut& out);
// A whole row of fields.
void csv_row(CsvOut& out, std::initializer_list<std::string_view> fields);
