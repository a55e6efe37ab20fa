// Safe use of catalogue texts as printf formats. The catalogue is outside
// input, so a text is used as a format only when each of its conversions
// matches the argument passed in that place (integer conversions d i u x X c
// with the hh, h and l modifiers take any integer, s takes a text); it may
// use fewer conversions than arguments are passed. Widths and precisions are
// bounded; "%n" and "*" are never accepted. Any other text is shown as it
// stands, followed by the arguments.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

struct MsgArg {
  enum Kind { INT, TEXT } kind;
  long long number;
  const char* text;

  MsgArg(int v) : kind(INT), number(v), text(nullptr) {}
  MsgArg(unsigned v) : kind(INT), number(v), text(nullptr) {}
  MsgArg(long v) : kind(INT), number(v), text(nullptr) {}
  MsgArg(unsigned long v) : kind(INT), number(static_cast<long long>(v)), text(nullptr) {}
  MsgArg(long long v) : kind(INT), number(v), text(nullptr) {}
  MsgArg(const char* v) : kind(TEXT), number(0), text(v ? v : "") {}
};

using MsgArgs = std::initializer_list<MsgArg>;

// The text formatted with the arguments, by the rules above.
std::string msg_format(const char* text, MsgArgs args);
