// Places in a document held open: lines of its text (UTF-8, as the editor
// sent it) and columns in the units each side counts. The protocol counts
// UTF-16 code units; the checker counts bytes of the stored log (one a
// character in code page 865, a character's UTF-8 bytes in a UTF-8 log);
// the server's own searches count bytes of the UTF-8 text.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "lsp/code_page.h"

enum class ColumnUnit {
  CP865_BYTE,  // one a code point
  UTF8_BYTE,
  UTF16_UNIT,  // two for a code point beyond U+FFFF
};

// The unit the checker's columns count in a log stored so.
ColumnUnit lsp_log_unit(LogEncoding encoding);

// column (from 0) of line (UTF-8, without its line end) counted in from,
// counted in to. A column inside a character gives the character's start; one
// past the line's end gives its end.
size_t lsp_column_convert(std::string_view line, size_t column, ColumnUnit from, ColumnUnit to);

// A place as the protocol gives it: both from 0, character in UTF-16 units.
struct LspPosition {
  int line = 0;
  int character = 0;
};

// Where each line of a text begins. A line ends at '\n'; a '\r' before it
// belongs to the line end. The text must outlive the table.
struct TextLines {
  std::string_view text;
  std::vector<size_t> starts;  // one per line; a text ending in '\n' has an empty last line
};

TextLines lsp_lines(std::string_view text);

// Line n (from 0) without its line end; empty beyond the last line.
std::string_view lsp_line(const TextLines& lines, size_t n);

// The offset in the text of a position; a line beyond the last gives the
// text's end, a character beyond its line the line's end.
size_t lsp_offset_of(const TextLines& lines, LspPosition pos);

// The position of an offset in the text.
LspPosition lsp_position_of(const TextLines& lines, size_t offset);
