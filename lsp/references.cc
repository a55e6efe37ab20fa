// References of training entries and the records they name.
#include "lsp/references.h"

#include <cstdlib>

#include "lsp/field_places.h"

namespace {

// Resolves the tuple in an entry's R field to the records it names. lsp_refs_at finds the tuple
// under an offset and cuts it into values; a value's place in the tuple picks its section, and its
// id the record within that section. From these come the text describing the tuple and the span of
// a record's id. Spans hold offsets, so each call needs the same text they were made from.
constexpr char REFS_KEY = 'R';
constexpr Section REFERENCED[3] = {Section::BIKE, Section::TRAIL, Section::TYPE};

// A value of the tuple: blanks around it are not part of it.
RefValue ref_value(std::string_view text, size_t begin, size_t end) {
  // The cast matters: where char is signed, a byte above 0x7F would be negative and pass for a
  // control character.
  while (begin < end && (text[begin] == ' ' || static_cast<unsigned char>(text[begin]) < 0x20))
    ++begin;
  while (end > begin && (text[end - 1] == ' ' || static_cast<unsigned char>(text[end - 1]) < 0x20))
    --end;
  RefValue v{begin, end, false, 0};
  unsigned long n = 0;
  size_t at = begin;
  for (; at < end && text[at] >= '0' && text[at] <= '9'; ++at)
    n = n * 10 + static_cast<unsigned long>(text[at] - '0');
  // One leading digit is enough: "12x" reads as 12, while "x", "-1" and an empty value are no
  // number.
  v.number = at > begin;
  // "%hu" keeps the low 16 bits of what it reads.
  v.id = static_cast<uint16_t>(n & 0xFFFF);
  return v;
}

std::string trimmed(const std::string* s) {
  if (s == nullptr) return {};
  const size_t b = s->find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s->substr(b, s->find_last_not_of(' ') - b + 1);
}

}  // namespace

LogSpans lsp_log_spans(std::string_view text) {
  LogSpans spans;
  std::string error;
  // On a fault the records found before it stay: they are what a hover can use.
  txt_record_spans(text, spans, error);
  return spans;
}

bool lsp_refs_at(std::string_view text, const LogSpans& spans, size_t offset, EntryRefs& refs) {
  for (const RecordSpan& entry : spans.records[section_index(Section::ENTRY)]) {
    if (offset < entry.begin || offset >= entry.end) continue;
    const std::vector<FieldPlace> fields = lsp_field_places(text, entry.begin, entry.end);
    const FieldPlace* r = lsp_field(fields, REFS_KEY);
    // Only offsets from the key to the end of its value count; elsewhere in the entry the answer
    // is false and refs stays untouched.
    if (r == nullptr || r->valueBegin >= r->valueEnd || text[r->valueBegin] != '(' ||
        offset < r->keyAt || offset >= r->valueEnd)
      return false;
    refs = EntryRefs{r->keyAt, r->valueEnd, {}};
    // Without a closing ')' the last value runs to the end of the field.
    const size_t close = text[r->valueEnd - 1] == ')' ? r->valueEnd - 1 : r->valueEnd;
    size_t from = r->valueBegin + 1;
    for (size_t at = from; at <= close; ++at) {
      // The end is tested first, because close may equal the text's size, where there is no
      // character to read. "(2,1,1,0)" gives four values, "()" a single empty one.
      if (at == close || text[at] == ',') {
        refs.values.push_back(ref_value(text, from, at));
        from = at + 1;
      }
    }
    return true;
  }
  return false;
}

bool lsp_ref_section(size_t place, Section& section) {
  if (place >= 3) return false;
  section = REFERENCED[place];
  return true;
}

const RecordSpan* lsp_record_with_id(const LogSpans& spans, Section section, uint16_t id) {
  for (const RecordSpan& record : spans.records[section_index(section)]) {
    const std::string* value = span_field(record, 'I');
    // Both ids are cut to 16 bits, so a record with I=65537 answers to id 1. Of several records
    // with the same id, the first wins.
    if (value != nullptr &&
        static_cast<uint16_t>(std::strtoul(value->c_str(), nullptr, 10) & 0xFFFF) == id) {
      return &record;
    }
  }
  return nullptr;
}

std::string lsp_refs_text(const LogSpans& spans, const EntryRefs& refs) {
  std::string out;
  // The fourth place is the rating, which names no record; values after it are left out.
  for (size_t place = 0; place < refs.values.size() && place < 4; ++place) {
    const RefValue& v = refs.values[place];
    Section section;
    const bool names = lsp_ref_section(place, section);
    const std::string noun = names ? section_info(section).noun : "rating";
    if (!out.empty()) out += '\n';
    if (!v.number) {
      out += noun + ": not a number";
    } else if (!names) {
      out += noun + " " + std::to_string(v.id);
    } else if (v.id == 0) {
      // Id 0 means no reference, so it is settled before any record is looked up.
      out += noun + ": none";
    } else if (const RecordSpan* record = lsp_record_with_id(spans, section, v.id)) {
      out += noun + " " + std::to_string(v.id) + ": " + trimmed(span_field(*record, 'n'));
    } else {
      out += noun + " " + std::to_string(v.id) + ": no such " + noun;
    }
  }
  return out;
}

void lsp_id_place(std::string_view text, const RecordSpan& record, size_t& begin, size_t& end) {
  const std::vector<FieldPlace> fields = lsp_field_places(text, record.begin, record.end);
  const FieldPlace* id = lsp_field(fields, 'I');
  begin = id != nullptr ? id->keyAt : record.begin;
  end = id != nullptr ? id->valueEnd : record.begin + 1;
}
