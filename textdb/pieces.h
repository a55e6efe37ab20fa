// The line pieces under the scanner of the text database: the stream is
// read in large chunks into a buffer of the scanner's own and cut into
// pieces of at most 200 bytes, with every rule of the pieces (control bytes
// dropped, the end-of-line mark, the line count) as if the bytes came one
// by one from the stream. Shared by the scanner's files; not for the readers.
#pragma once

#include <cstddef>
#include <cstdio>

inline constexpr int PIECE_SIZE = 200;  // bytes of one line piece
inline constexpr char EOL = '\0';       // the end-of-line mark
inline constexpr size_t CHUNK_SIZE = 64 * 1024;
inline constexpr size_t RAW_STRETCH = 64;  // bytes read behind a position at most

// The piece being delivered, the bytes read ahead of it and the line count.
// Both buffers have room behind their contents for reading in whole words.
struct PieceState {
  char line[PIECE_SIZE + 1 + 63];                     // the piece and its mark
  int pos = PIECE_SIZE;                               // next character to deliver
  int len = -1;                                       // last character to deliver
  int lineNumber = 0;                                 // line ends consumed since the reset
  unsigned char chunk[CHUNK_SIZE + 2 * RAW_STRETCH];  // read ahead from `stream`
  size_t chunkPos = 0;
  size_t chunkEnd = 0;
  FILE* stream = nullptr;
  // The piece does not end its line (cut after 200 bytes, or the file's last
  // line): the line count then still counts the line before it.
  bool lineOpen = false;
};

extern PieceState txt_pieces;

// Forgets the piece and the bytes read ahead; the line count becomes 0.
void piece_reset();

// The next chunk of the stream; false at its end.
bool piece_refill(FILE* f);

// Cuts a piece from the chunk into the line buffer, which may hold `start`
// bytes of it already; returns the bytes it holds, with last the last byte
// read (EOF at the end of the file).
int piece_cut(FILE* f, int& last, int start = 0);

// Makes the i bytes in the line buffer the piece to deliver, with its mark.
void piece_set(int i);

// Fills the line buffer with the next piece; false at the end of the file
// before any byte of it was stored.
bool piece_load(FILE* f);

// The scanner's position held in locals while a loop runs: stores through
// char pointers could alias the position and force it to memory at every
// character. It is written back when the cursor goes, so nothing else may
// touch the scanner while a cursor lives.
struct PieceCursor {
  FILE* f;
  int pos = txt_pieces.pos;
  int len = txt_pieces.len;

  explicit PieceCursor(FILE* stream) : f(stream) {}
  PieceCursor(const PieceCursor&) = delete;
  PieceCursor& operator=(const PieceCursor&) = delete;
  ~PieceCursor() { txt_pieces.pos = pos; }

  // The next piece; false at the end of the file.
  bool load() {
    if (!piece_load(f)) return false;
    pos = 0;
    len = txt_pieces.len;
    return true;
  }

  // As txt_getc: false at the end of the file.
  bool next(char& ch) {
    if (pos > len && !load()) return false;
    ch = txt_pieces.line[pos++];
    return true;
  }

  // As txt_ungetc.
  void unget(char ch) {
    if (pos > 0) txt_pieces.line[--pos] = ch;
  }
};
