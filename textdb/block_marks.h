// The bytes a description block cannot take as plain characters: those not
// allowed in a block, the backslash and the closing brace. block_marks64
// marks 64 bytes at a time, one bit a byte (bit k for p[k]); it reads all 64
// bytes. It is the fastest variant the processor runs: AVX2, else SSE2, else
// a table. All variants are compiled and exposed so that a test holds them
// to the same marks.
#pragma once

#include <cstdint>

using BlockMarks = uint64_t (*)(const unsigned char* p);

extern const BlockMarks block_marks64;

uint64_t block_marks_table(const unsigned char* p);

#if defined(__x86_64__)
#define BLOCK_MARKS_X86 1
uint64_t block_marks_sse2(const unsigned char* p);
uint64_t block_marks_avx2(const unsigned char* p);  // only where avx2_runs()
bool block_marks_avx2_runs();
#endif
