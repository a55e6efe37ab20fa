/*
 * Converts log text between UTF-8 and code page 865, and judges which of the two a stored file
 * uses. sequence_length alone decides what counts as valid UTF-8, and both the decoder
 * lsp_utf8_next and the guess in lsp_looks_utf8 step by it. Text going to the log passes through
 * the decoder and then lsp_cp865_byte, while bytes coming back go through lsp_cp865_char. For a
 * UTF-8 log both directions are plain copies.
 */
#include "lsp/code_page.h"

#include <cstdint>

#include "util/code_page.h"

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at bytes[at], or 0.
size_t sequence_length(std::string_view bytes, size_t at) {
  const auto c = static_cast<unsigned char>(bytes[at]);
  if (c < 0x80) return 1;
  // 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only start overlong forms, and
  // leads above 0xF4 lie beyond U+10FFFF.
  if (c < 0xC2 || c > 0xF4) return 0;
  const size_t len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  if (at + len > bytes.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if (!continuation(static_cast<unsigned char>(bytes[at + k]))) return 0;
  }
  // Reading a second byte is in bounds here: one-byte sequences have returned and the length was
  // checked.
  const auto c1 = static_cast<unsigned char>(bytes[at + 1]);
  // Overlong forms, surrogates and code points beyond U+10FFFF.
  if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) ||
      (c == 0xF4 && c1 > 0x8F)) {
    return 0;
  }
  return len;
}

}  // namespace

char32_t lsp_cp865_char(unsigned char byte) { return code_page_char(byte); }

unsigned char lsp_cp865_byte(char32_t code_point) {
  // This must come before the table lookup, so that U+009B gives byte 0x9B, the log's ø, and not
  // '?'.
  if (code_point < 0xA0) return static_cast<unsigned char>(code_point);
  const int byte = code_page_byte(code_point);
  return byte < 0 ? '?' : static_cast<unsigned char>(byte);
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
  for (char c : bytes) utf8_put(text, lsp_cp865_char(static_cast<unsigned char>(c)));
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
  // Pure ASCII has no high bytes and so is not UTF-8. One two-byte sequence with one stray byte
  // fails (8 < 9), while two sequences with one stray pass (16 >= 15).
  return in_sequences > 0 && in_sequences * 4 >= high * 3;
}

// The caller keeps at below utf8.size(), since the byte there is read unchecked. Each call moves
// at by one or more, so loops over it end.
char32_t lsp_utf8_next(std::string_view utf8, size_t& at) {
  const size_t len = sequence_length(utf8, at);
  const auto c = static_cast<unsigned char>(utf8[at]);
  if (len == 0) {
    ++at;
    return REPLACEMENT;
  }
  // The lead byte's payload bits come first, then six from each continuation byte: C3 B8 gives 3 *
  // 64 + 0x38 = U+00F8.
  char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < len; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(utf8[at + k]) & 0x3F);
  at += len;
  return cp;
}
