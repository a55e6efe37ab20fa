#include "msg/catalogue.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "msg/format.h"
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

// A catalogue of records numbered 1 to count, each with the text "text N".
std::string numbered(int count) {
  std::string bytes;
  for (int n = 1; n <= count; ++n) bytes += catalogue_record(n, "text " + std::to_string(n));
  return bytes;
}

// Fetches message 1 and gives the status of the stop it ended in (-1: none),
// with what went to stderr.
int fetch_status(std::string& err) {
  testing::internal::CaptureStderr();
  int status = -1;
  try {
    msg_get(1);
  } catch (const ProcessExit& e) {
    status = e.status;
  }
  err = testing::internal::GetCapturedStderr();
  return status;
}

// Ends the test process if a fetch blocks (a FIFO opened for reading waits
// for a writer), so that a hang fails the test instead of the whole run.
class Deadline {
 public:
  Deadline() { alarm(10); }
  ~Deadline() { alarm(0); }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
};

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

// A file with whole records may end in a piece of one; the piece is no record.
TEST_F(CatalogueTest, TrailingPieceShorterThanARecordIsIgnored) {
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
      rec("004", "tab stays\t") + rec("005", std::string("cut \0 here", 10)));
  EXPECT_STREQ(msg_get(1), "");
  EXPECT_EQ(std::string(msg_get(2)), full);  // the separator 'Y' is not part of it
  EXPECT_STREQ(msg_get(3), "  inner  blanks stay");
  EXPECT_STREQ(msg_get(4), "tab stays\\x09");  // not a blank, so not trimmed
  EXPECT_STREQ(msg_get(5), "cut ");              // a NUL ends the text
}

TEST_F(CatalogueTest, FirstRecordOfANumberWins) {
  use(rec("005", "first") + rec("006", "other") + rec("005", "second"));
  EXPECT_STREQ(msg_get(5), "first");
}

