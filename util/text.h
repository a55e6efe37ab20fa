// String utilities for blank-padded record texts. A blank is the byte 0x20
// only; every routine works in place on a NUL-terminated caller-owned buffer.
#pragma once

#include <cstdint>

inline constexpr int16_t TRIM_LEADING = 1;
inline constexpr int16_t TRIM_TRAILING = 2;
inline constexpr int16_t TRIM_BOTH = 3;

// Removes blanks at the ends chosen by mode; a text of blanks only (or an
// empty one) is left unchanged, as is any text under another mode. Returns s.
char* text_trim(char* s, int16_t mode);

// Moves the text after its leading blanks to the start and appends as many
// blanks, keeping the length. Empty and all-blank texts stay. Returns s.
char* text_left_justify(char* s);

// Moves the text before its trailing blanks to the end and puts as many
// blanks in front, keeping the length. Returns s.
char* text_right_justify(char* s);

// Centres text in buf (at least width + 1 bytes) with the odd blank on the
// right; returns buf, or text itself (buf untouched) when it does not fit.
const char* text_center(const char* text, char* buf, int16_t width);

// Position of the first occurrence of text in s at or after start, or -1.
int16_t text_find(const char* s, const char* text, int16_t start);
