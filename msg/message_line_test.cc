// The message line against the recording terminal, and the two stops, whose
// process exit throws ProcessExit here (port_throw).
#include "msg/message_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "msg/catalogue.h"
#include "msg/home.h"
#include "msg/numbers.h"
#include "port/process.h"
#include "port/terminal.h"
#include "tests/port/terminal_fake.h"
#include "tests/support/files.h"

namespace {

constexpr int16_t MSG_TEST_PLAIN = 0x1A0;  // no conversions
constexpr int16_t MSG_TEST_TEXT = 0x1A1;   // one %s
constexpr int16_t MSG_TEST_ESCAPES = 0x1A2;  // a title and a clear screen, then one %d

// One catalogue record: three hex digits, 92 bytes of blank-filled text, '\n'.
std::string record(int number, std::string text) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03X", number);
  // Cuts a longer text as well as filling a shorter one, so that the record stays at 96 bytes.
  text.resize(92, ' ');
  return digits + text + "\n";
}

// The whole window row: text, then blanks up to 80 columns. text must not be longer than 80, since
// the unsigned subtraction would wrap to a huge count.
std::string padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

// Gives each test a catalogue of five records and a fake terminal that is present. fake_terminal
// is a global, so SetUp and TearDown both put it back to its defaults; a test that wants no
// terminal clears present.
class MessageLine : public testing::Test {
 protected:
  void SetUp() override {
    write_file(catalogue_, record(MSG_OUT_OF_MEMORY, "Out of memory (version %s).") +
                               record(MSG_DAMAGED, "Database damaged (check %d).") +
                               record(MSG_TEST_PLAIN, "Press Space.") +
                               record(MSG_TEST_TEXT, "Long: %s") +
                               record(MSG_TEST_ESCAPES, "\x1b]0;t\x07\x1b[2JLine %d"));
    msg_close();
    msg_set_file(catalogue_.c_str());
    fake_terminal = FakeTerminal{};
    fake_terminal.present = true;
  }
  void TearDown() override {
    msg_close();
    fake_terminal = FakeTerminal{};
  }

  TempDir dir_;
  std::string catalogue_ = dir_.file("kv.err");
};

// Flags 6 is ML_BEEP with ML_BLINK. The events are letters in call order: open, bell, flush, wait,
// close. The fake keeps its line after the close, so the text can be checked once msg_line has
// returned.
TEST_F(MessageLine, Flags6ShowsBlinkingTextRingsFlushesAndWaits) {
  EXPECT_EQ(msg_line(MSG_DAMAGED, 6, {7}), 1);
  EXPECT_EQ(fake_terminal.line, padded("Database damaged (check 7)."));
  EXPECT_EQ(fake_terminal.attribute, 0xF8);
  EXPECT_EQ(fake_terminal.events, "obfwc");  // the flush comes after the text is up
  EXPECT_FALSE(fake_terminal.open);
}

// Bit 1 drops the wait, bit 2 adds the bell, bit 4 picks the blinking attribute. The last case,
// 0x78, has none of those three bits set, so it acts like 0.
TEST_F(MessageLine, FlagsChooseAttributeBellAndWait) {
  struct Case {
    int flags;
    int attribute;
    const char* events;
  };
  const Case cases[] = {
      {0, 0x78, "ofwc"},
      {1, 0x78, "ofc"},      // no wait, but typed keys are still discarded
      {2, 0x78, "obfwc"},
      {3, 0x78, "obfc"},
      {4, 0xF8, "ofwc"},
      {5, 0xF8, "ofc"},
      {7, 0xF8, "obfc"},
      {0x78, 0x78, "ofwc"},  // bits above 4 are ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags);
    // A fresh fake keeps the events of one case out of the next; the reset also clears present.
    fake_terminal = FakeTerminal{};
    fake_terminal.present = true;
    EXPECT_EQ(msg_line(MSG_TEST_PLAIN, c.flags), 1);
    EXPECT_EQ(fake_terminal.attribute, c.attribute);
    EXPECT_EQ(fake_terminal.events, c.events);
    EXPECT_EQ(fake_terminal.line, padded("Press Space."));
  }
}

