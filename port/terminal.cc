// The message window on a real terminal: the bottom row of the controlling
// terminal, drawn with terminfo strings written straight to /dev/tty, and the
// keys read from it in raw mode. Nothing else in the program talks to a tty.
#include "port/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// term.h defines many short lower-case macros; it comes last on purpose.
#include <term.h>

namespace {

constexpr int WINDOW_MAX_WIDTH = 80;
constexpr int ESC = 0x1B;
constexpr int ESC_GAP_MS = 50;  // a lone Esc: no further byte within this time
constexpr int POSITION_WAIT_MS = 500;  // a terminal that answers no position query
constexpr int HANDLED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int SIGNAL_COUNT = sizeof(HANDLED_SIGNALS) / sizeof(HANDLED_SIGNALS[0]);

struct TtyWindow {
  bool open = false;
  int fd = -1;
  int row = 0;          // the bottom row
  int width = 0;        // columns of the window
  int cursorCol = -1;   // where the cursor stands after the last write, -1 unknown
  termios saved{};      // the mode to return to
  std::string restore;  // takes the window down; also written by the signal handler
  struct sigaction previous[SIGNAL_COUNT] = {};
  bool installed[SIGNAL_COUNT] = {};
};

TtyWindow window;

// ---- terminfo ----

// Loads the terminal description once; true when it can address the cursor
// and save and restore its position.
bool tinfo_usable(int fd) {
  static int usable = -1;
  if (usable < 0) {
    const char* name = std::getenv("TERM");
    int err = 0;
    bool ok = name != nullptr && *name != '\0' && std::strcmp(name, "dumb") != 0 &&
              setupterm(nullptr, fd, &err) == 0;  // OK
    auto has = [](const char* cap) {
      const char* s = tigetstr(cap);
      return s != nullptr && s != reinterpret_cast<const char*>(-1);
    };
    usable = ok && has("cup") && has("sc") && has("rc");
  }
  return usable == 1;
}

// A string capability, or null when the terminal lacks it.
const char* tinfo_str(const char* cap) {
  const char* s = tigetstr(cap);
  return s == reinterpret_cast<const char*>(-1) ? nullptr : s;
}

std::string* tputsTarget = nullptr;

int tinfo_put_char(int ch) {
  tputsTarget->push_back(static_cast<char>(ch));
  return ch;
}

// Appends an expanded capability (padding included) to out.
void tinfo_append(std::string& out, const char* expanded) {
  if (expanded == nullptr) return;
  tputsTarget = &out;
  tputs(expanded, 1, tinfo_put_char);
  tputsTarget = nullptr;
}

void tinfo_append_cap(std::string& out, const char* cap) { tinfo_append(out, tinfo_str(cap)); }

void tinfo_append_move(std::string& out, int row, int col) {
  tinfo_append(out, tiparm(tinfo_str("cup"), row, col));
}

// The colours of a PC text attribute: low nibble foreground, bits 4-6
// background, bit 7 blink. PC colour numbers run blue-green-red, terminal
// ones red-green-blue, hence the table.
void tinfo_append_attribute(std::string& out, int attribute) {
  static const int PC_TO_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  tinfo_append_cap(out, "sgr0");
  const char* setaf = tinfo_str("setaf");
  const char* setab = tinfo_str("setab");
  int colors = tigetnum("colors");
  if (setaf != nullptr && setab != nullptr && colors >= 8) {
    int fg = PC_TO_ANSI[attribute & 7];
    if ((attribute & 8) && colors >= 16) fg += 8;  // dark grey is bright black
    tinfo_append(out, tiparm(setaf, fg));
    tinfo_append(out, tiparm(setab, PC_TO_ANSI[(attribute >> 4) & 7]));
  } else {
    tinfo_append_cap(out, "rev");
  }
  if (attribute & 0x80) tinfo_append_cap(out, "blink");
}

// ---- the tty ----

// Writes all of it; safe in a signal handler.
void tty_write(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void tty_write(const std::string& text) { tty_write(window.fd, text.data(), text.size()); }

void tty_geometry(int fd, int& rows, int& cols) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    cols = size.ws_col;
    return;
  }
  rows = tigetnum("lines");
  cols = tigetnum("cols");
  if (rows <= 0) rows = 24;
  if (cols <= 0) cols = 80;
}

