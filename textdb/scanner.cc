// The character stream of the text database and the reading steps built on
// it. Bytes are compared as unsigned char so that the letters from 0x80 up
// pass through unchanged. The stream is read in large chunks into a buffer
// of the scanner's own, and line pieces are cut from it a run of ordinary
// bytes at a time; every rule of the pieces (200 bytes, control bytes
// dropped, the end-of-line mark, the line count) stays as if the bytes came
// one by one from the stream.
#include "textdb/scanner.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "msg/catalogue.h"
#include "msg/message_line.h"
#include "msg/numbers.h"

int line_number = 0;

namespace {

constexpr int PIECE_SIZE = 200;  // bytes of one line piece
constexpr char EOL = '\0';       // the end-of-line mark
constexpr size_t CHUNK_SIZE = 64 * 1024;

// A piece and its end-of-line mark, and room behind them for reading the
// piece in sixteen-byte words.
char line_buffer[PIECE_SIZE + 1 + 15];
int line_pos = PIECE_SIZE;  // next character to deliver
int line_len = -1;          // last character to deliver

// Bytes read ahead from chunk_stream and not yet cut into pieces.
unsigned char chunk[CHUNK_SIZE];
size_t chunk_pos = 0;
size_t chunk_end = 0;
FILE* chunk_stream = nullptr;

bool reference_paths = false;

constexpr unsigned char EXTRA_LETTERS[] = {0x91, 0x9B, 0x86, 0x92, 0x9D, 0x8F};

// The next chunk of the stream; false at its end.
bool refill(FILE* f) {
  chunk_pos = 0;
  chunk_end = fread_unlocked(chunk, 1, CHUNK_SIZE, f);
  return chunk_end > 0;
}

// The number of leading bytes of p[0 .. n) that are not control bytes.
size_t ordinary_run(const unsigned char* p, size_t n) {
  size_t k = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Eight bytes at a time: a byte below 0x20 sets the top bit of its lane;
    // lanes above the first such byte may be wrong, the first one is not.
    constexpr uint64_t ONES = 0x0101010101010101u;
    for (; k + 8 <= n; k += 8) {
      uint64_t x;
      std::memcpy(&x, p + k, 8);
      const uint64_t low = (x - ONES * 0x20) & ~x & (ONES * 0x80);
      if (low != 0) return k + static_cast<size_t>(std::countr_zero(low)) / 8;
    }
  }
  while (k < n && p[k] >= 0x20) ++k;
  return k;
}

// A piece read byte by byte through the stream, the straightforward path;
// c is left on the last byte read (EOF at the end).
int load_bytes(FILE* f, int& c) {
  int i = 0;
  while (i < PIECE_SIZE) {
    c = getc_unlocked(f);
    if (c == EOF) break;
    if (c == '\n') {
      ++line_number;
      break;
    }
    if (c >= 0x20) line_buffer[i++] = static_cast<char>(c);
  }
  return i;
}

// A piece cut from the chunk: runs of ordinary bytes are copied whole.
int load_chunked(FILE* f, int& c) {
  int i = 0;
  while (i < PIECE_SIZE) {
    if (chunk_pos == chunk_end && !refill(f)) {
      c = EOF;
      break;
    }
    const size_t room = std::min(static_cast<size_t>(PIECE_SIZE - i), chunk_end - chunk_pos);
    const size_t run = ordinary_run(chunk + chunk_pos, room);
    std::memcpy(line_buffer + i, chunk + chunk_pos, run);
    i += static_cast<int>(run);
    chunk_pos += run;
    if (run == room) continue;
    c = chunk[chunk_pos++];
    if (c == '\n') {
      ++line_number;
      break;
    }
  }
  return i;
}

// Fills the buffer with the next line piece; false at the end of the file
// before any byte of it was stored.
bool load_piece(FILE* f) {
  if (f != chunk_stream) {
    // Bytes read ahead belong to the stream they came from.
    chunk_stream = f;
    chunk_pos = chunk_end = 0;
  }
  int c = 0;
  // The reference path takes over once the bytes read ahead are used up.
  const int i = reference_paths && chunk_pos == chunk_end ? load_bytes(f, c) : load_chunked(f, c);
  if (c == EOF && i == 0) return false;
  line_buffer[i] = EOL;
  line_pos = 0;
  // A full piece has no mark of its own: the line goes on in the next piece.
  line_len = i == PIECE_SIZE ? PIECE_SIZE - 1 : i;
  return true;
}

