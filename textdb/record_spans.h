// Where each part of a text log lies in its bytes: the five header lines and
// every record of every section, found by the reader's own framing rules
// (control bytes other than the line end count for nothing, a record starts
// at the next '{', a value ends as its form ends). It does not convert the
// values: a record's fields are kept as the texts the reader would take, so
// that a caller can tell which loaded record a span holds. For editing a log
// in place without touching the bytes around the records.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "db/section_table.h"

// One field of a record as written: its key and the value's text (quoted
// texts without their quotes, tuples without their parentheses, plain
// values without leading blanks; control bytes dropped).
struct SpanField {
  char key;
  std::string value;
};

struct RecordSpan {
  size_t begin = 0;  // the '{'
  size_t end = 0;    // one past the closing '}'
  std::vector<SpanField> fields;
};

// A header line: where its text starts and ends (the line end excluded) and
// where each blank-separated value of it lies.
struct HeaderLineSpan {
  size_t begin = 0;
  size_t end = 0;
  std::vector<std::pair<size_t, size_t>> values;  // [begin, end) of each value
};

struct LogSpans {
  std::array<HeaderLineSpan, 5> header;
  SectionCounts counts{};  // what the header announces, as the reader takes it
  std::array<std::vector<RecordSpan>, SECTION_TOTAL> records;
};

// Finds the header lines and the records the header announces. False, with
// why in error, when the bytes end before a header line or a record, or a
// header line does not hold the numbers the reader needs.
bool txt_record_spans(std::string_view bytes, LogSpans& spans, std::string& error);

// The value of the first field with key, or null.
const std::string* span_field(const RecordSpan& span, char key);

// Where the line holding pos ends: one past its '\n', or the end of bytes.
size_t span_line_end(std::string_view bytes, size_t pos);

// Where the line holding pos begins.
size_t span_line_begin(std::string_view bytes, size_t pos);
