// The three byte loops under the scanner, each in a plain form and, where the
// compiler targets SSE2 (every x86-64 processor), in a form that takes
// sixteen bytes at a time; find_high, which runs over the whole file, also
// in an AVX2 form for the processors that run it. All forms are always
// compiled, and a test holds them to the same results; copy_ordinary,
// find_any and find_high are the ones the scanner calls: the widest form
// there is, else the plain one.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>

#if defined(__SSE2__)
#define SCAN_SSE2 1
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Copies the leading bytes of src[0 .. n) that are not control bytes (below
// 0x20) to dest and returns their number.
inline size_t copy_ordinary_plain(char* dest, const unsigned char* src, size_t n) {
  size_t k = 0;
  while (k < n && src[k] >= 0x20) {
    dest[k] = static_cast<char>(src[k]);
    ++k;
  }
  return k;
}

// The first position of [pos, end) in line whose byte is a, b or c, or end
// when there is none.
inline int find_any_plain(const char* line, int pos, int end, char a, char b, char c) {
  int k = pos;
  while (k < end && line[k] != a && line[k] != b && line[k] != c) ++k;
  return k;
}

// The first position from pos up to end (exclusive) of a byte from 0xC0 up,
// as UTF-8 begins its sequences with; end when there is none.
inline size_t find_high_plain(const unsigned char* p, size_t pos, size_t end) {
  while (pos < end && p[pos] < 0xC0) ++pos;
  return pos;
}

#ifdef SCAN_SSE2
// As copy_ordinary_plain; up to 15 bytes beyond n may be read from src and
// written to dest.
inline size_t copy_ordinary_sse2(char* dest, const unsigned char* src, size_t n) {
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
}

// As find_any_plain; up to 15 bytes beyond end may be read.
inline int find_any_sse2(const char* line, int pos, int end, char a, char b, char c) {
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  const __m128i vc = _mm_set1_epi8(c);
  for (int k = pos; k < end; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + k));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)),
                                     _mm_cmpeq_epi8(v, vc));
    const int m = _mm_movemask_epi8(hit);
    if (m != 0) return std::min(end, k + std::countr_zero(static_cast<unsigned>(m)));
  }
  return end;
}
#endif

#ifdef SCAN_SSE2
// Reads up to 15 bytes past end, which must be readable.
inline size_t find_high_sse2(const unsigned char* p, size_t pos, size_t end) {
  // Most stretches hold no such byte: 64 bytes a test while none is found.
  const auto marks = [&](size_t k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    return _mm_and_si128(v, _mm_slli_epi16(v, 1));
  };
  while (pos + 64 <= end) {
    const __m128i any = _mm_or_si128(_mm_or_si128(marks(pos), marks(pos + 16)),
                                     _mm_or_si128(marks(pos + 32), marks(pos + 48)));
    if (_mm_movemask_epi8(any) != 0) break;
    pos += 64;
  }
  for (size_t k = pos; k < end; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    // Bit 7 of each byte and, shifted into its place, its bit 6.
    const int m = _mm_movemask_epi8(_mm_and_si128(v, _mm_slli_epi16(v, 1)));
    if (m != 0) {
      return std::min(end, k + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(m))));
    }
  }
  return end;
}
#endif

#if defined(__x86_64__)
#define SCAN_AVX2 1
// find_high 128 bytes a test, for processors that run AVX2 (find_high_avx2_runs);
// reads up to 15 bytes past end, which must be readable.
__attribute__((target("avx2"))) inline size_t find_high_avx2(const unsigned char* p, size_t pos,
                                                             size_t end) {
  const auto marks = [p](size_t k) __attribute__((target("avx2"))) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
    return _mm256_and_si256(v, _mm256_slli_epi16(v, 1));
  };
  while (pos + 128 <= end) {
    const __m256i any = _mm256_or_si256(_mm256_or_si256(marks(pos), marks(pos + 32)),
                                        _mm256_or_si256(marks(pos + 64), marks(pos + 96)));
    if (_mm256_movemask_epi8(any) != 0) break;
    pos += 128;
  }
  return find_high_sse2(p, pos, end);
}

inline bool find_high_avx2_runs() { return __builtin_cpu_supports("avx2"); }
#endif

inline size_t copy_ordinary(char* dest, const unsigned char* src, size_t n) {
#ifdef SCAN_SSE2
  return copy_ordinary_sse2(dest, src, n);
#else
  return copy_ordinary_plain(dest, src, n);
#endif
}

inline int find_any(const char* line, int pos, int end, char a, char b, char c) {
#ifdef SCAN_SSE2
  return find_any_sse2(line, pos, end, a, b, c);
#else
  return find_any_plain(line, pos, end, a, b, c);
#endif
}

// The widest form the processor runs, chosen once.
inline size_t find_high(const unsigned char* p, size_t pos, size_t end) {
#ifdef SCAN_AVX2
  static const bool avx2 = find_high_avx2_runs();
  if (avx2) return find_high_avx2(p, pos, end);
#endif
#ifdef SCAN_SSE2
  return find_high_sse2(p, pos, end);
#else
  return find_high_plain(p, pos, end);
#endif
}