// The next character, as txt_getc gives it.
inline int next_char(FILE* f, char* ch) {
  if (line_pos > line_len && !load_piece(f)) return -1;
  *ch = line_buffer[line_pos++];
  return 1;
}

// The scanner's position held in locals while a loop runs: stores through
// char pointers could alias the position and force it to memory at every
// character. It is written back when the cursor goes, so nothing else may
// touch the scanner while a cursor lives.
struct Cursor {
  FILE* f;
  int pos = line_pos;
  int len = line_len;

  explicit Cursor(FILE* stream) : f(stream) {}
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;
  ~Cursor() { line_pos = pos; }

  // The next piece; false at the end of the file.
  bool load() {
    if (!load_piece(f)) return false;
    pos = 0;
    len = line_len;
    return true;
  }

  // As txt_getc: false at the end of the file.
  bool next(char& ch) {
    if (pos > len && !load()) return false;
    ch = line_buffer[pos++];
    return true;
  }

  // As txt_ungetc.
  void unget(char ch) {
    if (pos > 0) line_buffer[--pos] = ch;
  }
};

bool ends_value(char ch) { return ch == ',' || ch == '}' || ch == EOL; }

// Stores ch at dest[i] while the field has room (keep characters at most).
void store(char* dest, int& i, int keep, char ch) {
  if (i < keep) dest[i++] = ch;
}

// A value between open and close; a close inside the value belongs to it
// unless a ',', '}' or line end follows. With terminate, a NUL follows the
// characters; without, the caller's blank filling stays behind them.
int read_delimited(FILE* f, char* dest, int size, char open, char close, bool terminate) {
  Cursor c(f);
  char ch = 0;
  do {
    if (!c.next(ch)) return -1;
  } while (ch != open);

  const int keep = size - 1;
  char prev = ' ';
  int i = 0;
  bool eof = false;
  bool ended = false;
  while (i < keep) {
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
  if (!eof && !ended) {
    // The field is full: the rest of the value is dropped.
    while (true) {
      if (!c.next(ch)) {
        eof = true;
        break;
      }
      if (prev == close && ends_value(ch)) break;
      prev = ch;
    }
  }
  if (!eof && ch == '}') c.unget(ch);
  return eof ? -1 : 1;
}

// The rest of a plain value whose first character is ch.
int plain_rest(Cursor& c, char* dest, int size, char ch) {
  const int keep = size - 1;
  int i = 0;
  store(dest, i, keep, ch);
  bool eof = false;
  while (true) {
    if (!c.next(ch)) {
      eof = true;
      break;
    }
    if (ends_value(ch)) break;
    store(dest, i, keep, ch);
  }
  if (size > 0) dest[i] = '\0';
  if (!eof && ch == '}') c.unget(ch);
  return eof ? -1 : 1;
}

// A plain value: everything from the first non-blank character up to the
// next ',', '}' or line end. The first character is kept whatever it is.
int read_plain(FILE* f, char* dest, int size, int form) {
  if (size > 0) dest[0] = '\0';
  {
    Cursor c(f);
    char ch = 0;
    do {
      if (!c.next(ch)) return -1;
    } while (ch == ' ');
    if (ch != '(' || form != VALUE_PLAIN_OR_TUPLE) return plain_rest(c, dest, size, ch);
    c.unget(ch);
  }
  return read_delimited(f, dest, size, '(', ')', true);
}

// Reads up to the first '}' that no backslash precedes, or the end of the file.
void skip_block_rest(Cursor& c) {
  bool escaped = false;
  char ch = 0;
  while (c.next(ch)) {
    if (ch == '}' && !escaped) return;
    escaped = ch == '\\' && !escaped;
  }
}

// Where fill_block puts the lines of a block: n lines of at most w
// characters; `slack` bytes more than w + 2 may be written in each line, and
// `lengths`, when given, receives the length of every line reached.
struct BlockLines {
  char* const* lines;
  int n;
  int w;
  int mode;
  int slack;
  int* lengths;
};

// Finishes a line of the block: terminated, and padded in BLOCK_LINES mode.
void end_block_line(const BlockLines& out, int line, int col) {
  out.lines[line][col] = '\0';
  if (out.mode == BLOCK_LINES) txt_pad(out.lines[line], out.w);
  if (out.lengths != nullptr) out.lengths[line] = col;
}

// The positions of the current piece that hold a byte a block cannot take
// as a plain character (one not allowed, a backslash or a brace), one bit
// each; bits beyond the piece mean nothing.
struct PieceMarks {
  uint64_t bits[4];
};

// Characters that in a block only take their place in the line.
struct PlainTable {
  bool plain[256] = {};
  PlainTable() {
    for (int c = 0; c < 256; ++c) {
      plain[c] = txt_char_allowed(static_cast<char>(c)) && c != '\\' && c != '}';
    }
  }
};
const PlainTable block_plain;

void mark_piece(PieceMarks& m, int len) {
  m = {};
#if defined(__SSE2__)
  // Sixteen bytes at a time; line_buffer has room behind the piece for the
  // last window.
  const __m128i blank_less_one = _mm_set1_epi8(0x1F);
  const __m128i del = _mm_set1_epi8(0x7F);
  for (int base = 0; base <= len; base += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line_buffer + base));
    __m128i allowed = _mm_and_si128(_mm_cmpgt_epi8(v, blank_less_one), _mm_cmplt_epi8(v, del));
    for (unsigned char extra : EXTRA_LETTERS) {
      allowed = _mm_or_si128(allowed, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(extra))));
    }
    const __m128i escapes = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')),
                                         _mm_cmpeq_epi8(v, _mm_set1_epi8('}')));
    const int plain = _mm_movemask_epi8(_mm_andnot_si128(escapes, allowed));
    const auto marks = static_cast<uint64_t>(~plain & 0xFFFF);
    m.bits[base >> 6] |= marks << (base & 63);
  }
