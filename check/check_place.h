// Where a finding stands on its stored line, and the edit that mends it
// where the fault is mechanical: found from the finding's place (a key, a
// brace, a header value, with the column the reader had as a hint) on the
// line's bytes as they are stored.
#pragma once

#include <string_view>
#include <vector>

#include "check/check_api.h"
#include "check/check_findings.h"

// Bytes [column, endColumn) of the line, from 1.
struct CheckSpan {
  int column = 1;
  int endColumn = 1;
};

// The span of the finding with this place and text on the stored line.
CheckSpan check_place_span(const FindingPlace& place, std::string_view stored,
                           std::string_view text);

// Adds to fix the edits that mend the finding at line, whose span is span,
// when its code has a mechanical fix that this line allows.
void check_place_fix(const FindingPlace& place, std::string_view stored, CheckSpan span, int line,
                     std::vector<CheckEdit>& fix);
