// The recording terminal of tests: what the message line would have shown.
#pragma once

#include <string>

struct FakeTerminal {
  bool present = false;   // whether term_open_line succeeds
  std::string line;       // characters written into the window
  int attribute = -1;     // attribute of the last window opened
  int bells = 0;
  int flushes = 0;
  int waits = 0;
  bool open = false;
};

extern FakeTerminal fake_terminal;
