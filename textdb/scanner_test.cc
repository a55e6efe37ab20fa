// Tests of the text-database scanner, each on a stream made from a string.
// In the expected texts '|' stands for the end-of-line mark.
#include "textdb/scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "msg/catalogue.h"
#include "port/process.h"
#include "tests/support/files.h"

namespace {


// A catalogue of our own, so the tests do not depend on the real wording.
class CatalogueEnv : public ::testing::Environment {
 public:
  // GoogleTest calls this before the first test, so the catalogue file is in place when a test
  // provokes a message.
  void SetUp() override {
    path_ = dir_.file("kv.err");
    // 0x13B is 315, which txt_find_record reports at the end of the file, and 0x136 is 310, for an
    // unknown value form. Neither text ends in a newline, so the captured output is compared
    // without one.
    write_file(path_, catalogue_record(0x13B, "no record at %d") + catalogue_record(0x136, "bad form %d %d"));
    msg_set_file(path_.c_str());
  }

 private:
  // Kept as a member so that the directory lasts as long as the environment, through all the
  // tests.
  TempDir dir_;
  std::string path_;
};

// The variable exists to make the registration run during static initialisation, before the tests
// start. GoogleTest takes ownership of the environment, so nothing here deletes it.
const auto* const catalogue_env = ::testing::AddGlobalTestEnvironment(new CatalogueEnv);

// A stream over text, with the scanner reset for it.
class Stream {
 public:
  // The text is copied into bytes_ because fmemopen reads from the buffer it is given, which has
  // to outlive the stream.
  explicit Stream(const std::string& text) : bytes_(text) {
    f_ = fmemopen(bytes_.data(), bytes_.size(), "r");
    // The scanner keeps its piece and line count in global state, so leftovers of an earlier
    // stream must go. It also means that a new Stream ends the reading of the one before.
    txt_reset();
  }
  ~Stream() { std::fclose(f_); }
  // A copy would close the same FILE twice.
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  FILE* get() const { return f_; }

  // Every character still to come, the mark shown as '|'.
  std::string rest() const {
    // Reads to the end of the file, so a check on what follows a value has to be the last read of
    // its stream.
    std::string s;
    char ch;
    while (txt_getc(f_, &ch) > 0) s += ch == '\0' ? '|' : ch;
    return s;
  }

