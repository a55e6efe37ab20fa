// A record's fields by the forms their values take.
#include "lsp/field_places.h"

namespace {

bool control(char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\n'; }

// Whether what follows at (control bytes passed over) ends a quoted value or
// a tuple: a ',', a '}', a line end, or the record's end.
bool closes_after(std::string_view text, size_t at, size_t end) {
  while (at < end && control(text[at])) ++at;
  return at >= end || text[at] == ',' || text[at] == '}' || text[at] == '\n';
}

// Past the closing character of a quoted text or tuple opened at open.
size_t closed_end(std::string_view text, size_t open, size_t end, char close) {
  for (size_t at = open + 1; at < end; ++at) {
    if (text[at] == close && closes_after(text, at + 1, end)) return at + 1;
  }
  return end;
}

// Past the '}' of a block opened at open; a backslash takes the next
// character as it is.
size_t block_end(std::string_view text, size_t open, size_t end) {
  for (size_t at = open + 1; at < end; ++at) {
    if (text[at] == '\\') {
      ++at;
    } else if (text[at] == '}') {
      return at + 1;
    }
  }
  return end;
}

// Past the last character of a plain value starting at at, which ends at a
// ',', '}' or line end; next becomes where reading goes on: past a ',' or
// line end, which the value takes as its end, at a '}', which ends the record.
size_t plain_end(std::string_view text, size_t at, size_t end, size_t& next) {
  size_t last = at;
  for (; at < end && text[at] != ',' && text[at] != '}' && text[at] != '\n'; ++at) {
    if (text[at] != ' ' && !control(text[at])) last = at + 1;
  }
  next = at < end && text[at] != '}' ? at + 1 : at;
  return last;
}

}  // namespace

std::vector<FieldPlace> lsp_field_places(std::string_view text, size_t begin, size_t end) {
  std::vector<FieldPlace> fields;
  if (end > text.size()) end = text.size();
  char last = '?';
  size_t last_at = begin;
  bool fresh = true;  // nothing counted since the previous value
  for (size_t pos = begin + 1; pos < end;) {
    const char c = text[pos];
    if (c != '=') {
      if (!control(c) && c != '}') {
        last = c == '\n' ? '\0' : c;
        last_at = pos;
        fresh = false;
      }
      ++pos;
      continue;
    }
    FieldPlace f{fresh ? '?' : last, fresh ? pos : last_at, 0, 0};
    size_t at = pos + 1;
    while (at < end && (text[at] == ' ' || control(text[at]))) ++at;
    f.valueBegin = at;
    size_t next = end;  // where reading goes on
    if (at >= end) {
      f.valueEnd = at;
    } else if (text[at] == '"' || text[at] == '(') {
      f.valueEnd = closed_end(text, at, end, text[at] == '"' ? '"' : ')');
    } else if (text[at] == '{') {
      // A computer's fields are read on as the record's; a block is passed over.
      f.valueEnd = f.key == 'C' ? at + 1 : block_end(text, at, end);
    } else {
      f.valueEnd = plain_end(text, at, end, next);
    }
    if (next == end) next = f.valueEnd;
    fields.push_back(f);
    pos = next > pos ? next : pos + 1;
    fresh = true;
  }
  return fields;
}

const FieldPlace* lsp_field(const std::vector<FieldPlace>& fields, char key) {
  for (const FieldPlace& f : fields) {
    if (f.key == key) return &f;
  }
  return nullptr;
}
