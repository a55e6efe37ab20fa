// The letters of code page 865 that the checker shows as letters when it
// prints a stored line: the part of the code page from 0x80 to 0xAF, which
// holds the letters of the languages the log is written in and the
// format's 0xAD. Other bytes from 0x80 up show as \xHH.
#pragma once

#include <cstdint>

// The character (a Unicode code point) of a byte of code page 865 from
// 0x80 to 0xAF, or 0 for any other byte.
uint32_t cp865_char(unsigned char byte);
