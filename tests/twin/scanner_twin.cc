// The scanner's straightforward twin, for the differential tests only: the
// same interface as textdb/scanner.h and textdb/blocks.h, every rule taken
// one byte at a time, each byte straight from the stream (getc), every
// character stored by itself. The shipped scanner must give exactly what
// this gives.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "db/text_store.h"
#include "msg/message_line.h"
#include "msg/numbers.h"
#include "textdb/passed_over.h"
#include "textdb/scanner.h"

namespace {

constexpr int PIECE_SIZE = 200;  // bytes of one line piece
constexpr char EOL = '\0';       // the end-of-line mark

// The piece being delivered and the line count.
struct Twin {
  char line[PIECE_SIZE + 1];
  int pos = PIECE_SIZE;  // next character to deliver
  int len = -1;          // last character to deliver
  int lineNumber = 0;
  bool lineOpen = false;  // the piece does not end its line
  int utf8Wanted = 0;     // continuation bytes a UTF-8 lead byte still wants
};
Twin twin;

// Every byte of the file, as it comes: a lead byte of UTF-8 followed by all
// the continuation bytes it wants makes the file UTF-8.
void note_byte(int c) {
  const bool continuation = c >= 0x80 && c <= 0xBF;
  if (twin.utf8Wanted > 0 && continuation) {
    if (--twin.utf8Wanted == 0) passed_over_note(Passed::UTF8);
    return;
  }
  twin.utf8Wanted = 0;
  if (c >= 0xC2 && c <= 0xDF) twin.utf8Wanted = 1;
  if (c >= 0xE0 && c <= 0xEF) twin.utf8Wanted = 2;
  if (c >= 0xF0 && c <= 0xF4) twin.utf8Wanted = 3;
}

// The next piece: the bytes up to a line end or 200 stored ones, control
// bytes dropped; false at the end of the file before any byte was stored.
bool load_piece(FILE* f) {
  int i = 0;
  int c = 0;
  while (i < PIECE_SIZE) {
    c = std::getc(f);
    if (c == EOF) break;
    note_byte(c);
    if (c == '\n') {
      ++twin.lineNumber;
      break;
    }
    if (c >= 0x20) twin.line[i++] = static_cast<char>(c);
  }
  if (c == EOF && i == 0) return false;
  twin.lineOpen = c != '\n';
  twin.line[i] = EOL;
  twin.pos = 0;
  // A full piece has no mark of its own: the line goes on in the next piece.
  twin.len = i == PIECE_SIZE ? PIECE_SIZE - 1 : i;
  return true;
}

bool next(FILE* f, char& ch) {
  if (twin.pos > twin.len && !load_piece(f)) return false;
  ch = twin.line[twin.pos++];
  return true;
}

void unget(char ch) {
  if (twin.pos > 0) twin.line[--twin.pos] = ch;
}

bool ends_value(char ch) { return ch == ',' || ch == '}' || ch == EOL; }

void store(char* dest, int& i, int keep, char ch) {
  if (i < keep) dest[i++] = ch;
}

// A value between open and close; a close inside the value belongs to it
// unless a ',', '}' or line end follows.
int read_delimited(FILE* f, char* dest, int size, char open, char close, bool terminate) {
  char ch = 0;
  bool passed = false;  // a character other than a blank or line end before it
  bool brace = false;
  do {
    if (!next(f, ch)) return -1;
    if (ch != open && ch != ' ' && ch != EOL) passed = true;
    if (ch == '{') brace = true;
  } while (ch != open);
  const int keep = size - 1;
  char prev = ' ';
  int i = 0;
  bool eof = false;
  bool ended = false;
  while (i < keep) {
    if (!next(f, ch)) {
      eof = true;
      break;
    }
    if (prev == close) {
      if (ends_value(ch)) {
        ended = true;
        break;
      }
      store(dest, i, keep, prev);
    }
    if (ch != close) store(dest, i, keep, ch);
    prev = ch;
  }
  if (terminate && size > 0) dest[i] = '\0';
  bool cut = false;  // something other than a close was dropped
  if (!eof && !ended) {
    while (true) {
      if (!next(f, ch)) {
        eof = true;
        break;
      }
      if (prev == close && ends_value(ch)) break;
      if (ch != close) cut = true;
      prev = ch;
    }
  }
  if (!eof && ch == '}') unget(ch);
  passed_over_delimited(open == '(', dest, i, passed, brace, eof, cut);
  return eof ? -1 : 1;
}

int read_plain(FILE* f, char* dest, int size, int form) {
  if (size > 0) dest[0] = '\0';
  char ch = 0;
  do {
    if (!next(f, ch)) return -1;
  } while (ch == ' ');
  if (ch == '(' && form == VALUE_PLAIN_OR_TUPLE) {
    unget(ch);
    return read_delimited(f, dest, size, '(', ')', true);
  }
  const int keep = size - 1;
  int i = 0;
  store(dest, i, keep, ch);
  bool eof = false;
  while (true) {
    if (!next(f, ch)) {
      eof = true;
      break;
    }
    if (ends_value(ch)) break;
    store(dest, i, keep, ch);
  }
  if (size > 0) dest[i] = '\0';
  if (!eof && ch == '}') unget(ch);
  return eof ? -1 : 1;
}

// Where a block's lines go: n lines of room w + 2 in BLOCK_LINES mode, or
// one text whose lines follow each other, each ended by '\n'.
struct Lines {
  char* base;
  bool joined;
  int n;
  int w;
  int mode;
};

int fill_block(FILE* f, const Lines& out, char** end) {
  char ch = 0;
  bool eof = false;
  do {
    if (!next(f, ch)) eof = true;
  } while (!eof && ch != '{');

  const size_t stride = static_cast<size_t>(out.w) + 2;
  int line = 0;
  int col = 0;
  char* start = out.base;
  bool escaped = false;
  bool full = false;
  const auto end_line = [&] {
    if (out.joined) {
      start[col] = '\n';
      return;
    }
    start[col] = '\0';
    if (out.mode == BLOCK_LINES) txt_pad(start, out.w);
  };
  while (!eof && next(f, ch)) {
    if (ch == '}' && !escaped) break;
    if (ch == '\\' && !escaped) {
      escaped = true;
      continue;
    }
    escaped = false;
    if (static_cast<unsigned char>(ch) == LINE_BREAK) {
      end_line();
      if (line + 1 == out.n) {
        full = true;
        break;
      }
      start += out.joined ? static_cast<size_t>(col) + 1 : stride;
      ++line;
      col = 0;
    } else if (col < out.w && txt_char_allowed(ch)) {
      start[col++] = ch;
    } else if (txt_char_allowed(ch)) {
      passed_over_block_cut(txt_line_of_piece());
    } else if (ch != EOL) {
      passed_over_block_byte(static_cast<unsigned char>(ch), txt_line_of_piece());
    }
  }
  if (full) {
    // The rest of the block is dropped, up to its closing '}'.
    const int line = txt_line_of_piece();
    bool esc = false;
    bool dropped = false;
    while (next(f, ch)) {
      if (ch == '}' && !esc) break;
      if (ch != ' ' && ch != EOL) dropped = true;
      esc = ch == '\\' && !esc;
    }
    if (dropped) passed_over_block_cut(line);
  } else {
    end_line();
  }
  if (end != nullptr) *end = start + col;
  return line + 1;
}

template <typename T>
std::unique_ptr<T[]> allocate(size_t count) {
  T* p = new (std::nothrow) T[count]();
  if (p == nullptr) out_of_memory();
  return std::unique_ptr<T[]>(p);
}

}  // namespace

