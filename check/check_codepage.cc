// Code page 865 from 0x80 to 0xAF, out of the whole code page.
#include "check/check_codepage.h"

#include "util/code_page.h"

namespace {

constexpr unsigned FIRST = 0x80;
constexpr unsigned END = 0xB0;

}  // namespace

uint32_t cp865_char(unsigned char byte) {
  return byte >= FIRST && byte < END ? code_page_char(byte) : 0;
}
