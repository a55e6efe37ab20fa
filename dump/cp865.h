// Texts of the database files are in code page 865 (the Nordic PC set); this
// turns them into UTF-8 through iconv, with a table built once so that every
// byte has a conversion and none can stop it.
#pragma once

#include <array>
#include <string>
#include <string_view>

struct Cp865Table {
  std::array<std::string, 256> utf8;  // the UTF-8 text of each byte
  std::array<bool, 256> same{};       // the byte is its own UTF-8 text
};

// Fills table from iconv ("CP865", else "IBM865"); a byte iconv cannot
// convert becomes U+FFFD. False when iconv knows neither name.
bool cp865_table(Cp865Table& table);

std::string cp865_to_utf8(const Cp865Table& table, std::string_view bytes);
