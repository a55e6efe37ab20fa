// An entry's references, R=(bike,trail,training type,rating), in a log's
// text: which one stands at a place, what each names, and where the record
// it names is. Records are found by the reader's own framing
// (txt_record_spans), which keeps what it found before a fault, so a log
// broken further down still answers for the records above the break.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/section_table.h"
#include "textdb/record_spans.h"

// One value of an R= tuple.
struct RefValue {
  size_t begin = 0;  // the value's digits in the text
  size_t end = 0;
  bool number = false;  // false: the place holds no number
  uint16_t id = 0;      // as the reader converts it ("%hu")
};

// The R= field of one entry.
struct EntryRefs {
  size_t begin = 0;              // the key R
  size_t end = 0;                // past the ')'
  std::vector<RefValue> values;  // bike, trail, training type, rating: as many as written
};

// The records of text, as far as its framing can be followed.
LogSpans lsp_log_spans(std::string_view text);

// The R= field of the training entry whose record holds offset, when offset
// lies within that field (from its key to its ')').
bool lsp_refs_at(std::string_view text, const LogSpans& spans, size_t offset, EntryRefs& refs);

// The section the value at place (from 0) of an R= tuple names; place 3 is
// the rating, which names no record.
bool lsp_ref_section(size_t place, Section& section);

// The first record of section whose I= is id, or null.
const RecordSpan* lsp_record_with_id(const LogSpans& spans, Section section, uint16_t id);

// The hover text of an entry's references: a line for each value, with the
// bike, trail and training type named.
std::string lsp_refs_text(const LogSpans& spans, const EntryRefs& refs);

// Where record's I= field lies in text (the key to the value's end); the
// record's '{' when it has none.
void lsp_id_place(std::string_view text, const RecordSpan& record, size_t& begin, size_t& end);
