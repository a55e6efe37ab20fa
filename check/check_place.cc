// The spans of findings on their lines, and the fixes of the mechanical
// faults.
#include "check/check_place.h"

#include <string>

namespace {

constexpr size_t NONE = std::string_view::npos;

// The key followed by '=' where the reader had it, else the first one
// from there on (a long line's later pieces and dropped control bytes put
// it further right), else the first on the line.
size_t find_key(std::string_view line, char key, uint32_t hint) {
  if (hint >= 1 && hint < line.size() && line[hint - 1] == key && line[hint] == '=') {
    return hint - 1;
  }
  size_t first = NONE;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    if (line[i] != key || line[i + 1] != '=') continue;
    if (i + 1 >= hint) return i;
    if (first == NONE) first = i;
  }
  return first;
}

// A character where the reader had it, else the first from there on, else
// the first.
size_t find_char(std::string_view line, char c, uint32_t hint) {
  if (hint >= 1 && hint <= line.size() && line[hint - 1] == c) return hint - 1;
  const size_t after = hint >= 1 ? line.find(c, hint - 1) : NONE;
  return after != NONE ? after : line.find(c);
}

// One past the end of the value that begins at `from` (after its '='), on
// this line: a tuple, a quoted text or a block to its closing character, a
// plain value to the next ',' or '}' (blanks before it left out).
size_t value_end(std::string_view line, size_t from) {
  const size_t n = line.size();
  size_t i = from;
  while (i < n && line[i] == ' ') ++i;
  if (i < n && (line[i] == '(' || line[i] == '"' || line[i] == '{')) {
    const char close = line[i] == '(' ? ')' : line[i] == '"' ? '"' : '}';
    const size_t c = line.find(close, i + 1);
    return c == NONE ? n : c + 1;
  }
  size_t e = i;
  while (e < n && line[e] != ',' && line[e] != '}') ++e;
  while (e > i && line[e - 1] == ' ') --e;
  return e;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// The span of value `index` (from 1) of a line of blank-separated values.
bool nth_word(std::string_view line, size_t index, size_t& from, size_t& to) {
  size_t i = 0;
  for (size_t k = 1;; ++k) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) return false;
    size_t e = i;
    while (e < line.size() && line[e] != ' ' && line[e] != '\t') ++e;
    if (k == index) {
      from = i;
      to = e;
      return true;
    }
    i = e;
  }
}

// The span of value `index` (from 0) inside the tuple that begins at open.
bool tuple_item(std::string_view line, size_t open, size_t index, size_t& from, size_t& to) {
  size_t i = open + 1;
  for (size_t k = 0; i <= line.size(); ++k) {
    size_t e = i;
    while (e < line.size() && line[e] != ',' && line[e] != ')') ++e;
    if (k == index) {
      from = i;
      to = e;
      while (from < to && line[from] == ' ') ++from;
      while (to > from && line[to - 1] == ' ') --to;
      return to > from;
    }
    if (e >= line.size() || line[e] == ')') return false;
    i = e + 1;
  }
  return false;
}

// The text between the finding's first quotes: what it quotes of the line.
std::string_view quoted(std::string_view text) {
  if (text.empty() || text[0] != '\'') return {};
  const size_t close = text.find("' stands");
  return close == NONE ? std::string_view() : text.substr(1, close - 1);
}

bool continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

size_t first_utf8(std::string_view line, size_t& len) {
  for (size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c < 0xC2 || c > 0xF4) continue;
    len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    bool ok = i + len <= line.size();
    for (size_t k = 1; ok && k < len; ++k) ok = continuation(static_cast<unsigned char>(line[i + k]));
    if (ok) return i;
  }
  return NONE;
}

CheckSpan bytes(size_t from, size_t to) {
  return {static_cast<int>(from) + 1, static_cast<int>(to) + 1};
}

}  // namespace

