// The one-line message window on the bottom row of the terminal, and the two
// ways a run stops after an error. Without a usable terminal the message goes
// to the standard error stream as one line and nothing waits for a key.
#pragma once

#include <cstdint>

#include "msg/format.h"

extern const char* const program_version;  // "1.06a"

// Shows message number formatted with args (at most 80 characters) on the
// bottom row; flags: ML_NOWAIT, ML_BEEP, ML_BLINK. Unless ML_NOWAIT, waits
// for Space or Esc. Returns 1 when the line was shown and taken down, 0 when
// no line could be shown on a terminal (the text then went to stderr).
int msg_line(int16_t number, int flags, MsgArgs args = {});

// false: messages go to stderr as one line and nothing waits, even with a
// terminal (quiet batch runs, whose parallel runs must not share one
// bottom row). true, the default: the terminal when there is one.
void msg_line_use_terminal(bool use);

// Message 300 with the program version, then fatal_exit(1).
[[noreturn]] void out_of_memory();

// Restores the terminal, frees home_dir, prints the exit lines on the
// standard output and ends the process with status.
[[noreturn]] void fatal_exit(int16_t status);

// A text that begins each exit line of fatal_exit from now on (a quiet run
// names its log there, so that parallel runs can be told apart); at most
// 255 bytes are kept, and nothing is allocated when the lines are printed.
void fatal_exit_prefix(const char* prefix);

// The terminal's bell for a tone of frequency hz lasting hundredths/100 s.
void beep(uint16_t hz, uint32_t hundredths);
