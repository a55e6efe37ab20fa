// Fixes to code actions.
#include "lsp/code_actions.h"

#include <algorithm>

#include "check/check_codes.h"
#include "lsp/diagnostics.h"

Json lsp_text_edit_json(const TextLines& lines, LogEncoding encoding, const CheckEdit& edit) {
  // An edit's span may be empty (an insertion), unlike a finding's: it is
  // kept as given, its start at least the line's first byte.
  const int column = std::max(edit.column, 1);
  const int end_column = std::max(edit.endColumn, column);
  LspRange range = lsp_log_range(lines, encoding, edit.line, column, column + 1);
  range.end = lsp_log_range(lines, encoding, edit.line, end_column, end_column + 1).start;
  return Json{{"range", lsp_range_json(range)},
              {"newText", lsp_log_to_text(edit.newText, encoding)}};
}

Json lsp_code_actions(const Document& doc, const LspRange& range) {
  const TextLines lines = lsp_lines(doc.text);
  Json actions = Json::array();
  // A file saved as UTF-8 is mended by saving it in code page 865, which
  // an editor does by its encoding, not by edits to text it holds as
  // Unicode: that finding's fix is no action here.
  const std::string_view utf8_file = check_code_info(CheckCode::FILE_UTF8).id;
  for (const CheckDiagnostic& finding : doc.findings) {
    if (finding.fix.empty() || finding.code == utf8_file) continue;
    Json diagnostic = lsp_diagnostic_json(lines, doc.encoding, finding);
    if (!lsp_ranges_meet(lsp_range_from(diagnostic["range"]), range)) continue;
    Json edits = Json::array();
    for (const CheckEdit& edit : finding.fix)
      edits.push_back(lsp_text_edit_json(lines, doc.encoding, edit));
    Json action{{"title", "Fix: " + diagnostic["message"].get<std::string>()},
                {"kind", "quickfix"},
                {"diagnostics", Json::array({diagnostic})},
                {"edit", {{"changes", {{doc.uri, std::move(edits)}}}}}};
    actions.push_back(std::move(action));
  }
  return actions;
}
