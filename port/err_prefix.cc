// stderr replaced by a stream of our own (glibc lets the standard streams be
// assigned) whose writes are cut into lines and sent with their prefix.
#include "port/err_prefix.h"

#include <errno.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t LINE_ROOM = 4096;  // a longer line goes out in pieces

// Fixed storage: a write may come while memory is exhausted.
std::string prefix_text;
char pending[LINE_ROOM];
size_t pending_size = 0;

void write_all(int fd, iovec* parts, int count) {
  while (count > 0) {
    ssize_t n = writev(fd, parts, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    auto left = static_cast<size_t>(n);
    while (count > 0 && left >= parts->iov_len) {
      left -= parts->iov_len;
      ++parts;
      --count;
    }
    if (count > 0) {
      parts->iov_base = static_cast<char*>(parts->iov_base) + left;
      parts->iov_len -= left;
    }
  }
}

void send_pending() {
  if (pending_size == 0) return;
  iovec parts[2] = {{prefix_text.data(), prefix_text.size()}, {pending, pending_size}};
  write_all(STDERR_FILENO, parts, 2);
  pending_size = 0;
}

ssize_t prefixed_write(void*, const char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    pending[pending_size++] = data[i];
    if (data[i] == '\n' || pending_size == LINE_ROOM) send_pending();
  }
  return static_cast<ssize_t>(size);
}

// A last line without its line end still goes out when the program ends.
void send_at_exit() { send_pending(); }

}  // namespace

bool err_prefix_lines(const std::string& prefix) {
  static bool installed = false;
  if (installed) {
    send_pending();  // a line begun under the old prefix ends under it
    prefix_text = prefix;
    return true;
  }
  cookie_io_functions_t io{};
  io.write = prefixed_write;
  FILE* stream = fopencookie(nullptr, "w", io);
  if (stream == nullptr) return false;
  // Unbuffered: every byte reaches prefixed_write at once, so nothing waits
  // in the stream's buffer when the exit handlers run.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  prefix_text = prefix;
  std::fflush(stderr);
  std::atexit(send_at_exit);
  stderr = stream;
  installed = true;
  return true;
}
