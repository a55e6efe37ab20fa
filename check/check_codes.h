// The stable codes of the checker's findings: one row per kind of finding,
// with its code, a short name and what it means. A code is a letter and
// three digits, the first digit its group: 1 the header, 2 single values,
// 3 records and keys, 4 identifiers and references, 5 bytes and character
// set, 9 the report itself. Codes are never reused: a finding that goes
// away keeps its row, marked retired, and a new kind takes a new number.
// The manual page ri2vod(1) lists the same rows.
#pragma once

#include <cstdint>

#include "check/check_api.h"

enum class CheckCode : uint8_t {
  HEADER_UNREADABLE,
  HEADER_COUNT,
  HEADER_PRESENCE,
  HEADER_NEXT_ID,
  VALUE_TRAILING,
  VALUE_NOT_NUMBER,
  VALUE_RANGE,
  VALUE_MISSING,
  VALUE_TOO_MANY,
  VALUE_EMPTY,
  DATE_DASHES,
  DATE_NONE,
  QUOTE_NOT_OPENED,
  QUOTE_TO_END,
  QUOTE_RUNS_ON,
  TEXT_TOO_LONG,
  TUPLE_NOT_OPENED,
  TUPLE_TO_END,
  TUPLE_RUNS_ON,
  TUPLE_NOT_CLOSED,
  DECIMAL_COMMA,
  LIST_NOT_OPENED,
  GEARS_UNPARSED,
  GEARS_LAST_TOOTH,
  GOAL_WEEK,
  RATING_SCALE,
  RECORD_AFTER_SECTIONS,
  KEY_AGAIN,
  KEY_UNKNOWN,
  BRACE_STRAY,
  BRACE_RUN_INTO,
  RECORD_OPEN,
  RECORD_DROPPED,
  BIKE_DROPPED,
  GOAL_DROPPED,
  NOTE_DROPPED,
  RATING_ORDER,
  FILE_ENDS,
  FIELDS_OUTSIDE,
  EQUALS_FIRST,
  TEXT_BETWEEN,
  COMPUTER_DROPPED,
  ID_AGAIN,
  REFERENCE_MISSING,
  BYTE_DROPPED,
  BLOCK_LINES,
  BLOCK_WIDTH,
  FILE_UTF8,
  MORE_FINDINGS,
};

inline constexpr int CHECK_CODE_TOTAL = static_cast<int>(CheckCode::MORE_FINDINGS) + 1;

struct CheckCodeInfo {
  CheckCode code;
  const char* id;       // "Z201": printed, documented, never reused
  const char* name;     // a short name, as in JSON and the manual page
  const char* meaning;  // one line: what the finding says
  CheckSeverity severity;
};

// The row of a code.
const CheckCodeInfo& check_code_info(CheckCode code);

// Every row, in the order of the codes.
const CheckCodeInfo* check_code_table();
