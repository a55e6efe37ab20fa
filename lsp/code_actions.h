// The fixes the checker knows as the protocol's quick fixes: each finding
// that carries edits becomes one code action whose WorkspaceEdit makes them
// in the editor's text.
#pragma once

#include "lsp/documents.h"
#include "lsp/messages.h"

// One edit of a fix (bytes [column, endColumn) of its line, from 1, in the
// log's encoding; newText in the log's encoding) as a TextEdit of the text.
Json lsp_text_edit_json(const TextLines& lines, LogEncoding encoding, const CheckEdit& edit);

// The code actions for doc's findings whose range meets range: one
// "quickfix" for each finding with a fix, naming its diagnostic.
Json lsp_code_actions(const Document& doc, const LspRange& range);