TEST_F(CatalogueTest, LastOfFiveHundredRecordsIsFound) {
  use(numbered(500));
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

// The texts are read once, on the first fetch: a lookup reads nothing, so
// the file shrinking afterwards changes no text.
TEST_F(CatalogueTest, TextsAreReadOnceOnTheFirstFetch) {
  use(numbered(100));
  EXPECT_STREQ(msg_get(100), "text 100");
  ASSERT_EQ(truncate(path_.c_str(), 50), 0);
  EXPECT_STREQ(msg_get(1), "text 1");
  EXPECT_STREQ(msg_get(99), "text 99");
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

// The largest catalogue that is used: as many records as the catalogue tool
// writes.
TEST_F(CatalogueTest, AThousandRecordsAreAWholeCatalogue) {
  ASSERT_EQ(numbered(1000).size(), 96000u);
  use(numbered(1000));
  EXPECT_STREQ(msg_get(1000), "text 1000");
  EXPECT_STREQ(msg_get(1), "text 1");
}

// What a place may hold instead of a usable catalogue, and the reason the
// report gives for it (empty: none, as for a place without a file).
struct Hostile {
  const char* what;
  std::function<bool(const std::string& path)> make;  // false: not possible here
  std::string reason;
};

const Hostile HOSTILE[] = {
    {"a FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }, "a FIFO"},
    {"a directory", [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0; },
     "a directory"},
    {"/dev/null through a symlink",
     [](const std::string& p) { return symlink("/dev/null", p.c_str()) == 0; },
     "not a regular file"},
    {"a symlink to nothing",
     [](const std::string& p) { return symlink("/nonexistent/kv.err", p.c_str()) == 0; }, ""},
    {"an empty file", [](const std::string& p) { return write_file(p, ""), true; }, "empty"},
    {"one byte short of a record",
     [](const std::string& p) { return write_file(p, rec("001", "cut").substr(0, 95)), true; },
     "shorter than one record"},
    {"a number alone", [](const std::string& p) { return write_file(p, "001"), true; },
     "shorter than one record"},
    {"one record more than a thousand",
     [](const std::string& p) { return write_file(p, numbered(1001)), true; },
     "larger than 96000 bytes"},
    {"a thousand records and one byte",
     [](const std::string& p) { return write_file(p, numbered(1000) + "0"), true; },
     "larger than 96000 bytes"},
    {"a file that cannot be read",
     [](const std::string& p) {
       write_file(p, rec("001", "unreadable"));
       // The superuser reads it anyway: no case then.
       return chmod(p.c_str(), 0) == 0 && geteuid() != 0;
     },
     "Permission denied"},
};

// A place without a usable catalogue does not hide the next place's, and the
// fetch never waits on what it finds there.
TEST_F(CatalogueTest, HostileFileIsPassedOverForTheNextPlace) {
  const char* name = "kv-hostile.err";  // not in the current directory
  for (const Hostile& h : HOSTILE) {
    SCOPED_TRACE(h.what);
    TempDir bad;
    TempDir good;
    if (!h.make(bad.file(name))) continue;
    write_file(good.file(name), rec("001", "from the next place"));
    msg_close();
    msg_set_file(name);
    msg_set_places({bad.path(), good.path()});
    const Deadline deadline;
    EXPECT_STREQ(msg_get(1), "from the next place");
  }
}

// With no other place the run stops with status 2, and the line says why.
TEST_F(CatalogueTest, HostileFileAloneEndsTheProgramWithItsReason) {
  const std::string me = program_invocation_short_name;
  for (const Hostile& h : HOSTILE) {
    SCOPED_TRACE(h.what);
    TempDir bad;
    const std::string path = bad.file("kv.err");
    if (!h.make(path)) continue;
    msg_close();
    msg_set_file(path.c_str());
    const Deadline deadline;
    std::string err;
    EXPECT_EQ(fetch_status(err), 2);
    const std::string tried = h.reason.empty() ? path : path + " (" + h.reason + ")";
    EXPECT_EQ(err, me + ": cannot open the message catalogue " + path + " (tried " + tried + ")\n");
  }
}

TEST_F(CatalogueTest, ReportGivesTheReasonOfEachUnusablePlace) {
  const std::string me = program_invocation_short_name;
  const char* name = "kv-hostile.err";
  TempDir fifo;
  TempDir empty;
  ASSERT_EQ(mkfifo(fifo.file(name).c_str(), 0600), 0);
  write_file(empty.file(name), "");
  msg_close();
  msg_set_file(name);
  msg_set_places({fifo.path(), "", empty.path(), "/nonexistent"});
  const Deadline deadline;
  std::string err;
  EXPECT_EQ(fetch_status(err), 2);
  EXPECT_EQ(err, me + ": cannot open the message catalogue kv-hostile.err (tried kv-hostile.err, " +
                     fifo.file(name) + " (a FIFO), " + empty.file(name) +
                     " (empty), /nonexistent/kv-hostile.err)\n");
}

// Control bytes of a text come out as visible escapes, so no catalogue can
// retitle or clear the terminal, fill its clipboard or move its cursor; the
// line end and the code page's letters stay as they are.
TEST_F(CatalogueTest, ControlBytesOfTextsAreShownEscaped) {
  struct Case {
    const char* what;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"title", "\x1b]0;owned\x07" "Done", "\\x1b]0;owned\\x07" "Done"},
      {"clipboard", "\x1b]52;c;aGVsbG8=\x1b\\", "\\x1b]52;c;aGVsbG8=\\x1b\\"},
      {"clear screen", "\x1b[2J\x1b[H%d", "\\x1b[2J\\x1b[H%d"},
      {"cursor and bell", "a\rb\x07" "c\bd\te\x7f", "a\\x0db\\x07" "c\\x08d\\x09e\\x7f"},
      {"lowest and highest", "\x01\x1f", "\\x01\\x1f"},
      {"line ends", "one\ntwo\n", "one\ntwo\n"},
      {"code page letters", "\x81\x84\x94\x9b\xe1\xff", "\x81\x84\x94\x9b\xe1\xff"},
      {"every byte ESC", std::string(92, '\x1b'), [] {
         std::string s;
         for (int i = 0; i < 92; ++i) s += "\\x1b";
         return s;
       }()},
  };
  std::string bytes;
  for (size_t i = 0; i < std::size(cases); ++i) {
    bytes += catalogue_record(static_cast<int>(i + 1), cases[i].text);
  }
  use(bytes);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(std::string(msg_get(static_cast<int16_t>(i + 1))), cases[i].shown);
  }
  // A shown text is still a format for its arguments.
  EXPECT_EQ(msg_format(msg_get(3), {5}), "\\x1b[2J\\x1b[H5");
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
