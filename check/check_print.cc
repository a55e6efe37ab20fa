// The printed forms of the findings.
#include "check/check_print.h"

#include <algorithm>
#include <array>
#include <climits>
#include <exception>
#include <thread>
#include <cstring>
#include <vector>

#include "check/check_codepage.h"
#include "check/check_codes.h"
#include "util/code_page.h"

namespace {

constexpr std::string_view EXPECTED = "; expected ";
constexpr size_t CONTEXT_BEFORE = 30;  // bytes shown before a span in a cut line
constexpr const char* DIGITS = "0123456789abcdef";

// The length of a UTF-8 sequence of 2-4 bytes at p[i], or 0.
size_t utf8_length(std::string_view p, size_t i) {
  const auto c = static_cast<unsigned char>(p[i]);
  if (c < 0xC2 || c > 0xF4) return 0;
  const size_t len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  if (i + len > p.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(p[i + k]);
    if (b < 0x80 || b > 0xBF) return 0;
  }
  return len;
}

// How the line's bytes show: printable ASCII as it is, a tab as a blank,
// UTF-8 sequences as they are, the letters of code page 865 as letters,
// any other byte as \xHH. Each piece's width in columns of a terminal.
struct Shown {
  std::vector<std::string> piece;  // per byte; empty for the rest of a sequence
  std::vector<size_t> width;
};

Shown shown_bytes(std::string_view line) {
  Shown s;
  s.piece.resize(line.size());
  s.width.resize(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    std::string& p = s.piece[i];
    if (c >= 0x20 && c < 0x7F) {
      p = std::string(1, static_cast<char>(c));
    } else if (c == '\t') {
      p = " ";
    } else if (const size_t len = utf8_length(line, i); len > 0) {
      p.assign(line.substr(i, len));
      s.width[i] = 1;
      i += len - 1;
      continue;
    } else if (cp865_char(c) != 0) {
      utf8_put(p, cp865_char(c));
      s.width[i] = 1;
      continue;
    } else {
      p = std::string("\\x") + DIGITS[c >> 4] + DIGITS[c & 15];
    }
    s.width[i] = p.size();
  }
  return s;
}

// A number's decimal digits.
struct Digits {
  char digits[12];
  size_t n = 0;
  explicit Digits(int value) {
    char reversed[12];
    size_t k = 0;
    for (auto v = static_cast<unsigned>(std::max(value, 0)); k == 0 || v > 0; v /= 10) {
      reversed[k++] = static_cast<char>('0' + v % 10);
    }
    while (k > 0) digits[n++] = reversed[--k];
  }
  size_t size() const { return n; }
  std::string_view text() const { return {digits, n}; }
};

// Bytes written into room made beforehand.
struct Put {
  char* p;
  void bytes(std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    p += s.size();
  }
  void fill(size_t n, char c) {
    std::memset(p, c, n);
    p += n;
  }
  void byte(char c) { *p++ = c; }
};

// Printable ASCII alone: each byte one column as it is.
bool plain(std::string_view line) {
  for (char ch : line) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7F) return false;
  }
  return true;
}

// The line's number, right-aligned in five columns (or more), and " | ";
// the carets' line begins with as many blanks.
void gutter(std::string& out, std::string& carets, int line_number) {
  char digits[16];
  size_t n = 0;
  for (auto v = static_cast<unsigned>(line_number); n == 0 || v > 0; v /= 10) {
    digits[n++] = static_cast<char>('0' + v % 10);
  }
  const size_t width = std::max<size_t>(n, 5);
  out.append(width - n, ' ');
  while (n > 0) out += digits[--n];
  out += " | ";
  carets.assign(width, ' ');
  carets += " | ";
}

// The excerpt: the line (cut around the span when long) and the carets.
void excerpt(std::string& out, const CheckItem& item) {
  const std::string_view line = item.stored;
  std::string carets;
  const Shown shown = shown_bytes(line);
  const size_t from = std::min(static_cast<size_t>(std::max(item.column, 1) - 1), line.size());
  const size_t to = std::clamp(static_cast<size_t>(std::max(item.endColumn, 1) - 1), from, line.size());
  size_t total = 0;
  for (size_t w : shown.width) total += w;
  size_t first = 0;
  size_t last = line.size();
  if (total > EXCERPT_WIDTH) {
    first = from;
    size_t used = 0;
    while (first > 0 && used + shown.width[first - 1] <= CONTEXT_BEFORE) used += shown.width[--first];
    last = first;
    for (used = 0; last < line.size() && used + shown.width[last] <= EXCERPT_WIDTH; ++last) {
      used += shown.width[last];
    }
    while (last < line.size() && shown.width[last] == 0) ++last;  // the rest of a sequence
  }
  gutter(out, carets, item.line);
  if (first > 0) {
    out += "...";
    carets += "   ";
  }
  for (size_t i = first; i < last; ++i) {
    out += shown.piece[i];
    if (i < from) {
      carets.append(shown.width[i], ' ');
    } else if (i == from) {
      carets += '^';
      carets.append(shown.width[i] > 1 ? shown.width[i] - 1 : 0, '~');
    } else if (i < to) {
      carets.append(shown.width[i], '~');
    }
  }
  if (last < line.size()) out += "...";
  // A span at the line's end (an empty line, or one the file ends in).
  if (from >= last) carets += '^';
  out += '\n';
  out += carets;
  out += '\n';
}

