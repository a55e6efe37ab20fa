// The checker as a library, for programs that show its findings their own
// way (an editor's language server, the fixer, a machine-readable report):
// a log's findings as values rather than printed lines. The same findings,
// in the same order, as ri2vod --check prints.
//
// Places count bytes of the log as it is stored (its own code page), lines
// and columns from 1; a column of 0 means the finding is about the whole
// line (the checker gives a finding about a whole line the span of its
// bytes instead). An edit replaces the bytes [column, endColumn) of its
// line, the line end excluded, with newText (bytes in the log's code
// page). A finding's code is one of check/check_codes.h.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

enum class CheckSeverity { ERROR, WARNING };

struct CheckEdit {
  int line;
  int column;
  int endColumn;
  std::string newText;
};

struct CheckDiagnostic {
  int line = 1;
  int column = 0;     // 0: the whole line
  int endColumn = 0;  // one past the span's last byte
  std::string code;   // a stable code, once the finding has one
  CheckSeverity severity = CheckSeverity::ERROR;
  std::string message;   // what is wrong
  std::string expected;  // what was expected; may be empty
  std::vector<CheckEdit> fix;  // the edits that mend it; empty when none is known
};

// The findings of the log in f (a seekable stream), named display_name.
// Loads into current_database, which must be initialised (init_database);
// it holds the last pass's records afterwards.
std::vector<CheckDiagnostic> check_collect(FILE* f, const char* display_name);

// The same for a log held in memory (an editor's unsaved buffer).
std::vector<CheckDiagnostic> check_collect_bytes(std::string_view bytes, const char* display_name);
