// The framing of a text log, byte by byte: header lines, record starts and
// the end of each value in its form, as the reader's scanner takes them.
#include "textdb/record_spans.h"

#include <cstdlib>
#include <cstring>

namespace {

enum Form : char {
  PLAIN = 'p',
  QUOTED = 'q',
  TUPLE = 't',
  PLAIN_OR_TUPLE = 'o',
  BLOCK = 'b',     // a description block, or (a bike's) a quoted text
  COMPUTER = 'c',  // a record inside the record
};

// The keys of each section whose value is not a plain one, with their form.
struct KeyForms {
  Section section;
  const char* keys;
  const char* forms;
};

// The two strings run in parallel: in a bike, G is the sixth key and the sixth form is 't', a
// tuple. A key added to one string needs its form at the same place in the other.
constexpr KeyForms KEY_FORMS[] = {
    {Section::PERSONAL, "nap", "qqq"},
    {Section::HRM, "ns", "qq"},
    {Section::BIKE, "nbmsyGdC", "qqqqttbc"},
    {Section::TRAIL, "nmad", "qqtb"},
    {Section::TYPE, "nvzhd", "qtttb"},
    {Section::RATING, "d", "b"},
    {Section::ENTRY, "DRozhrTd", "ttttttt" "b"},
    {Section::GOAL, "nDPr", "qtto"},
    {Section::CALENDAR, "Dd", "tq"},
};
constexpr const char* COMPUTER_FORM_KEYS = "bmsz";
constexpr const char* COMPUTER_FORMS = "qqqt";

char form_of(const char* keys, const char* forms, char key) {
  const char* at = std::strchr(keys, key);
  // strchr also finds the terminator, so key 0 would match past the last key; the test makes it
  // plain.
  return at != nullptr && key != '\0' ? forms[at - keys] : static_cast<char>(PLAIN);
}

char form_in(Section s, char key) {
  for (const KeyForms& k : KEY_FORMS) {
    if (k.section == s) return form_of(k.keys, k.forms, key);
  }
  return PLAIN;
}

// Tabs and carriage returns count as control bytes, a line end does not. The cast keeps letters
// from 0x80 up out of the range.
bool control(char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\n'; }

struct Lexer {
  std::string_view b;
  size_t pos = 0;

  bool at_end() const { return pos >= b.size(); }

  // The next character that counts (control bytes dropped), without
  // consuming it; '\0' at the end.
  char peek_from(size_t& at) const {
    while (at < b.size() && control(b[at])) ++at;
    return at < b.size() ? b[at] : '\0';
  }
  char peek() {
    size_t at = pos;
    const char c = peek_from(at);
    pos = at;
    return c;
  }
  // Whether what follows at (control bytes dropped) ends a quoted value or a tuple.
  bool closes_after(size_t at) const {
    // Works on its own copy of the position, so looking ahead consumes nothing.
    const char c = peek_from(at);
    return at >= b.size() || c == ',' || c == '}' || c == '\n';
  }

  // Stops on the wanted character, not past it, and crosses line ends and anything else on the
  // way.
  bool skip_to(char wanted) {
    while (!at_end() && b[pos] != wanted) ++pos;
    return !at_end();
  }

  // From past the opening character to past the closing one that a ',',
  // '}' or line end follows.
  bool closed(char close, std::string& text) {
    // In "Tour "A" x", the quotes around A are followed by a letter and a blank, so they stay in
    // the text; only the last one, before the ',', closes. That ',' is left for the record loop.
    for (; !at_end(); ++pos) {
      const char c = b[pos];
      if (c == close && closes_after(pos + 1)) {
        ++pos;
        return true;
      }
      if (!control(c)) text += c;
    }
    return false;
  }

  // Blanks are dropped before the value but kept inside and after it. The end of the bytes also
  // ends a plain value; record() then fails for want of a '}'.
  bool plain(std::string& text) {
    while (!at_end() && (b[pos] == ' ' || control(b[pos]))) ++pos;
    for (; !at_end(); ++pos) {
      const char c = b[pos];
      if (c == ',' || c == '\n') {
        ++pos;
        return true;
      }
      if (c == '}') return true;  // stays, to end the record
      if (!control(c)) text += c;
    }
    return true;
  }

  bool block(std::string& text) {
    ++pos;  // the '{'
    for (; !at_end(); ++pos) {
      const char c = b[pos];
      // A backslash makes the next byte text whatever it is, so a\}b} gives a}b and ends at the
      // second brace.
      if (c == '\\' && pos + 1 < b.size()) {
        text += b[++pos];
      } else if (c == '}') {
        ++pos;
        return true;
      } else if (!control(c)) {
        text += c;
      }
    }
    return false;
  }

  bool value(char form, std::string& text, bool& computer) {
    switch (form) {
      case QUOTED:
        return skip_to('"') && (++pos, closed('"', text));
      case TUPLE:
        return skip_to('(') && (++pos, closed(')', text));
      case PLAIN_OR_TUPLE: {
        size_t at = pos;
        while (at < b.size() && (b[at] == ' ' || control(b[at]))) ++at;
        // The position has not moved yet, so either form starts from the same place and skips the
        // blanks itself.
        if (at < b.size() && b[at] == '(') return value(TUPLE, text, computer);
        return plain(text);
      }
      case BLOCK: {
        // Whichever of '{' and '"' comes first decides between a block and a quoted text.
        size_t at = pos;
        while (at < b.size() && b[at] != '{' && b[at] != '"') ++at;
        if (at >= b.size()) return false;
        pos = at;
        return b[at] == '"' ? (++pos, closed('"', text)) : block(text);
      }
      case COMPUTER:
        computer = true;
        // Stays on the '{'; record() steps over it before reading the inner record.
        return skip_to('{');
      default:
        return plain(text);
    }
  }

  // One record from past its '{' to past its '}'; nested is the computer.
  bool record(Section s, bool nested, std::vector<SpanField>& fields) {
    // The key is the last character that counts before the '='. So "n =5" has a blank as its key,
    // and an '=' with nothing between it and the previous value gets '?'; both read as plain.
    char last = '?';
    bool fresh = true;  // nothing read since the previous value
    for (;;) {
      if (at_end()) return false;
      const char c = b[pos];
      if (c == '}') {
        ++pos;
        return true;
      }
      if (c == '=') {
        ++pos;
        const char key = fresh ? '?' : last;
        const char form = nested ? form_of(COMPUTER_FORM_KEYS, COMPUTER_FORMS, key) : form_in(s, key);
        std::string text;
        bool computer = false;
        if (!value(form, text, computer)) return false;
        if (computer) {
          ++pos;
          // The inner fields are read only to find the matching '}' and are then dropped; the
          // computer's own field is kept with an empty value. COMPUTER_FORMS has no 'c', so the
          // nesting stops at one level.
          std::vector<SpanField> inner;
          if (!record(s, true, inner)) return false;
        }
        fields.push_back({key, std::move(text)});
        fresh = true;
        continue;
      }
      if (!control(c)) {
        // A line end as the last character gives key 0, so a key is not carried over to an '=' on
        // the next line.
        last = c == '\n' ? '\0' : c;
        fresh = false;
      }
      ++pos;
    }
  }
};

// The next line that holds a character that counts; false at the end.
bool header_line(std::string_view b, size_t& pos, HeaderLineSpan& line) {
  while (pos < b.size()) {
    const size_t end = b.find('\n', pos);
    const size_t stop = end == std::string_view::npos ? b.size() : end;
    size_t at = pos;
    bool counts = false;
    // A blank counts here, so a line of blanks is a header line without values, while one holding
    // just a carriage return is passed over.
    for (; at < stop; ++at) counts = counts || !control(b[at]);
    if (counts) {
      line.begin = pos;
      line.end = stop;
      for (size_t i = pos; i < stop;) {
        while (i < stop && (b[i] == ' ' || control(b[i]))) ++i;
        const size_t start = i;
        while (i < stop && b[i] != ' ' && !control(b[i])) ++i;
        if (i > start) line.values.push_back({start, i});
      }
      pos = stop < b.size() ? stop + 1 : stop;
      return true;
    }
    pos = stop < b.size() ? stop + 1 : stop;
  }
  return false;
}

bool header_numbers(std::string_view b, const HeaderLineSpan& line, int n, int* out) {
  if (line.values.size() < static_cast<size_t>(n)) return false;
  for (int i = 0; i < n; ++i) {
    const auto [start, end] = line.values[i];
    // strtol needs a terminated string, which a view does not give. It stops at the first stray
    // character: "12x" gives 12, "x" fails.
    std::string text(b.substr(start, end - start));
    char* stop = nullptr;
    out[i] = static_cast<int>(std::strtol(text.c_str(), &stop, 10));
    if (stop == text.c_str()) return false;
  }
  return true;
}

}  // namespace

bool txt_record_spans(std::string_view bytes, LogSpans& spans, std::string& error) {
  spans = LogSpans{};
  size_t pos = 0;
  for (int step = 0; step < 5; ++step) {
    if (!header_line(bytes, pos, spans.header[step])) {
      error = "the log ends before header line " + std::to_string(step + 1);
      return false;
    }
  }
  int line3[5];
  int line5[4];
  if (!header_numbers(bytes, spans.header[2], 5, line3) ||
      !header_numbers(bytes, spans.header[4], 4, line5)) {
    error = "header line 3 or 5 does not hold its numbers";
    return false;
  }
  for (const SectionInfo& info : SECTIONS) {
    const int v = info.headerLine == 3 ? line3[info.headerPlace - 1] : line5[info.headerPlace - 1];
    // A list with a negative count has no records; for a single record any value but 0, even -1,
    // means it is present.
    spans.counts[section_index(info.section)] = info.list ? (v > 0 ? v : 0) : (v != 0 ? 1 : 0);
  }
  Lexer lex{bytes, pos};
  for (const SectionInfo& info : SECTIONS) {
    auto& list = spans.records[section_index(info.section)];
    for (int i = 0; i < spans.counts[section_index(info.section)]; ++i) {
      if (!lex.skip_to('{')) {
        error = std::string("the log ends before ") + info.noun + " record " +
                std::to_string(i + 1);
        return false;
      }
      RecordSpan span;
      // The span runs from the '{' to just past the '}'. On a later failure the spans found so far
      // remain in place.
      span.begin = lex.pos++;
      if (!lex.record(info.section, false, span.fields)) {
        error = std::string(info.noun) + " record " + std::to_string(i + 1) + " has no end";
        return false;
      }
      span.end = lex.pos;
      list.push_back(std::move(span));
    }
  }
  return true;
}

const std::string* span_field(const RecordSpan& span, char key) {
  for (const SpanField& f : span.fields) {
    // The first field wins when a key occurs twice. The pointer leads into the span and lasts only
    // as long as its fields are unchanged.
    if (f.key == key) return &f.value;
  }
  return nullptr;
}

size_t span_line_end(std::string_view bytes, size_t pos) {
  const size_t nl = bytes.find('\n', pos);
  return nl == std::string_view::npos ? bytes.size() : nl + 1;
}

size_t span_line_begin(std::string_view bytes, size_t pos) {
  // The search starts before pos, so a position on a line end belongs to the line it ends: in
  // "ab\ncd", 2 gives 0 and 3 gives 3. At 0, pos - 1 would wrap round and search the whole text.
  const size_t nl = pos == 0 ? std::string_view::npos : bytes.rfind('\n', pos - 1);
  return nl == std::string_view::npos ? 0 : nl + 1;
}
