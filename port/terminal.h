// Stand-ins for the text screen, keyboard and speaker: a one-line window on
// the bottom row of the controlling terminal, raw key reads and the bell.
// All of it is a link-time seam: terminal.cc drives a real terminal through
// terminfo; terminal_fake.cc records what would be shown, for tests.
#pragma once

#include <string>

// Opens a one-line window on the bottom row, at most 80 columns wide, with a
// PC text attribute (0x78 grey on light grey, 0xF8 blinking). When the
// terminal tells the cursor is on the bottom row, the screen first scrolls
// up a line, so that nothing written there is covered. Returns false
// when there is no controlling terminal, it cannot address, save and restore
// the cursor, or the process is a background job of it.
bool term_open_line(int attribute);
// Width of the open window in columns.
int term_line_width();
// Shows ch at column col of the open window.
void term_putc(int col, char ch);
// Discards every key that was typed before this call.
void term_flush_keys();
// Waits until the user presses Space or a lone Esc; other keys are ignored.
void term_wait_dismiss();
// Sounds the terminal's bell.
void term_bell();
// Takes the window down and restores cursor, attributes and terminal mode;
// a cursor known to stand inside a line then goes to the start of the next,
// so that what follows starts at the left margin.
void term_close_line();
// Restores the terminal if a window is still open (for fatal paths).
void term_shutdown();
