// The real terminal layer on a pseudo-terminal: each case runs in a child
// whose controlling terminal is the pty, and the test plays the user at the
// other end, reading what was drawn and typing keys.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "port/terminal.h"

namespace {

constexpr int ROWS = 30;

struct PtyChild {
  pid_t pid = -1;
  int master = -1;
  std::string output;  // everything the child wrote to its terminal
  termios finalMode{};  // the pty's mode once the child has ended
};

void say(const char* marker) {
  ssize_t n = write(1, marker, std::strlen(marker));
  (void)n;
}

// Runs body in a child on a new pty of ROWS x cols, with TERM set to term (or
// unset when null); the child's exit status is body's result.
PtyChild pty_start(const char* term, int cols, int (*body)()) {
  PtyChild child;
  std::fflush(stdout);  // the child must not write out what the test buffered
  std::fflush(stderr);
  winsize size{};
  size.ws_row = ROWS;
  size.ws_col = static_cast<unsigned short>(cols);
  child.pid = forkpty(&child.master, nullptr, nullptr, &size);
  if (child.pid == 0) {
    if (term != nullptr) setenv("TERM", term, 1);
    else unsetenv("TERM");
    _exit(body());
  }
  return child;
}

// Reads until marker has appeared in the output; false on timeout or end.
bool pty_read_until(PtyChild& child, const std::string& marker, int timeoutMs = 5000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (child.output.find(marker) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{child.master, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[512];
    ssize_t n = read(child.master, buffer, sizeof buffer);
    if (n <= 0) return false;  // EIO once the child has closed its side
    child.output.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

void pty_type(PtyChild& child, const std::string& keys) {
  ssize_t n = write(child.master, keys.data(), keys.size());
  ASSERT_EQ(n, static_cast<ssize_t>(keys.size()));
}

// Drains the output, reaps the child and returns its wait status.
int pty_finish(PtyChild& child) {
  pty_read_until(child, "\x01never\x01", 2000);
  int status = 0;
  waitpid(child.pid, &status, 0);
  tcgetattr(child.master, &child.finalMode);
  close(child.master);
  return status;
}

bool pty_child_running(const PtyChild& child) {
  int status = 0;
  return waitpid(child.pid, &status, WNOHANG) == 0;
}

bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

int test_attribute = 0;

// Opens a window, writes into it, waits for a dismissal and closes it; the
// exit status says whether the terminal mode came back unchanged.
int show_and_dismiss() {
  termios before{};
  tcgetattr(0, &before);
  if (!term_open_line(test_attribute)) return 10;
  int width = term_line_width();
  term_putc(0, 'H');
  term_putc(1, 'i');
  term_putc(width - 1, 'z');
  term_putc(width, '!');  // outside the window: dropped
  term_bell();
  say("<OPEN>");
  pollfd p{0, POLLIN, 0};
  poll(&p, 1, 5000);  // a key typed before the flush must not count
  term_flush_keys();
  say("<WAIT>");
  term_wait_dismiss();
  term_close_line();
  termios after{};
  tcgetattr(0, &after);
  say("<DONE>");
  return same_mode(before, after) ? 0 : 11;
}

std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

std::string move(int row, int col) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

std::string move_to(int col) { return move(ROWS - 1, col); }

const char kQuery[] = "\x1b[6n";

TEST(RealTerminal, WindowOnBottomRowDismissedOnlyBySpaceOrLoneEsc) {
  struct Case {
    const char* term;
    int cols;
    int attribute;
    std::string sgr0;
    std::string colours;  // the attribute as the terminal's own strings
    int width;
    const char* dismiss;
    const char* answer;  // to the position query; null: none given
    std::string scroll;  // what follows the query
    std::string margin;  // what follows the restored cursor
  };
  const Case cases[] = {
      // 256 colours: dark grey is colour 8; blink added for 0xF8. The cursor
      // on the bottom row: the screen scrolls up a line before the window
      // covers that row, and the exit lines will start at the left margin.
      {"xterm-256color", 100, 0xF8, "\x1b(B\x1b[m", "\x1b[90m\x1b[47m\x1b[5m", 80, " ",
       "\x1b[30;7R", "\r\n" + move(ROWS - 2, 6), "\r\r\n"},  // the pty adds a CR to each LF
      // Eight colours: the nearest to dark grey is black. A key typed before
      // the answer is dropped; the cursor at the left margin stays there.
      {"linux", 100, 0x78, "\x1b[m\x0f", "\x1b[30m\x1b[47m", 80, "\x1b", "q\x1b[5;1R", "", ""},
      // No colours at all: reverse video. No answer: the window as before.
      {"xterm-mono", 100, 0x78, "\x1b[m", "\x1b[7m", 80, " ", nullptr, "", ""},
      // Wraps as soon as its last column is written: one column less. No
      // position query at all.
      {"cons25", 80, 0x78, "\x1b[m", "\x1b[30m\x1b[47m", 79, "\x1b", nullptr, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    test_attribute = c.attribute;
    PtyChild child = pty_start(c.term, c.cols, show_and_dismiss);
    ASSERT_GT(child.pid, 0);
    if (c.answer != nullptr) {
      ASSERT_TRUE(pty_read_until(child, kQuery));
      pty_type(child, c.answer);
    }
    ASSERT_TRUE(pty_read_until(child, "<OPEN>"));
    pty_type(child, " ");  // typed before the flush
    ASSERT_TRUE(pty_read_until(child, "<WAIT>"));
    // Enter, a letter, and the sequences of Up, F1 and Ctrl-Right.
    pty_type(child, "\rx\x1b[A\x1bOP\x1b[1;5C");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(pty_child_running(child)) << "dismissed by a key other than Space or Esc";
    pty_type(child, c.dismiss);
    int status = pty_finish(child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: not opened, 11: terminal mode not restored";

    const std::string query = std::strcmp(c.term, "cons25") == 0 ? "" : kQuery;
    std::string opened = query + c.scroll +
                         "\x1b"
                         "7" +
                         move_to(0) + c.sgr0 + c.colours + blanks(c.width);
    std::string written = move_to(0) + "Hi" + move_to(c.width - 1) + "z\x07<OPEN>";
    std::string closed = c.sgr0 + move_to(0) + blanks(c.width) +
                         "\x1b"
                         "8" +
                         c.margin + "<DONE>";
    EXPECT_EQ(child.output, opened + written + "<WAIT>" + closed);
  }
}

int wait_for_interrupt() {
  char line[8];
  ssize_t n = read(0, line, sizeof line);  // the test notes the mode first
  (void)n;
  if (!term_open_line(0x78)) return 10;
  term_putc(0, 'X');
  term_flush_keys();
  say("<WAIT>");
  term_wait_dismiss();
  return 12;  // not reached: Ctrl-C ends the process
}

TEST(RealTerminal, CtrlCDuringWaitRestoresTerminalThenEndsBySignal) {
  PtyChild child = pty_start("xterm-256color", 100, wait_for_interrupt);
  ASSERT_GT(child.pid, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(child.master, &before), 0);
  pty_type(child, "go\n");
  ASSERT_TRUE(pty_read_until(child, "<WAIT>"));
  termios during{};
  ASSERT_EQ(tcgetattr(child.master, &during), 0);
  EXPECT_FALSE(same_mode(before, during)) << "keys are not read raw";
  pty_type(child, "\x03");
  int status = pty_finish(child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_TRUE(same_mode(before, child.finalMode));
  std::string closed = "\x1b(B\x1b[m" + move_to(0) + blanks(80) + "\x1b" "8";
  EXPECT_NE(child.output.find("<WAIT>" + closed), std::string::npos);
}

int try_open() {
  bool opened = term_open_line(0x78);
  term_close_line();
  say("<END>");
  return opened ? 1 : 0;
}

TEST(RealTerminal, UnusableTerminalOpensNoWindowAndWritesNothing) {
  const char* terms[] = {nullptr, "", "dumb", "no-such-terminal", "vt52" /* no sc/rc */};
  for (const char* term : terms) {
    SCOPED_TRACE(term == nullptr ? "TERM unset" : term);
    PtyChild child = pty_start(term, 100, try_open);
    ASSERT_GT(child.pid, 0);
    int status = pty_finish(child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(child.output, "<END>");
  }
}

// A job in the background of the pty's session.
int try_open_in_background() {
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    _exit(try_open());
  }
  int status = 0;
  waitpid(pid, &status, WUNTRACED);
  if (WIFSTOPPED(status)) {  // stopped for touching the terminal
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return 4;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

TEST(RealTerminal, BackgroundJobOpensNoWindow) {
  PtyChild child = pty_start("xterm-256color", 100, try_open_in_background);
  ASSERT_GT(child.pid, 0);
  int status = pty_finish(child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(child.output, "<END>");
}

TEST(RealTerminal, NoControllingTerminalOpensNoWindow) {
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();  // a new session has no controlling terminal
    setenv("TERM", "xterm-256color", 1);
    _exit(term_open_line(0x78) ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
