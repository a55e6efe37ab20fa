// The dump's output: a fixed buffer in front of a file descriptor, written
// with write(2) whenever it fills and at dump_flush, or in front of a string
// that it is appended to. The first write that fails is kept with its errno;
// nothing is written after it, so a caller may check once, at the end.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

inline constexpr size_t DUMP_OUT_SIZE = 64 * 1024;

struct DumpOut {
  int fd = -1;                  // where the bytes go, or -1 for text
  std::string* text = nullptr;  // where they go when fd is -1
  int error = 0;                // errno of the first failed write, 0 while none failed
  size_t used = 0;
  char bytes[DUMP_OUT_SIZE];
};

// Hands what the buffer holds to the descriptor or the string.
void dump_flush(DumpOut& out);

// n bytes that do not fit the buffer's rest.
void dump_put_long(DumpOut& out, const char* data, size_t n);

inline void dump_put(DumpOut& out, const char* data, size_t n) {
  if (n > DUMP_OUT_SIZE - out.used) {
    dump_put_long(out, data, n);
    return;
  }
  std::memcpy(out.bytes + out.used, data, n);
  out.used += n;
}

inline void dump_put(DumpOut& out, std::string_view s) { dump_put(out, s.data(), s.size()); }

inline void dump_char(DumpOut& out, char c) {
  if (out.used == DUMP_OUT_SIZE) dump_flush(out);
  out.bytes[out.used++] = c;
}