// Two limits apply in turn: ml_text cuts to 80 characters, then ml_show to the terminal's width.
// Widths 80 and 200 both leave the 6 characters before the argument and 74 digits; width 20 leaves
// 14 digits.
TEST_F(MessageLine, LongTextIsCutToTheWindow) {
  std::string digits;
  for (int i = 0; i < 10; ++i) digits += "0123456789";  // formats to 106 characters
  struct Case {
    int width;
    const char* shown;
  };
  const Case cases[] = {
      {80, "Long: 01234567890123456789012345678901234567890123456789012345678901234567890123"},
      {200, "Long: 01234567890123456789012345678901234567890123456789012345678901234567890123"},
      {20, "Long: 01234567890123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width);
    fake_terminal = FakeTerminal{};
    fake_terminal.present = true;
    fake_terminal.width = c.width;
    EXPECT_EQ(msg_line(MSG_TEST_TEXT, 1, {digits.c_str()}), 1);
    EXPECT_EQ(fake_terminal.line, c.shown);
  }
}

// Each control byte of an argument becomes one blank, while the printable rest of an escape
// sequence stays. The cut to 80 characters comes before the line end is added. Flags 6 asks for a
// bell and a wait, but msg_line returns before reaching either.
TEST_F(MessageLine, WithoutTerminalTextGoesToStderrAsOneLine) {
  struct Case {
    int16_t number;
    const char* arg;
    const char* err;
  };
  const Case cases[] = {
      {MSG_TEST_PLAIN, "", "Press Space.\n"},
      {MSG_TEST_TEXT, "a\nb\rc\x1b[2Jd", "Long: a b c [2Jd\n"},
      {MSG_TEST_TEXT,
       "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234",
       "Long: 01234567890123456789012345678901234567890123456789012345678901234567890123\n"},
  };
  fake_terminal.present = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    testing::internal::CaptureStderr();
    int shown = msg_line(c.number, 6, {c.arg});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(fake_terminal.events, "");  // no bell, no wait
  }
}

// The control bytes of a catalogue text reach neither the terminal nor
// stderr: both show them as escapes.
TEST_F(MessageLine, ControlBytesOfTheTextAreShownEscaped) {
  // Each control byte of the catalogue text becomes four characters. This happens before
  // ml_to_stderr, which would otherwise put blanks there.
  const std::string shown = "\\x1b]0;t\\x07\\x1b[2JLine 7";
  EXPECT_EQ(msg_line(MSG_TEST_ESCAPES, 1, {7}), 1);
  EXPECT_EQ(fake_terminal.line, padded(shown));
  fake_terminal.present = false;
  testing::internal::CaptureStderr();
  EXPECT_EQ(msg_line(MSG_TEST_ESCAPES, 1, {7}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), shown + "\n");
}

// msg_line fetches the text before it opens the line, so a stop during the lookup leaves events
// empty.
TEST_F(MessageLine, MissingCatalogueStopsBeforeAnythingIsShown) {
  msg_close();
  std::string missing = dir_.file("none.err");
  msg_set_file(missing.c_str());
  try {
    msg_line(MSG_DAMAGED, 6, {1});
    ADD_FAILURE() << "msg_line returned";
  } catch (const ProcessExit& e) {
    EXPECT_EQ(e.status, 2);
  }
  EXPECT_EQ(fake_terminal.events, "");
}

// Runs a stop and returns its status; stdout and stderr are captured.
template <typename Stop>
int run_stop(Stop stop, std::string& out, std::string& err) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // No test expects -1, so a stop that throws no ProcessExit shows up as a mismatch.
  int status = -1;
  try {
    stop();
  } catch (const ProcessExit& e) {
    status = e.status;
  }
  out = testing::internal::GetCapturedStdout();
  err = testing::internal::GetCapturedStderr();
  return status;
}

// Status 0 leaves out the bracketed number, and a negative status is printed with its sign.
TEST_F(MessageLine, FatalExitRestoresFreesAndPrintsExitLines) {
  struct Case {
    int16_t status;
    const char* out;
  };
  const Case cases[] = {
      {0, "Exit KV 1.06a...\nStopped; no file was changed.\n"},
      {1, "Exit KV 1.06a [1]...\nStopped; no file was changed.\n"},
      {2, "Exit KV 1.06a [2]...\nStopped; no file was changed.\n"},
      {-3, "Exit KV 1.06a [-3]...\nStopped; no file was changed.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    term_open_line(0x78);  // a window left open must be taken down
    // fatal_exit releases home_dir with delete[] and sets it to null, so each case needs a new
    // array from new[].
    home_dir = new char[8]{"/data"};
    std::string out, err;
    EXPECT_EQ(run_stop([&] { fatal_exit(c.status); }, out, err), c.status);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(err, "");
    EXPECT_EQ(home_dir, nullptr);
    EXPECT_FALSE(fake_terminal.open);
  }
}

// out_of_memory calls msg_line with bell and blink, hence the same events as flags 6, and then
// fatal_exit(1), which prints the exit lines on stdout with or without a terminal.
TEST_F(MessageLine, OutOfMemoryShowsMessage300ThenExitsWithStatus1) {
  const char* exitLines = "Exit KV 1.06a [1]...\nStopped; no file was changed.\n";
  std::string out, err;

  EXPECT_EQ(run_stop(out_of_memory, out, err), 1);
  EXPECT_EQ(fake_terminal.line, padded("Out of memory (version 1.06a)."));
  EXPECT_EQ(fake_terminal.events, "obfwc");
  EXPECT_EQ(out, exitLines);

  fake_terminal = FakeTerminal{};  // no terminal: the line goes to stderr
  EXPECT_EQ(run_stop(out_of_memory, out, err), 1);
  EXPECT_EQ(err, "Out of memory (version 1.06a).\n");
  EXPECT_EQ(out, exitLines);
}

}  // namespace