CheckSpan check_place_span(const FindingPlace& place, std::string_view stored,
                           std::string_view text) {
  const CheckSpan whole = bytes(0, stored.size());
  size_t from = NONE;
  size_t to = NONE;
  switch (place.kind) {
    case PlaceKind::LINE:
      return whole;
    case PlaceKind::KEY:
      from = find_key(stored, place.key, place.hint);
      to = from + 2;
      break;
    case PlaceKind::VALUE:
    case PlaceKind::DECIMAL:
      from = find_key(stored, place.key, place.hint);
      if (from == NONE) break;
      to = std::max(value_end(stored, from + 2), from + 2);
      if (place.kind == PlaceKind::DECIMAL && to < stored.size() && stored[to] == ',') {
        ++to;
        while (to < stored.size() && digit(stored[to])) ++to;
      }
      break;
    case PlaceKind::BRACE:
      from = find_char(stored, '{', place.hint);
      to = from + 1;
      break;
    case PlaceKind::EQUALS:
      from = stored.find('=');
      to = from + 1;
      break;
    case PlaceKind::HEADER_VALUE:
      if (!nth_word(stored, static_cast<unsigned char>(place.key), from, to)) from = NONE;
      break;
    case PlaceKind::REFERENCE: {
      const size_t key = find_key(stored, place.key, place.hint);
      const size_t open = key == NONE ? NONE : stored.find_first_not_of(' ', key + 2);
      if (open == NONE || stored[open] != '(' || !tuple_item(stored, open, place.extra, from, to)) {
        from = NONE;
      }
      break;
    }
    case PlaceKind::BYTE:
      from = stored.find(static_cast<char>(place.extra));
      to = from + 1;
      break;
    case PlaceKind::BLOCK_WIDTH: {
      const size_t open = stored.find("={");
      const size_t start = open == NONE ? 0 : open + 2;
      from = start + place.extra;
      to = stored.size();
      while (to > from && stored[to - 1] == '}') --to;
      if (from >= to) from = NONE;
      break;
    }
    case PlaceKind::GAP: {
      const std::string_view shown = quoted(text);
      if (shown.empty()) break;
      const size_t hint = place.hint >= 1 ? place.hint - 1 : 0;
      from = stored.find(shown, hint > 0 && hint < stored.size() ? hint - std::min<size_t>(hint, 1) : 0);
      if (from == NONE) from = stored.find(shown);
      if (from != NONE) {
        to = from + shown.size();
      } else {
        // Quoted across a line end: its first word is on this line.
        const std::string_view word = shown.substr(0, shown.find(' '));
        from = stored.find(word);
        to = from + word.size();
      }
      break;
    }
    case PlaceKind::FIRST_UTF8: {
      size_t len = 0;
      from = first_utf8(stored, len);
      to = from + len;
      break;
    }
  }
  if (from == NONE || from >= stored.size()) return whole;
  return bytes(from, std::min(to, stored.size()));
}

void check_place_fix(const FindingPlace& place, std::string_view stored, CheckSpan span, int line,
                     std::vector<CheckEdit>& fix) {
  const auto from = static_cast<size_t>(span.column - 1);
  const auto to = static_cast<size_t>(span.endColumn - 1);
  const std::string_view spanned = stored.substr(from, to - from);
  switch (place.code) {
    case CheckCode::HEADER_COUNT:
    case CheckCode::HEADER_PRESENCE:
    case CheckCode::HEADER_NEXT_ID:
      if (place.kind == PlaceKind::HEADER_VALUE && !spanned.empty()) {
        fix.push_back({line, span.column, span.endColumn, std::to_string(place.extra)});
      }
      return;
    case CheckCode::DECIMAL_COMMA: {
      const size_t comma = spanned.rfind(',');
      if (comma == NONE) return;
      const int at = span.column + static_cast<int>(comma);
      fix.push_back({line, at, at + 1, "."});
      return;
    }
    case CheckCode::DATE_DASHES: {
      const size_t open = spanned.find('(');
      const size_t close = spanned.rfind(')');
      if (open == NONE) return;
      const size_t end = close == NONE || close < open ? spanned.size() : close;
      std::string inner(spanned.substr(open + 1, end - open - 1));
      for (size_t i = 1; i + 1 < inner.size(); ++i) {
        if (inner[i] == '-' && digit(inner[i - 1])) inner[i] = ',';
      }
      fix.push_back({line, span.column + static_cast<int>(open) + 1,
                     span.column + static_cast<int>(end), inner});
      return;
    }
    default:
      return;
  }
}
