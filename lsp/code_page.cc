// Code page 865 to Unicode by a table of its upper half; the way back
// searches that table, which is short enough that no second table is kept.
#include "lsp/code_page.h"

#include <array>
#include <cstdint>

namespace {

// The code points of the bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> UPPER_HALF = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x20A7, 0x0192,  // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00A4,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 0xD8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 0xE8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 0xF8
};

constexpr char32_t REPLACEMENT = 0xFFFD;

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at bytes[at], or 0.
size_t sequence_length(std::string_view bytes, size_t at) {
  const auto c = static_cast<unsigned char>(bytes[at]);
  if (c < 0x80) return 1;
  if (c < 0xC2 || c > 0xF4) return 0;
  const size_t len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  if (at + len > bytes.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if (!continuation(static_cast<unsigned char>(bytes[at + k]))) return 0;
  }
  const auto c1 = static_cast<unsigned char>(bytes[at + 1]);
  // Overlong forms, surrogates and code points beyond U+10FFFF.
  if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) ||
      (c == 0xF4 && c1 > 0x8F)) {
    return 0;
  }
  return len;
}

}  // namespace

char32_t lsp_cp865_char(unsigned char byte) { return byte < 0x80 ? byte : UPPER_HALF[byte - 0x80]; }

unsigned char lsp_cp865_byte(char32_t code_point) {
  if (code_point < 0xA0) return static_cast<unsigned char>(code_point);
  for (size_t i = 0; i < UPPER_HALF.size(); ++i) {
    if (UPPER_HALF[i] == code_point) return static_cast<unsigned char>(0x80 + i);
  }
  return '?';
}

std::string lsp_text_to_log(std::string_view utf8, LogEncoding encoding) {
  if (encoding == LogEncoding::UTF8) return std::string(utf8);
  std::string bytes;
  bytes.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) {
    bytes += static_cast<char>(lsp_cp865_byte(lsp_utf8_next(utf8, at)));
  }
  return bytes;
}

std::string lsp_log_to_text(std::string_view bytes, LogEncoding encoding) {
  if (encoding == LogEncoding::UTF8) return std::string(bytes);
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) lsp_utf8_put(text, lsp_cp865_char(static_cast<unsigned char>(c)));
  return text;
}

bool lsp_looks_utf8(std::string_view bytes) {
  uint64_t high = 0;
  uint64_t in_sequences = 0;
  for (size_t at = 0; at < bytes.size();) {
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    const size_t len = sequence_length(bytes, at);
    high += len > 0 ? len : 1;
    in_sequences += len;
    at += len > 0 ? len : 1;
  }
  return in_sequences > 0 && in_sequences * 4 >= high * 3;
}

char32_t lsp_utf8_next(std::string_view utf8, size_t& at) {
  const size_t len = sequence_length(utf8, at);
  const auto c = static_cast<unsigned char>(utf8[at]);
  if (len == 0) {
    ++at;
    return REPLACEMENT;
  }
  char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < len; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(utf8[at + k]) & 0x3F);
  at += len;
  return cp;
}

void lsp_utf8_put(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}
