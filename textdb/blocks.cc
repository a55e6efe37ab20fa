// Description blocks: the lines between '{' and the first '}' that no
// backslash precedes, split at LINE_BREAK, kept to their width and to the
// allowed characters. Runs of plain characters are taken a run at a time,
// and past the piece the block began in, straight from the bytes read ahead.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "db/text_store.h"
#include "msg/message_line.h"
#include "textdb/block_marks.h"
#include "textdb/blocks.h"
#include "textdb/passed_over.h"
#include "textdb/pieces.h"
#include "textdb/read_hooks.h"
#include "textdb/scanner.h"

namespace {

// Reads up to the first '}' that no backslash precedes, or the end of the
// file; true when it passed over more than blanks and line ends, the first
// of which stands on `line`.
bool skip_block_rest(PieceCursor& c, int& line) {
  bool escaped = false;
  bool dropped = false;
  char ch = 0;
  while (c.next(ch)) {
    if (ch == '}' && !escaped) return dropped;
    if (!dropped && ch != ' ' && ch != EOL) {
      dropped = true;
      line = txt_line_of_piece();
    }
    escaped = ch == '\\' && !escaped;
  }
  return dropped;
}

// Where fill_block puts the lines of a block: n lines of at most w
// characters from `base`, line j at j * stride, or with stride 0 each right
// behind the one before it and ended by '\n'. `slack` bytes more than the
// line's room may be written behind a line.
struct BlockLines {
  char* base;
  size_t stride;
  int n;
  int w;
  int mode;
  int slack;
};

// Where a block's reading stands.
struct BlockState {
  int line = 0;
  int col = 0;
  char* start = nullptr;  // of the line being filled
  bool escaped = false;
};

// Finishes the current line of the block: terminated ('\n' in packed
// lines), and padded in BLOCK_LINES mode.
void end_block_line(const BlockLines& out, const BlockState& b) {
  if (out.stride == 0) {
    b.start[b.col] = '\n';
    return;
  }
  b.start[b.col] = '\0';
  if (out.mode == BLOCK_LINES) txt_pad(b.start, out.w);
}

// Goes on to the next line.
void next_block_line(const BlockLines& out, BlockState& b) {
  b.start += out.stride != 0 ? out.stride : static_cast<size_t>(b.col) + 1;
  ++b.line;
  b.col = 0;
}

// The positions of the current piece that hold a byte a block cannot take
// as a plain character (one not allowed, a backslash or a brace), one bit
// each; bits beyond the piece mean nothing.
struct PieceMarks {
  uint64_t bits[4];
};

// Marks the positions from `from` to len of the current piece, 64 bytes at
// a time; the line buffer has room behind the piece for the last window.
void mark_piece(PieceMarks& m, int from, int len) {
  m = {};
  for (int base = from & ~63; base <= len; base += 64) {
    m.bits[base >> 6] =
        block_marks64(reinterpret_cast<const unsigned char*>(txt_pieces.line) + base);
  }
}

// Copies the m characters of a run to dest. With slack, whole words are
// copied: the bytes behind the last character lie inside the line's room
// and are overwritten or never read (src must be readable as far). A run
// inside one 64-byte stretch, with a stretch of slack, takes one fixed copy
// of a stretch's length, whose length never mispredicts.
inline void copy_run(char* dest, const char* src, int m, int slack, bool in_stretch) {
  if (in_stretch && slack >= static_cast<int>(RAW_STRETCH)) {
    std::memcpy(dest, src, RAW_STRETCH);
  } else if (slack >= 16) {
    for (int k = 0; k < m; k += 16) std::memcpy(dest + k, src + k, 16);
  } else {
    std::memcpy(dest, src, static_cast<size_t>(m));
  }
}

// Copies n plain characters from src into the line, those beyond the width
// dropped.
inline void take_plain(const BlockLines& out, BlockState& b, const char* src, int n) {
  const int m = std::min(n, out.w - b.col);
  if (m < n) {
    passed_over_block_cut(txt_line_of_piece());
    if (txt_read_hooks != nullptr) txt_read_hooks->blockCut(txt_line_of_piece(), false, out.w);
  }
  if (m <= 0) return;
  copy_run(b.start + b.col, src, m, out.slack, false);
  b.col += m;
}

inline void take_run(const BlockLines& out, BlockState& b, int from, int to) {
  take_plain(out, b, txt_pieces.line + from, to - from);
}

enum class BlockStep { GO_ON, ENDED, FULL };

// One character of a block through the block's rules.
inline BlockStep block_step(const BlockLines& out, BlockState& b, char ch) {
  if (ch == '}' && !b.escaped) return BlockStep::ENDED;
  if (ch == '\\' && !b.escaped) {
    b.escaped = true;
    return BlockStep::GO_ON;
  }
  b.escaped = false;
  if (static_cast<unsigned char>(ch) == LINE_BREAK) {
    end_block_line(out, b);
    // No room for another line: the rest of the block is dropped.
    if (b.line + 1 == out.n) return BlockStep::FULL;
    next_block_line(out, b);
  } else if (b.col < out.w && txt_char_allowed(ch)) {
    b.start[b.col++] = ch;
  } else if (ch != EOL) {
    const auto byte = static_cast<unsigned char>(ch);
    if (txt_char_allowed(ch)) {
      passed_over_block_cut(txt_line_of_piece());
      if (txt_read_hooks != nullptr) txt_read_hooks->blockCut(txt_line_of_piece(), false, out.w);
    } else {
      passed_over_block_byte(byte, txt_line_of_piece());
      if (txt_read_hooks != nullptr) txt_read_hooks->blockByte(byte, txt_line_of_piece());
    }
  }
  return BlockStep::GO_ON;
}

// The rest of the current piece through the block's rules: the runs of
// plain characters between the marked ones are taken whole.
BlockStep block_piece(PieceCursor& c, const BlockLines& out, BlockState& b) {
  PieceMarks marks;
  mark_piece(marks, c.pos, c.len);
  for (int word = c.pos >> 6; word <= c.len >> 6; ++word) {
    uint64_t bits = marks.bits[word];
    while (bits != 0) {
      const int at = word * 64 + std::countr_zero(bits);
      bits &= bits - 1;
      if (at < c.pos) continue;
      if (at > c.len) break;
      if (at > c.pos) {
        take_run(out, b, c.pos, at);
        b.escaped = false;
      }
      c.pos = at + 1;
      const BlockStep step = block_step(out, b, txt_pieces.line[at]);
      if (step != BlockStep::GO_ON) return step;
    }
  }
  if (c.len + 1 > c.pos) {
    take_run(out, b, c.pos, c.len + 1);
    b.escaped = false;
    c.pos = c.len + 1;
  }
  return BlockStep::GO_ON;
}

// Where a block ends inside a piece that block_raw was cutting: the rest of
// the piece is loaded as the piece's load would have, and the cursor stands
// behind the `stored` bytes that were taken.
void resume_piece(PieceCursor& c, int stored) {
  int last = 0;
  piece_set(piece_cut(c.f, last, stored));
  c.pos = stored;
  c.len = txt_pieces.len;
}

// The piece length that `visible` stored bytes since a piece began leave:
// the pieces restart every PIECE_SIZE bytes.
int stored_of(size_t visible) {
  return visible == 0 ? 0 : static_cast<int>((visible - 1) % PIECE_SIZE) + 1;
}

// The block from the bytes read ahead, without cutting them into pieces
// (the next piece would start at the chunk's position). Every byte is taken
// as the pieces would deliver it: control bytes dropped, a line end as the
// end-of-line mark, the bytes stored since the last piece began counted so
// that the piece where the block ends can be set up as loading would have
// left it. The block's state is kept in locals while the loop runs.
BlockStep block_raw(PieceCursor& c, const BlockLines& out, BlockState& b) {
  const int w = out.w;
  int col = b.col;
  char* start = b.start;
  bool escaped = b.escaped;
  size_t visible = 0;
  // Leaves the loop: the state back into b, the chunk's position behind
  // the bytes taken.
  const auto leave = [&](size_t taken, BlockStep step) {
    b.col = col;
    b.start = start;
    b.escaped = escaped;
    txt_pieces.chunkPos += taken;
    resume_piece(c, stored_of(visible));
    return step;
  };
  // A run of n plain characters, those beyond the width dropped.
  const auto take = [&](const unsigned char* src, size_t n) {
    const int m = std::min(static_cast<int>(n), w - col);
    if (m < static_cast<int>(n)) {
      passed_over_block_cut(txt_pieces.lineNumber + 1);
      if (txt_read_hooks != nullptr) txt_read_hooks->blockCut(txt_pieces.lineNumber + 1, false, w);
    }
    if (m > 0) {
      copy_run(start + col, reinterpret_cast<const char*>(src), m, out.slack, true);
      col += m;
    }
    visible += n;
    escaped = false;
  };
  while (true) {
    if (txt_pieces.chunkPos == txt_pieces.chunkEnd && !piece_refill(c.f)) {
      // The end of the file: no piece is left to deliver.
      b.col = col;
      b.start = start;
      b.escaped = escaped;
      c.pos = 0;
      c.len = txt_pieces.len = -1;
      return BlockStep::GO_ON;
    }
    // A stretch of up to 64 bytes, with a bit for every byte that is not
    // plain; the plain runs between them are taken whole.
    const size_t n = std::min<size_t>(RAW_STRETCH, txt_pieces.chunkEnd - txt_pieces.chunkPos);
    const unsigned char* p = txt_pieces.chunk + txt_pieces.chunkPos;
    uint64_t marks = block_marks64(p);
    if (n < RAW_STRETCH) marks &= (uint64_t{1} << n) - 1;
    size_t from = 0;
    for (; marks != 0; marks &= marks - 1) {
      const auto at = static_cast<size_t>(std::countr_zero(marks));
      if (at > from) take(p + from, at - from);
      from = at + 1;
      const unsigned char u = p[at];
      if (u == '\\' && !escaped) {
        if (at + 1 < n && (p[at + 1] == '\\' || p[at + 1] == '}')) {
          // An escaped backslash or brace: taken like a plain character.
          if (col < w) {
            start[col++] = static_cast<char>(p[at + 1]);
          } else {
            passed_over_block_cut(txt_pieces.lineNumber + 1);
            if (txt_read_hooks != nullptr) {
              txt_read_hooks->blockCut(txt_pieces.lineNumber + 1, false, w);
            }
          }
          visible += 2;
          marks &= marks - 1;
          from = at + 2;
        } else {
          escaped = true;
          visible += 1;
        }
        continue;
      }
      if (u == '\n') {
        // The end-of-line mark only clears the escape.
        ++txt_pieces.lineNumber;
        visible = 0;
        escaped = false;
        continue;
      }
      if (u < 0x20) continue;  // a control byte: dropped
      if (u == '}' && !escaped) {
        ++visible;
        return leave(from, BlockStep::ENDED);
      }
      if (u == '\\' || u == '}') {
        // The second byte of an escape that began in the stretch before.
        take(p + at, 1);
        continue;
      }
      ++visible;
      escaped = false;
      if (u != LINE_BREAK) {  // not allowed: dropped
        passed_over_block_byte(u, txt_pieces.lineNumber + 1);
        if (txt_read_hooks != nullptr) txt_read_hooks->blockByte(u, txt_pieces.lineNumber + 1);
        continue;
      }
      b.col = col;
      b.start = start;
      end_block_line(out, b);
      // No room for another line: the rest of the block is dropped.
      if (b.line + 1 == out.n) return leave(from, BlockStep::FULL);
      next_block_line(out, b);
      col = 0;
      start = b.start;
      if (at + 2 < n && p[at + 1] == '\r' && p[at + 2] == '\n') {
        // The line end that follows most line breaks, taken with it.
        ++txt_pieces.lineNumber;
        visible = 0;
        marks &= marks - 1;
        marks &= marks - 1;
        from = at + 3;
      }
    }
    if (n > from) take(p + from, n - from);
    txt_pieces.chunkPos += n;
  }
}

// Reads a block into the lines: up to its '{', then the lines, then past its
// closing '}'. Returns the number of lines reached; each of them is
// terminated. `end`, when given, receives the end of the last line.
int fill_block(FILE* f, const BlockLines& out, char** end = nullptr) {
  PieceCursor c(f);
  char ch = 0;
  bool eof = false;
  do {
    if (!c.next(ch)) eof = true;
  } while (!eof && ch != '{');

  BlockState b;
  b.start = out.base;
  BlockStep step = BlockStep::GO_ON;
  while (!eof && step == BlockStep::GO_ON) {
    if (c.pos > c.len) {
      if (txt_pieces.stream == f) {
        step = block_raw(c, out, b);
        break;
      }
      if (!c.load()) break;
    }
    step = block_piece(c, out, b);
  }
  if (step == BlockStep::FULL) {
    const int here = txt_line_of_piece();
    int line = 0;  // where the first dropped line begins, for the check
    if (skip_block_rest(c, line)) {
      passed_over_block_cut(here);
      if (txt_read_hooks != nullptr) txt_read_hooks->blockCut(line, true, out.n);
    }
  } else {
    end_block_line(out, b);
  }
  if (end != nullptr) *end = b.start + b.col;
  return b.line + 1;
}

template <typename T>
std::unique_ptr<T[]> allocate(size_t count) {
  T* p = new (std::nothrow) T[count]();
  if (p == nullptr) out_of_memory();
  return std::unique_ptr<T[]>(p);
}

// A BLOCK_JOINED block: its lines are read straight into room for the
// longest text it can be, which is then kept at the text's real size. Each
// line has room for wide copies behind it.
constexpr int JOINED_SLACK = static_cast<int>(RAW_STRETCH);

int read_joined(FILE* f, BlockText& dest, int n, int w) {
  const size_t room = static_cast<size_t>(n) * (static_cast<size_t>(w) + 1) + JOINED_SLACK;
  // Blocks larger than the store hands out (no reader asks for one) get
  // room of their own, kept whole.
  const bool own = room > TEXT_ROOM_MAX;
  char* text = own ? new (std::nothrow) char[room] : text_room(room);
  if (text == nullptr) out_of_memory();
  char* end = nullptr;
  const int count = fill_block(f, {text, 0, n, w, BLOCK_JOINED, JOINED_SLACK}, &end);
  *end = '\0';
  dest.joined = own ? HeapText(text) : text_keep(text, static_cast<size_t>(end - text) + 1);
  dest.lines.reset();
  dest.block.reset();
  return count;
}

}  // namespace

int txt_read_block(FILE* f, BlockText& dest, int n, int w, int mode) {
  // A block always has room for one line, and a width below 0 holds nothing.
  if (n < 1) n = 1;
  if (w < 0) w = 0;
  if (mode == BLOCK_JOINED) return read_joined(f, dest, n, w);
  const size_t stride = static_cast<size_t>(w) + 2;
  auto lines = allocate<char*>(static_cast<size_t>(n));
  auto block = allocate<char>(static_cast<size_t>(n) * stride);
  for (int j = 0; j < n; ++j) lines[j] = block.get() + static_cast<size_t>(j) * stride;
  const int count = fill_block(f, {block.get(), stride, n, w, mode, 0});
  dest.lines = std::move(lines);
  dest.block = std::move(block);
  dest.joined.reset();
  return count;
}
