/*
 * Ties a descriptor and two functions to a stdio stream through a heap cookie, which lives from
 * io_stream until fclose runs cookie_close.
 */
#include "port/file_io_stream.h"

#include <cerrno>
#include <new>

namespace {

struct Cookie {
  int fd;
  IoWrite write_fn;
  IoClose close_fn;
};

// stdio retries nothing itself: write everything or report the failure.
ssize_t cookie_write(void* c, const char* buf, size_t size) {
  auto* cookie = static_cast<Cookie*>(c);
  size_t done = 0;
  while (done < size) {
    ssize_t n = cookie->write_fn(cookie->fd, buf + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    // A short write moves on: 3 of 8 bytes taken leaves 5 for the next call, from buf + 3.
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int cookie_close(void* c) {
  auto* cookie = static_cast<Cookie*>(c);
  int result = cookie->close_fn(cookie->fd);
  delete cookie;
  return result;
}

}  // namespace

FILE* io_stream(int fd, IoWrite write_fn, IoClose close_fn) {
  auto* cookie = new (std::nothrow) Cookie{fd, write_fn, close_fn};
  if (cookie == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  cookie_io_functions_t functions{};
  functions.write = cookie_write;
  functions.close = cookie_close;
  FILE* f = fopencookie(cookie, "w", functions);
  // Without a stream cookie_close never runs, so the cookie is freed here and fd stays open.
  if (f == nullptr) delete cookie;
  return f;
}
