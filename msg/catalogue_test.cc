#include "msg/catalogue.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "msg/numbers.h"
#include "port/process.h"
#include "tests/support/files.h"

namespace {

// One record: the three characters of the number, the text blank-filled to
// 92 bytes, and the separator.
std::string rec(const std::string& number, const std::string& text, char separator = '\n') {
  std::string r = number + text;
  r.resize(95, ' ');
  return r + separator;
}

class CatalogueTest : public ::testing::Test {
 protected:
  void TearDown() override { msg_close(); }

  void use(const std::string& bytes) {
    write_file(path_, bytes);
    msg_close();
    msg_set_file(path_.c_str());
  }

  TempDir dir_;
  std::string path_ = dir_.file("kv.err");
};

TEST_F(CatalogueTest, FindsRecordsByTheirHexadecimalNumber) {
  use(rec("001", "one") + rec("00a", "lower case ten") + rec("12C", "three hundred") +
      rec(" 1F", "space before the digits") + rec("FFF", "highest"));
  struct Case {
    int16_t number;
    const char* text;
  } cases[] = {{1, "one"}, {10, "lower case ten"}, {300, "three hundred"},
               {31, "space before the digits"}, {4095, "highest"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_STREQ(msg_get(c.number), c.text);
  }
}

TEST_F(CatalogueTest, UnknownNumbersGiveTheFallbackText) {
  use(rec("001", "one"));
  EXPECT_STREQ(msg_get(2), "unknown message 2");
  EXPECT_STREQ(msg_get(0), "unknown message 0");
  EXPECT_STREQ(msg_get(-5), "unknown message -5");
}

TEST_F(CatalogueTest, PiecesShorterThanARecordAreNotRecords) {
  const std::string cases[] = {"", "001", rec("001", "cut short").substr(0, 95)};
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    use(bytes);
    EXPECT_STREQ(msg_get(1), "unknown message 1");
  }
  use(rec("001", "whole") + "002 a trailing piece");
  EXPECT_STREQ(msg_get(1), "whole");
  EXPECT_STREQ(msg_get(2), "unknown message 2");
}

// A record without a number ends the index: it and every record behind it
// are never found.
TEST_F(CatalogueTest, RecordNumberedZeroEndsTheIndex) {
  const char* stoppers[] = {"000", "zz3", "   ", "-01"};
  for (const char* stopper : stoppers) {
    SCOPED_TRACE(stopper);
    use(rec("001", "before") + rec(stopper, "Zero") + rec("002", "behind"));
    EXPECT_STREQ(msg_get(1), "before");
    EXPECT_STREQ(msg_get(2), "unknown message 2");
  }
}

TEST_F(CatalogueTest, TextIsBytes3To94WithoutTrailingBlanks) {
  const std::string full(92, 'x');
  use(rec("001", "") + rec("002", full, 'Y') + rec("003", "  inner  blanks stay  ") +
      rec("004", "tab stays\t"));
  EXPECT_STREQ(msg_get(1), "");
  EXPECT_EQ(std::string(msg_get(2)), full);  // the separator 'Y' is not part of it
  EXPECT_STREQ(msg_get(3), "  inner  blanks stay");
  EXPECT_STREQ(msg_get(4), "tab stays\t");
}

TEST_F(CatalogueTest, FirstRecordOfANumberWins) {
  use(rec("005", "first") + rec("006", "other") + rec("005", "second"));
  EXPECT_STREQ(msg_get(5), "first");
}

TEST_F(CatalogueTest, LastOfFiveHundredRecordsIsFound) {
  std::string bytes;
  for (int n = 1; n <= 500; ++n) {
    char number[4];
    std::snprintf(number, sizeof number, "%03X", n);
    bytes += rec(number, "text " + std::to_string(n));
  }
  use(bytes);
  EXPECT_STREQ(msg_get(500), "text 500");
  EXPECT_STREQ(msg_get(401), "text 401");
  EXPECT_STREQ(msg_get(1), "text 1");
}

TEST_F(CatalogueTest, EachFetchOverwritesTheTextOfTheLast) {
  use(rec("001", "one") + rec("002", "two"));
  const char* first = msg_get(1);
  EXPECT_STREQ(first, "one");
  EXPECT_STREQ(msg_get(2), "two");
  EXPECT_STREQ(first, "two");
}

// The file shrinks after it was indexed: a record that can no longer be read
// whole gives the fallback, not what the buffer held before.
TEST_F(CatalogueTest, FailedReadDuringLookupGivesTheFallback) {
  std::string bytes;
  for (int n = 1; n <= 100; ++n) {
    char number[4];
    std::snprintf(number, sizeof number, "%03X", n);
    bytes += rec(number, "text " + std::to_string(n));
  }
  use(bytes);
  EXPECT_STREQ(msg_get(100), "text 100");  // indexed and open
  ASSERT_EQ(truncate(path_.c_str(), 50), 0);
  EXPECT_STREQ(msg_get(1), "unknown message 1");
}

TEST_F(CatalogueTest, CloseMakesTheNextFetchOpenTheNamedFile) {
  use(rec("001", "old"));
  EXPECT_STREQ(msg_get(1), "old");
  write_file(path_, rec("001", "new"));
  EXPECT_STREQ(msg_get(1), "old");  // the open file keeps its index
  msg_close();
  EXPECT_STREQ(msg_get(1), "new");
}

// No name: a silent stop with status 1. No file in any place: status 2 after
// one line that names the file and every place tried.
TEST_F(CatalogueTest, MissingNameOrFileEndsTheProgram) {
  const std::string me = program_invocation_short_name;
  struct Case {
    const char* name;
    std::vector<std::string> places;
    int status;
    std::string err;
  } cases[] = {
      {nullptr, {}, 1, ""},
      {"", {}, 2, me + ": cannot open the message catalogue  (tried )\n"},
      {"/nonexistent/kv.err",
       {"/elsewhere"},
       2,  // a path is not looked for elsewhere
       me + ": cannot open the message catalogue /nonexistent/kv.err "
            "(tried /nonexistent/kv.err)\n"},
      {"kv-missing.err",
       {"/nonexistent/home", "", "/nonexistent/share"},
       2,
       me + ": cannot open the message catalogue kv-missing.err (tried "
            "kv-missing.err, /nonexistent/home/kv-missing.err, "
            "/nonexistent/share/kv-missing.err)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(no name)");
    msg_close();
    msg_set_file(c.name);
    msg_set_places(c.places);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = -1;
    try {
      msg_get(1);
    } catch (const ProcessExit& e) {
      status = e.status;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(status, c.status);
  }
}

TEST_F(CatalogueTest, BareNameIsFoundInTheLaterPlaces) {
  TempDir home;
  TempDir share;
  write_file(share.file("kv-placed.err"), rec("001", "from share"));
  msg_close();
  msg_set_file("kv-placed.err");
  msg_set_places({home.path(), share.path()});
  EXPECT_STREQ(msg_get(1), "from share");
  write_file(home.file("kv-placed.err"), rec("001", "from home"));
  msg_close();
  EXPECT_STREQ(msg_get(1), "from home");  // the earlier place wins
}

// A catalogue written for the original numbers still shows ours in words.
TEST_F(CatalogueTest, OwnNumbersHaveABuiltInText) {
  use(rec("001", "one"));
  EXPECT_STREQ(msg_get(MSG_SAVE_FAILED), msg_own_text(MSG_SAVE_FAILED));
  EXPECT_NE(std::string(msg_get(MSG_SAVE_FAILED)).find("%s"), std::string::npos);
  use(rec("08C", "catalogue's own wording"));  // the catalogue comes first
  EXPECT_STREQ(msg_get(MSG_SAVE_FAILED), "catalogue's own wording");
  EXPECT_EQ(msg_own_text(MSG_HEADER), nullptr);
}

TEST(MsgRecordNumber, ReadsUpToThreeHexDigitsAfterWhiteSpace) {
  struct Case {
    const char* bytes;
    int number;
  } cases[] = {
      {"12C", 300}, {"fff", 4095}, {"0a1", 161}, {" 7x", 7}, {"\t\n 42", 0x42},
      {"1234", 0x123},  // a fourth digit belongs to the text
      {"", 0}, {"xyz", 0}, {"   ", 0}, {"+12", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(msg_record_number(c.bytes, std::strlen(c.bytes)), c.number);
  }
  EXPECT_EQ(msg_record_number("   ", 2), 0);  // stops at the end of the record
  EXPECT_EQ(msg_record_number("1234", 2), 0x12);
}

}  // namespace
