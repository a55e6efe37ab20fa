// The recording terminal of tests: what the message line would have shown,
// and in which order the window was opened, rung, flushed, waited on and
// closed.
#pragma once

#include <string>

struct FakeTerminal {
  bool present = false;   // whether term_open_line succeeds
  int width = 80;         // columns of the terminal; the window is at most 80
  std::string line;       // characters written into the window
  int attribute = -1;     // attribute of the last window opened
  int bells = 0;
  int flushes = 0;
  int waits = 0;
  int closes = 0;
  bool open = false;
  std::string events;     // one letter per call: o open, b bell, f flush, w wait, c close
};

extern FakeTerminal fake_terminal;
