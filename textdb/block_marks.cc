#include "textdb/block_marks.h"

#include <array>
#include <cstddef>
#include <iterator>

#include "textdb/blocks.h"
#include "textdb/scanner.h"

#ifdef BLOCK_MARKS_X86
#include <immintrin.h>
#endif

namespace {

bool is_mark(unsigned c) {
  return !txt_char_allowed(static_cast<char>(c)) || c == '\\' || c == '}';
}

const std::array<bool, 256> mark_table = [] {
  std::array<bool, 256> t{};
  for (unsigned c = 0; c < 256; ++c) t[c] = is_mark(c);
  return t;
}();

#ifdef BLOCK_MARKS_X86
// The marks as two 16-entry tables indexed by the low and the high four bits
// of a byte: each distinct row of marks (the low halves marked for one high
// half) gets a bit, set in `low` for the low halves of the row and in `high`
// for the high halves having that row. A byte is marked when the two
// entries share a bit. The marks need no more than eight distinct rows.
struct NibbleTables {
  alignas(16) unsigned char low[16] = {};
  alignas(16) unsigned char high[16] = {};
  bool usable = true;

  NibbleTables() {
    unsigned rows[8] = {};
    int count = 0;
    for (unsigned h = 0; h < 16; ++h) {
      unsigned row = 0;
      for (unsigned l = 0; l < 16; ++l) {
        if (mark_table[h << 4 | l]) row |= 1u << l;
      }
      if (row == 0) continue;
      int bit = 0;
      while (bit < count && rows[bit] != row) ++bit;
      if (bit == count) {
        if (count == 8) {
          usable = false;
          return;
        }
        rows[count++] = row;
      }
      high[h] |= static_cast<unsigned char>(1u << bit);
      for (unsigned l = 0; l < 16; ++l) {
        if (row & (1u << l)) low[l] |= static_cast<unsigned char>(1u << bit);
      }
    }
  }
};
const NibbleTables nibbles;
#endif

BlockMarks pick() {
#ifdef BLOCK_MARKS_X86
  if (block_marks_avx2_runs()) return block_marks_avx2;
  return block_marks_sse2;
#else
  return block_marks_table;
#endif
}

}  // namespace

const BlockMarks block_marks64 = pick();

uint64_t block_marks_table(const unsigned char* p) {
  uint64_t marks = 0;
  for (int k = 0; k < 64; ++k) {
    if (mark_table[p[k]]) marks |= uint64_t{1} << k;
  }
  return marks;
}

#ifdef BLOCK_MARKS_X86
uint64_t block_marks_sse2(const unsigned char* p) {
  // Allowed: above 0x1F and below 0x7F as signed bytes (which leaves out
  // 0x80-0xFF), or one of the extra letters.
  const __m128i blank_less_one = _mm_set1_epi8(0x1F);
  const __m128i del = _mm_set1_epi8(0x7F);
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i brace = _mm_set1_epi8('}');
  uint64_t marks = 0;
  for (int base = 0; base < 64; base += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + base));
    __m128i allowed = _mm_and_si128(_mm_cmpgt_epi8(v, blank_less_one), _mm_cmplt_epi8(v, del));
    for (unsigned char extra : EXTRA_LETTERS) {
      allowed = _mm_or_si128(allowed, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(extra))));
    }
    const __m128i escapes = _mm_or_si128(_mm_cmpeq_epi8(v, backslash), _mm_cmpeq_epi8(v, brace));
    const auto plain = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(escapes, allowed)));
    marks |= static_cast<uint64_t>(~plain & 0xFFFFu) << base;
  }
  return marks;
}

bool block_marks_avx2_runs() { return nibbles.usable && __builtin_cpu_supports("avx2"); }

__attribute__((target("avx2"))) uint64_t block_marks_avx2(const unsigned char* p) {
  const __m256i low =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(nibbles.low)));
  const __m256i high =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(nibbles.high)));
  const __m256i four_bits = _mm256_set1_epi8(0x0F);
  uint64_t marks = 0;
  for (int base = 0; base < 64; base += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + base));
    const __m256i lo = _mm256_and_si256(v, four_bits);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), four_bits);
    const __m256i shared =
        _mm256_and_si256(_mm256_shuffle_epi8(low, lo), _mm256_shuffle_epi8(high, hi));
    const auto plain = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(shared, _mm256_setzero_si256())));
    marks |= static_cast<uint64_t>(~plain) << base;
  }
  return marks;
}
#endif
