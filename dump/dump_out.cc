/*
 * Empties a DumpOut's buffer into its descriptor or string and takes the pieces too long for the
 * room left. After a failed write further bytes are dropped.
 */
#include "dump/dump_out.h"

#include <unistd.h>

#include <cerrno>

namespace {

void write_fd(DumpOut& out, const char* data, size_t n) {
  while (n > 0 && out.error == 0) {
    const ssize_t w = write(out.fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) {
      out.error = errno;
      return;
    }
    // write may take fewer bytes than asked, so the loop goes on with the rest.
    data += w;
    n -= static_cast<size_t>(w);
  }
}

// Bytes that go out at once, past the buffer.
void emit(DumpOut& out, const char* data, size_t n) {
  if (out.fd >= 0) {
    write_fd(out, data, n);
  } else if (out.text != nullptr) {
    out.text->append(data, n);
  }
}

}  // namespace

void dump_flush(DumpOut& out) {
  if (out.used > 0 && out.error == 0) emit(out, out.bytes, out.used);
  // Reset even after an error, so that dump_char finds room again.
  out.used = 0;
}

// n must exceed the room left, as room bytes are copied from data unchecked. With 65000 used and n
// 1000, 536 bytes fill the buffer and 464 start the next.
void dump_put_long(DumpOut& out, const char* data, size_t n) {
  const size_t room = DUMP_OUT_SIZE - out.used;
  if (n < DUMP_OUT_SIZE) {
    // Fill the buffer, hand it on, and keep the rest.
    std::memcpy(out.bytes + out.used, data, room);
    out.used = DUMP_OUT_SIZE;
    dump_flush(out);
    std::memcpy(out.bytes, data + room, n - room);
    out.used = n - room;
    return;
  }
  dump_flush(out);
  if (out.error == 0) emit(out, data, n);
}
