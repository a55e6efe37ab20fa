// The log's bytes and the editor's text: a log is stored in code page 865
// (one byte a character), or, when someone saved it so, as UTF-8; an editor
// holds it as Unicode and sends it as UTF-8. This turns one into the other,
// one character at a time, so that the n-th character of a line is its n-th
// byte in code page 865.
#pragma once

#include <string>
#include <string_view>

// How the log is stored.
enum class LogEncoding { CP865, UTF8 };

// The code point of a code page 865 byte (ASCII stands for itself).
char32_t lsp_cp865_char(unsigned char byte);

// The code page 865 byte of a code point. A code point from U+0080 to U+009F
// (C1 controls, which no log holds) becomes the byte of the same value: an
// editor that read a log as Latin-1 shows its bytes so, the letters æøåÆØÅ
// among them. Any other code point the code page lacks becomes '?'.
unsigned char lsp_cp865_byte(char32_t code_point);

// The log's bytes for the editor's text (UTF-8): converted to code page 865,
// or unchanged. Each code point of the text gives one byte in code page 865.
std::string lsp_text_to_log(std::string_view utf8, LogEncoding encoding);

// The editor's text (UTF-8) for bytes of the log: from code page 865, or
// unchanged for a UTF-8 log.
std::string lsp_log_to_text(std::string_view bytes, LogEncoding encoding);

// Whether a stored log is UTF-8 rather than code page 865: at least three in
// four of its bytes from 0x80 up form UTF-8 sequences (a code page 865 text
// seldom forms one by chance, and a file saved as UTF-8 holds nothing else
// but a stray byte or two), as the checker judges it.
bool lsp_looks_utf8(std::string_view bytes);

// The next code point of utf8 from at, which moves past it. A byte that
// begins no valid sequence is taken alone, as U+FFFD.
char32_t lsp_utf8_next(std::string_view utf8, size_t& at);
