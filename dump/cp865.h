// Texts of the database files are in code page 865 (the Nordic PC set); this
// turns them into UTF-8 with a table of every byte's text, built once, so
// that printers copy texts without converting each character again.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// What a byte's UTF-8 text is, for printers that copy runs of bytes.
inline constexpr uint8_t CP865_SAME = 1;        // the byte itself
inline constexpr uint8_t CP865_CSV_PLAIN = 2;   // the byte itself, no comma, quote, CR or LF
inline constexpr uint8_t CP865_CSV_QUOTED = 4;  // it holds a comma, quote, CR or LF
inline constexpr uint8_t CP865_JSON_PLAIN = 8;  // the byte itself, standing for itself in JSON

struct Cp865Table {
  std::array<std::string, 256> utf8;  // the UTF-8 text of each byte
  std::array<uint8_t, 256> kind{};    // CP865_* bits of each text, from cp865_classify
};

// The table of the code page (util/code_page.h), one for the whole
// program, built on first use.
const Cp865Table& cp865_shared_table();

// Sets kind from utf8.
void cp865_classify(Cp865Table& table);

std::string cp865_to_utf8(const Cp865Table& table, std::string_view bytes);