#else
  for (int p = 0; p <= len; ++p) {
    if (!block_plain.plain[static_cast<unsigned char>(line_buffer[p])]) {
      m.bits[p >> 6] |= uint64_t{1} << (p & 63);
    }
  }
#endif
}

// The first marked position from pos on (256 when none).
int next_mark(const PieceMarks& m, int pos) {
  int word = pos >> 6;
  uint64_t bits = m.bits[word] & (~uint64_t{0} << (pos & 63));
  while (bits == 0) {
    if (++word == 4) return 256;
    bits = m.bits[word];
  }
  return word * 64 + std::countr_zero(bits);
}

// Copies the plain characters line_buffer[from .. to) into the line, those
// beyond the width dropped. With slack, whole sixteen-byte words are copied:
// the bytes behind the last character lie inside the line's room and are
// overwritten or never read.
void take_run(const BlockLines& out, int line, int& col, int from, int to) {
  const int m = std::min(to - from, out.w - col);
  if (m <= 0) return;
  char* dest = out.lines[line] + col;
  if (out.slack >= 16) {
    for (int k = 0; k < m; k += 16) std::memcpy(dest + k, line_buffer + from + k, 16);
  } else {
    std::memcpy(dest, line_buffer + from, static_cast<size_t>(m));
  }
  col += m;
}

// Reads a block into the lines: up to its '{', then the lines, then past its
// closing '}'. Returns the number of lines reached; each of them is
// terminated. Runs of plain characters are taken a run at a time; every
// other character goes through the block's rules one by one.
int fill_block(FILE* f, const BlockLines& out) {
  Cursor c(f);
  char ch = 0;
  bool eof = false;
  do {
    if (!c.next(ch)) eof = true;
  } while (!eof && ch != '{');

  PieceMarks marks;
  bool marked = false;
  int line = 0;
  int col = 0;
  bool escaped = false;
  while (!eof) {
    if (c.pos > c.len) {
      if (!c.load()) break;
      marked = false;
    }
    if (!reference_paths) {
      if (!marked) {
        mark_piece(marks, c.len);
        marked = true;
      }
      const int run_end = std::min(next_mark(marks, c.pos), c.len + 1);
      if (run_end > c.pos) {
        take_run(out, line, col, c.pos, run_end);
        escaped = false;
        c.pos = run_end;
        continue;
      }
    }
    ch = line_buffer[c.pos++];
    if (ch == '}' && !escaped) break;
    if (ch == '\\' && !escaped) {
      escaped = true;
      continue;
    }
    escaped = false;
    if (static_cast<unsigned char>(ch) == LINE_BREAK) {
      end_block_line(out, line, col);
      if (line + 1 == out.n) {
        // No room for another line: the rest of the block is dropped.
        skip_block_rest(c);
        return out.n;
      }
      ++line;
      col = 0;
    } else if (col < out.w && txt_char_allowed(ch)) {
      out.lines[line][col++] = ch;
    }
  }
  end_block_line(out, line, col);
  return line + 1;
}

