// Reading the stream in chunks and cutting the chunks into line pieces.
#include "textdb/pieces.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "textdb/passed_over.h"
#include "textdb/scan_kernels.h"

PieceState txt_pieces;

namespace {

// Continuation bytes still wanted by a UTF-8 lead byte met before, carried
// over a chunk's end.
int utf8_wanted = 0;

bool continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// Continuation bytes from p[k] while some are wanted: k is left on the
// first byte that is not one (or n).
void take_continuations(const unsigned char* p, size_t& k, size_t n) {
  while (utf8_wanted > 0 && k < n && continuation(p[k])) {
    --utf8_wanted;
    ++k;
  }
}

// Notes a UTF-8 sequence of two to four bytes in the chunk. Code page 865
// text seldom holds one by chance: its letters are single bytes that UTF-8
// cannot begin with and follow. Only bytes from 0xC0 can begin one, and
// most logs hold none at all, which the wide search tells.
void note_utf8(const unsigned char* p, size_t n) {
  if (txt_passed.count[static_cast<int>(Passed::UTF8)] > 0) return;
  size_t k = 0;
  while (true) {
    const bool open = utf8_wanted > 0;
    take_continuations(p, k, n);
    if (open && utf8_wanted == 0) {
      passed_over_note(Passed::UTF8);
      return;
    }
    if (k == n) return;  // a sequence still open goes on in the next chunk
    utf8_wanted = 0;
    k = find_high(p, k, n);
    if (k == n) return;
    const unsigned char c = p[k++];
    if (c >= 0xC2 && c <= 0xF4) utf8_wanted = c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
  }
}

}  // namespace

void piece_reset() {
  utf8_wanted = 0;
  txt_pieces.pos = PIECE_SIZE;
  txt_pieces.len = -1;
  txt_pieces.stream = nullptr;
  txt_pieces.chunkPos = txt_pieces.chunkEnd = 0;
  txt_pieces.lineNumber = 0;
  txt_pieces.lineOpen = false;
}

bool piece_refill(FILE* f) {
  txt_pieces.chunkPos = 0;
  txt_pieces.chunkEnd = fread_unlocked(txt_pieces.chunk, 1, CHUNK_SIZE, f);
  note_utf8(txt_pieces.chunk, txt_pieces.chunkEnd);
  return txt_pieces.chunkEnd > 0;
}


// Runs of ordinary bytes are copied whole.
int piece_cut(FILE* f, int& c, int start) {
  int i = start;
  while (i < PIECE_SIZE) {
    if (txt_pieces.chunkPos == txt_pieces.chunkEnd && !piece_refill(f)) {
      c = EOF;
      break;
    }
    const size_t room =
        std::min(static_cast<size_t>(PIECE_SIZE - i), txt_pieces.chunkEnd - txt_pieces.chunkPos);
    const size_t run =
        copy_ordinary(txt_pieces.line + i, txt_pieces.chunk + txt_pieces.chunkPos, room);
    i += static_cast<int>(run);
    txt_pieces.chunkPos += run;
    if (run == room) continue;
    c = txt_pieces.chunk[txt_pieces.chunkPos++];
    if (c == '\n') {
      ++txt_pieces.lineNumber;
      break;
    }
  }
  txt_pieces.lineOpen = c != '\n';
  return i;
}

void piece_set(int i) {
  txt_pieces.line[i] = EOL;
  txt_pieces.pos = 0;
  // A full piece has no mark of its own: the line goes on in the next piece.
  txt_pieces.len = i == PIECE_SIZE ? PIECE_SIZE - 1 : i;
}

bool piece_load(FILE* f) {
  if (f != txt_pieces.stream) {
    // Bytes read ahead belong to the stream they came from.
    txt_pieces.stream = f;
    txt_pieces.chunkPos = txt_pieces.chunkEnd = 0;
  }
  int c = 0;
  const int i = piece_cut(f, c);
  if (c == EOF && i == 0) return false;
  piece_set(i);
  return true;
}