// Keys one at a time, unechoed; Ctrl-C still raises SIGINT.
bool tty_raw(int fd) {
  termios raw = window.saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return tcsetattr(fd, TCSANOW, &raw) == 0;
}

// The next byte typed; -1 when none came within timeoutMs (negative: wait
// for ever), -2 when the terminal cannot be read any more.
int tty_read_byte(int timeoutMs) {
  if (timeoutMs >= 0) {
    pollfd p{window.fd, POLLIN, 0};
    int r;
    do r = poll(&p, 1, timeoutMs);
    while (r < 0 && errno == EINTR);
    if (r == 0) return -1;
    if (r < 0) return -2;
  }
  unsigned char byte = 0;
  ssize_t n;
  do n = read(window.fd, &byte, 1);
  while (n < 0 && errno == EINTR);
  return n == 1 ? byte : -2;
}

// Consumes what follows ESC and first in a key's escape sequence.
void tty_skip_sequence(int first) {
  if (first == '[') {  // parameters and intermediates up to one final byte
    for (;;) {
      int c = tty_read_byte(ESC_GAP_MS);
      if (c < 0 || (c >= 0x40 && c <= 0x7E)) return;
    }
  }
  if (first == 'O') tty_read_byte(ESC_GAP_MS);  // function keys: one more byte
  // Anything else was Alt with a key, and first was all of it.
}

// Where the cursor stands (0-based), asked of the terminal with its position
// query; false when it has none or gives no answer in time. Keys typed
// meanwhile are dropped, as the window's flush would drop them.
bool tty_cursor_position(int& row, int& col) {
  const char* query = tinfo_str("u7");
  if (query == nullptr) return false;
  tty_write(window.fd, query, std::strlen(query));
  // The answer is ESC [ row ; col R, both counted from 1.
  int state = 0;  // 0 before ESC, 1 after it, 2 in the row, 3 in the column
  int numbers[2] = {0, 0};
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(POSITION_WAIT_MS);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    int c = tty_read_byte(static_cast<int>(left.count()));
    if (c < 0) return false;
    if (c == ESC) {
      state = 1;
      numbers[0] = numbers[1] = 0;
    } else if (state == 1) {
      state = c == '[' ? 2 : 0;
    } else if (state >= 2 && c >= '0' && c <= '9') {
      int& n = numbers[state - 2];
      n = std::min(n * 10 + (c - '0'), 100000);
    } else if (state == 2 && c == ';') {
      state = 3;
    } else if (state == 3 && c == 'R' && numbers[0] > 0 && numbers[1] > 0) {
      row = numbers[0] - 1;
      col = numbers[1] - 1;
      return true;
    } else {
      state = 0;
    }
  }
}

// ---- signals while the window is open ----

void signal_restore_tty(int sig) {
  tty_write(window.fd, window.restore.data(), window.restore.size());
  tcsetattr(window.fd, TCSANOW, &window.saved);
  raise(sig);  // SA_RESETHAND has put the default action back
}

void signals_install() {
  for (int i = 0; i < SIGNAL_COUNT; ++i) {
    window.installed[i] = false;
    if (sigaction(HANDLED_SIGNALS[i], nullptr, &window.previous[i]) != 0) continue;
    if (window.previous[i].sa_handler == SIG_IGN) continue;  // left ignored
    struct sigaction action{};
    action.sa_handler = signal_restore_tty;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    window.installed[i] = sigaction(HANDLED_SIGNALS[i], &action, nullptr) == 0;
  }
}

