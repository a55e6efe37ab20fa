/*
 * Records window text, attribute and call counts in one global; a wait returns at once, needing no
 * key.
 */
#include "port/terminal.h"
#include "port/terminal_fake.h"

FakeTerminal fake_terminal;

bool term_open_line(int attribute) {
  if (!fake_terminal.present) return false;
  fake_terminal.open = true;
  fake_terminal.attribute = attribute;
  fake_terminal.line.assign(80, ' ');
  return true;
}

int term_line_width() { return 80; }

void term_putc(int col, char ch) {
  // Relies on an earlier successful open having sized the line; column 80 is dropped.
  if (col >= 0 && col < 80) fake_terminal.line[col] = ch;
}

void term_flush_keys() { ++fake_terminal.flushes; }
void term_wait_dismiss() { ++fake_terminal.waits; }
void term_bell() { ++fake_terminal.bells; }
// Text and attribute stay readable after closing.
void term_close_line() { fake_terminal.open = false; }
void term_shutdown() { fake_terminal.open = false; }
