// A terminal that only records: the window is a string, keys are never read.
#include "tests/port/terminal_fake.h"

#include <algorithm>

#include "port/terminal.h"

FakeTerminal fake_terminal;

// A refused open leaves no event. Opening again blanks the line, discarding the earlier text.
bool term_open_line(int attribute) {
  if (!fake_terminal.present) return false;
  fake_terminal.open = true;
  fake_terminal.attribute = attribute;
  fake_terminal.line.assign(static_cast<size_t>(term_line_width()), ' ');
  fake_terminal.events += 'o';
  return true;
}

// A width of 0 gives 1 column, 200 gives 80.
int term_line_width() { return std::clamp(fake_terminal.width, 1, 80); }

void term_putc(int col, char ch) {
  // Columns outside the window are dropped: at width 80, only 0 to 79 are stored.
  if (fake_terminal.open && col >= 0 && col < static_cast<int>(fake_terminal.line.size())) {
    fake_terminal.line[static_cast<size_t>(col)] = ch;
  }
}

void term_flush_keys() {
  ++fake_terminal.flushes;
  fake_terminal.events += 'f';
}

void term_wait_dismiss() {
  ++fake_terminal.waits;
  fake_terminal.events += 'w';
}

void term_bell() {
  ++fake_terminal.bells;
  fake_terminal.events += 'b';
}

void term_close_line() {
  // A second close records nothing, so term_shutdown() after a close adds no event. The text stays
  // readable afterwards.
  if (!fake_terminal.open) return;
  fake_terminal.open = false;
  ++fake_terminal.closes;
  fake_terminal.events += 'c';
}

void term_shutdown() { term_close_line(); }