// Replaces the text that the signal handler writes, with the signals held.
void restore_text_set(std::string text) {
  sigset_t held;
  sigset_t previous;
  sigemptyset(&held);
  for (int sig : HANDLED_SIGNALS) sigaddset(&held, sig);
  sigprocmask(SIG_BLOCK, &held, &previous);
  window.restore.swap(text);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void signals_restore() {
  for (int i = 0; i < SIGNAL_COUNT; ++i) {
    if (window.installed[i]) sigaction(HANDLED_SIGNALS[i], &window.previous[i], nullptr);
    window.installed[i] = false;
  }
}

// Width of the window on a terminal of cols columns: a terminal that wraps
// as soon as its last column is written would scroll the screen.
int window_width(int cols) {
  int width = std::min(WINDOW_MAX_WIDTH, cols);
  if (width == cols && tigetflag("am") > 0 && tigetflag("xenl") <= 0) --width;
  return std::max(width, 1);
}

// What brings the bottom row back to blanks and the cursor to its place,
// and from a place inside a line to the start of the next one, so that what
// follows (the exit lines) starts at the left margin.
std::string window_restore_text(int cursorCol) {
  std::string out;
  tinfo_append_cap(out, "sgr0");
  tinfo_append_move(out, window.row, 0);
  out.append(static_cast<size_t>(window.width), ' ');
  tinfo_append_cap(out, "rc");
  if (cursorCol > 0) out += "\r\n";
  return out;
}

char shown_char(char ch) {
  unsigned char u = static_cast<unsigned char>(ch);
  return (u < 0x20 || u == 0x7F) ? '?' : ch;  // a control byte would move the cursor
}

}  // namespace

bool term_open_line(int attribute) {
  if (window.open) term_close_line();
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  // A background job would be stopped by the first tty write or read: for
  // it, as for a batch run, there is no terminal.
  if (tcgetpgrp(fd) != getpgrp() || !tinfo_usable(fd) || tcgetattr(fd, &window.saved) != 0) {
    close(fd);
    return false;
  }
  std::fflush(stdout);  // what the program printed belongs above the window
  std::fflush(stderr);
  int rows = 0;
  int cols = 0;
  tty_geometry(fd, rows, cols);
  window.fd = fd;
  window.row = rows - 1;
  window.width = window_width(cols);
  window.restore = window_restore_text(-1);
  signals_install();
  tty_raw(fd);

  std::string out;
  int cursorRow = -1;
  int cursorCol = -1;
  tty_cursor_position(cursorRow, cursorCol);  // left at -1 when the terminal does not tell
  if (cursorRow == window.row && window.row > 0) {
    // The window would cover what stands on the bottom row: scroll the
    // screen up a line first and follow the cursor there.
    out += '\n';
    --cursorRow;
    tinfo_append_move(out, cursorRow, cursorCol);
  }
  restore_text_set(window_restore_text(cursorCol));
  tinfo_append_cap(out, "sc");
  tinfo_append_move(out, window.row, 0);
  tinfo_append_attribute(out, attribute);
  out.append(static_cast<size_t>(window.width), ' ');
  tty_write(out);
  window.cursorCol = -1;  // past the blanks; the first character moves there
  window.open = true;
  return true;
}

int term_line_width() { return window.open ? window.width : WINDOW_MAX_WIDTH; }

void term_putc(int col, char ch) {
  if (!window.open || col < 0 || col >= window.width) return;
  std::string out;
  // Consecutive characters need no move, so a multibyte character written
  // byte by byte stays in one piece.
  if (col != window.cursorCol) tinfo_append_move(out, window.row, col);
  out += shown_char(ch);
  tty_write(out);
  window.cursorCol = col + 1;
}

void term_flush_keys() {
  if (window.open) tcflush(window.fd, TCIFLUSH);
}

void term_wait_dismiss() {
  if (!window.open) return;
  for (;;) {
    int c = tty_read_byte(-1);
    if (c < 0 || c == ' ') return;  // a terminal that went away cannot dismiss it either
    if (c != ESC) continue;
    int next = tty_read_byte(ESC_GAP_MS);
    if (next == -1 || next == -2 || next == ESC) return;  // a lone Esc (or two)
    tty_skip_sequence(next);
  }
}

void term_bell() {
  if (window.open) {
    std::string out;
    tinfo_append_cap(out, "bel");
    tty_write(out.empty() ? std::string("\a") : out);
    return;
  }
  int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  tty_write(fd, "\a", 1);
  close(fd);
}

void term_close_line() {
  if (!window.open) return;
  tty_write(window.restore);
  tcsetattr(window.fd, TCSADRAIN, &window.saved);
  signals_restore();
  close(window.fd);
  window.fd = -1;
  window.open = false;
}

void term_shutdown() { term_close_line(); }
