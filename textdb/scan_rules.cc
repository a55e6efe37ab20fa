// The rules of the text format that the scanner and the readers share and
// that are the same whatever scanner reads: the allowed characters, the
// padding of block lines, the readers' error report.
#include <cstdio>
#include <cstring>
#include <string>

#include "msg/catalogue.h"
#include "textdb/passed_over.h"
#include "textdb/read_hooks.h"
#include "textdb/scanner.h"

int txt_char_allowed(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  if (c >= 0x20 && c <= 0x7E) return 1;
  for (unsigned char extra : EXTRA_LETTERS) {
    if (c == extra) return 1;
  }
  return 0;
}

char* txt_pad(char* text, int width) {
  int len = static_cast<int>(std::strlen(text));
  if (len > width) return text;
  std::memset(text + len, ' ', static_cast<size_t>(width - len));
  text[width] = '\0';
  return text;
}

void txt_report(int number, int /*flags*/, MsgArgs args) {
  ++txt_passed.reports;
  if (txt_read_hooks != nullptr && txt_read_hooks->report(number, args)) return;
  const std::string text = msg_format(msg_get(static_cast<int16_t>(number)), args);
  std::fputs(text.c_str(), stderr);
}
