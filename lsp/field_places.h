// Where the fields of one record lie in a log's text: the key, and the value
// from its first character to past its last, found by the value's own form
// (a quoted text, a tuple, a block or a nested record, a plain value). For
// pointing at a field in the editor; the record's bounds come from the
// reader's framing (textdb/record_spans.h).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

struct FieldPlace {
  char key;           // as the reader takes it: the character right before '='
  size_t keyAt;       // the key's offset (the '=' when the key is '?')
  size_t valueBegin;  // the value's first character after blanks
  size_t valueEnd;    // one past its last (a closing quote, ')' or '}')
};

// The fields of the record text[begin, end) (begin at its '{'), in their
// order. A bike's computer (C={...}) is a value whose fields follow as the
// record's own.
std::vector<FieldPlace> lsp_field_places(std::string_view text, size_t begin, size_t end);

// The first field with key, or null.
const FieldPlace* lsp_field(const std::vector<FieldPlace>& fields, char key);
