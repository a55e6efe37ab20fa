// The two forms of each byte loop under the scanner give the same results
// on stretches rich in the bytes they stop at.
#include "textdb/scan_kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Feeds seeded random bytes to the plain form of each loop, checks its result against a loop
// written out in the test, and then holds the wide forms to the plain one. stretch supplies the
// bytes, with 16 more behind the range so that the wide loads stay inside the vector. The seeds
// are fixed, so a failing round comes back on the next run.
std::vector<unsigned char> stretch(std::mt19937& rng, size_t n) {
  const unsigned char edges[] = {0x00, 0x01, 0x0A, 0x1F, 0x20, 0x21, 0x29, 0x2C,
                                 0x7D, 0x7F, 0x80, 0x9F, 0xA0, 0xFF};
  std::vector<unsigned char> s(n + 16);  // room behind for the wide loads
  for (auto& b : s) {
    // The spare bytes are filled as well, so a stop byte may lie behind n, and a wide form must
    // cut its result back to n.
    b = rng() % 8 == 0 ? edges[rng() % sizeof edges] : static_cast<unsigned char>('a' + rng() % 26);
  }
  return s;
}

TEST(ScanKernels, CopyOrdinaryFormsAgree) {
  std::mt19937 rng(11);
  for (int round = 0; round < 20000; ++round) {
    const size_t n = rng() % 200;
    const std::vector<unsigned char> src = stretch(rng, n);
    // Room behind n is needed because the SSE2 form stores whole blocks: for n = 17 it may write
    // 32 bytes.
    std::vector<char> plain(n + 16, '#');
    const size_t k = copy_ordinary_plain(plain.data(), src.data(), n);
    size_t expected = 0;
    while (expected < n && src[expected] >= 0x20) ++expected;
    ASSERT_EQ(k, expected);
    ASSERT_EQ(std::memcmp(plain.data(), src.data(), k), 0);
#ifdef SCAN_SSE2
    std::vector<char> wide(n + 16, '#');
    ASSERT_EQ(copy_ordinary_sse2(wide.data(), src.data(), n), k);
    // Bytes from k on are not compared, as the wide form may have written there.
    ASSERT_EQ(std::memcmp(wide.data(), src.data(), k), 0);
#endif
  }
}

TEST(ScanKernels, FindAnyFormsAgree) {
  std::mt19937 rng(12);
  for (int round = 0; round < 20000; ++round) {
    const int end = static_cast<int>(rng() % 201);
    // pos may equal end; such an empty range must give end.
    const int pos = end == 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(end + 1));
    const std::vector<unsigned char> bytes = stretch(rng, static_cast<size_t>(end));
    const char* line = reinterpret_cast<const char*>(bytes.data());
    const char sets[][3] = {{',', '}', '\0'}, {')', ')', ')'}, {'"', '"', '"'}};
    for (const auto& set : sets) {
      const int k = find_any_plain(line, pos, end, set[0], set[1], set[2]);
      int expected = pos;
      while (expected < end && line[expected] != set[0] && line[expected] != set[1] &&
             line[expected] != set[2])
        ++expected;
      ASSERT_EQ(k, expected);
#ifdef SCAN_SSE2
      ASSERT_EQ(find_any_sse2(line, pos, end, set[0], set[1], set[2]), k);
#endif
    }
  }
}

TEST(ScanKernels, FindHighFormsAgree) {
  std::mt19937 rng(13);
  for (int round = 0; round < 20000; ++round) {
    const size_t end = rng() % 401;
    const size_t pos = end == 0 ? 0 : rng() % (end + 1);
    std::vector<unsigned char> bytes = stretch(rng, end);
    // Bytes on either side of 0xC0, and some behind the end.
    for (int k = 0; k < 3 && end > 0; ++k) bytes[rng() % end] = rng() % 2 ? 0xC0 : 0xBF;
    // High bytes right behind the end catch a form that returns a position past it.
    for (size_t k = end; k < bytes.size(); ++k) bytes[k] = 0xFF;
    const size_t k = find_high_plain(bytes.data(), pos, end);
    size_t expected = pos;
    while (expected < end && bytes[expected] < 0xC0) ++expected;
    ASSERT_EQ(k, expected);
#ifdef SCAN_SSE2
    ASSERT_EQ(find_high_sse2(bytes.data(), pos, end), k);
#endif
#ifdef SCAN_AVX2
    // Compiled for every x86-64 target, so the processor must be asked before AVX2 instructions
    // run.
    if (find_high_avx2_runs()) {
      ASSERT_EQ(find_high_avx2(bytes.data(), pos, end), k);
    }
#endif
  }
}

}  // namespace
