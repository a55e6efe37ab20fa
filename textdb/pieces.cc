// Reading the stream in chunks and cutting the chunks into line pieces.
#include "textdb/pieces.h"

#include <algorithm>
#include <cstddef>

#include "textdb/scan_kernels.h"

PieceState txt_pieces;

void piece_reset() {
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
