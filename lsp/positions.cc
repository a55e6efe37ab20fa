// Columns are converted by walking the line's characters once, counting
// each in both units, so no table per line is kept.
#include "lsp/positions.h"

#include <algorithm>

namespace {

// Turns byte offsets of a text into line and character positions and back, by way of a table of
// line starts. An offset finds its line by binary search in that table, while a position indexes
// it directly. Both directions then pass the column through the same walk over the line, with the
// two units swapped.
size_t width_in(ColumnUnit unit, char32_t cp, size_t utf8_length) {
  switch (unit) {
    case ColumnUnit::CP865_BYTE:
      return 1;
    case ColumnUnit::UTF8_BYTE:
      return utf8_length;
    case ColumnUnit::UTF16_UNIT:
      return cp >= 0x10000 ? 2 : 1;
  }
  return 1;
}

}  // namespace

ColumnUnit lsp_log_unit(LogEncoding encoding) {
  return encoding == LogEncoding::UTF8 ? ColumnUnit::UTF8_BYTE : ColumnUnit::CP865_BYTE;
}

size_t lsp_column_convert(std::string_view line, size_t column, ColumnUnit from, ColumnUnit to) {
  size_t in_from = 0;
  size_t in_to = 0;
  for (size_t at = 0; at < line.size();) {
    const size_t start = at;
    const char32_t cp = lsp_utf8_next(line, at);
    const size_t from_width = width_in(from, cp, at - start);
    // Tested before the character is added, so a column inside it stops at its start: in "Fø",
    // UTF-8 column 2 gives 1, since 1 + 2 > 2.
    if (in_from + from_width > column) return in_to;
    in_from += from_width;
    in_to += width_in(to, cp, at - start);
  }
  return in_to;
}

TextLines lsp_lines(std::string_view text) {
  TextLines lines{text, {0}};
  for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
    lines.starts.push_back(at + 1);
  }
  return lines;
}

std::string_view lsp_line(const TextLines& lines, size_t n) {
  if (n >= lines.starts.size()) return {};
  const size_t begin = lines.starts[n];
  // The next line's start less one is this line's '\n'; the last line has none and runs to the
  // text's end.
  size_t end = n + 1 < lines.starts.size() ? lines.starts[n + 1] - 1 : lines.text.size();
  if (end > begin && lines.text[end - 1] == '\r') --end;
  return lines.text.substr(begin, end - begin);
}

size_t lsp_offset_of(const TextLines& lines, LspPosition pos) {
  if (pos.line < 0) return 0;
  const auto n = static_cast<size_t>(pos.line);
  if (n >= lines.starts.size()) return lines.text.size();
  // A negative character counts as 0; cast unclamped, it would become a huge column and land at
  // the line's end.
  const size_t column = static_cast<size_t>(std::max(pos.character, 0));
  return lines.starts[n] + lsp_column_convert(lsp_line(lines, n), column, ColumnUnit::UTF16_UNIT,
                                              ColumnUnit::UTF8_BYTE);
}

LspPosition lsp_position_of(const TextLines& lines, size_t offset) {
  offset = std::min(offset, lines.text.size());
  const auto after = std::upper_bound(lines.starts.begin(), lines.starts.end(), offset);
  const auto n = static_cast<size_t>(after - lines.starts.begin() - 1);
  const size_t column = offset - lines.starts[n];
  LspPosition pos;
  pos.line = static_cast<int>(n);
  pos.character = static_cast<int>(lsp_column_convert(
      lsp_line(lines, n), column, ColumnUnit::UTF8_BYTE, ColumnUnit::UTF16_UNIT));
  return pos;
}
