// The character stream of the text database and the reading steps built on
// it. Bytes are compared as unsigned char so that the letters from 0x80 up
// pass through unchanged. Values are taken from the pieces a run at a time
// where the single steps would store every character anyway.
#include "textdb/scanner.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "msg/message_line.h"
#include "msg/numbers.h"
#include "textdb/passed_over.h"
#include "textdb/pieces.h"
#include "textdb/read_hooks.h"
#include "textdb/scan_kernels.h"

namespace {

// The next character, as txt_getc gives it.
inline int next_char(FILE* f, char* ch) {
  if (txt_pieces.pos > txt_pieces.len && !piece_load(f)) return -1;
  *ch = txt_pieces.line[txt_pieces.pos++];
  return 1;
}

bool ends_value(char ch) { return ch == ',' || ch == '}' || ch == EOL; }

// Copies the piece's bytes [from .. to) to dest[i ..] while the field has room
// (keep characters at most).
void store_run(char* dest, int& i, int keep, int from, int to) {
  const int n = std::min(to - from, keep - i);
  if (n <= 0) return;
  std::memcpy(dest + i, txt_pieces.line + from, static_cast<size_t>(n));
  i += n;
}

// Stores ch at dest[i] while the field has room (keep characters at most).
void store(char* dest, int& i, int keep, char ch) {
  if (i < keep) dest[i++] = ch;
}

// A value between open and close; a close inside the value belongs to it
// unless a ',', '}' or line end follows. With terminate, a NUL follows the
// characters; without, the caller's blank filling stays behind them.
int read_delimited(FILE* f, char* dest, int size, char open, char close, bool terminate) {
  PieceCursor c(f);
  char ch = 0;
  std::string skipped;  // what a check is told was passed over before the opening one
  bool passed = false;  // a character other than a blank or line end before it
  bool brace = false;
  while (true) {
    if (!c.next(ch)) return -1;
    if (ch == open) break;
    passed = passed || (ch != ' ' && ch != EOL);
    brace = brace || ch == '{';
    if (txt_read_hooks != nullptr && skipped.size() < PIECE_SIZE) skipped += ch;
  }

  const int keep = size - 1;
  char prev = ' ';
  int i = 0;
  bool eof = false;
  bool ended = false;
  while (i < keep) {
    if (prev != close) {
      // Up to the next close every character is stored: a run at a time,
      // stopping where the field fills as the single steps would.
      if (c.pos > c.len && !c.load()) {
        eof = true;
        break;
      }
      const int to = std::min(find_any(txt_pieces.line, c.pos, c.len + 1, close, close, close),
                              c.pos + keep - i);
      if (to > c.pos) {
        store_run(dest, i, keep, c.pos, to);
        c.pos = to;
        ch = prev = txt_pieces.line[to - 1];
        continue;
      }
    }
    if (!c.next(ch)) {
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
  bool dropped = false;
  if (!eof && !ended) {
    // The field is full: the rest of the value is dropped.
    while (true) {
      if (!c.next(ch)) {
        eof = true;
        break;
      }
      if (prev == close && ends_value(ch)) break;
      dropped = dropped || ch != close;
      prev = ch;
    }
  }
  if (!eof && ch == '}') c.unget(ch);
  passed_over_delimited(open == '(', dest, i, passed, brace, eof, dropped);
  if (txt_read_hooks != nullptr) {
    const ValueEnd how = eof ? ValueEnd::END_OF_FILE : dropped ? ValueEnd::CUT : ValueEnd::ENDED;
    txt_read_hooks->value(open == '(' ? VALUE_TUPLE : VALUE_QUOTED, dest, i, how, skipped);
  }
  return eof ? -1 : 1;
}

// The rest of a plain value whose first character is ch.
int plain_rest(PieceCursor& c, char* dest, int size, char ch) {
  const int keep = size - 1;
  int i = 0;
  store(dest, i, keep, ch);
  bool eof = false;
  while (true) {
    // Everything up to the terminator is stored (as far as it fits), a run
    // at a time.
    if (c.pos > c.len && !c.load()) {
      eof = true;
      break;
    }
    const int to = find_any(txt_pieces.line, c.pos, c.len + 1, ',', '}', EOL);
    store_run(dest, i, keep, c.pos, to);
    c.pos = to;
    if (to > c.len) continue;
    ch = txt_pieces.line[c.pos++];  // the terminator
    break;
  }
  if (size > 0) dest[i] = '\0';
  if (!eof && ch == '}') c.unget(ch);
  if (txt_read_hooks != nullptr) {
    txt_read_hooks->value(VALUE_PLAIN, dest, i, eof ? ValueEnd::END_OF_FILE : ValueEnd::ENDED, {});
  }
  return eof ? -1 : 1;
}

// A plain value: everything from the first non-blank character up to the
// next ',', '}' or line end. The first character is kept whatever it is.
int read_plain(FILE* f, char* dest, int size, int form) {
  if (size > 0) dest[0] = '\0';
  {
    PieceCursor c(f);
    char ch = 0;
    do {
      if (!c.next(ch)) return -1;
    } while (ch == ' ');
    if (ch != '(' || form != VALUE_PLAIN_OR_TUPLE) return plain_rest(c, dest, size, ch);
    c.unget(ch);
  }
  return read_delimited(f, dest, size, '(', ')', true);
}

// A plain value lying whole in the piece: after its first non-blank
// character (kept whatever it is) its terminator follows within the piece
// and the field's room. A ',' or line end is consumed, so its place becomes
// the text's end; before a '}', which stays to be read, the text is copied
// into buf. nullptr when the general path must read it.
const char* plain_in_piece(char* buf, int size) {
  const int len = txt_pieces.len;
  char* line = txt_pieces.line;
  int p = txt_pieces.pos;
  while (p <= len && line[p] == ' ') ++p;
  if (p > len) return nullptr;
  const int to = find_any(line, p + 1, len + 1, ',', '}', EOL);
  const int n = to - p;
  if (to > len || n > size - 1) return nullptr;
  char* text = line + p;
  if (line[to] == '}') {
    std::memcpy(buf, text, static_cast<size_t>(n));
    buf[n] = '\0';
    text = buf;
    txt_pieces.pos = to;
  } else {
    line[to] = '\0';
    txt_pieces.pos = to + 1;
  }
  if (txt_read_hooks != nullptr) txt_read_hooks->value(VALUE_PLAIN, text, n, ValueEnd::ENDED, {});
  return text;
}

// A tuple lying whole in the piece: its '(' comes next, and its first ')'
// is followed within the piece by a ',', '}' or the line end, with the text
// within the field's room. The ')' (consumed) becomes the text's end; a '}'
// stays to be read. nullptr when the general path must read it.
const char* tuple_in_piece(int size) {
  const int len = txt_pieces.len;
  char* line = txt_pieces.line;
  const int open = txt_pieces.pos;
  if (open > len || line[open] != '(') return nullptr;
  const int close = find_any(line, open + 1, len + 1, ')', ')', ')');
  if (close >= len || !ends_value(line[close + 1]) || close - open - 1 > size - 1) return nullptr;
  line[close] = '\0';
  txt_pieces.pos = line[close + 1] == '}' ? close + 1 : close + 2;
  if (txt_read_hooks != nullptr) {
    txt_read_hooks->value(VALUE_TUPLE, line + open + 1, close - open - 1, ValueEnd::ENDED, {});
  }
  return line + open + 1;
}

}  // namespace

void txt_reset() { piece_reset(); }

int txt_line_number() { return txt_pieces.lineNumber; }

int txt_line_of_piece() { return txt_pieces.lineNumber + (txt_pieces.lineOpen ? 1 : 0); }

int txt_getc(FILE* f, char* ch) { return next_char(f, ch); }

void txt_ungetc(char ch) {
  if (txt_pieces.pos <= 0) return;  // nothing was delivered from this piece
  txt_pieces.line[--txt_pieces.pos] = ch;
}

char* txt_read_line(FILE* f, char* buf, int size) {
  if (size <= 0) return buf;
  int i = 0;
  while (true) {
    bool eof = false;
    while (i < size - 1) {
      if (next_char(f, &buf[i]) < 0) {
        eof = true;
        break;
      }
      if (buf[i] == EOL) break;
      ++i;
    }
    // Empty lines are skipped; at the end of the file the text stays empty.
    if (i > 0 || eof || size == 1) break;
  }
  buf[i] = '\0';
  return buf;
}

int txt_find_record(FILE* f) {
  if (txt_read_hooks != nullptr && txt_read_hooks->findRecord != nullptr) {
    return txt_read_hooks->findRecord(f);
  }
  char ch = 0;
  while (next_char(f, &ch) > 0) {
    if (ch == '{') {
      passed_over_record();
      return 1;
    }
  }
  txt_report(MSG_NO_RECORD, 0, {txt_pieces.lineNumber});
  return 0;
}

int txt_read_key(FILE* f, char* key) {
  if (txt_read_hooks != nullptr && txt_read_hooks->readKey != nullptr) {
    return txt_read_hooks->readKey(f, key);
  }
  *key = 0;
  char last = '?';
  char ch = 0;
  while (next_char(f, &ch) > 0) {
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
      txt_report(MSG_VALUE_FORM, 6, {txt_pieces.lineNumber, 1});
      fatal_exit(1);
  }
}

const char* txt_value_text(FILE* f, char* buf, int size, int form) {
  if (form == VALUE_PLAIN || form == VALUE_TUPLE) {
    if (txt_pieces.pos > txt_pieces.len && !piece_load(f)) {
      // The file ended before the value began.
      if (size > 0) buf[0] = '\0';
      return buf;
    }
    const char* text = form == VALUE_PLAIN ? plain_in_piece(buf, size) : tuple_in_piece(size);
    if (text != nullptr) return text;
  }
  txt_read_value(f, buf, size, form);
  return buf;
}