template <typename T>
std::unique_ptr<T[]> allocate(size_t count) {
  T* p = new (std::nothrow) T[count]();
  if (p == nullptr) out_of_memory();
  return std::unique_ptr<T[]>(p);
}

// The lines of joined blocks are read into one area that lives for the run
// and grows to the largest block met, so a block costs one allocation: its
// joined text. Each line has room for wide copies behind it.
constexpr int JOINED_SLACK = 16;
std::vector<char> joined_area;
std::vector<char*> joined_lines;
std::vector<int> joined_lengths;

void size_joined_area(int n, size_t stride) {
  const auto lines = static_cast<size_t>(n);
  try {
    if (joined_area.size() < lines * stride) joined_area.resize(lines * stride);
    if (joined_lines.size() < lines) joined_lines.resize(lines);
    if (joined_lengths.size() < lines) joined_lengths.resize(lines);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
  for (size_t j = 0; j < lines; ++j) joined_lines[j] = joined_area.data() + j * stride;
}

// A BLOCK_JOINED block: its lines joined by '\n' into one text.
int read_joined(FILE* f, BlockText& dest, int n, int w) {
  size_joined_area(n, static_cast<size_t>(w) + 2 + JOINED_SLACK);
  const int count = fill_block(f, {joined_lines.data(), n, w, BLOCK_JOINED, JOINED_SLACK,
                                   joined_lengths.data()});
  size_t total = 0;
  for (int j = 0; j < count; ++j) total += static_cast<size_t>(joined_lengths[j]) + 1;
  char* text = new (std::nothrow) char[total];
  if (text == nullptr) out_of_memory();
  dest.joined.reset(text);
  for (int j = 0; j < count; ++j) {
    const auto len = static_cast<size_t>(joined_lengths[j]);
    std::memcpy(text, joined_lines[j], len);
    text += len;
    *text++ = '\n';
  }
  text[-1] = '\0';
  dest.lines.reset();
  dest.block.reset();
  return count;
}

}  // namespace

void txt_reset() {
  line_pos = PIECE_SIZE;
  line_len = -1;
  line_number = 0;
  chunk_stream = nullptr;
  chunk_pos = chunk_end = 0;
}

void txt_set_reference_paths(bool on) { reference_paths = on; }

bool txt_reference_paths() { return reference_paths; }

int txt_getc(FILE* f, char* ch) { return next_char(f, ch); }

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
  char ch = 0;
  while (next_char(f, &ch) > 0) {
    if (ch == '{') return 1;
  }
  txt_report(MSG_NO_RECORD, 0, {line_number});
  return 0;
}

int txt_read_key(FILE* f, char* key) {
  *key = 0;
  char last = '?';
  char ch = 0;
  while (next_char(f, &ch) > 0) {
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
  if (mode == BLOCK_JOINED) return read_joined(f, dest, n, w);
  const size_t stride = static_cast<size_t>(w) + 2;
  auto lines = allocate<char*>(static_cast<size_t>(n));
  auto block = allocate<char>(static_cast<size_t>(n) * stride);
  for (int j = 0; j < n; ++j) lines[j] = block.get() + static_cast<size_t>(j) * stride;
  const int count = fill_block(f, {lines.get(), n, w, mode, 0, nullptr});
  dest.lines = std::move(lines);
  dest.block = std::move(block);
  dest.joined.reset();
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