 private:
  std::string bytes_;
  FILE* f_;
};

// --- Character stream -------------------------------------------------------

TEST(Scanner, DeliversLinesWithMarksAndDropsControlBytes) {
  struct Case {
    const char* name;
    std::string input;
    std::string delivered;
    int lines;  // txt_line_number() at the end
  };
  // The fourth row shows mark and count parting: "ab\ncd" delivers a mark after cd although the
  // file has no line end there, but the count stays 1.
  const Case cases[] = {
      {"empty file", "", "", 0},
      {"empty lines deliver the mark alone", "ab\n\ncd\n", "ab||cd|", 3},
      {"CR LF reads as LF", "ab\r\n\r\ncd\r\n", "ab||cd|", 3},
      {"last line without line end", "ab\ncd", "ab|cd|", 1},
      {"TAB and other control bytes dropped", "a\tb\x01" "c\x1f\n", "abc|", 1},
      {"high bytes pass", "\x80\x91\xff\n", "\x80\x91\xff|", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stream s(c.input);
    EXPECT_EQ(s.rest(), c.delivered);
    EXPECT_EQ(txt_line_number(), c.lines);
    // A value the scanner would not store at the end, so an unwanted write shows.
    char ch = 'x';
    EXPECT_EQ(txt_getc(s.get(), &ch), -1);
    EXPECT_EQ(ch, 'x');  // nothing stored at the end
  }
}

TEST(Scanner, LongLineIsOneLineCountedWhenItsEndIsConsumed) {
  std::string line;
  // 450 characters make pieces of 200, 200 and 50 bytes. The cycling letters reveal a character
  // lost or doubled where two pieces meet.
  for (int i = 0; i < 450; ++i) line += static_cast<char>('a' + i % 26);
  Stream s(line + "\nz\n");
  char ch;
  for (int i = 0; i < 450; ++i) {
    ASSERT_EQ(txt_getc(s.get(), &ch), 1);
    ASSERT_EQ(ch, line[i]) << i;
    // The first two 200-byte pieces are read before the line end is seen.
    ASSERT_EQ(txt_line_number(), i < 400 ? 0 : 1) << i;
  }
  ASSERT_EQ(txt_getc(s.get(), &ch), 1);
  EXPECT_EQ(ch, '\0');
  EXPECT_EQ(s.rest(), "z|");
  EXPECT_EQ(txt_line_number(), 2);
}

TEST(Scanner, PushedBackCharacterIsDeliveredAgain) {
  Stream s("ab");
  char ch;
  ASSERT_EQ(txt_getc(s.get(), &ch), 1);
  txt_ungetc(ch);
  EXPECT_EQ(s.rest(), "ab|");
}

// --- Header lines -------------------------------------------------------------

TEST(Scanner, ReadLineSkipsEmptyLinesCutsLongOnesAndStopsAtEnd) {
  struct Case {
    const char* name;
    std::string input;
    int size;
    std::vector<std::string> lines;  // successive results; the last is the end
  };
  const std::string hundred(100, 'h');
  // With size 4, "abc" fills the three places and its mark stays unread. The next call meets that
  // mark first, takes it for an empty line, skips it and returns "d". The 100-character line is
  // cut after 79, and the remaining 21 come as the next line.
  const Case cases[] = {
      {"empty lines skipped", "\n\r\n\nabc\n\ndef", 80, {"abc", "def", ""}},
      {"100 characters in 80 bytes", hundred + "\nx\n", 80,
       {hundred.substr(0, 79), hundred.substr(79), "x", ""}},
      {"exact fit leaves only the mark", "abc\nd\n", 4, {"abc", "d", ""}},
      {"empty file", "", 80, {""}},
      {"only empty lines", "\n\n\n", 80, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stream s(c.input);
    for (const std::string& want : c.lines) {
      // Filled with '#', so that a missing terminator shows as extra characters.
      std::vector<char> buf(static_cast<size_t>(c.size), '#');
      EXPECT_EQ(txt_read_line(s.get(), buf.data(), c.size), want);
    }
  }
}

TEST(Scanner, ReadLineCountsTheLinesItSkips) {
  Stream s("\n\nfirst\n\nsecond\n");
  char buf[80];
  txt_read_line(s.get(), buf, sizeof buf);
  // Two empty lines and the one returned make 3; one more empty line and "second" make 5.
  EXPECT_EQ(txt_line_number(), 3);
  txt_read_line(s.get(), buf, sizeof buf);
  EXPECT_EQ(txt_line_number(), 5);
}

// --- Records and keys ---------------------------------------------------------

TEST(Scanner, FindRecordSkipsToBraceOrReportsTheEnd) {
  {
    Stream s("# Bike data\n#\n {n=1");
    EXPECT_EQ(txt_find_record(s.get()), 1);
    // Reading goes on right behind the brace.
    EXPECT_EQ(s.rest(), "n=1|");
  }
  Stream s("# no records\n#\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(txt_find_record(s.get()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "no record at 2");
}

TEST(Scanner, KeyIsTheCharacterBeforeTheEqualsSign) {
  struct Case {
    const char* name;
    std::string input;
    int result;
    char key;
    std::string rest;
  };
  // A '=' with nothing before it gives '?', the scanner's starting value. In "a\n=1" the character
  // before the sign is the end-of-line mark, so the key is 0 with result 1, the same pair a
  // closing brace gives.
  const Case cases[] = {
      {"after a separator", ", n=5", 1, 'n', "5|"},
      {"blank before the sign", ", =5", 1, ' ', "5|"},
      {"sign first", "=5", 1, '?', "5|"},
      {"words before the key", "junk here k=1", 1, 'k', "1|"},
      {"sign first on a line after text", "a\n=1", 1, '\0', "1|"},
      {"end of the record", " \n }, x=1", 1, '\0', ", x=1|"},
      {"end of the file", " abc", -1, '\0', ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stream s(c.input);
    // Set to something else first, to show that the key becomes 0 at the end of the file too.
    char key = 'x';
    EXPECT_EQ(txt_read_key(s.get(), &key), c.result);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(s.rest(), c.rest);
  }
}

// --- Values -----------------------------------------------------------------

struct ValueCase {
  const char* name;
  std::string input;
  int form;
  int size;
  std::string stored;  // the whole buffer for quoted values, else up to the NUL
  int result;
  std::string rest;
};

std::string blanks(size_t n) { return std::string(n, ' '); }

// Each case reads one value and then the rest of the stream, which proves where reading stopped: a
// ',' or line end is consumed, a '}' stays. Plain values and tuples are read a second time through
// txt_value_text, which must give the same text and leave the same rest.
void check_values(const std::vector<ValueCase>& cases) {
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    Stream s(c.input);
    std::vector<char> buf(static_cast<size_t>(c.size), '#');
    EXPECT_EQ(txt_read_value(s.get(), buf.data(), c.size, c.form), c.result);
    if (c.form == VALUE_QUOTED) {
      // The whole buffer counts here, since the blanks behind the text and the final NUL are part
      // of the result.
      EXPECT_EQ(std::string(buf.data(), buf.size()), c.stored);
    } else {
      EXPECT_EQ(std::string(buf.data()), c.stored);
    }
    EXPECT_EQ(s.rest(), c.rest);
    // The other two forms have no path that leaves the text in the piece.
    if (c.form != VALUE_PLAIN && c.form != VALUE_TUPLE) continue;
    // The text where it lies in the piece, or in the buffer: the same.
    Stream again(c.input);
    std::vector<char> other(static_cast<size_t>(c.size), '#');
    // The returned pointer is compared, not other, as the text may lie in the scanner's piece. It
    // has to be checked before rest() is called, which may overwrite it.
    EXPECT_EQ(txt_value_text(again.get(), other.data(), c.size, c.form), c.stored);
    EXPECT_EQ(again.rest(), c.rest);
  }
}

TEST(Scanner, QuotedValueIsBlankPaddedToFieldSize) {
  // Built by count, because a "\0" literal would convert to an empty string.
  const std::string nul(1, '\0');
  // A closing quote is held back until the next character shows whether it ends the value. In
  // "ab"x" with size 4, a and b are stored, the x proves the quote to be text, the quote takes the
  // third place and x is dropped. Where the file ends inside "abc, the mark supplied for the
  // unfinished line is stored as a fourth character, hence the NUL before the three blanks.
  check_values({
      {"three letters", "\"Bob\", x", VALUE_QUOTED, 21, "Bob" + blanks(17) + nul, 1, " x|"},
      {"empty text", "\"\"}", VALUE_QUOTED, 21, blanks(20) + nul, 1, "}|"},
      {"quote followed by a letter", "\"a\"b\",", VALUE_QUOTED, 21,
       "a\"b" + blanks(17) + nul, 1, "|"},
      {"text before the quote skipped", "xy \"Q\"\nnext", VALUE_QUOTED, 6,
       "Q" + blanks(4) + nul, 1, "next|"},
      {"longer than the field", "\"abcdef\", z", VALUE_QUOTED, 4, "abc" + nul, 1, " z|"},
      {"full field, closing quote inside", "\"ab\"x\", z", VALUE_QUOTED, 4,
       "ab\"" + nul, 1, " z|"},
      {"full field ends at a brace", "\"abcd\"}", VALUE_QUOTED, 3, "ab" + nul, 1, "}|"},
      {"file ends inside", "\"abc", VALUE_QUOTED, 8, "abc" + nul + blanks(3) + nul, -1, ""},
      {"file ends before the quote", "abc", VALUE_QUOTED, 4, blanks(3) + nul, -1, ""},
  });
}

TEST(Scanner, TupleValueKeepsTheTextBetweenTheParentheses) {
  // A '(' with 198 digits and a ')' fills a piece of 200 bytes, so the comma that proves the end
  // comes with the next piece and the text cannot be taken in place. With 205 digits the tuple
  // itself crosses the boundary. Size 4 keeps three characters, and the rest is skipped up to the
  // real end.
  check_values({
      {"brace pushed back", "(1,2)}", VALUE_TUPLE, 12, "1,2", 1, "}|"},
      {"blanks kept inside", "x ( 1, 2),y", VALUE_TUPLE, 12, " 1, 2", 1, "y|"},
      {"inner parenthesis belongs to it", "(1)2),", VALUE_TUPLE, 12, "1)2", 1, "|"},
      {"ends at the line end", "(3,4)\nn", VALUE_TUPLE, 12, "3,4", 1, "n|"},
      {"longer than the buffer", "(12345), k", VALUE_TUPLE, 4, "123", 1, " k|"},
      {"just fits the buffer", "(123), k", VALUE_TUPLE, 4, "123", 1, " k|"},
      {"one more than fits", "(1234), k", VALUE_TUPLE, 4, "123", 1, " k|"},
      {"inner parenthesis at the buffer's end", "(12)x), k", VALUE_TUPLE, 4, "12)", 1, " k|"},
      {"empty", "(),x", VALUE_TUPLE, 4, "", 1, "x|"},
      {"closes at the piece's end", "(" + std::string(198, '1') + ")\n,x", VALUE_TUPLE, 250,
       std::string(198, '1'), 1, ",x|"},
      {"close is the piece's last byte", "(" + std::string(198, '2') + "),x", VALUE_TUPLE, 250,
       std::string(198, '2'), 1, "x|"},
      {"runs on over the piece's end", "(" + std::string(205, '3') + "),x", VALUE_TUPLE, 250,
       std::string(205, '3'), 1, "x|"},
      {"file ends before the parenthesis", "abc", VALUE_TUPLE, 12, "", -1, ""},
  });
}

TEST(Scanner, PlainValueRunsToCommaBraceOrLineEnd) {
  // After 199 blanks the 4 is the last byte of its piece and the 5 opens the next, so the value
  // has to be joined in the buffer. After 197 blanks the comma is byte 200 and the value lies
  // whole in the piece.
  check_values({
      {"leading blanks skipped", "  1f,", VALUE_PLAIN, 16, "1f", 1, "|"},
      {"brace pushed back", "12}", VALUE_PLAIN, 16, "12", 1, "}|"},
      {"line end ends it", "7\n8", VALUE_PLAIN, 16, "7", 1, "8|"},
      // Nothing left on the line: the mark is the first character and the
      // next line up to its first terminator is read with it.
      {"at the end of a line", "\nnext,x", VALUE_PLAIN, 16, "", 1, "x|"},
      {"first character kept whatever it is", ",5,x", VALUE_PLAIN, 16, ",5", 1, "x|"},
      {"parenthesis is plain text here", "(1,2),", VALUE_PLAIN, 16, "(1", 1, "2),|"},
      {"longer than the buffer", "123456,x", VALUE_PLAIN, 4, "123", 1, "x|"},
      {"longer than the buffer, brace", "123456}", VALUE_PLAIN, 4, "123", 1, "}|"},
      {"just fits the buffer", "123,x", VALUE_PLAIN, 4, "123", 1, "x|"},
      {"one more than fits", "1234,x", VALUE_PLAIN, 4, "123", 1, "x|"},
      {"just fits, line end", "123\nx", VALUE_PLAIN, 4, "123", 1, "x|"},
      {"runs on over the piece's end", std::string(199, ' ') + "45,x", VALUE_PLAIN, 8, "45", 1,
       "x|"},
      {"ends at the piece's end", std::string(197, ' ') + "45,x", VALUE_PLAIN, 8, "45", 1,
       "x|"},
      {"file ends after blanks", "   ", VALUE_PLAIN, 16, "", -1, ""},
      {"empty file", "", VALUE_PLAIN, 16, "", -1, ""},
  });
}

TEST(Scanner, PlainOrTupleValueTakesTheFormItMeets) {
  // Nothing is left after the first tuple, because the mark supplied at the end of the file
  // terminates the value and is consumed.
  check_values({
      {"tuple", "(1,2)", VALUE_PLAIN_OR_TUPLE, 12, "1,2", 1, ""},
      {"tuple after blanks", " (3,4)}", VALUE_PLAIN_OR_TUPLE, 12, "3,4", 1, "}|"},
      {"plain", "5,", VALUE_PLAIN_OR_TUPLE, 12, "5", 1, "|"},
  });
}

TEST(Scanner, PlainValueAtLineEndKeepsTheMarkAsFirstCharacter) {
  Stream s("\nnext,x");
  char buf[16];
  ASSERT_EQ(txt_read_value(s.get(), buf, sizeof buf, VALUE_PLAIN), 1);
  // The length is given because the text begins with a NUL: the mark, four letters and the
  // terminator make 6 bytes.
  EXPECT_EQ(std::string(buf, 6), std::string("\0next\0", 6));
}

TEST(Scanner, UnknownValueFormIsFatal) {
  Stream s("a\nb\n");
  char ch;
  for (int i = 0; i < 3; ++i) txt_getc(s.get(), &ch);
  char buf[12];
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  // Stays -1 if nothing is thrown, so a return without an exit fails the test.
  int status = -1;
  // The fatal exit arrives here as a ProcessExit exception, which lets the test check the status
  // and carry on.
  try {
    // The forms run from 1 to 4.
    txt_read_value(s.get(), buf, sizeof buf, 5);
  } catch (const ProcessExit& e) {
    status = e.status;
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "bad form 2 1");
  EXPECT_EQ(status, 1);
}

// --- Description blocks -------------------------------------------------------

struct BlockCase {
  const char* name;
  std::string input;
  // At most this many lines are kept; the block is still read to its closing brace.
  int n;
  int width;
  int count;
  std::vector<std::string> lines;  // BLOCK_LINES: every line of the table
  std::string rest;
};

// The byte that separates lines inside a block; a line end of the file does not.
const std::string BR = "\xAD";

TEST(Scanner, JoinedBlockHoldsItsLinesSeparatedByNewlines) {
  std::string lines25;
  std::string first20;
  for (int i = 1; i <= 25; ++i) {
    const std::string line = "line " + std::to_string(i);
    lines25 += line + (i < 25 ? BR + "\n" : "");
    if (i <= 20) first20 += line + (i < 20 ? "\n" : "");
  }
  const std::string seventy(70, 'w');
  struct Case {
    const char* name;
    std::string input;
    int count;
    std::string joined;
    std::string rest;
  };
  // An empty block and a file without a brace both count as one line. A backslash makes the next
  // brace or backslash text: in {\\}y the pair gives one backslash, and the brace behind it closes
  // the block. Before a break byte the backslash is lost and the line still breaks.
  const Case cases[] = {
      {"one line", "{one line}x", 1, "one line", "x|"},
      {"empty block", "{}", 1, "", "|"},
      {"text before the brace skipped", "\n d={a}", 1, "a", "|"},
      {"three lines", "{a" + BR + "\nb" + BR + "\nc}", 3, "a\nb\nc", "|"},
      {"line ends inside mean nothing", "{ab\ncd}", 1, "abcd", "|"},
      {"escaped brace", "{\\}x}", 1, "}x", "|"},
      {"escaped backslash, then the end", "{\\\\}y", 1, "\\", "y|"},
      {"escaped opening brace", "{\\{a}", 1, "{a", "|"},
      {"escape before a line break still breaks", "{a\\" + BR + "b}", 2, "a\nb", "|"},
      {"25 lines read as 20", "{" + lines25 + "}after", 20, first20, "after|"},
      {"70 characters keep 60", "{" + seventy + "}", 1, seventy.substr(0, 60), "|"},
      {"extra letters kept", "{\x91\x9B\x86\x92\x9D\x8F}", 1, "\x91\x9B\x86\x92\x9D\x8F", "|"},
      {"other bytes dropped", "{a\x80\xE6\x7F\xFF" "b}", 1, "ab", "|"},
      {"file ends inside", "{ab" + BR + "cd", 2, "ab\ncd", ""},
      {"file ends before the brace", "abc", 1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stream s(c.input);
    BlockText block;
    EXPECT_EQ(txt_read_block(s.get(), block, 20, 60, BLOCK_JOINED), c.count);
    // Stops the test here on null, before the next check reads through the pointer.
    ASSERT_NE(block.joined, nullptr);
    EXPECT_EQ(std::string(block.joined.get()), c.joined);
    EXPECT_EQ(block.lines, nullptr);
    EXPECT_EQ(s.rest(), c.rest);
  }
}

TEST(Scanner, LinesBlockPadsEveryLineItReached) {
  const std::string pad20 = blanks(20);
  // Lines reached are padded to the width, those never reached stay empty texts. In the third row
  // defghij is cut to 5 characters, and the unkept line is skipped with its escaped brace, which
  // must not be taken for the end. In the last row the break after b opens no third line, so the
  // count is 2.
  const std::vector<BlockCase> cases = {
      {"three of five lines", "{Bad" + BR + "\nGood" + BR + "\nFine}", 5, 20, 3,
       {"Bad" + blanks(17), "Good" + blanks(16), "Fine" + blanks(16), "", ""}, "|"},
      {"empty block", "{}", 2, 20, 1, {pad20, ""}, "|"},
      {"line limit skips to the closing brace", "{abc" + BR + "defghij" + BR + "z\\}z}rest", 2,
       5, 2, {"abc  ", "defgh"}, "rest|"},
      {"limit reached by the last break", "{a" + BR + "b" + BR + "}x", 2, 3, 2,
       {"a  ", "b  "}, "x|"},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    Stream s(c.input);
    BlockText block;
    ASSERT_EQ(txt_read_block(s.get(), block, c.n, c.width, BLOCK_LINES), c.count);
    ASSERT_NE(block.lines, nullptr);
    // The table's first line is the start of the allocated block itself.
    EXPECT_EQ(block.lines[0], block.block.get());
    for (size_t j = 0; j < c.lines.size(); ++j) {
      EXPECT_EQ(std::string(block.lines[j]), c.lines[j]) << "line " << j;
    }
    EXPECT_EQ(block.joined, nullptr);
    EXPECT_EQ(s.rest(), c.rest);
  }
}

// --- Small helpers --------------------------------------------------------------

TEST(Scanner, PadFillsToWidthAndLeavesLongerTexts) {
  struct Case {
    std::string text;
    int width;
    std::string padded;
  };
  // A text as long as the width gets no blank, and a longer one is returned uncut.
  const Case cases[] = {{"ab", 5, "ab   "}, {"", 3, "   "}, {"abc", 3, "abc"}, {"abcdef", 3, "abcdef"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<char> buf(16, '#');
    std::copy(c.text.begin(), c.text.end(), buf.begin());
    // std::copy brought the characters without a terminator, and txt_pad measures the text with
    // strlen.
    buf[c.text.size()] = '\0';
    EXPECT_EQ(std::string(txt_pad(buf.data(), c.width)), c.padded);
  }
}

TEST(Scanner, AllowedCharactersArePrintableAsciiAndSixLetters) {
  // Blank and '~' are the two ends of the printable range; 0x1F and 0x7F among the refused lie
  // just outside it.
  const std::string allowed = " ~Aaz09{}\\\x91\x9B\x86\x92\x9D\x8F";
  // The NUL is added by count, since at the head of a literal it would end the text at once.
  const std::string refused = std::string(1, '\0') + "\x1f\x7f\x80\x90\xAD\xE6\xF8\xFF";
  for (char ch : allowed) EXPECT_NE(txt_char_allowed(ch), 0) << int(static_cast<unsigned char>(ch));
  for (char ch : refused) EXPECT_EQ(txt_char_allowed(ch), 0) << int(static_cast<unsigned char>(ch));
}

}  // namespace
