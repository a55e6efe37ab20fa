// Reading the stream in chunks and cutting the chunks into line pieces.
#include "textdb/pieces.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "textdb/scanner.h"

PieceState txt_pieces;

void piece_reset() {
  txt_pieces.pos = PIECE_SIZE;
  txt_pieces.len = -1;
  txt_pieces.stream = nullptr;
  txt_pieces.chunkPos = txt_pieces.chunkEnd = 0;
}

bool piece_refill(FILE* f) {
  txt_pieces.chunkPos = 0;
  txt_pieces.chunkEnd = fread_unlocked(txt_pieces.chunk, 1, CHUNK_SIZE, f);
  return txt_pieces.chunkEnd > 0;
}

namespace {

// Copies the leading bytes of src[0 .. n) that are not control bytes to
// dest and returns their number. Up to 15 bytes beyond n may be read from
// src and written to dest.
size_t copy_ordinary(char* dest, const unsigned char* src, size_t n) {
#ifdef TXT_SSE2
  // Bytes below 0x20 are those that compare below 0xA0 once their top bit
  // is flipped, as signed bytes.
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i limit = _mm_set1_epi8(static_cast<char>(0x20 ^ 0x80));
  for (size_t k = 0; k < n; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + k), v);
    const int control = _mm_movemask_epi8(_mm_cmplt_epi8(_mm_xor_si128(v, flip), limit));
    if (control != 0) {
      return std::min(n, k + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(control))));
    }
  }
  return n;
#else
  size_t k = 0;
  while (k < n && src[k] >= 0x20) {
    dest[k] = static_cast<char>(src[k]);
    ++k;
  }
  return k;
#endif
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
    if (c >= 0x20) txt_pieces.line[i++] = static_cast<char>(c);
  }
  return i;
}

}  // namespace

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
      ++line_number;
      break;
    }
  }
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
  // The reference path takes over once the bytes read ahead are used up.
  const int i = txt_pieces.referencePaths && txt_pieces.chunkPos == txt_pieces.chunkEnd
                    ? load_bytes(f, c)
                    : piece_cut(f, c);
  if (c == EOF && i == 0) return false;
  piece_set(i);
  return true;
}
