/*
 * Holds each compiled variant of the block marks to a byte-by-byte reference on the same 64-byte
 * inputs; the first mismatch ends the test.
 */
#include "textdb/block_marks.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "textdb/scanner.h"

namespace {

// What a mark is, straight from the rules of a block.
uint64_t expected_marks(const unsigned char* p) {
  uint64_t marks = 0;
  for (int k = 0; k < 64; ++k) {
    const bool plain = txt_char_allowed(static_cast<char>(p[k])) && p[k] != '\\' && p[k] != '}';
    // The one must be 64 bits wide, as k reaches 63; a '}' at p[3] sets 0x8.
    if (!plain) marks |= uint64_t{1} << k;
  }
  return marks;
}

// Every byte value at every position, then random stretches rich in the
// bytes near the edges of the rules.
std::vector<std::vector<unsigned char>> stretches() {
  std::vector<std::vector<unsigned char>> all;
  for (int value = 0; value < 256; ++value) {
    for (int at = 0; at < 64; ++at) {
      // The filler is plain, so at most bit `at` is set, which shows up a wrong shift between
      // vector loads.
      std::vector<unsigned char> s(64, 'a');
      s[at] = static_cast<unsigned char>(value);
      all.push_back(s);
    }
  }
  // The fixed seed gives the same stretches on each run.
  std::mt19937 random(7);
  // 0x1F/0x20 and 0x7E/0x7F straddle the SSE2 compares; from 0x80 on, bytes are negative there.
  const unsigned char edges[] = {0x00, 0x0A, 0x0D, 0x1F, 0x20, 0x5C, 0x7B, 0x7D, 0x7E, 0x7F,
                                 0x80, 0x86, 0x8F, 0x91, 0x92, 0x9B, 0x9D, 0xAD, 0xFF};
  for (int n = 0; n < 5000; ++n) {
    std::vector<unsigned char> s(64);
    for (auto& b : s) {
      b = random() % 2 ? edges[random() % sizeof edges] : static_cast<unsigned char>(random());
    }
    all.push_back(s);
  }
  return all;
}

TEST(BlockMarks, EveryVariantMarksExactlyTheBytesABlockCannotTakeAsPlain) {
  for (const auto& s : stretches()) {
    const uint64_t want = expected_marks(s.data());
    ASSERT_EQ(block_marks64(s.data()), want);
    ASSERT_EQ(block_marks_table(s.data()), want);
#ifdef BLOCK_MARKS_X86
    ASSERT_EQ(block_marks_sse2(s.data()), want);
    // Without AVX2 the call would be an illegal instruction.
    if (block_marks_avx2_runs()) {
      ASSERT_EQ(block_marks_avx2(s.data()), want);
    }
#endif
  }
}

}  // namespace
