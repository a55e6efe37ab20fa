// A small JSON writer: members and elements are written in the order they
// are given, with commas and two-space indentation done here, into a string
// or through the dump's output buffer. Texts are UTF-8, or code page 865
// converted on the way; floats are written so that they read back to the
// same 32-bit value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dump/cp865.h"
#include "dump/dump_out.h"

struct JsonOut {
  std::string text;          // the JSON, when there is no sink
  DumpOut* sink = nullptr;   // else where it goes
  struct Level {
    char close;    // '}' or ']'
    bool oneLine;  // elements on one line
    bool empty;    // nothing written in it yet
  };
  std::vector<Level> levels;
};

// Starts the next member of the open object (or nothing at the top or in an
// array, when key is empty); the value follows with one of the calls below.
void json_key(JsonOut& out, std::string_view key);

void json_begin_object(JsonOut& out);
// An inline array keeps its elements on one line ("[1, 2, 3]").
void json_begin_array(JsonOut& out, bool inline_elements = false);
// Closes the innermost open object or array.
void json_end(JsonOut& out);

void json_string(JsonOut& out, std::string_view utf8);
// A text in code page 865, as the JSON string of its UTF-8 form.
void json_cp865(JsonOut& out, std::string_view bytes, const Cp865Table& cp865);
void json_int(JsonOut& out, int64_t v);
void json_bool(JsonOut& out, bool v);
void json_null(JsonOut& out);
// Shortest text that reads back to v. JSON has no NaN or infinities: those
// become the strings "Infinity", "-Infinity" and "NaN(0x7FC00000)" (the bits).
void json_float(JsonOut& out, float v);
// Bytes written as they stand (the end of the document).
void json_raw(JsonOut& out, std::string_view bytes);

// The text of a JSON string literal for utf8, quotes included: '"', '\\' and
// control characters are escaped.
std::string json_quote(std::string_view utf8);
