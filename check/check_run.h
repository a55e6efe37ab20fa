// Checking a text database without converting it (ri2vod --check): the real
// reader runs with the check's hooks on, then the checks that need the whole
// log (identifiers, references) follow. The findings come in the order of
// lines, each with its code and, when asked for, its place on its line as
// stored and the edits that mend it.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "check/check_api.h"
#include "check/check_codes.h"

// A finding as it is told. Its text is "what is wrong; expected what".
// Places count bytes of the stored line from 1; without places asked for,
// column and endColumn are 0 and stored is empty.
struct CheckItem {
  int line = 1;
  int column = 0;
  int endColumn = 0;
  CheckCode code = CheckCode::MORE_FINDINGS;
  std::string_view text;
  std::string_view stored;  // the line as stored, its line end left out
  bool lineExists = false;  // the file has the line (not one past its end)
  const std::vector<CheckEdit>* fix = nullptr;  // the edits that mend it; may be empty
  // The row of a finding whose code is not among CheckCode's (a check
  // across records); null: that of code.
  const CheckCodeInfo* info = nullptr;
};

// The row of the item's code.
inline const CheckCodeInfo& check_item_info(const CheckItem& item) {
  return item.info != nullptr ? *item.info : check_code_info(item.code);
}

using CheckItemSink = std::function<void(const CheckItem& item)>;

// Checks the log in f (a seekable stream), named file_name in its findings,
// and gives sink each finding in their order once the last pass has ended;
// at most FINDINGS_PER_LINE (check/check_findings.h) of one line, then one
// that counts the rest. With places, each finding has its span on its line,
// the line and its fix. Returns the number of findings given. Loads into
// current_database, which must be initialised; it is loaded anew for every
// pass and holds the last one's records afterwards.
int txt_check_items(FILE* f, const char* file_name, bool places, const CheckItemSink& sink);

// Receives each finding's line, without its line end.
using CheckLineSink = std::function<void(std::string_view line)>;

// The findings of txt_check_items as one line each, "NAME.zr1:LINE: what is
// wrong; what was expected" (the brief form). Returns their number.
int txt_check_lines(FILE* f, const char* file_name, const CheckLineSink& sink);

// The same lines, as a list.
std::vector<std::string> txt_check_stream(FILE* f, const char* file_name);
