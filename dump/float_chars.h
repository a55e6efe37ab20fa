// The shortest text that reads back to a finite float, exactly as
// std::to_chars writes it. Integers below 100,000 and values of one or two
// decimals from 0.01 to 10,000, which are most of a training log's, are
// written directly; the rest by to_chars.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t FLOAT_CHARS = 32;  // "-1.17549435e-38" is 15

// Writes the text of v (finite) at p, which has room for FLOAT_CHARS
// characters; returns its end.
char* float_chars(char* p, float v);

// v in decimal with at least width digits (zeros before) at p; returns the end.
char* put_digits(char* p, uint64_t v, int width);
