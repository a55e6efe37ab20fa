// The character stream of the text database and the reading steps built on
// it. Bytes are compared as unsigned char so that the letters from 0x80 up
// pass through unchanged.
#include "textdb/scanner.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "msg/catalogue.h"
#include "msg/message_line.h"
#include "msg/numbers.h"

int line_number = 0;

namespace {

constexpr int PIECE_SIZE = 200;  // bytes of one line piece
constexpr char EOL = '\0';       // the end-of-line mark

char line_buffer[PIECE_SIZE + 1];
int line_pos = PIECE_SIZE;  // next character to deliver
int line_len = -1;          // last character to deliver

constexpr unsigned char EXTRA_LETTERS[] = {0x91, 0x9B, 0x86, 0x92, 0x9D, 0x8F};

// Fills the buffer with the next line piece; false at the end of the file
// before any byte of it was stored.
bool load_piece(FILE* f) {
  int i = 0;
  int c = 0;
  while (i < PIECE_SIZE) {
    c = getc_unlocked(f);
    if (c == EOF) break;
    if (c == '\n') {
      ++line_number;
      break;
    }
    if (c >= 0x20) line_buffer[i++] = static_cast<char>(c);
  }
  if (c == EOF && i == 0) return false;
  line_buffer[i] = EOL;
  line_pos = 0;
  // A full piece has no mark of its own: the line goes on in the next piece.
  line_len = i == PIECE_SIZE ? PIECE_SIZE - 1 : i;
  return true;
}

bool ends_value(char ch) { return ch == ',' || ch == '}' || ch == EOL; }

// Stores ch at dest[i] while the field has room (keep characters at most).
void store(char* dest, int& i, int keep, char ch) {
  if (i < keep) dest[i++] = ch;
}

// A value between open and close; a close inside the value belongs to it
// unless a ',', '}' or line end follows. With terminate, a NUL follows the
// characters; without, the caller's blank filling stays behind them.
int read_delimited(FILE* f, char* dest, int size, char open, char close, bool terminate) {
  char ch = 0;
  do {
    if (txt_getc(f, &ch) < 0) return -1;
  } while (ch != open);

  const int keep = size - 1;
  char prev = ' ';
  int i = 0;
  bool eof = false;
  bool ended = false;
  while (i < keep) {
    if (txt_getc(f, &ch) < 0) {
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
  if (!eof && !ended) {
    // The field is full: the rest of the value is dropped.
    while (true) {
      if (txt_getc(f, &ch) < 0) {
        eof = true;
        break;
      }
      if (prev == close && ends_value(ch)) break;
      prev = ch;
    }
  }
  if (!eof && ch == '}') txt_ungetc(ch);
  return eof ? -1 : 1;
}

// A plain value: everything from the first non-blank character up to the
// next ',', '}' or line end. The first character is kept whatever it is.
int read_plain(FILE* f, char* dest, int size, int form) {
  if (size > 0) dest[0] = '\0';
  char ch = 0;
  do {
    if (txt_getc(f, &ch) < 0) return -1;
  } while (ch == ' ');
  if (ch == '(' && form == VALUE_PLAIN_OR_TUPLE) {
    txt_ungetc(ch);
    return read_delimited(f, dest, size, '(', ')', true);
  }
  const int keep = size - 1;
  int i = 0;
  store(dest, i, keep, ch);
  bool eof = false;
  while (true) {
    if (txt_getc(f, &ch) < 0) {
      eof = true;
      break;
    }
    if (ends_value(ch)) break;
    store(dest, i, keep, ch);
  }
  if (size > 0) dest[i] = '\0';
  if (!eof && ch == '}') txt_ungetc(ch);
  return eof ? -1 : 1;
}

// Reads up to the first '}' that no backslash precedes, or the end of the file.
void skip_block_rest(FILE* f) {
  bool escaped = false;
  char ch = 0;
  while (txt_getc(f, &ch) > 0) {
    if (ch == '}' && !escaped) return;
    escaped = ch == '\\' && !escaped;
  }
}

// Finishes a line of the block: terminated, and padded in BLOCK_LINES mode.
void end_block_line(char* line, int col, int width, int mode) {
  line[col] = '\0';
  if (mode == BLOCK_LINES) txt_pad(line, width);
}

// Reads a block into n lines of width w (each w + 2 bytes, all NUL): up to
// its '{', then the lines, then past its closing '}'. Returns the number of
// lines reached.
int fill_block(FILE* f, char* const* lines, int n, int w, int mode) {
  char ch = 0;
  bool eof = false;
  do {
    if (txt_getc(f, &ch) < 0) eof = true;
  } while (!eof && ch != '{');

  int line = 0;
  int col = 0;
  bool escaped = false;
  while (!eof && txt_getc(f, &ch) > 0) {
    if (ch == '}' && !escaped) break;
    if (ch == '\\' && !escaped) {
      escaped = true;
      continue;
    }
    escaped = false;
    if (static_cast<unsigned char>(ch) == LINE_BREAK) {
      end_block_line(lines[line], col, w, mode);
      if (line + 1 == n) {
        // No room for another line: the rest of the block is dropped.
        skip_block_rest(f);
        return n;
      }
      ++line;
      col = 0;
    } else if (col < w && txt_char_allowed(ch)) {
      lines[line][col++] = ch;
    }
  }
  end_block_line(lines[line], col, w, mode);
  return line + 1;
}

template <typename T>
std::unique_ptr<T[]> allocate(size_t count) {
  T* p = new (std::nothrow) T[count]();
  if (p == nullptr) out_of_memory();
  return std::unique_ptr<T[]>(p);
}

// The lines joined by '\n' into one text.
std::unique_ptr<char[]> join_lines(char* const* lines, int count) {
  size_t total = 0;
  for (int j = 0; j < count; ++j) total += std::strlen(lines[j]) + 1;
  auto joined = allocate<char>(total);
  char* out = joined.get();
  for (int j = 0; j < count; ++j) {
    size_t len = std::strlen(lines[j]);
    std::memcpy(out, lines[j], len);
    out += len;
    *out++ = '\n';
  }
  out[-1] = '\0';
  return joined;
}

}  // namespace

void txt_reset() {
  line_pos = PIECE_SIZE;
  line_len = -1;
  line_number = 0;
}

int txt_getc(FILE* f, char* ch) {
  if (line_pos > line_len && !load_piece(f)) return -1;
  *ch = line_buffer[line_pos++];
  return 1;
}

void txt_ungetc(char ch) {
  if (line_pos <= 0) return;  // nothing was delivered from this piece
  line_buffer[--line_pos] = ch;
}

char* txt_read_line(FILE* f, char* buf, int size) {
  if (size <= 0) return buf;
  int i = 0;
  while (true) {
    bool eof = false;
    while (i < size - 1) {
      if (txt_getc(f, &buf[i]) < 0) {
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
  char ch = 0;
  while (txt_getc(f, &ch) > 0) {
    if (ch == '{') return 1;
  }
  txt_report(MSG_NO_RECORD, 0, {line_number});
  return 0;
}

int txt_read_key(FILE* f, char* key) {
  *key = 0;
  char last = '?';
  char ch = 0;
  while (txt_getc(f, &ch) > 0) {
    if (ch == '=') {
      *key = last;
      return 1;
    }
    if (ch == '}') return 1;
    last = ch;
  }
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
      txt_report(MSG_VALUE_FORM, 6, {line_number, 1});
      fatal_exit(1);
  }
}

int txt_read_block(FILE* f, BlockText& dest, int n, int w, int mode) {
  // A block always has room for one line, and a width below 0 holds nothing.
  if (n < 1) n = 1;
  if (w < 0) w = 0;
  const size_t stride = static_cast<size_t>(w) + 2;
  auto lines = allocate<char*>(static_cast<size_t>(n));
  auto block = allocate<char>(static_cast<size_t>(n) * stride);
  for (int j = 0; j < n; ++j) lines[j] = block.get() + static_cast<size_t>(j) * stride;

  const int count = fill_block(f, lines.get(), n, w, mode);
  if (mode == BLOCK_JOINED) {
    dest.joined = join_lines(lines.get(), count);
    dest.lines.reset();
    dest.block.reset();
  } else {
    dest.lines = std::move(lines);
    dest.block = std::move(block);
    dest.joined.reset();
  }
  return count;
}

char* txt_pad(char* text, int width) {
  int len = static_cast<int>(std::strlen(text));
  if (len > width) return text;
  std::memset(text + len, ' ', static_cast<size_t>(width - len));
  text[width] = '\0';
  return text;
}

int txt_char_allowed(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  if (c >= 0x20 && c <= 0x7E) return 1;
  for (unsigned char extra : EXTRA_LETTERS) {
    if (c == extra) return 1;
  }
  return 0;
}

void txt_report(int number, int /*flags*/, MsgArgs args) {
  const std::string text = msg_format(msg_get(static_cast<int16_t>(number)), args);
  std::fputs(text.c_str(), stderr);
}
