// The forms a check's findings print in. The human form is
// "FILE:LINE:COL: CODE: what is wrong; what was expected", then the line
// itself and a caret line under the finding's span; the brief form is one
// line, "FILE:LINE: what is wrong; what was expected"; JSON is one
// document with every finding (check/findings.schema.json).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "check/check_across.h"
#include "check/check_run.h"

enum class CheckForm { HUMAN, BRIEF, JSON };

// Bytes of a line shown at most in an excerpt; a longer line is cut
// around the span.
inline constexpr size_t EXCERPT_WIDTH = 100;

// The finding in the brief form, into out (without a line end).
void check_brief_line(std::string& out, std::string_view name, const CheckItem& item);

// The finding in the human form, appended to out: its line, then the
// excerpt (when the file has the line), each ending in '\n'.
void check_human(std::string& out, std::string_view name, const CheckItem& item);

// The finding as one JSON object, appended to out.
void check_json_finding(std::string& out, std::string_view name, const CheckItem& item);

// The text as a JSON string, quoted, appended to out. Bytes that are no
// UTF-8 are taken as code page 865 (the log's).
void check_json_string(std::string& out, std::string_view text);

// Checks the log in f (a seekable stream), named name in the findings,
// and prints them in the form: the human and brief forms on the standard
// error stream, JSON on the standard output, through one buffer (a write
// each 64 KiB). The checks across records in across run too, their
// findings among the others in the order of lines (after those of the
// same line). Returns the number of findings.
int check_print(FILE* f, const char* name, CheckForm form, AcrossSet across = ACROSS_NONE);
