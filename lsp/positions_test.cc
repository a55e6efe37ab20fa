// The code page of logs and the places in a document: the editor's text to
// the log's bytes and back, and columns between bytes of either encoding and
// the protocol's UTF-16 units.
#include "lsp/positions.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "lsp/code_page.h"

namespace {

// Texts in UTF-8 and code page 865, written out byte by byte.
const std::string FORSTE_UTF8 = "F\xC3\xB8rste";  // "Første"
const std::string FORSTE_CP865 = "F\x9Brste";
const std::string AERO_UTF8 = "\xC3\x86r\xC3\xB8";  // "Ærø"
const std::string AERO_CP865 = "\x92r\x9B";
const std::string GRIN = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units

TEST(LspCodePage, TextBecomesOneByteACharacter) {
  struct Case {
    const char* name;
    std::string text;
    std::string log;
  };
  const std::vector<Case> cases = {
      {"ASCII stands for itself", "{I=1, n=\"B\"}\r\n", "{I=1, n=\"B\"}\r\n"},
      {"the six Nordic letters", "\xC3\xA6\xC3\xB8\xC3\xA5\xC3\x86\xC3\x98\xC3\x85",
       "\x91\x9B\x86\x92\x9D\x8F"},
      {"a name", FORSTE_UTF8, FORSTE_CP865},
      {"another", AERO_UTF8, AERO_CP865},
      {"the degree sign", "\xC2\xB0", "\xF8"},
      {"box drawing", "\xE2\x95\x94", "\xC9"},
      // What an editor shows for the bytes of a log it read as Latin-1.
      {"C1 controls give their own bytes", "\xC2\x9B\xC2\x91\xC2\x86", "\x9B\x91\x86"},
      {"a character the code page lacks", "\xE2\x82\xAC", "?"},
      {"beyond U+FFFF", GRIN + "x", "?x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lsp_text_to_log(c.text, LogEncoding::CP865), c.log);
    EXPECT_EQ(lsp_text_to_log(c.text, LogEncoding::UTF8), c.text);
  }
  EXPECT_EQ(lsp_log_to_text(FORSTE_CP865, LogEncoding::CP865), FORSTE_UTF8);
  EXPECT_EQ(lsp_log_to_text(AERO_CP865, LogEncoding::CP865), AERO_UTF8);
  EXPECT_EQ(lsp_log_to_text(AERO_UTF8, LogEncoding::UTF8), AERO_UTF8);
}

// The table against the C library's own conversion of code page 865, and
// every byte back to itself.
TEST(LspCodePage, EveryByteMatchesIconvAndComesBack) {
  iconv_t cd = iconv_open("UTF-8", "CP865");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "iconv has no CP865";
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    char in[1] = {static_cast<char>(b)};
    char out[8];
    char* in_p = in;
    char* out_p = out;
    size_t in_left = 1;
    size_t out_left = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(iconv(cd, &in_p, &in_left, &out_p, &out_left), static_cast<size_t>(-1));
    const std::string byte(1, static_cast<char>(b));
    const std::string text = lsp_log_to_text(byte, LogEncoding::CP865);
    EXPECT_EQ(text, std::string(out, static_cast<size_t>(out_p - out)));
    EXPECT_EQ(lsp_text_to_log(text, LogEncoding::CP865), byte);
  }
  iconv_close(cd);
}

TEST(LspCodePage, AStoredLogIsUtf8WhenThreeInFourHighBytesFormSequences) {
  struct Case {
    const char* name;
    std::string bytes;
    bool utf8;
  };
  const std::vector<Case> cases = {
      {"ASCII only", "{I=1, n=\"B\"}\n", false},
      {"code page 865", "n=\"" + FORSTE_CP865 + "\", m=\"" + AERO_CP865 + "\"", false},
      {"UTF-8", "n=\"" + FORSTE_UTF8 + "\", m=\"" + AERO_UTF8 + "\"", true},
      {"UTF-8 and one stray byte", FORSTE_UTF8 + AERO_UTF8 + "\x9B", true},  // 6 of 7
      {"one sequence among strays", FORSTE_UTF8 + "\x9B\x9B", false},        // 2 of 4
      {"a code page 865 pair that forms a sequence", "\xC9\xBB", true},      // 2 of 2
      {"a lead byte without its continuation", "\xC3(", false},
      {"an overlong form", "\xC0\xAF", false},
      {"a surrogate", "\xED\xA0\x80", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lsp_looks_utf8(c.bytes), c.utf8);
  }
}

TEST(LspPositions, ColumnsConvertBetweenUnits) {
  struct Case {
    const char* name;
    std::string line;
    size_t column;
    ColumnUnit from;
    ColumnUnit to;
    size_t converted;
  };
  constexpr ColumnUnit CP = ColumnUnit::CP865_BYTE;
  constexpr ColumnUnit U8 = ColumnUnit::UTF8_BYTE;
  constexpr ColumnUnit U16 = ColumnUnit::UTF16_UNIT;
  const std::string forste = "n=\"" + FORSTE_UTF8 + "\", Q=1";  // 15 characters, Q from 0 the 12th
  const std::string grin = "d=" + GRIN + "!" + AERO_UTF8;
  const std::vector<Case> cases = {
      {"ASCII: all the same", "R=(2,1,3,0)", 4, CP, U16, 4},
      {"after ø: bytes of code page 865 are UTF-16 units", forste, 12, CP, U16, 12},
      {"after ø: one UTF-8 byte more", forste, 11, CP, U8, 12},
      {"UTF-8 back to UTF-16", forste, 12, U8, U16, 11},
      {"UTF-16 to code page 865", forste, 11, U16, CP, 11},
      {"before ø", forste, 4, U16, U8, 4},
      {"inside ø: its start", forste, 5, U8, U16, 4},
      {"past the end: the end", forste, 40, CP, U16, 15},
      {"the end itself", forste, 15, U16, U8, 16},
      {"beyond U+FFFF: two units", grin, 3, CP, U16, 4},
      {"beyond U+FFFF: four UTF-8 bytes", grin, 3, CP, U8, 6},
      {"after it and Ærø", grin, 7, CP, U16, 8},
      {"inside its two units: its start", grin, 3, U16, CP, 2},
      {"UTF-16 to UTF-8 after it", grin, 5, U16, U8, 7},
      {"an empty line", "", 3, U16, CP, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lsp_column_convert(c.line, c.column, c.from, c.to), c.converted);
  }
}

TEST(LspPositions, OffsetsAndPositionsOfATextsLines) {
  // Lines: "ab" (CR LF), "Ærø", "", "x" without a line end.
  const std::string text = "ab\r\n" + AERO_UTF8 + "\n\nx";
  const TextLines lines = lsp_lines(text);
  ASSERT_EQ(lines.starts.size(), 4u);
  EXPECT_EQ(lsp_line(lines, 0), "ab");
  EXPECT_EQ(lsp_line(lines, 1), AERO_UTF8);
  EXPECT_EQ(lsp_line(lines, 2), "");
  EXPECT_EQ(lsp_line(lines, 3), "x");
  EXPECT_EQ(lsp_line(lines, 4), "");

  struct Case {
    const char* name;
    LspPosition pos;
    size_t offset;
  };
  const std::vector<Case> cases = {
      {"the start", {0, 0}, 0},           {"ø of Ærø", {1, 2}, 7},
      {"the end of Ærø", {1, 3}, 9},      {"the empty line", {2, 0}, 10},
      {"the last character", {3, 0}, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lsp_offset_of(lines, c.pos), c.offset);
    const LspPosition back = lsp_position_of(lines, c.offset);
    EXPECT_EQ(back.line, c.pos.line);
    EXPECT_EQ(back.character, c.pos.character);
  }
  // Beyond a line: its end, before the CR; beyond the text: its end.
  EXPECT_EQ(lsp_offset_of(lines, {0, 9}), 2u);
  EXPECT_EQ(lsp_offset_of(lines, {7, 0}), text.size());
  EXPECT_EQ(lsp_position_of(lines, 3).character, 2);  // the LF after the CR
}

}  // namespace
