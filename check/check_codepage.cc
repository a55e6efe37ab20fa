// Code page 865 from 0x80 to 0xAF.
#include "check/check_codepage.h"

namespace {

constexpr unsigned FIRST = 0x80;
constexpr uint32_t LETTERS[] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80: Ç ü é â ä à å ç
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88: ê ë è ï î ì Ä Å
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90: É æ Æ ô ö ò û ù
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x20A7, 0x0192,  // 98: ÿ Ö Ü ø £ Ø ₧ ƒ
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0: á í ó ú ñ Ñ ª º
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00A4,  // A8: ¿ ⌐ ¬ ½ ¼ ¡ « ¤
};
constexpr unsigned COUNT = sizeof LETTERS / sizeof LETTERS[0];

}  // namespace

int cp865_byte(uint32_t codePoint) {
  for (unsigned i = 0; i < COUNT; ++i) {
    if (LETTERS[i] == codePoint) return static_cast<int>(FIRST + i);
  }
  return -1;
}

uint32_t cp865_char(unsigned char byte) {
  return byte >= FIRST && byte < FIRST + COUNT ? LETTERS[byte - FIRST] : 0;
}
