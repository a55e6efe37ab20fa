// Code page 865 (the Nordic PC set), in which logs keep their texts: the
// Unicode character of each of its bytes and the byte of a character, and
// UTF-8, which every program prints. The bytes below 0x80 are ASCII; the
// upper half is the code page's table, as the C library's conversion of
// "CP865" has it.
#pragma once

#include <cstdint>
#include <string>

// The character (a Unicode code point) of a byte.
char32_t code_page_char(unsigned char byte);

// The byte of a character, or -1 when the code page has none.
int code_page_byte(char32_t code_point);

// Appends code_point (at most U+10FFFF) to out as UTF-8.
void utf8_put(std::string& out, char32_t code_point);
