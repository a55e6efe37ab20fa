// A document's findings: the checker run on the log's bytes made from the
// editor's text, and the findings as the protocol's diagnostics, their
// places turned from bytes of the stored line into UTF-16 positions.
#pragma once

#include "check/check_api.h"
#include "lsp/documents.h"
#include "lsp/messages.h"

// Checks doc's text as the log it stands for and keeps the findings in
// doc.findings. current_database must be initialised.
void lsp_check(Document& doc);

// The range of bytes [column, end_column) of line (all from 1, as the
// checker counts them, in the log's encoding) in the editor's text. A column
// of 0 is the whole line; an end not past the column is the column's one
// character; a line beyond the text is its last.
LspRange lsp_log_range(const TextLines& lines, LogEncoding encoding, int line, int column,
                       int end_column);

// One finding as a diagnostic.
Json lsp_diagnostic_json(const TextLines& lines, LogEncoding encoding,
                         const CheckDiagnostic& finding);

// The params of textDocument/publishDiagnostics for doc's findings.
Json lsp_publish_params(const Document& doc);
