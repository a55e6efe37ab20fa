// Findings to diagnostics.
#include "lsp/diagnostics.h"

#include <algorithm>

#include "check/check_across.h"

// Replaces the earlier findings. Their columns count bytes of the converted log, not of doc.text,
// so lsp_log_range has to be given the same encoding to turn them back.
void lsp_check(Document& doc) {
  const std::string bytes = lsp_text_to_log(doc.text, doc.encoding);
  // An editor shows every check: those across records as warnings.
  doc.findings = check_collect_all(bytes, lsp_display_name(doc.uri).c_str(), ACROSS_ALL);
}

LspRange lsp_log_range(const TextLines& lines, LogEncoding encoding, int line, int column,
                       int end_column) {
  // Relies on lines.starts holding at least one entry, as size() - 1 would wrap around on none.
  const size_t last = lines.starts.size() - 1;
  // Raising line to 1 before the cast keeps a zero or negative number from becoming a huge index.
  const size_t n = std::min(static_cast<size_t>(std::max(line, 1) - 1), last);
  const std::string_view text = lsp_line(lines, n);
  const ColumnUnit unit = lsp_log_unit(encoding);
  // Takes a byte offset from 0 in the stored line. In a UTF-8 log, offset 19 after "Æ" and "ø"
  // becomes UTF-16 unit 17, as each of them takes two bytes but one unit.
  const auto at = [&](size_t byte) {
    return static_cast<int>(lsp_column_convert(text, byte, unit, ColumnUnit::UTF16_UNIT));
  };
  const int row = static_cast<int>(n);
  if (column <= 0) return LspRange{{row, 0}, {row, at(text.size())}};
  const auto begin = static_cast<size_t>(column - 1);
  // Column 11 with end 0 covers offsets 10 to 11.
  const size_t end = end_column > column ? static_cast<size_t>(end_column - 1) : begin + 1;
  return LspRange{{row, at(begin)}, {row, at(end)}};
}

Json lsp_diagnostic_json(const TextLines& lines, LogEncoding encoding,
                         const CheckDiagnostic& finding) {
  // The checker's texts may quote bytes of the log, in its code page.
  std::string message = lsp_log_to_text(finding.message, encoding);
  if (!finding.expected.empty())
    message += "; expected " + lsp_log_to_text(finding.expected, encoding);
  Json d{{"range", lsp_range_json(lsp_log_range(lines, encoding, finding.line, finding.column,
                                                finding.endColumn))},
         {"severity",
          finding.severity == CheckSeverity::WARNING ? LSP_SEVERITY_WARNING : LSP_SEVERITY_ERROR},
         {"source", "ri2vod"},
         {"message", message}};
  // The key is left out, not sent as an empty string, when the finding has no code.
  if (!finding.code.empty()) d["code"] = finding.code;
  return d;
}

// The findings must come from a check of the present doc.text, because their places are worked out
// against its lines.
Json lsp_publish_params(const Document& doc) {
  const TextLines lines = lsp_lines(doc.text);
  Json list = Json::array();
  for (const CheckDiagnostic& finding : doc.findings) {
    list.push_back(lsp_diagnostic_json(lines, doc.encoding, finding));
  }
  return Json{{"uri", doc.uri}, {"version", doc.version}, {"diagnostics", std::move(list)}};
}