std::string_view message_of(std::string_view text) {
  const size_t cut = text.rfind(EXPECTED);
  return cut == std::string_view::npos ? text : text.substr(0, cut);
}

std::string_view expected_of(std::string_view text) {
  const size_t cut = text.rfind(EXPECTED);
  return cut == std::string_view::npos ? std::string_view() : text.substr(cut + EXPECTED.size());
}

void json_number(std::string& out, const char* key, long value) {
  out += '"';
  out += key;
  out += "\":";
  out += std::to_string(value);
}

void json_field(std::string& out, const char* key, std::string_view value) {
  out += '"';
  out += key;
  out += "\":";
  check_json_string(out, value);
}

// The output of check_print, a write each 64 KiB. A write that fails is
// let go, as a print that fails always was here: the status tells the
// findings, not the printing.
struct Writer {
  static constexpr size_t SIZE = 64 * 1024;
  FILE* to;
  std::string buf;

  void maybe_flush() {
    if (buf.size() >= SIZE) flush();
  }
  void flush() {
    if (!buf.empty()) std::fwrite(buf.data(), 1, buf.size(), to);
    buf.clear();
  }
};

}  // namespace

void check_brief_line(std::string& out, std::string_view name, const CheckItem& item) {
  out.assign(name);
  out += ':';
  out += std::to_string(item.line);
  out += ": ";
  out += item.text;
}

void check_human(std::string& out, std::string_view name, const CheckItem& item) {
  // A log can have a finding in every entry: the usual finding, whose line
  // needs no cutting, is written into room made for it at once.
  const std::string_view line = item.stored;
  const bool quick = item.lineExists && line.size() <= EXCERPT_WIDTH && plain(line);
  const Digits at(item.line);
  const Digits column(item.column);
  const std::string_view code = check_item_info(item).id;
  const size_t gutter_width = std::max<size_t>(at.size(), 5);
  const size_t from = std::min(static_cast<size_t>(std::max(item.column, 1) - 1), line.size());
  const size_t to = std::clamp(static_cast<size_t>(std::max(item.endColumn, 1) - 1), from + 1,
                               std::max(line.size(), from + 1));
  size_t total = name.size() + 1 + at.size() + 1 + column.size() + 2 + code.size() + 2 +
                 item.text.size() + 1;
  if (quick) total += 2 * (gutter_width + 3) + line.size() + 1 + to + 1;
  const size_t start = out.size();
  out.resize(start + total);
  Put put{out.data() + start};
  put.bytes(name);
  put.byte(':');
  put.bytes(at.text());
  put.byte(':');
  put.bytes(column.text());
  put.bytes(": ");
  put.bytes(code);
  put.bytes(": ");
  put.bytes(item.text);
  put.byte('\n');
  if (quick) {
    put.fill(gutter_width - at.size(), ' ');
    put.bytes(at.text());
    put.bytes(" | ");
    put.bytes(line);
    put.byte('\n');
    put.fill(gutter_width, ' ');
    put.bytes(" | ");
    put.fill(from, ' ');
    put.byte('^');
    put.fill(to - from - 1, '~');
    put.byte('\n');
  } else if (item.lineExists) {
    excerpt(out, item);
  }
}

void check_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\u00";
      out += DIGITS[c >> 4];
      out += DIGITS[c & 15];
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (const size_t len = utf8_length(text, i); len > 0) {
      out.append(text.substr(i, len));
      i += len - 1;
    } else {
      const uint32_t letter = cp865_char(c);
      utf8_put(out, letter != 0 ? letter : 0xFFFD);
    }
  }
  out += '"';
}

void check_json_finding(std::string& out, std::string_view name, const CheckItem& item) {
  const CheckCodeInfo& info = check_item_info(item);
  out += '{';
  json_field(out, "file", name);
  out += ',';
  json_number(out, "line", item.line);
  out += ',';
  json_number(out, "column", item.column);
  out += ',';
  json_number(out, "endColumn", item.endColumn);
  out += ',';
  json_field(out, "code", info.id);
  out += ',';
  json_field(out, "name", info.name);
  out += ',';
  json_field(out, "severity", info.severity == CheckSeverity::ERROR ? "error" : "warning");
  out += ',';
  json_field(out, "message", message_of(item.text));
  out += ',';
  json_field(out, "expected", expected_of(item.text));
  if (item.fix != nullptr && !item.fix->empty()) {
    out += ",\"fix\":[";
    for (size_t i = 0; i < item.fix->size(); ++i) {
      const CheckEdit& e = (*item.fix)[i];
      if (i > 0) out += ',';
      out += '{';
      json_number(out, "line", e.line);
      out += ',';
      json_number(out, "column", e.column);
      out += ',';
      json_number(out, "endColumn", e.endColumn);
      out += ',';
      json_field(out, "newText", e.newText);
      out += '}';
    }
    out += ']';
  }
  out += '}';
}

