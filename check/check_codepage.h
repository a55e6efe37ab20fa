// The letters of code page 865 that a log saved as UTF-8 is mended into,
// both ways: the part of the code page from 0x80 to 0xAF, which holds the
// letters of the languages the log is written in and the format's 0xAD.
#pragma once

#include <cstdint>

// The byte of code page 865 for a character (a Unicode code point), or -1
// when the part of the code page kept here has none.
int cp865_byte(uint32_t codePoint);

// The character (a Unicode code point) of a byte of code page 865 from
// 0x80 to 0xAF, or 0 for any other byte.
uint32_t cp865_char(unsigned char byte);