int txt_line_number() { return twin.lineNumber; }

int txt_line_of_piece() { return twin.lineNumber + (twin.lineOpen ? 1 : 0); }

void txt_reset() { twin = Twin{}; }

int txt_getc(FILE* f, char* ch) { return next(f, *ch) ? 1 : -1; }

void txt_ungetc(char ch) { unget(ch); }

char* txt_read_line(FILE* f, char* buf, int size) {
  if (size <= 0) return buf;
  int i = 0;
  while (true) {
    bool eof = false;
    while (i < size - 1) {
      if (!next(f, buf[i])) {
        eof = true;
        break;
      }
      if (buf[i] == EOL) break;
      ++i;
    }
    if (i > 0 || eof || size == 1) break;
  }
  buf[i] = '\0';
  return buf;
}

int txt_find_record(FILE* f) {
  char ch = 0;
  while (next(f, ch)) {
    if (ch == '{') {
      passed_over_record();
      return 1;
    }
  }
  txt_report(MSG_NO_RECORD, 0, {twin.lineNumber});
  return 0;
}

int txt_read_key(FILE* f, char* key) {
  *key = 0;
  char last = '?';
  char ch = 0;
  while (next(f, ch)) {
    if (ch == '=') {
      *key = last;
      return 1;
    }
    if (ch == '}') return 1;
    if (ch == '{') passed_over_brace();
    last = ch;
  }
  passed_over_note(Passed::RECORD);  // the file ended inside the record
  return -1;
}

int txt_read_value(FILE* f, char* dest, int size, int form) {
  switch (form) {
    case VALUE_QUOTED:
      if (size > 0) {
        std::memset(dest, ' ', static_cast<size_t>(size - 1));
        dest[size - 1] = '\0';
      }
      return read_delimited(f, dest, size, '"', '"', false);
    case VALUE_TUPLE:
      if (size > 0) dest[0] = '\0';
      return read_delimited(f, dest, size, '(', ')', true);
    case VALUE_PLAIN:
    case VALUE_PLAIN_OR_TUPLE:
      return read_plain(f, dest, size, form);
    default:
      txt_report(MSG_VALUE_FORM, 6, {twin.lineNumber, 1});
      fatal_exit(1);
  }
}

const char* txt_value_text(FILE* f, char* buf, int size, int form) {
  txt_read_value(f, buf, size, form);
  return buf;
}

int txt_read_block(FILE* f, BlockText& dest, int n, int w, int mode) {
  if (n < 1) n = 1;
  if (w < 0) w = 0;
  if (mode == BLOCK_JOINED) {
    // Room for the longest text the block can be, kept whole.
    const size_t room = static_cast<size_t>(n) * (static_cast<size_t>(w) + 1) + 1;
    char* text = new (std::nothrow) char[room];
    if (text == nullptr) out_of_memory();
    char* end = nullptr;
    const int count = fill_block(f, {text, true, n, w, mode}, &end);
    *end = '\0';
    dest.joined = HeapText(text);
    dest.lines.reset();
    dest.block.reset();
    return count;
  }
  const size_t stride = static_cast<size_t>(w) + 2;
  auto lines = allocate<char*>(static_cast<size_t>(n));
  auto block = allocate<char>(static_cast<size_t>(n) * stride);
  for (int j = 0; j < n; ++j) lines[j] = block.get() + static_cast<size_t>(j) * stride;
  const int count = fill_block(f, {block.get(), false, n, w, mode}, nullptr);
  dest.lines = std::move(lines);
  dest.block = std::move(block);
  dest.joined.reset();
  return count;
}
