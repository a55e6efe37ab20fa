/*
 * Turns code page 865 bytes into UTF-8 through a table with one text per byte, and marks in the
 * same table which bytes can go into CSV or JSON unchanged.
 */
#include "dump/cp865.h"

#include "util/code_page.h"

// Built on the first call and shared afterwards; the texts must be filled in before
// cp865_classify, which reads them.
const Cp865Table& cp865_shared_table() {
  static const Cp865Table table = [] {
    Cp865Table built;
    for (size_t b = 0; b < built.utf8.size(); ++b) {
      utf8_put(built.utf8[b], code_page_char(static_cast<unsigned char>(b)));
    }
    cp865_classify(built);
    return built;
  }();
  return table;
}

void cp865_classify(Cp865Table& table) {
  for (size_t b = 0; b < table.utf8.size(); ++b) {
    const std::string& t = table.utf8[b];
    // A comma is its own text, so it gets CP865_SAME, CP865_CSV_QUOTED and CP865_JSON_PLAIN, but
    // not CP865_CSV_PLAIN.
    const bool same = t.size() == 1 && static_cast<unsigned char>(t[0]) == b;
    const bool quoted = t.find_first_of(",\"\r\n") != std::string::npos;
    const bool json_plain = same && b >= 0x20 && b != '"' && b != '\\' && b != 0x7F;
    table.kind[b] = static_cast<uint8_t>((same ? CP865_SAME : 0) |
                                         (same && !quoted ? CP865_CSV_PLAIN : 0) |
                                         (quoted ? CP865_CSV_QUOTED : 0) |
                                         (json_plain ? CP865_JSON_PLAIN : 0));
  }
}

std::string cp865_to_utf8(const Cp865Table& table, std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  // Without the cast, a signed char from 0x80 up would give a wrong index.
  for (char c : bytes) text += table.utf8[static_cast<unsigned char>(c)];
  return text;
}