namespace {

// The rows of the checks across records, as the printed forms take them.
const CheckCodeInfo& across_info(std::string_view code) {
  static const auto rows = [] {
    std::array<CheckCodeInfo, ACROSS_CHECK_COUNT> r{};
    for (int i = 0; i < ACROSS_CHECK_COUNT; ++i) {
      const AcrossCheckInfo& a = ACROSS_CHECKS[i];
      r[static_cast<size_t>(i)] = {CheckCode::MORE_FINDINGS, a.code, a.name, a.meaning, CheckSeverity::WARNING};
    }
    return r;
  }();
  for (const CheckCodeInfo& row : rows) {
    if (code == row.id) return row;
  }
  return check_code_info(CheckCode::MORE_FINDINGS);
}

// The bytes of a seekable stream, read from its start into room of their
// size (a log can be large: no growing and copying); it is rewound.
std::string stream_bytes(FILE* f) {
  std::string bytes;
  long size = 0;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::max(std::ftell(f), 0L);
  std::rewind(f);
  bytes.resize(static_cast<size_t>(size));
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  // A file that grew meanwhile: the rest as it comes.
  char chunk[64 * 1024];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
  std::rewind(f);
  return bytes;
}

// The findings across records, handed out as items in the order of lines;
// their lines are found in the log's bytes by a cursor that only moves on.
struct AcrossFeed {
  std::string bytes;
  std::vector<CheckDiagnostic> found;
  size_t next = 0;
  size_t lineStart = 0;
  int lineNumber = 1;
  std::string text;

  std::string_view line(int wanted) {
    while (lineNumber < wanted && lineStart < bytes.size()) {
      const size_t end = bytes.find('\n', lineStart);
      lineStart = end == std::string::npos ? bytes.size() : end + 1;
      ++lineNumber;
    }
    const size_t end = std::min(bytes.find('\n', lineStart), bytes.size());
    std::string_view l(bytes.data() + lineStart, end - lineStart);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    return l;
  }

  // Gives sink each finding before line (all of them for INT_MAX).
  void before(int line_number, const CheckItemSink& sink) {
    for (; next < found.size() && found[next].line < line_number; ++next) {
      const CheckDiagnostic& d = found[next];
      text = d.message;
      if (!d.expected.empty()) text += "; expected " + d.expected;
      CheckItem item;
      item.line = d.line;
      item.column = d.column;
      item.endColumn = d.endColumn;
      item.text = text;
      item.stored = line(d.line);
      item.lineExists = true;
      item.fix = &d.fix;
      item.info = &across_info(d.code);
      sink(item);
    }
  }
};

}  // namespace

int check_print(FILE* f, const char* name, CheckForm form, AcrossSet across) {
  Writer out{form == CheckForm::JSON ? stdout : stderr, {}};
  out.buf.reserve(Writer::SIZE + 4096);
  std::string line;
  int told = 0;
  if (form == CheckForm::JSON) {
    out.buf += "{\"file\":";
    check_json_string(out.buf, name);
    out.buf += ",\"findings\":[";
  }
  // The checks across records read the bytes on their own, so they run on
  // a thread of their own beside the reader; their findings are merged in
  // once both are done (an exception of theirs, exhausted memory, is
  // thrown on here).
  AcrossFeed feed;
  std::thread beside;
  std::exception_ptr failed;
  if (across != ACROSS_NONE) {
    feed.bytes = stream_bytes(f);
    beside = std::thread([&] {
      try {
        feed.found = check_across(feed.bytes, across);
      } catch (...) {
        failed = std::current_exception();
      }
    });
  }
  struct Join {
    std::thread& t;
    ~Join() {
      if (t.joinable()) t.join();
    }
  } join{beside};
  const CheckItemSink print = [&](const CheckItem& item) {
    switch (form) {
      case CheckForm::BRIEF:
        check_brief_line(line, name, item);
        out.buf += line;
        out.buf += '\n';
        break;
      case CheckForm::HUMAN:
        check_human(out.buf, name, item);
        break;
      case CheckForm::JSON:
        if (told > 0) out.buf += ',';
        out.buf += '\n';
        check_json_finding(out.buf, name, item);
        break;
    }
    ++told;
    out.maybe_flush();
  };
  if (across == ACROSS_NONE) {
    txt_check_items(f, name, form != CheckForm::BRIEF, print);
  } else {
    // An item's texts live only while it is given: the findings are printed
    // into memory in their order of lines, with the others' merged in as
    // soon as those are known.
    txt_check_items(f, name, form != CheckForm::BRIEF, [&](const CheckItem& item) {
      if (beside.joinable()) {
        beside.join();
        if (failed) std::rethrow_exception(failed);
      }
      feed.before(item.line, print);
      print(item);
    });
    if (beside.joinable()) beside.join();
    if (failed) std::rethrow_exception(failed);
    feed.before(INT_MAX, print);
  }
  if (form == CheckForm::JSON) {
    out.buf += told > 0 ? "\n]}\n" : "]}\n";
  }
  out.flush();
  return told;
}
