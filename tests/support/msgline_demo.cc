// Shows the damaged-database message (check 7) on the bottom line and then
// stops as the converter would: for trying the message line on a terminal.
// Usage: msgline_demo CATALOGUE
#include <cstdio>

#include "msg/catalogue.h"
#include "msg/message_line.h"
#include "msg/numbers.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("Usage: msgline_demo catalogue\n", stderr);
    return 1;
  }
  msg_set_file(argv[1]);
  msg_line(MSG_DAMAGED, ML_BEEP | ML_BLINK, {7});
  fatal_exit(1);
}
