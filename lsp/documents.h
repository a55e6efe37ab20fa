// The logs an editor holds open: each one's text as the editor last sent
// it, how the log is stored, and the findings of its last check.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "check/check_api.h"
#include "lsp/code_page.h"

struct Document {
  std::string uri;
  std::string text;  // UTF-8, the whole buffer
  int version = 0;
  LogEncoding encoding = LogEncoding::CP865;
  std::vector<CheckDiagnostic> findings;  // of text, as last checked
};

// Open documents by URI.
using Documents = std::map<std::string, Document, std::less<>>;

// The local path a file: URI names (percent escapes decoded), or empty for
// any other URI.
std::string lsp_uri_path(std::string_view uri);

// How the log at uri is stored, judged from the file's bytes: UTF-8 when it
// looks so, else code page 865 (also when there is no file, as for a buffer
// never saved).
LogEncoding lsp_stored_encoding(std::string_view uri);

// The name a document's findings are given: its path, or its URI.
std::string lsp_display_name(std::string_view uri);
